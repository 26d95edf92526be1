#pragma once
// Board geometry from hand-entered line counts: the visible range of a diagram on its SGF board
// from the counts and an anchor (a corner, a side, an inner fragment or the whole board), and line
// positions from the two outer intersections the user marks on the crop.
#include "eklo_recognition/board_geometry.h"
#include "eklo_shared/board_view/board_view.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace eklo::book {

// The anchors offered for a hand-entered view, in the order shown.
inline constexpr std::array<QStringView, 16> ANCHORS{
    u"Top left",     u"Top",      u"Top right",   u"Left",      u"Internal",   u"Right",  u"Bottom left", u"Bottom",
    u"Bottom right", u"Top Side", u"Bottom Side", u"Left Side", u"Right Side", u"Center", u"Full board",  u"Arbitrary"};

// One axis placed on the board: `first`..`last` (both known or both unknown) and whether the
// range was chosen by convention (centred) rather than by an edge or an earlier view.
struct AxisPlacement {
    shared::BoardView::End first;
    shared::BoardView::End last;
    bool by_convention = false;
};

// `count` visible lines of `total`: the whole axis when they are all shown; from line 1 when the
// position text holds `low_word` ("left", "bottom"); up to `total` when it holds `high_word`; the
// previous range when it has exactly `count` lines; otherwise centred when `allow_convention`, or
// unknown.
AxisPlacement place_axis(int count, int total, const QString &position, QStringView low_word, QStringView high_word,
                         shared::BoardView::End previous_first, shared::BoardView::End previous_last,
                         bool allow_convention);

// The view of `width` × `height` visible lines at `anchor` on the SGF's board; "Full board" and
// "Arbitrary" ignore the counts, the sides take the whole board on their long axis. ValueError
// "Choose a corner, side, internal fragment or full board." for another anchor, "Visible line counts
// must fit the {W}×{H} SGF board." and the errors of the SGF size and of the view's check.
shared::BoardView view_from_size(const QString &sgf, int width, int height, const QString &anchor,
                                 const shared::BoardView &previous = {});

// Crop pixels (x0, y0, x1, y1) of the top-left and bottom-right outer intersections.
using GridCorners = std::array<double, 4>;

// A "manual" result of `width` × `height` lines in `view`, with evenly spaced line positions between
// the marked corners (none without them). ValueError "Enter between 2 and 52 lines on each axis." and
// "Mark the top-left and bottom-right grid intersections in that order."
recognition::GeometryResult manual_grid(const std::optional<GridCorners> &bounds, int width, int height,
                                        const shared::BoardView &view);

} // namespace eklo::book
