/*
 * Draws the texts of a page through a PdfBookWriter along two paths. Plain text goes to text_box
 * with a font file chosen by weight and family. Marked-up text is turned into HTML and goes to
 * html_box with a stylesheet and the font faces it needs. Stylesheet and faces are both built from
 * the same TextStyles, which ties each CSS family name to a font file. In its arrays index 0 is
 * regular text and 1 to 3 are the heading levels.
 */
#include "eklo_book/problem_book/problem_book_text.h"

#include "eklo_book/problem_book/problem_book_markup.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QSet>

namespace eklo::book::problem_book {

namespace {

// Used both in the CSS rules and in the declared faces; the two must carry the same name or the
// rules would not find the symbol font.
const QString SYMBOL_FAMILY = QStringLiteral("Segoe UI Symbol");

// Six significant digits without trailing zeros: 15.5 gives "15.5pt" and 13.333333 gives
// "13.3333pt". QString::number ignores the user's locale, so the decimal sign is the point that
// CSS requires.
QString points(double value) { return QString::number(value, 'g', 6) + QStringLiteral("pt"); }

} // namespace

// The regular scale also enlarges the headings, since their scales multiply the scaled base. Size
// 10 with scales 1.2, 1.5, 1.3, 1.1 gives 12, 18, 15.6 and 13.2. With style_sizes given, size and
// scales are not used.
TextStyles markup_text_styles(double size, const QString &family, const std::array<double, 4> &scales,
                              const std::optional<std::array<QString, 4>> &style_fonts,
                              const std::optional<std::array<double, 4>> &style_sizes) {
    TextStyles styles;
    styles.families = style_fonts.value_or(std::array<QString, 4>{family, family, family, family});
    if (style_sizes) {
        styles.sizes = *style_sizes;
    } else {
        const double base = size * scales[0];
        styles.sizes = {base, base * scales[1], base * scales[2], base * scales[3]};
    }
    return styles;
}

QString markup_stylesheet(const TextStyles &styles) {
    const auto family = [](const QString &name) { return QStringLiteral("\"%1\", sans-serif").arg(name); };
    QString css = QStringLiteral("body{font-family:%1;font-size:%2;color:#000;}\n")
                      .arg(family(styles.families[0]), points(styles.sizes[0]));
    const char *margins[] = {".25em", ".20em", ".15em"};
    for (int level = 1; level <= 3; ++level) {
        // The level fills %1 first, then the three strings go in with one call, so a percent sign
        // in a family name is not taken for a placeholder.
        css += QStringLiteral("h%1{font-family:%2;font-size:%3;margin:0 0 %4 0;font-weight:bold;}\n")
                   .arg(level)
                   .arg(family(styles.families[size_t(level)]), points(styles.sizes[size_t(level)]),
                        QLatin1String(margins[level - 1]));
    }
    // The em sizes follow the surrounding text: a black number inside a 15.5pt heading is drawn at
    // 1.28 times that, 19.84pt.
    const std::pair<const char *, const char *> symbols[] = {
        {".go-number-black", "1.28em"},   {".go-number-white", "1.42em"},
        {".go-stone", "1.30em"},          {".go-triangle-black, .go-square-black", "1.18em"},
        {".go-triangle-white", "1.26em"}, {".go-square-white", "1.08em"},
    };
    for (const auto &[selector, em] : symbols) {
        css += QStringLiteral("%1{font-family:\"%2\";font-size:%3;line-height:1;}\n")
                   .arg(QLatin1String(selector), SYMBOL_FAMILY, QLatin1String(em));
    }
    css += QStringLiteral(".go-mark-image{width:1.22em;height:1.22em;vertical-align:-.24em;}\n");
    return css;
}

void insert_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size, bool bold,
                 const QString &family) {
    if (text.isEmpty()) return;
    writer.text_box(rect, text, size, bold, font_file(bold, family));
}

void insert_fitted_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size, bool bold,
                        const QString &family) {
    if (text.isEmpty()) return;
    // Measuring and drawing use the same file, so the scale found is valid for the glyphs that are
    // drawn.
    const QString file = font_file(bold, family);
    const double scale = writer.fitting_scale(rect, text, size, bold, file);
    // A scale of zero or less is replaced by 0.05 to keep the size above zero: 12 points become
    // 0.6.
    writer.text_box(rect, text, size * (scale > 0 ? scale : 0.05), bold, file);
}

void insert_markup_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size,
                        const QString &family, const std::array<double, 4> &scales,
                        const std::optional<std::array<QString, 4>> &style_fonts,
                        const std::optional<std::array<double, 4>> &style_sizes) {
    if (text.trimmed().isEmpty()) return;
    const TextStyles styles = markup_text_styles(size, family, scales, style_fonts, style_sizes);
    // The face choice below searches this HTML for literal tags, so it depends on the exact
    // spelling markup_to_html writes.
    const QString html = markup_to_html(text);
    // MuPDF reads every declared face for each box, so a box declares only the faces its HTML uses.
    const bool italic = html.contains(QLatin1String("<i>"));
    const bool bold = html.contains(QLatin1String("<b>"));
    std::vector<PdfBookWriter::FontFace> faces;
    QSet<QString> declared;
    // Styles often share a family. With Arial everywhere, a text with h1 and h2 asks twice for
    // bold Arial and declares it once.
    const auto declare = [&](const QString &name, bool is_bold, bool is_italic, const QString &file) {
        const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(is_bold).arg(is_italic);
        if (declared.contains(key)) return;
        declared.insert(key);
        faces.push_back({name, is_bold, is_italic, file});
    };
    // Italic is detected for the whole text, not per style, so one italic word adds the slanted
    // face to every family and weight declared here.
    const auto declare_family = [&](const QString &name, bool is_bold) {
        declare(name, is_bold, false, font_file(is_bold, name));
        if (italic) declare(name, is_bold, true, italic_font_file(is_bold, name));
    };
    declare_family(styles.families[0], false);
    if (bold) declare_family(styles.families[0], true);
    // Headings are bold in the stylesheet, so only their bold faces are declared.
    for (int level = 1; level <= 3; ++level) {
        if (html.contains(QStringLiteral("<h%1>").arg(level))) declare_family(styles.families[size_t(level)], true);
    }
    if (html.contains(QLatin1String("class=\"go-"))) {
        // Every weight and slant: a missing face would fall back to a built-in font without the symbols.
        const QString symbols = symbol_font_file();
        for (const bool b : {false, true}) {
            for (const bool i : {false, true}) declare(SYMBOL_FAMILY, b, i, symbols);
        }
    }
    writer.html_box(rect, html, markup_stylesheet(styles), faces);
}

} // namespace eklo::book::problem_book
