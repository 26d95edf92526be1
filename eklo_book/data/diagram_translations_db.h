#pragma once
// The per-language SGF of diagrams: "users_schema.diagram_translations" on PostgreSQL, the file's
// diagram_translations on SQLite. Writes join the caller's transaction and commit nothing.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"

#include <QList>
#include <QVariantMap>
#include <optional>

namespace eklo::book {

// SHA-256 of the UTF-8 text as 64 lower-case hexadecimal digits.
QString calculate_sgf_hash(const QString &text);

class DiagramTranslationsDB {
public:
    explicit DiagramTranslationsDB(ConnectionPtr connection, const QString &store_schema = TRANSLATION_STORE_SCHEMA);

    // Whether the table exists with an sgf_translated column (tested once; false, without error,
    // when the table or the column is missing).
    bool available();
    // Updates SGF, digest and update time of the (diagram, language) row, or inserts it with both
    // times now; returns the row id. A failed write undoes only itself (savepoint
    // "diagram_translation_save") and is raised again. DatabaseError when the store is not available.
    qint64 save_translation(qint64 diagram_id, const QString &language, const QString &sgf_translated,
                            const QString &base_sgf_hash);
    // id, diagram_id, language, sgf_translated, last_base_sgf_hash, created_at, updated_at, ordered
    // by language; empty when the store is not available.
    QList<QVariantMap> get_all_translations(qint64 diagram_id);

private:
    ConnectionPtr connection_;
    QString table_;
    QString store_schema_;
    std::optional<bool> available_;
};

} // namespace eklo::book
