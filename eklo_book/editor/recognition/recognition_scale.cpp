/*
 * Converts between the pixels of a stored crop and those of a finer render of the same box. A
 * caller picks the scale from the line spacing, cuts the box from the finer page and keeps the
 * corners in the item; the mapping functions then rely on both crops' corners and scales. Settings
 * are mapped on the way to the recognisers and the measured grid on the way back. An item without
 * a finer image passes through unchanged.
 */
#include "eklo_book/editor/recognition/recognition_scale.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

// Finer pixels per stored pixel: scales of 4.5 and 2 give 2.25. A scale that is not set gives 1,
// which also keeps the divisions below away from zero.
double ratio(const RecognitionItem &item) {
    return item.recognition_scale > 0 && item.render_scale > 0 ? item.recognition_scale / item.render_scale : 1.0;
}

// The axis alternates with the index, starting at first_axis: a box of x0, y0, x1, y1 is mapped
// along 0, 1, 0, 1.
QVariantList mapped_list(const QVariantList &values, const RecognitionItem &item, int first_axis) {
    QVariantList out;
    for (qsizetype i = 0; i < values.size(); ++i)
        out.append(to_recognition_pixels(item, values[i].toDouble(), (first_axis + int(i)) % 2));
    return out;
}

QVariantList mapped_axis(const QVariantList &values, const RecognitionItem &item, int axis) {
    QVariantList out;
    for (const QVariant &v : values) out.append(to_recognition_pixels(item, v.toDouble(), axis));
    return out;
}

} // namespace

std::optional<double> finer_recognition_scale(double spacing) {
    // The negated test also turns away NaN, besides spacings too small to be a real grid.
    if (!(spacing > 2) || spacing >= RECOGNITION_MIN_SPACING) return std::nullopt;
    // Half steps, so that the boards of one page share few renders.
    return std::ceil(RECOGNITION_RENDER_SCALE * RECOGNITION_MIN_SPACING / spacing * 2) / 2;
}

cv::Mat cut_recognition_box(const cv::Mat &page, double scale, const QRectF &box, std::array<int, 4> &corners) {
    const auto clip = [](double v, int limit) { return std::clamp(static_cast<int>(std::nearbyint(v)), 0, limit); };
    const double pad = RECOGNITION_CROP_PADDING;
    // The padding is added in points before scaling, so crops at different scales cover the same
    // area apart from rounding. Corners are clamped to the page, and the padding is cut off at its
    // edge.
    const int x0 = clip(scale * (box.x() - pad), page.cols), y0 = clip(scale * (box.y() - pad), page.rows);
    const int x1 = clip(scale * (box.right() + pad), page.cols), y1 = clip(scale * (box.bottom() + pad), page.rows);
    // Set even when the crop is empty, so the caller never reads old corners.
    corners = {x0, y0, x1, y1};
    if (x1 <= x0 || y1 <= y0) return {};
    // The clone owns its pixels; a plain sub-matrix would keep the whole rendered page in memory.
    return page(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
}

double to_recognition_pixels(const RecognitionItem &item, double crop_pixel, int axis) {
    if (item.recognition_image.empty()) return crop_pixel;
    const size_t a = static_cast<size_t>(axis);
    // Goes through page coordinates: add the stored crop's corner, scale, subtract the finer
    // crop's corner. With corners 100 and 225 and a ratio of 2.25, pixel 20 becomes 120 * 2.25 -
    // 225 = 45. to_crop_pixels undoes the same steps in reverse.
    return (crop_pixel + item.crop_box[a]) * ratio(item) - item.recognition_crop_box[a];
}

double to_crop_pixels(const RecognitionItem &item, double recognition_pixel, int axis) {
    if (item.recognition_image.empty()) return recognition_pixel;
    const size_t a = static_cast<size_t>(axis);
    return (recognition_pixel + item.recognition_crop_box[a]) / ratio(item) - item.crop_box[a];
}

QVariantMap settings_in_recognition_pixels(const QVariantMap &settings, const RecognitionItem &item) {
    if (item.recognition_image.empty()) return settings;
    // Positions need the shift and the scale, while lengths such as a radius, a diameter or a cell
    // size need only this factor.
    const double k = ratio(item);
    QVariantMap out = settings;
    if (out.contains(QStringLiteral("_pdf_vector_grid"))) {
        QVariantMap grid = out.value(QStringLiteral("_pdf_vector_grid")).toMap();
        grid.insert(QStringLiteral("columns"), mapped_axis(grid.value(QStringLiteral("columns")).toList(), item, 0));
        grid.insert(QStringLiteral("rows"), mapped_axis(grid.value(QStringLiteral("rows")).toList(), item, 1));
        out.insert(QStringLiteral("_pdf_vector_grid"), grid);
    }
    for (const char *key : {"_pdf_vector_stones", "_pdf_vector_marks", "_pdf_glyph_hints"}) {
        const QString k_name = QString::fromLatin1(key);
        if (!out.contains(k_name)) continue;
        QVariantList entries;
        for (const QVariant &v : out.value(k_name).toList()) {
            QVariantMap e = v.toMap();
            if (e.contains(QStringLiteral("center")))
                e.insert(QStringLiteral("center"), mapped_list(e.value(QStringLiteral("center")).toList(), item, 0));
            if (e.contains(QStringLiteral("box")))
                e.insert(QStringLiteral("box"), mapped_list(e.value(QStringLiteral("box")).toList(), item, 0));
            if (e.contains(QStringLiteral("radius")))
                e.insert(QStringLiteral("radius"), e.value(QStringLiteral("radius")).toDouble() * k);
            entries.append(e);
        }
        out.insert(k_name, entries);
    }
    bool ok = false;
    const double diameter = out.value(QStringLiteral("stone_diameter_px")).toDouble(&ok);
    if (ok && diameter > 0) out.insert(QStringLiteral("stone_diameter_px"), diameter * k);
    // The cell size decides whether there is an origin at all. The h0 value is mapped along y and
    // v0 along x.
    if (out.contains(QStringLiteral("grid_origin_cell_size"))) {
        out.insert(QStringLiteral("grid_origin_h0"),
                   to_recognition_pixels(item, out.value(QStringLiteral("grid_origin_h0")).toDouble(), 1));
        out.insert(QStringLiteral("grid_origin_v0"),
                   to_recognition_pixels(item, out.value(QStringLiteral("grid_origin_v0")).toDouble(), 0));
        out.insert(QStringLiteral("grid_origin_cell_size"),
                   out.value(QStringLiteral("grid_origin_cell_size")).toDouble() * k);
    }
    return out;
}

recognition::GridInfo grid_in_crop_pixels(const recognition::GridInfo &grid, const RecognitionItem &item) {
    if (item.recognition_image.empty()) return grid;
    const double k = ratio(item);
    // Starts from a copy, so fields that are not pixel measures come back as they were.
    recognition::GridInfo out = grid;
    for (double &x : out.v_lines) x = to_crop_pixels(item, x, 0);
    for (double &y : out.h_lines) y = to_crop_pixels(item, y, 1);
    out.cell_size = grid.cell_size / k;
    out.line_thickness = grid.line_thickness / k;
    return out;
}

} // namespace eklo::book
