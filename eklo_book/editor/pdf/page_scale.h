#pragma once
// The memory-safe render scale of a page, the shrinking retry after running out of memory, the
// fit targets and the zoom steps.
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book {

inline constexpr double MIN_RENDER_SCALE = 0.2;

// The largest scale up to `requested` at which a base_w x base_h page stays within MAX_PIXELS and
// MAX_DIMENSION (strictly above either counts as too big); never below 0.2.
double _compute_safe_scale(double base_w, double base_h, double requested);

// The scale, lowered as little as needed so that the picture's whole pixels (its sides rounded up,
// as the renderers do) also stay within MAX_PIXELS and MAX_DIMENSION; never below 0.2.
double whole_pixel_safe_scale(double base_w, double base_h, double scale);

// Thrown by a renderer that runs out of memory.
struct RenderOutOfMemory {};

struct RenderResult {
    QImage image;
    double scale = 1.0;
};
// Renders at `scale`; after running out of memory, again at 0.75 of the last scale while that
// scale is above 0.2. nothing when every attempt ran out of memory.
std::optional<RenderResult> render_shrinking(double scale, const std::function<QImage(double)> &render);

// Canvas size over page size, clamped to 0.5 .. 3.0, then made safe.
double fit_width_scale(double page_w, double page_h, int canvas_w);
double fit_page_scale(double page_w, double page_h, int canvas_w, int canvas_h);
// "150%" for 1.5.
QString zoom_percent_text(double scale);
// "150%", " 75 % " -> 1.5, 0.75; nothing for a text that is not a number.
std::optional<double> zoom_from_text(const QString &text);

} // namespace eklo::book
