#pragma once
// Boards that carry no printed caption are named by a heading line of their own ("Диа. 5",
// "**Fig. 12**", "Базовая диаграмма"). This module tells such lines from prose and links a page's
// diagram positions to them in order.
#include "eklo_book/styles/diagram_vocabulary.h"

#include <QList>
#include <QString>

namespace eklo::book::editor::uncaptioned_headings {

// The heading test of the paragraph styling (`heading_test()`): there is one recogniser.
// `scope` (may be null) adds the captions of the page's diagram profile.
bool is_heading(const QString &line, const book_text_styles::CaptionScope *scope = nullptr);

struct LinkedText {
    QString text;
    int added = 0;
    bool operator==(const LinkedText &) const = default;
};

// Inserts an empty diagram token before each heading, pairing headings and `positions` in order.
// Fewer headings than positions: the unlinked positions are appended as captioned links instead.
// ValueError when there are more headings than positions, or an existing heading link names
// another position than its pair.
LinkedText link_headings(const QString &text, const QList<int> &positions,
                         const book_text_styles::CaptionScope *scope = nullptr);

} // namespace eklo::book::editor::uncaptioned_headings
