/*
 * Works out where diagrams lie on a page and uses their boxes to sort text spans and to find small
 * triangle marks drawn as graphics. Boxes are read from the database by page number in page
 * points, with y growing downwards, and can be tightened against a rendering of the page. The span
 * and caption tests compare rectangles with them, and the mark search paints them white before it
 * looks for contours. Failed queries, renderings and searches are logged and give an empty list or
 * the unrefined boxes.
 */
#include "eklo_book/generator/page_geometry.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/logging.h"

#include <QRegularExpression>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eklo::book::generator {

namespace dp = editor::diagram_profiles;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.wud_book_generator"));
    return logger;
}

QString box_text(const QRectF &b) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(b.left(), 0, 'f', 1)
        .arg(b.top(), 0, 'f', 1)
        .arg(b.right(), 0, 'f', 1)
        .arg(b.bottom(), 0, 'f', 1);
}

// The matrix first wraps the image's own bytes, so the clone is needed before grey is destroyed on
// return. The line length is passed because QImage pads rows to four bytes: a width of 101 takes
// 104.
cv::Mat grey_mat(const QImage &image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                   static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

// The list must not be empty. An even count averages the middle two: 8, 9, 10, 12 gives 9.5.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Found {
    double x, y;
    QString name;
};

// Steps over one rendered image: origin (page points) of its top left and its scale.
QList<Found> marks_in(const cv::Mat &grey_in, const QPointF &origin, double scale, int pad, bool clipped,
                      const QList<QRectF> &boxes, double min_size, double max_size) {
    // This copies only the matrix header, so the blanking below writes into the caller's pixels;
    // search makes a new matrix for each call.
    cv::Mat grey = grey_in;
    // Boxes grow by two points on each side to cover their borders too. At scale 4 that is 8
    // pixels, so a left edge at 100 points, with no origin or pad, is blanked from pixel 392.
    const int widen = static_cast<int>(std::lround(2 * scale));
    for (const QRectF &box : boxes) {
        const int x0 = static_cast<int>((box.left() - origin.x()) * scale) + pad - widen;
        const int y0 = static_cast<int>((box.top() - origin.y()) * scale) + pad - widen;
        const int x1 = static_cast<int>((box.right() - origin.x()) * scale) + pad + widen;
        const int y1 = static_cast<int>((box.bottom() - origin.y()) * scale) + pad + widen;
        const cv::Rect r = cv::Rect(cv::Point(x0, y0), cv::Point(x1, y1)) & cv::Rect(0, 0, grey.cols, grey.rows);
        if (r.area() > 0) grey(r).setTo(255);
    }
    cv::Mat ink;
    // Pixels at or below the threshold become ink, so a clipped rendering also counts paler greys.
    cv::threshold(grey, ink, clipped ? 200 : 160, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(ink, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    QList<Found> out;
    const double lo = min_size * scale, hi = max_size * scale;
    for (size_t i = 0; i < contours.size(); ++i) {
        // Index 3 is the parent and 2 the first child, with -1 for none. Only outermost contours
        // with something inside go on, so a mark within a drawn frame is passed over.
        if (hierarchy[i][3] >= 0 || hierarchy[i][2] < 0) continue;
        const cv::Rect b = cv::boundingRect(contours[i]);
        if (b.width < lo || b.width > hi || b.height < lo || b.height > hi) continue;
        const double aspect = static_cast<double>(b.width) / b.height;
        const double area = cv::contourArea(contours[i]);
        // A disc fills about 0.785 of its bounding box; a large square comes near 1 and is
        // refused.
        const double fill = area / (static_cast<double>(b.width) * b.height);
        const double perimeter = cv::arcLength(contours[i], true);
        if (aspect < 0.8 || aspect > 1.2 || fill < 0.55 || fill > 0.9 || perimeter <= 0) continue;
        // This measure is 1 for a circle and about 0.6 for an equilateral triangle, so a bare
        // triangle without a disc around it is dropped.
        if (4 * std::numbers::pi * area / (perimeter * perimeter) < 0.75) continue;
        const cv::Point2d centre(b.x + b.width / 2.0, b.y + b.height / 2.0);
        // Samples the ground between the triangle and the rim: a mark 40 pixels wide gives radius
        // 15 and takes pixels 12 to 15 from the centre.
        const int radius = std::max(1, static_cast<int>(std::lround(0.38 * std::min(b.width, b.height))));
        std::vector<uchar> ring;
        for (int y = static_cast<int>(centre.y) - radius; y <= static_cast<int>(centre.y) + radius; ++y) {
            for (int x = static_cast<int>(centre.x) - radius; x <= static_cast<int>(centre.x) + radius; ++x) {
                if (x < 0 || y < 0 || x >= grey.cols || y >= grey.rows) continue;
                const double d = std::hypot(x - centre.x, y - centre.y);
                if (d >= 0.8 * radius && d <= 1.0 * radius) ring.push_back(grey.at<uchar>(y, x));
            }
        }
        if (ring.empty()) continue;
        std::nth_element(ring.begin(), ring.begin() + static_cast<long>(ring.size() / 2), ring.end());
        // The median decides, so triangle corners crossing the ring do not matter while they cover
        // less than half of it. The name therefore follows the disc's ground, not the triangle's
        // own ink.
        const bool white = ring[ring.size() / 2] >= 160;
        bool marked = false;
        // Walk the nested contours depth-first.
        std::vector<std::pair<int, int>> stack; // (contour, depth)
        for (int c = hierarchy[i][2]; c >= 0; c = hierarchy[c][0]) stack.emplace_back(c, 1);
        while (!stack.empty() && !marked) {
            const auto [c, depth] = stack.back();
            stack.pop_back();
            for (int child = hierarchy[c][2]; child >= 0; child = hierarchy[child][0])
                stack.emplace_back(child, depth + 1);
            // On a dark disc the light triangle is a hole directly inside the outline, at depth 1.
            // On a light disc the rim's inner edge takes depth 1 and the dark triangle lies at
            // depth 2.
            if (depth > (white ? 2 : 1)) continue;
            const cv::Moments m = cv::moments(contours[c]);
            // A contour without area has no centroid, and the division below would be by zero.
            if (m.m00 <= 0) continue;
            const double cx = m.m10 / m.m00, cy = m.m01 / m.m00;
            if (std::abs(cx - centre.x) >= 0.18 * b.width || std::abs(cy - centre.y) >= 0.18 * b.height) continue;
            std::vector<cv::Point> poly;
            // The tolerance grows with the outline: a perimeter of 60 pixels allows 3.6 on a light
            // disc and 2.4 on a dark one. Exactly three corners must remain.
            cv::approxPolyDP(contours[c], poly, (white ? 0.06 : 0.04) * cv::arcLength(contours[c], true), true);
            if (poly.size() != 3 || !cv::isContourConvex(poly)) continue;
            // For a disc of 1200 pixels the triangle needs at least 84 on light ground or 192 on
            // dark, and at most 780.
            const double ratio = cv::contourArea(contours[c]) / area;
            if (ratio >= (white ? 0.07 : 0.16) && ratio <= 0.65) marked = true;
        }
        if (!marked) continue;
        // Takes off the border, then returns to page points: pixel 44 with pad 4, scale 4 and
        // origin 100 gives 110.
        out << Found{origin.x() + (centre.x - pad) / scale, origin.y() + (centre.y - pad) / scale,
                     white ? QStringLiteral("WHITE_TRIANGLE") : QStringLiteral("BLACK_TRIANGLE")};
    }
    return out;
}

} // namespace

// Both end pages are included, and a page without usable boxes has no entry in the map. An id of
// zero or less returns before a connection is asked for.
BoxMap diagram_exclusion_boxes_for_range(qint64 book_id, int start_page, int end_page) {
    if (book_id <= 0) return {};
    return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) -> BoxMap {
        const auto table = [&](const char *name) {
            return connection->is_postgresql() ? qualified_table(schema, QString::fromLatin1(name))
                                               : QString::fromLatin1(name);
        };
        BoxMap out;
        try {
            Cursor cursor = connection->cursor();
            std::optional<DatabaseConfig> config;
            if (connection->is_postgresql()) {
                DatabaseConfig pg;
                pg.db_type = DatabaseType::POSTGRESQL;
                pg.pg_schema = schema;
                config = pg;
            }
            if (!_viewer_table_exists(cursor, "book_pages", config) ||
                !_viewer_table_exists(cursor, "page_diagram_links", config))
                return out;
            const QString sql =
                QStringLiteral("SELECT bp.page_number, pdl.x0, pdl.y0, pdl.x1, pdl.y1 FROM %1 bp JOIN %2 pdl ON "
                               "pdl.page_id = bp.page_id WHERE bp.book_id = ? AND bp.page_number BETWEEN ? AND ? AND "
                               "pdl.x0 IS NOT NULL AND pdl.y0 IS NOT NULL AND pdl.x1 IS NOT NULL AND pdl.y1 IS NOT "
                               "NULL ORDER BY bp.page_number, pdl.position_on_page, pdl.link_id")
                    .arg(table("book_pages"), table("page_diagram_links"));
            for (const Row &row : connection->execute(sql, {book_id, start_page, end_page}).fetchall()) {
                const double x0 = row[1].toDouble(), y0 = row[2].toDouble(), x1 = row[3].toDouble(),
                             y1 = row[4].toDouble();
                if (x1 <= x0 || y1 <= y0) continue;
                out[row[0].toInt()] << QRectF(QPointF(x0, y0), QPointF(x1, y1));
            }
            connection->rollback();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[WUD_BOOK_GENERATOR] Could not load diagram exclusion boxes: %1")
                              .arg(QString::fromUtf8(e.what())));
            // Boxes gathered before the error are dropped, so a caller gets the whole range or
            // nothing.
            return {};
        }
        return out;
    });
}

// Gives one box for each input box, in the same order; whatever cannot be refined comes back as it
// was.
QList<QRectF> refine_diagram_exclusion_boxes(const PageRenderer &render, const QSizeF &page_size,
                                             const QList<QRectF> &boxes, const GridRefiner &refiner,
                                             double render_scale) {
    if (boxes.isEmpty()) return {};
    if (!refiner) return boxes;
    QImage grey;
    try {
        grey = render ? render(render_scale) : QImage();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Could not render temporary diagram masks: %1")
                        .arg(QString::fromUtf8(e.what())));
        return boxes;
    }
    if (grey.isNull()) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Could not render temporary diagram masks: no image"));
        return boxes;
    }
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    QList<QRectF> out;
    for (const QRectF &box : boxes) {
        try {
            const QRect pixels(static_cast<int>(box.left() * render_scale), static_cast<int>(box.top() * render_scale),
                               static_cast<int>(box.width() * render_scale),
                               static_cast<int>(box.height() * render_scale));
            const QRect refined = refiner(grey, pixels, render_scale, 20.0, 20.0, page_size.width(), page_size.height(),
                                          grey.width(), grey.height());
            const double x0 = std::max(0.0, refined.x() / render_scale);
            const double y0 = std::max(0.0, refined.y() / render_scale);
            const double x1 = std::min(page_size.width(), (refined.x() + refined.width()) / render_scale);
            const double y1 = std::min(page_size.height(), (refined.y() + refined.height()) / render_scale);
            const QRectF trimmed(QPointF(x0, y0), QPointF(x1, y1));
            const double old_area = std::max(1.0, box.width() * box.height());
            // A result that collapsed or kept under 35 percent of the area is distrusted. A box of
            // 200 by 200 must keep 14000 square points, so 110 by 110, or 12100, brings the
            // original back.
            if (x1 <= x0 || y1 <= y0 || trimmed.width() * trimmed.height() < 0.35 * old_area) {
                out << box;
                continue;
            }
            const bool moved = std::abs(x0 - box.left()) >= 1.0 || std::abs(y0 - box.top()) >= 1.0 ||
                               std::abs(x1 - box.right()) >= 1.0 || std::abs(y1 - box.bottom()) >= 1.0;
            if (moved)
                log().info(QStringLiteral("[WUD_BOOK_GENERATOR] Temporary board mask refined: %1 -> %2")
                               .arg(box_text(box), box_text(trimmed)));
            out << trimmed;
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Diagram mask refinement failed for %1: %2")
                            .arg(box_text(box), QString::fromUtf8(e.what())));
            out << box;
        }
    }
    return out;
}

bool pdf_span_is_inside_diagram(const QRectF &bbox, const QList<QRectF> &boxes, double padding) {
    const double area = bbox.width() * bbox.height();
    if (boxes.isEmpty() || area <= 0) return false;
    for (const QRectF &box : boxes) {
        const QRectF widened = box.adjusted(-padding, -padding, padding, padding);
        const QRectF overlap = widened.intersected(bbox);
        // A span of 100 by 10 with 80 of its width in the widened box covers 800 of 1000 and
        // counts as inside.
        if (overlap.width() * overlap.height() >= 0.75 * area) return true;
        // Catches small labels sticking out over the edge: a 10 by 10 span with 60 percent inside
        // fails the overlap test but has its centre in the box. The size limit keeps out wide text
        // lines that merely cross it.
        if (widened.contains(bbox.center()) && bbox.width() <= box.width() / 2 && bbox.height() <= box.height() / 2)
            return true;
    }
    return false;
}

bool pdf_span_is_diagram_caption(const QString &text, const std::optional<QRectF> &bbox, const QList<QRectF> &boxes,
                                 const std::optional<QJsonObject> &scope, bool uncaptioned) {
    const QString stripped = text.trimmed();
    const QJsonObject caption_scope = scope ? *scope : dp::defaults();
    const QList<dp::CaptionHit> hits = dp::matches_utf16(stripped, caption_scope, true);
    // For uncaptioned diagrams a text that opens with a task or answer caption is refused before
    // its position is looked at.
    if (uncaptioned && !hits.isEmpty() && hits.first().start == 0) {
        const QString role = hits.first().kind.value("role").toString();
        if (role == "task" || role == "answer") return false;
    }
    static const QRegularExpression rest(QStringLiteral("^[\\s.:;]*$"));
    // The whole text must be a single caption from its first character, followed by nothing but
    // spaces, dots, colons or semicolons.
    bool caption = hits.size() == 1 && hits.first().start == 0 && rest.match(stripped.mid(hits.first().end)).hasMatch();
    if (!caption) {
        static const QRegularExpression noise(QStringLiteral("[\\s,;|]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        static const QRegularExpression glued(QRegularExpression::anchoredPattern(QStringLiteral(
                                                  "(?:(?:д(?:иа(?:грамма)?)?|d(?:ia(?:gram)?)?)\\.?(?:\\d{1,3}|[з])|"
                                                  "правильн(?:ый|ое|ая)(?:ответ|решение|вариант)?)+")),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
        QString compact = stripped;
        // Second chance for several labels run together in one span: "dia. 12 | dia. 13" becomes
        // "dia.12dia.13" and matches as two repeats.
        compact.remove(noise);
        caption = !compact.isEmpty() && glued.match(compact).hasMatch();
    }
    if (!caption || !bbox) return false;
    for (const QRectF &box : boxes) {
        // Text starting at a diagram's left edge around its top belongs to that diagram. With the
        // top at 300, a span ending at 290 gives -10 and is refused. This loop checks every box
        // first, so a diagram above cannot claim the text.
        const double below_top = bbox->bottom() - box.top();
        if (std::abs(bbox->left() - box.left()) <= 12 && below_top >= -24 && below_top <= 12) return false;
    }
    for (const QRectF &box : boxes) {
        const double cx = bbox->center().x();
        if (cx < box.left() || cx > box.right()) continue;
        // The gap below the diagram may run from -6 to 12 points: for a bottom at 400, text
        // starting at 405 passes and at 415 does not.
        const double dy = bbox->top() - box.bottom();
        if (dy >= -6 && dy <= 12 && bbox->left() >= box.left() - 8 && bbox->right() <= box.right() + 8) return true;
    }
    return false;
}

bool pdf_text_is_answer_diagram_caption(const QString &text) {
    // The whole text has to match: "Dia. 12. Mate in two" does, while "dia 1234" fails because at
    // most three digits may follow the word.
    static const QRegularExpression answer(
        QRegularExpression::anchoredPattern(QStringLiteral(
            "\\s*(?:діа(?:грама)?|диа(?:грамма)?|dia(?:gram)?)\\s*\\.?\\s*\\d{1,3}(?:\\s*\\.\\s*[^\\n]{1,48})?\\s*")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return answer.match(text).hasMatch();
}

QList<GraphicalMark> detect_graphical_triangle_markers(const MarkPage &page, const QList<QRectF> &boxes,
                                                       const std::optional<QRectF> &clip) {
    try {
        if (!page.render_grey) return {};
        const double font = page.letter_span_sizes.isEmpty() ? 9.0 : median(page.letter_span_sizes);
        // Aims at 32 pixels for the median letter size, within limits: size 9 would give 3.6 and
        // is raised to 4, size 6 gives 5.3, and size 3 is held at 8.
        const double scale = std::clamp(32.0 / std::max(1.0, font), 4.0, 8.0);
        // Mark sizes follow the letters too: size 10 accepts 4 to 16 points, size 5 accepts 3 to
        // 9.5.
        const double min_size = std::max(3.0, 0.4 * font);
        const double max_size = std::max(9.5, std::min(18.0, 1.6 * font));
        const auto search = [&](const std::optional<QRectF> &area) {
            const QImage image = page.render_grey(scale, area);
            if (image.isNull()) return QList<Found>();
            cv::Mat grey = grey_mat(image);
            int pad = 0;
            if (area) {
                // A white border at least one point wide keeps a mark that fills the clipped area
                // off the image edge; marks_in subtracts it again.
                pad = static_cast<int>(std::ceil(scale));
                cv::copyMakeBorder(grey, grey, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(255));
            }
            const QPointF origin = area ? area->topLeft() : QPointF(0, 0);
            return marks_in(grey, origin, scale, pad, area.has_value(), boxes, min_size, max_size);
        };
        QList<Found> found = search(clip);
        if (!clip) {
            // Without a clip, pictures of about mark size are rendered again one by one, where the
            // paler ink threshold applies and can bring out marks the full page pass missed.
            for (const QRectF &picture : page.pictures) {
                if (picture.width() < min_size || picture.width() > max_size || picture.height() < min_size ||
                    picture.height() > max_size)
                    continue;
                for (const Found &f : search(picture)) {
                    // The same mark may turn up in both passes: centres 0.8 and 0.6 points apart
                    // in x and y are 1.0 apart, so the second is dropped.
                    const bool known = std::any_of(found.begin(), found.end(), [&](const Found &k) {
                        return std::hypot(k.x - f.x, k.y - f.y) < 1.5;
                    });
                    if (!known) found << f;
                }
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const Found &a, const Found &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        QList<GraphicalMark> out;
        for (const Found &f : found) out << GraphicalMark{f.x, f.y, f.name};
        return out;
    } catch (const std::exception &e) {
        log().debug(
            QStringLiteral("[WUD_BOOK_GENERATOR] Graphical mark search failed: %1").arg(QString::fromUtf8(e.what())));
        // An error in any pass discards the marks already found as well.
        return {};
    }
}

} // namespace eklo::book::generator
