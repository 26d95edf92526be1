/*
 * Fixes the text and geometry rules that problem storage builds on: cleaning SGF text, reading
 * stones from it, the eight board symmetries, the codes made from positions, and turning a text
 * into a chosen corner. Golden values pin the parts whose results are kept in databases, since
 * changed codes would no longer match stored rows. The other tests check properties, such as equal
 * codes for each symmetric placement and no change when an operation is applied twice. Coordinates
 * count from 1 at the top left, so on 19 lines a mirrored value is 20 minus the old one.
 */
#include "eklo_problems/corner_db/problems_base.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems::corner;

namespace {

// Keeps list order and repeats, so comparing these strings also checks the order in which points
// were read.
std::string pts(const Points &points) {
    std::string out;
    for (const Point &p : points) out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

TEST(CornerSgfText, Normalisation) {
    // CRLF and a lone CR both end a line. Blanks at line ends and blank lines around the text go,
    // indentation stays, and one newline closes the result. An empty text stays empty, but one
    // made of blanks becomes a single newline.
    const QList<std::pair<QString, QString>> cases{
        {"", ""},
        {"(;AB[aa])", "(;AB[aa])\n"},
        {"\r\n  \n(;GM[1]  \t\r\n  ;B[aa] \r;W[bb]\r\r\n\n", "(;GM[1]\n  ;B[aa]\n;W[bb]\n"},
        {"(;C[a\n\n\nb])", "(;C[a\n\n\nb])\n"}, // blank lines inside stay
        {" \r\n\t\r ", "\n"},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(normalize_sgf(text), expected) << text.toStdString();
}

TEST(CornerSgfText, PointReadersTakeOnlyTheWrittenForms) {
    struct Case {
        QString text;
        std::string setup_black, setup_white, all_black, all_white;
    };
    // In the full reading setup stones come before moves, and moves in variations are included. A
    // move counts when it directly follows the semicolon: "; B[cc]" and "C[x]W[dd]" are passed
    // over, and of B[aa][bb] the first value is taken. A compressed first value such as aa:cc also
    // drops the dd after it.
    const QList<Case> cases{
        {"(;AB[aa][sb]AW[cd];B[ee];W[ff](;B[gg]))", "(1,1)(19,2)", "(3,4)", "(1,1)(19,2)(5,5)(7,7)", "(3,4)(6,6)"},
        {"(;AB[aa] [bb]AB[cc])", "(1,1)(3,3)", "", "(1,1)(3,3)", ""}, // the value after a blank is not read
        {"(;AB[aa:cc][dd]AW[tt][Aa];B[];W[tt])", "", "", "", ""},     // compressed, outside a..s, passes
        {"(;C[AB[bb]];  B[cc];C[x]W[dd];B[aa][bb])", "(2,2)", "", "(2,2)(1,1)", ""},
        {"(;AB[aa][ab]AB[aa])", "(1,1)(1,2)(1,1)", "", "(1,1)(1,2)(1,1)", ""}, // repeats stay
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const SgfPoints setup = parse_sgf_points(c.text);
        EXPECT_EQ(pts(setup.black), c.setup_black) << c.text.toStdString();
        EXPECT_EQ(pts(setup.white), c.setup_white) << c.text.toStdString();
        const SgfPoints all = static_parse_points(c.text);
        EXPECT_EQ(all, parse_sgf_points(c.text, true));
        EXPECT_EQ(pts(all.black), c.all_black) << c.text.toStdString();
        EXPECT_EQ(pts(all.white), c.all_white) << c.text.toStdString();
    }
}

TEST(CornerSymmetries, TableOrderAndImages) {
    // The point (3,5) has eight different images on 19 lines, so no two entries can be confused.
    // For example rot90 sends (x,y) to (20-y,x), giving (15,3). The order matters as well, because
    // other code picks entries by index.
    const std::vector<std::pair<const char *, Point>> golden{
        {"identity", {3, 5}},   {"rot90", {15, 3}},     {"rot180", {17, 15}},  {"rot270", {5, 17}},
        {"reflect_h", {3, 15}}, {"reflect_v", {17, 5}}, {"diag_main", {5, 3}}, {"diag_anti", {15, 17}}};
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_STREQ(SYM_TRANSFORMS[i].name, golden[i].first);
        EXPECT_EQ(SYM_TRANSFORMS[i].image({3, 5}, 19), golden[i].second) << golden[i].first;
    }
}

TEST(CornerCodes, PointListHashIsGolden) {
    // Points are sorted by column first, so (1,19) comes before (3,17) whatever order they were
    // given in.
    EXPECT_EQ(hash_coords({{3, 17}, {1, 19}}), "fd6c0f05083ca3bace1bf7d66081efd92b7aa154"); // "1.19;3.17"
    EXPECT_EQ(hash_coords({{10, 1}, {2, 3}}), hash_coords({{2, 3}, {10, 1}}));              // numeric order
    EXPECT_EQ(hash_coords({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sgf_text_hash(" \r\n(;AB[aa])\r\n"), sgf_text_hash("(;AB[aa])"));
    EXPECT_EQ(sgf_text_hash("(;AB[aa])"), "bd010bef52d071bba8931605c82df380e05a3a7f");
    // A text of blanks has no hash, so callers must handle the empty optional; an empty point list
    // does get a code.
    EXPECT_EQ(sgf_text_hash(" \r\n "), std::nullopt);
}

TEST(CornerCodes, EverySymmetricPlacementGivesTheSameCodes) {
    const Points black{{3, 17}, {4, 16}, {5, 17}, {4, 18}, {7, 17}};
    const Points white{{3, 16}, {2, 17}, {5, 15}};
    const PositionCodes codes = position_codes(black, white);
    EXPECT_NE(codes.cod_b, codes.cod_w);
    for (const SymTransform &t : SYM_TRANSFORMS) {
        const NamedTransform placement{t.name, [&t](const Point &p) { return t.image(p, 19); }};
        // Both colours go through the same transform. Turning one colour alone would change the
        // position, and its codes need not match.
        EXPECT_EQ(position_codes(apply_transform(black, placement), apply_transform(white, placement)), codes)
            << t.name;
    }
    EXPECT_EQ(position_codes(white, black), (PositionCodes{codes.cod_w, codes.cod_b}));
    EXPECT_EQ(position_codes(Points{}, Points{}), (PositionCodes{hash_coords({}), hash_coords({})}));
    // The text overload uses setup stones and leaves out the move B[aa]; cq, dp and cp are (3,17),
    // (4,16) and (3,16).
    EXPECT_EQ(position_codes("(;AB[cq][dp]AW[cp];B[aa])"), position_codes({{3, 17}, {4, 16}}, {{3, 16}}));
}

TEST(CornerOrientation, BottomLeftMovesStonesAndMovesOnlyTheReadForms) {
    // Top-right corner; a triangle on a stone, a comment naming points, a stone after a blank.
    const QString text = "(;SZ[19]AB[qc][pd] [rr]AW[qd]TR[qc]C[see qc];B[pc];W[rd])";
    const QString oriented = orient_sgf_bottom_left(text);
    ASSERT_NE(oriented, text);
    const SgfPoints points = static_parse_points(oriented);
    // On 19 lines the centre is 10, and rows grow downwards, so the bottom left means x up to 10
    // and y from 10.
    for (const Point &p : points.black) EXPECT_TRUE(p.x <= 10 && p.y >= 10) << pts(points.black);
    for (const Point &p : points.white) EXPECT_TRUE(p.x <= 10 && p.y >= 10) << pts(points.white);
    EXPECT_TRUE(oriented.contains(" [rr]AW[")) << oriented.toStdString();        // not read, not moved
    EXPECT_TRUE(oriented.contains("TR[qc]C[see qc]")) << oriented.toStdString(); // marks keep their places
    EXPECT_EQ(orient_sgf_bottom_left(oriented), oriented);                       // an oriented text stays as it is
    // The stones qc and pd and the move pc. Without this count the loops above would also pass on
    // empty lists.
    EXPECT_EQ(points.black.size(), 3u);
    for (const QString &unread : {QString("(;C[no stones]TR[aa])"), QString()})
        EXPECT_EQ(orient_sgf_bottom_left(unread), unread);
}

TEST(CornerOrientation, SmallBoardsTurnWithinTheirSizeOtherSizesStayAsGiven) {
    // The turn must mirror within 9 lines: row 2 becomes 8. With the 19-line rule it would become
    // 18, off the board.
    const QString nine = "(;SZ[9]AB[hb][ic]AW[hc])";
    const SgfPoints points = static_parse_points(orient_sgf_bottom_left(nine));
    EXPECT_EQ(points.black.size(), 2u);
    for (const Point &p : points.black) EXPECT_TRUE(p.x <= 5 && p.y >= 5 && p.y <= 9) << pts(points.black);
    for (const Point &p : points.white) EXPECT_TRUE(p.x <= 5 && p.y >= 5 && p.y <= 9) << pts(points.white);
    for (const QString &kept : {QString("(;SZ[9:13]AB[hb][ic])"), QString("(;SZ[25]AB[hb][ic])")}) {
        EXPECT_EQ(orient_sgf_bottom_left(kept), kept);
        EXPECT_EQ(orient_sgf_top_left(kept), kept);
    }
    // Blanks around the number are accepted here, unlike in extract_board_size, and a text without
    // a size counts as 19.
    EXPECT_EQ(orientation_grid("(;SZ[ 13 ]AB[aa])"), 13);
    EXPECT_EQ(orientation_grid("(;SZ[19:19])"), 19);
    EXPECT_EQ(orientation_grid("(;AB[aa])"), 19);
    EXPECT_EQ(orientation_grid("(;AB[pd];B[pp])\n(;SZ[9])"), 19); // the second tree's size is not the first's
    EXPECT_EQ(orientation_grid("(;SiZe[9]AB[cc])"), 9);
}

TEST(CornerOrientation, TopLeftChoice) {
    struct Case {
        Points black, white;
        const char *name;
    };
    // In the sixth case identity leaves (8,9) below the diagonal, while reflect_v gives (12,9),
    // (10,1) and (8,1), none below. In the third case the table's rot270 and reflect_v both give
    // (3,3) and (4,4), yet reflect_v is expected, so the order of candidates is not that of
    // SYM_TRANSFORMS.
    const QList<Case> cases{
        {{}, {}, "identity"},
        {{{3, 3}}, {{4, 2}}, "identity"},
        {{{17, 3}}, {{16, 4}}, "reflect_v"},
        {{{3, 17}}, {}, "reflect_h"},
        {{{17, 17}}, {{16, 16}}, "rot180"},
        // mean x exactly 10: four candidates, the fewest points below the diagonal decide here
        {{{8, 9}, {10, 1}}, {{12, 1}}, "reflect_v"},
        // a tie keeps the earlier candidate
        {{{9, 3}, {11, 3}}, {}, "identity"},
    };
    for (const Case &c : cases) EXPECT_EQ(choose_top_left_transform(c.black, c.white).name, c.name) << c.name;
    // Mirroring the columns sends qc, (17,3), to cc and pd, (16,4), to dd.
    EXPECT_EQ(orient_sgf_top_left("(;AB[qc]AW[pd])"), "(;AB[cc]AW[dd])");
    EXPECT_EQ(choose_bottom_left_transform({}, {}).name, "identity");
}

TEST(CornerOrientation, StoredTextIsNormalisedThenOriented) {
    const QString stored = stored_sgf("\r\n(;AB[qc]  \r\n;B[pd])\r\n");
    EXPECT_EQ(stored, orient_sgf_bottom_left("(;AB[qc]\n;B[pd])\n"));
    // Storing a stored text again must change nothing; otherwise the maintenance pass would
    // rewrite rows that are already in order.
    EXPECT_EQ(stored_sgf(stored), stored);
}

} // namespace
