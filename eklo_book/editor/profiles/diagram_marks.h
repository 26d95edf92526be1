#pragma once
// What one linked frame shows as printed: the colour of every numbered move of its displayed
// sequence and the stone under each letter label, read through the shared frame replay. The
// proofreading of move references checks page text against it.
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::book::editor::diagram_marks {

// The colour words of the stones: "B" -> "black", "W" -> "white".
const QMap<QString, QString> &COLOUR_WORDS();

struct FrameMarks {
    // Printed move number -> "black" or "white".
    QMap<int, QString> moves;
    // Label text -> the colour of the stone at its point, nothing for an empty point; in the order
    // the labels are stored, so that of two labels differing only in case the first one answers.
    QList<std::pair<QString, std::optional<QString>>> labels;

    // (found, colour): the first label equal to the text without regard to case; (false, none)
    // when there is none.
    std::pair<bool, std::optional<QString>> label(const QString &text) const;
    // "moves" (number text -> colour, ascending) and "labels" (label -> colour, "empty point" for
    // an empty point).
    core::OrderedJson as_prompt() const;

    bool operator==(const FrameMarks &) const = default;
};

// The marks of display frame `n_var` (none: 0) of the SGF. ValueError for an unreadable SGF or a
// board size outside 2..52, "Display frame <n> not found in SGF" for a framed tree without that
// frame, and "SGF has no variation <n>." when an unframed tree lacks that branch.
FrameMarks frame_marks(const QString &sgf, std::optional<int> n_var);

} // namespace eklo::book::editor::diagram_marks
