#pragma once
// Matching a frame whose board range is free ("arbitrary"): the frame's window of lines may stand
// anywhere on the board, so candidates are compared at every place the window fits.
#include "eklo_recognition/dgr_visual_match.h"
#include "eklo_shared/board_view/board_view.h"

#include <QPoint>

#include <functional>
#include <map>
#include <optional>

namespace eklo::recognition {

// The view's four ranges (all ends must be known: ValueError otherwise).
BoardRanges ranges_of(const shared::BoardView &view);

// Whether the DGR diagram is on a board of `size` and its stones fit in a window of the view's
// width and height somewhere. Reading errors pass through.
bool eligible(const QString &path, const shared::BoardView &view, QSize size);
// The eligible entries (name -> path); unreadable files are left out.
std::map<QString, QString> filter_candidates(const std::map<QString, QString> &candidates,
                                             const shared::BoardView &view, QSize size);
// Every place of the view's window on the board: (shift from the view's own place, ranges), the
// view's own place first, then by distance.
std::vector<std::pair<QPoint, BoardRanges>> shifted_ranges(const shared::BoardView &view, QSize size);

struct ShiftedResult {
    CompareResult result;
    QPoint shift;
    BoardRanges matched_ranges;
};
using CellsProvider = std::function<std::optional<VisibleCells>(const BoardRanges &)>;
// The best comparison over the windows that hold all of the diagram's stones. `provider` answers
// cells for a window (read from the file when it gives nothing); `cancelled` is asked between
// windows (CancelledError "cancelled" when asked before any result). IncompatibleBoard when no
// window holds every stone.
ShiftedResult compare_shifted(const cv::Mat &normalized, const QString &path, const shared::BoardView &view, QSize size,
                              double diameter, const CellsProvider &provider = {},
                              const std::function<bool()> &cancelled = {});

} // namespace eklo::recognition
