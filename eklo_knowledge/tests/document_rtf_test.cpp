#include "eklo_knowledge/document_extraction.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::knowledge;

namespace {

QList<DocumentBlock> rtf(const QByteArray &bytes) {
    QTemporaryDir dir;
    QFile f(dir.filePath("d.rtf"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return extract_document(dir.filePath("d.rtf"));
}

QStringList texts(const QList<DocumentBlock> &blocks) {
    QStringList out;
    for (const auto &b : blocks) out << b.kind + ":" + b.text;
    return out;
}

TEST(RtfDocuments, ControlWordsToText) {
    const struct {
        const char *what;
        QByteArray rtf;
        QStringList blocks;
    } cases[] = {
        {"paragraph defaults leave no letters; each \\par starts a paragraph",
         R"({\rtf1\ansi\pard\plain First\par Second\par\pard Third})",
         {"paragraph:First", "paragraph:Second", "paragraph:Third"}},
        {"escaped braces and backslashes stay literal", R"({\rtf1 a \{b\} c\\d})", {"paragraph:a {b} c\\d"}},
        {"\\u with its ? and negative numbers", R"({\rtf1 \u1055?\u-4064?x})", {QStringLiteral("paragraph:П\uF020x")}},
        {"hex escapes are code page 1251", R"({\rtf1 \'cf\'f0\'e8 \'98})", {QStringLiteral("paragraph:При \uFFFD")}},
        {"\\line and \\tab keep their delimiting space",
         R"({\rtf1 a\line b\tab c})",
         {"paragraph:a", "paragraph:b\t c"}},
        {"raw line breaks end lines too", "{\\rtf1 one\r\ntwo}", {"paragraph:one", "paragraph:two"}},
        {"destinations are not skipped", R"({\rtf1{\fonttbl{\f0 Arial;}}Body})", {"paragraph:Arial;Body"}},
    };
    for (const auto &c : cases) EXPECT_EQ(texts(rtf(c.rtf)), c.blocks) << c.what;
    EXPECT_EQ(rtf(R"({\rtf1 x})").first().metadata, (QJsonObject{{"encoding", "utf-8-sig"}}));
}

TEST(RtfDocuments, Pictures) {
    const auto blocks = rtf("{\\rtf1 Text {\\pict\\pngblip\\picw10 89504e470}  after "
                            "{\\pict\\jpegblip ffd8ff} {\\pict\\wmetafile8nospace0102} {\\pict\\emfblip 0z1y2}");
    QStringList names;
    for (const auto &b : blocks) {
        if (b.kind == "diagram") names << b.image_name + "=" + QString::fromLatin1(b.image_bytes.toHex());
    }
    // A group without a space gives nothing; an odd digit is dropped; other letters are dropped.
    EXPECT_EQ(names, (QStringList{"rtf-image-1.png=89504e47", "rtf-image-2.jpg=ffd8ff", "rtf-image-3.wmf=01"}));
    EXPECT_EQ(texts(blocks).first(), "paragraph:Text after");
    EXPECT_EQ(blocks[1].mime_type, "image/png");
    EXPECT_EQ(blocks[1].metadata, (QJsonObject{{"rtf_picture", true}}));

    // An unterminated picture runs to the end of the text and does not hang or crash.
    const auto open = rtf("{\\rtf1 Head {\\pict\\pngblip {\\x} 0a0b");
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].text, "Head");
    EXPECT_EQ(open[1].image_bytes, QByteArray::fromHex("0a0b"));
}

} // namespace
