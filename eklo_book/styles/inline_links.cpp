/*
 * Decides whether the links in a line take the text style, ending at the first of three tests that
 * fails: profile flag, paragraph style, installed heading test.
 */
#include "eklo_book/styles/inline_links.h"

#include "eklo_book/styles/caption_text.h"
#include "eklo_book/styles/heading_test.h"
#include "eklo_book/styles/paragraph_style.h"

namespace eklo::book::book_text_styles {

bool inline_links_as_text(const QVariantMap &profile, const QString &line) {
    const QVariant flag = profile.value("inline_diagram_links_as_text");
    // Only a stored boolean counts; 1 or "true" leaves the option off.
    if (flag.typeId() != QMetaType::Bool || !flag.toBool()) return false;
    const LineStyle style = paragraph_style(line);
    if (style.style != "Body" && style.style != "Note") return false;
    const QString text = diagram_tokens_as_labels(line.mid(style.prefix_length)).trimmed();
    return !heading_test().is_heading(text, nullptr);
}

} // namespace eklo::book::book_text_styles
