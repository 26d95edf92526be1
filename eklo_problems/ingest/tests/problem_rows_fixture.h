/*
 * Gives database tests a fixture and a peer class that reaches into the repository. SetUp builds
 * the schemas through the repository itself, so the tests run on the tables that the real code
 * creates. The writers and readers share the repository's one connection: writers commit at once,
 * which lets a second connection see their rows, and rows() rolls back. TearDown closes that
 * connection before it drops the problem and staging schemas over another one.
 */
#pragma once
// A unified problem database of its own per test (schemas named after the test schema), with small
// writers of problem, source, staging, text, tag and collection rows put in directly, so a case
// states exactly the rows it needs.
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace eklo::problems {

// The repository's private snapshot helpers, for checking what a revision or trash entry holds,
// and its group import.
class UnifiedProblemsRepositoryTestPeer {
public:
    // The rollback after the read keeps the repository's connection from staying inside a
    // transaction, which would carry over into the next step of the test.
    static QJsonObject snapshot(UnifiedProblemsRepository &repo, qint64 id) {
        const QJsonObject out = repo.revision_snapshot(id);
        repo.conn().rollback();
        return out;
    }
    static QString snapshot_sql(const UnifiedProblemsRepository &repo) { return repo.revision_snapshot_sql(); }
    static constexpr int groups_per_size_check() { return UnifiedProblemsRepository::GROUPS_PER_SIZE_CHECK; }
    // One group stored in its one transaction, without the record-by-record fallback of a group
    // that fails.
    static QList<RecordImportResult> import_group(UnifiedProblemsRepository &repo, const QList<SourceRecord> &records,
                                                  const QString &source_name, const QString &source_kind,
                                                  const QJsonObject &source_metadata) {
        QList<RecordImportResult> results = repo.import_group(records, source_name, source_kind, source_metadata,
                                                              false);
        // Runs only when import_group returns; if the group throws, the caches of that group are
        // not kept here. kept_tree_version can then be used to look at the outcome.
        repo.keep_pending_caches();
        return results;
    }
    // Whether a record's first statements go to the server in one call where they can.
    static void stage_in_one_call(UnifiedProblemsRepository &repo, bool on) { repo.stage_in_one_call_ = on; }
    // The version of the problem row that the tree kept of `problem_id` for the next merge stands
    // for; empty without a kept tree.
    static QString kept_tree_version(const UnifiedProblemsRepository &repo, qint64 problem_id) {
        // Looks in pending_trees_ first, so a tree still waiting there wins over the one in
        // tree_cache_ for the same problem.
        for (const auto *cache : {&repo.pending_trees_, &repo.tree_cache_})
            if (const auto it = cache->find(problem_id); it != cache->end()) return it->second.row_version;
        return {};
    }
};

} // namespace eklo::problems

namespace eklo::problems::testing {

// Defaults describe one complete corner problem, so a case sets just the fields it is about. The
// fields are written as they stand: nothing derives stones from sgf or group from rating, so a
// case that changes one must change the other where it matters. An empty type, goal or status is
// stored as NULL.
struct ProblemRow {
    QString region = QStringLiteral("corner");
    int width = 19, height = 19;
    QString to_play = QStringLiteral("B");
    QString sgf = QStringLiteral("(;SZ[19]AB[aa])");
    QString transform = QStringLiteral("identity");
    bool color_normalized = false;
    int stones = 1;
    int solutions = 0;
    int rating = 2050;
    QString group = QStringLiteral("Intermediate");
    bool uncertain = true;
    std::optional<QString> type, goal, status;
    QString metadata = QStringLiteral("{}");
};

class ProblemRowsTest : public ::testing::Test {
protected:
    // Must stay the first member: schemas takes its names from pg.schema(), and members are
    // initialised in the order they are declared. Destruction runs the other way, so repo goes
    // before pg.
    book::testing::PgTestSchema pg;
    // A test schema t1 gives the names t1_p, t1_s and t1 itself.
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};
    std::unique_ptr<UnifiedProblemsRepository> repo;
    // Counts the problems added in this test and feeds their hash columns. GoogleTest builds a new
    // fixture object for each test, so it starts at 0 again.
    int serial = 0;

    // Built from the configuration of pg, so a test can open a second repository on the same
    // database and schemas, for instance from another thread.
    book::PostgresParams params() const {
        const auto c = pg.config();
        return {c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5};
    }
    void SetUp() override {
        // A failed ASSERT leaves SetUp before repo is created. GoogleTest then skips the test body
        // but still runs TearDown, which is why TearDown checks both repo and pg.
        ASSERT_TRUE(pg.ok());
        repo = std::make_unique<UnifiedProblemsRepository>(params(), schemas);
        repo->initialize_schema();
        repo->ensure_support_tables();
    }
    void TearDown() override {
        // Closed first because DROP SCHEMA needs exclusive locks on the tables and would wait for
        // a transaction the repository still had open.
        if (repo) repo->close();
        if (!pg.ok()) return;
        auto c = pg.connect();
        // Keeps PostgreSQL from sending a notice about the objects each CASCADE takes along.
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
    }
    // Gives the first column of the first row, or an invalid QVariant without rows, which
    // toLongLong() turns into 0. It commits because the writers below use it for INSERT ...
    // RETURNING. The {problems} and {staging} placeholders are filled in by repo->sql().
    QVariant scalar(const QString &statement, const QVariantList &p = {}) {
        const auto rows = repo->conn().run(repo->sql(statement), p).rows;
        repo->conn().commit();
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    void exec(const QString &statement, const QVariantList &p = {}) {
        repo->conn().run(repo->sql(statement), p);
        repo->conn().commit();
    }
    // Turns each row into one string, so (1, NULL, true) reads "1|null|true"; a stored text "null"
    // looks the same as NULL. Ends with a rollback, so a statement that writes leaves nothing
    // behind.
    QStringList rows(const QString &statement, const QVariantList &p = {}) {
        QStringList out;
        for (const QVariantList &row : repo->conn().run(repo->sql(statement), p).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        repo->conn().rollback();
        return out;
    }
    qint64 add_problem(const ProblemRow &r = {}) {
        // The counter padded with zeros to 64 characters: the first problem gets 63 zeros and a 1.
        // It stands in both hash columns and is not computed from the SGF, so two rows with the
        // same SGF still have different hashes.
        const QString hash = QStringLiteral("%1").arg(++serial, 64, 10, QChar(u'0'));
        // An absent value becomes a null QVariant that still has the type QString, so the
        // parameter is bound as a text NULL.
        const auto null_text = [](const std::optional<QString> &s) {
            return s ? QVariant(*s) : QVariant(QMetaType::fromType<QString>());
        };
        return scalar("INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
                      "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, "
                      "stone_count, solution_variations_count, rating, difficulty_group, rating_uncertain, "
                      "problem_type, problem_goal, quality_status, metadata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb) RETURNING problem_id",
                      {r.region, r.width, r.height, r.to_play, r.sgf, hash, hash, r.transform, r.color_normalized,
                       r.region == u"full_board" ? QStringLiteral("preserve_color_bottom_left_v3")
                                                 : QStringLiteral("black_to_play_bottom_left_v3"),
                       r.stones, r.solutions, r.rating, r.group, r.uncertain, null_text(r.type), null_text(r.goal),
                       null_text(r.status), r.metadata})
            .toLongLong();
    }
    qint64 add_source(const QString &code, const QString &name, const QString &kind = QStringLiteral("other")) {
        return scalar("INSERT INTO {problems}.source (code, name, source_kind) VALUES (?, ?, ?) RETURNING source_id",
                      {code, name, kind})
            .toLongLong();
    }
    // A staged item of the source, linked to the problem as one of its origins.
    qint64 add_origin(qint64 problem_id, qint64 source_id, const QString &external_id,
                      const QString &payload = QStringLiteral("{}"),
                      const std::optional<QString> &parent = std::nullopt) {
        // The item is inserted and committed first, because the origin row needs the id that
        // RETURNING gives back.
        const qint64 item =
            scalar("INSERT INTO {staging}.source_item (source_id, external_id, parent_external_id, raw_sgf, "
                   "raw_payload, payload_sha256, ingest_status) VALUES (?, ?, ?, '(;)', ?::jsonb, ?, 'normalized') "
                   "RETURNING source_item_id",
                   {source_id, external_id, parent ? QVariant(*parent) : QVariant(QMetaType::fromType<QString>()),
                    payload, QString(64, u'0')})
                .toLongLong();
        exec("INSERT INTO {problems}.problem_origin (problem_id, source_item_id) VALUES (?, ?)", {problem_id, item});
        return item;
    }
    void add_text(qint64 problem_id, const QString &language, const QVariant &title, const QVariant &question,
                  const QVariant &hint = QVariant(QMetaType::fromType<QString>()),
                  const QVariant &explanation = QVariant(QMetaType::fromType<QString>())) {
        // Lets a case pass a plain QVariant() for a missing text; it is replaced by a null of type
        // QString before binding.
        const auto text = [](const QVariant &v) { return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v; };
        exec("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question, hint, explanation) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {problem_id, language, text(title), text(question), text(hint), text(explanation)});
    }
    // The tag must already be in the tag table. For an unknown code the SELECT finds no row, so
    // nothing is inserted and no error is raised.
    void tag(qint64 problem_id, const QString &code) {
        exec("INSERT INTO {problems}.problem_tag (problem_id, tag_id) SELECT ?, tag_id FROM {problems}.tag "
             "WHERE code = ?",
             {problem_id, code});
    }
    // The title serves as external_key too, so two collections of one source with the same title
    // also share their key.
    qint64 add_collection(qint64 source_id, const QString &title, std::optional<qint64> parent = std::nullopt,
                          std::optional<qint64> library_book = std::nullopt) {
        return scalar("INSERT INTO {problems}.collection (source_id, parent_collection_id, collection_kind, "
                      "external_key, title, library_book_id) VALUES (?, ?, 'folder', ?, ?, ?) "
                      "RETURNING collection_id",
                      {source_id, parent ? QVariant(*parent) : QVariant(QMetaType::fromType<qlonglong>()), title, title,
                       library_book ? QVariant(*library_book) : QVariant(QMetaType::fromType<qlonglong>())})
            .toLongLong();
    }
    void locate(qint64 item, qint64 collection, std::optional<int> page = std::nullopt) {
        exec("INSERT INTO {staging}.source_item_location (source_item_id, collection_id, page_number) "
             "VALUES (?, ?, ?)",
             {item, collection, page ? QVariant(*page) : QVariant(QMetaType::fromType<int>())});
    }
    // Keeps the order of the rows, so a comparison with a list of ids checks the sorting as well.
    static QList<qint64> ids_of(const QList<QVariantMap> &rows) {
        QList<qint64> out;
        for (const QVariantMap &row : rows) out << row.value(QStringLiteral("problem_id")).toLongLong();
        return out;
    }
};

} // namespace eklo::problems::testing
