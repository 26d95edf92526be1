// The quick viewer's previews: the hover delay, showing a file through the cache, and drawing the
// picture shrunk to the canvas.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/dgr_viewer/dgr_picture.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"
#include "eklo_problems/dgr_viewer/preview_canvas.h"
#include "eklo_problems/dgr_viewer/viewer_texts.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

namespace eklo::problems::dgr_viewer {

bool DgrViewer::eventFilter(QObject *watched, QEvent *event) {
    // Only events of the list's viewport count here; events of other watched objects go straight
    // to the base class.
    if (watched == files_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            pointer_at(files_->identify_row(static_cast<QMouseEvent *>(event)->position().toPoint().y()));
        } else if (event->type() == QEvent::Leave) {
            cancel_hover();
            // Forgetting the row lets a return to the same row start a new wait; otherwise
            // pointer_at would see no change.
            hovered_row_.clear();
        }
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

bool DgrViewer::hover_pending() const { return hover_timer_ != 0 && toolkit::scheduler().is_pending(hover_timer_); }

void DgrViewer::pointer_at(const QString &row) {
    // Moves within one row leave the running wait alone, so the delay counts from entering the
    // row, not from the last move.
    if (row == hovered_row_) return;
    cancel_hover();
    hovered_row_ = row;
    if (row.isEmpty()) return;
    hover_timer_ = after(HOVER_DELAY_MS, [this, row] {
        // The timer has fired, so its id is dropped before the row is shown and nothing later
        // tries to cancel it.
        hover_timer_ = 0;
        show_row(row);
    });
}

void DgrViewer::cancel_hover() {
    if (hover_timer_ != 0) toolkit::scheduler().cancel(hover_timer_);
    hover_timer_ = 0;
}

void DgrViewer::show_selected() {
    // A hover still waiting would otherwise replace the selected picture a moment later.
    cancel_hover();
    const QStringList selected = files_->selection();
    if (!selected.isEmpty()) show_row(selected.front());
}

void DgrViewer::show_row(const QString &row) {
    bool ok = false;
    const int index = row.toInt(&ok);
    // A row id is an index into paths_ written as text. toInt gives 0 for text that is no number,
    // so without ok such a row would pass as the first file.
    if (!ok || index < 0 || index >= paths_.size() || paths_[index] == current_path_) return;
    const QString path = paths_[index];
    const QString name = QFileInfo(path).fileName();
    current_path_ = path;
    try {
        const QImage *cached = cache_.use(path);
        if (!cached) {
            cache_.put(path, render_dgr_picture(path));
            cached = cache_.use(path);
        }
        // picture_ is a copy, so it stays valid when a later put drops the entry that cached
        // points to.
        picture_ = *cached;
    } catch (const core::Error &error) {
        // The file stays current: pointing at it again does not retry until another was shown.
        picture_ = QImage();
        canvas_->clear();
        caption_->setText(failed_caption(name, error.message()));
        return;
    }
    redraw();
    caption_->setText(shown_caption(name, index + 1, int(paths_.size())));
}

void DgrViewer::redraw() {
    if (picture_.isNull()) {
        canvas_->clear();
        return;
    }
    // Scaling starts from the full picture_ each time, so repeated resizing does not add up blur.
    const QSize size = fitted_size(picture_.size(), canvas_->size());
    canvas_->set_image(size == picture_.size() ? picture_
                                               : picture_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace eklo::problems::dgr_viewer
