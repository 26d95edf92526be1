#include "problem_rows_fixture.h"

#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/goproblems_problems/goproblems_config.h"
#include "eklo_problems/ingest/difficulty.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

using namespace eklo::problems;

namespace {

// GoProblems style: a corner life-and-death problem with a right and a wrong branch.
const QString GP_LIVE = QStringLiteral("(;GM[1]FF[4]SZ[19]PL[B]AB[pd][qd][rd][sd]AW[pc][qc][rc][sc][oc]"
                                       "C[Black to live](;B[rb];W[qb];B[sb]C[RIGHT])(;B[sb];W[rb]))");
const QString GP_KILL = QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[goproblems]SZ[19]AB[dc][ec][fc][cd]AW[cc][bd][be]"
                                       "(;W[bb]C[Correct.];B[cb];W[bc])(;W[bc];B[bb]))");
// 101Weiqi style: the stones with the answer as one line of moves, or without any move.
const QString WQ_ANSWER = QStringLiteral("(;SZ[19]AB[cq][dq][eq][fr]AW[cp][dp][ep][fq][gr];B[br];W[bq];B[ar])");
const QString WQ_NO_ANSWER = QStringLiteral("(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep])");

class ExternalImport : public eklo::problems::testing::ProblemRowsTest {
protected:
    QString mirror_db;
    QTemporaryDir settings_dir;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProblemRowsTest::SetUp());
        mirror_db = "eklo_mirror_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin([&](eklo::book::Connection &c) { c.run("CREATE DATABASE " + mirror_db); });
        mirror("CREATE TABLE goproblems_problems (source_id INTEGER PRIMARY KEY, sgf TEXT, difficulty TEXT, "
               "title TEXT, firstmove TEXT, status TEXT, is_deleted BOOLEAN)");
        mirror("CREATE TABLE weiqi101_books (book_id INTEGER PRIMARY KEY, book_name TEXT)");
        mirror("CREATE TABLE weiqi101_chapters (chapter_id INTEGER PRIMARY KEY, chapter_name TEXT, book_id INTEGER)");
        mirror("CREATE TABLE weiqi101_pages (page_id INTEGER PRIMARY KEY, n_page INTEGER, chapter_id INTEGER)");
        mirror("CREATE TABLE weiqi101_problems (original_id INTEGER PRIMARY KEY, problem_id INTEGER, sgf TEXT, "
               "difficulty TEXT, source_url TEXT, page_id INTEGER)");
    }
    void TearDown() override {
        ProblemRowsTest::TearDown();
        if (!mirror_db.isEmpty())
            admin([&](eklo::book::Connection &c) { c.run("DROP DATABASE IF EXISTS " + mirror_db + " WITH (FORCE)"); });
    }
    void admin(const std::function<void(eklo::book::Connection &)> &fn) {
        auto c = pg.connect();
        c->set_autocommit(true);
        fn(*c);
        c->close();
    }
    void mirror(const QString &statement, const QVariantList &p = {}) {
        eklo::book::PostgresParams m = params();
        m.database = mirror_db;
        auto c = eklo::book::open_postgresql(m);
        c->run(statement, p);
        c->commit();
        c->close();
    }
    // The mirror's settings as the site importer keeps them, read back through its settings file.
    QVariantMap mirror_settings() {
        const auto c = pg.config();
        const QString path = settings_dir.filePath("db_config.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"postgresql", QJsonObject{{"host", c.pg_host},
                                                                        {"port", c.pg_port},
                                                                        {"database", mirror_db},
                                                                        {"user", c.pg_user},
                                                                        {"password", c.pg_password}}}})
                       .toJson());
        file.close();
        return goproblems::get_db_config(path);
    }
    void gp_row(int id, const QVariant &sgf, const QVariant &difficulty, bool deleted = false) {
        const auto text = [](const QVariant &v) { return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v; };
        mirror("INSERT INTO goproblems_problems VALUES (?, ?, ?, ?, 'B[rb]', 'published', ?)",
               {id, text(sgf), text(difficulty), QStringLiteral("Problem %1").arg(id), deleted});
    }
    static ImportCounters counters(std::initializer_list<std::pair<const char *, int>> nonzero) {
        ImportCounters out;
        for (const char *name : {"scanned", "processed", "created", "linked", "skipped", "rejected", "without_answers",
                                 "position_matches", "removed", "orphans"})
            out.insert(name, 0);
        for (const auto &[name, value] : nonzero) out.insert(name, value);
        return out;
    }
};

} // namespace

TEST_F(ExternalImport, AnUnknownKindIsRefusedBeforeAnyConnection) {
    EXPECT_THROW(
        {
            try {
                repo->import_external_database("tygem", {{"host", "192.0.2.1"}});
            } catch (const eklo::core::ValueError &e) {
                EXPECT_EQ(e.message(), "unsupported external source: tygem");
                throw;
            }
        },
        eklo::core::ValueError);
}

TEST_F(ExternalImport, GoProblemsRowsWithSgfAreImportedAndDamagedOnesRejected) {
    gp_row(3, GP_LIVE, "15k?");
    gp_row(1, GP_KILL, "strange");
    gp_row(2, "(;)", "5k");                   // text, so it counts as answered, but holds no problem
    gp_row(4, "(;SZ[53]AB[aa];B[bb])", "1d"); // a board size the database refuses
    gp_row(5, GP_LIVE, "3d", true);           // deleted on the site
    gp_row(6, "  ", "3d");                    // no SGF
    QList<ImportCounters> progress;
    ExternalImportOptions options;
    options.problem_type = "life_and_death";
    const ImportCounters first = repo->import_external_database("goproblems", mirror_settings(), options);
    EXPECT_EQ(first, counters({{"scanned", 4}, {"processed", 4}, {"created", 2}, {"rejected", 2}}));
    EXPECT_EQ(rows("SELECT code, name, source_kind FROM {problems}.source"),
              QStringList{"goproblems|goproblems.com|website"});
    EXPECT_EQ(rows("SELECT si.external_id, si.ingest_status, si.source_url, si.raw_payload->>'title', "
                   "si.raw_payload->>'firstmove', si.raw_payload->>'status', si.raw_payload->>'inferred_region' "
                   "FROM {staging}.source_item si ORDER BY si.external_id"),
              (QStringList{"1|normalized|https://www.goproblems.com/problems/1|Problem 1|B[rb]|published|side",
                           "2|rejected|https://www.goproblems.com/problems/2|Problem 2|B[rb]|published|center",
                           "3|normalized|https://www.goproblems.com/problems/3|Problem 3|B[rb]|published|side",
                           "4|rejected|https://www.goproblems.com/problems/4|Problem 4|B[rb]|published|corner"}));
    // 15 kyu with a question mark: 15 kyu, uncertain; an unknown difficulty: the fallback, certain.
    EXPECT_EQ(rows("SELECT si.external_id, p.rating, p.rating_uncertain, p.problem_type FROM {problems}.problem p "
                   "JOIN {problems}.problem_origin o USING (problem_id) JOIN {staging}.source_item si "
                   "USING (source_item_id) ORDER BY 1"),
              (QStringList{"1|2050|false|life_and_death",
                           QStringLiteral("3|%1|true|life_and_death").arg(rank_to_rating("15k"))}));

    // An unchanged mirror: every record skipped, the damaged ones rejected again.
    EXPECT_EQ(repo->import_external_database("goproblems", mirror_settings(), options),
              counters({{"scanned", 4}, {"processed", 4}, {"skipped", 2}, {"rejected", 2}}));
}

TEST_F(ExternalImport, WeiqiRowsNeedAnAnswerAndBuildTheSitesBookCollections) {
    mirror("INSERT INTO weiqi101_books VALUES (7, '死活精选')");
    mirror("INSERT INTO weiqi101_chapters VALUES (70, '第一章', 7), (71, 'orphan chapter', 99)");
    mirror("INSERT INTO weiqi101_pages VALUES (700, 12, 70), (701, 1, 71)");
    mirror("INSERT INTO weiqi101_problems VALUES (1, 11, ?, '10K+', 'https://www.101weiqi.com/q/11/', 700), "
           "(2, 12, ?, '5K', 'https://www.101weiqi.com/q/12/', 700), (3, 13, ?, '1D', 'x', 701), "
           "(4, 14, ?, '1D', 'x', NULL)",
           {WQ_ANSWER, WQ_NO_ANSWER, WQ_ANSWER, WQ_ANSWER});
    const ImportCounters counted = repo->import_external_database("101weiqi", mirror_settings());
    // Rows 3 and 4 have no chapter's book or no page: not read at all.
    EXPECT_EQ(counted, counters({{"scanned", 2}, {"processed", 1}, {"created", 1}, {"without_answers", 1}}));
    EXPECT_EQ(rows("SELECT s.name, si.external_id, si.source_url, si.raw_payload->>'book', "
                   "si.raw_payload->>'chapter', si.raw_payload->>'page', p.rating_uncertain, p.region_kind "
                   "FROM {staging}.source_item si JOIN {problems}.source s USING (source_id) JOIN "
                   "{problems}.problem_origin o USING (source_item_id) JOIN {problems}.problem p USING (problem_id)"),
              QStringList{"101weiqi.com|1|https://www.101weiqi.com/q/11/|死活精选|第一章|12|true|side"});
    // The row is located in the chapter, which stands in the site's book.
    EXPECT_EQ(rows("SELECT c.title, parent.title, l.page_number FROM {staging}.source_item_location l JOIN "
                   "{problems}.collection c USING (collection_id) JOIN {problems}.collection parent ON "
                   "parent.collection_id = c.parent_collection_id"),
              QStringList{"第一章|死活精选|12"});
}

TEST_F(ExternalImport, RemovingMissingRowsPrunesWhatHasNoAnswersAnyMore) {
    gp_row(1, GP_LIVE, "10k");
    gp_row(2, GP_KILL, "10k");
    repo->import_external_database("goproblems", mirror_settings());
    // Another problem of the same position as problem 1: shown for review.
    exec("INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
         "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) "
         "SELECT region_kind, board_width, board_height, 'W', '(;)', position_sha256, repeat('f', 64), "
         "transform_name, normalization_policy, rating, difficulty_group FROM {problems}.problem ORDER BY "
         "problem_id LIMIT 1");
    mirror("UPDATE goproblems_problems SET sgf = '  ' WHERE source_id = 2");
    ExternalImportOptions options;
    options.remove_missing = true;
    // The other problem has no origin: the clean-up trashes it too.
    EXPECT_EQ(repo->import_external_database("goproblems", mirror_settings(), options),
              counters({{"scanned", 1},
                        {"processed", 1},
                        {"skipped", 1},
                        {"removed", 1},
                        {"position_matches", 1},
                        {"orphans", 2}}));
    EXPECT_EQ(rows("SELECT external_id FROM {staging}.source_item"), QStringList{"1"});
    EXPECT_EQ(repo->count_problems(), 1);
}

TEST_F(ExternalImport, AFailingMirrorStopsTheRunBeforeAnyPruning) {
    mirror("INSERT INTO goproblems_problems SELECT g, '(;SZ[19]AB[' || chr(97 + g % 19) || chr(97 + g / 19 % 19) || "
           "']AW[ss];B[rs])', '10k', 'P', '', 'ok', false FROM generate_series(1, 501) g");
    const qint64 site = add_source("goproblems", "goproblems.com", "website");
    const qint64 earlier = add_problem();
    add_origin(earlier, site, "9999"); // no longer in the mirror, but the list is incomplete
    ExternalImportOptions options;
    options.remove_missing = true;
    // The mirror's server session ends while the first cursor batch of 500 is imported.
    options.progress = [&](const ImportCounters &c) {
        if (c.value("processed") == 100)
            admin([&](eklo::book::Connection &a) {
                a.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {mirror_db});
            });
    };
    try {
        repo->import_external_database("goproblems", mirror_settings(), options);
        ADD_FAILURE() << "the mirror's failure was not raised";
    } catch (const eklo::core::Error &) {
    }
    EXPECT_FALSE(repo->conn().in_transaction());
    // The first batch stays imported; the source is not pruned to the incomplete list.
    EXPECT_EQ(rows("SELECT count(*) FROM {staging}.source_item"), QStringList{"501"});
    EXPECT_EQ(rows("SELECT count(*) FROM {staging}.source_item WHERE external_id = '9999'"), QStringList{"1"});

    // Settings that reach no server.
    EXPECT_THROW(repo->import_external_database(
                     "goproblems", {{"host", "127.0.0.1"}, {"port", 1}, {"database", mirror_db}, {"user", "nobody"}}),
                 eklo::core::Error);
}
