/*
 * Turns the styles of a profile into tags on a text widget. configure() sets up one paragraph tag
 * per style; apply_paragraph() then lays such a tag over a range and derives inline tags for the
 * emphasis inside it, so configure() has to run first for the paragraph tag to carry a look. Both
 * build their fonts through style_font() and record them by tag name in a property of the widget,
 * which kept_fonts() reads back.
 */
#include "eklo_book/styles/style_tags.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <cmath>

namespace eklo::book::book_text_styles {

namespace {

const char *const FONTS_PROPERTY = "eklo_book_text_style_fonts";

// Bold and italic come from the caller, since inline tags mix the style's emphasis with that of
// the markup. nearbyint() in its default mode rounds halves to even: 14.6 gives 15, 14.5 gives 14.
QFont style_font(const QVariantMap &style, bool bold, bool italic) {
    QFont font(style.value("family").toString());
    font.setPointSize(int(std::nearbyint(style.value("size").toDouble())));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(style.value("underline").toBool());
    return font;
}

// Leaves colour, alignment and spacing unset, so an inline tag built from this carries nothing but
// the font.
toolkit::TagStyle font_fields(const QFont &font) {
    toolkit::TagStyle tag;
    tag.family = font.family();
    tag.size = font.pointSize();
    tag.bold = font.bold();
    tag.italic = font.italic();
    tag.underline = font.underline();
    return tag;
}

Qt::Alignment alignment(const QString &align) {
    if (align == "center") return Qt::AlignHCenter;
    if (align == "right") return Qt::AlignRight;
    return Qt::AlignLeft;
}

int pixels(const QVariant &v) { return int(std::nearbyint(v.toDouble())); }

// Kept by tag name, so styling paragraph after paragraph does not pile up fonts.
QVariantMap fonts_by_tag(const toolkit::TaggedText &widget) { return widget.property(FONTS_PROPERTY).toMap(); }

void keep_fonts(toolkit::TaggedText &widget, const QVariantMap &fonts) { widget.setProperty(FONTS_PROPERTY, fonts); }

void configure_inline(toolkit::TaggedText &widget, const QVariantMap &style, const QString &tag, bool bold,
                      bool italic) {
    // Emphasis is added and never taken away: bold markup in an italic style gives bold italic.
    const QFont font = style_font(style, bold || style.value("bold").toBool(),
                                  italic || style.value("italic").toBool());
    widget.tag_configure(tag, font_fields(font));
    widget.keep_tag(tag);
    // The property hands out a copy of the map, so it is read, changed and written back; a tag
    // configured again replaces its own entry.
    QVariantMap fonts = fonts_by_tag(widget);
    fonts.insert(tag, font);
    keep_fonts(widget, fonts);
}

QVariantMap known_style(const QVariantMap &profile, const QString &name) {
    // Checked before the lookup, so an unknown name is a ValueError and not the KeyError of
    // style_record().
    if (!STYLE_IDS.contains(name)) throw core::ValueError("Unknown paragraph style");
    return style_record(profile, name);
}

} // namespace

QString style_tag(const QString &style_id) { return "book_" + style_id; }

void configure(toolkit::TaggedText &widget, const QVariantMap &profile, bool set_body) {
    validate(profile);
    // Starts empty, so fonts of inline tags drop out of the record here. Those tags keep their
    // former font until they are configured again.
    QVariantMap fonts;
    for (const QString &id : STYLE_IDS) {
        const QVariantMap style = style_record(profile, id);
        const QFont font = style_font(style, style.value("bold").toBool(), style.value("italic").toBool());
        toolkit::TagStyle tag = font_fields(font);
        tag.foreground = QColor(style.value("color").toString());
        tag.alignment = alignment(style.value("align").toString());
        tag.spacing_above = pixels(style.value("before"));
        tag.spacing_below = pixels(style.value("after"));
        tag.left_margin_first = tag.left_margin_rest = pixels(style.value("indent"));
        widget.tag_configure(style_tag(id), tag);
        widget.keep_tag(style_tag(id));
        fonts.insert(style_tag(id), font);
        if (set_body && id == "Body") {
            widget.setFont(font);
            QPalette palette = widget.palette();
            palette.setColor(QPalette::Text, *tag.foreground);
            widget.setPalette(palette);
        }
    }
    keep_fonts(widget, fonts);
}

void apply_paragraph(toolkit::TaggedText &widget, const QVariantMap &profile, const QString &name, const QString &start,
                     const QString &end) {
    const QVariantMap style = known_style(profile, name);
    widget.tag_add(style_tag(name), start, end);
    // Resolves forms such as "2.end" to positions that can be compared with the markup ranges.
    const toolkit::TextIndex first = widget.index(start), last = widget.index(end);
    for (const QString markup : {MARKUP_BOLD, MARKUP_ITALIC, MARKUP_BOLD_ITALIC}) {
        const QString tag = "book_inline_" + name + "_" + markup;
        bool configured = false;
        for (const toolkit::TextRange &range : widget.tag_ranges(markup)) {
            // Clips the markup to the paragraph. For a paragraph from 2.0, markup at 1.7 to 1.11
            // gives from 2.0 and to 1.11, which the next test drops as empty.
            const toolkit::TextIndex from = std::max(range.first, first), to = std::min(range.last, last);
            if (!(from < to)) continue;
            // Configured at the first overlap, so a paragraph without this emphasis gets no tag or
            // font for it.
            if (!configured) {
                configure_inline(widget, style, tag, markup != MARKUP_ITALIC, markup != MARKUP_BOLD);
                configured = true;
            }
            widget.tag_add(tag, from.to_string(), to.to_string());
        }
    }
}

void apply_inline(toolkit::TaggedText &widget, const QVariantMap &profile, const QString &style, const QString &tag,
                  bool bold, bool italic) {
    configure_inline(widget, known_style(profile, style), tag, bold, italic);
}

QList<QFont> kept_fonts(const toolkit::TaggedText &widget) {
    QList<QFont> fonts;
    for (const QVariant &v : fonts_by_tag(widget)) fonts << v.value<QFont>();
    return fonts;
}

} // namespace eklo::book::book_text_styles
