/*
 * Checks that raw SGF bytes come out as text whose root, where there is a tree, declares
 * CA[UTF-8], together with the encoding used and a language code. Inputs are made by converting
 * readable text with iconv, so the tables show characters rather than bytes. One table covers
 * files that declare a charset, truly or falsely; the other covers files that declare none and
 * have to be guessed. The last tests cover a late declaration and reading from disk.
 */
#include "eklo_problems/ingest/sgf_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <iconv.h>

using namespace eklo::problems;

namespace {

// The text's bytes in a legacy charset, through glibc's iconv.
QByteArray encoded(const QString &text, const char *charset) {
    // A character the charset cannot hold makes iconv return -1, which fails the test instead of
    // quietly giving shortened input.
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    // Four output bytes for each input byte, and eight more, is above what the charsets used here
    // need, so iconv does not stop for lack of room.
    QByteArray out(utf8.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(utf8.constData());
    size_t in_left = utf8.size(), out_left = out.size();
    char *o = out.data();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << charset;
    iconv_close(cd);
    // iconv has moved o past the last byte written. The zero filling after it must go, or it would
    // become part of the SGF under test.
    out.truncate(o - out.data());
    return out;
}

QString decoded(const QByteArray &bytes, const char *charset) {
    // The reverse of encoded. A table below uses it to work out how Chinese bytes look when taken
    // for ISO-8859-1, where every byte is a character and the conversion cannot fail on the input.
    iconv_t cd = iconv_open("UTF-8", charset);
    QByteArray out(bytes.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(bytes.constData());
    size_t in_left = bytes.size(), out_left = out.size();
    char *o = out.data();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << charset;
    iconv_close(cd);
    out.truncate(o - out.data());
    return QString::fromUtf8(out);
}

// One table row: label is the expected source_encoding, and what names the row in a failure
// message.
struct Case {
    const char *what;
    QByteArray bytes;
    QString text, label, language;
};

TEST(SgfFileDecoding, EveryCharsetOfTheTable) {
    const QString zh = QStringLiteral("死活题"), ja = QStringLiteral("詰碁"), ko = QStringLiteral("사활"),
                  ru = QStringLiteral("Задача"), fr = QStringLiteral("Problème");
    // The name written into CA is separate from the charset the bytes are encoded in afterwards;
    // that is how the false declarations are made.
    const auto sgf = [](const QString &ca, const QString &c) { return QStringLiteral("(;CA[%1]C[%2])").arg(ca, c); };
    // Expected text: whatever name the input declared, the decoded tree says UTF-8.
    const auto utf8 = [&](const QString &c) { return sgf("UTF-8", c); };
    // For a declaration that is followed, the label is the declared name trimmed and in lower
    // case: " CP1251 " gives cp1251, and UTF-8//IGNORE gives utf-8 without its suffix. Otherwise
    // the label names the fallback that decoded the bytes, such as latin-1 for the accented
    // letters under a false CA[UTF-8]. Russian and French rows expect en; only the Chinese,
    // Japanese and Korean charsets here give another language.
    const std::vector<Case> cases = {
        {"utf8", sgf("utf8", ru).toUtf8(), utf8(ru), "utf8", "en"},
        {"bom", "\xEF\xBB\xBF" + sgf("UTF-8", ru).toUtf8(), utf8(ru), "utf-8", "en"},
        {"gb2312 over gbk", encoded(sgf("GB2312", zh), "GBK"), utf8(zh), "gb2312", "zh"},
        {"gbk", encoded(sgf("gbk", zh), "GBK"), utf8(zh), "gbk", "zh"},
        {"gb18030", encoded(sgf("GB18030", zh), "GB18030"), utf8(zh), "gb18030", "zh"},
        {"big5", encoded(sgf("Big5", QStringLiteral("死活題")), "BIG5"), utf8(QStringLiteral("死活題")), "big5", "zh"},
        {"shift_jis", encoded(sgf("Shift_JIS", ja), "SHIFT_JIS"), utf8(ja), "shift_jis", "ja"},
        {"sjis", encoded(sgf("SJIS", ja), "SHIFT_JIS"), utf8(ja), "sjis", "ja"},
        {"euc-jp", encoded(sgf("EUC-JP", ja), "EUC-JP"), utf8(ja), "euc-jp", "ja"},
        {"euc-kr", encoded(sgf("EUC-KR", ko), "EUC-KR"), utf8(ko), "euc-kr", "ko"},
        {"euc_kr", encoded(sgf("euc_kr", ko), "EUC-KR"), utf8(ko), "euc_kr", "ko"},
        {"windows-1251", encoded(sgf("windows-1251", ru), "CP1251"), utf8(ru), "windows-1251", "en"},
        {"cp1251", encoded(sgf(" CP1251 ", ru), "CP1251"), utf8(ru), "cp1251", "en"},
        {"iso-8859-1", encoded(sgf("ISO-8859-1", fr), "ISO-8859-1"), utf8(fr), "iso-8859-1", "en"},
        {"latin1", encoded(sgf("latin1", fr), "ISO-8859-1"), utf8(fr), "latin1", "en"},
        {"other known name", encoded(sgf("koi8-r", ru), "KOI8-R"), utf8(ru), "koi8-r", "en"},
        // An unknown name falls to UTF-8, then windows-1251; GB18030 is not tried when something was declared.
        {"unknown name", encoded(sgf("foo", ru), "CP1251"), utf8(ru), "cp1251", "en"},
        {"conversion suffix", sgf("UTF-8//IGNORE", ru).toUtf8(), utf8(ru), "utf-8", "en"},
        // "ca" is no CA: the Chinese bytes are guessed.
        {"identifier in lower case", encoded(QStringLiteral("(;ca[gbk]C[%1])").arg(zh), "GBK"),
         QStringLiteral("(;CA[UTF-8]ca[gbk]C[%1])").arg(zh), "gb18030", "zh"},
        // A multibyte sequence cut short is no UTF-8; the bytes can be Latin-1 text.
        {"cut sequence", QByteArray("(;CA[UTF-8]C[ok\xD0])"), utf8(QStringLiteral("okÐ")), "latin-1", "en"},
        {"declared but lying", QByteArray("(;CA[UTF-8]C[\xE9t\xE9])"), utf8(QStringLiteral("été")), "latin-1", "en"},
        // UTF-8 with one slip among well-formed characters (a server cut a name mid-character): the
        // slip is U+FFFD, the rest as written; as the suite's other readers decode it.
        {"declared, one cut character",
         QByteArray("(;CA[UTF-8]PB[\xE4\xBD\xA0\xE8\x8B\xA5\xE6\x9C\x89\xE5\x9B]PW[CGI])"),
         QStringLiteral("(;CA[UTF-8]PB[你若有\uFFFD]PW[CGI])"), "utf-8", "en"},
        {"declared but lying, Russian", encoded(sgf("UTF-8", ru), "CP1251"), utf8(ru), "cp1251", "en"},
        // What an undeclared file means by 0x80-0x9F, a false or unknown declaration means too.
        {"declared but lying, Windows quotes", QByteArray("(;CA[UTF-8]C[\x93ko\x94 \x80 5])"),
         utf8(QStringLiteral("“ko” € 5")), "latin-1", "en"},
        {"unknown name, Windows quotes", QByteArray("(;CA[foo]C[\x93ko\x94])"), utf8(QStringLiteral("“ko”")), "latin-1",
         "en"},
    };
    for (const Case &c : cases) {
        const DecodedSgf d = decode_sgf_bytes(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.source_encoding, c.label) << c.what;
        EXPECT_EQ(d.language_code, c.language) << c.what;
    }
}

TEST(SgfFileDecoding, UndeclaredTextsAreGuessedAndDeclared) {
    const QString zh = QStringLiteral("死活");
    // A tree without CA gains one at the start of its root, while text with no tree, or an empty
    // file, comes back unchanged. The UTF-16 row passes its length because the bytes contain
    // zeros, at which a plain C string would end: a 2-byte mark and 7 units of 2 bytes make 16.
    const std::vector<Case> cases = {
        {"ascii", "(;SZ[19]AB[aa])", "(;CA[UTF-8]SZ[19]AB[aa])", "utf-8", "en"},
        {"no tree", "SZ[19]", "SZ[19]", "utf-8", "en"},
        {"empty file", "", "", "utf-8", "en"},
        {"utf-8 with bom", "\xEF\xBB\xBF(;C[\xC3\xA9])", "(;CA[UTF-8]C[é])", "utf-8", "en"},
        {"gb18030, two ideographs", encoded(QStringLiteral("(;C[%1])").arg(zh), "GB18030"),
         QStringLiteral("(;CA[UTF-8]C[%1])").arg(zh), "gb18030", "zh"},
        // One ideograph is not enough to call it Chinese, nor two bytes above ASCII to refuse Latin-1.
        {"one ideograph", encoded(QStringLiteral("(;C[死])"), "GB18030"),
         "(;CA[UTF-8]C[" + decoded(encoded(QStringLiteral("死"), "GB18030"), "ISO-8859-1") + "])", "latin-1", "en"},
        {"one ideograph among Chinese words", encoded(QStringLiteral("(;C[黑先 死])"), "GB18030"),
         QStringLiteral("(;CA[UTF-8]C[黑先 死])"), "gb18030", "zh"},
        // Latin-script texts in ISO-8859-1: accented letters among ASCII ones, a guillemet and a
        // no-break space before an accented letter.
        {"french", encoded(QStringLiteral("(;GN[Problème 5]C[créé « été »])"), "ISO-8859-1"),
         QStringLiteral("(;CA[UTF-8]GN[Problème 5]C[créé « été »])"), "latin-1", "en"},
        {"german and spanish", encoded(QStringLiteral("(;C[Größe; Añadir ¿qué?])"), "ISO-8859-1"),
         QStringLiteral("(;CA[UTF-8]C[Größe; Añadir ¿qué?])"), "latin-1", "en"},
        {"portuguese", encoded(QStringLiteral("(;C[Lições: ação])"), "ISO-8859-1"),
         QStringLiteral("(;CA[UTF-8]C[Lições: ação])"), "latin-1", "en"},
        {"cp1251", encoded(QStringLiteral("(;C[Ход белых])"), "CP1251"), "(;CA[UTF-8]C[Ход белых])", "cp1251", "en"},
        // Lower-case Cyrillic letters pair up as valid but rare GB18030 characters.
        {"cp1251 words that GB18030 also takes", encoded(QStringLiteral("(;C[Задача: чёрные живут])"), "CP1251"),
         QStringLiteral("(;CA[UTF-8]C[Задача: чёрные живут])"), "cp1251", "en"},
        {"utf-16le", QByteArray("\xFF\xFE(\0;\0C\0[\0\x16\x04]\0)\0", 16), QStringLiteral("(;CA[UTF-8]C[Ж])"),
         "utf-16le", "en"},
    };
    for (const Case &c : cases) {
        const DecodedSgf d = decode_sgf_bytes(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.source_encoding, c.label) << c.what;
        EXPECT_EQ(d.language_code, c.language) << c.what;
    }
}

TEST(SgfFileDecoding, ADeclarationFarIntoTheRootDecidesAndIsRewrittenNotDoubled) {
    // Five thousand letters put CA far from the start of the file, so a search through a short
    // opening stretch would not find it.
    const QString padding(5000, u'x');
    // The root's CA decides wherever it stands in the root; it stays the root's one CA.
    const QByteArray bytes = encoded(QStringLiteral("(;GC[%1]CA[windows-1251]C[Задача])").arg(padding), "CP1251");
    const DecodedSgf d = decode_sgf_bytes(bytes);
    EXPECT_EQ(d.source_encoding, "windows-1251");
    EXPECT_EQ(d.text, QStringLiteral("(;GC[%1]CA[UTF-8]C[Задача])").arg(padding));
    // The name must be replaced in place. A second CA put in front would leave the old
    // windows-1251 name standing in text that is no longer in that charset.
    EXPECT_EQ(d.text.count(QStringLiteral("CA[")), 1);
}

TEST(SgfFileDecoding, FilesAreReadWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.sgf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(QStringLiteral("(;CA[GBK]C[死活])"), "GBK"));
    // The buffered bytes must reach the disk before read_sgf_file opens the path, and f itself
    // stays in scope until the test ends.
    f.close();
    EXPECT_EQ(read_sgf_file(path), (DecodedSgf{QStringLiteral("(;CA[UTF-8]C[死活])"), "gbk", "zh"}));
    // A file that cannot be opened is an OSError, not an empty text, which would decode without
    // complaint.
    EXPECT_THROW(read_sgf_file(dir.filePath("absent.sgf")), eklo::core::OSError);
}

} // namespace
