/*
 * Mirrors a thesaurus file into PostgreSQL and looks up equivalent terms there. A scheduled path
 * goes to one background thread, which opens a connection and runs the whole sync in a single
 * transaction: source row, file record, each card that has a term, then retirement of links whose
 * keys were not met. Cards become concepts found again by slug, and their terms are the rows that
 * the search expansion reads. The scheduler's state lives in one queue guarded by a mutex, while
 * syncs from separate processes are serialized by a database lock.
 */
#include "eklo_knowledge/thesaurus_sync.h"

#include "eklo_knowledge/checksums.h"

#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"
#include "eklo_knowledge/database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace eklo::knowledge {

namespace {

using book::thesaurus::ThesaurusEntry;
using core::OrderedJson;

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Only a bare "~" or a leading "~/" is expanded: "~/a.json" becomes the home directory plus
// "/a.json". Something like "~bob/a.json" counts as a relative path and is resolved against the
// current directory.
QString absolute_path(const QString &path) {
    QString expanded = path;
    if (expanded == "~" || expanded.startsWith("~/")) expanded = QDir::homePath() + expanded.mid(1);
    return QFileInfo(expanded).absoluteFilePath();
}

// The card's non-empty trimmed terms, in thesaurus order.
QList<QPair<QString, QString>> present_terms(const ThesaurusEntry &entry) {
    QList<QPair<QString, QString>> out;
    for (const QString &code : book::thesaurus::language_codes()) {
        const QString term = book::thesaurus::term_of(entry.terms, code).trimmed();
        if (!term.isEmpty()) out.append({code, term});
    }
    return out;
}

// The comparison is exact and case-sensitive, so a form that differs from the trimmed term only in
// case remains an alias.
QStringList alias_terms(const ThesaurusEntry &entry, const QString &code) {
    QStringList forms = entry.forms(code);
    forms.removeAll(book::thesaurus::term_of(entry.terms, code).trimmed());
    return forms;
}

OrderedJson string_array(const QStringList &texts) {
    QList<OrderedJson> items;
    for (const QString &text : texts) items.append(OrderedJson(text));
    return OrderedJson::make_array(items);
}

// Converts recursively. QJsonObject iterates in key order and arrays keep theirs, so equal
// definitions give the same text for the checksum however their keys were arranged in the file.
OrderedJson ordered(const QJsonValue &value) {
    if (value.isObject()) {
        OrderedJson::Members members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) members.append({it.key(), ordered(it.value())});
        return OrderedJson::make_object(members);
    }
    if (value.isArray()) {
        QList<OrderedJson> items;
        for (const QJsonValue &item : value.toArray()) items.append(ordered(item));
        return OrderedJson::make_array(items);
    }
    return OrderedJson(value);
}

// Definitions by language in thesaurus order, then any other keys as stored.
OrderedJson ordered_definitions(const QJsonObject &definitions) {
    OrderedJson::Members members;
    const QStringList codes = book::thesaurus::language_codes();
    for (const QString &code : codes)
        if (definitions.contains(code)) members.append({code, ordered(definitions.value(code))});
    for (auto it = definitions.begin(); it != definitions.end(); ++it)
        if (!codes.contains(it.key())) members.append({it.key(), ordered(it.value())});
    return OrderedJson::make_object(members);
}

// The source is recognized by the source_key in its metadata, not by its title, so a changed title
// updates the same row. If several rows carry the key, the lowest id is used.
qint64 find_or_register_source(GoKnowledgeRepository &repository) {
    book::Connection &conn = repository.connection();
    const auto found = conn.run("SELECT source_id FROM knowledge_sources.sources WHERE source_kind = 'thesaurus' "
                                "AND metadata ->> 'source_key' = ? ORDER BY source_id LIMIT 1",
                                {QString::fromLatin1(thesaurus_sync::SOURCE_KEY)});
    const QJsonObject marks{{"source_key", thesaurus_sync::SOURCE_KEY}, {"managed_by", "thesaurus_sync"}};
    if (found.rows.isEmpty()) {
        SourceFields fields;
        fields.workflow_status = "structured";
        fields.trust_level = "curated";
        fields.language = "mul";
        fields.rights_status = "internal";
        fields.metadata = marks;
        return repository.register_source("thesaurus", thesaurus_sync::SOURCE_TITLE, fields).source_id;
    }
    const qint64 source_id = found.rows.first().value(0).toLongLong();
    // The || merge replaces only the two marks and keeps other metadata keys. rights_status is set
    // at registration alone, so a later value in the row survives each sync.
    conn.run("UPDATE knowledge_sources.sources SET title = ?, workflow_status = 'structured', trust_level = 'curated', "
             "language = 'mul', updated_at = now(), metadata = metadata || ?::jsonb WHERE source_id = ?",
             {QString::fromLatin1(thesaurus_sync::SOURCE_TITLE), compact(marks), source_id});
    return source_id;
}

// Writes one card as a concept, its term rows and its link. `terms` must not be empty, since the
// first one is the fallback name. Each step replaces what an earlier sync left, so running it
// again for the same card adds no duplicates.
void sync_card(book::Connection &conn, qint64 source_id, const ThesaurusEntry &entry,
               const QList<QPair<QString, QString>> &terms, int ordinal) {
    const QString &key = entry.entry_id;
    QString preferred = terms.first().second;
    // The later match wins: a card with both "ru" and "en" is named by its English term, one with
    // only "ru" by the Russian, and one with neither keeps its first term.
    for (const char *code : {"ru", "en"})
        for (const auto &[language, term] : terms)
            if (language == code) preferred = term;

    // The concept's JSON takes the forms as the entry gives them, while alias_lists leaves out the
    // main term, which gets its own preferred row below.
    QJsonObject aliases;
    QList<QPair<QString, QStringList>> alias_lists;
    for (const QString &code : book::thesaurus::language_codes()) {
        const QStringList forms = entry.forms(code);
        if (!forms.isEmpty()) aliases.insert(code, QJsonArray::fromStringList(forms));
        alias_lists.append({code, alias_terms(entry, code)});
    }
    // Merged over the stored metadata on conflict, so thesaurus_active turns true again when a
    // retired card returns to the file.
    const QJsonObject metadata{
        {"managed_by", "thesaurus_sync"}, {"thesaurus_active", true}, {"thesaurus_entry_key", key},
        {"source_id", source_id},         {"note", entry.note},       {"definitions", entry.definitions}};
    // The slug is built from the card's key and decides between insert and update. RETURNING
    // yields the id in both cases. Descriptions are written only on insert, so text added to an
    // existing concept is kept.
    const qint64 concept_id =
        conn.run("INSERT INTO knowledge_core.concepts (slug, preferred_name, concept_type, descriptions, aliases, "
                 "metadata) VALUES (?, ?, 'go_term', '{}'::jsonb, ?::jsonb, ?::jsonb) ON CONFLICT (slug) DO UPDATE SET "
                 "preferred_name = EXCLUDED.preferred_name, concept_type = 'go_term', aliases = EXCLUDED.aliases, "
                 "metadata = knowledge_core.concepts.metadata || EXCLUDED.metadata, updated_at = now() "
                 "RETURNING concept_id",
                 {"go-thesaurus-" + key, preferred, compact(aliases), compact(metadata)})
            .rows.first()
            .value(0)
            .toLongLong();

    // Old rows go first. The insert below ignores conflicts and removes nothing, so without this a
    // term dropped from the card would still be found by searches.
    conn.run("DELETE FROM knowledge_core.concept_terms WHERE concept_id = ?", {concept_id});
    // All rows travel as one JSON parameter, with l for the language, t for the term and p for
    // preferred. WITH ORDINALITY numbers them in array order, which lets the first of two equal
    // rows win.
    QJsonArray rows;
    for (const auto &[code, term] : terms) rows.append(QJsonObject{{"l", code}, {"t", term}, {"p", true}});
    for (const auto &[code, list] : alias_lists)
        for (const QString &alias : list) rows.append(QJsonObject{{"l", code}, {"t", alias}, {"p", false}});
    // The preferred rows come first, so an alias equal to a term stays that preferred term only.
    conn.run("INSERT INTO knowledge_core.concept_terms (concept_id, language_code, term, is_preferred, metadata) "
             "SELECT ?, e.l, e.t, e.p, '{}'::jsonb FROM ROWS FROM (jsonb_to_recordset(?::jsonb) AS "
             "(l text, t text, p boolean)) WITH ORDINALITY AS e(l, t, p, n) ORDER BY e.n "
             "ON CONFLICT (concept_id, language_code, term) DO NOTHING",
             {concept_id, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});

    // One link per source and card key. A card that moved or changed overwrites its ordinal and
    // checksum here instead of gaining a second link.
    conn.run(
        "INSERT INTO knowledge_sources.thesaurus_links (source_id, concept_id, entry_key, entry_checksum, ordinal, "
        "source_note, last_synced_at) VALUES (?, ?, ?, ?, ?, ?, now()) ON CONFLICT (source_id, entry_key) DO "
        "UPDATE SET concept_id = EXCLUDED.concept_id, entry_checksum = EXCLUDED.entry_checksum, "
        "ordinal = EXCLUDED.ordinal, source_note = EXCLUDED.source_note, last_synced_at = now()",
        {source_id, concept_id, key, sha256_hex(thesaurus_entry_checksum_json(entry)), ordinal,
         entry.note.isNull() ? QString("") : entry.note}); // a null text would bind as NULL
}

// Retires links whose key is not in active_keys. An empty list becomes '[]', which matches no key,
// so every link of the source is retired. The result counts the links that still pointed to a
// concept.
int retire_missing(book::Connection &conn, qint64 source_id, const QStringList &active_keys) {
    const QString keys = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(active_keys)).toJson(QJsonDocument::Compact));
    // Read before the links are deleted, because only the links tell which concepts belong to the
    // missing cards.
    const auto retired = conn.run(
        "SELECT concept_id FROM knowledge_sources.thesaurus_links WHERE source_id = ? AND concept_id IS NOT NULL "
        "AND NOT (entry_key IN (SELECT jsonb_array_elements_text(?::jsonb)))",
        {source_id, keys});
    for (const QVariantList &row : retired.rows) {
        const qint64 concept_id = row.value(0).toLongLong();
        // The terms are deleted but the concept row stays, marked inactive. If the card comes
        // back, its slug leads to the same concept id.
        conn.run("DELETE FROM knowledge_core.concept_terms WHERE concept_id = ?", {concept_id});
        conn.run("UPDATE knowledge_core.concepts SET metadata = metadata || '{\"thesaurus_active\": false}'::jsonb, "
                 "updated_at = now() WHERE concept_id = ?",
                 {concept_id});
    }
    conn.run("DELETE FROM knowledge_sources.thesaurus_links WHERE source_id = ? "
             "AND NOT (entry_key IN (SELECT jsonb_array_elements_text(?::jsonb)))",
             {source_id, keys});
    return int(retired.rows.size());
}

const core::Logger &sync_log() {
    static const core::Logger logger = core::get_logger("eklo.knowledge.thesaurus_sync");
    return logger;
}

// Shared by the schedulers, the worker thread and the waiters; both fields below are read and
// written only with the mutex held. A pending path exists only while running is true.
struct SyncQueue {
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    // Holds one path at most, so a newer request replaces the one waiting.
    std::optional<QString> pending;
};

SyncQueue &sync_queue() {
    static auto *queue = new SyncQueue; // outlives a sync still running at exit
    return *queue;
}

// Body of the worker thread. It syncs without holding the mutex, so a scheduler can leave the next
// path meanwhile, and it ends once no path is waiting.
void run_scheduled_syncs(QString path) {
    // Linux limits a thread name to 15 characters plus the terminating zero, and this name uses
    // all 15. A longer one would be refused and the thread left unnamed.
    pthread_setname_np(pthread_self(), THESAURUS_SYNC_THREAD);
    SyncQueue &queue = sync_queue();
    for (;;) {
        // An exception leaving a thread function would end the process through std::terminate, so
        // both handlers must stay inside the loop. After a failure the waiting path still gets its
        // turn.
        try {
            sync_default_thesaurus(path);
        } catch (const std::exception &e) {
            sync_log().error(QString::fromLatin1(THESAURUS_SYNC_FAILED) + ": " + QString::fromUtf8(e.what()));
        } catch (...) {
            sync_log().error(QString::fromLatin1(THESAURUS_SYNC_FAILED));
        }
        // Testing pending and clearing running happen under one lock. Otherwise a path stored
        // between the two would wait with no thread left to take it.
        std::lock_guard lock(queue.mutex);
        if (!queue.pending) {
            queue.running = false;
            queue.idle.notify_all();
            return;
        }
        path = *queue.pending;
        queue.pending.reset();
    }
}

} // namespace

QString default_thesaurus_path() { return book::thesaurus::thesaurus_path(); }

// Returns the text to be hashed, not the hash. Languages without a term are left out of "terms",
// but "aliases" lists every language, with an empty array where there is none. Changing the key
// order or the spacing would alter the checksum of unchanged cards.
QByteArray thesaurus_entry_checksum_json(const ThesaurusEntry &entry) {
    OrderedJson::Members terms, aliases;
    for (const auto &[code, term] : present_terms(entry)) terms.append({code, OrderedJson(term)});
    for (const QString &code : book::thesaurus::language_codes())
        aliases.append({code, string_array(alias_terms(entry, code))});
    return OrderedJson::make_object({{"terms", OrderedJson::make_object(terms)},
                                     {"aliases", OrderedJson::make_object(aliases)},
                                     {"note", OrderedJson(entry.note)},
                                     {"definitions", ordered_definitions(entry.definitions)}})
        .to_text(-1);
}

ThesaurusSyncResult sync_thesaurus(GoKnowledgeRepository &repository, const QString &path) {
    const QString file = absolute_path(path);
    if (!QFileInfo(file).isFile()) throw core::FileNotFoundError("Thesaurus file not found: " + file);
    // Parsed before the first database statement, so a malformed file fails without taking the
    // lock or touching a row.
    const QList<ThesaurusEntry> entries = book::thesaurus::load_thesaurus(file);
    const QByteArray bytes = core::read_file_bytes(file);

    book::Connection &conn = repository.connection();
    // Taken before the source is looked up, so two first syncs cannot both miss it and register it
    // twice. PostgreSQL releases the lock when the transaction ends, by commit or by rollback.
    conn.run("SELECT pg_advisory_xact_lock(hashtextextended('eklo.knowledge.thesaurus_sync', 0))");
    ThesaurusSyncResult result;
    result.checksum = sha256_hex(bytes);
    result.source_id = find_or_register_source(repository);

    SourceFileFields file_fields;
    file_fields.file_role = "terminology";
    file_fields.file_checksum = result.checksum;
    file_fields.file_size = bytes.size();
    file_fields.mime_type = "application/json";
    file_fields.metadata = {{"languages", QJsonArray::fromStringList(book::thesaurus::language_codes())},
                            {"entry_count", int(entries.size())}};
    repository.add_source_file(result.source_id, file, file_fields);

    QStringList active_keys;
    int ordinal = 0;
    for (const ThesaurusEntry &entry : entries) {
        // Counts skipped cards as well, so the ordinal is the position in the file: with an empty
        // second card, the first and third get 1 and 3.
        ++ordinal;
        const auto terms = present_terms(entry);
        // A card without any term stays out of active_keys, so a link it had from an earlier sync
        // is retired below.
        if (terms.isEmpty()) continue;
        // A repeated key is counted once, yet each of its cards is written, and the last one in
        // the file prevails.
        if (!active_keys.contains(entry.entry_id)) active_keys.append(entry.entry_id);
        sync_card(conn, result.source_id, entry, terms, ordinal);
    }
    result.entries = int(active_keys.size());
    result.retired = retire_missing(conn, result.source_id, active_keys);
    return result;
}

ThesaurusSyncResult sync_default_thesaurus(const QString &path) {
    book::ConnectionManager manager(load_knowledge_database_config());
    auto conn = manager.connect();
    GoKnowledgeRepository repository(conn);
    // Begun before ensure_schema, so schema changes and synced rows are committed together or not
    // at all.
    book::Transaction transaction(*conn);
    repository.ensure_schema();
    const ThesaurusSyncResult result = sync_thesaurus(repository, path);
    transaction.commit();
    manager.close();
    return result;
}

void schedule_default_thesaurus_sync(const QString &path) {
    SyncQueue &queue = sync_queue();
    std::lock_guard lock(queue.mutex);
    if (queue.running) {
        // With A being synced, requests for B and then C leave only C, which runs when A is done.
        queue.pending = path;
        return;
    }
    // Set under the lock before the thread starts, so a second caller queues its path instead of
    // starting another thread, and a waiter does not return too early.
    queue.running = true;
    std::thread(run_scheduled_syncs, path).detach();
}

void wait_for_thesaurus_syncs() {
    SyncQueue &queue = sync_queue();
    std::unique_lock lock(queue.mutex);
    // Testing running is enough, because the worker clears it only when nothing is pending. With
    // no sync scheduled this returns at once.
    queue.idle.wait(lock, [&] { return !queue.running; });
}

QStringList expanded_search_terms(book::Connection &connection, const QString &query, int limit) {
    const QString wanted = query.trimmed();
    if (wanted.isEmpty()) return {};
    // strpos searches for plain text, so "%" or "_" in the query has no wildcard meaning as it
    // would with LIKE. PostgreSQL rejects a negative LIMIT, hence the floor of 0, which leaves
    // just the query itself.
    const auto rows = connection.run(
        "WITH found AS (SELECT DISTINCT concept_id FROM knowledge_core.concept_terms "
        "WHERE strpos(lower(term), lower(?)) > 0 LIMIT 12) "
        "SELECT DISTINCT term FROM knowledge_core.concept_terms WHERE concept_id IN (SELECT concept_id FROM found) "
        "ORDER BY term LIMIT ?",
        {wanted, std::max(0, limit)});
    // The query stands first and does not count toward the limit: with 80, up to 81 strings come
    // back. It also enters `seen`, so the same word in other case is not repeated.
    QStringList out{wanted};
    QSet<QString> seen{wanted.toCaseFolded()};
    for (const QVariantList &row : rows.rows) {
        const QString term = row.value(0).toString().trimmed();
        if (term.isEmpty() || seen.contains(term.toCaseFolded())) continue;
        seen.insert(term.toCaseFolded());
        out.append(term);
    }
    return out;
}

} // namespace eklo::knowledge
