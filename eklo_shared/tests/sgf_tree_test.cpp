/*
 * Checks that SgfTree and SGFParser read the same trees from the same SGF text. Both results go
 * through write_sgf and are compared as strings, so a difference in structure, values or root
 * order shows up as a text difference. The inputs are fixture files, a table of malformed texts
 * and pseudo-random fragments. Two further tests query the compact tree directly: one walks
 * parents, children and siblings of a small tree, the other looks up identifiers in a node holding
 * thousands of them.
 */
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_tree.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::shared;

namespace {

// The compact tree is first turned into SGFNode objects, so one writer serves both overloads and
// the strings differ just where the trees do.
QStringList written_trees(const SgfTree &tree) {
    QStringList out;
    for (quint32 root : tree.roots()) out << write_sgf(*tree.to_sgf_node(root));
    return out;
}

QStringList written_trees(const std::vector<std::unique_ptr<SGFNode>> &roots) {
    QStringList out;
    for (const auto &root : roots) out << write_sgf(*root);
    return out;
}

} // namespace

// The compact tree is read by the same core as SGFParser: every fixture and a table of sloppy
// texts give the same trees either way.
TEST(SgfTree, ReadsTheTreesTheParserReads) {
    QList<QByteArray> inputs;
    const QDir data(EKLO_TEST_DATA_DIR);
    for (const QString &name : data.entryList({"*.sgf"}, QDir::Files, QDir::Name)) {
        // Inputs in this list must be readable both ways, since an exception from either reader
        // would end the test. Malformed UTF-8 has its own check below.
        if (name == "bad_utf8.sgf") continue;
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        inputs << f.readAll();
    }
    for (const char *text : {"",
                             "  \n",
                             "()",
                             "(abc)",
                             "Note; see below\n(;GM[1]SZ[9];B[ee](;W[cc])(;W[gg]))",
                             "(;GM[1];B[ee](;W[cc];B[dd])x(;W[gg]))",
                             "()(;B[aa])(;W[bb])",
                             ";SZ[9];B[aa](;W[bb])(;W[cc])",
                             "(;C[soft\\\nbreak\\\r\nagain]GN[a\\]b\\\\c];B[aa]TR[aa]SQ[bb]TR[cc])",
                             "(;C[open value",
                             "(;SZ[9](B[aa])W[bb](;W[cc]))",
                             "(;B[aa]((;W[bb]))(;B[cc]))",
                             "(;B[aa]((;W[bb])])(((;W[dd])));C[x])",
                             "(;AddBlack[aa] [bb]CoPyright[me];B [cc])",
                             "(;C[\xc3\xa9t\xc3\xa9 \\\xc3\xa9];B[aa])",
                             "((;B[aa]))(;B[bb]",
                             "(;B[aa];W[])",
                             "(;B[aa];W[\xef\xbb\xbf"
                             "bb]C[\xef\xbb\xbf])",
                             "(;B[aa];W[pd\xef\xbb\xbf",
                             "\xef\xbb\xbf(;C[\xc2\xa0 x \xc2\xa0"}) {
        inputs << QByteArray(text);
    }
    for (const QByteArray &bytes : inputs) {
        const SgfTree tree = SgfTree::from_bytes(bytes);
        // The parser takes text, so the bytes are decoded first; SgfTree::from_bytes gets the raw
        // bytes and has to reach the same text by itself.
        const auto roots = SGFParser().parse_collection(decode_sgf_bytes(bytes).text);
        EXPECT_EQ(written_trees(tree), written_trees(roots)) << bytes.left(60).toStdString();
    }
    // The byte 0xFF cannot occur in UTF-8, which the CA property claims here, so the read must
    // throw instead of replacing the byte.
    EXPECT_THROW(SgfTree::from_bytes("(;CA[UTF-8]C[\xff])"), eklo::core::ValueError);

    // Random texts of SGF fragments, valid or not.
    const char *pieces[] = {"(", ")",         ";", "B[aa]", "W[",   "]",        "C[x\\", "\\]",      "\n",
                            "x", "AB[aa:bb]", " ", "[",     "\\\n", "\xc3\xa9", "Tr",    "LB[aa:A]", "\r\n"};
    // A fixed seed makes each run build the same 3000 texts, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition.
    quint32 seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Lengths cycle from 1 to 40 pieces: round 0 gives 1, round 39 gives 40 and round 40 gives
        // 1 again.
        const int length = 1 + round % 40;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            // The pick uses the high half of the seed, because the low bits of such a generator
            // repeat after short periods. The two bytes of the accented letter form one piece, so
            // the text stays valid UTF-8 however the pieces fall.
            bytes += pieces[(seed >> 16) % std::size(pieces)];
        }
        const auto roots = SGFParser().parse_collection(QString::fromUtf8(bytes));
        EXPECT_EQ(written_trees(SgfTree::from_utf8(bytes)), written_trees(roots)) << bytes.toStdString();
    }
}

TEST(SgfTree, NavigationAndValues) {
    const SgfTree tree = SgfTree::from_utf8(
        "(;SZ[9]C[a\\]b]TR[aa]SQ[bb]TR[cc];B[ee](;W[cc];B[dd])(;W[gg])(;W[hh]))(;B[aa])");
    ASSERT_EQ(tree.roots().size(), 2u);
    ASSERT_EQ(tree.node_count(), 7);
    const quint32 root = tree.roots()[0];
    EXPECT_EQ(tree.parent(root), SgfTree::NONE);
    EXPECT_EQ(tree.values(root, "TR"), (QList<QByteArrayView>{"aa", "cc"}));
    // The value comes back unescaped: a\]b in the text reads as a]b.
    EXPECT_EQ(tree.first_value(root, "C"), "a]b");
    // Null is asked for, which is stricter than empty, as an empty view need not be null.
    EXPECT_TRUE(tree.first_value(root, "B").isNull());
    EXPECT_EQ(tree.property_count(root), 5); // TR has an entry for each time it is written
    // Entries count from 0 in written order: SZ, C, TR, SQ, TR. Index 4 is thus the second TR and
    // holds cc alone, while values() above merges both into aa, cc.
    EXPECT_EQ(tree.property_name(root, 4), "TR");
    EXPECT_EQ(tree.entry_values(root, 4), QList<QByteArrayView>{"cc"});

    const quint32 move = tree.first_child(root);
    EXPECT_EQ(tree.first_value(move, "B"), "ee");
    ASSERT_EQ(tree.child_count(move), 3);
    QStringList whites;
    for (quint32 c = tree.first_child(move); c != SgfTree::NONE; c = tree.next_sibling(c)) {
        EXPECT_EQ(tree.parent(c), move);
        whites << tree.text_values(c, "W");
    }
    EXPECT_EQ(whites, (QStringList{"cc", "gg", "hh"}));
    const quint32 cc = tree.first_child(move);
    EXPECT_EQ(tree.child_count(cc), 1);
    EXPECT_EQ(tree.child_count(tree.first_child(cc)), 0);
    // The second game tree is not a sibling of the first; it is reached through roots().
    EXPECT_EQ(tree.next_sibling(root), SgfTree::NONE);
    EXPECT_EQ(tree.first_value(tree.roots()[1], "B"), "aa");
    EXPECT_EQ(tree.next_sibling(tree.first_child(cc)), SgfTree::NONE);
}

// A node with thousands of identifiers, some repeated far apart: look-ups by identifier give every
// entry's values in file order, as the parser merges them.
TEST(SgfTree, LookUpsInANodeWithManyIdentifiers) {
    auto name_of = [](int k) {
        QByteArray name;
        // Base 26 with the lowest digit first, padded to three letters: 0 gives AAA, 1 gives BAA,
        // 27 gives BBA. There are 17576 such names, so the 3000 used are distinct.
        for (int v = k; name.size() < 3; v /= 26) name += char('A' + v % 26);
        return name;
    };
    QByteArray text = "(;";
    for (int k = 0; k < 3000; ++k) {
        text += name_of(k) + '[' + QByteArray::number(k) + ']';
        // Every seventh step writes an earlier name again with two values. At k = 7 that is BAA,
        // first written at k = 1, so its merged values are 1, again 7, x. At k = 2996 it is number
        // 428, more than 2500 names back.
        if (k % 7 == 0) text += name_of(k / 7) + "[again " + QByteArray::number(k) + "][x]";
    }
    text += ";B[aa]C[small]C[node])";
    const SgfTree tree = SgfTree::from_utf8(text);
    const auto parsed = SGFParser().parse_tree(QString::fromUtf8(text));
    ASSERT_TRUE(parsed);
    const quint32 root = tree.roots().front();
    for (const SgfProperty &p : parsed->properties) {
        const QByteArray name = p.name.toUtf8();
        EXPECT_EQ(tree.text_values(root, name), p.values) << p.name.toStdString();
        EXPECT_TRUE(tree.has_property(root, name));
        EXPECT_EQ(tree.first_value(root, name), p.values.first().toUtf8());
    }
    // B stands in the child node but not in the root, ZZZZ is longer than any name written, and
    // the last is the empty identifier.
    for (QByteArrayView absent : {"B", "ZZZZ", ""}) {
        EXPECT_FALSE(tree.has_property(root, absent));
        EXPECT_TRUE(tree.values(root, absent).isEmpty());
        EXPECT_TRUE(tree.first_value(root, absent).isNull());
    }
    const quint32 move = tree.first_child(root);
    EXPECT_EQ(tree.text_values(move, "C"), (QStringList{"small", "node"}));
    // The root has AAA; a look-up in the child must not find it there.
    EXPECT_FALSE(tree.has_property(move, "AAA"));
}
