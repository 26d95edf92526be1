/*
 * Saves the editor's problem into an existing row of an outside PostgreSQL table. A constant
 * descriptor for each destination supplies the setting keys, table and column names and message
 * texts, so one save path serves them all. That path confirms with the user, reads the key and
 * connection keywords from the editor's settings, generates the SGF and hands it to the writer,
 * which opens a connection for that single update. The number of rows changed decides whether the
 * edit counts as saved.
 */
#include "eklo_problems/input_window/outside_problem_tables.h"

#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/logging.h"
#include "eklo_problems/ingest/mirror_connection.h"
#include "eklo_problems/input_problems/editor_host.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <exception>

namespace eklo::problems::input {

namespace {

const core::Logger &logger() {
    // Created on first use and then shared by later calls.
    static const core::Logger l = core::get_logger("eklo.problems.input_window.outside_tables");
    return l;
}

// A null value becomes an empty text, which the save treats as a missing key; a numeric 123
// becomes "123".
QString key_text(const QVariant &key) { return key.isNull() ? QString() : key.toString().trimmed(); }

} // namespace

const OutsideProblemTable &weiqi101_table() {
    // The values are positional and all strings, so two swapped entries would still compile. In
    // the context text %1 is the key and %2 tells whether a configuration exists; in the saved
    // text %2 is the row count.
    static const OutsideProblemTable t{QStringLiteral("101weiqi"),
                                       QStringLiteral("weiqi101_problem_id"),
                                       QStringLiteral("weiqi101_db_config"),
                                       QStringLiteral("weiqi101_problems"),
                                       QStringLiteral("problem_id"),
                                       QStringLiteral("Save to 101weiqi"),
                                       QStringLiteral("No 101weiqi problem context\nproblem_id=%1\ndb_config=%2"),
                                       QStringLiteral("101weiqi saved: #%1 (rows: %2)"),
                                       QStringLiteral("[SAVE_WEIQI101]")};
    return t;
}

const OutsideProblemTable &goproblems_table() {
    // Has the same layout as the descriptor above, but rows are found by source_id.
    static const OutsideProblemTable t{QStringLiteral("goproblems"),
                                       QStringLiteral("goproblems_source_id"),
                                       QStringLiteral("goproblems_db_config"),
                                       QStringLiteral("goproblems_problems"),
                                       QStringLiteral("source_id"),
                                       QStringLiteral("Save to goproblems"),
                                       QStringLiteral("No goproblems context\nsource_id=%1\ndb_config=%2"),
                                       QStringLiteral("goproblems saved: #%1 (rows: %2)"),
                                       QStringLiteral("[SAVE_GOPROBLEMS]")};
    return t;
}

// Only updates and never inserts, so a key without a row returns 0 instead of failing. Errors
// reach the caller as exceptions.
qint64 write_outside_problem_sgf(const OutsideProblemTable &table, const QVariantMap &keywords, const QString &key,
                                 const QString &sgf) {
    const book::ConnectionPtr connection = book::open_postgresql(mirror_connection_params(keywords));
    try {
        qint64 rows = 0;
        {
            // The inner block ends the transaction before the connection is closed below.
            book::Transaction tx(*connection);
            // Placeholders can bind values but not identifiers, so the table and column names are
            // put into the statement from the descriptor, while the SGF and key are bound.
            rows = connection
                       ->run(QStringLiteral("UPDATE %1 SET sgf = ? WHERE %2 = ?").arg(table.table, table.key_column),
                             {sgf, key})
                       .rows_affected;
        }
        logger().info(QStringLiteral("%1 UPDATE affected %2 rows").arg(table.log_prefix).arg(rows));
        connection->close();
        return rows;
    } catch (...) {
        // Closes the connection on failure too, then passes the same exception on to the caller's
        // error box.
        connection->close();
        throw;
    }
}

// Returns true only when at least one row was changed; refusal, missing context, an exception and
// zero rows all give false.
bool save_to_outside_table(ProblemEditor &editor, EditorHost &host, const OutsideProblemTable &table) {
    if (!editor.confirm_game_save(table.destination)) return false;
    const QString key = key_text(editor.settings.value(table.key_setting));
    const QVariantMap keywords = editor.settings.value(table.config_setting).toMap();
    // The keywords hold the password: only whether they are there is logged.
    logger().info(
        QStringLiteral("%1 key=%2 db_config=%3")
            .arg(table.log_prefix, key, keywords.isEmpty() ? QStringLiteral("absent") : QStringLiteral("present")));
    if (key.isEmpty() || keywords.isEmpty()) {
        host.error(table.error_title, table.missing_context.arg(key, keywords.isEmpty() ? QStringLiteral("False")
                                                                                        : QStringLiteral("True")));
        return false;
    }
    qint64 rows = 0;
    try {
        const QString sgf = editor.generate_sgf();
        // Only the first 100 characters are logged, which keeps large trees out of the log.
        logger().info(QStringLiteral("%1 SGF: %2").arg(table.log_prefix, sgf.left(100)));
        rows = write_outside_problem_sgf(table, keywords, key, sgf);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        logger().error(QStringLiteral("%1 Save failed: %2").arg(table.log_prefix, text));
        host.error(table.error_title, QStringLiteral("Error: ") + text);
        return false;
    }
    // A key no row has is no error, but nothing holds the edit: the flags stay, so closing still
    // asks about it.
    if (rows > 0) editor.diagram_modified = editor.structure_modified = false;
    // The status is shown for zero rows as well, reading "rows: 0", and the warning below then
    // explains it.
    editor.update_status(table.saved_status.arg(key).arg(rows));
    if (rows == 0)
        host.warning(
            table.error_title,
            QStringLiteral("No row of %1 has %2 = %3: nothing was saved.").arg(table.table, table.key_column, key));
    return rows > 0;
}

} // namespace eklo::problems::input
