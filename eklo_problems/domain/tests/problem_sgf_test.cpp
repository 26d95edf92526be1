/*
 * Checks the SGF text that generate_problem_sgf writes for a problem tree, either whole or by a
 * telling fragment. The header comes first, then the root's stones, marks, name and comment, then
 * the variations in child order. Options choose a language, a symmetry code and settings; with no
 * symmetry code the exporter may turn the problem into a normal corner by itself, so tests that
 * expect untouched points switch that off. Turning affects stones, moves, marks, point-valued
 * properties and the words of comments and titles together.
 */
#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/domain/sgf_utils.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using eklo::go::Color;

namespace {

// Without this setting a shape in the top left corner would be mirrored to the bottom left, so
// AB[aa] would come out as AB[as].
const QVariantMap NO_NORMALISING{{"disable_export_normalization", true}};

// Unlike an empty child, this one copies the parent's position and adds its own stone, because the
// exporter looks at the boards along a line as well as at the moves. Captures are not worked out;
// a test that needs one empties the point itself. A color other than "B" puts down a white stone.
ProblemNode *add_move(ProblemNode *parent, const QString &point, const QString &color, int size = 19) {
    ProblemNode *child = parent->add_child(parent->board_state);
    child->move_pt = point;
    child->move_color = color;
    // A pass gives no coordinates, so the test of p must come before its fields are read; a pass
    // or an off-board move then keeps the parent's stones.
    if (const auto p = sgf_to_coords(point); p && p->x >= 1 && p->x <= size && p->y >= 1 && p->y <= size)
        child->board_state.stones.set(*p, color == "B" ? Color::Black : Color::White);
    return child;
}

// The problem of the documented example.
std::unique_ptr<ProblemNode> example() {
    // Column and row become letters in that order: (3, 17) is cq and the triangle at (5, 16) is
    // ep.
    auto root = std::make_unique<ProblemNode>(ProblemPosition(19, 19));
    auto &s = root->board_state.stones;
    s.set({3, 17}, Color::Black);
    s.set({4, 17}, Color::Black);
    s.set({3, 16}, Color::White);
    s.set({4, 16}, Color::White);
    root->board_state.marks[{5, 16}] = "Triangle";
    root->comment = "  Black to play ";
    ProblemNode *first = add_move(root.get(), "bp", "B");
    first->title = "Correct";
    add_move(first, "bo", "W");
    ProblemNode *second = add_move(root.get(), "ar", "B");
    second->comments_by_lang.set("en", "Wrong");
    second->comments_by_lang.set("ru", "Неверно");
    return root;
}

} // namespace

TEST(ProblemSgf, WorkedExampleByteForByte) {
    // The spaces around the root comment must survive. A lone child continues its parent's line
    // inside the same brackets, as W[bo] does, while the two children of the root open a variation
    // each. Texts in several languages go on separate lines with their codes in front.
    const auto root = example();
    EXPECT_EQ(generate_problem_sgf(root.get(), 19, 19, {.settings = NO_NORMALISING}), "(;FF[4]GM[1]CA[UTF-8]SZ[19]\n"
                                                                                      "AB[cq][dq]\n"
                                                                                      "AW[cp][dp]\n"
                                                                                      "TR[ep]\n"
                                                                                      "C[  Black to play ]\n"
                                                                                      "(;B[bp]N[Correct];W[bo])\n"
                                                                                      "(;B[ar]C[EN: Wrong\n"
                                                                                      "RU: Неверно])\n"
                                                                                      ")\n");
    // Asking for one language writes its text bare, without the RU prefix.
    const QString ru = generate_problem_sgf(root.get(), 19, 19, {.settings = NO_NORMALISING, .language = "ru"});
    EXPECT_TRUE(ru.contains("\n(;B[ar]C[Неверно])\n"));
    QVariantMap five = NO_NORMALISING;
    five["move_sequence_start_number"] = 5;
    EXPECT_TRUE(
        generate_problem_sgf(root.get(), 19, 19, {.settings = five}).startsWith("(;FF[4]GM[1]CA[UTF-8]MN[5]SZ[19]\n"));
}

TEST(ProblemSgf, EmptyProblemsAndStartNumbers) {
    // A start number may be a number or a numeric string, and must be positive to be written: 3
    // and "3" both give MN[3], while 0, -2 and a word give no MN. The invalid QVariant stands for
    // a call without settings.
    const std::vector<std::pair<QVariant, QString>> cases = {
        {QVariant(), "(;FF[4]GM[1]SZ[9])\n"}, {3, "(;FF[4]GM[1]MN[3]SZ[9])\n"}, {"3", "(;FF[4]GM[1]MN[3]SZ[9])\n"},
        {0, "(;FF[4]GM[1]SZ[9])\n"},          {-2, "(;FF[4]GM[1]SZ[9])\n"},     {"word", "(;FF[4]GM[1]SZ[9])\n"},
    };
    for (const auto &[value, text] : cases) {
        std::optional<QVariantMap> settings;
        if (value.isValid()) settings = QVariantMap{{"move_number_start", value}};
        EXPECT_EQ(generate_problem_sgf(nullptr, 9, 9, {.settings = settings}), text);
    }
    ProblemNode bare{ProblemPosition(9, 9)};
    // A root without content still gets the CA property and the line break before the closing
    // bracket, neither of which a null root has.
    EXPECT_EQ(generate_problem_sgf(&bare, 9, 9), "(;FF[4]GM[1]CA[UTF-8]SZ[9]\n)\n");
}

TEST(ProblemSgf, MovesTextsAndMarksBelowTheRoot) {
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *pass = add_move(&root, "", "W", 9);
    ProblemNode *bare = pass->add_child(pass->board_state);
    bare->comment = "a]b\\c";
    bare->board_state.marks[{2, 1}] = "Label:x]";
    bare->board_state.marks[{1, 1}] = "Triangle";
    bare->board_state.marks[{1, 2}] = "Triangle";
    // Below the root a mark is written only if its point is listed in markup_points, so this
    // square must not appear in the text.
    bare->board_state.marks[{5, 5}] = "Square"; // present but not the node's own
    // The points are given out of order on purpose; the output follows the sorted order aa, ab,
    // ba.
    bare->markup_points = {{2, 1}, {1, 2}, {1, 1}};
    ProblemNode *uk = add_move(bare, "cc", "B", 9);
    uk->comment = "single";
    // An English text equal to the plain comment adds nothing, so C[single] is expected without a
    // language code. The node with just a Russian text does get its RU prefix.
    uk->comments_by_lang.set("en", "single");
    uk->titles_by_lang.set("en", "T1");
    uk->titles_by_lang.set("ru", "Т2");
    add_move(bare, "dd", "W", 9)->comments_by_lang.set("ru", "ч1 хорошо");
    const QString all = generate_problem_sgf(&root, 9, 9, {.settings = NO_NORMALISING});
    EXPECT_TRUE(all.contains("(;W[];C[a\\]b\\\\c]TR[aa]TR[ab]LB[ba:x\\]]"
                             "(;B[cc]N[EN:T1|RU:Т2]C[single])(;W[dd]C[RU: \u2776 хорошо]))"))
        << all.toStdString();
    // Neither child has a text for uk, so their names and comments vanish, including the plain
    // comment "single", but moves and labels remain.
    const QString ukr = generate_problem_sgf(&root, 9, 9, {.settings = NO_NORMALISING, .language = "uk"});
    EXPECT_TRUE(ukr.contains("LB[ba:x\\]](;B[cc])(;W[dd]))")) << ukr.toStdString();
}

// The root's name is written with its comment; a name in languages keeps all of them.
TEST(ProblemSgf, TheRootKeepsItsName) {
    ProblemNode root{ProblemPosition(9, 9)};
    root.board_state.stones.set({3, 3}, Color::Black);
    root.title = "Problem 7";
    root.comment = "Black to kill";
    // The name goes after the setup stones and before the comment, each on its own line.
    EXPECT_EQ(generate_problem_sgf(&root, 9, 9, {.settings = NO_NORMALISING}),
              "(;FF[4]GM[1]CA[UTF-8]SZ[9]\nAB[cc]\nN[Problem 7]\nC[Black to kill]\n)\n");
    root.titles_by_lang.set("en", "Problem 7");
    root.titles_by_lang.set("ru", "Задача 7");
    const QString both = generate_problem_sgf(&root, 9, 9, {.settings = NO_NORMALISING});
    EXPECT_TRUE(both.contains("\nN[EN:Problem 7|RU:Задача 7]\n")) << both.toStdString();
    EXPECT_TRUE(
        generate_problem_sgf(&root, 9, 9, {.settings = NO_NORMALISING, .language = "ru"}).contains("\nN[Задача 7]\n"));
}

TEST(ProblemSgf, KeptPropertiesFollowTheirRules) {
    ProblemNode root{ProblemPosition(19, 19)};
    // Of these, only GN and EKFR are written. The root's MN, SZ and AB give way to what the
    // exporter works out itself, so SZ stays 19 and no AB[aa] appears; the lower-case key and the
    // PL without values are dropped too.
    root.sgf_properties = {{"GN", {"Name [1]"}}, {"MN", {"7"}}, {"SZ", {"9"}},       {"AB", {"aa"}},
                           {"lower", {"x"}},     {"PL", {}},    {"EKFR", {"1", "2"}}};
    ProblemNode *a = add_move(&root, "aa", "B");
    // Below the root MN is kept but CA is not. Symmetry 2 turns row y into 20 - y, so bb becomes
    // br. The rectangle aa:cc maps to as and cq, and its corners are put back in upper-left to
    // lower-right order as aq:cs. EKST holds aa as well, yet its value is copied unturned.
    a->sgf_properties = {{"MN", {"4"}}, {"CA", {"x"}}, {"AW", {"bb", "aa:cc"}}, {"EKST", {"aa"}}};
    const QString text = generate_problem_sgf(&root, 19, 19, {.symmetry_value = 2});
    EXPECT_TRUE(text.startsWith("(;FF[4]GM[1]CA[UTF-8]SZ[19]\nGN[Name [1\\]]EKFR[1][2]\n(")) << text.toStdString();
    EXPECT_TRUE(text.contains("(;B[as]MN[4]AW[br][aq:cs]EKST[aa])")) << text.toStdString();
}

// A setup stone is dropped when a move is played on it while it still stands, as W[aa] is on the
// black stone at (1, 1). The white stone at (9, 9) has been captured before its point is played
// again, so it must remain in the setup.
TEST(ProblemSgf, LeakedSetupStonesAreDroppedButRetakenKoStonesStay) {
    ProblemNode root{ProblemPosition(19, 19)};
    root.board_state.stones.set({1, 1}, Color::Black);
    root.board_state.stones.set({5, 5}, Color::White);
    root.board_state.stones.set({9, 9}, Color::White);
    add_move(&root, "aa", "W"); // played on its own setup stone
    ProblemNode *take = add_move(&root, "jj", "B");
    take->board_state.stones.set({9, 9}, Color::Empty); // captured, its point played again later
    add_move(take, "ii", "W");
    // The new node copies the position first, and then its parent's point ii is emptied. The
    // second W[ii] therefore also follows a position where that point is free.
    add_move(take->children.back().get(), "ii", "W")->parent->board_state.stones.set({9, 9}, Color::Empty);
    QStringList warnings;
    const QString text = generate_problem_sgf(
        &root, 19, 19,
        {.settings = NO_NORMALISING, .logger = [&](const QString &, const QString &line) { warnings << line; }});
    EXPECT_TRUE(text.contains("\nAW[ee][ii]\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("AB["));
    // One message sums up the removal, with a count for each colour.
    EXPECT_EQ(warnings,
              QStringList{"[SGF_EXPORT] Removed root setup stones that still occupy an illegal move: B=1 W=0"});
}

TEST(ProblemSgf, SymmetryAndNormalisationMoveTheWholeProblem) {
    ProblemNode root{ProblemPosition(19, 19)};
    root.board_state.stones.set({1, 1}, Color::Black);
    root.board_state.stones.set({3, 3}, Color::White);
    // The root writes the marks of its board without markup_points, whereas the child below must
    // list its cross there.
    root.board_state.marks[{2, 1}] = "Circle";
    ProblemNode *move = add_move(&root, "bb", "B");
    move->board_state.marks[{2, 3}] = "Cross";
    move->markup_points.insert({2, 3});
    const QString mirrored = generate_problem_sgf(&root, 19, 19, {.symmetry_value = 2});
    // With y becoming 20 - y, the circle at ba goes to bs and the cross at bc to bq.
    EXPECT_TRUE(mirrored.contains("AB[as]\nAW[cq]\nCR[bs]\n(;B[br]MA[bq])")) << mirrored.toStdString();
    // normalised: top-left corner to bottom-left
    EXPECT_EQ(generate_problem_sgf(&root, 19, 19), mirrored);
    // any symmetry code other than 0 turns normalising off, even an unknown one
    EXPECT_TRUE(generate_problem_sgf(&root, 19, 19, {.symmetry_value = 9}).contains("AB[aa]\nAW[cc]\n"));
}

// A comment or title that names stones by their vertices names the same stones after the turn.
TEST(ProblemSgf, VerticesNamedInTextsTurnWithTheProblem) {
    ProblemNode root{ProblemPosition(19, 19)};
    root.board_state.stones.set({1, 1}, Color::Black);
    root.board_state.stones.set({3, 3}, Color::White);
    // T25 has a valid column but a row beyond 19, and A1x runs on into another letter, so neither
    // counts as a vertex and both must come out unchanged.
    root.comment = "Black B18 kills the C17 stone; T25 and A1x are no stones";
    root.title = "B18";
    add_move(&root, "bb", "B")->comment = "Right: B18";
    const QString mirrored = generate_problem_sgf(&root, 19, 19, {.symmetry_value = 2});
    // "bb" (B18) becomes "br" (B2), "cc" (C17) becomes "cq" (C3).
    EXPECT_TRUE(mirrored.contains("C[Black B2 kills the C3 stone; T25 and A1x are no stones]"))
        << mirrored.toStdString();
    EXPECT_TRUE(mirrored.contains("N[B2]")) << mirrored.toStdString();
    EXPECT_TRUE(mirrored.contains("(;B[br]C[Right: B2])")) << mirrored.toStdString();
    EXPECT_EQ(generate_problem_sgf(&root, 19, 19), mirrored); // the same turn by normalising
    // With normalising off the move and the vertex in its comment both stay, so they still agree.
    EXPECT_TRUE(generate_problem_sgf(&root, 19, 19, {.settings = NO_NORMALISING}).contains("(;B[bb]C[Right: B18])"));
}

// The corners' compass words turn with the vertices they go with, each in its own form and case.
TEST(ProblemSgf, CompassWordsOfTheCornersTurnWithTheProblem) {
    ProblemNode root{ProblemPosition(19, 19)};
    root.board_state.stones.set({3, 3}, Color::Black);
    // The mixed-case Se and the longer word NWX must not be taken for compass words.
    root.comment = "NW: black C17. The north-west corner (Upper left, top-left); NE stays NE. Se, NWX";
    // C17 lies on the diagonal, so codes 1 and 7 both send it to R17. The second corner tells them
    // apart: NE goes to NW under the mirror and to SE under the quarter turn.
    const struct {
        int symmetry;
        const char *comment;
    } cases[] = {
        {3, "SE: black R3. The south-east corner (Lower right, bottom-right); SW stays SW. Se, NWX"}, // 180
        {1, "NE: black R17. The north-east corner (Upper right, top-right); NW stays NW. Se, NWX"},   // mirror
        {7, "NE: black R17. The north-east corner (Upper right, top-right); SE stays SE. Se, NWX"},   // 90
    };
    for (const auto &c : cases) {
        // Adds the symmetry code to a failure message, since the cases share one assertion.
        SCOPED_TRACE(c.symmetry);
        const QString text = generate_problem_sgf(&root, 19, 19, {.symmetry_value = c.symmetry});
        EXPECT_TRUE(text.contains(QStringLiteral("C[%1]").arg(c.comment))) << text.toStdString();
    }
}

// The words of the sides and of the directions along them turn with the board too.
TEST(ProblemSgf, SideAndDirectionWordsTurnWithTheProblem) {
    ProblemNode root{ProblemPosition(19, 19)};
    root.board_state.stones.set({16, 4}, Color::Black);
    // R12 is the point (17, 8). Code 4 swaps the two numbers to (8, 17), which is H3; code 3 gives
    // (3, 12), which is C8. The phrase "to the left" is replaced as a whole, since transposing
    // makes it "upwards", and North keeps its capital when it becomes West.
    root.comment = "White is in the upper right corner. Black extends downwards to R12 and then the upper side is "
                   "his; the right side stays open. Later he plays to the left along the North edge.";
    const struct {
        int symmetry;
        const char *comment;
    } cases[] = {
        {4, "White is in the lower left corner. Black extends rightwards to H3 and then the left side is his; the "
            "lower side stays open. Later he plays upwards along the West edge."}, // transposed
        {3, "White is in the lower left corner. Black extends upwards to C8 and then the lower side is his; the "
            "left side stays open. Later he plays to the right along the South edge."}, // 180
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symmetry);
        const QString text = generate_problem_sgf(&root, 19, 19, {.symmetry_value = c.symmetry});
        EXPECT_TRUE(text.contains(QStringLiteral("C[%1]").arg(c.comment))) << text.toStdString();
    }
    // Words that only look like directions stay.
    root.comment = "The right answer is up to you; the top move.";
    // Under code 4 "right side" would become "lower side", but "right answer" has no side to turn.
    EXPECT_TRUE(generate_problem_sgf(&root, 19, 19, {.symmetry_value = 4})
                    .contains("C[The right answer is up to you; "
                              "the top move.]"));
}

TEST(ProblemSgf, RectangularBoardsSwapTheirSidesWithTheSymmetry) {
    ProblemNode root{ProblemPosition(13, 9)};
    root.board_state.stones.set({13, 1}, Color::Black);
    add_move(&root, "ai", "W", 13);
    // The quarter turn sends (x, y) to (10 - y, x) on a board 9 high, so (13, 1) becomes (9, 13),
    // written im, and ai becomes aa. The size must swap along with the points, or im would lie off
    // the board.
    const QString text = generate_problem_sgf(&root, 13, 9, {.symmetry_value = 7});
    EXPECT_TRUE(text.startsWith("(;FF[4]GM[1]CA[UTF-8]SZ[9:13]\nAB[im]\n(;W[aa])")) << text.toStdString();
}

TEST(ProblemSgf, BadBoardsAreRefused) {
    ProblemNode small{ProblemPosition(9, 9)};
    // The size is checked even when there is no tree to write.
    EXPECT_THROW(generate_problem_sgf(nullptr, 27, 19), eklo::core::ValueError);
    EXPECT_THROW(generate_problem_sgf(nullptr, 19, 0), eklo::core::ValueError);
    EXPECT_THROW(generate_problem_sgf(&small, 19, 19), eklo::core::ValueError);
    // The root now matches the size asked for and the child does not, which shows that boards
    // below the root are checked too.
    small.add_child(ProblemPosition(19, 19));
    EXPECT_THROW(generate_problem_sgf(&small, 9, 9), eklo::core::ValueError);
}
