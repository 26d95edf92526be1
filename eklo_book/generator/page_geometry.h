#pragma once
// Page geometry for the generator's text extraction: the reviewed diagram boxes of a page range,
// their temporary trimming to the boards' grid lines, whether a span lies on a board or is a
// caption printed under one, and the triangle marks drawn on small stones in the prose.
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book::generator {

using BoxMap = QMap<int, QList<QRectF>>;

// One query over the active books database; an empty map for a book id <= 0 (no connection
// opened) or when the tables are missing; a failing query is logged and gives an empty map.
BoxMap diagram_exclusion_boxes_for_range(qint64 book_id, int start_page, int end_page);

// The grid-line refinement of the detection tools: (grey page image, box in pixels, scale,
// minimum width, minimum height, maximum width, maximum height in points, image width, height)
// -> the refined pixel box.
using GridRefiner =
    std::function<QRect(const QImage &grey, const QRect &box, double scale, double min_width, double min_height,
                        double max_width, double max_height, int image_width, int image_height)>;
// The page rendered in grey at a scale; a null image on failure.
using PageRenderer = std::function<QImage(double scale)>;

QList<QRectF> refine_diagram_exclusion_boxes(const PageRenderer &render, const QSizeF &page_size,
                                             const QList<QRectF> &boxes, const GridRefiner &refiner,
                                             double render_scale = 2.0);

bool pdf_span_is_inside_diagram(const QRectF &bbox, const QList<QRectF> &boxes, double padding = 1.5);
// scope: a diagram profile scope (the default profile when none).
bool pdf_span_is_diagram_caption(const QString &text, const std::optional<QRectF> &bbox, const QList<QRectF> &boxes,
                                 const std::optional<QJsonObject> &scope = std::nullopt, bool uncaptioned = false);
bool pdf_text_is_answer_diagram_caption(const QString &text);

struct GraphicalMark {
    double x = 0;
    double y = 0;
    QString name; // "BLACK_TRIANGLE" or "WHITE_TRIANGLE"
    bool operator==(const GraphicalMark &) const = default;
};

// What the mark search needs of a page.
struct MarkPage {
    QSizeF size;
    QList<double> letter_span_sizes; // font sizes of the spans with at least three letters
    QList<QRectF> pictures;          // boxes of the embedded pictures
    std::function<QImage(double scale, const std::optional<QRectF> &clip)> render_grey;
};

QList<GraphicalMark> detect_graphical_triangle_markers(const MarkPage &page, const QList<QRectF> &boxes,
                                                       const std::optional<QRectF> &clip = std::nullopt);

} // namespace eklo::book::generator
