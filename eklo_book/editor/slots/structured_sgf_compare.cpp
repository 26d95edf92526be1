/*
 * Turns a node of an SGF file into the grid of cells a printed frame would show and scores it
 * against the frame's crop. compare_sgf prepares the crop first, because the ranges and board size
 * found there decide which part of the SGF board sgf_visible_cells cuts out. The preview supplies
 * stones and move numbers, while labels and marks are read from its LB, CR, MA, SQ and TR
 * properties and merged cell by cell.
 */
#include "eklo_book/editor/slots/structured_sgf_compare.h"

#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_book/editor/slots/structured_diagram_import.h"
#include "eklo_core/errors.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <algorithm>

namespace eklo::book::editor::structured_diagram_import {

using core::ValueError;
using shared::PreviewPointMap;

namespace {

// Accepts ASCII 0 to 9 and nothing else; an empty text is not a number, so an empty label stays a
// text label.
bool all_digits(const QString &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// An LB value has the form point:text and is cut at its first colon, so further colons stay in the
// text. Values without a colon or with an unreadable point are skipped, and a later value for the
// same point wins.
PreviewPointMap<QString> point_labels(const shared::SgfPreview &preview) {
    PreviewPointMap<QString> labels;
    for (const QString &value : preview.properties.value(u"LB")) {
        const qsizetype colon = value.indexOf(u':');
        if (colon < 0) continue;
        const auto p = shared::sgf::point(QStringView(value).left(colon), preview.width, preview.height);
        if (p) labels[*p] = value.mid(colon + 1);
    }
    return labels;
}

// The DGR cell symbols of marks; a later mark on a point replaces an earlier one, as in a cell.
PreviewPointMap<QString> point_marks(const shared::SgfPreview &preview) {
    PreviewPointMap<QString> marks;
    // The order settles conflicts: a point listed under both CR and TR ends up as TR.
    for (const char *property : {"CR", "MA", "SQ", "TR"}) {
        const QString name = QString::fromLatin1(property);
        for (const QPoint &p :
             shared::sgf::expand_points(preview.properties.value(name), preview.width, preview.height))
            marks[p] = name;
    }
    return marks;
}

} // namespace

recognition::VisibleCells sgf_visible_cells(const QString &path, const QList<int> &route,
                                            const recognition::BoardRanges &ranges, QSize frame_size) {
    const auto [text, size] = select_sgf(path, route, true);
    const QSize sgf_size(size.first, size.second);
    QPoint origin;
    if (sgf_size == frame_size) {
        // Ranges count columns from 1 at the left and rows from 1 at the bottom, while preview
        // points count from 0 at the top left. On a 19x19 board, col_from 10 and row_to 12 give
        // the origin (9, 7).
        origin = QPoint(ranges.col_from - 1, frame_size.height() - ranges.row_to);
    } else if (sgf_size != QSize(ranges.columns(), ranges.rows())) {
        // An SGF as large as the window passes here with the origin left at (0, 0).
        throw ValueError("SGF board size differs from the saved frame geometry.");
    }
    // Ranges reaching beyond the SGF board are refused before any cell is read.
    if (origin.x() < 0 || origin.y() < 0 || origin.x() + ranges.columns() > sgf_size.width() ||
        origin.y() + ranges.rows() > sgf_size.height())
        throw ValueError("SGF board size differs from the saved frame geometry.");
    const shared::SgfPreview preview = shared::build_sgf_preview(text, false, route, true);
    const PreviewPointMap<QString> labels = point_labels(preview);
    const PreviewPointMap<QString> marks = point_marks(preview);
    std::vector<std::vector<recognition::VisibleCell>> cells;
    for (int row = 0; row < ranges.rows(); ++row) {
        std::vector<recognition::VisibleCell> line;
        for (int column = 0; column < ranges.columns(); ++column) {
            const QPoint p = origin + QPoint(column, row);
            recognition::VisibleCell cell;
            if (const auto stone = preview.stones.find(p); stone != preview.stones.end())
                cell.stone = stone->second == u"W" ? 2 : 1;
            if (const auto number = preview.move_numbers.find(p); number != preview.move_numbers.end())
                cell.number = number->second;
            const auto label = labels.find(p);
            const bool numeric_label = label != labels.end() && all_digits(label->second);
            // A label of digits replaces the move number of the cell.
            if (numeric_label) cell.number = label->second.toInt();
            // A mark takes precedence over a text label, but a numeric label has already gone into
            // number, so such a cell keeps both.
            if (const auto mark = marks.find(p); mark != marks.end()) cell.label = mark->second;
            else if (label != labels.end() && !numeric_label) cell.label = label->second;
            line.push_back(cell);
        }
        cells.push_back(std::move(line));
    }
    return recognition::VisibleCells(std::move(cells), ranges, frame_size);
}

SgfComparison compare_sgf(const cv::Mat &crop, const Placement &item, const QString &path, const QList<int> &route,
                          const std::vector<double> &diameters) {
    const dgr::PreparedCrop prepared = dgr::prepare_crop(crop, item, diameters, true);
    const recognition::VisibleCells cells = sgf_visible_cells(path, route, prepared.ranges, prepared.size);
    // A diameter of 0.9 is used when the preparation yields none.
    const recognition::CompareResult result = recognition::compare(prepared.normalized, cells,
                                                                   prepared.diameter.value_or(0.9));
    return {result.score, result.structure, result.detail};
}

} // namespace eklo::book::editor::structured_diagram_import
