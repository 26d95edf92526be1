/*
 * Keeps one translated SGF per diagram and language, in a table whose SQL name is fixed when the
 * object is built. Saving and listing both ask first whether the table is usable, and that answer
 * is kept for the object's lifetime. Reads on PostgreSQL end the transaction they opened
 * themselves, while writes sit in a savepoint and leave the commit to the caller.
 */
#include "eklo_book/data/diagram_translations_db.h"

#include "eklo_book/db/transaction.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>

namespace eklo::book {

QString calculate_sgf_hash(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

DiagramTranslationsDB::DiagramTranslationsDB(ConnectionPtr connection, const QString &store_schema)
    : connection_(std::move(connection)) {
    // The schema name becomes part of the SQL text, where it cannot be a bound parameter, so it is
    // checked before use. On SQLite store_schema_ stays empty.
    if (connection_->is_postgresql()) {
        store_schema_ = check_schema_name(store_schema);
        table_ = qualified_table(store_schema_, "diagram_translations");
    } else {
        table_ = "diagram_translations";
    }
}

namespace {

// Ends the transaction that a read on PostgreSQL opened by itself, so the store's reads leave no
// idle transaction behind; a transaction the caller had open stays open.
class ReadScope {
public:
    // Whether a transaction was already open is recorded here, so the scope must be built before
    // the read's first statement.
    explicit ReadScope(const ConnectionPtr &c) : c_(c), had_(c->in_transaction()) {}
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;
    // A failed read rolls back what it opened.
    ~ReadScope() {
        if (done_ || !owns()) return;
        // The destructor may run while another exception unwinds, and a second one leaving it
        // would end the program.
        try {
            c_->rollback();
        } catch (const core::Error &) {
        }
    }
    // Marked finished before the commit, so the destructor does not try a rollback as well.
    void done() {
        done_ = true;
        if (owns()) c_->commit();
    }

private:
    bool owns() const { return !had_ && !c_->closed() && c_->is_postgresql() && c_->in_transaction(); }

    const ConnectionPtr &c_;
    bool had_;
    bool done_ = false;
};

} // namespace

bool DiagramTranslationsDB::available() {
    // A negative answer is kept too: a table created later is seen only by a new object.
    if (!available_) {
        ReadScope scope(connection_);
        try {
            available_ = table_columns(connection_, "diagram_translations", store_schema_)
                             .contains("sgf_translated", Qt::CaseInsensitive);
        } catch (const core::DatabaseError &) {
            available_ = false;
        }
        try {
            scope.done();
        } catch (const core::DatabaseError &) {
        }
    }
    return *available_;
}

qint64 DiagramTranslationsDB::save_translation(qint64 diagram_id, const QString &language,
                                               const QString &sgf_translated, const QString &base_sgf_hash) {
    if (!available()) throw core::DatabaseError("The diagram translation store is not available");
    const QString now = connection_->is_postgresql() ? "now()" : "CURRENT_TIMESTAMP";
    // On PostgreSQL a failed statement blocks the rest of its transaction; the savepoint limits
    // that to this save.
    Savepoint savepoint(*connection_, "diagram_translation_save");
    const auto updated = connection_->run("UPDATE " + table_ +
                                              " SET sgf_translated = ?, last_base_sgf_hash = ?, updated_at = " + now +
                                              " WHERE diagram_id = ? AND language = ?",
                                          {sgf_translated, base_sgf_hash, diagram_id, language});
    // No row matched, so this is the pair's first translation. An update leaves created_at as it
    // was.
    if (updated.rows_affected == 0) {
        connection_->run("INSERT INTO " + table_ +
                             " (diagram_id, language, sgf_translated, last_base_sgf_hash, created_at, updated_at)"
                             " VALUES (?, ?, ?, ?, " +
                             now + ", " + now + ")",
                         {diagram_id, language, sgf_translated, base_sgf_hash});
    }
    // Read back by key, so both the update and the insert path yield the id.
    const auto id = connection_->run("SELECT id FROM " + table_ + " WHERE diagram_id = ? AND language = ?",
                                     {diagram_id, language});
    savepoint.release();
    return id.rows.value(0).value(0).toLongLong();
}

QList<QVariantMap> DiagramTranslationsDB::get_all_translations(qint64 diagram_id) {
    QList<QVariantMap> result;
    if (!available()) return result;
    ReadScope scope(connection_);
    auto cur = connection_->execute("SELECT id, diagram_id, language, sgf_translated, last_base_sgf_hash, created_at, "
                                    "updated_at FROM " +
                                        table_ + " WHERE diagram_id = ? ORDER BY language",
                                    {diagram_id});
    while (const auto row = cur.fetchone()) result << row->to_map();
    // The rows are already copied into maps when the transaction ends.
    scope.done();
    return result;
}

} // namespace eklo::book
