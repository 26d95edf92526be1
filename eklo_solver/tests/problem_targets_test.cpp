// The group a problem is about, on problems as other programs write them: the stone a question
// names (by coordinate, SGF point or a label it quotes), the chain the right answer touches, and
// the area of a problem that holds only its position, with GNU Go's reading as a second opinion.
#include "eklo_solver/engine/catalog_classifier.h"
#include "eklo_solver/engine/engine_group_reading.h"
#include "eklo_solver/engine/problem_reading.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace eklo::solver;

namespace {

QString fixture(const char *name) {
    QFile f(QStringLiteral(EKLO_SOLVER_TEST_DATA "/real_problems/%1.sgf").arg(QString::fromUtf8(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The detected target lies in the chain that holds `stone` (an SGF point).
bool in_chain(const QString &sgf, const CatalogDetection &d, const char *stone) {
    if (!d.target) return false;
    const auto chain = read_problem(sgf).board.chain({d.target->x() + 1, d.target->y() + 1});
    const eklo::go::Point want{stone[0] - 'a' + 1, stone[1] - 'a' + 1};
    return std::find(chain.begin(), chain.end(), want) != chain.end();
}

CatalogDetection detect(const QString &sgf, const QString &question = {}, GroupReading *engine = nullptr) {
    CatalogOptions o;
    if (!question.isEmpty()) o.question = question;
    o.second_opinion = engine;
    return detect_catalog_type(sgf, o, TsumegoSolver());
}

// A capture problem of a tesuji program: the white chain at B6 ("bn", labelled "a") is the one to
// take, though the answer touches a second white stone at "dn" as directly.
TEST(ProblemTargets, AQuestionNamesItsTargetByCoordinateSgfPointOrLabel) {
    const QString labelled = fixture("madlab_a001");
    ASSERT_FALSE(labelled.isEmpty());
    const QString plain = QString(labelled).remove(QStringLiteral("LB[bn:a]"));
    // Without PL or answers only the question can say who plays and which chain is at stake.
    QString bare = QString(plain).remove(QStringLiteral("PL[B]"));
    bare.replace(QStringLiteral(";B[cn]"), QString());
    const struct {
        const char *name;
        QString sgf, question;
    } cases[] = {
        {"coordinate and label", labelled, QStringLiteral("Black to capture B6 ('a')")},
        {"label only", labelled, QStringLiteral("Black to capture the stone marked 'a'.")},
        {"coordinate only", plain, QStringLiteral("Black to capture B6")},
        {"lower-case coordinate", bare, QStringLiteral("Black to capture b6.")},
        {"SGF point", bare, QStringLiteral("Black to capture [bn]")},
        {"Russian", bare, QStringLiteral("Чёрные начинают и захватывают B6")},
        {"Ukrainian", bare, QStringLiteral("Чорні починають і захоплюють камінь B6")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogDetection d = detect(c.sgf, c.question);
        EXPECT_EQ(d.code, "life_and_death");
        EXPECT_EQ(d.goal, std::optional<QString>("kill"));
        EXPECT_TRUE(in_chain(c.sgf, d, "bn"));
        EXPECT_EQ(d.target_color, TargetColor{"white"});
        EXPECT_EQ(d.to_play, TargetColor{"black"});
    }
    // A coordinate on an empty point, or a label the question does not quote, names nothing.
    const CatalogDetection d = detect(bare, QStringLiteral("Black to capture at A1, not the stone marked b."));
    EXPECT_EQ(d.code, "life_and_death");
    EXPECT_FALSE(in_chain(bare, d, "bn") && d.reason == u"question_names_the_target");
    // Without the question, the file's label still names the chain.
    EXPECT_TRUE(in_chain(labelled, detect(labelled), "bn"));
}

// White's answer at "bc" is on a liberty of the black chain at "bd" and only diagonal to the
// white stone at "ab" inside Black's eye space: the black chain is the one White kills.
TEST(ProblemTargets, TheAnswersOwnChainIsTheOneItTouchesDirectly) {
    const QString direct = QStringLiteral("(;GM[1]FF[4]SZ[19]PL[W]AB[bd][cd][dd][dc][db][da]AW[ab][ae][be][ce][de][ee]["
                                          "ed][ec][eb][ea](;W[bc](;B[bb];W[ca]"
                                          "C[RIGHT]))(;W[ca];B[bc]))");
    CatalogDetection d = detect(direct);
    EXPECT_EQ(d.code, "life_and_death");
    EXPECT_EQ(d.goal, std::optional<QString>("kill"));
    EXPECT_TRUE(in_chain(direct, d, "bd"));
    EXPECT_EQ(d.to_play, TargetColor{"white"});

    // A goproblems file without instructions: Black's right answer at "ba" touches its own group
    // (diagonally, inside its space) and no white stone: Black lives.
    const QString site = fixture("goproblems_18843");
    ASSERT_FALSE(site.isEmpty());
    d = detect(site);
    EXPECT_EQ(d.goal, std::optional<QString>("live"));
    EXPECT_TRUE(in_chain(site, d, "da"));

    // An answer far from the only enclosed group: the structure's group is said, not taken.
    const QString far = QStringLiteral("(;GM[1]SZ[19]PL[B]AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac][pp](;B[pq]))");
    d = detect(far);
    EXPECT_FALSE(d.target);
    EXPECT_TRUE(d.disagreement.contains(u"no answer comes near")) << d.disagreement.toStdString();
}

// Files as engine test suites hold them: the position alone, no PL, no answers, stones elsewhere on
// the board. The corner where the stones crowd is the problem; Black plays by convention.
TEST(ProblemTargets, APositionOnlyProblemIsTypedByItsArea) {
    const struct {
        const char *file, *code, *goal, *stone, *colour;
    } cases[] = {
        {"engine_suite_corner", "life_and_death", "kill", "ar", "white"},
        {"engine_suite_corner_black", "life_and_death", "live", "ar", "black"},
        // Two held-in eyeless chains sharing a liberty in the corner: the white one is raced.
        {"engine_suite_race", "Semeai", "win_capturing_race", "pq", "white"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString sgf = fixture(c.file);
        ASSERT_FALSE(sgf.isEmpty());
        const CatalogDetection d = detect(sgf);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.goal, std::optional<QString>(c.goal));
        EXPECT_TRUE(in_chain(sgf, d, c.stone));
        EXPECT_EQ(d.target_color, TargetColor{c.colour});
        EXPECT_EQ(d.to_play, TargetColor{"black"});
    }
}

// GNU Go, through the engine client, reads the corner group as critical (B1 kills or saves it) and
// the far black stone as alive.
TEST(ProblemTargets, GnuGoGivesTheGroupsStatusAsASecondOpinion) {
    EngineGroupReading engine;
    ASSERT_TRUE(engine.start());
    const QString sgf = fixture("engine_suite_corner");
    const ProblemReading problem = read_problem(sgf);
    EXPECT_EQ(engine.status(problem.board, {1, 18}), GroupReading::Status::Critical); // "ar"
    EXPECT_EQ(engine.status(problem.board, {16, 4}), GroupReading::Status::Alive);    // "pd"
    const CatalogDetection d = detect(sgf, {}, &engine);
    EXPECT_TRUE(in_chain(sgf, d, "ar"));
    EXPECT_EQ(d.goal, std::optional<QString>("kill"));

    EngineGroupReading missing(QStringLiteral("/nonexistent/gnugo"));
    EXPECT_FALSE(missing.start());
    EXPECT_EQ(missing.status(problem.board, {1, 18}), GroupReading::Status::Unknown);
}

} // namespace
