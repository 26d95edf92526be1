/*
 * Shows one area of a book page as a photo that is cut again to suit the window. The constructor
 * only builds the layout and sizes the window; the first photo, like later ones, comes from a
 * resize of the label. That event restarts a short timer, and when it runs out a cut is taken from
 * the shared image source at the width that fits.
 */
#include "eklo_reader/pdf/photo_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace eklo::reader {

PhotoWindow::PhotoWindow(QWidget *master, std::shared_ptr<PageImages> images_, int page_, const PictureToken &rect_,
                         const QString &caption)
    : toolkit::TopWindow(master), images(std::move(images_)), page(page_), rect(rect_) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Photo, page %1").arg(page) : caption.left(80));
    // Height over width; the divisor is at least 1, so a rectangle without width can't divide by
    // zero.
    aspect_ = (rect.y1 - rect.y0) / std::max(1.0, rect.x1 - rect.x0);
    const QScreen *screen = master && master->screen() ? master->screen() : QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->size() : QSize(1920, 1080);
    const PhotoWindowSize size = photo_window_size(screen_size, rect, !caption.isEmpty());

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    photo_label = new QLabel(central);
    photo_label->setAlignment(Qt::AlignCenter);
    photo_label->setStyleSheet(QStringLiteral("background: white;"));
    photo_label->setMinimumSize(1, 1);
    // Ignored, so the pixmap's size never drives the layout and the window can be made smaller
    // than the photo it shows.
    photo_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    photo_label->installEventFilter(this);
    column->addWidget(photo_label, 1);
    if (!caption.isEmpty()) {
        caption_label = new QLabel(caption, central);
        QFont italic(QStringLiteral("Segoe UI"), 10);
        italic.setItalic(true);
        caption_label->setFont(italic);
        caption_label->setWordWrap(true);
        caption_label->setMaximumWidth(std::max(200, size.width - 20));
        caption_label->setContentsMargins(10, 4, 10, 8);
        column->addWidget(caption_label, 0, Qt::AlignHCenter);
    }
    setCentralWidget(central);
    resize(size.width, size.window_height);
}

bool PhotoWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == photo_label && event->type() == QEvent::Resize) _resized();
    return toolkit::TopWindow::eventFilter(watched, event);
}

void PhotoWindow::_resized() {
    // Each resize restarts the wait, so dragging the edge costs one cut at the end. Zero means no
    // timer is pending.
    if (refit_) toolkit::scheduler().cancel(refit_);
    refit_ = after(120, [this] {
        refit_ = 0;
        _show();
    });
}

void PhotoWindow::_show() {
    // A flat rectangle has no height to fit: it shows nothing.
    if (aspect_ <= 0) return;
    // The widest photo that fits both ways, at least 50. A 100 by 200 rectangle has aspect 2, so a
    // label of 500 by 400 gives min(500, 200) = 200.
    const int width = std::max(50, std::min(photo_label->width(), int(photo_label->height() / aspect_)));
    if (width == shown_width) return;
    const QPixmap photo = images->photo(this, page, rect, width);
    // The old photo and width stay, so the next resize tries again.
    if (photo.isNull()) return;
    photo_label->setPixmap(photo);
    shown_width = width;
}

void PhotoWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) close();
    else toolkit::TopWindow::keyPressEvent(event);
}

} // namespace eklo::reader
