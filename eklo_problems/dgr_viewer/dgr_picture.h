#pragma once
// The quick viewer's pictures: a DGR file drawn once at full size, and the size its copy on
// display takes in the canvas.
#include <QImage>
#include <QSize>
#include <QString>

namespace eklo::problems::dgr_viewer {

inline constexpr int PREVIEW_SIDE = 900;

// The diagram as a family of one file (key and file the path), converted to SGF and drawn at
// `side` pixels. The reading, conversion and drawing errors pass through (ValueError "DGR file is
// too short: 7.dgr", FileNotFoundError, ...). Needs a GUI application (for the fonts).
QImage render_dgr_picture(const QString &path, int side = PREVIEW_SIDE);

// The picture's size shrunk to fit `area` with its proportions kept, never enlarged; the area
// counts as at least 1 x 1 pixel and the result is never below 1 x 1.
QSize fitted_size(const QSize &picture, const QSize &area);

} // namespace eklo::problems::dgr_viewer
