#pragma once
// Translation drafts: the durable working record of one unit, kept per book in an SQLite file
// with every superseded version in a history, and the rebases that carry a draft over a source
// change that alters only layout. Keys beginning with "@" hold the book's other records.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace eklo::book::translator {

// "drafts.sqlite3" in "translation_sessions" beside the editor settings file.
QString translation_sessions_dir(const QString &config_file = QStringLiteral("book_editor_config.json"));

struct DraftChange {
    QString key;
    std::optional<JsonRecord> expected; // nothing: the key must have no row
    JsonRecord replacement;
};

struct HistoryEntry {
    QString saved_at;
    JsonRecord record;
};

class DraftStore {
public:
    // Creates the folder and both tables when missing.
    DraftStore(QString path, QString namespace_);

    const QString &path() const { return path_; }
    const QString &namespace_() const { return namespace__; }

    // A connection of its own, waiting up to 10 seconds for a locked file.
    ConnectionPtr connect() const;
    // Nothing when the key has no row; ValueError for a damaged row.
    std::optional<JsonRecord> get(const QString &key) const;
    // Stores the record; the row it replaces goes to the history when its text differs.
    void put(const QString &key, const JsonRecord &record) const;
    // Reads, changes and writes one record in a single write transaction, so a concurrent writer
    // is never overwritten with what it did not see; the changed record is returned.
    JsonRecord merge(const QString &key, const std::function<JsonRecord(std::optional<JsonRecord>)> &change) const;
    // The records whose keys begin with `prefix`, in key order.
    QList<QPair<QString, JsonRecord>> records(const QString &prefix) const;
    // Newest first, at most 100.
    QList<HistoryEntry> history(const QString &key) const;
    // All or nothing: ValueError "Draft <key> changed. ..." when a stored record is not the expected one.
    void put_many(const QList<DraftChange> &changes) const;

private:
    QString path_;
    QString namespace__;
};

JsonRecord new_draft(const TranslationUnit &unit);
QString draft_status(const JsonRecord &draft, const QString &current_source, const QString &current_revision);

std::optional<JsonRecord> rebase_contents_indentation(const JsonRecord &draft,
                                                      const std::optional<QString> &new_source);
std::optional<JsonRecord> rebase_diagram_layout(const JsonRecord &draft, const std::optional<QString> &new_source);
std::optional<JsonRecord> rebase_source_layout(const JsonRecord &draft, const std::optional<QString> &new_source);

} // namespace eklo::book::translator
