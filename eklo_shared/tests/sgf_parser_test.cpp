/*
 * Covers the path from SGF bytes to a tree and back: decoding by charset, parsing to nodes, the
 * summary of moves, variations, comments and marks drawn from them, and writing to text or file.
 * Most tests parse short literals; others read fixtures from the test data folder. The recurring
 * proof is a round trip, where a written tree is parsed again and must match. The tests share only
 * the small helpers below and keep no state between them.
 */
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::shared;

namespace {

// Already decoded text. Tests about the decoding itself take fixture_bytes instead, so that they
// can see or alter the raw bytes.
QString fixture(const char *name) { return read_sgf_file(QDir(EKLO_TEST_DATA_DIR).filePath(name)); }

QByteArray fixture_bytes(const char *name) {
    QFile f(QDir(EKLO_TEST_DATA_DIR).filePath(name));
    // A fatal assertion cannot be used in a function that returns a value, so a missing file marks
    // the test failed and goes on with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Null when the text holds no node, so callers assert the result before following it.
std::unique_ptr<SGFNode> tree(const QString &text) { return SGFParser().parse_tree(text); }

// The main line as "B:pd W:dp ..." for compact comparisons.
QString line_text(const QList<SgfMove> &moves) {
    // A pass keeps its empty place: B[] as the first move gives "B::1". The two-argument arg()
    // fills %1 and %2 in one go, which leaves %3 for the number.
    QStringList out;
    for (const SgfMove &m : moves) out << QStringLiteral("%1:%2:%3").arg(m.color, m.point).arg(m.number);
    return out.join(u' ');
}

// Trees are equal when properties and children match all the way down.
bool same_tree(const SGFNode &a, const SGFNode &b) {
    // An explicit stack replaces recursion, because the trees compared here can be tens of
    // thousands of levels deep.
    std::vector<std::pair<const SGFNode *, const SGFNode *>> stack{{&a, &b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!(x->properties == y->properties) || x->children.size() != y->children.size()) return false;
        for (size_t k = 0; k < x->children.size(); ++k) {
            // Parent links are checked on the first tree only, so pass the tree whose links matter
            // as the first argument.
            if (x->children[k]->parent != x) return false;
            stack.emplace_back(x->children[k].get(), y->children[k].get());
        }
    }
    return true;
}

} // namespace

TEST(SGFParser, TreeShapeOfRecordWithVariations) {
    const auto root = tree(fixture("game_with_variations.sgf"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->properties.first(u"PB"), "Black");
    EXPECT_EQ(root->properties.names(), (QStringList{"FF", "GM", "CA", "SZ", "PB", "PW", "KM"}));
    ASSERT_EQ(root->children.size(), 1u);
    // Valid only after the size check above; the root has one child, and White's reply under it is
    // where the record forks.
    const SGFNode *w = root->children[0]->children[0].get();
    EXPECT_EQ(w->properties.first(u"W"), "dp");
    ASSERT_EQ(w->children.size(), 3u);
    EXPECT_EQ(w->children[0]->properties.first(u"B"), "pp");
    EXPECT_EQ(w->children[0]->children[0]->properties.first(u"C"), "Main line");
    EXPECT_EQ(w->children[1]->properties.first(u"C"), "EN: Variation one\nRU: Вариант один");
    EXPECT_EQ(w->children[2]->properties.first(u"N"), "Third");
    EXPECT_EQ(w->children[2]->parent, w);
    EXPECT_EQ(root->parent, nullptr);
}

// The parser's language affects only which section of a comment is returned: the same fixture
// gives the Russian text for "ru" and falls back to English for "uk".
TEST(SGFParser, ParseSummaryKeys) {
    SGFParser parser("ru");
    const SgfParseResult r = parser.parse(fixture("game_with_variations.sgf"));
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.size, 19);
    EXPECT_EQ(r.move_number_start, 1);
    EXPECT_EQ(line_text(r.moves), "B:pd:1 W:dp:2 B:pp:3 W:dd:4");
    ASSERT_EQ(r.variations.size(), 2);
    EXPECT_EQ(r.variations[0].number, 1);
    // A variation is a full line from the start of the game, not just its branch: the two moves
    // before the fork are repeated and the numbers run on from them.
    EXPECT_EQ(line_text(r.variations[0].moves), "B:pd:1 W:dp:2 B:dc:3 W:ce:4");
    EXPECT_EQ(line_text(r.variations[1].moves), "B:pd:1 W:dp:2 B:qq:3");
    ASSERT_EQ(r.comments.size(), 3);
    EXPECT_EQ(r.comments[0].move_number, 1);
    EXPECT_EQ(r.comments[0].text, "Opening move");
    EXPECT_EQ(r.comments[2].text, "Вариант один"); // the parser's language
    EXPECT_EQ(SGFParser("uk").parse(fixture("game_with_variations.sgf")).comments[2].text, "Variation one");

    const SgfParseResult h = parser.parse(fixture("handicap.sgf"));
    EXPECT_EQ(h.black_stones, (QStringList{"dd", "pd", "dp", "pp"}));
    // Handicap stones are setup, so they are missing from the moves and White's first stone is
    // number 1.
    EXPECT_EQ(line_text(h.moves), "W:qf:1 B:nc:2");
    const SgfParseResult rect = parser.parse(fixture("rectangular_board.sgf"));
    // For a board that is not square, size holds the width.
    EXPECT_EQ(rect.size, 13);
    EXPECT_EQ(rect.black_stones, (QStringList{"aa", "ab", "ba", "bb", "ca", "cb"}));
    EXPECT_EQ(rect.white_stones, (QStringList{"mg"}));
}

// Variations come out depth first: in the third row the inner fork's B[dd] line precedes the outer
// W[ee] line. In the last row B[cc] and W[dd] share a node, and just the black move is counted.
TEST(SGFParser, VariationLinesFollowTheFirstChild) {
    struct Case {
        const char *sgf;
        const char *main;
        QStringList variations;
        int comments;
    } cases[] = {
        {"(;SZ[9];B[aa](;W[bb];B[cc])(;W[dd]))", "B:aa:1 W:bb:2 B:cc:3", {"B:aa:1 W:dd:2"}, 0},
        {"(;SZ[9]C[root](;B[aa])(;B[bb]))", "B:aa:1", {"B:bb:1"}, 1},
        {"(;SZ[9];B[aa](;W[bb](;B[cc])(;B[dd]))(;W[ee]))",
         "B:aa:1 W:bb:2 B:cc:3",
         {"B:aa:1 W:bb:2 B:dd:3", "B:aa:1 W:ee:2"},
         0},
        {"(;C[start];B[aa]C[one];W[bb];B[cc]W[dd])", "B:aa:1 W:bb:2 B:cc:3", {}, 2},
    };
    for (const Case &c : cases) {
        const SgfParseResult r = SGFParser().parse(c.sgf);
        EXPECT_EQ(line_text(r.moves), c.main) << c.sgf;
        QStringList variations;
        for (const SgfVariation &v : r.variations) variations << line_text(v.moves);
        EXPECT_EQ(variations, c.variations) << c.sgf;
        EXPECT_EQ(r.comments.size(), c.comments) << c.sgf;
    }
    const SgfParseResult r = SGFParser().parse("(;C[start];B[aa]C[one])");
    // A comment carries the number of the last move played up to its node, so one on a root
    // without a move has 0.
    EXPECT_EQ(r.comments[0].move_number, 0);
    EXPECT_EQ(r.comments[1].move_number, 1);
}

TEST(SGFParser, EscapesPassesAndMarks) {
    const SgfParseResult r = SGFParser().parse(fixture("escapes_and_passes.sgf"));
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.root->properties.first(u"C"), "a ] bracket, a \\ backslash: and colon");
    EXPECT_EQ(line_text(r.moves), "B::1 W:tt:2 B:aa:3");
    ASSERT_EQ(r.marks.size(), 2);
    EXPECT_EQ(r.marks[0].type, "LB");
    EXPECT_EQ(r.marks[0].points, QStringList{"aa"});
    // The label is what follows the colon, with its escaped bracket already resolved.
    EXPECT_EQ(r.marks[0].label, "x]y");
    // The difference keeps a pass apart from a missing move: first() gives a null string when the
    // property is not there.
    EXPECT_FALSE(r.root->children[0]->properties.first(u"B").isNull()); // "" is a value, not none
    EXPECT_TRUE(r.root->children[0]->properties.first(u"B").isEmpty());
}

TEST(SGFParser, FallbackMergingAndDroppedProperties) {
    // Rows with damaged or old-style text state how many nodes the first-child chain has, which
    // tells a flat reading from a tree. For "B[aa](;W[bb])" it is 2: the parenthesis is passed
    // over and W[bb] follows B[aa].
    struct Case {
        const char *name;
        QString sgf;
        int nodes;        // along the first-child chain
        QString property; // of the root
        QStringList values;
    } cases[] = {
        {"repeated identifiers merge", "(;TR[aa]SQ[bb]TR[cc]AB[dd] AB [ee:ff])", 1, "TR", {"aa", "cc"}},
        {"repeated identifiers keep order", "(;TR[aa]SQ[bb]TR[cc]AB[dd] AB [ee:ff])", 1, "AB", {"dd", "ee:ff"}},
        {"property without value dropped", "(;SZ[9]XX;B[aa])", 2, "XX", {}},
        {"old long identifiers", "(;AddBlack[aa][bb]CoPyright[me])", 1, "AB", {"aa", "bb"}},
        {"flat reading without parentheses", ";B[aa];W[bb]C[no parentheses]", 2, "B", {"aa"}},
        {"flat reading is one line of nodes", "B[aa](;W[bb])", 2, "B", {"aa"}},
        {"property text after a variation is a node of its own", "(;SZ[9](;B[aa])W[bb](;W[cc]))", 2, "SZ", {"9"}},
        {"leading plain text before the tree", "Game 1, round 2\n(;SZ[9](;B[aa])(;B[bb]))", 2, "SZ", {"9"}},
        {"unclosed tree ends with the text", "(;SZ[9];B[aa];W[bb](;B[cc]C[never closed", 4, "SZ", {"9"}},
        {"property text right after the parenthesis is a node", "(B[aa];W[bb])", 2, "B", {"aa"}},
        {"nested open before root", "((;B[aa];W[bb]))", 2, "B", {"aa"}},
        {"stray text is skipped", "(;SZ[9] junk ;B[aa] ;W[bb] ) trailing", 3, "SZ", {"9"}},
        {"blanks between values", "(;AB[aa] [bb]\r\n[cc])", 1, "AB", {"aa", "bb", "cc"}},
    };
    for (const Case &c : cases) {
        const auto root = tree(c.sgf);
        ASSERT_TRUE(root) << c.name;
        int nodes = 0;
        for (const SGFNode *n = root.get(); n; n = n->children.empty() ? nullptr : n->children[0].get()) ++nodes;
        EXPECT_EQ(nodes, c.nodes) << c.name;
        // An absent property gives an empty list, which is how the row with XX shows that a name
        // without a value was dropped.
        EXPECT_EQ(root->properties.value(c.property), c.values) << c.name;
    }
    // With this option a parenthesis followed directly by a move opens a variation, so B[aa] and
    // W[bb] become two children of the root.
    SgfReadOptions fix;
    fix.implicit_move_nodes = true;
    const auto fixed = SGFParser().parse_tree(u"(;SZ[9](B[aa])(W[bb]))", fix);
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->children.size(), 2u);
    EXPECT_EQ(fixed->children[1]->properties.first(u"W"), "bb");
}

// The board is the first game tree's root SZ as the reading core reads it: an old long name and a
// blank before the value are that SZ; an SZ of a later game tree or of a comment is none.
TEST(SGFParser, TheBoardSizeIsTheFirstRootsSz) {
    const struct {
        const char *sgf;
        int size;
    } cases[] = {
        {"(;SiZe[9]AB[cc];B[ee])", 9},
        {"(;SZ [9]AB[cc];B[ee])", 9},
        {"(;SZ[13:9]AB[cc])", 13},
        {"(;AB[pd];B[pp])(;SZ[9])", 19},
        {"(;C[SZ[9]]AB[pd])", 19},
        {"(;AB[pd];SZ[9]B[pp])", 19},
        {"SZ[9]AB[cc]", 9}, // nodes without a parenthesis
    };
    // Three readers must agree on the size: the full parse, the scan of the bare text and the
    // look-up on the finished root. SZ[13:9] gives 13, the width.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sgf);
        const SgfParseResult r = SGFParser().parse(QString::fromLatin1(c.sgf));
        ASSERT_TRUE(r.root);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(first_sgf_size(QString::fromLatin1(c.sgf)), c.size);
        EXPECT_EQ(lenient_sgf_size(*r.root).first, c.size);
    }
}

// With no root the summary still holds usable values: size 19, first move number 1 and empty
// lists. A lone byte order mark and a value without a name count as no node too.
TEST(SGFParser, BlankOrUnreadableTextGivesNoRoot) {
    for (const QString &text : {QString(), QString("  \r\n\t"), QString("just words"), QString("()"),
                                QString("[only a value]"), QString(QChar(0xFEFF))}) {
        const SgfParseResult r = SGFParser().parse(text);
        EXPECT_FALSE(r.root) << text.toStdString();
        EXPECT_EQ(r.size, 19);
        EXPECT_EQ(r.move_number_start, 1);
        EXPECT_TRUE(r.moves.isEmpty());
        EXPECT_TRUE(r.variations.isEmpty());
    }
}

TEST(SGFParser, CollectionsCrlfAndDialect) {
    // parse_collection returns the game trees in text order, while parse on the same text stops at
    // the first.
    const auto roots = SGFParser().parse_collection(fixture("two_game_trees.sgf"));
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1]->properties.first(u"GN"), "second");
    EXPECT_EQ(SGFParser().parse(fixture("two_game_trees.sgf")).root->properties.first(u"GN"), "first");
    // A damaged tree of a collection is read flat on its own; the others keep their shape.
    const auto mixed = SGFParser().parse_collection(u"(;GN[a](;B[aa])(;B[bb]))\n(B[cc];W[dd])\n(;GN[c])");
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0]->children.size(), 2u);
    EXPECT_EQ(mixed[1]->properties.first(u"B"), "cc");
    EXPECT_EQ(mixed[1]->children[0]->properties.first(u"W"), "dd");
    EXPECT_EQ(mixed[2]->properties.first(u"GN"), "c");

    const SgfParseResult crlf = SGFParser().parse(fixture("crlf_line_ends.sgf"));
    ASSERT_TRUE(crlf.root);
    EXPECT_EQ(crlf.size, 9);
    EXPECT_EQ(line_text(crlf.moves), "B:ee:1 W:cc:2");
    // The line break inside a comment is kept as CR and LF; it is not reduced to one character.
    EXPECT_EQ(crlf.root->properties.first(u"C"), "line one\r\nline two");

    const SgfParseResult dialect = SGFParser().parse(fixture("dialect_properties.sgf"));
    ASSERT_TRUE(dialect.root);
    EXPECT_EQ(dialect.move_number_start, 5);
    const SGFNode *b = dialect.root->children[0]->children[0]->children[0].get();
    EXPECT_EQ(b->properties.first(u"EKFR"), "1");
    EXPECT_EQ(b->properties.first(u"EKDS"), "task 1.dgr:0123abcdef");
    EXPECT_EQ(b->children[0]->properties.first(u"EKST"), "7");
    // Property names the parser has no special use for here have to come through writing with
    // name, value and order intact.
    const QString written = write_sgf(*dialect.root);
    EXPECT_TRUE(written.contains("EKDS[task 1.dgr:0123abcdef]"));
    EXPECT_TRUE(written.contains("N[Continuation]EKST[7]AE[cc]"));
}

TEST(SGFParser, VariationLinesStayWithinTheMoveBudget) {
    // A main line that branches at every move: each variation repeats the line before it.
    QString text = "(;SZ[19]";
    // A pass of the loop adds one level: B[aa] with the child W[bb] and the next level beside it.
    // The main line is thus two moves, and the variations have 3, 4, 5 and so on up to 3001, about
    // 4.5 million moves if none were cut.
    for (int k = 0; k < 3000; ++k) text += "(;B[aa](;W[bb])";
    SGFParser parser;
    // The budget counts the moves of the variations added together. Lengths from 3 upward reach
    // 4947 after 97 lines, and the next line of 100 would pass 5000.
    parser.max_variation_moves = 5000;
    const SgfParseResult r = parser.parse(text);
    EXPECT_TRUE(r.variations_truncated);
    qsizetype total = 0;
    for (const SgfVariation &v : r.variations) total += v.moves.size();
    EXPECT_LE(total, 5000);
    EXPECT_EQ(r.moves.size(), 2);
    // Guards against a cut that keeps the limit by dropping nearly everything.
    EXPECT_GT(r.variations.size(), 10);
    EXPECT_FALSE(SGFParser().parse(fixture("game_with_variations.sgf")).variations_truncated);
}

TEST(SGFParser, SharedPropertyListsCopyOnWrite) {
    // Nodes with the same single move share one property list until one of them changes.
    const auto root = tree("(;SZ[9];B[ee];W[cc];B[ee])");
    // First and third hold the same move B[ee], so they are the pair that may share a list.
    SGFNode *first = root->children[0].get();
    SGFNode *third = first->children[0]->children[0].get();
    EXPECT_EQ(first->properties, third->properties);
    first->properties.append("C", QString("changed"));
    // Writes through the pointer from find(), the second way to change a list; it must detach just
    // as append does, or both nodes would show the change.
    third->properties.find(u"B")->first() = "aa";
    EXPECT_EQ(write_sgf(*root), "(;SZ[9];B[ee]C[changed];W[cc];B[aa])");
    // A fresh parse of the same text must show none of the edits made above.
    EXPECT_EQ(write_sgf(*SGFParser().parse_tree(u"(;SZ[9];B[ee];W[cc];B[ee])")), "(;SZ[9];B[ee];W[cc];B[ee])");
}

TEST(SGFParser, SharedValueListsCopyOnWrite) {
    // Moves beside comments share their value lists until one of them changes.
    const auto root = tree("(;SZ[9];B[ee]C[one]LB[cc:A];W[dd]C[two];B[ee]C[three]LB[cc:A])");
    SGFNode *first = root->children[0].get();
    SGFNode *third = first->children[0]->children[0].get();
    // The two edits go opposite ways: the first node changes its B, the third extends its LB. The
    // written text then shows that B[ee] stayed in the third node and that the first still has a
    // single label.
    first->properties.find(u"B")->first() = "aa";
    third->properties.append("LB", QString("dd:B"));
    EXPECT_EQ(write_sgf(*root), "(;SZ[9];B[aa]C[one]LB[cc:A];W[dd]C[two];B[ee]C[three]LB[cc:A][dd:B])");
    EXPECT_EQ(write_sgf(*SGFParser().parse_tree(u"(;SZ[9];B[ee]C[one];W[dd]C[two];B[ee]C[three])")),
              "(;SZ[9];B[ee]C[one];W[dd]C[two];B[ee]C[three])");
}

// The first readable MN wins, starting at the root: MN[x] and an empty MN[] are passed over, so
// the later 3 is taken, while MN[-4] is readable and raised to 1. Unlike the plain text scan, the
// parser does not take MN[8] from inside a comment.
TEST(SGFParser, RootMoveNumberWinsOverLaterOnes) {
    EXPECT_EQ(SGFParser().parse("(;SZ[9]MN[12];B[aa]MN[3])").move_number_start, 12);
    EXPECT_EQ(SGFParser().parse("(;SZ[9];B[aa]MN[3])").move_number_start, 3);
    EXPECT_EQ(SGFParser().parse("(;SZ[9]MN[x];B[aa]MN[3])").move_number_start, 3);
    EXPECT_EQ(SGFParser().parse("(;SZ[9]MN[-4])").move_number_start, 1);
    EXPECT_EQ(SGFParser().parse("(;SZ[9]MN[];B[aa]MN[3])").move_number_start, 3);
    EXPECT_EQ(SGFParser().parse("(;SZ[9]C[MN[8]]MN[4])").move_number_start, 4);
}

TEST(SGFParser, EmptyCommentsAndClearedPoints) {
    // An empty C[] still makes a comment entry, whereas W[dd] has no C and adds none, which gives
    // two entries.
    const SgfParseResult r = SGFParser().parse("(;SZ[9]C[]AB[aa]AE[bb];B[cc]C[];W[dd])");
    ASSERT_EQ(r.comments.size(), 2);
    EXPECT_EQ(r.comments[0].move_number, 0);
    EXPECT_EQ(r.comments[1].move_number, 1);
    EXPECT_EQ(r.comments[1].text, "");
    // AE is carried in the tree and is no setup stone.
    EXPECT_EQ(r.black_stones, QStringList{"aa"});
    EXPECT_TRUE(r.white_stones.isEmpty());
    EXPECT_EQ(r.root->properties.value(u"AE"), QStringList{"bb"});
}

TEST(SGFParser, DeepTreesNeitherOverflowNorRecurse) {
    // 200,000 nodes in one line and 20,000 nested variations.
    QString line = "(;SZ[19]";
    // Black comes first, at k = 0, and the colours alternate, so every node is one move and the
    // count must be exactly 200,000.
    for (int k = 0; k < 200000; ++k) line += k % 2 ? ";W[dd]" : ";B[pp]";
    line += ")";
    SgfParseResult r = SGFParser().parse(line);
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.moves.size(), 200000);
    QString nested = "(;SZ[19]";
    // Opens two parentheses and closes one, so depth grows with each pass and the text ends with
    // 20,000 left open. The parser has to close them itself.
    for (int k = 0; k < 20000; ++k) nested += "(;B[aa](;W[bb])";
    const auto deep = tree(nested);
    ASSERT_TRUE(deep);
    // The written text is balanced, unlike the input, so a second parse takes the regular path and
    // has to reach the same tree.
    const QString written = write_sgf(*deep);
    const auto again = tree(written);
    ASSERT_TRUE(again);
    EXPECT_TRUE(same_tree(*deep, *again));
    // Copying has to manage this depth as well and set the parent links anew.
    EXPECT_TRUE(same_tree(*deep, *deep->clone()));
}

TEST(SGFWriter, RoundTripOfEveryFixture) {
    const char *files[] = {"game_with_variations.sgf",
                           "escapes_and_passes.sgf",
                           "handicap.sgf",
                           "rectangular_board.sgf",
                           "size_52.sgf",
                           "crlf_line_ends.sgf",
                           "dialect_properties.sgf",
                           "repeated_identifiers.sgf",
                           "utf8_bom.sgf",
                           "cp1251.sgf"};
    for (const char *name : files) {
        const auto first = tree(fixture(name));
        ASSERT_TRUE(first) << name;
        // Written before the CA of the first tree is changed, so the text shows what the writer
        // makes of the original declaration.
        const QString written = write_sgf(*first);
        if (first->properties.contains(u"CA")) first->properties.set("CA", {"UTF-8"}); // as the text now says
        const auto second = tree(written);
        ASSERT_TRUE(second) << name;
        EXPECT_TRUE(same_tree(*first, *second)) << name;
        // Writing is stable: a tree that was read from written text gives that text again,
        // character for character.
        EXPECT_EQ(write_sgf(*second), written) << name;
    }
    // XX has no values and is left out, while B with one empty string is a pass and is written as
    // B[]. Brackets and backslashes are escaped; the colon of a label is not.
    SGFNode root(SgfProperties{{"C", {"a]b\\c"}}, {"LB", {"aa:x]"}}, {"XX", {}}});
    root.add_child(SgfProperties{{"B", {""}}});
    EXPECT_EQ(write_sgf(root), "(;C[a\\]b\\\\c]LB[aa:x\\]];B[])");
    // A square board needs one number; other boards are written as width, colon, height.
    EXPECT_EQ(sgf_root_header(19, 19), "FF[4]GM[1]CA[UTF-8]SZ[19]");
    EXPECT_EQ(sgf_root_header(13, 7), "FF[4]GM[1]CA[UTF-8]SZ[13:7]");
}

TEST(SgfCharset, DeclaredCharsetsAndByteOrderMarks) {
    struct Case {
        const char *file;
        const char *player;
        const char *comment;
    } cases[] = {
        {"cp1251.sgf", "Иван", "Задача"},
        {"gb2312.sgf", "吴清源", "黑先"},
        {"shift_jis.sgf", "本因坊秀策", "黒番"},
        {"euc_kr.sgf", "이창호", "흑"},
    };
    for (const Case &c : cases) {
        // Goes through the raw bytes, so the charset is found from the file's own CA before any
        // text exists to parse.
        const DecodedSgf decoded = decode_sgf_bytes(fixture_bytes(c.file));
        const auto root = tree(decoded.text);
        ASSERT_TRUE(root) << c.file;
        EXPECT_EQ(root->properties.first(u"PB"), QString::fromUtf8(c.player)) << c.file;
        EXPECT_EQ(root->properties.first(u"C"), QString::fromUtf8(c.comment)) << c.file;
    }
    // The Windows name of the Korean charset, which iconv itself does not know.
    QByteArray korean = fixture_bytes("euc_kr.sgf");
    // The bytes must match exactly; if the fixture spelled its CA otherwise, nothing would be
    // replaced and the alias would go untested.
    korean.replace("CA[EUC-KR]", "CA[ks_c_5601-1987]");
    EXPECT_EQ(tree(decode_sgf_bytes(korean).text)->properties.first(u"PB"), QString::fromUtf8("이창호"));
    const DecodedSgf bom = decode_sgf_bytes(fixture_bytes("utf8_bom.sgf"));
    EXPECT_EQ(bom.charset, "UTF-8");
    // The mark itself must be gone from the text, not just recognised.
    EXPECT_TRUE(bom.text.startsWith("(;"));
    EXPECT_EQ(tree(bom.text)->properties.first(u"C"), "Привет");

    // Every ASCII character has a zero byte in UTF-16, so lengths are given outright: the literal
    // has 13 units of two bytes. Its bytes are in the machine's order, which fits the FF FE mark
    // on little-endian hosts.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char *>(u"(;SZ[9]C[ок])"), 13 * 2);
    EXPECT_EQ(tree(decode_sgf_bytes(utf16).text)->properties.first(u"C"), "ок");
    // Without CA: UTF-8 when valid, else the SGF default Latin-1.
    EXPECT_EQ(decode_sgf_bytes("(;C[caf\xc3\xa9])").text, "(;C[café])");
    // A lone E9 is not valid UTF-8, which is what sends this text to the default charset; the line
    // above holds the same letter as two valid bytes.
    EXPECT_EQ(decode_sgf_bytes("(;C[caf\xe9])").text, "(;C[café])");
    // The CA inside the comment and the lower-case ca are both ignored, and blanks around the name
    // and its value are trimmed.
    EXPECT_EQ(sgf_declared_charset("(;FF[4]C[CA[x]]ca[no]CA [ cp1251 ];B[aa])"), "cp1251");
    // Nodes without an opening parenthesis are read as a tree, and so is their root's CA.
    EXPECT_EQ(sgf_declared_charset(";FF[4]CA[cp1251];B[aa]"), "cp1251");
    EXPECT_EQ(sgf_declared_charset("Note; see\nCA[cp1251]B[aa]"), "cp1251");
    // CA stands in the second node here, and only the root's declaration counts.
    EXPECT_EQ(sgf_declared_charset("GN[x];CA[cp1251]"), "");
    EXPECT_EQ(decode_sgf_bytes(";CA[cp1251]C[\xc8\xe2\xe0\xed]").text, QStringLiteral(";CA[cp1251]C[Иван]"));
}

TEST(SgfCharset, UndecodableTextIsReportedNotMangled) {
    // Caught by hand rather than with EXPECT_THROW, because the message is part of what is
    // checked. FAIL() leaves the test if nothing is thrown.
    try {
        decode_sgf_bytes(fixture_bytes("bad_utf8.sgf"));
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "SGF text is not valid UTF-8");
    }
    try {
        decode_sgf_bytes("(;CA[no-such-charset-42];B[aa])");
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &e) {
        // The message repeats the name as the record spelled it.
        EXPECT_EQ(e.message(), "Unknown SGF charset: no-such-charset-42");
    }
    // A lone lead byte of a double-byte charset at the end.
    EXPECT_THROW(decode_sgf_bytes("(;CA[GB2312]C[x])\xba"), eklo::core::ValueError);
    // UTF-16 with a low surrogate that no high one stands before.
    EXPECT_THROW(decode_sgf_bytes(QByteArray("\xFF\xFE(\0;\0C\0[\0\x00\xDC]\0)\0", 16)), eklo::core::ValueError);
}

// 8-bit text written by Windows programs: the bytes 0x80-0x9F are Windows-1252's quotes, dashes
// and signs, as other readers show them, never invisible controls; saved, they stay those
// characters under CA[UTF-8].
TEST(SgfCharset, LatinOneTextReadsAsWindows1252) {
    // In the first row byte 92 becomes U+2019, a right single quote, and byte 80 the euro sign; E9
    // is the same letter in both charsets.
    const struct {
        const char *name;
        QByteArray bytes;
        QString comment;
    } cases[] = {
        {"undeclared", "(;C[it\x92s \x93ko\x94 \x96 5 \x80, caf\xe9])",
         QStringLiteral("it\u2019s \u201Cko\u201D \u2013 5 \u20AC, caf\u00E9")},
        {"declared ISO-8859-1", "(;CA[ISO-8859-1]C[\x85\x99])", QStringLiteral("\u2026\u2122")},
        {"declared windows-1252", "(;CA[windows-1252]C[\x9c\x8a])", QStringLiteral("\u0153\u0160")},
        // The five bytes Windows-1252 leaves free keep their Latin-1 meaning.
        {"free bytes", "(;C[\x81\x8d\x8f\x90\x9d])", QStringLiteral("\u0081\u008D\u008F\u0090\u009D")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("saved.sgf");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = tree(decode_sgf_bytes(c.bytes).text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->properties.first(u"C"), c.comment);
        // The second half of the check goes through a file, where the same characters now stand as
        // UTF-8. Each case overwrites the one before.
        write_sgf_file(path, write_sgf(*root));
        EXPECT_EQ(tree(read_sgf_file(path))->properties.first(u"C"), c.comment);
    }
    // The charset reported is the one really used for decoding, even when the record declares
    // none.
    EXPECT_EQ(decode_sgf_bytes("(;C[\x92])").charset, "windows-1252");
}

// Files are written as UTF-8, so whatever charset a record came in, it must say UTF-8 when saved.
TEST(SgfCharset, SavedRecordsDeclareTheUtf8TheyAreWrittenIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("saved.sgf");
    // The accented letters are single bytes, so reading them as UTF-8 would fail and only the
    // declared charset gives the names back.
    const QByteArray latin1 = QByteArray("(;CA[ISO-8859-1]PB[Jos\xe9];C[bient\xf4t])");
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"latin1", latin1},
                 {"cp1251", fixture_bytes("cp1251.sgf")},
                 {"gb2312", fixture_bytes("gb2312.sgf")},
                 {"shift_jis", fixture_bytes("shift_jis.sgf")},
                 {"euc_kr", fixture_bytes("euc_kr.sgf")}};
    for (const Case &c : cases) {
        const auto original = tree(decode_sgf_bytes(c.bytes).text);
        ASSERT_TRUE(original) << c.name;
        const QString written = write_sgf(*original);
        EXPECT_TRUE(written.contains("CA[UTF-8]")) << c.name;
        // The old declaration is replaced in place; a second CA beside it would leave readers to
        // choose.
        EXPECT_EQ(written.count("CA["), 1) << c.name;
        write_sgf_file(path, written);
        const auto again = tree(read_sgf_file(path));
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->properties.first(u"CA"), "UTF-8") << c.name;
        EXPECT_EQ(again->properties.first(u"C"), original->properties.first(u"C")) << c.name;
        EXPECT_EQ(again->properties.first(u"PB"), original->properties.first(u"PB")) << c.name;
        // Proves that saving and loading lose nothing the writer can express, beyond the two
        // properties compared above.
        EXPECT_EQ(write_sgf(*again), written) << c.name;
    }
    // Text written directly gets its root's declaration mended; a CA below the root is left alone.
    write_sgf_file(path, QStringLiteral("(;CA[ISO-8859-1]PB[José];CA[cp1251]C[é])"));
    // Compares raw bytes, since reading the file back as text would hide a wrong declaration that
    // happened to decode.
    EXPECT_EQ(eklo::core::read_file_bytes(path), QByteArray("(;CA[UTF-8]PB[Jos\xc3\xa9];CA[cp1251]C[\xc3\xa9])"));
    EXPECT_EQ(tree(read_sgf_file(path))->properties.first(u"PB"), QStringLiteral("José"));
    // ASCII text reads the same either way, so no declaration is added.
    EXPECT_EQ(with_utf8_charset(QStringLiteral("(;SZ[9];B[aa])")), "(;SZ[9];B[aa])");
}

// Text outside ASCII is written as UTF-8 bytes, so a record without CA must declare it: read by the
// default charset (Latin-1) it would come back mangled.
TEST(SgfCharset, UndeclaredRecordsWithUnicodeTextDeclareUtf8) {
    const struct {
        const char *name;
        QString text;
        // Exact bytes of the file. A new CA goes after the root's last property, so in the second
        // row it follows SZ[9] although the letter that calls for it is in a later node.
        QByteArray written; // by write_sgf_file
    } cases[] = {
        {"player name", QStringLiteral("(;PB[José];B[aa])"), "(;PB[Jos\xc3\xa9]CA[UTF-8];B[aa])"},
        {"comment below the root", QStringLiteral("(;SZ[9];B[aa]C[hörru])"), "(;SZ[9]CA[UTF-8];B[aa]C[h\xc3\xb6rru])"},
        {"nodes without a parenthesis", QStringLiteral(";GN[é];B[aa]"), ";GN[\xc3\xa9]CA[UTF-8];B[aa]"},
        {"ASCII stays undeclared", QStringLiteral("(;SZ[9];B[aa])"), "(;SZ[9];B[aa])"},
        {"a declaration is mended, not added", QStringLiteral("(;CA[Latin-1]C[é])"), "(;CA[UTF-8]C[\xc3\xa9])"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("written.sgf");
    for (const auto &c : cases) {
        write_sgf_file(path, c.text);
        const QByteArray bytes = eklo::core::read_file_bytes(path);
        EXPECT_EQ(bytes, c.written) << c.name;
        // Decoding relies on the declaration just written and has to give the same characters, the
        // added CA included.
        EXPECT_EQ(decode_sgf_bytes(bytes).text, QString::fromUtf8(c.written)) << c.name;
        // The writer declares it the same way, after the root's own properties.
        const auto root = tree(c.text);
        const auto again = tree(read_sgf_file(path));
        ASSERT_TRUE(root && again) << c.name;
        // One tree comes from the undeclared text and the other from the saved file, so equal
        // output means writer and file saver place CA alike.
        EXPECT_EQ(write_sgf(*root), write_sgf(*again)) << c.name;
    }
    // Every root of a collection that holds such text says so.
    std::vector<std::unique_ptr<SGFNode>> roots;
    roots.push_back(tree(QStringLiteral("(;GN[one];B[aa])")));
    roots.push_back(tree(QStringLiteral("(;GN[zwei];B[bb]C[Zäune])")));
    // The first tree is plain ASCII and gets CA all the same, because the second holds an umlaut:
    // the choice is made for the collection as a whole, which ends up in one encoding.
    EXPECT_EQ(write_sgf_collection(roots),
              QStringLiteral("(;GN[one]CA[UTF-8];B[aa])(;GN[zwei]CA[UTF-8];B[bb]C[Zäune])"));
}
