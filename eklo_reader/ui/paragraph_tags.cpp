/*
 * Turns a style profile into tags on a text area. For each style id it sets up one paragraph tag
 * with the full look and three inline tags for bold, italic and both, which repeat the paragraph's
 * font. On request the Body style also becomes the area's own font and text colour.
 */
#include "eklo_reader/ui/paragraph_tags.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <cmath>

namespace eklo::reader {

void configure_paragraph_tags(toolkit::TaggedText &text, const ParagraphStyleProfile &profile, bool set_body) {
    for (const QString &id : book::book_text_styles::STYLE_IDS) {
        const ParagraphStyle s = profile.style(id);
        toolkit::TagStyle tag;
        tag.family = s.family;
        // Font sizes are rounded while spacing and indents are cut off: size 10.6 becomes 11, a
        // space of 6.7 becomes 6.
        tag.size = std::round(s.size);
        tag.bold = s.bold;
        tag.italic = s.italic;
        tag.underline = s.underline;
        tag.foreground = QColor(s.color);
        tag.spacing_above = int(s.space_before);
        tag.spacing_below = int(s.space_after);
        tag.left_margin_first = int(s.indent);
        tag.left_margin_rest = int(s.indent);
        // Any alignment other than "center" or "right" is shown as left.
        tag.alignment = s.alignment == QLatin1String("center")  ? Qt::AlignHCenter
                        : s.alignment == QLatin1String("right") ? Qt::AlignRight
                                                                : Qt::AlignLeft;
        const QString name = QStringLiteral("book_") + id;
        text.tag_configure(name, tag);
        text.keep_tag(name);
        for (const auto &[markup, bold, italic] :
             {std::tuple{"markup_bold", true, false}, std::tuple{"markup_italic", false, true},
              std::tuple{"markup_bold_italic", true, true}}) {
            // Colour, spacing, margins and alignment are not set on the inline tag; the paragraph
            // tag carries them.
            toolkit::TagStyle inline_tag;
            inline_tag.family = s.family;
            inline_tag.size = std::round(s.size);
            inline_tag.underline = s.underline;
            // Markup adds to the style and takes nothing away, so italic words in a bold heading
            // stay bold.
            inline_tag.bold = bold || s.bold;
            inline_tag.italic = italic || s.italic;
            // Gives names such as "book_inline_H1_markup_bold"; code that applies these tags has
            // to build the same name.
            const QString inline_name = QStringLiteral("book_inline_%1_%2").arg(id, QString::fromLatin1(markup));
            text.tag_configure(inline_name, inline_tag);
            text.keep_tag(inline_name);
        }
    }
    if (set_body) {
        const ParagraphStyle body = profile.style(QStringLiteral("Body"));
        QFont font(body.family);
        font.setPointSize(int(std::round(body.size)));
        font.setBold(body.bold);
        font.setItalic(body.italic);
        font.setUnderline(body.underline);
        text.setFont(font);
        text.setTextColor(QColor(body.color));
    }
}

} // namespace eklo::reader
