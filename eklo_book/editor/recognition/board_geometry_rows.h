#pragma once
// The texts and checks of the board geometry window's table and fields that need no window: range
// texts, board-size and visible-grid cells, the anchor a range implies, the sort of the table, the
// page range, the diameters field, the margins and the 3× crop rectangle of a placement's box.
#include "eklo_book/editor/recognition/position_crop.h"
#include "eklo_shared/board_view/board_view.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book {

// Pixels per PDF point of every board geometry measurement.
inline constexpr double BOARD_GEOMETRY_SCALE = 3.0;

// "1–10 × 1–10", "?–? × ?–?" for unknown ends, "5–14 × 5–14 Arbitrary" with the flag.
QString format_board_range(const shared::BoardView &view);

// "19" without SGF, "13" for a square SZ, "19:13" for another, "?" when SZ cannot be read.
QString board_size_cell(const std::optional<QString> &sgf);

// "10×8": each count is the stored range's span on that axis when both its ends are known, else the
// measured count; zero, negative or missing counts are "?".
QString visible_grid_cell(const shared::BoardView &stored, std::optional<int> measured_width,
                          std::optional<int> measured_height);

// The anchor a range stands for on the SGF's board: a corner or edge it touches ("Top left",
// "Bottom", "Right"), a side it spans ("Top Side" ...), "Full board", "Arbitrary" for an arbitrary
// range touching no edge, else "Internal" (also when the SGF's size cannot be read).
QString derived_anchor(const shared::BoardView &view, const std::optional<QString> &sgf);

// One table row as the sort sees it: the sorted column's cell and the row's page cell.
struct SortableRow {
    QString cell;
    QString page;
};

// Row indices in sorted order. Rows whose cell is empty or begins with "?" keep their order after
// all others in both directions; the others are ordered by the whole numbers in the cell (for
// `numeric` columns only), the cell in lower case and the page number, reversed when `descending`
// (rows of equal keys keep their order).
std::vector<int> sorted_rows(const std::vector<SortableRow> &rows, bool numeric, bool descending);

// (first, last) of two page fields given in either order. ValueError "Choose pages within the
// book" unless 1 <= first <= last <= page_count.
std::pair<int, int> board_geometry_page_range(int a, int b, int page_count);

// The diameters field: comma-separated numbers, blanks and empty parts skipped, at most three, each
// 4 to 300. ValueError "Enter up to three diameters, 4–300 pixels at 3×, separated by commas".
std::vector<double> read_stone_diameters(const QString &text);
// The field's text for diameters: shortest general forms ("14, 12.5").
QString stone_diameters_text(const std::vector<double> &diameters);

// (v_margin, h_margin) from two fields of plain digits. ValueError "V margin and H margin must be
// non-negative whole numbers."
std::pair<int, int> position_margins(const QString &v_margin, const QString &h_margin);

// The pixels of a box (PDF points, any end may be missing) in a page rendered at
// BOARD_GEOMETRY_SCALE: scaled, rounded half to even, clamped to the image. ValueError "No saved
// diagram rectangle" for a missing end, "Empty diagram rectangle" for nothing left.
QRect board_geometry_crop_rect(const std::array<std::optional<double>, 4> &box, const QSize &image);

// "Crop preview: Bottom, Left. Final position of frame 2. Click Accept / Save selected.", with
// "Arbitrary — " before the sides of an arbitrary view and "Internal" when no side is reached.
QString crop_preview_message(const PositionCrop &crop, int frame);

// Grid steps of a book: (column step, row step) in pixels at 3×, oldest first.
using GridSteps = std::vector<std::pair<double, double>>;

// "Calibrated grid spacing (px at 3×): 30.00 × 28.50; 20.00 × 20.00", or "... not set" without steps.
QString grid_scale_text(const GridSteps &steps);

// (median gap between the columns, median gap between the rows) of a measured grid; nothing when
// an axis has fewer than two lines.
std::optional<std::pair<double, double>> grid_spacing(const recognition::GeometryResult &result);

// The steps after learning `spacing`: earlier pairs within 10 % of it on both axes (relative to the
// new value) are dropped, the spacing comes last, at most the last three are kept.
GridSteps learn_grid_step(const GridSteps &steps, std::pair<double, double> spacing);

} // namespace eklo::book
