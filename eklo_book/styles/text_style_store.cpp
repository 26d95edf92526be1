/*
 * Reads and writes a book's style profile and uses the row's revision to detect that a caller's
 * copy is out of date. The revision travels inside the profile map between load and save, but is
 * stored in its own column and kept out of the JSON. load opens a books connection and hands it to
 * load_connection. save validates first, then creates a missing table and does one conditional
 * update or insert in a single transaction, where the number of changed rows decides between
 * success and conflict.
 */
#include "eklo_book/styles/text_style_store.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/styles/stored_json.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonObject>

namespace eklo::book::book_text_style_store {

namespace styles = book_text_styles;

namespace {

const char *const CONFLICT = "Styles changed in another window. Reload before saving.";

// Closes the books connection however the operation ends; never commits.
struct ClosedAtEnd {
    // Holds a reference, so the guard must be declared after the connection it closes; it is then
    // destroyed first.
    BooksConnection &books;
    ~ClosedAtEnd() {
        // Destructors are noexcept by default, so an error that escaped from closing would end the
        // program. Dropping it also lets an exception already on its way reach the caller.
        try {
            _viewer_close_books_connection(books);
        } catch (...) {
        }
    }
};

QString table_prefix(const BooksConnection &books) {
    if (!books.connection->is_postgresql()) return {};
    // A schema name cannot be passed as a bound parameter, so it is checked here before it becomes
    // part of the SQL text.
    return check_schema_name(_viewer_pg_schema(books.config)) + ".";
}

// Must be called inside a transaction: the advisory lock belongs to it and would otherwise be
// released as soon as its own statement ended, before the table is created.
void create_table(Connection &c, const QString &table) {
    // Two first saves on PostgreSQL would otherwise both create the table, and the later one fail
    // on the catalogue instead of finding the other's row; the lock lasts until the save ends.
    if (c.is_postgresql()) c.run("SELECT pg_advisory_xact_lock(hashtext(?))", {table});
    const QString profile_type = c.is_postgresql() ? "JSONB" : "TEXT";
    c.run("CREATE TABLE IF NOT EXISTS " + table + " (book_id INTEGER PRIMARY KEY, profile " + profile_type +
          " NOT NULL, revision INTEGER NOT NULL DEFAULT 1)");
}

} // namespace

QVariantMap load(qint64 book_id) {
    BooksConnection books = _viewer_open_books_connection();
    ClosedAtEnd close{books};
    const bool pg = books.connection->is_postgresql();
    return load_connection(books.connection, book_id, table_prefix(books), pg ? "%s" : "?");
}

QVariantMap load_connection(const ConnectionPtr &connection, qint64 book_id, const QString &prefix,
                            const QString &placeholder) {
    const QString schema = schema_of_table_prefix(prefix);
    check_placeholder(placeholder);
    // Reading does not create the table. The defaults carry no revision, and that makes a later
    // save of them an insert.
    if (resolve_table_name(connection, TABLE_NAME, schema).isEmpty()) return styles::defaults();
    const auto result = connection->run(
        "SELECT profile, revision FROM " + prefix + TABLE_NAME + " WHERE book_id = " + placeholder, {book_id});
    if (result.rows.isEmpty()) return styles::defaults();
    const QVariantList &row = result.rows.first();
    // The flag marks a value from a JSONB column, where a JSON string holding the profile's text
    // is accepted too.
    auto profile = stored_json_object(row.value(0), connection->is_postgresql());
    if (!profile) throw core::ValueError("Stored text style profile is not a JSON object.");
    styles::validate(*profile);
    // Inserted after validation, and replaces any "_revision" that the stored JSON might hold, so
    // the column decides.
    profile->insert(styles::REVISION_KEY, row.value(1).toLongLong());
    return *profile;
}

QVariantMap save(qint64 book_id, const QVariantMap &profile) {
    // An invalid profile fails here, before a connection is opened or a table created.
    styles::validate(profile);
    const qint64 revision = styles::profile_revision(profile);
    QVariantMap payload = profile;
    payload.remove(styles::REVISION_KEY);
    const QString json = QString::fromUtf8(core::to_json_text(QJsonObject::fromVariantMap(payload), -1));

    BooksConnection books = _viewer_open_books_connection();
    ClosedAtEnd close{books};
    Connection &c = *books.connection;
    {
        // The inner block ends the transaction before the guard closes the connection. The table
        // check, the creation and the write share it, so a conflict also undoes a table created by
        // this call.
        Transaction transaction(c);
        const QString prefix = table_prefix(books);
        const QString table = prefix + TABLE_NAME;
        if (resolve_table_name(books.connection, TABLE_NAME, schema_of_table_prefix(prefix)).isEmpty())
            create_table(c, table);
        const QString value = c.is_postgresql() ? "CAST(? AS JSONB)" : "?";
        StatementResult changed;
        // With revision 3 the update sets 4 where the row still has 3. If another save has already
        // made it 4, no row matches.
        if (revision > 0) {
            changed = c.run("UPDATE " + table + " SET profile = " + value +
                                ", revision = ? WHERE book_id = ? AND revision = ?",
                            {json, revision + 1, book_id, revision});
        } else if (c.is_postgresql()) {
            // The unique book_id makes a concurrent insert of the same book do nothing.
            changed = c.run("INSERT INTO " + table + " (book_id, profile, revision) SELECT ?, " + value +
                                ", 1 WHERE NOT EXISTS (SELECT 1 FROM " + table +
                                " WHERE book_id = ?) ON CONFLICT DO NOTHING",
                            {book_id, json, book_id});
        } else {
            changed = c.run("INSERT OR IGNORE INTO " + table +
                                " (book_id, profile, revision) SELECT ?, ?, 1 "
                                "WHERE NOT EXISTS (SELECT 1 FROM " +
                                table + " WHERE book_id = ?)",
                            {book_id, json, book_id});
        }
        // book_id is the primary key, so at most one row changes. Zero means a stale revision, a
        // row that is missing for an update, or one that already exists for an insert. Throwing
        // inside the block leads to the rollback.
        if (changed.rows_affected != 1) throw core::ValueError(CONFLICT);
    }
    // Built from the caller's profile with the new revision, so the result can be edited and saved
    // again without a reload.
    QVariantMap saved = profile;
    saved.insert(styles::REVISION_KEY, revision > 0 ? revision + 1 : 1);
    return saved;
}

} // namespace eklo::book::book_text_style_store
