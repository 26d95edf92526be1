/*
 * Checks how Markdown and plain text files become blocks, and how their bytes are decoded when
 * nothing states the encoding. The fixture writes files into a temporary directory and flattens
 * the extracted blocks to strings; the decoding tests mostly skip the disk and call
 * decode_document_text, which returns the text with the name of the encoding chosen. Samples in
 * other code pages are made at run time with iconv, so the expected text can stay readable in the
 * source. Size limits, refused formats and picture references are tested through extract_document
 * itself.
 */
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/tests/error_text.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iconv.h>

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;

namespace {

// GoogleTest builds a new fixture for each test, so the tests share no files and the directory is
// removed when the test ends.
class Documents : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Creates missing parent folders first, so names like "book/img/board.png" work. The file is
    // flushed and closed when f goes out of scope, which happens before the caller can use the
    // returned path.
    QString put(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QStringList summary(const QList<DocumentBlock> &blocks) {
        QStringList out;
        for (const auto &b : blocks)
            out << b.kind + (b.level ? QString::number(*b.level) : QString()) + ":" + b.text +
                       (b.image_name.isEmpty() ? "" : "@" + b.image_name);
        return out;
    }
};

TEST_F(Documents, RefusesMissingFilesAndOtherFormats) {
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("none.md")); }),
              "ValueError: Source document does not exist: " + dir.filePath("none.md"));
    // A directory is reported like a missing path, although it exists.
    EXPECT_EQ(error_text([&] { extract_document(dir.path()); }),
              "ValueError: Source document does not exist: " + dir.path());
    // The message shows the suffix in lower case, whatever the case in the file name.
    EXPECT_EQ(error_text([&] { extract_document(put("Scan.PDF", "%PDF")); }),
              "ValueError: Unsupported document format: .pdf");
    EXPECT_EQ(error_text([&] { extract_document(put("README", "x")); }),
              "ValueError: Unsupported document format: (none)");
    EXPECT_EQ(error_text([&] { extract_document(put("a.html", "x")); }),
              "ValueError: Unsupported document format: .html");
    // The list of suffixes is wider than what extract_document reads: .pdf is in it and yet is
    // refused above.
    EXPECT_TRUE(supported_suffixes().contains(".pdf"));
    EXPECT_EQ(mime_type_for_path("A.DOCX"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(mime_type_for_path("notes.markdown"), "text/markdown");
    EXPECT_EQ(mime_type_for_path("board.png"), "image/png");
    EXPECT_EQ(mime_type_for_path("noext"), "");
}

TEST_F(Documents, Decodings) {
    const QString ru = QStringLiteral("Привет, го!"); // 11 characters
    // The unmarked UTF-16 sample gives its length, 8, because a QByteArray made from a bare
    // literal would end at the first NUL. The Windows-1251 sample has a second exclamation mark to
    // reach 12 bytes, as an odd length would rule out UTF-16 at once. Byte 98 is undefined in
    // Windows-1251 but is a small tilde in 1252; byte 81 is undefined in 1252, so a text with both
    // fits neither.
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
        QString encoding;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + ru.toUtf8(), ru, "utf-8-sig"},
        {"UTF-8", ru.toUtf8(), ru, "utf-8-sig"},
        {"UTF-16 with a byte-order mark",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(ru.utf16()), ru.size() * 2), ru, "utf-16"},
        {"UTF-16 without a mark but of its shape", QByteArray("c\0a\0f\0\xE9\0", 8), QStringLiteral("café"), "utf-16"},
        // Even length: without a byte-order mark this must not be read as UTF-16.
        {"Windows-1251 of even length", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\x2C\x20\xE3\xEE\x21\x21"),
         QStringLiteral("Привет, го!!"), "cp1251"},
        {"Windows-1252 for a byte 1251 lacks", QByteArray("caf\xE9 \x98"), QStringLiteral("café ˜"), "cp1252"},
        {"replacement when nothing fits", QByteArray("a\x98\x81"), QStringLiteral("a\uFFFD\uFFFD"), "utf-8-replace"},
    };
    for (const auto &c : cases) {
        const auto [text, encoding] = decode_document_text(c.bytes);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
    // Index 4 is the Windows-1251 row, so a row added before it shifts this check. It shows that
    // the encoding found also reaches the metadata of the block.
    const auto blocks = extract_document(put("ru.txt", cases[4].bytes));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].metadata, (QJsonObject{{"encoding", "cp1251"}}));
}

TEST_F(Documents, MarkdownAndTextStructure) {
    // The literal is split after \x0b because the a and f of "after" are hex digits and would
    // become part of the escape.
    const QByteArray text = "## Shape ##\n####### not a heading\nline one   \nline two\n\n\n\npara\x0b"
                            "after vertical tab\r\n# One\r\n";
    // Seven hashes are one more than a Markdown heading allows, so that line stays text. Closing
    // hashes and spaces at line ends go, a run of blank lines ends one paragraph, and the vertical
    // tab counts as a line break.
    EXPECT_EQ(summary(extract_document(put("a.md", text))),
              (QStringList{"heading2:Shape", "paragraph:####### not a heading\nline one\nline two",
                           "paragraph:para\nafter vertical tab", "heading1:One"}));
    // The same bytes as .txt have no headings: "# One" joins the paragraph above it, because a
    // single line break does not end one.
    EXPECT_EQ(summary(extract_document(put("a.txt", text))),
              (QStringList{"paragraph:## Shape ##\n####### not a heading\nline one\nline two",
                           "paragraph:para\nafter vertical tab\n# One"}));
}

TEST_F(Documents, MarkdownPicturesOnlyFromInsideTheDocumentsFolder) {
    put("book/img/board.png", "PNG1");
    put("secret.png", "SECRET");
    // The link lies inside the document's folder but its target does not, so a check of the path
    // as written would let it through.
    QFile::link(dir.filePath("secret.png"), dir.filePath("book/img/link.png"));
    const QString md = put("book/a.md", "Before ![Diagram 1](img/board.png \"t\") after\n"
                                        "![x](img/missing.png)\n"
                                        "![up](../secret.png) ![abs](" +
                                            dir.filePath("secret.png").toUtf8() +
                                            ")\n"
                                            "![link](img/link.png)\n");
    const auto blocks = extract_document(md);
    // One of five references gives a picture. The others leave neither a block nor their alt text,
    // and the two spaces in the paragraph are those that stood around the reference cut out.
    ASSERT_EQ(summary(blocks), (QStringList{"paragraph:Before  after", "diagram:Diagram 1@board.png"}));
    EXPECT_EQ(blocks[1].image_bytes, "PNG1");
    EXPECT_EQ(blocks[1].mime_type, "image/png");
    // The reference is kept as written in the document, without the title "t".
    EXPECT_EQ(blocks[1].metadata, (QJsonObject{{"original_reference", "img/board.png"}}));
    EXPECT_EQ(blocks[0].metadata, (QJsonObject{{"encoding", "utf-8-sig"}}));
}

TEST_F(Documents, UtfEightWithAFewBadBytesStaysUtfEight) {
    // What counts is how well-formed the rest is. The first two samples have many valid two-byte
    // letters against one stray byte. The last has one valid pair, d0 b0, against six bytes that
    // fit no sequence, so it is read as Windows-1251, where that pair is "Р°".
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
        QString encoding;
    } cases[] = {
        {"one bad byte among Cyrillic", QStringLiteral("Начало ").toUtf8() + "\xff" + QStringLiteral(" конец").toUtf8(),
         QStringLiteral("Начало \uFFFD конец"), "utf-8-replace"},
        {"a cut sequence at the end", QStringLiteral("Ход чёрных").toUtf8() + "\xd0",
         QStringLiteral("Ход чёрных\uFFFD"), "utf-8-replace"},
        // Windows-1251 text nearly never forms UTF-8 sequences: it stays Windows-1251.
        {"Windows-1251 with one accidental sequence", QByteArray("\xd0\xb0 \xcf\xf0\xe8\xe2\xe5\xf2"),
         QStringLiteral("Р° Привет"), "cp1251"},
    };
    for (const auto &c : cases) {
        const auto [text, encoding] = decode_document_text(c.bytes);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
}

// The sentence in a charset as iconv writes it.
QByteArray encoded(const char *charset, const QString &text) {
    // iconv_open takes the target charset first and the source second.
    iconv_t cd = iconv_open(charset, "UTF-8");
    // An unknown charset gives an empty result, as does text the charset cannot hold; the caller's
    // ASSERT_FALSE turns both into a test failure.
    if (cd == iconv_t(-1)) return {};
    QByteArray utf8 = text.toUtf8();
    // Four output bytes for each input byte and a few spare leave room for the charsets used here,
    // so one call converts the whole text.
    QByteArray out(utf8.size() * 4 + 8, '\0');
    // iconv moves both pointers and lowers both counts as it goes, so it works on these copies
    // while the arrays keep their start.
    char *in = utf8.data(), *to = out.data();
    size_t in_left = size_t(utf8.size()), out_left = size_t(out.size());
    const size_t rc = iconv(cd, &in, &in_left, &to, &out_left);
    // Closed before the result is looked at, so the descriptor is released on failure too.
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    // What is left over tells how much was written. "Ко" is 4 bytes in UTF-8, so the buffer has
    // 24; Windows-1251 needs 2, out_left ends at 22 and the array is cut to 2.
    out.truncate(out.size() - qsizetype(out_left));
    return out;
}

// Text files of other languages and code pages: each comes out as written, whatever the code
// page, and Cyrillic text in a single-byte code page is Windows-1251 unless it is plainly KOI8-R or,
// Ukrainian, KOI8-U.
TEST_F(Documents, CodePagesOfOtherLanguages) {
    // The name reported may be that of a wider code page: ISO-8859-1 comes back as cp1252,
    // Shift_JIS as cp932 and GBK as gb18030. The UTF-16LE and UTF-16BE samples carry no byte-order
    // mark, so they must be known by their shape.
    const struct {
        const char *charset;
        QString text;
        QString encoding;
    } cases[] = {
        {"CP1252", QStringLiteral("Zürich, Straße – die Größe des Bretts."), "cp1252"},
        {"CP1252", QStringLiteral("Zürich, Straße"), "cp1252"},
        {"ISO-8859-1", QStringLiteral("Les élèves étudient le jeu de go à l'école."), "cp1252"},
        {"ISO-8859-1", QStringLiteral("Les élèves"), "cp1252"},
        {"SHIFT_JIS", QStringLiteral("囲碁は二人で遊ぶボードゲームです。"), "cp932"},
        {"GBK", QStringLiteral("围棋是一种两人对弈的棋类游戏。"), "gb18030"},
        {"BIG5", QStringLiteral("圍棋是一種兩人對弈的棋類遊戲。"), "big5"},
        {"EUC-JP", QStringLiteral("囲碁は二人で遊ぶボードゲームです。"), "euc_jp"},
        {"EUC-KR", QStringLiteral("바둑은 두 사람이 하는 게임입니다."), "euc_kr"},
        {"KOI8-R", QStringLiteral("Начало партии: чёрные ходят первыми."), "koi8-r"},
        {"KOI8-R", QStringLiteral("Задача 12: чёрные начинают и убивают. Answer: B at 3-3."), "koi8-r"},
        {"KOI8-U",
         QStringLiteral("Ґо - стародавня настільна гра. Чорні та білі по черзі ставлять камені на перетини ліній, щоб "
                        "оточити якомога більше території; їхні групи з двома очима живуть."),
         "koi8-u"},
        {"KOI8-U", QStringLiteral("Чорні починають і виграють, білі отримують ко."), "koi8-u"},
        {"UTF-16LE", QStringLiteral("Чёрные начинают и выигрывают."), "utf-16"},
        {"UTF-16BE", QStringLiteral("Чорні починають і виграють."), "utf-16"},
        {"CP1251", QStringLiteral("Начало партии: чёрные ходят первыми."), "cp1251"},
        {"CP1251", QStringLiteral("Go Seigen (1914–2014) — один из сильнейших игроков XX века."), "cp1251"},
        {"CP1251", QStringLiteral("ВІДПОВІДЬ: ЧОРНІ ВИГРАЮТЬ."), "cp1251"},
        {"CP1251", QStringLiteral("Чорні починають і виграють, білі отримують ко."), "cp1251"},
        {"CP1251", QStringLiteral("Ко"), "cp1251"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.text.toStdString());
        const QByteArray bytes = encoded(c.charset, c.text);
        ASSERT_FALSE(bytes.isEmpty());
        const auto [text, encoding] = decode_document_text(bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(encoding, c.encoding);
    }
    // UTF-8 with three bad bytes stays UTF-8, each bad byte one replacement character.
    const auto [text, encoding] = decode_document_text(QStringLiteral("Начало ").toUtf8() + "\xff\xfe\xfa" +
                                                       QStringLiteral(" конец.").toUtf8());
    EXPECT_EQ(text, QStringLiteral("Начало \uFFFD\uFFFD\uFFFD конец."));
    EXPECT_EQ(encoding, "utf-8-replace");
}

// Text as stored: PostgreSQL text cannot hold NUL, and a search must find a word with a soft
// hyphen or other invisible mark in it.
TEST_F(Documents, ControlsAndInvisibleMarksAreNotStored) {
    // The first sample gives its length because of the NUL inside it, and is split after \x01
    // because the c that follows is a hex digit. DEL (7f) is not among the controls removed. The
    // last sample is plain "4uKh"; read as little-endian UTF-16 it would be two CJK characters, so
    // an even length alone must not decide.
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList blocks;
    } cases[] = {
        {"NUL and other controls go; tabs stay",
         QByteArray("a\0b\x01"
                    "c\td\x7f",
                    8),
         {"paragraph:abc\td\x7f"}},
        {"soft hyphens, zero-width spaces and word joiners go",
         QStringLiteral("сто\u00ADроны ko\u200Bmi go\u2060ban").toUtf8(),
         {QStringLiteral("paragraph:стороны komi goban")}},
        {"UTF-16 without a mark, not of UTF-16's shape",
         QByteArray("\x34\x75\x4b\x68", 4),
         {QStringLiteral("paragraph:4uKh")}},
    };
    for (const auto &c : cases) EXPECT_EQ(summary(extract_document(put("t.txt", c.bytes))), c.blocks) << c.what;
}

TEST_F(Documents, TextFilesAreCapped) {
    ExtractionLimits limits;
    limits.max_document_bytes = 1024;
    const QString path = put("big.txt", QByteArray(1025, 'a'));
    EXPECT_EQ(error_text([&] { extract_document(path, limits); }), "ValueError: big.txt is larger than 1024 bytes");
    // The limit counts the bytes of the file, not of its text: 7 bytes of opening, 1024 letters
    // and a brace make 1032.
    EXPECT_EQ(error_text([&] { extract_document(put("big.rtf", "{\\rtf1 " + QByteArray(1024, 'a') + "}"), limits); }),
              "ValueError: big.rtf is larger than 1024 bytes");
    // The limit itself is allowed: 1024 bytes pass and 1025 do not.
    EXPECT_EQ(extract_document(put("fits.txt", QByteArray(1024, 'a')), limits).size(), 1);
}

} // namespace
