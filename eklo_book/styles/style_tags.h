#pragma once
// A paragraph style profile on a tagged text: the "book_<style>" paragraph tags, and the
// "book_inline_<style>_<markup tag>" tags that keep emphasis inside a styled paragraph in that
// paragraph's font.
#include <QFont>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace eklo::toolkit {
class TaggedText;
}

namespace eklo::book::book_text_styles {

inline constexpr const char *MARKUP_BOLD = "markup_bold";
inline constexpr const char *MARKUP_ITALIC = "markup_italic";
inline constexpr const char *MARKUP_BOLD_ITALIC = "markup_bold_italic";

// The tag of a style: "book_" followed by the style id.
QString style_tag(const QString &style_id);

// Validates the profile (its ValueError or KeyError passes on, the widget unchanged), then
// configures "book_<id>" for every style: the font (family, size rounded to a whole number, bold,
// italic, underline), the colour, the alignment, the space before and after the paragraph and the
// indent of its first and following lines. The fonts replace those kept on the widget. With
// set_body the widget's own font and text colour become those of Body.
void configure(toolkit::TaggedText &widget, const QVariantMap &profile, bool set_body = true);

// Adds "book_<name>" over start..end; for every range of markup_bold, markup_italic or
// markup_bold_italic that overlaps it, configures "book_inline_<name>_<markup tag>" (the style's font
// made bold and/or italic as the markup says) and adds it over the overlap.
// ValueError "Unknown paragraph style" for a name outside STYLE_IDS.
void apply_paragraph(toolkit::TaggedText &widget, const QVariantMap &profile, const QString &name, const QString &start,
                     const QString &end);

// Configures `tag` with the style's family, size and underline, bold when asked or when the style
// is bold, italic likewise; the font joins the widget's kept fonts.
void apply_inline(toolkit::TaggedText &widget, const QVariantMap &profile, const QString &style, const QString &tag,
                  bool bold = false, bool italic = false);

// The fonts configure() and apply_inline() made for the widget.
QList<QFont> kept_fonts(const toolkit::TaggedText &widget);

} // namespace eklo::book::book_text_styles
