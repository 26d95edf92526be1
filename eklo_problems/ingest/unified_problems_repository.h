#pragma once
// The one access class of the unified problem database: canonical problems in the schema
// "problems", source records as received in "staging". It owns one connection (autocommit off);
// every operation ends its own transaction. One thread at a time; workers open their own.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_problems/ingest/problem_record.h"
#include "eklo_problems/ingest/problem_texts.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/variation_count.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace eklo::problems {

struct SourceRecord;
struct PreparedRecord;

struct ImportOutcome {
    qint64 problem_id = 0;
    bool created = false; // the problem had no origin before this record
    bool skipped = false; // the record was unchanged and not processed again
    bool operator==(const ImportOutcome &) const = default;
};

// One record of a group import: its outcome, or the failure import_record would have raised.
struct RecordImportResult {
    std::optional<ImportOutcome> outcome;
    std::exception_ptr failure;
};

// The schema names; each is checked as an identifier before it reaches a statement.
struct UnifiedProblemsSchemas {
    QString problems = QStringLiteral("problems");
    QString staging = QStringLiteral("staging");
    QString books = QString::fromLatin1(book::DEFAULT_PG_SCHEMA);
};

// What a bulk update changes: each field only with its switch on. Tag modes: "add", "keep",
// "remove", "replace".
struct BulkProblemUpdate {
    bool update_rating = false;
    std::optional<int> rating;
    bool update_rating_uncertain = false;
    bool rating_uncertain = false;
    bool update_type = false;
    QString problem_type; // empty clears the type
    bool update_goal = false;
    QString problem_goal; // empty clears the goal
    bool update_status = false;
    QString quality_status;
    bool update_question = false;
    QString question_language = QStringLiteral("en");
    QString question; // empty stores null
    QString tag_mode = QStringLiteral("keep");
    QStringList tag_codes;
};

// Counter names to whole numbers, as the imports report them.
using ImportCounters = QMap<QString, int>;
using CountersProgress = std::function<void(const ImportCounters &)>;

// The choices of a book import besides the books and the rating.
struct BookImportOptions {
    std::optional<QString> region_override; // none: from each diagram's board part
    std::optional<QString> problem_type;
    std::optional<QString> problem_goal;
    bool force_reprocess = false;
    bool remove_missing = false;
    CountersProgress progress; // every 50 processed diagrams, with a copy of the counters
};

// The choices of an import from an outside site's mirror.
struct ExternalImportOptions {
    std::optional<QString> region_override; // none: guessed from each SGF
    int fallback_rating = 2050;             // for a difficulty that is no rank
    std::optional<QString> problem_type;
    std::optional<QString> problem_goal;
    bool force_reprocess = false;
    bool remove_missing = false;
    CountersProgress progress; // every 50 processed rows, with a copy of the counters
};

// One proposal of the automatic type detection. `goal` none: no goal proposed; `metadata` says how
// the proposal was reached (stored under "automatic_type_detection").
struct AutoTypeDetection {
    qint64 problem_id = 0;
    QString code;
    std::optional<QString> goal;
    bool overwrite = false;
    QStringList tag_codes;
    QJsonObject metadata;
};

// The type codes the automatic detection may write, and its goal codes.
const QStringList &auto_detection_types();
const QStringList &auto_detection_goals();

// "full_board", "corner", "side" or "center" from a book diagram's board part.
QString region_from_book_part(const QString &board_part);

struct LibraryMatch {
    std::optional<qint64> library_book_id;
    QString status;
};

class UnifiedProblemsRepository {
public:
    // Opens the connection; its failure passes on.
    explicit UnifiedProblemsRepository(book::PostgresParams conn_params, UnifiedProblemsSchemas schemas = {});
    ~UnifiedProblemsRepository();
    UnifiedProblemsRepository(const UnifiedProblemsRepository &) = delete;
    UnifiedProblemsRepository &operator=(const UnifiedProblemsRepository &) = delete;

    const book::PostgresParams &conn_params() const { return conn_params_; }
    const UnifiedProblemsSchemas &schemas() const { return schemas_; }
    book::Connection &conn() { return *conn_; }
    void close();

    // Both problems.problem and staging.source_item exist.
    bool schema_ready();
    // Runs "schema.sql" and, when the books schema does not exist, creates it with the bookshelf's
    // tables, in one transaction; FileNotFoundError before anything runs when "schema.sql" is missing.
    void initialize_schema();
    // The support migration; safe at every opening, all or nothing.
    void ensure_support_tables();

    // The source's id; inserted, or changed only where the given values differ (an unchanged
    // source is only read, so parallel importers do not wait on its row). Does not commit.
    qint64 ensure_source(const QString &code, const QString &name, const QString &source_kind,
                         const std::optional<QString> &base_url = std::nullopt,
                         const std::optional<QString> &language_code = std::nullopt, const QJsonObject &metadata = {});
    // One record, one transaction. A record that cannot be prepared or stored is kept as a
    // "rejected" staging row (committed) and its failure raised. When the server ended the
    // session (a restart, an administrator), a new one is opened and the record imported again,
    // once; ConnectionError when no new session can be opened.
    ImportOutcome import_record(const SourceRecord &record, const std::optional<QString> &source_name = std::nullopt,
                                const QString &source_kind = QStringLiteral("other"),
                                const QJsonObject &source_metadata = {}, bool force_reprocess = false);
    // The records in order, as import_record would import each one after the other, a group of
    // them in one transaction: one failure or outcome per record, in the records' order. A record
    // that cannot be prepared is stored as rejected with the others; any other failure rolls the
    // group back and imports its records again one by one, so that it touches only its own record.
    // Records of several sources, or a call inside an open transaction, go one by one.
    QList<RecordImportResult> import_records(const QList<SourceRecord> &records,
                                             const std::optional<QString> &source_name = std::nullopt,
                                             const QString &source_kind = QStringLiteral("other"),
                                             const QJsonObject &source_metadata = {}, bool force_reprocess = false);
    // The name of the active difficulty row covering the rating, lowest minimum first; ValueError
    // "rating <n> is not covered by a difficulty group" otherwise.
    QString difficulty_group_for_rating(int rating);

    // Classifier kinds "type", "goal", "difficulty" and "tag"; another kind fails with
    // "unknown classifier: <kind>".
    QList<QVariantMap> list_classifier(const QString &kind);
    int rating_for_difficulty_group(const QString &group);
    struct ClassifierRow {
        QString code;
        QString name;
        std::optional<QString> description;
        int sort_order = 0;
        bool is_active = true;
        std::optional<QString> parent_code;   // types only
        std::optional<QString> original_code; // the code being edited
    };
    void save_classifier(const QString &kind, const ClassifierRow &row);
    void delete_classifier(const QString &kind, const QString &code);
    QList<QVariantMap> list_sources();
    qint64 create_source(const QString &code, const QString &name, const QString &source_kind,
                         const std::optional<QString> &base_url = std::nullopt,
                         const std::optional<QString> &language_code = std::nullopt);
    void update_source(qint64 source_id, const QString &code, const QString &name, const QString &source_kind,
                       const std::optional<QString> &base_url, const std::optional<QString> &language_code);
    void delete_source(qint64 source_id);

    // Every collection with its "display_path" (titles from the root joined by " › "), "depth" and
    // "problem_count" (distinct problems located in it or below it, trashed ones too), ordered by
    // the lower-case path, then id.
    QList<QVariantMap> list_collections();
    // The catalogue's books ordered by lower-case title, then id; empty without a catalogue table.
    QList<QVariantMap> list_library_catalog();
    // Links a collection and everything below it to a catalogue book (confirmed), or unlinks them
    // (null). KeyError "collection #<id> was not found", "library book #<id> was not found".
    void set_collection_library_book(qint64 collection_id, std::optional<qint64> library_book_id);
    qint64 create_library_book_from_collection(qint64 collection_id);
    // Rebuilds every location from the staged items: "processed", "located", "errors".
    QMap<QString, int>
    rebuild_collection_locations(const std::function<void(const QMap<QString, int> &)> &progress = {});

    // The read side over the canonical problems. Each operation only reads and ends its transaction
    // with a rollback. List and count share one set of conditions, so a page and its total agree;
    // trashed problems are never listed or counted, but the record and batch reads return them.
    int count_problems(const ProblemFilters &filters = {});
    // One page of rows: the problem's catalogue columns, "problem_type_name", "problem_goal_name",
    // "question", "sources", "source_details" and "collections" (lists of maps). Any `sort_by` other
    // than the known keys sorts by id; ties go to the higher id.
    QList<QVariantMap> list_problems(const ProblemFilters &filters = {}, int limit = 500, int offset = 0,
                                     const QString &sort_by = QStringLiteral("id"), bool descending = true);
    // Every column of the problem (JSON columns as QJsonObject), then "origins", "texts",
    // "text_origins" and "tags" (lists of maps); nullopt when the id does not exist.
    std::optional<ProblemRecord> get_problem(qint64 problem_id);
    // One query each, rows in no set order; ids not above 0 and repeats are dropped, unknown ids
    // have no row. Sort rows: "problem_id", "rating", "difficulty_group", "stone_count",
    // "solution_variations_count", "problem_type_name", "problem_goal_name", "title", "sources".
    QList<QVariantMap> get_problem_sort_rows(const QList<qint64> &problem_ids);
    // "problem_id", "canonical_sgf", "tree_sha256".
    QList<QVariantMap> get_problem_diagram_rows(const QList<qint64> &problem_ids);

    // The bookshelf books (schema `books`) with at least one diagram with SGF: "book_id", "title",
    // "author", "primary_language", "sgf_count", ordered by title. Only reads.
    QList<QVariantMap> list_books();
    // The diagrams the books' page texts label as problems, imported as records of the source
    // "book:<id>" with the question and explanation from the page text; the counters "processed",
    // "created", "linked", "skipped", "rejected", "ignored", "missing_question", "removed" and
    // "orphans". A failing record is counted as rejected; a failing read, prune or clean-up is
    // raised, the records before it staying.
    ImportCounters import_books(const QList<qint64> &book_ids, int rating, const BookImportOptions &options = {});

    // The problems with answers of an outside site's mirror ("goproblems" or "101weiqi"), read
    // read-only through a server-side cursor of 500 rows on a connection of its own, imported as
    // records of the site's source; the counters "scanned", "processed", "created", "linked",
    // "skipped", "rejected", "without_answers", "position_matches", "removed" and "orphans".
    // ValueError "unsupported external source: <kind>" before any connection. A failing row is
    // counted as rejected; a failing mirror is raised after its connection is closed and before
    // any pruning, the records before it staying.
    ImportCounters import_external_database(const QString &kind, const QVariantMap &mirror_params,
                                            const ExternalImportOptions &options = {});

    // Hand edits. Each writes a revision row (the previous SGF and the catalogue snapshot) per
    // problem and is one transaction: all of it or nothing. Problem rows are locked in ascending id.

    // Replaces the canonical SGF with the edited one, prepared as a "manual_editor" record; titles
    // and questions of the new SGF replace the stored ones where present. The fresh record, or an
    // empty one when it cannot be read back. KeyError "problem #<id> was not found"; ValueError
    // "the edited SGF duplicates problem #<other id>; the current record was not changed", also
    // when a concurrent edit committed the same tree first.
    ProblemRecord update_problem_sgf(qint64 problem_id, const QString &sgf,
                                     const QString &edit_source = QStringLiteral("VedavAdaredid"));
    // Replaces the catalogue record: classification, rating, status, metadata, texts and tags.
    // ValueError "unknown quality status", "unknown problem type: <code>", "unknown problem goal:
    // <code>", "unknown tags: <codes>"; KeyError "problem #<id> was not found".
    void update_problem_record(qint64 problem_id, int rating, const QString &problem_type, const QString &problem_goal,
                               bool rating_uncertain, const QString &quality_status,
                               const QList<ProblemTextEntry> &texts, const QStringList &tag_codes,
                               const QJsonObject &metadata);
    // The switched-on fields applied to every problem (live or trashed); the number of distinct
    // problems. Nothing is checked or touched for no ids. ValueError "rating is required",
    // "unknown quality status", "unknown tag update mode", "question language is required",
    // "unknown problem type: ...", "unknown problem goal: ...", "unknown tags: ...", "problems not
    // found: <ids>".
    int bulk_update_problems(const QList<qint64> &problem_ids, const BulkProblemUpdate &update = {});

    // Moves the problems (distinct, ascending) to the trash as one deletion batch with a snapshot of
    // each: all or none. (batch id, number moved); (0, 0) for no ids. ValueError
    // "active problems not found: <ids>" when some id is missing or already trashed.
    std::pair<qint64, int> trash_problems(const QList<qint64> &problem_ids,
                                          const QString &reason = QStringLiteral("user"));
    // Trashes one problem (reason "user"); false when it is missing or already trashed.
    bool delete_problem(qint64 problem_id);
    // Trashed problems, newest deletion first (then higher id first): "problem_id", "region_kind",
    // "problem_type", "difficulty_group", "rating", "deleted_at", "deletion_batch_id" and "sources"
    // ("<source name> #<external id>" per origin, joined by "; ").
    QList<QVariantMap> list_trashed_problems();
    // The trashed ones among the ids made live again; their number. The journal stays.
    int restore_trashed_problems(const QList<qint64> &problem_ids);
    // Deletes the trashed ones among the ids for good (every trashed problem without ids; none for
    // an empty list), stamping their journal items; their number. One transaction.
    int purge_trashed_problems(const std::optional<QList<qint64>> &problem_ids = std::nullopt);
    // Moves every live problem without an origin to the trash (reason "orphan_cleanup"); a problem
    // linked to an origin while the clean-up waited for its row stays live. No batch when none moves.
    int cleanup_orphan_problems();
    // Deletes the staged items of the source whose external id the list does not name (all of them
    // for an empty list) with their origin links; 0 for an unknown source. One transaction.
    int prune_source_items(const QString &source_code, const QStringList &seen_external_ids);

    // The automatic type detection. Candidates are live problems with a canonical SGF that are
    // untyped, "tesuji", or "life_and_death" without a goal (with `include_assigned`, every live one),
    // restricted to the given ids when there are any. Both reads end with a rollback.
    int count_auto_type_candidates(const QList<qint64> &problem_ids = {}, bool include_assigned = false);
    // Up to `limit` (clamped to 1..2000) candidates after `after_problem_id`, ascending by id:
    // "problem_id", "canonical_sgf", "problem_type", "region_kind", "stone_count" and "question" (the
    // first question that is not blank, English first, then by language code).
    QList<QVariantMap> fetch_auto_type_candidates(qint64 after_problem_id = 0, int limit = 250,
                                                  const QList<qint64> &problem_ids = {}, bool include_assigned = false);
    // Writes one batch in one transaction and returns the problems changed. Without `overwrite` a
    // proposal only refines what nobody decided (the eligibility by type; a set goal must equal the
    // proposed one and is kept); trashed problems are never changed; tag codes are added (those
    // with a tag row) only to changed problems. ValueError "unsupported automatic problem type" /
    // "unsupported automatic problem goal" before anything is written; any failure rolls back.
    int apply_auto_type_detections(const QList<AutoTypeDetection> &detections);

    // Where "schema.sql" and "support_migration.sql" are read from; the built-in copies by default.
    void set_sql_folder(const QString &folder) { sql_folder_ = folder; }
    static QString default_sql_folder();

    // A statement text with the schema names filled in.
    QString sql(QString text) const;

    std::map<std::pair<qint64, QString>, qint64> &collection_cache() { return collection_cache_; }
    std::map<std::pair<QString, std::optional<qint64>>, LibraryMatch> &library_match_cache() {
        return library_match_cache_;
    }

private:
    friend class UnifiedProblemsRepositoryTestPeer;
    struct SqlCondition {
        QString where; // over alias p
        QVariantList params;
    };
    // The condition over alias p a proposed type needs of the problem's current type without
    // overwrite; ValueError "unsupported automatic problem type" for another type.
    static QString _auto_detection_eligibility(const QString &proposed_type);
    SqlCondition auto_type_candidates(const QList<qint64> &problem_ids, bool include_assigned) const;
    // The WHERE clause of the list and the count, every value bound.
    SqlCondition filters(const ProblemFilters &filters) const;
    // The catalogue state of a problem before a change: the revision columns, "texts" and
    // "tag_codes". Read from the row the caller has locked.
    QJsonObject revision_snapshot(qint64 problem_id);
    // The same snapshot as an SQL expression over alias p, for statements over many problems.
    QString revision_snapshot_sql() const;
    // The trash of distinct ascending ids: all or nothing, or with `orphans_only` those still
    // without an origin once their rows are locked.
    std::pair<qint64, int> move_to_trash(const QList<qint64> &ids, const QString &reason, bool orphans_only);
    QList<QVariantMap> read_rows(const QString &statement, const QVariantList &params);
    // The problem table's columns in table order as "p.a, p.b, ...", read once and kept: a
    // statement naming its columns is prepared once per connection, one with "p.*" every time.
    const QString &problem_columns();
    // The tag ids of the codes; ValueError "unknown tags: <missing codes>".
    QList<qint64> tag_ids(const QStringList &codes);
    // ValueError "unknown problem <kind>: <code>" unless the classifier row exists (active or not).
    void require_classifier(const QString &kind, const QString &code);
    // Sets or removes "question_needs_review" of the problems from their texts.
    void refresh_question_review(const QString &id_array);
    void write_revisions(const QString &change_kind, const QString &id_array);

    struct CollectionSpec {
        QString external_key;
        QString kind;
        QString title;
        std::optional<qint64> parent_id;
        std::optional<QString> author;
        std::optional<QString> source_url;
        std::optional<QString> source_path;
        std::optional<qint64> source_book_id;
        QJsonObject metadata;
    };
    // Whether a source's items have locations that sync_source_item_locations writes.
    static bool source_has_locations(const QString &code, const QString &source_kind);
    void sync_source_item_locations(qint64 source_item_id, qint64 source_id, const QString &external_id,
                                    const std::optional<QString> &parent_external_id,
                                    const std::optional<QString> &source_url, const QJsonObject &payload);
    qint64 ensure_collection(qint64 source_id, const CollectionSpec &spec);
    void insert_source_location(qint64 source_item_id, qint64 collection_id, const QString &key,
                                const QJsonObject &location);
    // While a group import runs, location rows wait in memory and go in as one statement before the
    // group commits or anything else touches the item's locations.
    void write_deferred_locations();
    bool defer_locations_ = false;
    QList<QVariantList> deferred_locations_;
    std::map<std::tuple<qint64, qint64, QString>, qsizetype> deferred_location_index_;
    LibraryMatch match_library_book(const QString &title, std::optional<qint64> source_book_id);
    void link_subtree(qint64 collection_id, std::optional<qint64> library_book_id, const QString &status);
    ImportOutcome import_record_once(const SourceRecord &record, const std::optional<QString> &source_name,
                                     const QString &source_kind, const QJsonObject &source_metadata,
                                     bool force_reprocess);
    // After a database failure: true when the session was lost and a new one is open (what was
    // not committed is gone with the old one); ConnectionError when it cannot be opened.
    bool reopen_lost_session();
    // What a transaction cached is kept only once it committed.
    void keep_pending_caches();
    void drop_pending_caches();
    // The staged item of the source and external id stored with this hash and linked to a problem.
    struct UnchangedItem {
        qint64 problem_id = 0;
        qint64 source_item_id = 0;
    };
    std::optional<UnchangedItem> unchanged_item(qint64 source_id, const QString &external_id, const QString &hash);
    // The linked normalized items of these external ids, by (external id, stored hash): a record
    // is unchanged when its (external id, hash) pair is found.
    std::map<std::pair<QString, QString>, UnchangedItem> unchanged_items(qint64 source_id,
                                                                         const QList<std::pair<QString, QString>> &ids);
    // The outcome of an unchanged record, whose locations are synchronised again.
    ImportOutcome skip_unchanged(qint64 source_id, const SourceRecord &record, const UnchangedItem &item);
    // The statements of a group join their rows to the problems, and a plan the server keeps from
    // while the table was small reads it whole for each (a hash join): with a base that grows by a
    // whole folder in one session, they are planned again once the table has doubled since, as
    // one group in GROUPS_PER_SIZE_CHECK finds.
    void replan_when_problems_grew();
    static constexpr int GROUPS_PER_SIZE_CHECK = 4;
    qint64 planned_problem_bytes_ = -1;
    int groups_since_size_check_ = 0;
    // The group of import_records in one transaction; raises what ends it.
    QList<RecordImportResult> import_group(const QList<SourceRecord> &records, const QString &source_name,
                                           const QString &source_kind, const QJsonObject &source_metadata,
                                           bool force_reprocess);
    ImportOutcome store_prepared(qint64 source_id, const PreparedRecord &prepared);
    // Whether a record's unchanged check, item upsert and merge candidates can go to the server in one
    // call (stage_record of sql/support_migration.sql): nothing the client would write or read
    // between them (locations, attachments, an uncached difficulty group).
    bool stages_in_one_call(qint64 source_id, const SourceRecord &record);
    // Off only where a test holds the staged way against the step by step one.
    bool stage_in_one_call_ = true;
    // Whether the last record imported on its own was found unchanged: a folder imported again is a
    // run of them, and there the check alone, before any preparation, is the cheaper way.
    bool last_record_unchanged_ = false;
    // One record as import_record stores it, its first statements in that one call: sent once the
    // record's position is known (send_staged), its reply read when the rest of the record is ready.
    void send_staged(qint64 source_id, const SourceRecord &record, const QString &hash,
                     const NormalizedProblem &position, bool check_unchanged);
    ImportOutcome store_staged(qint64 source_id, const SourceRecord &record, const PreparedRecord &prepared);
    // What store_prepared stores after the item and its locations: the problem, its origin and texts.
    // `candidates`, when given, are the record's merge candidates, read already; `added`, when given,
    // the record's tree read for its merges (read_answer_tree of its canonical text); with
    // `commit_with_last`, the record's last statement commits its transaction in the same round trip.
    ImportOutcome store_item_problem(const PreparedRecord &prepared, qint64 item_id,
                                     const QList<ProblemTextEntry> &texts, const QVariantMap &values,
                                     const QList<QVariantList> *candidates,
                                     std::unique_ptr<shared::SGFNode> added = nullptr, bool commit_with_last = false);
    // The staged item's locations synchronised with the record; those of an item stored before go first.
    void replace_item_locations(qint64 source_id, qint64 item_id, bool new_item, const SourceRecord &record);
    bool has_no_origin(qint64 problem_id);
    // The texts a prepared record stores: its catalogue texts, or those of its SGF.
    static QList<ProblemTextEntry> stored_texts(const PreparedRecord &prepared);
    // The problem row's values with the difficulty group and the metadata the record inserts.
    QVariantMap problem_row(const PreparedRecord &prepared, const std::optional<bool> &has_question);
    // Prepared records of one source stored as store_prepared stores them one after another, in a
    // few statements for all of them. A run holds records of distinct external ids and distinct
    // positions with stones, no attachments and one text per language (batchable says so).
    struct BatchedRecord {
        const PreparedRecord *prepared = nullptr;
        QList<ProblemTextEntry> texts;
        QVariantMap values;
    };
    static std::optional<QString> batch_key(const PreparedRecord &prepared, const QList<ProblemTextEntry> &texts);
    // The key of a problem row's position, as its position lock takes it (sql/support_migration.sql).
    static QString position_key(const QVariantMap &values);
    static QString position_key(int board_width, int board_height, const QString &to_play,
                                const QString &position_hash);
    QList<ImportOutcome> store_prepared_run(qint64 source_id, const QList<BatchedRecord> &run);
    // Whether the texts go into their tables in one statement: one row per language, and no field
    // given as a null text, which the server might store either way.
    static bool texts_fit_one_statement(const QList<ProblemTextEntry> &texts);
    // What the statement of a merge writes with the problem's row: the question review flag as the
    // record's texts are to leave it (when they tell), and, for one record on its own, the record's
    // origin and texts. `written` says that a merge wrote them; with `commit`, a merge that writes
    // them commits the transaction in the same round trip (Connection::run_then_commit).
    struct MergeWrites {
        std::optional<QStringList> questioned_languages; // of the record's texts
        bool with_origin = false;
        qint64 item_id = 0;
        const SourceRecord *record = nullptr;
        const QList<ProblemTextEntry> *texts = nullptr;
        bool written = false;
        bool commit = false;
    };
    // The problem's id, and whether this statement inserted it. `without_origin`, when given, is set
    // for a problem merged into: whether it has no origin yet.
    std::pair<qint64, bool> upsert_canonical_problem(const QVariantMap &values,
                                                     std::optional<bool> *without_origin = nullptr,
                                                     MergeWrites *writes = nullptr,
                                                     const QList<QVariantList> *candidates = nullptr,
                                                     std::unique_ptr<shared::SGFNode> added = nullptr);
    // The insert of upsert_canonical_problem, for a record no candidate took.
    std::pair<qint64, bool> insert_canonical_problem(const QVariantMap &values);
    // One record's way through its merge candidates (rows as merge_candidates gives them): the
    // candidates in the merge order and, once the record's tree is merged into one of them, what
    // the update of that candidate stores.
    struct PendingMerge {
        const QVariantMap *values = nullptr;
        QList<QVariantList> candidates;
        qsizetype next = 0;
        std::unique_ptr<shared::SGFNode> added;
        const QVariantList *candidate = nullptr;
        std::unique_ptr<shared::SGFNode> tree;
        std::unique_ptr<VariationCount> variations; // the tree's, as merged
        std::optional<PreparedRecord> prepared;     // the preparation of `text`, when kept
        QVariantMap merged;
        QString text;
        bool keep = false, changed = false, defer_text = false;
        // The merged tree's hash waits with its text for the group's end (see DeferredText).
        bool defer_hash = false;
    };
    // Problem id -> row version of the cached trees, which merge_candidates reads no text for.
    QJsonObject cached_tree_versions() const;
    void start_merges(PendingMerge &merge, const QVariantMap &values, QList<QVariantList> candidates,
                      std::unique_ptr<shared::SGFNode> added = nullptr);
    // The next merge ready to be stored, false when no candidate is left. `alone`: the candidates
    // are the only problem of their position (see DeferredText).
    bool next_merge(PendingMerge &merge, bool alone = false);
    // After the update of the candidate, whose row is now `row_version`: the problem merged into.
    std::pair<qint64, bool> merge_stored(PendingMerge &merge, const QString &row_version,
                                         std::optional<bool> *without_origin);
    // The merges tried and stored one by one until one is stored, or nothing when none is.
    std::optional<std::pair<qint64, bool>> store_merge(PendingMerge &merge, std::optional<bool> *without_origin,
                                                       MergeWrites *writes);
    void store_rejection(qint64 source_id, const SourceRecord &record, const QString &hash, const QString &error_code,
                         const QString &error_detail);
    QString read_sql_file(const QString &name) const;
    void lock_schema();
    bool table_exists(const QString &schema, const QString &table);
    void normalize_library_titles();
    void count_all_solution_variations();
    void key_all_sources();

    book::PostgresParams conn_params_;
    UnifiedProblemsSchemas schemas_;
    book::ConnectionPtr conn_;
    QString sql_folder_;
    std::map<std::pair<qint64, QString>, qint64> collection_cache_;
    std::map<std::pair<QString, std::optional<qint64>>, LibraryMatch> library_match_cache_;
    QString problem_columns_;
    std::map<std::pair<qint64, QString>, qint64> pending_collections_;
    // A source row as stored, so an import of many records reads and writes it once.
    struct CachedSource {
        qint64 id = 0;
        QString code, name, kind;
        QString base_url, language_code;
        QJsonObject metadata;
    };
    const CachedSource *cached_source(const QString &code) const;
    const CachedSource *cached_source(qint64 source_id) const;
    std::map<QString, CachedSource> source_cache_;
    std::map<QString, CachedSource> pending_sources_;
    // Rating -> difficulty group, read from the classifier table.
    std::map<int, QString> difficulty_groups_;
    std::map<std::pair<QString, std::optional<qint64>>, LibraryMatch> pending_matches_;
    // The answer trees of problems that took a merge, as merged, by problem id, with the version of
    // the problem row that stores their text: the next merge into the problem starts from its tree
    // while the row is still that version, instead of reading the text again. The trees of an open
    // transaction are pending until it commits; a tree taken for a merge leaves the cache until
    // the merge is stored.
    struct CachedTree {
        QString row_version;
        std::unique_ptr<shared::SGFNode> tree;
        quint64 used = 0;
        QString text; // the text the tree stands for
        // The tree's count of move sequences, brought up to date merge by merge; none until the
        // tree's first merge here.
        std::unique_ptr<VariationCount> variations;
        // The merge's preparation of `text`, which normalising left as it was; none until the
        // tree's first merge here.
        std::optional<PreparedRecord> prepared;
    };
    static constexpr std::size_t TREE_CACHE_SIZE = 32;
    CachedTree take_cached_tree(qint64 problem_id);
    // Pending until the transaction commits; `row_version` of the row whose text the tree stands for.
    void keep_tree(qint64 problem_id, const QString &row_version, std::unique_ptr<shared::SGFNode> tree,
                   const QString &text, std::unique_ptr<VariationCount> variations,
                   std::optional<PreparedRecord> prepared);
    // Rows of (problem id, version before, version after) of a statement that changed no text of
    // those problems: a tree kept for the version before stands for the one after.
    void follow_kept_trees(const QList<QVariantList> &versions);
    // Inside a group, a merge whose tree is kept stores everything of the problem's row but its
    // text, which waits here until the group's end: a problem that absorbs several records of the
    // group has its whole text written once, not once a record. The rows are locked by the group's
    // transaction from their merge on, and nothing the group does reads a text but the merge,
    // which takes the tree in hand or the text waiting here.
    // Of a problem that is the only one of its position, the tree hash of a waiting text is taken at
    // the group's end with the text (`hash_waits`), not after every merge: only a problem of the
    // same position can hold a tree equal to one of its merged trees, which the group, holding the
    // position's lock, would have to check each against. Its row keeps the hash it had until then,
    // and an insert that meets trees on their key writes the waiting ones first.
    struct DeferredText {
        QString text;
        bool hash_waits = false;
    };
    bool defer_texts_ = false;
    std::map<qint64, DeferredText> deferred_texts_;
    void write_deferred_texts();
    std::map<qint64, CachedTree> tree_cache_;
    std::map<qint64, CachedTree> pending_trees_;
    quint64 tree_uses_ = 0;
};

} // namespace eklo::problems
