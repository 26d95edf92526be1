/*
 * Keeps translation phrases in a PostgreSQL table and serves them as MemoryEntry lists. Every
 * store operation runs through one helper that opens a connection, begins a transaction, makes
 * sure the table exists, runs the SQL and commits. A sync marks the rows of a namespace inactive
 * and revives those still given; loading returns active rows only, and toggling flips one flag of
 * one row. The store holds just the source of its configuration, so nothing is cached between
 * calls.
 */
#include "eklo_knowledge/translation_memory.h"

#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_knowledge/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace eklo::knowledge {

namespace {

using book::Connection;
using book::translator::MemoryEntry;

// Bounds the size of one bound JSON batch of sync.
constexpr int SYNC_BATCH = 2000;

const QString TABLE = QStringLiteral("knowledge_core.translation_memory");

void ensure_table(Connection &conn) {
    // to_regclass gives NULL for a missing table instead of an error, so the usual call ends here
    // without taking the lock.
    const auto exists = conn.run("SELECT to_regclass('knowledge_core.translation_memory') IS NOT NULL");
    if (exists.rows.first().value(0).toBool()) return;
    // Two first operations at once would both try to create the table; the second waits here and
    // then finds it.
    conn.run("SELECT pg_advisory_xact_lock(hashtextextended('eklo.knowledge.translation_memory', 0))");
    conn.run("CREATE SCHEMA IF NOT EXISTS knowledge_core");
    // The primary key is what the ON CONFLICT clause of sync relies on, so the two must change
    // together.
    conn.run("CREATE TABLE IF NOT EXISTS knowledge_core.translation_memory ("
             "namespace text NOT NULL, entry_id text NOT NULL, book_id integer NOT NULL, "
             "unit_key text NOT NULL, page integer NOT NULL, "
             "source_language text NOT NULL DEFAULT 'ru', target_language text NOT NULL DEFAULT 'uk', "
             "source_text text NOT NULL, target_text text NOT NULL, "
             "enabled boolean NOT NULL DEFAULT true, shared boolean NOT NULL DEFAULT false, "
             "active boolean NOT NULL DEFAULT true, updated_at timestamptz NOT NULL DEFAULT now(), "
             "PRIMARY KEY (namespace, entry_id))");
}

// Runs one operation in its own connection and transaction. The operation must return a value, as
// its result is held across the commit, and that value must not depend on the connection, which is
// closed by then. An exception leaves before commit is reached.
template <class Operation>
auto in_store(const KnowledgePhraseStore::ConfigSource &config, Operation operation) {
    book::ConnectionManager manager(config());
    auto conn = manager.connect();
    book::Transaction transaction(*conn);
    ensure_table(*conn);
    auto result = operation(*conn);
    transaction.commit();
    manager.close();
    return result;
}

// Reads columns by position, so it must follow the column order of SELECT_ENTRIES. The active flag
// is not selected, because the query returns active rows only.
QList<MemoryEntry> read_entries(const book::StatementResult &result) {
    QList<MemoryEntry> entries;
    entries.reserve(result.rows.size());
    for (const QVariantList &row : result.rows) {
        MemoryEntry entry;
        entry.namespace_ = row.value(0).toString();
        entry.entry_id = row.value(1).toString();
        entry.book_id = row.value(2).toLongLong();
        entry.unit_key = row.value(3).toString();
        entry.page = row.value(4).toInt();
        entry.source = row.value(5).toString();
        entry.target = row.value(6).toString();
        entry.enabled = row.value(7).toBool();
        entry.shared = row.value(8).toBool();
        entry.active = true;
        entry.local = row.value(9).toBool();
        entries.append(entry);
    }
    return entries;
}

// %1 is the expression read as `local` and %2 an extra condition. Question marks bind in textual
// order, so those in %1 come before those in %2.
const QString SELECT_ENTRIES = QStringLiteral(
    "SELECT namespace, entry_id, book_id, unit_key, page, source_text, target_text, enabled, shared, %1 "
    "FROM knowledge_core.translation_memory "
    "WHERE active AND source_language = 'ru' AND target_language = 'uk' %2 "
    "ORDER BY book_id, page, source_text, namespace, entry_id");

} // namespace

// Keeps the function rather than its result, so the configuration is loaded anew for each
// operation.
KnowledgePhraseStore::KnowledgePhraseStore() : config_(load_knowledge_database_config) {}

KnowledgePhraseStore::KnowledgePhraseStore(ConfigSource config) : config_(std::move(config)) {}

void KnowledgePhraseStore::sync(const QString &namespace_, qint64 book_id, const QList<MemoryEntry> &entries) {
    in_store(config_, [&](Connection &conn) {
        // Entries absent from the list simply stay inactive, and an empty list deactivates the
        // whole namespace. Rows are not deleted, so a phrase that returns later still has its
        // enabled and shared settings.
        conn.run("UPDATE knowledge_core.translation_memory SET active = false WHERE namespace = ?", {namespace_});
        // With 4500 entries the batches hold 2000, 2000 and 500. Within a batch DISTINCT ON is
        // required, since PostgreSQL refuses to let one ON CONFLICT DO UPDATE touch a row twice;
        // across batches the conflict clause handles a repeated id.
        for (qsizetype start = 0; start < entries.size(); start += SYNC_BATCH) {
            QJsonArray batch;
            for (qsizetype i = start; i < std::min<qsizetype>(entries.size(), start + SYNC_BATCH); ++i) {
                const MemoryEntry &entry = entries[i];
                batch.append(QJsonObject{{"i", entry.entry_id},
                                         {"u", entry.unit_key},
                                         {"p", entry.page},
                                         {"s", entry.source},
                                         {"t", entry.target}});
            }
            // One entry id given twice keeps its first texts, as one insert after another would.
            conn.run("INSERT INTO knowledge_core.translation_memory (namespace, entry_id, book_id, unit_key, page, "
                     "source_language, target_language, source_text, target_text, enabled, shared, active, "
                     "updated_at) "
                     "SELECT DISTINCT ON (e.i) ?, e.i, ?, e.u, e.p, 'ru', 'uk', e.s, e.t, true, false, true, now() "
                     "FROM ROWS FROM (jsonb_to_recordset(?::jsonb) AS (i text, u text, p integer, s text, t text)) "
                     "WITH ORDINALITY AS e(i, u, p, s, t, n) ORDER BY e.i, e.n "
                     "ON CONFLICT (namespace, entry_id) DO UPDATE SET active = true, updated_at = now()",
                     {namespace_, book_id, QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact))});
        }
        return 0;
    });
}

QList<MemoryEntry> KnowledgePhraseStore::load(const QString &namespace_, bool include_shared) {
    return in_store(config_, [&](Connection &conn) {
        // The first namespace marks rows as local, the second selects them. A row of another
        // namespace appears only if it is shared and include_shared is true, and then has local
        // false. Disabled rows are returned too.
        return read_entries(conn.run(SELECT_ENTRIES.arg("namespace = ?", "AND (namespace = ? OR (? AND shared))"),
                                     {namespace_, namespace_, include_shared}));
    });
}

QList<MemoryEntry> KnowledgePhraseStore::load_all() {
    // With "false" as %1 no row counts as local, and no placeholder is left to bind.
    return in_store(config_, [&](Connection &conn) { return read_entries(conn.run(SELECT_ENTRIES.arg("false", ""))); });
}

void KnowledgePhraseStore::toggle(const QString &namespace_, const QString &entry_id, const QString &field) {
    // A column name cannot be a bound parameter, so the field is joined into the SQL text below.
    // This check must come first, as it limits the field to two known columns.
    if (field != "shared" && field != "enabled") throw core::ValueError("Invalid memory setting");
    in_store(config_, [&](Connection &conn) {
        // The database does the negation, so two toggles at once both take effect. An id that does
        // not exist changes nothing and raises no error.
        conn.run("UPDATE knowledge_core.translation_memory SET " + field + " = NOT " + field +
                     ", updated_at = now() WHERE namespace = ? AND entry_id = ?",
                 {namespace_, entry_id});
        return 0;
    });
}

void install_knowledge_phrase_store() {
    // Registers a factory that makes a new store per call. Creating a store opens no connection;
    // that waits for its first operation.
    book::translator::set_default_phrase_store_factory([] { return std::make_shared<KnowledgePhraseStore>(); });
}

} // namespace eklo::knowledge
