/*
 * Opens and reopens the repository's single connection, fills the schema names into statement
 * texts, and creates or migrates the tables. Both schema paths read and split their script before
 * they touch the database, then run it in one transaction behind a shared advisory lock. A failure
 * there is rolled back and rethrown; the caches read from the tables are emptied only after
 * success. The migration also fills in data for older databases, and decides which from what
 * existed before its script ran.
 */
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_problems/ingest/catalog_title.h"
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/sql_script.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QFile>

namespace eklo::problems {

namespace {

// Rows per FETCH. It also bounds each UPDATE built from a batch to 1000 bound values, two per
// problem.
constexpr int COUNT_BATCH = 500;

} // namespace

UnifiedProblemsRepository::UnifiedProblemsRepository(book::PostgresParams conn_params, UnifiedProblemsSchemas schemas)
    : conn_params_(std::move(conn_params)), schemas_(std::move(schemas)), sql_folder_(default_sql_folder()) {
    // Schema names are pasted into statements as text, since an identifier cannot be a bound
    // value; so they are checked here, before a connection is opened.
    book::check_schema_name(schemas_.problems);
    book::check_schema_name(schemas_.staging);
    book::check_schema_name(schemas_.books);
    conn_ = book::open_postgresql(conn_params_);
    conn_->set_autocommit(false);
}

UnifiedProblemsRepository::~UnifiedProblemsRepository() { close(); }

void UnifiedProblemsRepository::close() {
    if (conn_ && !conn_->closed()) conn_->close();
}

// False means the session still stands and nothing was changed here. When the reopening fails,
// conn_ keeps the old connection object, so it does not become null.
bool UnifiedProblemsRepository::reopen_lost_session() {
    if (!conn_->session_lost()) return false;
    // Pending entries describe rows of a transaction that died with the session; kept, they would
    // hand out ids that were never committed.
    drop_pending_caches();
    try {
        conn_->close();
    } catch (const core::Error &) {
        // The session is gone; so is what it had not committed.
    }
    try {
        conn_ = book::open_postgresql(conn_params_);
    } catch (const core::Error &e) {
        throw core::ConnectionError(
            QStringLiteral("The connection to the problems database was lost and cannot be opened again: ") +
            e.message());
    }
    // The setting belongs to the connection, so the new one needs it just as in the constructor.
    conn_->set_autocommit(false);
    return true;
}

QString UnifiedProblemsRepository::default_sql_folder() { return QStringLiteral(":/eklo_problems/ingest/sql"); }

// Plain replacement wherever a placeholder stands, quoted strings included: with the default names
// "{problems}.problem" becomes "problems.problem". Values go in as bound parameters, not through
// here.
QString UnifiedProblemsRepository::sql(QString text) const {
    return text.replace(QStringLiteral("{problems}"), schemas_.problems)
        .replace(QStringLiteral("{staging}"), schemas_.staging)
        .replace(QStringLiteral("{books}"), schemas_.books);
}

QString UnifiedProblemsRepository::read_sql_file(const QString &name) const {
    const QString path = sql_folder_ + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::FileNotFoundError(QStringLiteral("Schema file not found: ") + path);
    return QString::fromUtf8(file.readAll());
}

// The lock is held until the transaction ends, so this must be called inside the transaction that
// changes the schema. The key contains the problems schema's name, so installations under
// different names in one database do not wait for each other.
void UnifiedProblemsRepository::lock_schema() {
    // Two windows opening one database at once would race on CREATE ... IF NOT EXISTS.
    conn_->run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"),
               {QStringLiteral("eklo.problems.schema:") + schemas_.problems});
}

// to_regclass yields null for a missing table where a direct query would fail and abort the open
// transaction. The transaction is left open for the caller.
bool UnifiedProblemsRepository::table_exists(const QString &schema, const QString &table) {
    const auto rows =
        conn_->run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {book::qualified_table(schema, table)}).rows;
    return !rows.isEmpty() && rows.first().value(0).toBool();
}

bool UnifiedProblemsRepository::schema_ready() {
    try {
        const auto rows = conn_
                              ->run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL AND to_regclass(?) IS NOT NULL"),
                                    {book::qualified_table(schemas_.problems, QStringLiteral("problem")),
                                     book::qualified_table(schemas_.staging, QStringLiteral("source_item"))})
                              .rows;
        // With autocommit off even this read opened a transaction; it is ended here, and the rows
        // are already in memory.
        conn_->rollback();
        return !rows.isEmpty() && rows.first().value(0).toBool();
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

void UnifiedProblemsRepository::initialize_schema() {
    const QStringList statements = split_sql_script(sql(read_sql_file(QStringLiteral("schema.sql"))));
    try {
        book::Transaction transaction(*conn_);
        lock_schema();
        for (const QString &statement : statements) conn_->run(statement);
        // The problem books are books of this database's bookshelf: a database without its books
        // schema gets it, with the bookshelf's tables, along with the rest.
        const auto books = conn_
                               ->run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = ?)"),
                                     {schemas_.books})
                               .rows;
        if (books.isEmpty() || !books.first().value(0).toBool())
            book::create_bookshelf_schema(conn_, {.schema = schemas_.books});
    } catch (...) {
        conn_->rollback();
        throw;
    }
    // Reached only on success: entries read before the script ran may no longer match the tables.
    library_match_cache_.clear();
    source_cache_.clear();
    difficulty_groups_.clear();
    problem_columns_.clear();
}

void UnifiedProblemsRepository::ensure_support_tables() {
    const QStringList statements = split_sql_script(sql(read_sql_file(QStringLiteral("support_migration.sql"))));
    // Whether the column and the key table exist must be asked before the script runs; afterwards
    // an older database could not be told from a migrated one.
    bool had_counts = false;
    try {
        const auto rows = conn_
                              ->run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM information_schema.columns WHERE "
                                                   "table_schema = ? AND table_name = 'problem' AND "
                                                   "column_name = 'solution_variations_count')"),
                                    {schemas_.problems})
                              .rows;
        had_counts = !rows.isEmpty() && rows.first().value(0).toBool();
        const bool had_source_keys = table_exists(schemas_.problems, QStringLiteral("problem_source_key"));
        // Ends the transaction the two reads opened, so that the migration starts in its own.
        conn_->rollback();

        book::Transaction transaction(*conn_);
        lock_schema();
        for (const QString &statement : statements) conn_->run(statement);
        if (table_exists(schemas_.books, QStringLiteral("library_books"))) normalize_library_titles();
        if (!had_counts) count_all_solution_variations();
        if (!had_source_keys) key_all_sources();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    library_match_cache_.clear();
    source_cache_.clear();
    difficulty_groups_.clear();
    problem_columns_.clear();
}

void UnifiedProblemsRepository::key_all_sources() {
    // New problems get their row from a trigger; those of a base from before the keys get it here.
    conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_source_key (problem_id) "
                                  "SELECT problem_id FROM {problems}.problem ON CONFLICT (problem_id) DO NOTHING")));
    // Runs after the insert because it takes its ids from the key table, which by then has a row
    // for every problem.
    conn_->run(sql(QStringLiteral("SELECT {problems}.refresh_problem_source_keys(ARRAY(SELECT problem_id FROM "
                                  "{problems}.problem_source_key))")));
}

void UnifiedProblemsRepository::normalize_library_titles() {
    for (const char *statement : {
             "ALTER TABLE {books}.library_books ADD COLUMN IF NOT EXISTS normalized_title TEXT",
             "ALTER TABLE {books}.library_books ADD COLUMN IF NOT EXISTS alternate_titles JSONB NOT NULL "
             "DEFAULT '[]'::jsonb",
             "CREATE INDEX IF NOT EXISTS library_books_normalized_title_idx ON {books}.library_books "
             "(normalized_title)",
         })
        conn_->run(sql(QString::fromUtf8(statement)));
    const auto rows = conn_
                          ->run(sql(QStringLiteral(
                              "SELECT library_book_id, title, normalized_title FROM {books}.library_books")))
                          .rows;
    const QString update = sql(QStringLiteral("UPDATE {books}.library_books SET normalized_title = ? "
                                              "WHERE library_book_id = ?"));
    for (const QVariantList &row : rows) {
        const QString normal = normalize_catalog_title(row.value(1).toString());
        // Only differing titles are written, so a repeated opening rewrites no unchanged row. Null
        // is tested separately because it reads as an empty string: a title that normalizes to ""
        // would otherwise leave the column null.
        if (row.value(2).isNull() || row.value(2).toString() != normal) conn_->run(update, {normal, row.value(0)});
    }
}

// Needs an open transaction, as a cursor declared without WITH HOLD lives no longer than that. The
// updates between fetches do not disturb it, since PostgreSQL cursors do not see later changes.
void UnifiedProblemsRepository::count_all_solution_variations() {
    // A server-side cursor keeps only one batch of SGF texts in memory, however many problems.
    conn_->run(sql(QStringLiteral("DECLARE eklo_solution_counts NO SCROLL CURSOR FOR "
                                  "SELECT problem_id, canonical_sgf FROM {problems}.problem ORDER BY problem_id")));
    const QString fetch = QStringLiteral("FETCH %1 FROM eklo_solution_counts").arg(COUNT_BATCH);
    for (;;) {
        const auto rows = conn_->run(fetch).rows;
        if (rows.isEmpty()) break;
        QString values;
        QVariantList params;
        for (const QVariantList &row : rows) {
            const int count = count_solution_variations(row.value(1).toString());
            // A problem without variations gets no update and keeps the value its column already
            // has.
            if (count == 0) continue;
            if (!values.isEmpty()) values += u',';
            // The casts give the VALUES columns their types, which bare parameters would not. Two
            // counted problems make two such groups, with the parameters id, count, id, count.
            values += QStringLiteral("(?::bigint, ?::integer)");
            params << row.value(0) << count;
        }
        // A batch in which every count was 0 would leave an empty VALUES list, which is a syntax
        // error.
        if (!params.isEmpty())
            conn_->run(sql(QStringLiteral("UPDATE {problems}.problem p SET solution_variations_count = v.n FROM "
                                          "(VALUES %1) AS v (id, n) WHERE p.problem_id = v.id")
                               .arg(values)),
                       params);
        // A short batch is the last one: 1200 problems come as 500, 500 and 200 and end here,
        // while 1000 need a third, empty fetch and end at the check above.
        if (rows.size() < COUNT_BATCH) break;
    }
    // Frees the name, so that the cursor can be declared again within the same transaction.
    conn_->run(QStringLiteral("CLOSE eklo_solution_counts"));
}

} // namespace eklo::problems
