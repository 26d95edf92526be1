// BookViewer: the page's diagram boxes from the database, hover and click, index pages that lead to
// the later page of a diagram, and opening a diagram in the reader-style diagram window.
#include "eklo_book/editor/viewer/book_viewer.h"

#include "eklo_book/editor/core/session_keys.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tag_canvas.h"

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

// Takes the rows in their given order and stops at the first box that holds the point, edges
// included, so where boxes overlap the row order decides. A null clicked means the caller does not
// need the box itself.
std::optional<DiagramHit> hit_in_rows(const QList<PageBoxRow> &rows, double x, double y,
                                      std::optional<QRectF> *clicked) {
    // Counts the rows without a diagram id passed before the hit, which gives a detected box its
    // index among the detected ones. For the rows saved, detected, saved, detected, a hit on the
    // fourth yields index 1.
    int detected = 0;
    for (const PageBoxRow &row : rows) {
        if (row.x0 <= x && x <= row.x1 && row.y0 <= y && y <= row.y1) {
            if (row.diagram_id) {
                // The box is reported for a saved diagram alone; a detected hit or a miss leaves
                // the caller's earlier value in place.
                if (clicked) *clicked = QRectF(QPointF(row.x0, row.y0), QPointF(row.x1, row.y1));
                return SavedDiagramHit{*row.diagram_id, row.n_var};
            }
            return DetectedDiagramHit{detected, row.n_var};
        }
        if (!row.diagram_id) ++detected;
    }
    return std::nullopt;
}

} // namespace

// The static inside the function exists from the first call on, whatever the start order of other
// files, and is shared by all viewers. An opener is installed by assigning through the returned
// reference; while it is empty, _show_diagram_from_db uses the problem editor.
BookViewer::DiagramWindowOpener &BookViewer::diagram_window_opener() {
    static DiagramWindowOpener opener;
    return opener;
}

QList<PageBoxRow> BookViewer::_get_page_diagrams_from_db() {
    if (!book_id) return {};
    try {
        // current_page_index counts from 0 while the stored pages count from 1, so index 0 reads
        // page 1.
        return read_page_boxes(*book_id, current_page_index + 1, BoxOrder::WithLinkId);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Diagram boxes of page %1 not read: %2")
                          .arg(current_page_index + 1)
                          .arg(core::error_text(e)));
        return {};
    }
}

// A failed read gives an empty list with no log entry. The pointer's motion handler ends up here,
// and a failing database would otherwise add a warning for each movement of the mouse.
QList<PageBoxRow> BookViewer::_get_page_diagrams_from_db_silent() {
    if (!book_id) return {};
    try {
        return read_page_boxes(*book_id, current_page_index + 1, BoxOrder::Silent);
    } catch (const std::exception &) {
        return {};
    }
}

void BookViewer::_draw_existing_diagrams() {
    for (qsizetype i = 0; i < diagrams.size(); ++i) {
        const QRectF &box = diagrams[i];
        _draw_diagram_rect(box.x(), box.y(), box.width(), box.height(), int(i));
    }
}

QPair<int, int> BookViewer::_draw_diagram_rect(double x, double y, double w, double h, int index) {
    // A scale of zero or less counts as 1.0, so the box is still drawn at a usable size. The click
    // and motion handlers use the same fallback, where the scale is a divisor.
    const double s = effective_scale > 0 ? effective_scale : 1.0;
    const QString tag = QStringLiteral("diagram_%1").arg(index);
    toolkit::ItemStyle rect_style;
    rect_style.outline = QColor(Qt::red);
    rect_style.width = 2;
    rect_style.tags = {tag};
    // Boxes are kept unscaled and multiplied on drawing: at scale 1.5 a box at 100, 200 of 80 by
    // 60 runs from 150, 300 to 270, 390. The rectangle and its label share one tag, so they can be
    // addressed together.
    const int rect = canvas->create_rectangle(x * s, y * s, (x + w) * s, (y + h) * s, rect_style);
    toolkit::ItemStyle label_style;
    label_style.fill = QColor(Qt::red);
    label_style.font = toolkit::font_in_points(QStringLiteral("Arial"), 12, true);
    label_style.anchor = Qt::AlignCenter;
    label_style.tags = {tag};
    // The label counts from 1 while the tag counts from 0: the item tagged diagram_0 shows the
    // number 1.
    const int label = canvas->create_text(QPointF((x + w / 2) * s, (y + h / 2) * s), QString::number(index + 1),
                                          label_style);
    return {rect, label};
}

// Searches the rows already held in diagram_db_info and records the box that was hit in
// _clicked_diagram_box, which the click handler uses to look up the current link.
std::optional<DiagramHit> BookViewer::_find_diagram_at_point(double x, double y) {
    if (!book_id || diagram_db_info.isEmpty()) return std::nullopt;
    return hit_in_rows(diagram_db_info, x, y, &_clicked_diagram_box);
}

// Reads the rows anew and leaves _clicked_diagram_box alone, so moving the pointer cannot disturb
// what a click recorded.
std::optional<DiagramHit> BookViewer::_find_diagram_at_point_silent(double x, double y) {
    if (!book_id) return std::nullopt;
    return hit_in_rows(_get_page_diagrams_from_db_silent(), x, y, nullptr);
}

void BookViewer::_on_canvas_motion(const toolkit::CanvasHit &hit) {
    const double s = effective_scale > 0 ? effective_scale : 1.0;
    const bool over = _find_diagram_at_point_silent(hit.pos.x() / s, hit.pos.y() / s).has_value();
    // The cursor is touched just when the pointer enters or leaves the boxes, not on each movement
    // inside or outside them.
    if (over == pointer_over_box_) return;
    pointer_over_box_ = over;
    if (over) canvas->viewport()->setCursor(toolkit::cursor_shape(QStringLiteral("hand2")));
    else canvas->viewport()->unsetCursor();
}

std::optional<LiveLink> BookViewer::_current_link_for_clicked_box(const QRectF &box) {
    if (!book_id) return std::nullopt;
    return read_link_for_box(*book_id, current_page_index + 1, box);
}

void BookViewer::_on_canvas_click(const toolkit::CanvasHit &hit) {
    if (_manual_mode_active) return;
    // Canvas positions are divided by the scale to match the stored boxes: at 1.5 a click at 300,
    // 450 is looked up at 200, 300.
    const double s = effective_scale > 0 ? effective_scale : 1.0;
    sync_text_window();
    const std::optional<DiagramHit> found = _find_diagram_at_point(hit.pos.x() / s, hit.pos.y() / s);
    try {
        if (const auto *saved = found ? std::get_if<SavedDiagramHit>(&*found) : nullptr) {
            qint64 dia_id = saved->diagram_id;
            int n_var = saved->n_var;
            std::optional<int> position;
            std::optional<QRectF> box;
            // The held rows may be older than the database, so the link for this box is read again
            // and its diagram and variant replace those of the row. Position and box are passed on
            // just when such a link exists; otherwise both stay empty.
            if (_clicked_diagram_box) {
                if (const std::optional<LiveLink> live = _current_link_for_clicked_box(*_clicked_diagram_box)) {
                    dia_id = live->diagram_id;
                    n_var = live->n_var;
                    position = live->position_on_page;
                    box = _clicked_diagram_box;
                }
            }
            const int page = current_page_index + 1;
            const std::optional<int> target = _find_later_page_for_diagram(dia_id, page);
            // On an index page a click leads to a later page and opens no window. From page 5 with
            // target 212 the viewer goes to 212; without a target it logs a warning and stays.
            if (_is_pdf_index_navigation_page(page)) {
                if (target && *target > page) _goto_page(*target);
                else
                    log().warning(QStringLiteral("[BookViewer] Index diagram %1 on page %2 has no forward target")
                                      .arg(dia_id)
                                      .arg(page));
            } else {
                _show_diagram_from_db(dia_id, n_var, true, position, box);
            }
        } else if (const auto *detected = found ? std::get_if<DetectedDiagramHit>(&*found) : nullptr) {
            _show_detected_diagram(detected->index, detected->n_var);
        }
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Click on the page failed: ") + core::error_text(e));
    }
    // Runs after a failed click too, since the errors above are caught and logged.
    _set_focus();
}

bool BookViewer::_is_pdf_index_navigation_page(int page_number) const {
    // The session's own setting comes first, and Undefined as the default tells a missing value
    // from a stored one. A stored blank text therefore still counts: it means no index pages and
    // does not fall back to the general setting.
    QJsonValue ranges = settings_manager->get(_session_key(QStringLiteral("index_navigation_pages")),
                                              QJsonValue(QJsonValue::Undefined));
    if (ranges.isUndefined()) ranges = settings_manager->get(QStringLiteral("index_navigation_pages"));
    const QString text = ranges.isString() ? ranges.toString() : QString();
    return !text.trimmed().isEmpty() && _page_number_in_ranges(page_number, text);
}

std::optional<int> BookViewer::_find_later_page_for_diagram(const std::optional<qint64> &dia_id,
                                                            std::optional<int> source_page) {
    if (!book_id || !dia_id) return std::nullopt;
    return find_later_page_for_diagram(*book_id, *dia_id, source_page.value_or(current_page_index + 1));
}

void BookViewer::_show_diagram_from_db(const std::optional<qint64> &dia_id, int n_var, bool allow_navigation,
                                       std::optional<int> save_position, std::optional<QRectF> save_bbox) {
    if (!dia_id) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Invalid diagram ID. Cannot open diagram."));
        return;
    }
    const int page = current_page_index + 1;
    // This repeats the index page test for callers other than the canvas click, such as
    // open_diagram_from_text. With allow_navigation false the diagram opens even on an index page.
    if (allow_navigation && _is_pdf_index_navigation_page(page)) {
        const std::optional<int> target = _find_later_page_for_diagram(dia_id, page);
        if (target && *target > page) _goto_page(*target);
        else log().info(QStringLiteral("[BookViewer] Diagram viewer suppressed on index page %1").arg(page));
        _set_focus();
        return;
    }
    const QString mode = settings_manager->get(QStringLiteral("diagram_viewer_mode")).toString().toLower();
    const bool editor_mode = mode == QLatin1String("old") || mode == QLatin1String("classic") ||
                             mode == QLatin1String("editor_based");
    const DiagramWindowOpener &opener = diagram_window_opener();
    // The problem editor serves as the fallback when no opener is installed. It is also the route
    // that receives save_position and save_bbox; the opener below gets neither.
    if (editor_mode || !opener) {
        _open_input_problems_for_diagram(*dia_id, n_var, false, std::nullopt, nullptr, std::nullopt, save_position,
                                         save_bbox);
        return;
    }
    try {
        const QString name = QStringLiteral("Diagram %1.%2").arg(*dia_id).arg(n_var);
        const QJsonValue reuse_value = settings_manager->get(QStringLiteral("diagram_viewer_reuse_window"), true);
        // A stored value that is not a boolean counts as true, so a damaged setting still reuses
        // the window.
        const bool reuse = reuse_value.isBool() ? reuse_value.toBool() : true;
        QWidget *open_window = reuse ? (diagram_viewer ? diagram_viewer.data() : _lightweight_diagram_viewer.data())
                                     : nullptr;
        // The opener receives the window to reuse, or null, and its result becomes diagram_viewer.
        // _sync_diagram_viewer passes over it unless it is a PageCropViewer.
        diagram_viewer = opener(*this, open_window, *dia_id, n_var, name);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open diagram viewer: ") + core::error_text(e));
    }
}

std::optional<QVariantMap> BookViewer::_get_diagram_for_viewer(qint64 dia_id) {
    return read_diagram_for_viewer(dia_id);
}

void BookViewer::_show_detected_diagram(int detected_index, int n_var) {
    _open_input_problems_for_new_diagram(detected_index, n_var);
}

void BookViewer::open_diagram_from_text(const std::optional<qint64> &dia_id, int n_var, bool allow_navigation) {
    // Text without a diagram id opens the page's first detected diagram, index 0.
    if (dia_id) _show_diagram_from_db(dia_id, n_var, allow_navigation);
    else _show_detected_diagram(0, n_var);
}

bool BookViewer::_page_has_diagram_markup(int page_number) {
    if (!book_id) return false;
    return page_has_diagram_markup(*book_id, page_number);
}

void BookViewer::_clear_diagrams() {
    detected_diagrams.clear();
    _render_page();
}

} // namespace eklo::book
