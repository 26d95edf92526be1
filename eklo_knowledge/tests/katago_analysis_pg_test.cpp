/*
 * Runs the knowledge analyzer against a test database and an engine process that follows a script,
 * then checks the rows left in knowledge_core.position_analyses. The PositionAnalysis fixture
 * stores one position and a working folder with network, settings and script; its analyse()
 * rewrites the script, runs the analyzer in a transaction and returns the row id or the error as
 * one string. On it rest the tests of stored values, default paths, failures and an imported book
 * diagram. Two tests without a database check the profile limits and the settings loader.
 */
#include "eklo_knowledge/eklo_books_import.h"
#include "eklo_knowledge/katago_analysis.h"
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace eklo::knowledge {
namespace {

using testing::error_text;
using testing::KnowledgeDb;

// Builds the script line that makes the engine give one fixed answer. "$ID" is left in place for
// the engine to fill in, and each value goes in twice, for the root and for its only move, so the
// two agree.
QString answer_line(int visits, double winrate) {
    return QString(R"(answer {"id": "$ID", "rootInfo": {"visits": %1, "winrate": %2, "scoreLead": 1.5},)"
                   R"( "ownership": [1, -1], "policy": [0.25], "moveInfos": [{"move": "C3", "order": 0, "visits": %1,)"
                   R"( "winrate": %2, "scoreLead": 1.5, "prior": 0.5, "pv": ["C3", "D4"]}]})")
        .arg(visits)
        .arg(winrate);
}

// Positions analysed by the stand-in engine in a working folder of their own: the network file,
// the settings naming the stand-in, and its analysis script.
class PositionAnalysis : public KnowledgeDb {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp leaves only that function, so this check stops here
        // before the connection and repository are used.
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        write("katago/net.bin.gz", "network one");
        write("stand_in.cfg", "analysis_script = script.txt\n");
        // The model and config paths are relative to the working folder, which analyse() hands to
        // the analyzer.
        settings = {{"katago_path", EKLO_GTP_ENGINE_PATH},
                    {"katago_model", "katago/net.bin.gz"},
                    {"katago_analysis_config", "stand_in.cfg"}};
        PositionIdentity id;
        id.canonical_hash = "h1";
        id.board_size = 9;
        id.canonical_sgf = "(;GM[1]FF[4]SZ[9]PL[B]AB[cc]AW[gg])";
        book::Transaction t(*conn);
        position = repo->upsert_position(id);
    }
    void write(const QString &name, const QByteArray &bytes) {
        // Opening a file for writing does not create its folder, so "katago" is made first. An
        // existing file is overwritten, which the tests use to swap the network or script.
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An id of 0 stands for the fixture's own position. Errors are caught while the transaction is
    // still open, so it ends the same way after a failed analysis as after a good one.
    QString analyse(const QString &script, KataGoKnowledgeProfile profile = {}, qint64 which = 0) {
        write("script.txt", script.toUtf8());
        book::Transaction t(*conn);
        QString outcome;
        const QString error = error_text([&] {
            KataGoKnowledgeAnalyzer analyzer(*repo, settings, profile, dir.path());
            outcome = "row " + QString::number(analyzer.analyze_position(which ? which : position));
        });
        return error == "no error" ? outcome : error;
    }
    // The tests pick columns by index, so the order here is fixed: 0 id, 1 visits, 2 win rate, 3
    // komi, 4 ruleset, 5 model, 6 moves, 7 ownership.
    QList<QVariantList> rows() {
        return conn
            ->run("SELECT analysis_id, visits, root_winrate, komi, ruleset, model_name, candidate_moves::text, "
                  "ownership::text FROM knowledge_core.position_analyses ORDER BY analysis_id")
            .rows;
    }

    QTemporaryDir dir;
    QJsonObject settings;
    qint64 position = 0;
};

TEST_F(PositionAnalysis, StoresTheAnswerAndKeepsTheDeeperAnalysis) {
    EXPECT_EQ(analyse(answer_line(500, 0.6)), "row 1");
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1);
    // The move "C3" is stored as column and row counted from the top: on a 9-line board row 3 from
    // below is 9 - 3 + 1 = 7, hence [3, 7]. The line of play keeps the engine's own notation. The
    // keys stand in the order PostgreSQL gives jsonb as text, shorter ones first.
    EXPECT_EQ(stored[0].mid(1, 6), (QVariantList{500, 0.6, 0.0, "japanese", "net.bin.gz",
                                                 R"([{"pv": ["C3", "D4"], "move": [3, 7], "order": 0, "prior": 0.5, )"
                                                 R"("visits": 500, "winrate": 0.6, "score_lead": 1.5}])"}));
    EXPECT_EQ(stored[0][7], "[1, -1]");
    const auto config = conn->run("SELECT model_hash, configuration::text, principal_variations::text FROM "
                                  "knowledge_core.position_analyses")
                            .rows[0];
    // The network is identified by the SHA-256 of the file's bytes, not by its name, which is why
    // new contents under the same name make a new row further down.
    EXPECT_EQ(config[0].toString(),
              QString::fromLatin1(QCryptographicHash::hash("network one", QCryptographicHash::Sha256).toHex()));
    const QJsonObject configuration = QJsonDocument::fromJson(config[1].toString().toUtf8()).object();
    EXPECT_EQ(configuration.value("requested_visits").toInt(), 500);
    EXPECT_EQ(configuration.value("policy").toArray(), QJsonArray{0.25});
    EXPECT_EQ(configuration.value("limit_reason").toString(), "visits");
    EXPECT_EQ(configuration.value("model_path").toString(), dir.filePath("katago/net.bin.gz"));
    EXPECT_EQ(config[2], R"([["C3", "D4"]])");

    EXPECT_EQ(analyse(answer_line(200, 0.1)), "row 1"); // shallower: only seen, not kept
    EXPECT_EQ(rows()[0].mid(1, 2), (QVariantList{500, 0.6}));
    // The deeper result replaces the values within the same row, so the id stays 1.
    EXPECT_EQ(analyse(answer_line(800, 0.7)), "row 1");
    EXPECT_EQ(rows()[0].mid(1, 2), (QVariantList{800, 0.7}));
    EXPECT_EQ(committed_count("knowledge_core.position_analyses"), 1);

    // Another network of the same name, another komi, other rules: rows of their own.
    write("katago/net.bin.gz", "network two");
    // The id jumps to 4 because the two repeated analyses used up 2 and 3, although their results
    // went to row 1 or were dropped.
    EXPECT_EQ(analyse(answer_line(100, 0.5)), "row 4");
    KataGoKnowledgeProfile komi;
    komi.komi = 6.5;
    EXPECT_EQ(analyse(answer_line(100, 0.5), komi), "row 5");
    KataGoKnowledgeProfile no_rules;
    // Rules of nothing but a space count as none, and the ruleset stored with the position is used
    // instead.
    no_rules.rules = " ";
    conn->run("UPDATE knowledge_core.positions SET ruleset = 'chinese'");
    conn->commit();
    EXPECT_EQ(analyse(answer_line(100, 0.5), no_rules), "row 6");
    const auto all = rows();
    ASSERT_EQ(all.size(), 4);
    // Rows come in order of id, so index 2 is row 5 with its own komi and index 3 is row 6 with
    // the position's rules.
    EXPECT_EQ(all[2].mid(3, 2), (QVariantList{6.5, "japanese"}));
    EXPECT_EQ(all[3].mid(3, 2), (QVariantList{0.0, "chinese"}));
}

TEST_F(PositionAnalysis, DefaultEngineFilesAreTheLinuxOnesInTheWorkingFolder) {
    // The folder "katago" already exists, since SetUp wrote the network file there.
    ASSERT_TRUE(QFile::link(EKLO_GTP_ENGINE_PATH, dir.filePath("katago/katago")));
    // This config lies one folder deeper than the one from SetUp, so the script is reached through
    // "..".
    write("katago/analysis_example.cfg", "analysis_script = ../script.txt\n");
    // Only the model is named; the executable and config must be found by their default paths.
    settings = {{"katago_model", "katago/net.bin.gz"}};
    EXPECT_EQ(analyse(answer_line(10, 0.5)), "row 1");
    const QJsonObject configuration = QJsonDocument::fromJson(
                                          conn->run("SELECT configuration::text FROM knowledge_core.position_analyses")
                                              .rows[0][0]
                                              .toString()
                                              .toUtf8())
                                          .object();
    EXPECT_EQ(configuration.value("executable").toString(), dir.filePath("katago/katago"));
    EXPECT_EQ(configuration.value("analysis_config").toString(), dir.filePath("katago/analysis_example.cfg"));
}

TEST_F(PositionAnalysis, FailuresWriteNothing) {
    PositionIdentity empty;
    empty.canonical_hash = "h2";
    qint64 without_sgf = 0;
    {
        // The inner scope ends this transaction before analyse() opens its own on the same
        // connection.
        book::Transaction t(*conn);
        without_sgf = repo->upsert_position(empty);
    }
    // The case without a network file also names an executable that does not exist, yet the error
    // is about the model: the model is checked first. Zero visits, an engine error and a crash all
    // end in the same message.
    const struct {
        const char *what;
        QString script;
        QJsonObject settings;
        qint64 position;
        QString outcome;
    } cases[] = {
        {"zero visits", answer_line(0, 0.5), settings, 0, "RuntimeError: KataGo returned no usable analysis"},
        {"engine error", "answer {\"id\": \"$ID\", \"error\": \"bad\"}", settings, 0,
         "RuntimeError: KataGo returned no usable analysis"},
        {"crash", "stderr dying\ncrash", settings, 0, "RuntimeError: KataGo returned no usable analysis"},
        {"no executable", answer_line(5, 0.5),
         QJsonObject{{"katago_path", "katago/missing"}, {"katago_model", "katago/net.bin.gz"}}, 0,
         "RuntimeError: KataGo Analysis Engine did not start"},
        {"no network file", answer_line(5, 0.5),
         QJsonObject{{"katago_path", "katago/missing"}, {"katago_model", "katago/none.gz"}}, 0,
         "FileNotFoundError: A KataGo model is required for reproducible knowledge analysis"},
        {"no settings and nothing found", answer_line(5, 0.5), QJsonObject{}, 0,
         "FileNotFoundError: A KataGo model is required for reproducible knowledge analysis"},
        {"unknown position", answer_line(5, 0.5), settings, 999, "KeyError: Unknown position_id: 999"},
        {"no canonical SGF", answer_line(5, 0.5), settings, without_sgf,
         QString("ValueError: Position %1 has no canonical SGF").arg(without_sgf)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases copied the fixture's settings when the table was built, so overwriting the
        // member here does not change later cases.
        settings = c.settings;
        EXPECT_EQ(analyse(c.script, {}, c.position), c.outcome);
        EXPECT_EQ(count("knowledge_core.position_analyses"), 0);
    }
}

TEST_F(PositionAnalysis, ShelfBookPositionAnalysedThroughGnuGo) {
    const auto ids = book::testing::make_current_bookshelf(conn, {.schema = "books_schema"});
    qint64 source = 0;
    {
        book::Transaction t(*conn);
        source = repo->register_source("book", "Life and Death").source_id;
        EkloBookImporter(*repo).import_book(source, ids.book_en);
    }
    // The imported position is found through its external reference, whose id is the diagram's
    // number written as text.
    const auto found = conn->run("SELECT l.position_id FROM knowledge_core.position_external_refs l JOIN "
                                 "knowledge_core.external_refs r USING (external_ref_id) WHERE r.external_id = ?",
                                 {QString::number(ids.diagram9)})
                           .rows;
    ASSERT_EQ(found.size(), 1);
    KataGoKnowledgeProfile quick;
    quick.visits = 50;
    EXPECT_EQ(analyse("gnugo", quick, found[0][0].toLongLong()), "row 1");
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][1], 50);
    // The engine's moves are not fixed here, so only the shape is checked: one ownership value for
    // each of the 9 x 9 = 81 points, and at least one candidate move.
    EXPECT_EQ(QJsonDocument::fromJson(stored[0][7].toString().toUtf8()).array().size(), 81);
    EXPECT_FALSE(QJsonDocument::fromJson(stored[0][6].toString().toUtf8()).array().isEmpty());
}

TEST(KataGoProfile, LimitsAndName) {
    // Each case spoils one field of a default profile, which passes unchanged as the first case
    // shows. A name of spaces counts as empty, and 0 is the largest value the limits refuse.
    const struct {
        std::function<void(KataGoKnowledgeProfile &)> change;
        QString outcome;
    } cases[] = {
        {[](auto &) {}, "no error"},
        {[](auto &p) { p.name = "  "; }, "ValueError: Analysis profile name is required"},
        {[](auto &p) { p.visits = 0; }, "ValueError: KataGo limits must be positive"},
        {[](auto &p) { p.max_time_seconds = 0; }, "ValueError: KataGo limits must be positive"},
        {[](auto &p) { p.pv_length = 0; }, "ValueError: KataGo limits must be positive"},
    };
    for (const auto &c : cases) {
        KataGoKnowledgeProfile profile;
        c.change(profile);
        EXPECT_EQ(error_text([&] { profile.validate(); }), c.outcome);
    }
}

TEST(SolverSettings, ObjectOrNothing) {
    QTemporaryDir dir;
    const auto load = [&](const QByteArray &text) {
        const QString path = dir.filePath("solver_settings.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        // Closing writes out the buffered text before the loader opens the same path.
        file.close();
        QString out;
        const QString error = error_text(
            [&] { out = QString::fromUtf8(QJsonDocument(load_solver_settings(path)).toJson(QJsonDocument::Compact)); });
        // The temporary path differs from run to run, so it is replaced by a fixed mark before
        // messages are compared.
        return error == "no error" ? out : QString(error).replace(path, "<path>");
    };
    // A settings file that is not there is no error and gives an empty object.
    EXPECT_EQ(load_solver_settings(dir.filePath("missing.json")), QJsonObject());
    EXPECT_EQ(load(R"({"katago_model": "m.gz"})"), R"({"katago_model":"m.gz"})");
    EXPECT_EQ(load("[1]"), "ValueError: KataGo settings must be a JSON object: <path>");
    // Only the start is compared, as the rest of the message is left open here.
    EXPECT_TRUE(load("{oops").startsWith("ValueError: <path> is not valid JSON"));
}

} // namespace
} // namespace eklo::knowledge
