/*
 * Checks how proof text is matched to a font and what a block shows, and in which style, when
 * drawn as a placeholder. A text is first classed by script; the resolver then searches its
 * folders for candidate files of the family, boldness and script, and keeps what it found. The
 * fixture gives it two temporary folders, so the outcome depends on the files a test adds and not
 * on the installed fonts. Resource names, placeholder texts and style colours are checked as plain
 * functions.
 */
#include "eklo_book/layouts/pdf/proof_content.h"
#include "eklo_book/layouts/pdf/unicode_font_resolver.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

// Two font folders with the named (empty) files; the resolver only looks for them.
class FontFolders : public ::testing::Test {
protected:
    // Tests add files to either folder to tell apart the order of candidates from the order of
    // folders.
    QTemporaryDir first, second;
    // Returns void because ASSERT_TRUE needs a function without a return value. Opening for
    // writing is what creates the file.
    void add(QTemporaryDir &dir, const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first folder is searched before the second. Each call gives a new resolver with an empty
    // cache.
    UnicodeFontResolver resolver() { return UnicodeFontResolver({first.path(), second.path()}); }
    QString in_first(const QString &name) { return QDir(first.path()).filePath(name); }
    QString in_second(const QString &name) { return QDir(second.path()).filePath(name); }
};

// Takes the resolver by reference, so that a test can go on with the same one and its cache after
// the failure.
QString failure_of(UnicodeFontResolver &r, const QString &text) {
    try {
        r.resolve(text, "Arial");
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

} // namespace

TEST(ProofFonts, ScriptsOfTexts) {
    struct Case {
        QString text, script;
    };
    // One CJK character outweighs the rest of a text, as the mixed case shows, and CJK brackets
    // count without any ideograph. The single Cyrillic letter is U+052E, from the supplement
    // beyond the basic block. Accented letters and the empty text stay latin.
    for (const Case &c : std::vector<Case>{{"Black to play", "latin"},
                                           {"", "latin"},
                                           {QString::fromUtf8("Ход чёрных"), "cyrillic"},
                                           {QString::fromUtf8("Ԯ"), "cyrillic"},
                                           {QString::fromUtf8("黑先"), "cjk"},
                                           {QString::fromUtf8("ヨセ"), "cjk"},
                                           {QString::fromUtf8("흑선"), "cjk"},
                                           {QString::fromUtf8("Ход 黑"), "cjk"},
                                           {QString::fromUtf8("「」"), "cjk"},
                                           {QString::fromUtf8("Ü é ß"), "latin"}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(text_script(c.text), c.script);
    }
}

TEST_F(FontFolders, LatinFallsBackToHelveticaCyrillicFails) {
    UnicodeFontResolver r = resolver();
    // helv is built in, so the spec has no path. It serves latin text alone; other scripts fail
    // rather than print missing glyphs.
    EXPECT_EQ(r.resolve("Black to play", "Comic"), (PdfFontSpec{"helv", std::nullopt}));
    EXPECT_EQ(failure_of(r, QString::fromUtf8("Ход")),
              "RuntimeError: No embeddable Unicode font was found for cyrillic text");
    EXPECT_EQ(failure_of(r, QString::fromUtf8("黑先")),
              "RuntimeError: No embeddable Unicode font was found for cjk text");
    // A failed search is not cached: a file that appears later is found.
    add(second, "DejaVuSans.ttf");
    EXPECT_EQ(r.resolve(QString::fromUtf8("Ход"), "Arial").path, in_second("DejaVuSans.ttf"));
}

TEST_F(FontFolders, CandidatesAndFoldersInOrder) {
    add(second, "georgia.ttf");
    add(first, "DejaVuSans.ttf");
    add(first, "DejaVuSans-Bold.ttf");
    add(second, "msyh.ttc");
    add(first, "wqy-zenhei.ttc");
    add(first, "msgothic.ttc");
    UnicodeFontResolver r = resolver();
    // The family's own file wins over the fallbacks, even in a later folder.
    EXPECT_EQ(r.resolve("Text", "Georgia").path, in_second("georgia.ttf"));
    // Its bold file is missing: the fallbacks' bold file follows.
    EXPECT_EQ(r.resolve("Text", "Georgia", true).path, in_first("DejaVuSans-Bold.ttf"));
    // A family not in the table uses Arial's files, then the fallbacks.
    EXPECT_EQ(r.resolve(QString::fromUtf8("Ход"), "Comic").path, in_first("DejaVuSans.ttf"));
    // CJK text uses the CJK files alone, whatever the family: msyh before the later ones.
    EXPECT_EQ(r.resolve(QString::fromUtf8("黑先"), "Georgia").path, in_second("msyh.ttc"));
    // The regular CJK answer is already cached by now, yet this new file is found because boldness
    // is part of the key.
    add(first, "msyhbd.ttc");
    EXPECT_EQ(r.resolve(QString::fromUtf8("黑先"), "Georgia", true).path, in_first("msyhbd.ttc"));
}

TEST_F(FontFolders, SameFileForBoldAndWenQuanYiLast) {
    add(first, "msgothic.ttc");
    add(first, "wqy-zenhei.ttc");
    UnicodeFontResolver r = resolver();
    EXPECT_EQ(r.resolve(QString::fromUtf8("ヨセ"), "Arial", true).path, in_first("msgothic.ttc"));
    EXPECT_EQ(r.resolve(QString::fromUtf8("ヨセ"), "Arial", false).path, in_first("msgothic.ttc"));
    // A new resolver is needed, as r has cached msgothic for regular CJK text in Arial and would
    // go on returning it after the file is removed.
    UnicodeFontResolver only_wqy({second.path(), first.path()});
    QFile::remove(in_first("msgothic.ttc"));
    EXPECT_EQ(only_wqy.resolve(QString::fromUtf8("黑"), "Arial").path, in_first("wqy-zenhei.ttc"));
}

TEST_F(FontFolders, CachedPerFamilyBoldnessAndScript) {
    add(first, "DejaVuSans.ttf");
    UnicodeFontResolver r = resolver();
    const PdfFontSpec a = r.resolve(QString::fromUtf8("Ход"), "Arial");
    // With the file gone, an equal answer below can only have come from the cache.
    QFile::remove(in_first("DejaVuSans.ttf"));
    EXPECT_EQ(r.resolve(QString::fromUtf8("Другой"), "Arial"), a); // same key: from the cache
    EXPECT_EQ(r.searches(), 1);
    // Latin is another key and so a second search, which no longer finds the deleted file and ends
    // at the built-in font.
    EXPECT_EQ(r.resolve("Latin", "Arial"), (PdfFontSpec{"helv", std::nullopt}));
    EXPECT_EQ(r.searches(), 2);
}

TEST(ProofFonts, ResourceNamesAreStableAndDistinct) {
    const QString path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // The digest covers the full path and not just the file name, and is cut to its first 10 hex
    // digits.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    EXPECT_EQ(font_resource_name(path), "EkloDejaVuSansBold" + digest);
    // Hyphens are dropped, which makes NotoSansCJKRegular 18 characters after the 4 of the prefix;
    // what follows is left open here.
    EXPECT_EQ(font_resource_name("/a/NotoSansCJK-Regular-Extra.ttc").left(4 + 18), "EkloNotoSansCJKRegular");
    // Nothing usable remains of this file name, so the word Font takes its place.
    EXPECT_EQ(font_resource_name("/a/---.ttf").left(8), "EkloFont");
    EXPECT_NE(font_resource_name("/a/x.ttf"), font_resource_name("/b/x.ttf"));
    // Prefix, the one letter of the name, and the digest.
    EXPECT_EQ(font_resource_name("/a/x.ttf").size(), 4 + 1 + 10);
}

TEST(ProofContent, PlaceholdersAndStyleColours) {
    // Indices count from zero, so item 4 is printed as #5.
    const BlockPlacement cell{.block_id = "cell", .block_type = "go_diagram", .source = "problem.sgf", .item_index = 4};
    EXPECT_EQ(placeholder_text(cell), "cell #5\ngo_diagram\nproblem.sgf");
    const BlockPlacement title{.block_id = "title", .block_type = "heading"};
    // A block without an item gets no number, and an empty source still leaves its line break.
    EXPECT_EQ(placeholder_text(title), "title\nheading\n");

    struct Case {
        const char *style;
        RgbColor rgb;
    };
    // A missing colour gives the default grey, but an explicit null counts as unreadable. Blanks
    // around the value are ignored. "#-10000" has six characters after the sign, as a valid colour
    // has, so checking the length alone would let a number parser accept it.
    for (const Case &c : std::vector<Case>{{R"({})", {0x1f / 255.0, 0x1f / 255.0, 0x1f / 255.0}},
                                           {R"({"text_color": " #ff8000 "})", {1.0, 128 / 255.0, 0.0}},
                                           {R"({"text_color": "#fff0"})", UNREADABLE_TEXT_COLOR},
                                           {R"({"text_color": "red"})", UNREADABLE_TEXT_COLOR},
                                           {R"({"text_color": "#gg0000"})", UNREADABLE_TEXT_COLOR},
                                           {R"({"text_color": "#-10000"})", UNREADABLE_TEXT_COLOR},
                                           {R"({"text_color": null})", UNREADABLE_TEXT_COLOR}}) {
        SCOPED_TRACE(c.style);
        const RgbColor rgb = style_text_color(QJsonDocument::fromJson(c.style).object());
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-9);
    }
    EXPECT_NEAR(128 / 255.0, 0.502, 0.0005);

    LayoutDefinition d;
    d.styles = QJsonDocument::fromJson(R"({"body": {"size_pt": 9}, "h3": {"size_pt": 11}})").object();
    EXPECT_EQ(placement_style(d, BlockPlacement{.style = "h3"}).value("size_pt").toInt(), 11);
    // There is no h2 style, so the body style stands in; without a body style either, the result
    // is empty.
    EXPECT_EQ(placement_style(d, BlockPlacement{.style = "h2"}).value("size_pt").toInt(), 9);
    EXPECT_TRUE(placement_style(LayoutDefinition{}, BlockPlacement{}).isEmpty());
}
