#pragma once
// Stand-alone diagram captions of a page text get the paragraph style of their diagram type.
#include "eklo_book/styles/diagram_vocabulary.h"
#include "eklo_book/styles/heading_test.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace eklo::book::book_text_styles {

// Line by line (line breaks kept): lines styled H0, H1, H2, Note, D0..D3 or TOC1..TOC6 stay. For
// the rest the visible text (tokens read as their labels, "*" and "_" removed) is matched against
// the diagram types in force for the page: a line that begins with a type's caption and reads as a
// heading (styled H3..H6, begins with "**" or "__", nothing but blanks, "." and ":" after the
// caption, a heading by the heading test with the page's scope, or "." ":" or a dash and then a
// capital letter after it) takes that type's style; a heading line without a caption takes the
// style of the first type of role "base" when it begins with a word for basic, initial or
// thematic, else of the first type of role "diagram". The new prefix replaces the line's own.
// A disabled profile gives the text back unchanged; without a profile the defaults hold.
QString assign_diagram_styles(const QString &text, const std::optional<QVariantMap> &profile = std::nullopt,
                              int page = 1);
QString assign_diagram_styles(const QString &text, const DiagramVocabulary &vocabulary, int page,
                              const HeadingTest &headings);

} // namespace eklo::book::book_text_styles
