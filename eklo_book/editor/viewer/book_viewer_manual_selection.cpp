// BookViewer's manual diagram selection: the dialog over the rendered page, seeded with handed
// boxes or the page's stored ones, and the page's markup replaced by its frames after a question.
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/manual_diagram_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/messagebox.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <cmath>

namespace eklo::book {

namespace {

// Runs the modal dialog in which the user draws or corrects the diagram frames of the current
// page, then offers to store them in place of the page's old ones. Two coordinate systems meet
// here: the dialog works in unscaled page units, while detected_diagrams and the boxes handed to
// the save are in pixels of the rendered page. One scale, read before the dialog opens, converts
// in both directions. Leaving the dialog without a result changes nothing, but declining the save
// question keeps the new boxes on the screen.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.manual_selection"));
    return logger;
}

// Raises the flag for the length of a scope. The destructor lowers it, so the early returns and
// the catch path below need no reset of their own. It holds a reference, so the flag has to
// outlive it.
struct ManualModeFlag {
    bool &flag;
    explicit ManualModeFlag(bool &f) : flag(f) { flag = true; }
    ~ManualModeFlag() { flag = false; }
};

} // namespace

void BookViewer::_start_manual_diagram_selection(const QList<QRectF> &initial_diagrams) {
    if (!pdf_libraries().image_library) {
        toolkit::dialogs().show_error(this, QStringLiteral("Missing Dependency"),
                                      QStringLiteral("The image library is not installed."));
        return;
    }
    if (current_image.isNull()) {
        toolkit::dialogs().show_error(
            this, QStringLiteral("No Image"),
            QStringLiteral("Нет загруженного изображения страницы.\nСначала откройте книгу и перейдите на страницу."));
        return;
    }
    log().info(QStringLiteral("[MANUAL_MODE] Starting manual diagram selection"));
    ManualModeFlag manual(_manual_mode_active);
    try {
        // A scale that is not positive counts as 1.0, which keeps the divisions below defined.
        const double scale = effective_scale > 0 ? effective_scale : 1.0;
        QList<QRectF> frames;
        if (!initial_diagrams.isEmpty()) {
            // Handed boxes come in rendered pixels and are brought back to page units: at scale
            // 2.0 a box at x 100 with width 60 becomes x 50 with width 30.
            for (const QRectF &box : initial_diagrams)
                frames.append(QRectF(box.x() / scale, box.y() / scale, box.width() / scale, box.height() / scale));
        } else {
            for (const PageBoxRow &row : _get_page_diagrams_from_db()) {
                // One NaN or infinite corner drops the whole row, since no usable rectangle can be
                // built from it.
                if (!std::isfinite(row.x0) || !std::isfinite(row.y0) || !std::isfinite(row.x1) ||
                    !std::isfinite(row.y1))
                    continue;
                // Stored rows are already unscaled corners, so they need no division: (10, 20,
                // 110, 140) becomes a frame at (10, 20) of 100 by 120.
                frames.append(QRectF(row.x0, row.y0, row.x1 - row.x0, row.y1 - row.y0));
            }
        }
        ManualSelectionPage page;
        page.image = current_page_original_image.isNull() ? current_image : current_page_original_image;
        page.effective_scale = scale;
        page.page_number = current_page_index + 1;
        // The second argument asks the preview for missing boxes too, not just for the refinement
        // of stored ones.
        page.build_preview = [this](int page_number) { return _build_markup_refinement_preview(page_number, true); };
        auto *dialog = new ManualDiagramDialog(this, std::move(page), frames);
        // Becomes null if the dialog is deleted while the wait runs, so the result is read and the
        // window destroyed through it and not through the raw pointer.
        QPointer<ManualDiagramDialog> alive(dialog);
        dialog->show_modal();
        dialog->wait_closed();
        const std::optional<QList<QRectF>> result = alive ? alive->result : std::nullopt;
        if (alive) alive->destroy_window();
        // No value means the dialog gave no answer. An empty list is an answer: it goes on and can
        // replace the page's boxes with none.
        if (!result) return;

        Boxes boxes;
        for (const QRectF &f : *result)
            boxes.push_back(QRectF(f.x() * scale, f.y() * scale, f.width() * scale, f.height() * scale));
        // The new boxes are drawn before the question, so the user sees on the page what would be
        // saved.
        detected_diagrams = QList<QRectF>(boxes.begin(), boxes.end());
        _render_page();
        const int page_number = current_page_index + 1;
        const int n = int(boxes.size());
        if (!toolkit::dialogs().ask_yes_no(
                this, QStringLiteral("Save Diagrams"),
                QStringLiteral("Сохранить %1 для страницы %2?")
                    .arg(russian_count(n, QStringLiteral("диаграмму"), QStringLiteral("диаграммы"),
                                       QStringLiteral("диаграмм")))
                    .arg(page_number)))
            return;
        // A missing value and false both count as failure and lead to the error message.
        const std::optional<bool> saved = _save_page_diagrams_replace(page_number, boxes);
        if (saved && *saved) {
            auto_messagebox_info(
                QStringLiteral("Success"),
                QStringLiteral("Сохранено %1 для страницы %2").arg(diagram_count_text(n)).arg(page_number), 2, this);
        } else {
            // The store logged why; the boxes stay as the page's found boxes.
            toolkit::dialogs().show_error(
                this, QStringLiteral("Error"),
                QStringLiteral("Не удалось сохранить диаграммы страницы %1.").arg(page_number));
        }
    } catch (const std::exception &e) {
        const QString text = core::error_text(e);
        log().error(QStringLiteral("[MANUAL_MODE] Error starting manual mode: %1").arg(text));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Ошибка запуска ручного режима:\n%1").arg(text));
    }
}

} // namespace eklo::book
