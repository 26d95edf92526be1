#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <thread>

using namespace eklo::problems;
using eklo::book::testing::PgTestSchema;

namespace {

class RecordImport : public ::testing::Test {
protected:
    PgTestSchema pg;
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};
    std::unique_ptr<UnifiedProblemsRepository> repo;

    eklo::book::PostgresParams params() const {
        const auto c = pg.config();
        return {c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5};
    }
    std::unique_ptr<UnifiedProblemsRepository> open() const {
        return std::make_unique<UnifiedProblemsRepository>(params(), schemas);
    }
    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        repo = open();
        repo->initialize_schema();
        repo->ensure_support_tables();
    }
    void TearDown() override {
        if (repo) repo->close();
        if (pg.ok()) drop(pg, schemas);
    }
    static void drop(const PgTestSchema &pg, const UnifiedProblemsSchemas &schemas) {
        auto c = pg.connect();
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
        c->close();
    }
    // Read on a connection of its own, so only committed rows are seen.
    QStringList rows(const QString &statement, const QVariantList &p = {}) const {
        auto other = open();
        QStringList out;
        for (const QVariantList &row : other->conn().run(other->sql(statement), p).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        return out;
    }
    // Imports the groups as groups here and record by record into schemas of their own (`prepare`
    // run on both first), and expects the same outcomes and every stored row the same. Returns the
    // outcomes record by record.
    // With `whole`, each group must store without falling back to one record after another.
    QStringList expect_groups_store_as_one_by_one(const QList<QList<SourceRecord>> &groups,
                                                  const std::function<void(UnifiedProblemsRepository &)> &prepare = {},
                                                  bool whole = false) {
        const UnifiedProblemsSchemas solo_schemas{pg.schema() + "_q", pg.schema() + "_t", pg.schema()};
        auto solo = std::make_unique<UnifiedProblemsRepository>(params(), solo_schemas);
        solo->initialize_schema();
        solo->ensure_support_tables();
        struct DropSolo {
            const PgTestSchema &pg;
            const UnifiedProblemsSchemas &schemas;
            ~DropSolo() { drop(pg, schemas); }
        } drop_solo{pg, solo_schemas};
        if (prepare) {
            prepare(*repo);
            prepare(*solo);
        }

        const auto failure_text = [](const auto &raise) {
            try {
                raise();
            } catch (const eklo::core::Error &e) {
                return QString::fromLatin1(e.kind()) + ": " + e.message();
            }
            return QStringLiteral("no failure");
        };
        const QJsonObject folder{{"folder", "/books/Life - elementary"}};
        QStringList grouped, one_by_one;
        for (const QList<SourceRecord> &group : groups) {
            const QList<RecordImportResult> results = whole ? UnifiedProblemsRepositoryTestPeer::import_group(
                                                                  *repo, group, "Files", "archive", folder)
                                                            : repo->import_records(group, "Files", "archive", folder);
            for (const RecordImportResult &r : results)
                grouped << (r.outcome ? QStringLiteral("%1|%2|%3")
                                            .arg(r.outcome->problem_id)
                                            .arg(r.outcome->created)
                                            .arg(r.outcome->skipped)
                                      : failure_text([&] { std::rethrow_exception(r.failure); }));
            for (const SourceRecord &record : group) {
                std::optional<ImportOutcome> o;
                const QString failed = failure_text(
                    [&] { o = solo->import_record(record, "Files", "archive", folder); });
                one_by_one << (o ? QStringLiteral("%1|%2|%3").arg(o->problem_id).arg(o->created).arg(o->skipped)
                                 : failed);
            }
        }
        EXPECT_FALSE(repo->conn().in_transaction());
        // Ids used by a group that was rolled back are not given again, so ids are compared by rank.
        const QString rank = "(SELECT count(*) FROM {problems}.problem q WHERE q.problem_id <= %1)";
        const QStringList dumps{
            "SELECT " + rank.arg("p.problem_id") +
                ", canonical_sgf, rating, difficulty_group, solution_variations_count, metadata::text, "
                "deleted_at IS NULL FROM {problems}.problem p ORDER BY problem_id",
            "SELECT s.external_id, ingest_status, error_code, error_detail, payload_sha256, raw_payload::text, " +
                rank.arg("o.problem_id") +
                ", o.source_difficulty, o.metadata::text FROM {staging}.source_item s LEFT JOIN "
                "{problems}.problem_origin o USING (source_item_id) ORDER BY source_item_id",
            "SELECT " + rank.arg("t.problem_id") +
                ", language_code, title, question, hint FROM {problems}.problem_text t ORDER BY 1, 2",
            "SELECT s.external_id, t.language_code, t.title, t.question, t.hint, " + rank.arg("t.problem_id") +
                " FROM {problems}.problem_text_origin t JOIN {staging}.source_item s USING (source_item_id) "
                "ORDER BY 1, 2",
            "SELECT s.external_id, c.title, l.location_key FROM {staging}.source_item_location l JOIN "
            "{staging}.source_item s USING (source_item_id) JOIN {problems}.collection c USING (collection_id) "
            "ORDER BY 1, 2",
        };
        const auto ranked = [](UnifiedProblemsRepository &r, QStringList outcomes) {
            for (QString &o : outcomes) {
                const qsizetype bar = o.indexOf(u'|');
                if (bar <= 0) continue;
                const auto rows = r.conn()
                                      .run(r.sql("SELECT count(*) FROM {problems}.problem WHERE problem_id <= ?"),
                                           {o.left(bar).toLongLong()})
                                      .rows;
                o = rows.first().value(0).toString() + o.mid(bar);
            }
            r.conn().rollback();
            return outcomes;
        };
        EXPECT_EQ(ranked(*repo, grouped), ranked(*solo, one_by_one));
        for (const QString &dump : dumps) {
            QStringList mine, theirs;
            for (const QVariantList &row : repo->conn().run(repo->sql(dump)).rows)
                mine << QVariant(row).toStringList().join(u'|');
            for (const QVariantList &row : solo->conn().run(solo->sql(dump)).rows)
                theirs << QVariant(row).toStringList().join(u'|');
            repo->conn().rollback();
            solo->conn().rollback();
            EXPECT_EQ(mine, theirs) << dump.toStdString();
            EXPECT_FALSE(mine.isEmpty()) << dump.toStdString();
        }
        return one_by_one;
    }
    // Runs `importer` for 0 and for 1 on two threads at once; expects neither to fail.
    static void expect_both_at_once(const std::function<void(int)> &importer) {
        std::atomic<int> failures = 0;
        const auto guarded = [&](int which) {
            try {
                importer(which);
            } catch (...) {
                ++failures;
            }
        };
        std::thread t0(guarded, 0), t1(guarded, 1);
        t0.join();
        t1.join();
        EXPECT_EQ(failures, 0);
    }
    static SourceRecord record(const QString &id, const QString &sgf, const QString &region = "corner") {
        SourceRecord r;
        r.source_code = "files";
        r.external_id = id;
        r.raw_sgf = sgf;
        r.region_kind = region;
        return r;
    }
};

const QString CORNER = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq]");

} // namespace

TEST_F(RecordImport, UnchangedRecordsAreSkipped) {
    SourceRecord r = record("a", CORNER + ";B[cr])");
    r.rating = 1550;
    const ImportOutcome first = repo->import_record(r);
    EXPECT_TRUE(first.created);
    EXPECT_FALSE(first.skipped);
    EXPECT_EQ(repo->import_record(r), (ImportOutcome{first.problem_id, false, true}));
    EXPECT_EQ(repo->import_record(r, std::nullopt, "other", {}, true), (ImportOutcome{first.problem_id, false, false}));
    EXPECT_EQ(rows("SELECT rating, difficulty_group, metadata->>'question_needs_review' FROM {problems}.problem"),
              QStringList{"1550|Elementary|true"});
    EXPECT_EQ(rows("SELECT code, name, source_kind FROM {problems}.source"), QStringList{"files|files|other"});
}

TEST_F(RecordImport, SamePositionMergesAnswerTrees) {
    SourceRecord a = record("a", CORNER + ";B[cr]C[main])");
    a.rating = 1550;
    SourceRecord b = record("b", CORNER + ";B[bs];W[cr])");
    b.rating = 3000;
    const ImportOutcome first = repo->import_record(a);
    const ImportOutcome second = repo->import_record(b);
    EXPECT_EQ(second.problem_id, first.problem_id);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(rows("SELECT canonical_sgf, solution_variations_count, rating, metadata->>'answer_tree_merged' "
                   "FROM {problems}.problem"),
              QStringList{"(;SZ[19]AB[cs][br]AW[cq](;B[cr]C[main])(;B[bs];W[cr]))|2|1550|true"});
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem_origin WHERE problem_id = ?", {first.problem_id}),
              QStringList{"2"});

    // Without stones only the same tree finds a problem; its rating is replaced.
    SourceRecord c = record("c", "(;SZ[19];B[cr])");
    c.rating = 1550;
    const ImportOutcome empty = repo->import_record(c);
    EXPECT_NE(empty.problem_id, first.problem_id);
    SourceRecord d = record("d", "(;SZ[19];B[cr]C[other text])");
    d.rating = 3000;
    EXPECT_EQ(repo->import_record(d).problem_id, empty.problem_id);
    EXPECT_EQ(rows("SELECT rating FROM {problems}.problem WHERE problem_id = ?", {empty.problem_id}),
              QStringList{"3000"});
    // No rating: the problem starts undefined.
    EXPECT_EQ(rows("SELECT rating, difficulty_group FROM {problems}.problem WHERE problem_id = ?",
                   {repo->import_record(record("e", "(;SZ[9];B[ee])")).problem_id}),
              QStringList{"0|Unknown"});
}

// A merge goes into the tree stored now: after another importer merged into the problem, and after
// a merge the caller rolled back, the next merge of this importer starts from the stored tree.
TEST_F(RecordImport, AMergeStartsFromTheStoredTree) {
    const qint64 id = repo->import_record(record("a", CORNER + ";B[cr])")).problem_id;
    repo->import_record(record("b", CORNER + ";B[bs])"));
    open()->import_record(record("c", CORNER + ";B[dr])"));
    EXPECT_EQ(repo->import_record(record("d", CORNER + ";B[er])")).problem_id, id);
    {
        eklo::book::Transaction undone(repo->conn());
        repo->import_record(record("e", CORNER + ";B[fr])"));
        undone.rollback();
    }
    repo->import_record(record("f", CORNER + ";B[gr])"));
    EXPECT_EQ(rows("SELECT canonical_sgf, solution_variations_count FROM {problems}.problem"),
              QStringList{"(;SZ[19]AB[cs][br]AW[cq](;B[cr])(;B[bs])(;B[dr])(;B[er])(;B[gr]))|5"});
}

TEST_F(RecordImport, AMergedTreeIsKeptForTheRowAsStored) {
    // What the import writes to a problem's row after its merge (the question's review flag) leaves
    // the tree kept for the next merge standing for the row as stored: that merge starts from it
    // instead of reading the whole text again.
    const auto version = [&](qint64 id) {
        return rows("SELECT p.ctid::text || '/' || p.xmin::text FROM {problems}.problem p WHERE problem_id = ?", {id})
            .value(0);
    };
    const qint64 id = repo->import_record(record("a", CORNER + ";B[cr])")).problem_id;
    const QList<QPair<const char *, std::function<void()>>> merges{
        {"one by one, without texts", [&] { repo->import_record(record("b", CORNER + ";B[bs])")); }},
        {"one by one, with a question", [&] { repo->import_record(record("c", CORNER + "C[Black to live];B[dr])")); }},
        {"in a group's run with another position",
         [&] {
             repo->import_records({record("d", CORNER + ";B[er])"), record("e", "(;SZ[19]AB[pd]AW[qd];B[qc])")});
         }},
        {"twice in one group",
         [&] {
             repo->import_records({record("f", CORNER + ";B[fr])"), record("g", CORNER + ";B[gr])")});
         }},
    };
    for (const auto &[name, merge] : merges) {
        SCOPED_TRACE(name);
        merge();
        EXPECT_EQ(UnifiedProblemsRepositoryTestPeer::kept_tree_version(*repo, id), version(id));
    }
    EXPECT_EQ(rows("SELECT solution_variations_count FROM {problems}.problem WHERE problem_id = ?", {id}),
              QStringList{"6"});
}

TEST_F(RecordImport, FailuresAreKeptAsRejectedRows) {
    EXPECT_THROW(repo->import_record(record("x", "(;SZ[53])")), eklo::core::ValueError);
    EXPECT_EQ(rows("SELECT ingest_status, error_code, error_detail, raw_sgf FROM {staging}.source_item"),
              QStringList{"rejected|ValueError|unsupported board size: 53x53|(;SZ[53])"});
    repo->import_record(record("x", CORNER + ")"));
    EXPECT_EQ(rows("SELECT ingest_status, error_code, error_detail FROM {staging}.source_item"),
              QStringList{"normalized|null|null"});

    // A store failure rolls the record back whole and leaves a rejected row of its own.
    SourceRecord uncovered = record("y", CORNER + ";B[bs])");
    uncovered.rating = 5000;
    try {
        repo->import_record(uncovered);
        ADD_FAILURE() << "no failure";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "rating 5000 is not covered by a difficulty group");
    }
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem"), QStringList{"1"});
    EXPECT_EQ(rows("SELECT ingest_status, error_code FROM {staging}.source_item WHERE external_id = 'y'"),
              QStringList{"rejected|ValueError"});
    EXPECT_FALSE(repo->conn().in_transaction());
}

TEST_F(RecordImport, SourceRowsAreReusedOnlyAsCommitted) {
    // The first record of a new source fails while it is stored: the source row written with it
    // is rolled back, and the rejection and the next record must not point at it.
    SourceRecord failing = record("f1", CORNER + ";B[bs])");
    failing.source_code = "fresh";
    failing.rating = 5000;
    EXPECT_THROW(repo->import_record(failing), eklo::core::ValueError);
    SourceRecord good = record("f2", CORNER + ";B[cr])");
    good.source_code = "fresh";
    repo->import_record(good);
    EXPECT_EQ(rows("SELECT s.code, i.external_id, i.ingest_status FROM {staging}.source_item i "
                   "JOIN {problems}.source s USING (source_id) ORDER BY i.external_id"),
              (QStringList{"fresh|f1|rejected", "fresh|f2|normalized"}));

    // A source renamed through the editor is not mistaken for the old code afterwards.
    const qint64 fresh_id = rows("SELECT source_id FROM {problems}.source WHERE code = 'fresh'").first().toLongLong();
    repo->update_source(fresh_id, "renamed", "Renamed", "other", std::nullopt, std::nullopt);
    SourceRecord later = record("f3", CORNER + ";B[bs])");
    later.source_code = "fresh";
    repo->import_record(later, std::nullopt, "other", QJsonObject{{"batch", 2}});
    EXPECT_EQ(rows("SELECT code, metadata->>'batch' FROM {problems}.source ORDER BY code"),
              (QStringList{"fresh|2", "renamed|null"}));
}

TEST_F(RecordImport, FirstTextsWinAndQuestionsClearTheReviewFlag) {
    SourceRecord a = record("a", CORNER + "N[Life];B[cr])");
    a.raw_payload = QJsonObject{{"title", "ignored: the SGF has a name"}};
    const qint64 id = repo->import_record(a).problem_id;
    EXPECT_EQ(rows("SELECT metadata->>'question_needs_review' FROM {problems}.problem"), QStringList{"true"});
    SourceRecord b = record("b", CORNER + "N[Other]C[Black to live];B[cr])");
    EXPECT_EQ(repo->import_record(b).problem_id, id);
    EXPECT_EQ(rows("SELECT language_code, title, question FROM {problems}.problem_text"),
              QStringList{"en|Life|Black to live"});
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem_text_origin"), QStringList{"2"});
    EXPECT_EQ(rows("SELECT metadata ? 'question_needs_review' FROM {problems}.problem"), QStringList{"false"});
}

TEST_F(RecordImport, MergeOntoATrashedTreeIsPassedOver) {
    // A trashed problem already holds the tree that merging the next two records would make.
    const qint64 merged = repo->import_record(record("m", CORNER + "(;B[cr])(;B[bs]))")).problem_id;
    repo->conn().run(repo->sql("UPDATE {problems}.problem SET deleted_at = now()"));
    repo->conn().commit();
    const qint64 live = repo->import_record(record("a", CORNER + ";B[cr])")).problem_id;
    ASSERT_NE(live, merged);
    const ImportOutcome next = repo->import_record(record("b", CORNER + ";B[bs])"));
    EXPECT_TRUE(next.created);
    EXPECT_NE(next.problem_id, live);
    EXPECT_NE(next.problem_id, merged);
    EXPECT_EQ(rows("SELECT problem_id, deleted_at IS NULL, canonical_sgf FROM {problems}.problem ORDER BY problem_id"),
              (QStringList{QString::number(merged) + "|false|(;SZ[19]AB[cs][br]AW[cq](;B[cr])(;B[bs]))",
                           QString::number(live) + "|true|(;SZ[19]AB[cs][br]AW[cq];B[cr])",
                           QString::number(next.problem_id) + "|true|(;SZ[19]AB[cs][br]AW[cq];B[bs])"}));
}

TEST_F(RecordImport, TwoImportersAtOnce) {
    std::latch start(2);
    std::vector<ImportOutcome> outcomes(4);
    expect_both_at_once([&](int which) {
        auto own = open();
        start.arrive_and_wait();
        outcomes[size_t(which)] = own->import_record(
            record(QString::number(which), CORNER + (which ? ";B[cr])" : ";B[bs])")));
        outcomes[size_t(which + 2)] = own->import_record(record(QString::number(which + 2), "(;SZ[19];B[dd])"));
    });
    EXPECT_EQ(outcomes[0].problem_id, outcomes[1].problem_id);
    EXPECT_EQ(outcomes[2].problem_id, outcomes[3].problem_id);
    EXPECT_EQ(outcomes[0].created + outcomes[1].created, 1);
    EXPECT_EQ(
        rows("SELECT solution_variations_count FROM {problems}.problem WHERE problem_id = ?", {outcomes[0].problem_id}),
        QStringList{"2"});
}

// A problem set up after a game's moves is keyed where it starts: the game records that share its
// root's handicap stones are no problem of the same position and never take it in.
TEST_F(RecordImport, AProblemAfterAGamesMovesIsNotMergedWithGamesOfItsHandicap) {
    const QString handicap = "(;SZ[19]HA[2]AB[dp][pd]";
    const qint64 game_a = repo->import_record(record("g1", handicap + ";W[qp];B[dd];W[pj])", "full_board")).problem_id;
    const qint64 game_b = repo->import_record(record("g2", handicap + ";W[cc];B[qq])", "full_board")).problem_id;
    const ImportOutcome problem = repo->import_record(
        record("p", handicap + ";W[qp];B[dd];W[pj];AB[qc][rd]AW[qd][pc](;B[qe]C[Correct])(;B[oc]C[Wrong]))"));
    EXPECT_TRUE(problem.created);
    EXPECT_NE(problem.problem_id, game_a);
    EXPECT_NE(problem.problem_id, game_b);
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem_origin WHERE problem_id = ?", {problem.problem_id}),
              QStringList{"1"});
    EXPECT_EQ(rows("SELECT stone_count FROM {problems}.problem WHERE problem_id = ?", {problem.problem_id}),
              QStringList{"9"});
    EXPECT_EQ(rows("SELECT count(DISTINCT position_sha256) FROM {problems}.problem WHERE problem_id IN (?, ?)",
                   {problem.problem_id, game_a}),
              QStringList{"2"});
}

// Records imported as groups end as the same records imported one by one end: outcomes, failures
// and every stored row, a record that fails while it is stored included.
TEST_F(RecordImport, AGroupStoresWhatOneByOneStores) {
    SourceRecord uncovered = record("y", CORNER + ";B[ds])");
    uncovered.rating = 5000; // fails while it is stored
    // Per language the first question given stays; only spaces are trimmed before it counts as blank.
    SourceRecord texts = record("t", "(;SZ[19]AB[pd]AW[qc]C[Black to live];B[qd])");
    texts.catalog_texts = {{"en", "Life", std::nullopt, std::nullopt, std::nullopt},
                           {"EN", std::nullopt, "  ", std::nullopt, std::nullopt},
                           {"en", std::nullopt, "Black to live", std::nullopt, std::nullopt}};
    SourceRecord asked = record("u", "(;SZ[19]AB[dd][ed]AW[cc];B[dc])");
    asked.catalog_texts = {{"en", "T", "\t", std::nullopt, std::nullopt}};
    SourceRecord null_question = record("w", "(;SZ[19]AB[jj]AW[kk];B[jk])");
    null_question.catalog_texts = {{"ru", std::nullopt, QString(), std::nullopt, std::nullopt},
                                   {"ru", std::nullopt, "Q", std::nullopt, std::nullopt}};
    const QList<QList<SourceRecord>> groups{
        {record("a", CORNER + ";B[cr])"), record("b", CORNER + ";B[bs])"), record("bad", "(;SZ[53])"),
         record("a", CORNER + ";B[cr])"), record("c", "(;SZ[19];B[cr])"), texts, asked, null_question},
        // Unchanged, changed and again within one group.
        {record("a", CORNER + ";B[cr])"), record("c", "(;SZ[19];B[cr]C[Other])"), record("c", "(;SZ[19];B[cr])"),
         record("bad", CORNER + ";B[dr])")},
        {record("d", "(;SZ[9];B[ee])"), uncovered, record("e", CORNER + ";B[er])")},
        {record("a", CORNER + ";B[cr])")},
    };
    const QStringList one_by_one = expect_groups_store_as_one_by_one(groups);
    EXPECT_EQ(one_by_one.size(), 16);
    EXPECT_TRUE(one_by_one.contains("ValueError: unsupported board size: 53x53"));
    EXPECT_TRUE(one_by_one.contains("ValueError: rating 5000 is not covered by a difficulty group"));
    // The review flag agrees with the stored texts, also where a group inserted the problem.
    EXPECT_EQ(rows("SELECT s.external_id, p.metadata ? 'question_needs_review' FROM {problems}.problem p "
                   "JOIN {problems}.problem_origin USING (problem_id) JOIN {staging}.source_item s "
                   "USING (source_item_id) WHERE s.external_id IN ('t', 'u') ORDER BY 1"),
              (QStringList{"t|true", "u|false"}));
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem p WHERE (p.metadata ? 'question_needs_review') = "
                   "EXISTS (SELECT 1 FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id "
                   "AND btrim(coalesce(t.question, '')) <> '')"),
              QStringList{"0"});
}

const QJsonObject FOLDER{{"folder", "/books/Life - elementary"}};

// A problem that absorbs several records of a group has its text written once, at the group's
// end: the rows end as one by one, also where a merge between them is passed over (the merged
// tree is a trashed problem's) so that the next one cannot start from the tree in hand.
TEST_F(RecordImport, AProblemAbsorbingSeveralRecordsOfAGroupStoresWhatOneByOneStores) {
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        const auto store = [&](const QString &id, const QString &sgf) {
            return r.import_record(record(id, sgf), "Files", "archive", FOLDER).problem_id;
        };
        r.trash_problems({store("m", CORNER + "(;B[cr])(;B[dr])(;B[bs]))")}, "test");
        store("a", CORNER + ";B[cr])");
    };
    const QList<QList<SourceRecord>> groups{
        {record("b", CORNER + ";B[dr])"), record("p", "(;SZ[19]AB[pd]AW[qd]C[Black to live];B[qc])"),
         record("c", CORNER + ";B[bs])"), record("d", CORNER + ";B[er])"), record("e", CORNER + ";B[fr])")}};
    expect_groups_store_as_one_by_one(groups, prepare, true);
    EXPECT_EQ(rows("SELECT canonical_sgf FROM {problems}.problem WHERE deleted_at IS NULL ORDER BY problem_id"),
              (QStringList{"(;SZ[19]AB[cs][br]AW[cq](;B[cr])(;B[dr])(;B[er])(;B[fr]))",
                           "(;SZ[19]AB[dp]AW[dq]C[Black to live];B[cq])", "(;SZ[19]AB[cs][br]AW[cq];B[bs])"}));
}

// A problem alone at its position takes its merged tree's hash at the group's end, not after every
// merge. Where the position holds a trashed problem, each merged tree is checked against it as one
// by one checks it: the merge that would reach the trashed tree from the tree in hand is passed
// over, and that record becomes a problem of its own.
TEST_F(RecordImport, AMergeReachingATrashedTreeFromTheTreeInHandIsPassedOver) {
    // With the turn given, a merge onto the tree in hand brings its text up to date where it changed.
    const QString corner = QStringLiteral("(;SZ[19]PL[B]AB[cs][br]AW[cq]");
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        const auto store = [&](const QString &id, const QString &sgf) {
            return r.import_record(record(id, sgf), "Files", "archive", FOLDER).problem_id;
        };
        r.trash_problems({store("m", corner + "(;B[cr])(;B[dr])(;B[bs])(;B[er]))")}, "test");
        store("a", corner + ";B[cr])");
    };
    const QList<QList<SourceRecord>> groups{
        {record("b", corner + ";B[dr])"), record("c", corner + ";B[bs])"), record("d", corner + ";B[er])"),
         record("p", "(;SZ[19]AB[pd]AW[qd]C[Black to live];B[qc])"), record("e", corner + ";B[fr])")}};
    expect_groups_store_as_one_by_one(groups, prepare, true);
    EXPECT_EQ(rows("SELECT canonical_sgf FROM {problems}.problem WHERE deleted_at IS NULL ORDER BY problem_id"),
              (QStringList{"(;SZ[19]PL[B]AB[cs][br]AW[cq](;B[cr])(;B[dr])(;B[bs])(;B[fr]))",
                           "(;SZ[19]PL[B]AB[cs][br]AW[cq];B[er])", "(;SZ[19]AB[dp]AW[dq]C[Black to live];B[cq])"}));
}

// A merge writes the question review flag with the problem's row, before the record's own texts
// are stored: the flag must end as those texts, once stored, leave it (a question not blank), in
// a group and one by one, whatever the problem and the record hold.
TEST_F(RecordImport, AMergeLeavesTheReviewFlagAsTheStoredTextsSay) {
    const auto text = [](const QString &language, std::optional<QString> title, std::optional<QString> question) {
        return ProblemTextEntry{language, title, question, std::nullopt, std::nullopt};
    };
    struct Case {
        QList<ProblemTextEntry> first, merged;
        bool needs_review;
    };
    const std::vector<Case> cases{
        {{}, {}, true},
        {{}, {text("en", "T", "Live")}, false},
        {{}, {text("en", "T", "  ")}, true},
        {{text("en", "T", "  ")}, {text("en", std::nullopt, "Live")}, true},          // a blank question stays
        {{text("en", "T", std::nullopt)}, {text("en", std::nullopt, "Live")}, false}, // a missing one is filled
        {{text("en", "T", std::nullopt)}, {text("EN", std::nullopt, "Live")}, false},
        {{text("en", "T", std::nullopt)}, {text("ru", std::nullopt, "Live")}, false},
        {{text("en", "T", "Live")}, {}, false},
        {{text("en", "T", "Live")}, {text("en", std::nullopt, "  ")}, false},
        {{text("en", "T", std::nullopt)}, {text("ru", "T", std::nullopt), text("en", std::nullopt, "  ")}, true},
        // Two rows of one language, and a question given as a null text.
        {{text("en", "T", std::nullopt)}, {text("en", "U", std::nullopt), text("en", std::nullopt, "Live")}, false},
        {{}, {text("ru", std::nullopt, QString()), text("ru", std::nullopt, "Live")}, false},
    };
    QList<SourceRecord> firsts, merged;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A position of its own for each case: a third black stone along the edge.
        const QString setup = QStringLiteral("(;SZ[19]AB[cs][br][%1s]AW[cq]").arg(QChar(char16_t(u'e' + i)));
        SourceRecord first = record(QStringLiteral("f%1").arg(i), setup + ";B[cr])");
        first.catalog_texts = cases[i].first;
        SourceRecord next = record(QStringLiteral("m%1").arg(i), setup + ";B[bs])");
        next.catalog_texts = cases[i].merged;
        firsts << first;
        merged << next;
    }
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        for (const SourceRecord &first : firsts) r.import_record(first, "Files", "archive", FOLDER);
    };
    expect_groups_store_as_one_by_one({merged}, prepare);
    QStringList expected;
    for (std::size_t i = 0; i < cases.size(); ++i)
        expected << QStringLiteral("m%1|2|%2").arg(i).arg(cases[i].needs_review ? "true" : "false");
    QStringList stored = rows("SELECT s.external_id, p.solution_variations_count, "
                              "p.metadata ? 'question_needs_review' FROM {problems}.problem p JOIN "
                              "{problems}.problem_origin USING (problem_id) JOIN {staging}.source_item s "
                              "USING (source_item_id) WHERE s.external_id LIKE 'm%'");
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem p WHERE (p.metadata ? 'question_needs_review') = "
                   "EXISTS (SELECT 1 FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id "
                   "AND btrim(coalesce(t.question, '')) <> '')"),
              QStringList{"0"});
}

// A group that fails after merges whose texts wait for its end is rolled back whole, and its
// records one by one then start from the stored texts, not from what waited.
TEST_F(RecordImport, AGroupRolledBackAfterMergesStoresWhatOneByOneStores) {
    SourceRecord uncovered = record("y", CORNER + ";B[ds])");
    uncovered.rating = 5000; // fails while it is stored
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        r.import_record(record("a", CORNER + ";B[cr])"), "Files", "archive", FOLDER);
    };
    const QStringList one_by_one = expect_groups_store_as_one_by_one(
        {{record("b", CORNER + ";B[dr])"), record("c", CORNER + ";B[er])"), uncovered},
         {record("d", CORNER + ";B[fr])"), record("e", CORNER + "C[Black to live];B[gr])")}},
        prepare);
    EXPECT_TRUE(one_by_one.contains("ValueError: rating 5000 is not covered by a difficulty group"));
    EXPECT_EQ(rows("SELECT canonical_sgf FROM {problems}.problem"),
              QStringList{"(;SZ[19]AB[cs][br]AW[cq]C[Black to live](;B[cr])(;B[dr])(;B[er])(;B[fr])(;B[gr]))"});
}

// Records of a group in a row that all have problems to merge with lock those problems together
// and store their first merges together; one whose merge is passed over (its tree a trashed
// problem's) goes on to its next candidate, or is inserted when none is left, between new
// problems inserted before and after them: every row and id ends as one by one.
TEST_F(RecordImport, MergesOfAGroupStoredTogetherEndAsOneByOne) {
    const auto setup = [](int i) {
        return QStringLiteral("(;SZ[19]AB[%1s][%1r]AW[%2q]").arg(QChar(u'a' + i)).arg(QChar(u'a' + i + 1));
    };
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        const auto store = [&](const QString &id, const QString &sgf) {
            return r.import_record(record(id, sgf), "Files", "archive", FOLDER).problem_id;
        };
        store("a0", setup(1) + ";B[ee])");
        // Merged, the next record of each of these two positions makes a trashed problem's tree.
        for (const int i : {3, 5}) {
            r.trash_problems({store(QStringLiteral("m%1").arg(i), setup(i) + "(;B[ee])(;B[ff]))")}, "test");
            store(QStringLiteral("x%1").arg(i), setup(i) + ";B[ee])");
        }
        store("y3", setup(3) + ";B[ff])"); // a second live problem of the position, after the first
        store("d0", setup(7) + ";B[ee])");
    };
    QList<SourceRecord> group{record("e1", setup(0) + "C[Black to live];B[ee])")};
    for (const int i : {1, 3, 5, 7}) group << record(QStringLiteral("g%1").arg(i), setup(i) + ";B[ff])");
    group[4].catalog_texts = {{"en", "Title", "Black to kill", std::nullopt, std::nullopt}};
    group << record("e2", setup(8) + ";B[ee])");
    const QStringList one_by_one = expect_groups_store_as_one_by_one({group}, prepare, true);
    EXPECT_EQ(
        rows("SELECT s.external_id, p.canonical_sgf, p.metadata ? 'answer_tree_merged' FROM "
             "{problems}.problem p JOIN {problems}.problem_origin USING (problem_id) JOIN {staging}.source_item s "
             "USING (source_item_id) WHERE s.external_id IN ('g3', 'g5') ORDER BY 1"),
        (QStringList{"g3|" + setup(3) + ";B[ff])|true", "g5|" + setup(5) + ";B[ff])|false"}));
    EXPECT_EQ(one_by_one.size(), 6);
}

// Records of a group that come back to a position, without texts, stay in one run and merge with
// what the run's earlier records of it stored: a new problem, a merge, or a problem inserted
// beside the first when the merge makes a trashed problem's tree. A record with texts starts the
// next run. Outcomes and rows end as one by one.
TEST_F(RecordImport, RecordsOfOnePositionInARunEndAsOneByOne) {
    const auto setup = [](int i) {
        return QStringLiteral("(;SZ[19]AB[%1s][%1r]AW[%2q]").arg(QChar(u'a' + i)).arg(QChar(u'a' + i + 1));
    };
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        const auto store = [&](const QString &id, const QString &sgf) {
            return r.import_record(record(id, sgf), "Files", "archive", FOLDER).problem_id;
        };
        r.trash_problems({store("m", setup(1) + "(;B[ee])(;B[ff])(;B[gg]))")}, "test");
        store("a0", setup(1) + ";B[ee])");
    };
    const QList<SourceRecord> group{
        record("g1", setup(1) + ";B[ff])"), record("g2", setup(2) + ";B[ee])"),
        record("g3", setup(1) + ";B[gg])"), record("g4", setup(2) + ";B[ff])"),
        record("g5", setup(1) + ";B[hh])"), record("g6", setup(2) + "C[Black to live];B[gg])")};
    const QStringList one_by_one = expect_groups_store_as_one_by_one({group}, prepare, true);
    EXPECT_EQ(
        rows("SELECT string_agg(s.external_id, ',' ORDER BY s.external_id), p.canonical_sgf FROM "
             "{problems}.problem p JOIN {problems}.problem_origin USING (problem_id) JOIN {staging}.source_item s "
             "USING (source_item_id) GROUP BY p.problem_id ORDER BY p.problem_id"),
        (QStringList{
            "m|" + setup(1) + "(;B[ee])(;B[ff])(;B[gg]))", "a0,g1,g5|" + setup(1) + "(;B[ee])(;B[ff])(;B[hh]))",
            "g2,g4,g6|" + setup(2) + "C[Black to live](;B[ee])(;B[ff])(;B[gg]))", "g3|" + setup(1) + ";B[gg])"}));
    EXPECT_EQ(one_by_one.size(), 6);
}

// New records of many positions in one group are stored together: beside problems they merge
// with, trees a trashed or an unlinked problem holds, items stored before under other contents,
// texts in several languages and ratings given or not, they end as one by one.
TEST_F(RecordImport, ManyNewPositionsInAGroupStoreWhatOneByOneStores) {
    const auto position = [](int i, const QString &answer) {
        return QStringLiteral("(;SZ[19]AB[%1s][%1r]AW[%2q]C[Problem %3];B[%4])")
            .arg(QChar(u'a' + i % 9))
            .arg(QChar(u'a' + i % 9 + 1))
            .arg(i)
            .arg(answer);
    };
    // Before the groups: a problem to merge with, one in the trash and one without an origin.
    const auto prepare = [&](UnifiedProblemsRepository &r) {
        const auto store = [&](const QString &id, int i) {
            return r.import_record(record(id, position(i, "ee")), "Files", "archive",
                                   QJsonObject{{"folder", "/books/Life - elementary"}});
        };
        store("merge", 3);
        r.trash_problems({store("trashed", 5).problem_id}, "test");
        const ImportOutcome unlinked = store("unlinked", 6);
        r.conn().run(r.sql("DELETE FROM {problems}.problem_origin WHERE problem_id = ?"), {unlinked.problem_id});
        r.conn().commit();
    };
    QList<SourceRecord> first, second;
    for (int i = 0; i < 9; ++i) {
        SourceRecord r = record(QStringLiteral("n%1").arg(i), position(i, i == 3 ? "ff" : "ee"));
        if (i % 2) r.rating = 1200 + 100 * i;
        r.difficulty = i % 3 ? std::optional<QString>(QStringLiteral("%1k").arg(i)) : std::nullopt;
        if (i == 2) r.raw_payload = QJsonObject{{"filename", "n2.sgf"}, {"note", "Ω"}};
        if (i == 4)
            r.catalog_texts = {{"en", "Title", "Black to live", std::nullopt, std::nullopt},
                               {"ru", std::nullopt, "Чёрные живут", "Подсказка", std::nullopt}};
        if (i == 7) r.catalog_texts = {{"de", "Nur ein Titel", std::nullopt, std::nullopt, std::nullopt}};
        first << r;
    }
    // Again with other contents for some: their stored items are replaced.
    for (int i = 0; i < 9; i += 2) second << record(QStringLiteral("n%1").arg(i), position(i, "gg"));
    second << record("z", position(8, "hh"));
    const QStringList one_by_one = expect_groups_store_as_one_by_one({first, second}, prepare, true);
    EXPECT_EQ(one_by_one.size(), 15);
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem WHERE deleted_at IS NULL"), QStringList{"9"});
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem_text WHERE language_code IN ('ru', 'de')"),
              QStringList{"2"});
}

// Two importers of the same positions at once, each in groups: every position is stored once,
// with the origins of both.
TEST_F(RecordImport, TwoGroupImportersAtOnceStoreEachPositionOnce) {
    constexpr int POSITIONS = 40;
    std::latch start(2);
    std::atomic<int> failed_records = 0;
    expect_both_at_once([&](int which) {
        auto own = open();
        QList<SourceRecord> records;
        for (int i = 0; i < POSITIONS; ++i) {
            const int p = which ? POSITIONS - 1 - i : i; // the second walks them backwards
            records << record(QStringLiteral("%1-%2").arg(which).arg(p),
                              QStringLiteral("(;SZ[19]AB[%1%2]AW[%3%2];B[%4])")
                                  .arg(QChar(u'a' + p % 19))
                                  .arg(QChar(u'a' + p / 19))
                                  .arg(QChar(u'a' + (p + 1) % 19))
                                  .arg(which ? "ss" : "rs"));
        }
        start.arrive_and_wait();
        for (qsizetype at = 0; at < records.size(); at += 10)
            for (const RecordImportResult &r : own->import_records(records.mid(at, 10)))
                if (!r.outcome) ++failed_records;
    });
    EXPECT_EQ(failed_records, 0);
    // Positions the normalisation finds equal are one problem; none is stored twice, none lost an answer.
    EXPECT_EQ(rows("SELECT count(*) = count(DISTINCT (board_width, board_height, position_sha256, to_play)), "
                   "count(*) FILTER (WHERE solution_variations_count < 2) FROM {problems}.problem"),
              QStringList{"true|0"});
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem_origin"), QStringList{QString::number(2 * POSITIONS)});
}

// The server ends the importer's session between two groups of records (an administrator, a
// restart): the next records are imported on a new session, as a group and one by one.
TEST_F(RecordImport, ASessionTheServerEndedIsOpenedAgain) {
    const auto numbered = [](int i) {
        return record(QStringLiteral("r%1").arg(i),
                      QStringLiteral("(;SZ[19]AB[cs][br][%1a]AW[cq];B[cr])").arg(QChar(u'j' + i)));
    };
    const auto end_session = [&] {
        const QVariant pid = repo->conn().run("SELECT pg_backend_pid()").rows.at(0).at(0);
        repo->conn().rollback();
        auto admin = pg.connect();
        admin->set_autocommit(true);
        admin->run("SELECT pg_terminate_backend(?)", {pid});
        // The backend ends on its own time: wait until the server no longer lists it.
        for (int i = 0; i < 500; ++i) {
            if (admin->run("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {pid}).rows.at(0).at(0).toInt() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        admin->close();
    };
    const auto created = [&](const QList<RecordImportResult> &results) {
        int n = 0;
        for (const RecordImportResult &r : results) n += r.outcome && r.outcome->created;
        return n;
    };
    EXPECT_EQ(created(repo->import_records({numbered(0), numbered(1)})), 2);
    end_session();
    EXPECT_EQ(created(repo->import_records({numbered(2), numbered(3)})), 2);
    end_session();
    EXPECT_TRUE(repo->import_record(numbered(4)).created);
    EXPECT_EQ(rows("SELECT count(*), count(*) FILTER (WHERE ingest_status = 'normalized') FROM {staging}.source_item"),
              QStringList{"5|5"});
}

// A record's unchanged check, item upsert and merge candidates go to the server in one call where
// nothing is written or read between them; each of those ways stores what the statements one
// after another store, with the same ids: a new and a replaced item (its locations removed), an
// unchanged and a forced record, a merge after another session changed the candidate, a trashed
// candidate, a record without stones, one with texts, and a record that fails.
TEST_F(RecordImport, RecordsStagedInOneCallStoreWhatStepByStepStores) {
    const auto run = [&](const UnifiedProblemsSchemas &where, bool staged) {
        UnifiedProblemsRepository importer(params(), where), other(params(), where);
        importer.initialize_schema();
        importer.ensure_support_tables();
        UnifiedProblemsRepositoryTestPeer::stage_in_one_call(importer, staged);
        const auto exec = [&](const QString &statement) {
            other.conn().run(other.sql(statement));
            other.conn().commit();
        };
        QStringList out;
        const auto import = [&](const SourceRecord &r, bool force = false) {
            try {
                const ImportOutcome o = importer.import_record(r, std::nullopt, "other", {}, force);
                out << QStringLiteral("%1|%2|%3").arg(o.problem_id).arg(o.created).arg(o.skipped);
            } catch (const eklo::core::Error &e) {
                out << QString::fromLatin1(e.kind()) + ": " + e.message();
            }
        };
        SourceRecord a = record("a", CORNER + ";B[cr])"), b = record("b", CORNER + ";B[bs])");
        a.rating = b.rating = 1550;
        import(a);
        import(b);
        import(a);
        import(a, true);
        exec("INSERT INTO {problems}.collection (source_id, collection_kind, external_key, title) "
             "SELECT source_id, 'folder', 'k', 'Kept' FROM {problems}.source");
        exec("INSERT INTO {staging}.source_item_location (source_item_id, collection_id) SELECT s.source_item_id, "
             "c.collection_id FROM {staging}.source_item s, {problems}.collection c WHERE s.external_id = 'b'");
        b.raw_sgf = CORNER + ";B[dr])";
        import(b);
        other.import_record(record("c", CORNER + ";B[er])"), std::nullopt, "other");
        import(record("d", CORNER + ";B[fr])"));
        import(record("e", "(;SZ[19];B[dd])", "full_board"));
        import(record("f", CORNER + "C[Black to live];B[gr])"));
        import(record("g", "(;SZ[53])"));
        exec("UPDATE {problems}.problem SET deleted_at = now() WHERE stone_count > 0");
        import(record("h", CORNER + ";B[hr])"));
        import(record("i", CORNER + ";B[ir])"));
        // The same corner turned: merged as its canonical tree.
        import(record("j", "(;SZ[19]AB[ca][bb]AW[cc];B[jb])"));
        // Merges the duplicate-tree check refuses (their tree would be a trashed problem's): k4's,
        // then k5's, whose next merge fails; and l's merge, whose statement fails. Each record is
        // stored whole or not at all, as step by step.
        const QString side = QStringLiteral("(;SZ[19]AB[ds][cr]AW[dq]");
        import(record("k1", side + ";B[dr])"));
        import(record("k2", side + ";B[er])"));
        exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = (SELECT problem_id FROM "
             "{problems}.problem_origin JOIN {staging}.source_item USING (source_item_id) WHERE external_id = 'k1')");
        import(record("k3", side + ";B[dr])"));
        import(record("k4", side + ";B[er])"));
        exec("CREATE FUNCTION {problems}.refuse_origin() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
             "EXCEPTION 'origin refused'; END $$");
        exec("CREATE TRIGGER refuse_origin BEFORE INSERT ON {problems}.problem_origin FOR EACH ROW WHEN "
             "(NEW.source_difficulty = 'refused') EXECUTE FUNCTION {problems}.refuse_origin()");
        SourceRecord k5 = record("k5", side + ";B[er])"), l = record("l", side + ";B[fr])"),
                     m = record("m", "(;SZ[19]AB[pd]AW[qd];B[qc])");
        k5.difficulty = l.difficulty = m.difficulty = "refused";
        import(k5);
        import(l);
        // A new problem whose origin fails, the record's last statement.
        import(m);
        for (const char *dump :
             {"SELECT problem_id, canonical_sgf, tree_sha256, rating, difficulty_group, solution_variations_count, "
              "metadata::text, deleted_at IS NULL FROM {problems}.problem ORDER BY problem_id",
              "SELECT s.source_item_id, s.external_id, ingest_status, error_code, error_detail, payload_sha256, "
              "raw_sgf, o.problem_id, o.metadata::text FROM {staging}.source_item s LEFT JOIN "
              "{problems}.problem_origin o USING (source_item_id) ORDER BY source_item_id",
              "SELECT source_item_location_id, source_item_id FROM {staging}.source_item_location",
              "SELECT problem_id, language_code, title, question FROM {problems}.problem_text ORDER BY 1, 2",
              "SELECT source_item_id, problem_id, language_code, question FROM {problems}.problem_text_origin "
              "ORDER BY 1, 2"}) {
            for (const QVariantList &row : importer.conn().run(importer.sql(QString::fromLatin1(dump))).rows)
                out << QVariant(row).toStringList().join(u'|');
            out << QString();
        }
        importer.conn().rollback();
        importer.close();
        other.close();
        // The failing trigger's context names its schema.
        out.replaceInStrings(where.problems + ".", QStringLiteral("{problems}."));
        return out;
    };
    const UnifiedProblemsSchemas steps{pg.schema() + "_q", pg.schema() + "_t", pg.schema()};
    struct DropSteps {
        const PgTestSchema &pg;
        const UnifiedProblemsSchemas &schemas;
        ~DropSteps() { drop(pg, schemas); }
    } drop_steps{pg, steps};
    const QStringList staged = run(schemas, true);
    EXPECT_EQ(staged, run(steps, false));
    // The replaced item lost the location given to it by hand.
    EXPECT_EQ(staged.count(QString()), 5);
    EXPECT_TRUE(staged.contains("ValueError: unsupported board size: 53x53"));
    EXPECT_EQ(staged.filter("origin refused").size(), 6);
}
