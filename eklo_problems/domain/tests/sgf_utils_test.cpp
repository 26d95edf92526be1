/*
 * Checks the helpers beneath the SGF export, mostly through tables of inputs and expected results:
 * escaping and rewriting text, reading points and vertices, naming marks, and turning points on
 * the board. A turn has two optional steps, a symmetry picked by code and a transform chosen from
 * the points themselves, and they are applied in that order.
 */
#include "eklo_core/errors.h"
#include "eklo_problems/domain/sgf_utils.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using eklo::shared::Symmetry;

// Escaping brackets first would go wrong, because the backslash added before a bracket would then
// be doubled and the bracket would close the value.
TEST(SgfUtils, EscapingDoublesBackslashesThenEscapesClosingBrackets) {
    EXPECT_EQ(escape_sgf_text(QStringLiteral("a\\b]c[d:e")), QStringLiteral("a\\\\b\\]c[d:e"));
}

TEST(SgfUtils, StoneReferencesBecomeSymbols) {
    // The letter ч gives black symbols and б white ones. Circled digits reach 10 for black and 20
    // for white; beyond that, and for 0, a plain circle precedes the number. Leading zeros are
    // dropped, so Ч007 is a black 7. Four digits, or digits running into a letter, leave the text
    // alone.
    const std::vector<std::pair<QString, QString>> cases = {
        {"ч1 и б2", "\u2776 и \u2461"},
        {"ч10 / Ч007", "\u277F / \u277C"},
        {"ч11 / б0", "●11 / ○0"},
        {"б20 / б21", "\u2473 / ○21"},
        {"чкт / бкт", "▲ / △"},
        {"чa", "●A"},
        {"ч5,б6.", "\u277A,\u2465."},
        {"ч1234, ч12а, ЧКТ", "ч1234, ч12а, ЧКТ"},
        {"бы", "○Ы"},
        {"чё", "чё"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(comment_token_unify(in), out) << in.toStdString();
}

TEST(SgfUtils, PointsAndVertices) {
    EXPECT_FALSE(sgf_to_coords(""));
    EXPECT_FALSE(sgf_to_coords("abc"));
    EXPECT_EQ(sgf_to_coords("aa"), (Point{1, 1}));
    EXPECT_EQ(coords_to_sgf(19, 19), "ss");
    // Vertex columns skip the letter I, so the ninth column is J.
    EXPECT_EQ(sgf_point_to_vertex("ia", 19, 19), "J19");
    EXPECT_EQ(sgf_point_to_vertex("ss", 19, 19), "T1");
    EXPECT_FALSE(sgf_point_to_vertex("tt", 19, 19));
    // Rows count up from the bottom, so the top row takes its number from the height, 5, and not
    // from the width.
    EXPECT_EQ(sgf_point_to_vertex("aa", 9, 5), "A5");
}

TEST(SgfUtils, MarkNamesMapToProperties) {
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"Triangle", "TR", ""},   {"Square", "SQ", ""}, {"Circle", "CR", ""},  {"Cross", "MA", ""},
        {"Label:12", "LB", "12"}, {"Label:", "LB", ""}, {"Triangle ", "", ""}, {"", "", ""},
    };
    for (const auto &[name, property, label] : cases) {
        const MarkupClass m = classify_markup(name);
        EXPECT_EQ(m.property, property) << name.toStdString();
        EXPECT_EQ(m.label, label) << name.toStdString();
    }
}

// The stored codes and names against their formulas on a square of side S.
TEST(SgfUtils, SymmetryCodesAndNamesFollowTheirFormulas) {
    const int S = 19;
    // The formulas are written out by hand so that the stored table is checked against something
    // independent. S + 1 - x mirrors a one-based coordinate, taking 1 to 19 and 19 to 1.
    const std::vector<std::tuple<int, QString, std::function<Point(int, int)>>> table = {
        {1, "reflect_vertical",
         [](int x, int y) {
             return Point{S + 1 - x, y};
         }},
        {2, "reflect_horizontal",
         [](int x, int y) {
             return Point{x, S + 1 - y};
         }},
        {3, "rotate_180",
         [](int x, int y) {
             return Point{S + 1 - x, S + 1 - y};
         }},
        {4, "reflect_main_diagonal",
         [](int x, int y) {
             return Point{y, x};
         }},
        {5, "reflect_anti_diagonal",
         [](int x, int y) {
             return Point{S + 1 - y, S + 1 - x};
         }},
        {6, "rotate_270",
         [](int x, int y) {
             return Point{y, S + 1 - x};
         }},
        {7, "rotate_90",
         [](int x, int y) {
             return Point{S + 1 - y, x};
         }},
    };
    for (const auto &[code, name, formula] : table) {
        const auto t = get_symmetry_transform(code, S);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name(), name);
        EXPECT_EQ(symmetry_of_name(name), t->symmetry());
        // The point (19, 4) has a different image under each of the seven codes, for example (4,
        // 1) under 6 and (16, 19) under 7, so mixed-up codes would show.
        for (const Point p : {Point{1, 1}, Point{3, 17}, Point{19, 4}}) EXPECT_EQ((*t)(p), formula(p.x, p.y)) << code;
    }
    // Code 0 gives no transform at all, not an identity, just like codes out of range.
    EXPECT_FALSE(get_symmetry_transform(0, S));
    EXPECT_FALSE(get_symmetry_transform(8, S));
    EXPECT_FALSE(get_symmetry_transform(-1, S));
}

TEST(SgfUtils, NormalisingTransformPutsShapesInTheBottomLeftCorner) {
    const std::vector<std::tuple<std::vector<Point>, QString, std::vector<Point>>> cases = {
        {{{1, 1}}, "reflect_horizontal", {{1, 19}}},
        {{{3, 3}, {4, 3}}, "reflect_horizontal", {{3, 17}, {4, 17}}},
        {{{3, 17}, {4, 17}}, "identity", {{3, 17}, {4, 17}}},
        {{{10, 10}}, "identity", {{10, 10}}},
        // along the left edge: turned to lie along the bottom
        {{{1, 17}, {1, 18}, {1, 19}}, "reflect_anti_diagonal", {{1, 19}, {2, 19}, {3, 19}}},
    };
    for (const auto &[points, name, moved] : cases) {
        const auto t = choose_geometric_transform(points, 19);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name(), name);
        std::vector<Point> got = transform_coords(points, std::nullopt, t);
        // The turn can reverse the order: (1, 17), (1, 18), (1, 19) come out as (3, 19), (2, 19),
        // (1, 19).
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, moved) << name.toStdString();
    }
    // No points means no transform, whereas points already in place get one named identity.
    EXPECT_FALSE(choose_geometric_transform({}, 19));
    try {
        choose_geometric_transform({{1, 1}, {2, 2}}, 19, {2.0});
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "weights must have the same length as coords");
    }
}

TEST(SgfUtils, PointsMovedBySymmetryThenTransformAndClamped) {
    const auto mirror = get_symmetry_transform(2, 19);
    EXPECT_EQ(transform_sgf_point("aa", mirror, std::nullopt), "as");
    // The mirrored point (1, 19) lies below a board 10 high and is pulled up to row 10, letter j.
    EXPECT_EQ(transform_sgf_point("aa", mirror, std::nullopt, std::pair{19, 10}), "aj");
    EXPECT_FALSE(transform_sgf_point("", mirror, std::nullopt));
    // symmetry first, then the transform: code 1 then a quarter turn differs from the reverse order
    const auto flip = get_symmetry_transform(1, 19);
    const auto turn = get_symmetry_transform(7, 19);
    // The flip takes (2, 5) to (18, 5) and the turn takes that to (15, 18); turning first would
    // end at (5, 2).
    EXPECT_EQ(transform_coords({{2, 5}}, flip, turn), (std::vector<Point>{{15, 18}}));
    EXPECT_EQ(transform_markup_entries({{"LB", 2, 5, "a"}}, flip, turn),
              (std::vector<MarkupEntry>{{"LB", 15, 18, "a"}}));
}
