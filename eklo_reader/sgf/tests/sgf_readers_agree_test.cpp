// The reader's SGF reader, the board core's and the preview read the same trees from sloppy text.
#include "eklo_reader/sgf/sgf_parser.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <gtest/gtest.h>

namespace {

QString line_text(const QList<eklo::shared::SgfMove> &moves) {
    QStringList parts;
    for (const auto &m : moves) parts << m.color + m.point;
    return parts.join(u' ');
}

QString lines_of(const eklo::shared::SgfParseResult &r) {
    QStringList lines{line_text(r.moves)};
    for (const auto &v : r.variations) lines << line_text(v.moves);
    return lines.join(QStringLiteral(" | "));
}

QString white_stones(const eklo::shared::SgfPreview &p) {
    QStringList out;
    for (const auto &[point, color] : p.stones) {
        if (color == u"W") out << QString(QChar(u'a' + point.x())) + QChar(u'a' + point.y());
    }
    out.sort();
    return out.join(u' ');
}

} // namespace

TEST(SgfReadersAgree, SoftLineBreaksAreRemoved) {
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
        for (const QString id : {QStringLiteral("C"), QStringLiteral("GN")}) {
            const QString sgf = QStringLiteral("(;SZ[9]%1[%2];B[aa])").arg(id, c.value);
            const auto core = eklo::shared::SGFParser().parse_tree(sgf);
            const auto reader = eklo::reader::SGFParser::read_tree(sgf);
            ASSERT_TRUE(core && reader) << c.name;
            EXPECT_EQ(core->properties.first(id), c.read) << c.name << " " << id.toStdString();
            EXPECT_EQ(reader->properties.first(id), c.read) << c.name << " " << id.toStdString();
        }
    }
}

TEST(SgfReadersAgree, VariationsOfSloppyTextStayVariations) {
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
        EXPECT_EQ(lines_of(core), "Bee Wcc | Bee Wgg") << sgf.toStdString();
        EXPECT_EQ(lines_of(reader), "Bee | Bee Wcc | Bee Wgg") << sgf.toStdString();
        const auto collection = eklo::shared::SGFParser().parse_collection(sgf);
        ASSERT_EQ(collection.size(), 1u) << sgf.toStdString();
        EXPECT_EQ(collection.front()->children.size(), 1u);
        EXPECT_EQ(white_stones(eklo::shared::build_sgf_preview(sgf, true)), "cc") << sgf.toStdString();
        EXPECT_EQ(white_stones(eklo::shared::build_sgf_preview(sgf, false, eklo::shared::VariationPath{0, 1})), "gg")
            << sgf.toStdString();
    }
    // With a stray line between the trees, both trees of a collection are read.
    const auto two = eklo::shared::SGFParser().parse_collection(u"(;B[aa])\nstray words [x]\n(;B[bb])");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->properties.first(u"B"), "bb");
}
