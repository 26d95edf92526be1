#pragma once
// Word-level changes between two texts: tokens (word runs, single other characters, white-space
// runs) matched by longest common blocks, the gaps between the matched runs reported as character
// ranges of both texts.
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::book::translator {

// Character offsets [left_start, left_end) of the left text and [right_start, right_end) of the
// right one; an empty side (start == end) is a deletion's right side or an insertion's left side.
struct Change {
    qsizetype left_start = 0, left_end = 0, right_start = 0, right_end = 0;
    bool operator==(const Change &) const = default;
};

using Range = QPair<qsizetype, qsizetype>;

// The texts' tokens as (start, end) offsets; every character in exactly one token.
QList<Range> change_tokens(const QString &text);
QList<Change> paired_changes(const QString &before, const QString &after);
// The non-empty left sides and the non-empty right sides of the changes.
QPair<QList<Range>, QList<Range>> changed_ranges(const QString &before, const QString &after);
// `after` with the change undone: the left fragment in place of the right one.
QString restore_fragment(const QString &before, const QString &after, const Change &change);

} // namespace eklo::book::translator
