/*
 * Checks the reader's SGF parser on short literal texts, from blank input through raw-text scans,
 * properties and variations to very deep and very long games. Expected lines are written as
 * compact strings such as "Baa1 Wbb2", and variations as "1: Baa1 Wbb2", so a single comparison
 * covers colour, point, number and order. Two helpers produce these strings, and a change to their
 * format touches the expectations of most tests that look at moves.
 */
#include "eklo_reader/sgf/sgf_parser.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

// Writes colour, point and number without separators. A pass has an empty point, so a white pass
// as second move reads "W2".
QString line_text(const QList<SgfMove> &moves) {
    QStringList parts;
    for (const SgfMove &m : moves) parts << QStringLiteral("%1%2%3").arg(m.color, m.point).arg(m.number);
    return parts.join(u' ');
}

QStringList variation_texts(const SgfParseResult &r) {
    QStringList out;
    for (const SgfVariation &v : r.variations) {
        // Checked in the helper, so each test that compares variations also confirms that the
        // lines start at the beginning of the game.
        EXPECT_EQ(v.start_move, 0);
        out << QStringLiteral("%1: %2").arg(v.number).arg(line_text(v.moves));
    }
    return out;
}

} // namespace

// None of these texts yields a tree, so the root is null, while the size of 19 and the start
// number of 1 come from the scans' defaults.
TEST(ReaderSgfParser, BlankAndUnreadableTextGiveTheDefaults) {
    for (const QString &text : {QString(), QStringLiteral("  \n\t "), QStringLiteral("()"), QStringLiteral("(abc)")}) {
        const SgfParseResult r = SGFParser().parse(text);
        EXPECT_EQ(r.size, 19) << text.toStdString();
        EXPECT_TRUE(r.black_stones.isEmpty() && r.white_stones.isEmpty() && r.marks.isEmpty());
        EXPECT_TRUE(r.moves.isEmpty() && r.variations.isEmpty() && r.comments.isEmpty());
        EXPECT_EQ(r.move_number_start, 1);
        EXPECT_EQ(r.root, nullptr);
    }
}

TEST(ReaderSgfParser, SizeStonesAndMarksComeFromTheRawText) {
    // Stones are given as points joined by blanks, in the order of the text; an empty string
    // stands for no stones.
    struct Case {
        const char *sgf;
        int size;
        const char *black;
        const char *white;
    } cases[] = {
        {"(;SZ[13])", 13, "", ""},
        {"(;SZ[19:13])", 19, "", ""},
        {"(;GM[1])", 19, "", ""},
        {"(;AB[aa][bb]AW[cc])", 19, "aa bb", "cc"},
        {"(;AB[aa] [bb])", 19, "aa", ""},
        {"(;AB[aa:cc])", 19, "", ""},
        {"(;AB[AA][bb]AB[dd])", 19, "dd", ""},                   // the first run of the right shape counts
        {"(;SZ[9];C[AB[ee] in a comment];AB[ff])", 9, "ee", ""}, // comments are scanned too
    };
    for (const Case &c : cases) {
        const SgfParseResult r = SGFParser().parse(QString::fromUtf8(c.sgf));
        EXPECT_EQ(r.size, c.size) << c.sgf;
        EXPECT_EQ(r.black_stones.join(u' '), QString::fromUtf8(c.black)) << c.sgf;
        EXPECT_EQ(r.white_stones.join(u' '), QString::fromUtf8(c.white)) << c.sgf;
    }
    // The blank ends the root's AB too.
    const SgfParseResult blank = SGFParser().parse(QStringLiteral("(;AB[aa] [bb])"));
    EXPECT_EQ(blank.root->properties.value(u"AB"), QStringList{"aa"});

    const SgfParseResult marks = SGFParser().parse(
        QStringLiteral("(;TR[aa][bb]SQ[cc];TR[dd]LB[ee:A][ff:long label]CR[gg:hh]MA[])"));
    // One entry for TR, one for SQ and one for each of the two labels. CR[gg:hh] and MA[] do not
    // have the two-letter shape and add nothing.
    ASSERT_EQ(marks.marks.size(), 4);
    EXPECT_EQ(marks.marks[0].type, "TR");
    // The points of both nodes are gathered in one entry.
    EXPECT_EQ(marks.marks[0].points, (QStringList{"aa", "bb", "dd"}));
    EXPECT_EQ(marks.marks[1].type, "SQ");
    EXPECT_EQ(marks.marks[2].type, "LB");
    EXPECT_EQ(marks.marks[2].points, QStringList{"ee"});
    EXPECT_EQ(marks.marks[2].label, "A");
    EXPECT_EQ(marks.marks[3].label, "long label");
}

TEST(ReaderSgfParser, MoveNumberStartPrefersTheRoot) {
    EXPECT_EQ(SGFParser().parse("(;MN[5];B[aa])").move_number_start, 5);
    // Zero is not taken as a start number; the result is the default of 1.
    EXPECT_EQ(SGFParser().parse("(;MN[0];B[aa])").move_number_start, 1);
    // The root has no MN here, so the one found later in the text counts.
    EXPECT_EQ(SGFParser().parse("(;SZ[9];B[aa];W[bb]MN[7])").move_number_start, 7);
    // The root's MN is no number, so the scanned 7 is kept.
    EXPECT_EQ(SGFParser().parse("(;MN[x];B[aa]MN[7])").move_number_start, 7);
    // Both values are usable, and the root's wins.
    EXPECT_EQ(SGFParser().parse("(;MN[3];B[aa]MN[7])").move_number_start, 3);
}

TEST(ReaderSgfParser, PropertiesFollowTheirNamesDirectly) {
    const auto props = SGFParser::parse_properties(u"B[aa] C[a \\] b\\\\ c]  AB[cc][dd]XY TR [ee] AB[ff]");
    EXPECT_EQ(props.value(u"B"), QStringList{"aa"});
    EXPECT_EQ(props.value(u"C"), QStringList{"a ] b\\ c"});
    EXPECT_EQ(props.value(u"AB"), (QStringList{"cc", "dd", "ff"}));
    EXPECT_FALSE(props.contains(u"XY"));
    EXPECT_FALSE(props.contains(u"TR"));
    // A value that is never closed runs to the end of the text instead of being lost.
    EXPECT_EQ(SGFParser::parse_properties(u"C[open value").value(u"C"), QStringList{"open value"});
    // A backslash before a line break removes both (a soft line break).
    EXPECT_EQ(SGFParser::parse_properties(u"C[line\\\nbreak]").value(u"C"), QStringList{"linebreak"});

    // A move written with a blank is no move; a bracket escaped in a comment does not end the node.
    const SgfParseResult r = SGFParser().parse(QStringLiteral("(;SZ[9];B [aa];C[x\\]y;z]W[bb])"));
    // The black move is dropped, so the white one is numbered 1.
    EXPECT_EQ(line_text(r.moves), "Wbb1");
    ASSERT_EQ(r.comments.size(), 1);
    EXPECT_EQ(r.comments[0].text, "x]y;z");
    // The node holds both colours, and the black move is the one taken.
    EXPECT_EQ(SGFParser().parse("(;B[aa]W[bb])").moves.first().color, "B");
}

TEST(ReaderSgfParser, VariationsAreListedBranchByBranch) {
    // The main line and the variations are written in the format of the two helpers. Where
    // branches are nested, the order matters: sub-branches come before the line that leads to
    // them.
    struct Case {
        const char *sgf;
        const char *main;
        QStringList variations;
    } cases[] = {
        {"(;SZ[9];B[aa](;W[bb];B[cc])(;W[dd]))", "Baa1", {"1: Baa1 Wbb2 Bcc3", "2: Baa1 Wdd2"}},
        {"(;C[root](;B[aa])(;B[bb]))", "Baa1", {"1: Bbb1"}},
        {"(;SZ[9];B[aa](;W[bb](;B[cc])(;B[dd]))(;W[ee]))",
         "Baa1",
         {"1: Baa1 Wbb2 Bcc3", "2: Baa1 Wbb2 Bdd3", "3: Baa1 Wbb2", "4: Baa1 Wee2"}},
        {"(;(;B[aa](;W[bb])(;W[cc]))(;B[dd]))", "Baa1 Wbb2", {"1: Baa1 Wcc2", "2: Baa1", "3: Bdd1"}},
        {"(;B[aa];W[];B[cc])", "Baa1 W2 Bcc3", {}},
        // The root of a split at the top is not walked: its move is not collected.
        {"(;B[aa](;W[bb])(;W[cc]))", "Wbb1", {"1: Wcc1"}},
        // A node after a sub-tree becomes a further child of the node before it.
        {"(;SZ[9];B[aa](;W[bb]);W[cc])", "Baa1", {"1: Baa1 Wbb2", "2: Baa1 Wcc2"}},
        // Only the first game tree of a collection.
        {"(;B[aa])(;B[bb])", "Baa1", {}},
    };
    for (const Case &c : cases) {
        const SgfParseResult r = SGFParser().parse(QString::fromUtf8(c.sgf));
        EXPECT_EQ(line_text(r.moves), QString::fromUtf8(c.main)) << c.sgf;
        EXPECT_EQ(variation_texts(r), c.variations) << c.sgf;
    }
    // The root splits directly and is not walked, so its comment is missing from the list although
    // the tree still holds it.
    const SgfParseResult root_comment = SGFParser().parse("(;C[root](;B[aa])(;B[bb]))");
    EXPECT_TRUE(root_comment.comments.isEmpty());
}

TEST(ReaderSgfParser, CommentsCarryTheirLineCountAndLanguage) {
    // The literal puts two backslashes and an n into the SGF text. Reading the value leaves one
    // backslash and an n between the two language parts, and the Russian part is then chosen from
    // them.
    const SgfParseResult r = SGFParser(QStringLiteral("ru"))
                                 .parse(QStringLiteral(
                                     "(;C[start];B[aa]C[EN: black\\\\nRU: чёрные](;W[bb]C[w])(;W[cc]))"));
    // The comments of the nodes before the split appear once, although both variations pass
    // through these nodes.
    ASSERT_EQ(r.comments.size(), 3);
    // The count is 0 because no move has been made at the root.
    EXPECT_EQ(r.comments[0].move_number, 0);
    EXPECT_EQ(r.comments[0].text, "start");
    EXPECT_EQ(r.comments[1].move_number, 1);
    EXPECT_EQ(r.comments[1].text, QStringLiteral("чёрные"));
    EXPECT_EQ(r.comments[2].move_number, 2);

    // An empty comment is a comment with an empty text.
    const SgfParseResult empty = SGFParser().parse(QStringLiteral("(;C[];B[aa]C[];W[bb])"));
    // Two nodes have a C property, if an empty one; the third has none and gives no comment.
    ASSERT_EQ(empty.comments.size(), 2);
    EXPECT_EQ(empty.comments[1].move_number, 1);
    EXPECT_EQ(empty.comments[1].text, "");
}

TEST(ReaderSgfParser, TextThatIsNoTreeIsReadLinearly) {
    // There are no parentheses, so the nodes are chained one below the other: SZ at the root, then
    // B, then W.
    const SgfParseResult r = SGFParser().parse(QStringLiteral(";SZ[9];B[aa];W[bb]"));
    ASSERT_NE(r.root, nullptr);
    EXPECT_EQ(r.root->properties.value(u"SZ"), QStringList{"9"});
    EXPECT_EQ(line_text(r.moves), "Baa1 Wbb2");
    ASSERT_EQ(r.root->children.size(), 1u);
    EXPECT_TRUE(r.root->children[0]->children[0]->children.empty());

    // Variations after such a line stay variations.
    const SgfParseResult branched = SGFParser().parse(QStringLiteral(";SZ[9];B[aa](;W[bb])(;W[cc])"));
    // The linear part gives the root a single child, and the branching sits below that child.
    ASSERT_EQ(branched.root->children.size(), 1u);
    EXPECT_EQ(branched.root->children[0]->children.size(), 2u);
    EXPECT_EQ(line_text(branched.moves), "Baa1");
    EXPECT_EQ(variation_texts(branched), (QStringList{"1: Baa1 Wbb2", "2: Baa1 Wcc2"}));
}

TEST(ReaderSgfParser, DeepNestingAndLongLinesAreSafe) {
    // Nesting beyond the supported depth falls back to the linear reading.
    QString deep = QStringLiteral("(;SZ[19]");
    // The parentheses are never closed and go five levels past the limit.
    for (int k = 0; k < MAX_TREE_DEPTH + 5; ++k) deep += QStringLiteral("(;B[aa]");
    const SgfParseResult r = SGFParser().parse(deep);
    ASSERT_NE(r.root, nullptr);
    // The whole text ends up in one node, so the 10,005 moves become values of a single B
    // property.
    EXPECT_TRUE(r.root->children.empty());
    EXPECT_EQ(r.root->properties.value(u"B").size(), MAX_TREE_DEPTH + 5);

    // Closed, the outer pair of parentheses is dropped first, so the nodes before the nesting are pieces.
    QString closed = QStringLiteral("(;SZ[19];C[x]");
    for (int k = 0; k < MAX_TREE_DEPTH + 5; ++k) closed += QStringLiteral("(;B[aa]");
    closed += QString(MAX_TREE_DEPTH + 5, u')') + u')';
    const SgfParseResult pieces = SGFParser().parse(closed);
    ASSERT_NE(pieces.root, nullptr);
    EXPECT_EQ(pieces.root->properties.names(), QStringList{"SZ"});
    ASSERT_EQ(pieces.root->children.size(), 1u);
    // The second piece starts at C[x] and takes in all that follows, so it holds the 10,005 values
    // while the root keeps just SZ.
    EXPECT_EQ(pieces.root->children[0]->properties.value(u"B").size(), MAX_TREE_DEPTH + 5);

    // 3,000 levels are below the limit, so a real tree is built. Each level is the only child of
    // the one above, which makes the nesting one unbranched line.
    QString nested = QStringLiteral("(;SZ[19]");
    for (int k = 0; k < 3000; ++k) nested += k % 2 ? QStringLiteral("(;W[bb]") : QStringLiteral("(;B[aa]");
    EXPECT_EQ(SGFParser().parse(nested).moves.size(), 3000);

    // A chain of 20,000 nodes in one game tree; it is read, walked and finally destroyed here, so
    // none of these steps may need call stack for each node.
    QString game = QStringLiteral("(;SZ[19]");
    for (int k = 0; k < 20000; ++k) game += k % 2 ? QStringLiteral(";W[bb]") : QStringLiteral(";B[aa]");
    game += u')';
    const SgfParseResult long_game = SGFParser().parse(game);
    EXPECT_EQ(long_game.moves.size(), 20000);
    EXPECT_EQ(long_game.moves.last().number, 20000);
}

// The text has three variations, so 4 and -1 are out of range and give an empty list. The last
// check uses a text without variations, where the number 3 still gives the main line.
TEST(ReaderSgfParser, VariationMovesByNumber) {
    const QString sgf = QStringLiteral("(;SZ[9];B[aa](;W[bb])(;W[cc])(;W[dd]))");
    const SGFParser parser;
    EXPECT_EQ(line_text(parser.get_variation_moves(sgf, 0)), "Baa1");
    EXPECT_EQ(line_text(parser.get_variation_moves(sgf, 2)), "Baa1 Wcc2");
    EXPECT_TRUE(parser.get_variation_moves(sgf, 4).isEmpty());
    EXPECT_TRUE(parser.get_variation_moves(sgf, -1).isEmpty());
    EXPECT_EQ(line_text(parser.get_variation_moves("(;B[aa];W[bb])", 3)), "Baa1 Wbb2");
}
