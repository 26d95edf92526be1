// BookViewer: rendering the current page at a memory-safe scale, zoom, fit and page navigation.
#include "eklo_book/editor/viewer/book_viewer.h"

#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/variable.h"

#include <QComboBox>
#include <QLayout>
#include <QPushButton>

#include <cmath>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

// Settings may hold the number as a JSON number or as text, and both are accepted: 0.25 and "0.25"
// each give 0.25. A value of another kind, or text that does not parse, gives the fallback.
double setting_number(const BookEditorSettings &settings, const char *key, double fallback) {
    const QJsonValue value = settings.get(QLatin1String(key), fallback);
    if (value.isDouble()) return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().toDouble(&ok);
    return ok ? parsed : fallback;
}

} // namespace

double BookViewer::_compute_safe_scale(double base_w, double base_h, double requested) const {
    return book::_compute_safe_scale(base_w, base_h, requested);
}

// Reads through doc without a check, so callers must make sure a document is open first.
QSizeF BookViewer::current_page_size() const { return doc->page_size(current_page_index); }

// Draws the current page from scale_var and current_page_index; the zoom, fit and page commands
// set those and then call this. Every early return comes before the canvas is cleared, so a page
// that cannot be read or rendered leaves the previous picture in place, although scale_var and
// effective_scale may already have changed by then.
void BookViewer::_render_page() {
    if (!doc || !canvas) return;
    try {
        // The position is stored before rendering, as both a zero-based index and a one-based
        // number. A failure here is only logged, because a page can be shown without its position
        // being saved.
        settings_manager->set(QStringLiteral("last_page_index"), current_page_index);
        settings_manager->set(QStringLiteral("last_page_number"), current_page_index + 1);
        settings_manager->set(_session_key(QStringLiteral("page_index")), current_page_index);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Failed to store the page: ") + core::error_text(e));
    }
    QSizeF size;
    try {
        size = current_page_size();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Cannot read page %1: %2")
                        .arg(current_page_index + 1)
                        .arg(core::error_text(e)));
        return;
    }
    const double requested = scale_var.get();
    // The requested scale is limited twice, first by _compute_safe_scale and then by
    // whole_pixel_safe_scale. The result, not the request, is what goes to the renderer.
    const double safe = whole_pixel_safe_scale(size.width(), size.height(),
                                               book::_compute_safe_scale(size.width(), size.height(), requested));
    // Writing the reduced scale back makes the next zoom step start from what was reached: if 5.0
    // was asked for and 3.2 allowed, zooming out goes on from 3.2. The tolerance avoids a write
    // for mere rounding noise.
    if (std::abs(safe - requested) > 1e-6) scale_var.set(safe);
    effective_scale = safe;

    std::optional<RenderResult> rendered;
    try {
        // The renderer gets its scale as the argument s, so render_shrinking can ask for a scale
        // other than effective_scale. An empty result is reported below as lack of memory, an
        // exception as any other failure.
        rendered = render_shrinking(effective_scale, [this](double s) { return doc->render(current_page_index, s); });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Cannot render page %1: %2")
                        .arg(current_page_index + 1)
                        .arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to render page: ") + core::error_text(e));
        return;
    }
    if (!rendered) {
        toolkit::dialogs().show_error(this, QStringLiteral("Memory Error"),
                                      QStringLiteral("Cannot render page (out of memory)."));
        return;
    }
    // If the picture came back at another scale, both values must follow it, or effective_scale
    // would no longer match the pixels in photo.
    if (std::abs(rendered->scale - effective_scale) > 1e-9) {
        scale_var.set(rendered->scale);
        effective_scale = rendered->scale;
    }
    // The zoom field shows the scale the page is drawn at, whichever way it was reached.
    zoom_choice.set(zoom_percent_text(effective_scale));
    photo = rendered->image;
    current_image = photo;
    current_page_original_image = photo;

    // The canvas is emptied first and the page image goes in before the diagram marks, which are
    // drawn further down. The scroll region equals the image size in pixels, so it changes with
    // each zoom.
    canvas->delete_items(QStringLiteral("all"));
    toolkit::ItemStyle image_style;
    image_style.anchor = Qt::AlignLeft | Qt::AlignTop;
    canvas->create_image(QPointF(0, 0), photo, image_style);
    canvas->set_scroll_region(QRectF(0, 0, photo.width(), photo.height()));

    diagram_db_info = _get_page_diagrams_from_db();
    // Rebuilt from the rows in the same order, so an index into diagrams also fits
    // diagram_db_info. Rows hold two corners while QRectF wants a size: x0 = 10 and x1 = 60 give a
    // width of 50.
    diagrams.clear();
    for (const PageBoxRow &row : diagram_db_info)
        diagrams.append(QRectF(row.x0, row.y0, row.x1 - row.x0, row.y1 - row.y0));
    // Hidden markup skips only the drawing; the rows and rectangles are loaded either way.
    if (!_stored_markup_hidden) _draw_existing_diagrams();

    _update_page_display(_doc_page_count());
    sync_text_window();
    _sync_diagram_viewer();
    // Sent last, so receivers find the image, diagrams and page display already updated. It is not
    // sent when rendering fails.
    emit page_rendered(current_page_index);
}

// The step and limit are read on each call, so changed settings apply to the next click. With the
// fallbacks, 1.0 becomes 1.1 and 4.95 stops at 5.0.
void BookViewer::_zoom_in() {
    const double step = setting_number(*settings_manager, "zoom_step", 0.1);
    const double most = setting_number(*settings_manager, "max_zoom", 5.0);
    scale_var.set(std::min(scale_var.get() + step, most));
    _render_page();
}

void BookViewer::_zoom_out() {
    const double step = setting_number(*settings_manager, "zoom_step", 0.1);
    const double least = setting_number(*settings_manager, "min_zoom", 0.1);
    scale_var.set(std::max(scale_var.get() - step, least));
    _render_page();
}

void BookViewer::_reset_zoom() {
    scale_var.set(1.0);
    _render_page();
}

void BookViewer::_on_zoom_selected() {
    // The text in the combo box is preferred because it includes what was just typed or picked;
    // the variable serves when there is no box. Text that gives no scale changes nothing.
    const std::optional<double> scale = zoom_from_text(zoom_combo ? zoom_combo->currentText() : zoom_choice.get());
    if (!scale) return;
    scale_var.set(*scale);
    _render_page();
}

void BookViewer::fit_width() {
    if (!doc || !canvas) return;
    try {
        const QSizeF size = current_page_size();
        const double target = fit_width_scale(size.width(), size.height(), canvas->viewport()->width());
        scale_var.set(target);
        _render_page();
        zoom_choice.set(zoom_percent_text(target));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Fit width failed: ") + core::error_text(e));
    }
}

void BookViewer::fit_page() {
    if (!doc || !canvas) return;
    try {
        // Pending layout changes are applied first; otherwise the viewport size read below could
        // still be the old one and the page would be fitted to the wrong area.
        if (QWidget *central = centralWidget(); central && central->layout()) central->layout()->activate();
        const QSizeF size = current_page_size();
        const double target = fit_page_scale(size.width(), size.height(), canvas->viewport()->width(),
                                             canvas->viewport()->height());
        scale_var.set(target);
        _render_page();
        zoom_choice.set(zoom_percent_text(target));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Fit page failed: ") + core::error_text(e));
    }
}

// Does no range check; next_page, prev_page and _goto_page check before calling. Detected diagrams
// belong to the page being left, so they are dropped before the new page is drawn.
void BookViewer::change_page(int index) {
    current_page_index = index;
    detected_diagrams.clear();
    _render_page();
    // _render_page also does this at its end, but not when it returns early; the call here keeps
    // the text window on the new index even then.
    sync_text_window();
}

void BookViewer::next_page() {
    if (doc && current_page_index + 1 < _doc_page_count()) change_page(current_page_index + 1);
}

void BookViewer::prev_page() {
    if (doc && current_page_index > 0) change_page(current_page_index - 1);
}

void BookViewer::_prompt_goto_page() {
    if (!doc) return;
    const int total = _doc_page_count();
    const std::optional<QString> answer = toolkit::dialogs().ask_string(
        this, QStringLiteral("Go to Page"), QStringLiteral("Enter page number (1 - %1):").arg(total));
    if (!answer || answer->trimmed().isEmpty()) return;
    const std::optional<qlonglong> number = toolkit::try_int(answer->trimmed());
    if (!number) {
        toolkit::dialogs().show_error(this, QStringLiteral("Invalid"),
                                      QStringLiteral("Please enter a valid integer page number."));
        return;
    }
    // The range is checked on the 64-bit value before it is narrowed to int, so a huge entry is
    // refused instead of wrapping to some other page.
    if (*number < 1 || *number > total) {
        toolkit::dialogs().show_error(this, QStringLiteral("Out of range"),
                                      QStringLiteral("Page must be between 1 and %1.").arg(total));
        return;
    }
    _goto_page(int(*number));
}

// Takes a one-based number, so 5 leads to index 4, and throws when it is out of range. If that
// page is already current, it is not rendered again; only the page button and text window are
// refreshed.
void BookViewer::_goto_page(int page_number) {
    const int total = _doc_page_count();
    if (page_number < 1 || page_number > total)
        throw core::RuntimeError(QStringLiteral("Page %1 is out of range (1-%2)").arg(page_number).arg(total));
    if (page_number - 1 != current_page_index) {
        change_page(page_number - 1);
    } else {
        _update_page_display(total);
        sync_text_window();
    }
}

void BookViewer::_update_page_display(std::optional<int> total) {
    if (page_button)
        page_button->setText(
            QStringLiteral("Page %1 / %2").arg(current_page_index + 1).arg(total.value_or(_doc_page_count())));
}

} // namespace eklo::book
