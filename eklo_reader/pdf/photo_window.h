#pragma once
// One page photo in a window of its own, cut again at the window's size 120 ms after it changes.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_reader/pdf/page_images.h"

#include <memory>

class QLabel;

namespace eklo::reader {

class PhotoWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // images: the book's photo source; the window keeps it while it lives and leaves it open.
    PhotoWindow(QWidget *master, std::shared_ptr<PageImages> images, int page, const PictureToken &rect,
                const QString &caption);

    const std::shared_ptr<PageImages> images;
    const int page;
    const PictureToken rect;
    QLabel *photo_label = nullptr;
    QLabel *caption_label = nullptr;
    // The width of the photo shown; 0 before the first one.
    int shown_width = 0;

protected:
    friend class PhotoWindowTestPeer;
    // A size change of the photo's place: the photo is cut again once it has settled.
    void _resized();
    void _show();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double aspect_ = 0;
    toolkit::TimerId refit_ = 0;
};

} // namespace eklo::reader
