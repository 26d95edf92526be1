#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;
using eklo::go::Color;
using eklo::go::Point;

namespace {

int stones(const ProblemPosition &p, Color c) {
    int n = 0;
    for (int x = 1; x <= p.width(); ++x) {
        for (int y = 1; y <= p.height(); ++y) n += p.stones.color_at(Point{x, y}) == c;
    }
    return n;
}

} // namespace

TEST(ProblemSgfImport, StaticRootStartNumberAndSize) {
    struct Case {
        QString sgf;
        int start;
        int width;
        int height;
        int root_children;
    };
    const Case cases[] = {
        {"(;B[dd];W[pp])", 1, 19, 19, 1},
        {"(;AB[dd]MN[5](;B[pp])(;W[pp]))", 5, 19, 19, 2},
        {"(;AB[dd](;MN[5]B[pp]))", 1, 19, 19, 1},
        {"(;SZ[13:9]AB[aa])", 1, 13, 9, 0},
        {"(;SZ[60]AB[aa])", 1, 19, 19, 0},
        {"(;SZ[52]AB[zz][ZZ])", 1, 52, 52, 0},
        {"(;AB[aa])(;AW[bb])", 1, 19, 19, 2},
        {"  \n(;AB[aa]", 1, 19, 19, 0}, // an unterminated tree ends with the text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        const auto p = import_problem_sgf(c.sgf);
        EXPECT_EQ(p.start_number, c.start);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(static_cast<int>(p.root->children.size()), c.root_children);
        EXPECT_FALSE(p.root->move_color.has_value());
    }
    const auto lead = import_problem_sgf("(;B[dd];W[pp])");
    EXPECT_EQ(stones(lead.root->board_state, Color::Black), 0);
    EXPECT_EQ(lead.root->children.front()->move_pt, "dd");
}

TEST(ProblemSgfImport, DamagedTextRaisesEmptySgfOrIsReadLeniently) {
    const QString with_mark = QString(QChar(0xFEFF)) + "(;AB[aa])";
    for (const QString &text :
         {QString(""), QString("   "), with_mark, QString("x(;AB[aa])"), QString("garbage"), QString("()")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(import_problem_sgf(text), eklo::core::ValueError);
    }
    try {
        import_problem_sgf("junk");
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Empty SGF");
    }
    // Stray text, a move off the board and an occupied point leave nodes without moves.
    const auto p = import_problem_sgf("(;AB[aa]??;B[tt]C[x];W[aa]C[y];B[bb])");
    ProblemNode *tt = p.root->children.front().get();
    EXPECT_FALSE(tt->move_color.has_value());
    EXPECT_NE(node_property(*tt, "B"), nullptr);
    ProblemNode *occupied = tt->children.front().get();
    EXPECT_FALSE(occupied->move_color.has_value());
    EXPECT_EQ(occupied->children.front()->move_pt, "bb");
}

TEST(ProblemSgfImport, PropertiesOfANode) {
    const auto p = import_problem_sgf("(;AB[aa:cc]AW[ee] [ff];B[]C[That is right.];W[dd]C[incorrect]TR[ee]LB[gg:A][h:x]"
                                      ";B[hh]N[Title]BM[1])");
    EXPECT_EQ(stones(p.root->board_state, Color::Black), 9);
    EXPECT_EQ(stones(p.root->board_state, Color::White), 2);
    ProblemNode *pass = p.root->children.front().get();
    EXPECT_EQ(pass->move_pt, "");
    EXPECT_EQ(pass->move_color, "B");
    EXPECT_TRUE(pass->is_correct);
    ProblemNode *w = pass->children.front().get();
    EXPECT_FALSE(w->is_correct);
    EXPECT_FALSE(w->is_wrong);
    EXPECT_EQ(w->board_state.mark_at(Point{5, 5}), "Triangle");
    EXPECT_EQ(w->board_state.mark_at(Point{7, 7}), "Label:A");
    EXPECT_EQ(w->markup_points.size(), 2u);
    ProblemNode *b = w->children.front().get();
    EXPECT_EQ(b->title, "Title");
    EXPECT_TRUE(b->is_wrong);
    // The triangle on an empty point is the parent's own and not copied on.
    EXPECT_EQ(b->board_state.mark_at(Point{7, 7}), "");
    EXPECT_EQ(p.root->children.front()->title, "Correct"); // first-level title from the flag
}

TEST(ProblemSgfImport, CapturesAndSuicideTakeStonesAndTheirMarks) {
    // White fills the last liberty of the black stone at aa (marked); a black move into a point
    // without liberties that captures nothing takes its own chain.
    const auto p = import_problem_sgf("(;AB[aa]AW[ba]TR[aa];W[ab](;B[ss])(;AW[rs][sr];B[ss]))");
    ProblemNode *w = p.root->children.front().get();
    EXPECT_EQ(w->board_state.stones.color_at(Point{1, 1}), Color::Empty);
    EXPECT_EQ(w->board_state.mark_at(Point{1, 1}), "");
    ProblemNode *setup = w->children[1].get();
    ProblemNode *suicide = setup->children.front().get();
    EXPECT_EQ(suicide->move_pt, "ss");
    EXPECT_EQ(suicide->board_state.stones.color_at(Point{19, 19}), Color::Empty);
}

TEST(ProblemSgfImport, EscapesKeepLineBreaks) {
    const auto p = import_problem_sgf("(;C[one\\\ntwo \\] three\\\\])");
    EXPECT_EQ(p.root->comment, "one\ntwo ] three\\");
}

TEST(ProblemSgfImport, TenThousandDeepLinesAndNestings) {
    QString line = "(;AB[aa]";
    QString nested = "(;AB[aa]";
    for (int k = 0; k < 10000; ++k) {
        const QString mv = QStringLiteral(";%1[%2%3]")
                               .arg(k % 2 ? "W" : "B")
                               .arg(QChar(u'a' + (k / 19) % 19))
                               .arg(QChar(u'a' + k % 19));
        line += mv;
        nested += "(" + mv;
    }
    line += ")";
    for (int k = 0; k < 10000; ++k) nested += ")";
    nested += ")";
    for (const QString &text : {line, nested}) {
        const auto p = import_problem_sgf(text);
        int depth = 0;
        for (const ProblemNode *n = p.root.get(); !n->children.empty(); n = n->children.front().get()) ++depth;
        EXPECT_EQ(depth, 10000);
    }
}

TEST(ProblemSgfImport, MirrorLeftToRight) {
    EXPECT_EQ(apply_symmetry_to_sgf("(;LB[aa:A][bb:B])", 1), "(;LB[sa:A][rb:B])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;AB[aa:cc])", 1), "(;AB[aa:cc])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;SZ[9]B[aa])", 1), "(;SZ[9]B[ia])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;B[aa])", 3), "(;B[aa])");
}
