/*
 * Feeds SGF text to JosekiSGFParser and checks the move tree it builds. parse() keeps the tree
 * inside the parser and returns its root; get_continuations() then follows a list of moves from
 * that root and returns what comes next, while get_all_moves_at_depth() collects one level across
 * the variations. Another parse() on the same parser replaces the earlier tree. Inputs range from
 * small strings and malformed text to sample files read from the test data directory.
 */
#include "eklo_study/db/joseki_sgf_parser.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::study;

TEST(JosekiSGFParser, ContinuationsAndDepthsOfAVariationTree) {
    JosekiSGFParser parser;
    EXPECT_TRUE(parser.get_continuations({}).isEmpty());
    EXPECT_TRUE(parser.get_all_moves_at_depth(0).empty());
    parser.parse("(;GM[1]FF[4] ;B[pd] (;W[dd];B[pq]) (;W[pp];B[dd]) )");
    // Letters count from a = 1, x before y, so pd is (16, 4).
    EXPECT_EQ(parser.get_continuations({}), (QList<JosekiEntry>{{"B", 16, 4}}));
    EXPECT_EQ(parser.get_continuations({{"B", 16, 4}}), (QList<JosekiEntry>{{"W", 4, 4}, {"W", 16, 16}}));
    EXPECT_EQ(parser.get_continuations({{"B", 16, 4}, {"W", 4, 4}}), (QList<JosekiEntry>{{"B", 16, 17}}));
    // Depth is zero-based: B (16, 4) is at depth 0 and the two white replies at depth 1.
    EXPECT_EQ(parser.get_all_moves_at_depth(1), (std::set<JosekiEntry>{{"W", 4, 4}, {"W", 16, 16}}));
    // Leaving the tree at any step, or the other colour letter, matches nothing.
    EXPECT_TRUE(parser.get_continuations({{"B", 3, 3}, {"B", 16, 4}}).isEmpty());
    EXPECT_TRUE(parser.get_continuations({{"W", 16, 4}}).isEmpty());

    parser.parse("(;B[aa])");
    EXPECT_EQ(parser.get_continuations({}), (QList<JosekiEntry>{{"B", 1, 1}}));
}

TEST(JosekiSGFParser, NodeMapping) {
    struct Case {
        const char *name;
        const char *sgf;
        QList<JosekiEntry> root_moves;
        QList<JosekiEntry> after_first;
    };
    // An empty value and tt differ here: the first is stored as a move at (-1, -1), while the
    // second leaves a node that has no move and offers no continuation, so the B[dd] behind it is
    // not reached either. A node with no properties disappears, and its successor takes its place.
    const std::vector<Case> cases = {
        {"empty value is a pass", "(;FF[4];B[];W[dd])", {{"B", -1, -1}}, {{"W", 4, 4}}},
        {"tt is a node without move", "(;FF[4];B[pd];W[tt];B[dd])", {{"B", 16, 4}}, {}},
        {"B wins over W", "(;FF[4];W[dd]B[pd])", {{"B", 16, 4}}, {}},
        {"empty node dropped", "(;FF[4];;B[pd];W[dd])", {{"B", 16, 4}}, {{"W", 4, 4}}},
        {"upper-case point is no move", "(;FF[4];B[PD])", {}, {}},
        {"no game-information node", "(;B[pd];W[dd])", {{"B", 16, 4}}, {{"W", 4, 4}}},
    };
    for (const auto &c : cases) {
        JosekiSGFParser parser;
        parser.parse(c.sgf);
        EXPECT_EQ(parser.get_continuations({}), c.root_moves) << c.name;
        // front() on an empty list is undefined, so a case without a first move stops at the check
        // above.
        if (!c.root_moves.isEmpty())
            EXPECT_EQ(parser.get_continuations({c.root_moves.front()}), c.after_first) << c.name;
    }
}

TEST(JosekiSGFParser, CommentsAreFoldedAndCollapsed) {
    JosekiSGFParser parser;
    // A line break and the spaces around it become one space. The last comment ends at its first
    // unescaped bracket, so "a]b" yields "a" and the rest is ignored.
    const JosekiNode *root = parser.parse(
        "(;GM[1]C[Star point\n   joseki]\n;B[dd]C[line one\r\nline two];W[fc]C[a]b])");
    EXPECT_EQ(root->comment, "Star point joseki");
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->comment, "line one line two");
    EXPECT_EQ(root->children[0]->children[0]->comment, "a");
}

TEST(JosekiSGFParser, TextThatIsNotSgfGivesAnEmptyRoot) {
    JosekiSGFParser parser;
    // Callers may dereference the result without a null check, even for empty or unbalanced text.
    for (const char *text : {"", "not sgf at all", "(((", ")B[dd]"}) {
        const JosekiNode *root = parser.parse(text);
        ASSERT_NE(root, nullptr) << text;
        EXPECT_TRUE(parser.get_continuations({}).isEmpty()) << text;
    }
}

TEST(JosekiSGFParser, ReadsFilesOfOtherPrograms) {
    // The style of a common SGF editor: header on its own lines, variations indented, AP and
    // CA in the root, comments with line breaks.
    const char *editor_style = "(;FF[4]CA[UTF-8]AP[CGoban:3]ST[2]\nRU[Japanese]SZ[19]KM[6.50]\n"
                               "GN[3-4 point joseki]C[Small knight approach]\n"
                               ";B[qd]\n(;W[oc]C[Low approach]\n;B[pc];W[nc]\n)\n(;W[pf]\n;B[nd])\n)\n";
    JosekiSGFParser parser;
    EXPECT_EQ(parser.parse(editor_style)->comment, "Small knight approach");
    EXPECT_EQ(parser.get_continuations({{"B", 17, 4}}), (QList<JosekiEntry>{{"W", 15, 3}, {"W", 16, 6}}));
    EXPECT_EQ(parser.get_continuations({{"B", 17, 4}, {"W", 15, 3}, {"B", 16, 3}}), (QList<JosekiEntry>{{"W", 14, 3}}));
    // A server-style record on one line with a collection of two trees.
    parser.parse("(;GM[1]SZ[19];B[dd];W[fc])(;GM[1]SZ[19];B[pd])");
    // The first moves of both trees hang below one root, in the order of the text.
    EXPECT_EQ(parser.get_continuations({}), (QList<JosekiEntry>{{"B", 4, 4}, {"B", 16, 4}}));
}

// All nodes form one chain of 100000 levels, so code that recursed once per node, in reading,
// searching or destroying the tree, could run out of stack. The last index, 99999, is odd, which
// makes the deepest move W[dd].
TEST(JosekiSGFParser, AVeryLongLineIsReadAndFreed) {
    QString sgf = "(;GM[1]";
    for (int i = 0; i < 100000; ++i) sgf += i % 2 ? ";W[dd]" : ";B[pp]";
    sgf += ")";
    JosekiSGFParser parser;
    parser.parse(sgf);
    EXPECT_EQ(parser.get_all_moves_at_depth(99999), (std::set<JosekiEntry>{{"W", 4, 4}}));
}

namespace {
// A file that cannot be opened gives a null string. It parses to an empty root, so the tests fail
// on their expectations instead of crashing.
QString data_file(const char *name) {
    QFile file(QString::fromUtf8(EKLO_TEST_DATA_DIR) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

TEST(JosekiSGFParser, FilesWrittenByEditors) {
    JosekiSGFParser parser;
    // One line per node, CRLF inside a comment, FF[3] header node with PL.
    const JosekiNode *root = parser.parse(data_file("cgoban_style_joseki.sgf"));
    EXPECT_EQ(root->comment, "Invasion under the star point");
    EXPECT_EQ(parser.get_continuations({{"B", 16, 4}}), (QList<JosekiEntry>{{"W", 17, 3}}));
    EXPECT_EQ(parser.get_continuations({{"B", 16, 4}, {"W", 17, 3}}), (QList<JosekiEntry>{{"B", 17, 4}, {"B", 16, 3}}));
    // Depth 7 is the eighth move of a line, hence White's.
    EXPECT_EQ(parser.get_all_moves_at_depth(7), (std::set<JosekiEntry>{{"W", 14, 3}}));
    // Variations after a move, a pass written as tt (no move).
    parser.parse(data_file("sabaki_style_joseki.sgf"));
    EXPECT_EQ(parser.get_continuations({{"B", 17, 4}, {"W", 15, 3}}), (QList<JosekiEntry>{{"B", 13, 3}, {"B", 16, 3}}));
    EXPECT_EQ(parser.get_continuations({{"B", 17, 4}, {"W", 15, 3}, {"B", 16, 3}}), (QList<JosekiEntry>{{"W", 14, 3}}));
    EXPECT_EQ(parser.root->comment, "3-4 point, small knight approach");
}
