#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/input_problems/language_texts.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <gtest/gtest.h>

#include <optional>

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
    for (const QString &text : {QString(""), QString("   "), QString("garbage"), QString("()")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(import_problem_sgf(text), eklo::core::ValueError);
    }
    try {
        import_problem_sgf("junk");
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Empty SGF");
    }
    // Stray text, a move off the board and an occupied point leave nodes without moves.
    const auto p = import_problem_sgf("(;AB[aa]??;B[uu]C[x];W[aa]C[y];B[bb])");
    ProblemNode *off = p.root->children.front().get();
    EXPECT_FALSE(off->move_color.has_value());
    EXPECT_NE(node_property(*off, "B"), nullptr);
    ProblemNode *occupied = off->children.front().get();
    EXPECT_FALSE(occupied->move_color.has_value());
    EXPECT_EQ(occupied->children.front()->move_pt, "bb");
}

TEST(ProblemSgfImport, PropertiesOfANode) {
    const auto p = import_problem_sgf(
        "(;AB[aa:cc]AW[ee] [ff];B[]C[Right, that is it.];W[dd]C[incorrect]TR[ee]LB[gg:A][h:x]"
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

// Other programs' properties are kept in the order read, a repeated identifier's values joined,
// however many identifiers a node holds.
TEST(ProblemSgfImport, KeptPropertiesOfAManyIdentifierNode) {
    const auto p = import_problem_sgf("(;GM[1]XA[1]XB[2]XA[3]AB[aa];B[bb])");
    QStringList names;
    for (const auto &[name, values] : p.root->sgf_properties) names << name;
    EXPECT_EQ(names, (QStringList{"GM", "XA", "XB", "AB"}));
    EXPECT_EQ(*node_property(*p.root, "XA"), (QStringList{"1", "3"}));
    QString many = QStringLiteral("(;SZ[9]");
    for (int k = 0; k < 20000; ++k) many += QStringLiteral("X%1[%2]").arg(QChar(u'A' + k % 26)).arg(k);
    const auto big = import_problem_sgf(many + QStringLiteral(";B[ee])"));
    EXPECT_EQ(node_property(*big.root, "XA")->size(), 770);
    EXPECT_EQ(node_property(*big.root, "XZ")->back(), "19993");
    EXPECT_EQ(big.root->children.front()->move_pt, "ee");
}

// The old pass "tt" is a pass wherever it names no point of the board; on 20 lines and more it is
// the point (20, 20).
TEST(ProblemSgfImport, TtIsAPassWhereItNamesNoPoint) {
    struct Case {
        QString sgf;
        std::optional<QString> move_pt; // of the first move node; nullopt: no move
    };
    const Case cases[] = {
        {"(;SZ[19]AB[pd](;B[tt]C[x]))", ""},
        {"(;SZ[9]AB[cc];W[tt])", ""},
        {"(;SZ[19]AB[pd];B[])", ""},
        {"(;SZ[21]AB[pd];B[tt])", "tt"},
        {"(;SZ[19]AB[pd];B[uu])", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        const auto p = import_problem_sgf(c.sgf);
        ASSERT_EQ(p.root->children.size(), 1u);
        const ProblemNode &move = *p.root->children.front();
        EXPECT_EQ(move.move_pt, c.move_pt);
        EXPECT_EQ(move.move_color.has_value(), c.move_pt.has_value());
    }
    const auto p = import_problem_sgf("(;SZ[19]AB[pd](;B[tt]C[x]))");
    EXPECT_EQ(p.root->children.front()->comment, "x");
    EXPECT_EQ(p.root->children.front()->board_state.stones.color_at(Point{16, 4}), Color::Black);
}

// Text before the first tree is left to the reading core's rule, as every reader of the suite
// does; old long property names count by their capitals.
TEST(ProblemSgfImport, TextBeforeTheTreeAndOldLongNames) {
    struct Case {
        QString sgf;
        int black;
        int white;
        int width;
    };
    const Case cases[] = {
        {QString(QChar(0xFEFF)) + "(;AB[aa])", 1, 0, 19},
        {"x(;AB[aa])", 1, 0, 19},
        {"Problem 12 from the server\n\n(;SZ[9]AB[aa][bb]AW[cc])", 2, 1, 9},
        {"Event [Club game]\n(;SZ[13]AW[aa])", 0, 1, 13},
        {"(;SiZe[9]AddBlack[cc][dd]AddWhite[ee]VieW[])", 2, 1, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        const auto p = import_problem_sgf(c.sgf);
        EXPECT_EQ(stones(p.root->board_state, Color::Black), c.black);
        EXPECT_EQ(stones(p.root->board_state, Color::White), c.white);
        EXPECT_EQ(p.width, c.width);
    }
    // "VieW" is not read as a white pass at the root, so the root keeps its game information.
    const auto p = import_problem_sgf("(;FF[3]VieW[]PlayerBlack[Ann]KoMi[6.5]AddBlack[pd];Black[dp]Comment[x])");
    EXPECT_FALSE(p.root->move_color.has_value());
    EXPECT_NE(node_property(*p.root, "PB"), nullptr);
    EXPECT_NE(node_property(*p.root, "VW"), nullptr);
    ASSERT_EQ(p.root->children.size(), 1u);
    EXPECT_EQ(p.root->children.front()->move_pt, "dp");
    EXPECT_EQ(p.root->children.front()->comment, "x");
}

// Only a comment that is or begins with a verdict marks its line; the word further inside does not.
TEST(ProblemSgfImport, OnlyAVerdictCommentMarksALine) {
    struct Case {
        QString comment;
        bool correct;
        bool wrong;
    };
    const Case cases[] = {
        {"Correct", true, false},
        {"RIGHT", true, false},
        {"  Right - black lives.", true, false},
        {"Correct! The ko comes later.", true, false},
        {"Wrong", false, true},
        {"WRONG: white lives", false, true},
        {"The stone on the right is weak", false, false},
        {"Not correct yet; and this is wrong", false, false},
        {"Rightly so", false, false},
        {"incorrect", false, false},
        {"Right side first is a mistake: white lives", false, false},
        {"Correct answer: the throw-in", false, false},
        {"Wrong\nWhite lives in the corner", false, true},
        {"Right!", true, false},
        // goproblems' "RIGHT" glued to the end of its comment
        {"Yeye.RIGHT", true, false},
        {"nice!RIGHT", true, false},
        {":-)RIGHT", true, false},
        {"sekiRIGHT", true, false},
        {"Play on the right", false, false},
        {"RIGHT side is wrong, try the left", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comment.toStdString());
        const auto p = import_problem_sgf("(;AB[aa];B[bb]C[" + c.comment + "])");
        const ProblemNode &move = *p.root->children.front();
        EXPECT_EQ(move.is_correct, c.correct);
        EXPECT_EQ(move.is_wrong, c.wrong);
    }
    // goproblems' files (its own and one written the way it writes them) each have a correct line.
    for (const char *file : {"gp-10330.sgf", "gp-16482.sgf", "right_glued_after_text.sgf"}) {
        SCOPED_TRACE(file);
        const auto problem = import_problem_sgf(
            eklo::shared::read_sgf_file(QStringLiteral(EKLO_TEST_DATA_DIR "/goproblems/") + file));
        int correct = 0;
        std::vector<const ProblemNode *> open{problem.root.get()};
        while (!open.empty()) {
            const ProblemNode *node = open.back();
            open.pop_back();
            correct += node->is_correct && node->children.empty();
            for (const auto &child : node->children) open.push_back(child.get());
        }
        EXPECT_GE(correct, 1);
    }
    const auto marked = import_problem_sgf("(;AB[aa](;B[bb]C[the right side]TE[1])(;B[cc]C[Wait]BM[1]))");
    EXPECT_TRUE(marked.root->children.at(0)->is_correct);
    EXPECT_TRUE(marked.root->children.at(1)->is_wrong);
}

// A file of several problems (game trees) is written back as that many trees, each root with its
// own name, side to play and setup; one that opens with a move gets the empty board as its root.
TEST(ProblemSgfImport, ACollectionIsWrittenBackTreeByTree) {
    const auto p = import_problem_sgf("(;GM[1]FF[4]SZ[9]GN[one]PL[W]AB[cc];W[dd])\n"
                                      "(;GM[1]FF[4]SZ[9]GN[two]AW[gg];B[ff])\n(;B[ee];W[ef])");
    const QString text = generate_problem_sgf(p.root.get(), p.width, p.height,
                                              {.settings = QVariantMap{{"disable_export_normalization", true}}});
    const auto trees = eklo::shared::read_sgf_trees(text);
    ASSERT_EQ(trees.size(), 3u) << text.toStdString();
    EXPECT_EQ(trees[0]->properties.first(u"GN"), "one");
    EXPECT_EQ(trees[0]->properties.first(u"PL"), "W");
    EXPECT_EQ(trees[0]->properties.first(u"AB"), "cc");
    EXPECT_EQ(trees[0]->properties.first(u"SZ"), "9");
    EXPECT_EQ(trees[0]->children[0]->properties.first(u"W"), "dd");
    EXPECT_EQ(trees[1]->properties.first(u"GN"), "two");
    EXPECT_EQ(trees[1]->properties.first(u"AW"), "gg");
    EXPECT_FALSE(trees[1]->properties.contains(u"AB"));
    EXPECT_EQ(trees[1]->children[0]->properties.first(u"B"), "ff");
    EXPECT_FALSE(trees[2]->properties.contains(u"B"));
    EXPECT_EQ(trees[2]->children[0]->properties.first(u"B"), "ee");
    EXPECT_EQ(trees[2]->children[0]->children[0]->properties.first(u"W"), "ef");
    // Read again, the same trees.
    const auto again = import_problem_sgf(text);
    EXPECT_EQ(generate_problem_sgf(again.root.get(), again.width, again.height,
                                   {.settings = QVariantMap{{"disable_export_normalization", true}}}),
              text);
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

// A backslash before a line break is a soft break, read as nothing by the one reading rule of the
// suite (the games file reads "Cho\\<LF>Chikun" as "ChoChikun" too); other escapes keep their
// character; a comment's own line breaks, a last one included, come back as written.
TEST(ProblemSgfImport, SoftLineBreaksAndEscapesReadAsEverywhere) {
    const auto p = import_problem_sgf("(;PB[Cho\\\nChikun]C[one\\\ntwo \\] three\\\\\nlast line\n];B[aa]C[x\ny\n])");
    EXPECT_EQ(p.root->comment, "onetwo ] three\\\nlast line\n");
    EXPECT_EQ(*node_property(*p.root, "PB"), QStringList{"ChoChikun"});
    const QString text = generate_problem_sgf(p.root.get(), p.width, p.height,
                                              {.settings = QVariantMap{{"disable_export_normalization", true}}});
    const auto trees = eklo::shared::read_sgf_trees(text);
    ASSERT_EQ(trees.size(), 1u) << text.toStdString();
    EXPECT_EQ(trees[0]->properties.first(u"C"), "onetwo ] three\\\nlast line\n") << text.toStdString();
    EXPECT_EQ(trees[0]->properties.first(u"PB"), "ChoChikun");
    EXPECT_EQ(trees[0]->children[0]->properties.first(u"C"), "x\ny\n") << text.toStdString();
}

// A comment packed with language prefixes is read per language, in the book form (line breaks) and
// in the reader's form ("\n" as two characters); the comment box then shows one language.
TEST(ProblemSgfImport, PackedCommentsAndTitlesAreReadPerLanguage) {
    struct Case {
        const char *what;
        QString sgf;
        QString en, uk, shown_mirror;
    };
    const Case cases[] = {
        {"reader form", QStringLiteral(R"((;C[EN: Black lives\\nUK: Чорні живуть]))"), "Black lives",
         QStringLiteral("Чорні живуть"), "Black lives"},
        {"book form", QStringLiteral("(;C[EN: Black lives\nin two lines\nUK: Чорні живуть])"),
         "Black lives\nin two lines", QStringLiteral("Чорні живуть"), "Black lives\nin two lines"},
        {"Ukrainian alone", QStringLiteral("(;C[UK: Чорні живуть])"), "", QStringLiteral("Чорні живуть"),
         QStringLiteral("Чорні живуть")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = import_problem_sgf(c.sgf);
        EXPECT_EQ(p.root->comments_by_lang.get("en"), c.en);
        EXPECT_EQ(p.root->comments_by_lang.get("uk"), c.uk);
        EXPECT_EQ(p.root->comment, c.shown_mirror);
        EXPECT_EQ(shown_comment(*p.root, "uk"), c.uk);
    }
    const auto titled = import_problem_sgf(QStringLiteral("(;N[EN:Life|RU:Жизнь];B[aa]N[EN: Main line])"));
    EXPECT_EQ(titled.root->titles_by_lang.get("ru"), QStringLiteral("Жизнь"));
    EXPECT_EQ(titled.root->title, "Life");
    EXPECT_EQ(titled.root->children.front()->title, "Main line");
}

// Nothing is lost: a comment with text before its first language, a language twice or no language
// stays one text as written.
TEST(ProblemSgfImport, CommentsThatWouldLoseTextStayWhole) {
    for (const QString &comment : {QStringLiteral("Intro\nEN: a\nRU: b"), QStringLiteral("EN: a\nEN: b"),
                                   QStringLiteral("D4: the key point"), QStringLiteral("OK: fine")}) {
        SCOPED_TRACE(comment.toStdString());
        const auto p = import_problem_sgf("(;C[" + comment + "])");
        EXPECT_TRUE(p.root->comments_by_lang.empty());
        EXPECT_EQ(p.root->comment, comment);
    }
    const auto p = import_problem_sgf(QStringLiteral("(;N[Variation 1: the ladder])"));
    EXPECT_TRUE(p.root->titles_by_lang.empty());
    EXPECT_EQ(p.root->title, "Variation 1: the ladder");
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

// Each tree is mirrored on the board its own root names, as the reading core reads the size.
TEST(ProblemSgfImport, MirrorLeftToRight) {
    EXPECT_EQ(apply_symmetry_to_sgf("(;LB[aa:A][bb:B])", 1), "(;LB[sa:A][rb:B])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;AB[aa:cc])", 1), "(;AB[qa:sc])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;SZ[9]B[aa])", 1), "(;SZ[9]B[ia])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;SiZe[9]AB[cc];B[ee])", 1), "(;SZ[9]AB[gc];B[ee])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;SZ [9]AB[cc];B[ee])", 1), "(;SZ[9]AB[gc];B[ee])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;AB[pd];B[pp])\n(;SZ[9]AB[cc])", 1), "(;AB[dd];B[dp])\n(;SZ[9]AB[gc])");
    EXPECT_EQ(apply_symmetry_to_sgf("(;B[aa])", 3), "(;B[aa])");
}

// Each tree's board is its own root's SZ, else 19 x 19: never a size of another tree or of the
// problem shown before; a collection of two sizes is written back with both.
TEST(ProblemSgfImport, EachTreeIsOnTheBoardItsRootNames) {
    struct Case {
        QString text;
        std::vector<int> sizes; // of each tree
        std::vector<int> black; // stones at each tree's root
    };
    const Case cases[] = {
        {"(;AB[pd];B[pp])\n(;SZ[9])\n", {19, 9}, {1, 0}},
        {"(;SZ[19]AB[pd];B[pp]C[first])\n(;SZ[9]AB[cc];W[dd])\n", {19, 9}, {1, 1}},
        {"(;SiZe[9]AB[cc];B[ee])", {9}, {1}},
        {"(;SZ [9]AB[cc];B[ee])", {9}, {1}},
        {"(;GM[1]FF[3]PB[Old]PW[File]AB[pd][dp]AW[dd];B[pp];W[qq])", {19}, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto p = import_problem_sgf(c.text);
        std::vector<const ProblemNode *> roots{p.root.get()};
        if (c.sizes.size() > 1) {
            roots.clear();
            for (const auto &tree : p.root->children) roots.push_back(tree.get());
        }
        ASSERT_EQ(roots.size(), c.sizes.size());
        for (size_t k = 0; k < roots.size(); ++k) {
            EXPECT_EQ(roots[k]->board_state.width(), c.sizes[k]);
            EXPECT_EQ(stones(roots[k]->board_state, Color::Black), c.black[k]);
        }
        EXPECT_EQ(p.width, c.sizes.front());
        const QString text = generate_problem_sgf(p.root.get(), p.width, p.height,
                                                  {.settings = QVariantMap{{"disable_export_normalization", true}}});
        const auto trees = eklo::shared::read_sgf_trees(text);
        ASSERT_EQ(trees.size(), c.sizes.size()) << text.toStdString();
        for (size_t k = 0; k < trees.size(); ++k)
            EXPECT_EQ(trees[k]->properties.first(u"SZ"), QString::number(c.sizes[k])) << text.toStdString();
    }
}

// An open and a save change nothing: a packed comment or title nobody edited goes back as read (its
// order of languages, its line form, its lone English section, its empty sections); an edited one
// is packed anew.
TEST(ProblemSgfImport, PackedTextsNobodyEditedAreWrittenBackAsRead) {
    const QString texts[] = {
        QStringLiteral("RU: б\nEN: a"),
        QStringLiteral("EN: a"),
        QStringLiteral(R"(EN: a\\nRU: б)"), // the reader's two characters, escaped in the file
        QStringLiteral("EN: a\nRU:\nUK: в"),
    };
    for (const QString &packed : texts) {
        SCOPED_TRACE(packed.toStdString());
        const QString sgf = "(;GM[1]FF[4]SZ[19]C[" + packed + "];B[aa]N[" + packed + "])";
        const auto p = import_problem_sgf(sgf);
        ASSERT_FALSE(p.root->comments_by_lang.empty());
        const QString written = generate_problem_sgf(p.root.get(), p.width, p.height);
        EXPECT_TRUE(written.contains("C[" + packed + "]")) << written.toStdString();
        EXPECT_TRUE(written.contains("N[" + packed + "]")) << written.toStdString();
    }
    const auto p = import_problem_sgf(QStringLiteral("(;C[RU: б\nEN: a])"));
    ASSERT_TRUE(store_shown_comment(*p.root, "en", "edited"));
    EXPECT_TRUE(generate_problem_sgf(p.root.get(), p.width, p.height).contains(QStringLiteral("C[EN: edited\nRU: б]")));
}
