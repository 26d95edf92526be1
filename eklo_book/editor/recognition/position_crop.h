#pragma once
// The visible range of a printed diagram from the SGF linked to its slot: the display frame the
// slot shows is replayed, and the board is cropped around the stones of its final position,
// reaching to an edge when stones lie within five lines of it. The same position can fix the
// offset of a grid measured on the page image, and be drawn as a preview without PDF pixels.
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/types.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace eklo::book {

// Stones of a final position: (column from the left, row from the top, 1-based) -> "B" or "W".
struct FramePosition {
    recognition::PointTexts stones;
    QSize board_size; // (width, height) of the SGF board
};

// The final position of display frame `frame` (0: the root alone; a frame marked by EKFR; in trees
// without EKFR the branch of the first split). ValueError "Invalid display frame.", "Display frame
// {frame} is missing or duplicated in SGF.", "SGF has no variation {frame}.", "Invalid SGF setup
// point.", "SGF contains a stone outside the board.", "The selected frame has no stones to crop
// around." and those of the SGF size.
FramePosition frame_position(const QString &sgf, int frame = 0);

// A "position" result: the crop around the frame's stones, with the stones, the board and the edges
// reached ("Top", "Bottom", "Left", "Right" in that order).
struct PositionCrop {
    recognition::GeometryResult geometry;
    FramePosition position;
    QStringList sides;
};

// ValueError "V margin and H margin must be non-negative whole numbers." and those of
// frame_position and of the view's check. `h_margin` widens the columns, `v_margin` the rows.
PositionCrop crop_position(const QString &sgf, int frame = 0, double v_margin = 1, double h_margin = 1);

// A grid measured on the page image located on the board by the position: the image decides how
// many lines there are, the SGF where they lie. An axis that cannot be settled is left open with
// the reason; the result becomes "image_sgf_hint" and is never safe to save unread. Changes
// `measured` and returns it.
recognition::GeometryResult &image_view_with_sgf_hint(recognition::GeometryResult &measured,
                                                      const PositionCrop &position, const QString &sgf);

// A picture of the crop: 28 pixels a line, 22 pixels of margin, the board's own edges drawn thick.
QImage position_preview(const PositionCrop &crop);

} // namespace eklo::book
