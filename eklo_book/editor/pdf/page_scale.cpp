/*
 * Works out the scale at which a page is drawn, from a canvas size or a typed percentage, and
 * redraws smaller when memory runs out. Both fit functions clamp their target first and then pass
 * it through _compute_safe_scale, so the pixel limits have the last word over the 0.5 minimum.
 * render_shrinking hands back the scale that worked along with the image.
 */
#include "eklo_book/editor/pdf/page_scale.h"

#include "eklo_book/editor/pdf/constants.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

double _compute_safe_scale(double base_w, double base_h, double requested) {
    const double width = base_w * requested;
    const double height = base_h * requested;
    double limit = requested;
    // The area grows with the square of the scale, hence the root. The side limits below can only
    // lower the result further.
    if (width * height > double(MAX_PIXELS) && base_w > 0 && base_h > 0)
        limit = std::min(limit, std::sqrt(double(MAX_PIXELS) / (base_w * base_h)));
    if (width > MAX_DIMENSION) limit = std::min(limit, MAX_DIMENSION / base_w);
    if (height > MAX_DIMENSION) limit = std::min(limit, MAX_DIMENSION / base_h);
    return std::max(MIN_RENDER_SCALE, limit);
}

double whole_pixel_safe_scale(double base_w, double base_h, double scale) {
    // The renderers round the page's sides up after allowing 0.001 pixels of float error.
    const auto side = [](double points, double s) { return std::ceil(points * s - 0.001); };
    double s = scale;
    // The floor also ends the loop for a page that is still too big at 0.2.
    while (s > MIN_RENDER_SCALE && (side(base_w, s) * side(base_h, s) > double(MAX_PIXELS) ||
                                    side(base_w, s) > MAX_DIMENSION || side(base_h, s) > MAX_DIMENSION))
        s = std::max(MIN_RENDER_SCALE, s * 0.9999);
    return s;
}

std::optional<RenderResult> render_shrinking(double scale, const std::function<QImage(double)> &render) {
    try {
        return RenderResult{render(scale), scale};
    } catch (const RenderOutOfMemory &) {
    }
    double s = scale;
    // The test comes before the multiplication, so the last attempt can lie below 0.2: 0.3 is
    // followed by 0.225 and 0.16875.
    while (s > MIN_RENDER_SCALE) {
        s *= 0.75;
        try {
            return RenderResult{render(s), s};
        } catch (const RenderOutOfMemory &) {
        }
    }
    return std::nullopt;
}

double fit_width_scale(double page_w, double page_h, int canvas_w) {
    const double target = std::clamp(std::max(canvas_w, 1) / page_w, 0.5, 3.0);
    return _compute_safe_scale(page_w, page_h, target);
}

double fit_page_scale(double page_w, double page_h, int canvas_w, int canvas_h) {
    const double target = std::clamp(std::min(std::max(canvas_w, 1) / page_w, std::max(canvas_h, 1) / page_h), 0.5,
                                     3.0);
    return _compute_safe_scale(page_w, page_h, target);
}

QString zoom_percent_text(double scale) { return QString::number(std::lround(scale * 100)) + QLatin1Char('%'); }

std::optional<double> zoom_from_text(const QString &text) {
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = cleaned.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return percent / 100.0;
}

} // namespace eklo::book
