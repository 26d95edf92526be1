#pragma once
// The fonts a PDF test sets its books in, the suite's own: whatever the machine has installed (or
// installs while the suite runs), the PDF writers find the test's CJK font and DejaVu alone.
#include "eklo_core/testing/pdf_readers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <array>

namespace eklo::testing {

// The two forms a CJK font comes in: TrueType outlines (WenQuanYi Zen Hei) and CFF outlines in an
// OpenType font (Noto Sans CJK), both in a collection (.ttc).
enum class CjkFont { TRUE_TYPE, OPEN_TYPE_CFF };
inline constexpr std::array<CjkFont, 2> CJK_FONTS = {CjkFont::TRUE_TYPE, CjkFont::OPEN_TYPE_CFF};
const char *cjk_font_name(CjkFont font);
// Whether the PDF's fonts (pdffonts' rows) are what the form gives: a font of CFF outlines ("CID
// Type 0C", bare or OpenType) besides the built-in Helvetica for Noto Sans CJK, none for WenQuanYi.
bool embeds_cjk_font_form(const QList<PdfFontRow> &fonts, CjkFont font);

// Passes when every word of the 1-based page that holds Chinese, Japanese or Korean characters
// prints in ink as poppler draws it (pdftoppm), at least as much a character as a thin CJK glyph
// leaves; else names the words that print blank or as bare boxes.
::testing::AssertionResult cjk_words_print(const QString &path, int page);

// While it lives, EKLO_FONT_DIRS names the font's folder and DejaVu's; the variable as it was after.
class PinnedFonts {
public:
    explicit PinnedFonts(CjkFont font);
    ~PinnedFonts();
    PinnedFonts(const PinnedFonts &) = delete;
    PinnedFonts &operator=(const PinnedFonts &) = delete;

private:
    bool was_set_;
    QByteArray was_;
};

} // namespace eklo::testing
