// The reader's SGF reader, the board core's and the preview read the same trees from sloppy text.
#include "eklo_reader/sgf/sgf_parser.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_tree.h"

#include <gtest/gtest.h>

namespace {

// Leaves out the move numbers, so lines are compared by colour and point alone.
QString line_text(const QList<eklo::shared::SgfMove> &moves) {
    QStringList parts;
    for (const auto &m : moves) parts << m.color + m.point;
    return parts.join(u' ');
}

// The main line comes first and the variations follow after bars, so the result also shows where a
// parser ends its main line.
QString lines_of(const eklo::shared::SgfParseResult &r) {
    QStringList lines{line_text(r.moves)};
    for (const auto &v : r.variations) lines << line_text(v.moves);
    return lines.join(QStringLiteral(" | "));
}

// Turns board coordinates back into SGF letters, column first: the point (7, 0) becomes "ha". The
// list is sorted so that the result does not depend on the order of the stones' container.
QString white_stones(const eklo::shared::SgfPreview &p) {
    QStringList out;
    for (const auto &[point, color] : p.stones) {
        if (color == u"W") out << QString(QChar(u'a' + point.x())) + QChar(u'a' + point.y());
    }
    out.sort();
    return out.join(u' ');
}

} // namespace

// Each value is read by the core and by the reader, and both must give the same text.
TEST(SgfReadersAgree, SoftLineBreaksAreRemoved) {
    // In the values, a doubled backslash followed by an escaped line break stands for one
    // backslash and a real break. CR LF and LF CR count as one break, so both characters go; of
    // two equal breaks only the first goes.
    const struct {
        const char *name;
        QString value;
        QString read;
    } cases[] = {
        {"LF", QStringLiteral("soft\\\nbreak"), QStringLiteral("softbreak")},
        {"CR", QStringLiteral("soft\\\rbreak"), QStringLiteral("softbreak")},
        {"CRLF", QStringLiteral("soft\\\r\nbreak"), QStringLiteral("softbreak")},
        {"LFCR", QStringLiteral("soft\\\n\rbreak"), QStringLiteral("softbreak")},
        {"only one break goes", QStringLiteral("soft\\\n\nbreak"), QStringLiteral("soft\nbreak")},
        {"hard break stays", QStringLiteral("hard\nbreak"), QStringLiteral("hard\nbreak")},
        {"escaped backslash before a break", QStringLiteral("a\\\\\nb"), QStringLiteral("a\\\nb")},
    };
    for (const auto &c : cases) {
        // Two properties are tried to show that the rule does not depend on the name: a hard break
        // stays in GN just as it does in C.
        for (const QString id : {QStringLiteral("C"), QStringLiteral("GN")}) {
            const QString sgf = QStringLiteral("(;SZ[9]%1[%2];B[aa])").arg(id, c.value);
            const auto core = eklo::shared::SGFParser().parse_tree(sgf);
            const auto reader = eklo::reader::SGFParser::read_tree(sgf);
            // Stops the test before a null root is dereferenced below.
            ASSERT_TRUE(core && reader) << c.name;
            EXPECT_EQ(core->properties.first(id), c.read) << c.name << " " << id.toStdString();
            EXPECT_EQ(reader->properties.first(id), c.read) << c.name << " " << id.toStdString();
        }
    }
}

TEST(SgfReadersAgree, VariationsOfSloppyTextStayVariations) {
    // The flaws are a note with a semicolon before the tree, a stray letter between branches, an
    // empty pair of parentheses in front, and branches whose nodes lack their semicolon. Each text
    // must still read as one move with two replies.
    const QString texts[] = {
        QStringLiteral("Note; see below\n(;GM[1]SZ[9];B[ee](;W[cc])(;W[gg]))"),
        QStringLiteral("(;GM[1]SZ[9];B[ee](;W[cc])x(;W[gg]))"),
        QStringLiteral("()(;GM[1]SZ[9];B[ee](;W[cc])(;W[gg]))"),
        QStringLiteral("(;GM[1]SZ[9];B[ee](W[cc])(W[gg]))"),
    };
    for (const QString &sgf : texts) {
        const auto core = eklo::shared::SGFParser().parse(sgf);
        const auto reader = eklo::reader::SGFParser().parse(sgf);
        ASSERT_TRUE(core.root && reader.root) << sgf.toStdString();
        EXPECT_EQ(core.root->properties.first(u"GM"), "1") << sgf.toStdString();
        // The core's main line runs on through the first branch, whereas the reader's ends at the
        // branching and lists both branches as variations. The same tree therefore has two
        // expected strings.
        EXPECT_EQ(lines_of(core), "Bee Wcc | Bee Wgg") << sgf.toStdString();
        EXPECT_EQ(lines_of(reader), "Bee | Bee Wcc | Bee Wgg") << sgf.toStdString();
        const auto collection = eklo::shared::SGFParser().parse_collection(sgf);
        // Neither the note nor the empty parentheses may count as a tree of their own.
        ASSERT_EQ(collection.size(), 1u) << sgf.toStdString();
        EXPECT_EQ(collection.front()->children.size(), 1u);
        EXPECT_EQ(white_stones(eklo::shared::build_sgf_preview(sgf, true)), "cc") << sgf.toStdString();
        // The path takes child 0 of the root, B[ee], and then its child 1, W[gg].
        EXPECT_EQ(white_stones(eklo::shared::build_sgf_preview(sgf, false, eklo::shared::VariationPath{0, 1})), "gg")
            << sgf.toStdString();
    }
    // With a stray line between the trees, both trees of a collection are read.
    const auto two = eklo::shared::SGFParser().parse_collection(u"(;B[aa])\nstray words [x]\n(;B[bb])");
    // The bracketed word in the stray line must not become a third tree or a property of either
    // neighbour.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->properties.first(u"B"), "bb");
}

// A note or header line before the game tree is no node of it, even when it holds a bracket; plain
// node text continued by variations still starts the tree.
TEST(SgfReadersAgree, TextBeforeTheGameTreeIsSkipped) {
    // root_property is chosen so that finding its value shows that the game's own root was taken
    // and not the text before it.
    const struct {
        const char *name;
        QString sgf;
        QString root_property; // of the game's root, with its value
        const char *root_value;
        const char *main_line;
    } cases[] = {
        {"note holding a move",
         QStringLiteral("Note: B[aa] was the first idea\n(;GM[1]FF[4]SZ[9];B[ia];W[ha];B[ee];W[ib])"), "SZ", "9",
         "Bia Wha Bee Wib"},
        {"header line", QStringLiteral("Event [Club game]\n(;GM[1]SZ[9]PB[Alice]PW[Bob];B[ee];W[cc])"), "PB", "Alice",
         "Bee Wcc"},
        {"property text before a root", QStringLiteral("C[see below]\n(;GM[1]SZ[9];B[ee])"), "SZ", "9", "Bee"},
        {"nodes continued by a variation", QStringLiteral("SZ[9];B[ee](;W[cc])"), "SZ", "9", "Bee Wcc"},
    };
    for (const auto &c : cases) {
        const char *name = c.name;
        const auto core = eklo::shared::SGFParser().parse(c.sgf);
        const auto reader = eklo::reader::SGFParser().parse(c.sgf);
        const auto collection = eklo::shared::SGFParser().parse_collection(c.sgf);
        // The compact tree is built from UTF-8 bytes rather than from a QString, so it is looked
        // up with a byte name below.
        const auto compact = eklo::shared::SgfTree::from_bytes(c.sgf.toUtf8());
        ASSERT_TRUE(core.root && reader.root) << name;
        ASSERT_EQ(collection.size(), 1u) << name;
        ASSERT_EQ(compact.roots().size(), 1u) << name;
        EXPECT_EQ(core.root->properties.first(c.root_property), c.root_value) << name;
        EXPECT_EQ(reader.root->properties.first(c.root_property), c.root_value) << name;
        EXPECT_EQ(collection.front()->properties.first(c.root_property), c.root_value) << name;
        EXPECT_EQ(compact.first_value(compact.roots().front(), c.root_property.toUtf8()), c.root_value) << name;
        EXPECT_EQ(line_text(core.moves), c.main_line) << name;
        // Both parsers can share one expected line here, because no case has a real branching: the
        // single sub-tree in the last case is an only child and simply continues the line.
        EXPECT_EQ(line_text(reader.moves), c.main_line) << name;
        EXPECT_EQ(core.size, 9) << name;
        EXPECT_EQ(reader.size, 9) << name;
        const eklo::shared::SgfPreview preview = eklo::shared::build_sgf_preview(c.sgf, true);
        EXPECT_EQ(preview.width, 9) << name;
        // The preview must have played each move of the core's main line, which also shows that it
        // skipped the move in the note.
        EXPECT_EQ(preview.moves_played, core.moves.size()) << name;
    }
    // On the 9x9 board the last white move takes the corner stone.
    const eklo::shared::SgfPreview corner = eklo::shared::build_sgf_preview(cases[0].sgf, true);
    // B[ia] lies at (8, 0), the top right corner of a 9x9 board, with just two neighbours. W[ha]
    // and W[ib] fill both, so the stone is taken. On a wider board it would keep a free point at
    // (9, 0), so this also depends on the right size.
    EXPECT_EQ(white_stones(corner), "ha ib");
    EXPECT_FALSE(corner.stones.contains(QPoint(8, 0)));
    // The charset is the game's root's.
    EXPECT_EQ(eklo::shared::sgf_declared_charset("Event [Club game]\n(;CA[cp1251]GM[1];B[aa])"), "cp1251");
    // A CA in the note before the tree does not count, and the game's root declares none.
    EXPECT_EQ(eklo::shared::sgf_declared_charset("Note: CA[cp1251]\n(;GM[1];B[aa])"), "");
}
