#pragma once
// The rows of a book's table of contents as the contents window shows them: title, page and the
// row each one goes under.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::reader {

struct ContentsRow {
    QString title;           // "Untitled" when missing
    QString page_text;       // as stored; empty when missing
    std::optional<int> page; // when the page is a whole number
    int level = 1;
    int parent = -1; // index of the row it goes under; -1 at the top
    bool operator==(const ContentsRow &) const = default;
};

// The book source's parts in their order: a row goes under the last row of the nearest shallower
// level (a skipped level is no reason to leave its section), or at the top when there is none; it
// then forgets the rows of deeper levels.
QList<ContentsRow> contents_rows(const QList<QVariantMap> &parts);

} // namespace eklo::reader
