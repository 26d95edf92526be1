#pragma once
// Whether the diagram caption links of a line take the surrounding text style instead of the link
// colour.
#include <QString>
#include <QVariantMap>

namespace eklo::book::book_text_styles {

// True only when the profile (empty when the book has none) has "inline_diagram_links_as_text"
// on, the line is a Body or Note paragraph, and its text without the prefix, tokens read as their
// labels, is not a diagram heading by the installed heading test (no profile scope).
bool inline_links_as_text(const QVariantMap &profile, const QString &line);

} // namespace eklo::book::book_text_styles
