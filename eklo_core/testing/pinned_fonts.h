#pragma once
// The fonts a PDF test sets its books in, the suite's own: whatever the machine has installed (or
// installs while the suite runs), the PDF writers find the test's CJK font and DejaVu alone.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <array>

namespace eklo::testing {

// The two forms a CJK font comes in: TrueType outlines (WenQuanYi Zen Hei) and CFF outlines in an
// OpenType font (Noto Sans CJK), both in a collection (.ttc).
enum class CjkFont { TRUE_TYPE, OPEN_TYPE_CFF };
inline constexpr std::array<CjkFont, 2> CJK_FONTS = {CjkFont::TRUE_TYPE, CjkFont::OPEN_TYPE_CFF};
const char *cjk_font_name(CjkFont font);
// The font's type as pdffonts reads it from a PDF that embeds it: "CID TrueType", "CID Type 0C (OT)".
const char *cjk_font_pdf_type(CjkFont font);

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
