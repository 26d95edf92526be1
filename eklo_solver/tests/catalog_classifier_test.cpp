/*
 * Feeds small SGF positions to detect_catalog_type, with or without a question and a region, and
 * compares the code, goal, reason and targets that come back. Where no question is given, only the
 * stones and the options are left to decide. Further tests check which node of a tree a problem
 * starts at and how whole-board positions are typed. The last test goes a level lower, to the
 * chains that TsumegoSolver finds on a board set up by hand.
 */
#include "eklo_solver/core/position.h"
#include "eklo_solver/engine/catalog_classifier.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::solver;

namespace {

// Top-left corners: a white group inside a black wall, and the same with the colours exchanged.
const char *KILL = "(;SZ[19]AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac])";
const char *LIVE = "(;SZ[19]AB[ba][ca][bb][ab]AW[da][db][cb][cc][bc][ac])";
// A black chain on the second line and the white chain around it share their only open points;
// an outer black wall closes both in.
const char *RACE = "(;SZ[19]AB[ab][bb][cb]AW[da][db][ac][bc][cc][dc]AB[ea][eb][ec][ed][dd][cd][bd][ad])";
// Two eyes: a living white group is no target.
const char *TWO_EYES = "(;SZ[19]AW[ba][bb][ab][db][da][cb][ac][bc][cc][dc]AB[ea][eb][ec][ed][dd][cd][bd][ad])";
// Lone stones on the four 4-4 points, none of them enclosed. Without a question this board gives
// no_structure_found, so a row that uses it and expects another result owes that to its wording or
// to an option.
const char *OPEN = "(;SZ[19]AB[dd][pp]AW[dp][pd])";
const char *SPARSE = "(;SZ[19]AB[pd]AW[qf])";
const char *FULL = "(;SZ[19]AB[dd][pp][dp][jj]AW[pd][qf][cf][nq])";

// One row of the table below. A null goal means that the detection must carry no goal at all,
// while a missing type is written as an empty code, not a null one.
struct Case {
    const char *name;
    const char *sgf;
    const char *question;
    const char *region;
    CatalogOptions flags;
    const char *code, *goal, *reason;
};

// The defaults suit a plain row: no fallback, no known_life_and_death, race detection on. The
// arguments are positional, so switching off race detection alone takes flags(false, false,
// false).
CatalogOptions flags(bool fallback = false, bool known = false, bool semeai = true) {
    CatalogOptions o;
    o.tesuji_fallback = fallback;
    o.known_life_and_death = known;
    o.detect_semeai = semeai;
    return o;
}

// The rows fix precedence and boundaries as well as results. "Can White live? Kill it." holds both
// words and must give kill; "Skilled" contains "kill" but must not match; "TESUJI" matches in
// capitals. RACE gives Semeai, yet with detect_semeai off the same stones give
// enclosed_white_target, so a race outranks an enclosure. A question of blanks still reaches the
// fallback.
TEST(CatalogClassifier, QuestionsFirstThenTheStructureOfThePosition) {
    const Case cases[] = {
        {"kill question", OPEN, "Black to play and kill.", "corner", flags(), "life_and_death", "kill",
         "explicit_life_and_death_question"},
        {"live question", OPEN, "How can Black live?", "corner", flags(), "life_and_death", "live",
         "explicit_life_and_death_question"},
        {"kill before live", OPEN, "Can White live? Kill it.", "side", flags(), "life_and_death", "kill",
         "explicit_life_and_death_question"},
        {"russian live", OPEN, "Чёрные живут?", "corner", flags(), "life_and_death", "live",
         "explicit_life_and_death_question"},
        {"joseki", OPEN, "Which joseki move comes next?", "corner", flags(), "joseki", "choose_continuation",
         "explicit_joseki_question"},
        {"tesuji", OPEN, "Find the TESUJI", "center", flags(), "tesuji", "best_move", "explicit_tesuji_question"},
        {"connect", OPEN, "Connect the black stones.", "side", flags(), "tesuji", "connect",
         "solution_connection_tesuji_evaluation"},
        {"shape", OPEN, "What is the good shape here?", "center", flags(), "Good Shape", "improve_shape",
         "repeated_shape_evaluation"},
        {"endgame on the full board", FULL, "Endgame: the biggest point?", "full_board", flags(), "endgame",
         "best_move", "full_board_endgame_evaluation"},
        {"endgame word off the full board", OPEN, "Endgame", "corner", flags(), "", nullptr, "no_structure_found"},
        {"sparse corner", SPARSE, "Where is the best move?", "corner", flags(), "joseki", "choose_continuation",
         "sparse_corner_question"},
        {"sparse corner needs a corner", SPARSE, "Where is the best move?", "side", flags(), "", nullptr,
         "no_structure_found"},
        {"word inside a longer word", OPEN, "Skilled play", "center", flags(), "", nullptr, "no_structure_found"},
        {"enclosed white", KILL, "", "corner", flags(), "life_and_death", "kill", "enclosed_white_target"},
        {"enclosed black", LIVE, "", "corner", flags(), "life_and_death", "live", "enclosed_black_target"},
        {"race", RACE, "", "corner", flags(), "Semeai", "win_capturing_race", "mutually_vulnerable_eyeless_groups"},
        {"race without semeai detection", RACE, "", "corner", flags(false, false, false), "life_and_death", "kill",
         "enclosed_white_target"},
        {"two eyes", TWO_EYES, "", "corner", flags(), "", nullptr, "no_structure_found"},
        {"two eyes, known life and death", TWO_EYES, "", "corner", flags(false, true), "life_and_death", nullptr,
         "known_life_and_death_without_target"},
        {"open board", OPEN, "", "center", flags(), "", nullptr, "no_structure_found"},
        {"open board, fallback", OPEN, "  ", "center", flags(true), "tesuji", nullptr,
         "low_confidence_tesuji_fallback"},
    };
    const TsumegoSolver solver(SolverConfig{false});
    for (const Case &c : cases) {
        CatalogOptions o = c.flags;
        o.question = QString::fromUtf8(c.question);
        o.region_kind = c.region;
        const CatalogDetection d = detect_catalog_type(c.sgf, o, solver);
        EXPECT_EQ(d.code, c.code) << c.name;
        // A null goal has to become nullopt here: a QString built from a null pointer would make
        // an optional that holds a value, which does not equal a detection without a goal.
        EXPECT_EQ(d.goal, c.goal ? std::optional<QString>(c.goal) : std::nullopt) << c.name;
        EXPECT_EQ(d.reason, c.reason) << c.name;
    }
}

// Targets are zero-based points counted from the top left, so the SGF letters "da" (d = 3, a = 0)
// become QPoint(3, 0). The options are left at their defaults, so the result rests on the stones.
TEST(CatalogClassifier, StructuralDetectionsNameTheirTargets) {
    const TsumegoSolver solver;
    CatalogDetection d = detect_catalog_type(KILL, {}, solver);
    EXPECT_EQ(d.target, QPoint(1, 0));          // "ba", the white chain's first stone
    EXPECT_EQ(d.opponent_target, QPoint(3, 0)); // "da", the wall
    EXPECT_EQ(d.target_color, TargetColor{"white"});
    EXPECT_DOUBLE_EQ(d.confidence, 0.6); // the white group has one eye

    d = detect_catalog_type(RACE, {}, solver);
    EXPECT_EQ(d.target, QPoint(3, 0));          // "da", the white chain
    EXPECT_EQ(d.opponent_target, QPoint(0, 1)); // "ab", the inner black chain
    EXPECT_EQ(d.target_color, TargetColor{"white"});

    d = detect_catalog_type(LIVE, {}, solver);
    EXPECT_EQ(d.target_color, TargetColor{"black"});
    EXPECT_FALSE(detect_catalog_type(OPEN, {}, solver).target);
}

// The position classified is the one where the problem starts: setup below an empty root, or
// added after a game's moves, counts like setup at the root.
TEST(CatalogClassifier, ThePositionWhereTheProblemStartsIsClassified) {
    const struct {
        const char *name;
        const char *sgf;
        const char *reason;
    } cases[] = {
        {"setup in the second node", "(;SZ[19]GM[1];AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac];B[aa])",
         "enclosed_white_target"},
        {"setup after moves",
         "(;SZ[19];B[pd];W[dp];B[pp];AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac](;B[aa])(;B[ac]))",
         "enclosed_white_target"},
        {"race in the second node",
         "(;SZ[19];AB[ab][bb][cb]AW[da][db][ac][bc][cc][dc]AB[ea][eb][ec][ed][dd][cd][bd][ad])",
         "mutually_vulnerable_eyeless_groups"},
        {"setup inside the answers starts nothing", "(;SZ[19]AB[dd][pp]AW[dp][pd](;B[qq])(;B[cc];AW[ba][ca][bb][ab]))",
         "no_structure_found"},
    };
    const TsumegoSolver solver;
    for (const auto &c : cases) {
        EXPECT_EQ(detect_catalog_type(c.sgf, {}, solver).reason, c.reason) << c.name;
    }
    // Moves before the setup node turn into stones and those after it stay moves: B[ee] and W[cc]
    // join AB[gg] and AW[gc] in stones, while B[cg] and W[gh] remain in moves. List comparison
    // depends on order, and the black stones come before the white ones even though ee and cc were
    // played in turn.
    const Position start = Position::from_sgf("(;SZ[9];B[ee];W[cc];AB[gg]AW[gc];B[cg];W[gh])");
    EXPECT_EQ(start.stones, (QList<PlacedStone>{{"B", {4, 4}}, {"B", {6, 6}}, {"W", {2, 2}}, {"W", {6, 2}}}));
    EXPECT_EQ(start.moves, (QList<PlacedStone>{{"B", {2, 6}}, {"W", {6, 7}}}));
    EXPECT_EQ(start.to_play, "B");
}

// Whole-board problems: stones reach every edge, so the stones' frame is the whole board. Lone
// touching stones elsewhere (3 liberties, no eyes) lie on open board and are no capturing race.
TEST(CatalogClassifier, WholeBoardProblemsAreTypedByTheirEnclosedGroups) {
    // These lists follow AB and AW lists already in the same node, so repeated properties have to
    // add up; if the later ones replaced the earlier, the corner group would vanish. The closing
    // bracket is left to each row.
    const QString elsewhere = "AB[pd][dp][pp]AW[pc][dq][qq][jj]";
    const struct {
        const char *name;
        QString sgf;
        const char *code, *goal, *reason;
    } cases[] = {
        {"kill in the corner", "(;SZ[19]AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac]" + elsewhere + ")",
         "life_and_death", "kill", "enclosed_white_target"},
        {"live in the corner", "(;SZ[19]AB[ba][ca][bb][ab]AW[da][db][cb][cc][bc][ac]" + elsewhere + ")",
         "life_and_death", "live", "enclosed_black_target"},
        {"a race in the corner",
         "(;SZ[19]AB[ab][bb][cb]AW[da][db][ac][bc][cc][dc]AB[ea][eb][ec][ed][dd][cd][bd][ad]" + elsewhere + ")",
         "Semeai", "win_capturing_race", "mutually_vulnerable_eyeless_groups"},
        {"an opening with touching stones", "(;SZ[19]AB[aa][ss][pd][dp]AW[as][sa][pc][dq])", "", "",
         "no_structure_found"},
    };
    const TsumegoSolver solver;
    CatalogOptions options;
    // The endgame row of the first table uses this region too, but no question is set here, so the
    // region alone must not lead to an endgame.
    options.region_kind = QStringLiteral("full_board");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogDetection d = detect_catalog_type(c.sgf, options, solver);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.goal.value_or(QString()), c.goal);
        EXPECT_EQ(d.reason, c.reason);
    }
}

TEST(CatalogClassifier, TextWithoutAGameTreeIsRefused) {
    // The refusal is an exception, not a detection with an empty code, which stands for a readable
    // position without a structure.
    EXPECT_THROW(detect_catalog_type("no tree here", {}, TsumegoSolver()), eklo::core::ValueError);
}

TEST(TsumegoSolverChains, LibertiesEyesAndEnclosure) {
    // This board counts from 1, unlike the zero-based targets above: "ba" is {2, 1} here and
    // QPoint(1, 0) there.
    eklo::go::Position p(eklo::go::BoardSize(9, 9));
    // White "ba", "ab", "bb" around the corner eye "aa"; black "ca", "cb", "cc", "bc", "ac" outside.
    for (const auto &[x, y] : {std::pair{2, 1}, {1, 2}, {2, 2}}) p.set({x, y}, eklo::go::Color::White);
    for (const auto &[x, y] : {std::pair{3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}}) p.set({x, y}, eklo::go::Color::Black);
    const auto chains = TsumegoSolver().chains(p);
    ASSERT_EQ(chains.size(), 2u); // white, then the black wall ("ca" comes first on row 1)
    EXPECT_EQ(chains[0].color, eklo::go::Color::White);
    EXPECT_EQ(chains[0].liberties, 1);
    EXPECT_EQ(chains[0].eyes, 1);
    EXPECT_EQ(chains[0].region_points, 1);
    EXPECT_TRUE(chains[0].enclosed);
    // Neighbours are indices into the same chain list, so 1 is the black wall.
    EXPECT_EQ(chains[0].neighbours, QList<int>{1});
    EXPECT_EQ(chains[1].color, eklo::go::Color::Black);
    // The wall still has liberties on its outer side, such as {4, 1}, so it is not enclosed.
    EXPECT_FALSE(chains[1].enclosed);
}

} // namespace
