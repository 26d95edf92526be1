/*
 * Writes short RTF strings to a temporary file, reads them back with extract_document and compares
 * the blocks that come out. One helper does the trip through the disk and another flattens blocks
 * to "kind:text" strings, so a table row can state its result as a plain list. Text, escapes and
 * skipped groups are checked by such tables; pictures are checked by name and bytes, and refused
 * input by its error message.
 */
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/tests/error_text.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;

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
        {"hex escapes are bytes of the declared code page",
         R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8 \'98})",
         {QStringLiteral("paragraph:При \uFFFD")}},
        {"without a code page hex escapes are Windows-1252",
         R"({\rtf1\ansi caf\'e9})",
         {QStringLiteral("paragraph:café")}},
        {"\\line and \\tab take their delimiting space with them",
         R"({\rtf1 a\line b\tab c})",
         {"paragraph:a", "paragraph:b\tc"}},
        {"raw line breaks are no text", "{\\rtf1 one\r\ntwo}", {"paragraph:onetwo"}},
        {"destinations are skipped", R"({\rtf1{\fonttbl{\f0 Arial;}}Body})", {"paragraph:Body"}},
    };
    for (const auto &c : cases) EXPECT_EQ(texts(rtf(c.rtf)), c.blocks) << c.what;
    EXPECT_EQ(rtf(R"({\rtf1 x})").first().metadata, (QJsonObject{{"encoding", "utf-8-sig"}}));
}

TEST(RtfDocuments, Pictures) {
    const auto blocks = rtf("{\\rtf1 Text {\\pict\\pngblip\\picw10 89504e470}  after "
                            "{\\pict\\jpegblip ffd8ff} {\\pict\\wmetafile8nospace0102} {\\pict\\emfblip 0z1y2}");
    // The last group holds the digits 0, 1 and 2 once z and y are gone: one byte 01 and an odd
    // digit. It is numbered 3 although it is the fourth group, because the one that gives nothing
    // takes no number.
    QStringList names;
    for (const auto &b : blocks) {
        if (b.kind == "diagram") names << b.image_name + "=" + QString::fromLatin1(b.image_bytes.toHex());
    }
    // A group without a space gives nothing; an odd digit is dropped; other letters are dropped.
    EXPECT_EQ(names, (QStringList{"rtf-image-1.png=89504e47", "rtf-image-2.jpg=ffd8ff", "rtf-image-3.wmf=01"}));
    // The spaces on both sides of the removed picture fold into one.
    EXPECT_EQ(texts(blocks).first(), "paragraph:Text after");
    EXPECT_EQ(blocks[1].mime_type, "image/png");
    EXPECT_EQ(blocks[1].metadata, (QJsonObject{{"rtf_picture", true}}));

    // An unterminated picture runs to the end of the text and does not hang or crash.
    const auto open = rtf("{\\rtf1 Head {\\pict\\pngblip {\\x} 0a0b");
    // Stops here if a block is missing, as the indexing below would run out of range.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].text, "Head");
    EXPECT_EQ(open[1].image_bytes, QByteArray::fromHex("0a0b"));
}

// What word processors write around the text: none of it is text, and the letters are those of the
// code page or Unicode value written.
TEST(RtfDocuments, DestinationsCodePagesAndUnicode) {
    const struct {
        const char *what;
        QByteArray rtf;
        QStringList blocks;
    } cases[] = {
        {"tables of styles and lists, properties, generator and shape properties are skipped",
         R"({\rtf1\ansi{\stylesheet{\s1 Heading 1;}}{\*\listtable{\list{\listlevel{\leveltext\'02\'00.;}}}})"
         R"({\info{\title Secret}{\author Me}}{\*\generator Writer/7.4;})"
         R"({\shp{\*\shpinst{\sp{\sn fillColor}{\sv 255}}}}Body\par})",
         {"paragraph:Body"}},
        {"\\uN with its \\ucN fallback skipped, whatever the fallback is",
         R"({\rtf1\ansi\uc1\u1055\'cf\u1088 ?\uc2\u8212\'97\'97 x\uc0\u8212 y})",
         {QStringLiteral("paragraph:Пр— x—y")}},
        {"a surrogate pair from two negative values",
         R"({\rtf1 \u-10179?\u-8694?})",
         {QStringLiteral("paragraph:\U0001F60A")}},
        {"a font's charset picks the code page of its escapes, two bytes for CJK",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset134 SimSun;}{\f2\fcharset204 Arial Cyr;}})"
         R"(\f0 caf\'e9 {\f1 \'ce\'a7\'c6\'e5} {\f2 \'c3\'ee})",
         {QStringLiteral("paragraph:café 围棋 Го")}},
        {"\\emdash, quotes, a non-breaking space and hyphen; an optional hyphen goes",
         R"({\rtf1 a\emdash b \ldblquote q\rdblquote\~x\_y sto\-rony})",
         {QStringLiteral("paragraph:a—b “q”\u00A0x\u2011y storony")}},
        {"\\bin data is skipped whatever its bytes", "{\\rtf1 a{\\*\\blob\\bin4 }{\\}}b}", {"paragraph:ab"}},
        {"footnotes come after the body",
         R"({\rtf1 Text{\super\chftn}{\footnote\pard{\super\chftn} Note.} more\par End})",
         {"paragraph:Text more", "paragraph:End", "paragraph:Note."}},
        {"field instructions go, their results stay",
         R"({\rtf1 See {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt here}}.})",
         {"paragraph:See here."}},
        {"a NUL escape is not stored", R"({\rtf1 a\'00b})", {"paragraph:ab"}},
        {"tracked deletions are no text, up to \\deleted0 or \\plain",
         R"({\rtf1\ansi Keep {\deleted\revauthdel1 removed }this, inter{\deleted zzq}national.\par)"
         R"({\deleted gone\'e9\u1055?\deleted0 kept} {\deleted x\plain y}})",
         {"paragraph:Keep this, international.", "paragraph:kept y"}},
    };
    for (const auto &c : cases) EXPECT_EQ(texts(rtf(c.rtf)), c.blocks) << c.what;
}

TEST(RtfDocuments, OnlyRtfIsReadAsRtf) {
    QByteArray noise(64 * 1024, '\0');
    // The state must not start at zero: xorshift would then give nothing but zeros.
    quint32 x = 2463534242u;
    for (char &b : noise) { // xorshift: the same bytes every run
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    EXPECT_EQ(error_text([&] { rtf(noise); }), "ValueError: Not an RTF document: d.rtf");
    EXPECT_EQ(error_text([&] { rtf("plain text"); }), "ValueError: Not an RTF document: d.rtf");
    // A byte-order mark, a line break and a space before the opening brace do not stop the file
    // from being RTF.
    EXPECT_EQ(texts(rtf("\xEF\xBB\xBF\r\n {\\rtf1 ok}")), QStringList{"paragraph:ok"});
    // The braces are never closed, so the depth passes 10000 about halfway through and the reader
    // has to give up with an error.
    EXPECT_EQ(error_text([&] { rtf("{\\rtf1 " + QByteArray(20'000, '{')); }),
              "ValueError: RTF groups of d.rtf are nested deeper than 10000");
}

} // namespace
