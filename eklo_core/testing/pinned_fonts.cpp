/*
 * Lets PDF tests choose their CJK font and check that it reached the page. PinnedFonts points the
 * font folder variable at one font form for its lifetime; after the PDF is written, the two checks
 * judge the rows and word ink from the poppler readers.
 */
#include "eklo_core/testing/pinned_fonts.h"

#include "eklo_core/testing/pdf_readers.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace eklo::testing {

namespace {

constexpr const char *FONT_FOLDERS = "EKLO_FONT_DIRS";
// Dark pixels at the resolution poppler_word_ink draws at; a change there needs a new value here.
constexpr int INK_PER_CHARACTER = 20;

} // namespace

const char *cjk_font_name(CjkFont font) {
    return font == CjkFont::TRUE_TYPE ? "TrueType CJK (WenQuanYi Zen Hei)" : "OpenType CFF CJK (Noto Sans CJK)";
}

bool embeds_cjk_font_form(const QList<PdfFontRow> &fonts, CjkFont font) {
    const bool cff = std::any_of(fonts.begin(), fonts.end(), [](const PdfFontRow &row) {
        // The name is compared by its end because a subset tag may stand in front, as in
        // "ABCDEF+Helvetica".
        return row.type.startsWith(QLatin1String("CID Type 0C")) && !row.name.endsWith(QLatin1String("Helvetica"));
    });
    // Works both ways: the CFF form needs such a font, and the TrueType form must have none.
    return cff == (font == CjkFont::OPEN_TYPE_CFF);
}

::testing::AssertionResult cjk_words_print(const QString &path, int page) {
    QStringList blank;
    int checked = 0;
    for (const PdfWordInk &word : poppler_word_ink(path, page)) {
        int cjk = 0;
        for (const uint code : word.text.toUcs4())
            cjk += (code >= 0x3000 && code <= 0x30FF) || (code >= 0x3400 && code <= 0x9FFF) ||
                   (code >= 0xAC00 && code <= 0xD7AF) || (code >= 0xFF00 && code <= 0xFFEF);
        if (cjk == 0) continue;
        ++checked;
        // Only the CJK characters raise the limit: a word with three of them needs 60 dark pixels,
        // and 59 puts it on the list.
        if (word.dark_pixels < INK_PER_CHARACTER * cjk)
            blank << QStringLiteral("%1 (%2 dark pixels)").arg(word.text).arg(word.dark_pixels);
    }
    // A page without CJK words fails, as does one poppler could not read, so the check cannot pass
    // without having looked at anything.
    if (checked == 0) return ::testing::AssertionFailure() << "no CJK word on page " << page;
    if (blank.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "CJK words that print without their glyphs: "
                                         << blank.join(QStringLiteral(", ")).toStdString();
}

PinnedFonts::PinnedFonts(CjkFont font)
    : was_set_(qEnvironmentVariableIsSet(FONT_FOLDERS)), was_(qgetenv(FONT_FOLDERS)) {
    const QString folder = QStringLiteral(EKLO_TEST_FONTS_DIR) + (font == CjkFont::TRUE_TYPE
                                                                      ? QStringLiteral("/truetype_cjk")
                                                                      : QStringLiteral("/opentype_cff_cjk"));
    qputenv(FONT_FOLDERS, (folder + QStringLiteral(":/usr/share/fonts/truetype/dejavu")).toUtf8());
}

PinnedFonts::~PinnedFonts() {
    // A variable that was unset is removed again, not left behind as an empty one.
    if (was_set_) qputenv(FONT_FOLDERS, was_);
    else qunsetenv(FONT_FOLDERS);
}

} // namespace eklo::testing
