#pragma once
// The page text of an illustrated contents page: each contents entry, formatted by the book
// generator, followed by the diagram tokens of the frames drawn under that entry's heading, so
// every illustration stays beside its own heading. Reads only the geometry it is given.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace eklo::book::editor::illustrated_toc {

// Left, top, right, bottom in PDF page points, y growing downward; a stored rectangle may hold nulls.
using PageBox = std::array<std::optional<double>, 4>;

// One frame of the contents page: its number on the page (the number of its diagram token) and its box.
struct TocFrame {
    int position = 0;
    PageBox box;
};

// A contents entry as the generator passes it: its own fields plus, on an illustrated page,
// "toc_heading_box" ([left, top, right, bottom]) and "toc_caption_lines" ([{"bbox": [...], "text": ...}]).
using TocEntryFormatter = std::function<QString(const QList<QJsonObject> &entries, bool include_title)>;

// The page text: entry texts and "[D1] @DIAGRAM<position>:<label>@" lines, one blank line between
// every two, ending with one line feed. Frames with an incomplete box, or above every heading, go
// to the last heading (the last entry when no entry has a heading box).
QString format_illustrated_toc(const QList<QJsonObject> &candidates, const QList<TocFrame> &frames,
                               const TocEntryFormatter &format_entry, bool include_title = false);

} // namespace eklo::book::editor::illustrated_toc
