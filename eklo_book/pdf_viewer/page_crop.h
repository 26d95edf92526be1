#pragma once
// The window-free part of "Crop PDF Pages": the visible content of a page, the clip of each page
// in the manual and auto modes, which clips are usable, and the cropped copy written in one step.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book::pdf_viewer {

inline constexpr int INK_BELOW = 245; // a grey value below this is ink

// Millimetres as points: m x 72 / 25.4.
double mm_to_points(double millimetres);

// The rectangle of a greyscale render (one pixel per point) whose rows and columns hold enough
// ink: a row counts when at least max(3, W / 1000) of its pixels are ink, a column when at least
// max(3, H / 1000) are; nothing when no row or no column counts. Offset by `origin`, the page
// rectangle's top-left corner; the right and bottom edges include their last pixel.
std::optional<QRectF> content_rect_of_grey(const QImage &grey, const QPointF &origin = {});
// The page rendered at 72 dpi in grey and measured as above.
std::optional<QRectF> _get_visible_content_rect(const MuPdfDocument &document, int index);

enum class CropMode { Manual, Auto };
struct CropMargins {
    double top = 5.0, bottom = 5.0, left = 5.0, right = 5.0; // millimetres
};
struct CropSettings {
    CropMode mode = CropMode::Manual;
    CropMargins margins;
    bool uniform_size = false;
};

// Manual: the margins cut off `base`; auto: added around it. Then limited to the page rectangle.
QRectF crop_clip(CropMode mode, const QRectF &base, const QRectF &page, const CropMargins &margins);
// x0 <= x1, y0 <= y1 and both sides longer than 1 point.
bool is_usable_clip(const QRectF &clip);
// The largest width and, separately, the largest height of the usable clips.
QSizeF uniform_page_size(const QList<std::optional<QRectF>> &clips);

// Per page the clip it is cropped to, or nothing for a page copied unchanged (no content in the
// auto mode, or no usable clip).
QList<std::optional<QRectF>> plan_crop(const MuPdfDocument &document, const CropSettings &settings,
                                       const std::function<void(int page, int count)> &progress = {});

struct CropCounts {
    int cropped = 0;
    int skipped = 0;
};
// Progress steps as the dialog shows them: (text, value) with the maximum 2N + 1.
using CropProgress = std::function<void(const QString &text, int value)>;
// The cropped copy of the document written with the standard save (unique temporary file beside
// the output, renamed when complete). ValueError OVER_THE_SOURCE_MESSAGE for an output that names
// the source file.
CropCounts crop_pdf(const MuPdfDocument &document, const QString &output_path, const CropSettings &settings,
                    const CropProgress &progress = {});

} // namespace eklo::book::pdf_viewer
