/*
 * Shows the detected boxes of a page one at a time, each cut from the page image and shrunk to fit
 * the canvas. sync_with_page() replaces the box list, and set_current_diagram() moves within it;
 * both end in _show_current_diagram() and _update_buttons(). The viewer keeps the boxes but
 * fetches the page image from its host on every draw, so the host must already be on the page the
 * boxes belong to. The same host stores the window geometry and is told when the window closes.
 * BookViewerHost adapts the main window to that role.
 */
#include "eklo_book/editor/viewer/diagram_viewer.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/logging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.diagram_viewer"));
    return logger;
}

const QString GEOMETRY_KEY = QStringLiteral("diagram_viewer_geometry");
constexpr int GEOMETRY_SAVE_DELAY_MS = 500;
constexpr int STATUS_WRAP_WIDTH = 680;

// Halves to the even neighbour (the default floating-point rounding mode).
int round_even(double v) { return int(std::nearbyint(v)); }

// These layouts can be handed to OpenCV as they are, as four 8-bit channels. The order of the
// channels does not matter, since the resize treats them alike and the result keeps the source
// format.
bool four_bytes_per_pixel(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA8888 ||
           format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888_Premultiplied;
}

// The region of the image shrunk to `size` with Lanczos filtering, read in place (no copy of the
// region first: page images run to tens of megabytes).
QImage lanczos_resize(const QImage &image, const QRect &region, const QSize &size) {
    const QImage source = four_bytes_per_pixel(image.format()) ? image : image.convertToFormat(QImage::Format_ARGB32);
    // This matrix only points at the pixels of source, which must outlive it. constBits() avoids
    // the deep copy that bits() would make of a shared image, and the const_cast is sound because
    // the matrix is only read.
    const cv::Mat whole(source.height(), source.width(), CV_8UC4, const_cast<uchar *>(source.constBits()),
                        size_t(source.bytesPerLine()));
    // The region must lie inside the image, or OpenCV throws. diagram_pixel_box() clips to the
    // image to meet this.
    const cv::Mat in = whole(cv::Rect(region.x(), region.y(), region.width(), region.height()));
    QImage result(size, source.format());
    // The size and type already match what cv::resize() is asked for, so it writes straight into
    // result. On a mismatch it would allocate its own buffer and leave result unfilled.
    cv::Mat out(result.height(), result.width(), CV_8UC4, result.bits(), size_t(result.bytesPerLine()));
    cv::resize(in, out, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LANCZOS4);
    return result;
}

// The book editor main window as the viewer's host.
class BookViewerHost : public DiagramViewerHost {
public:
    explicit BookViewerHost(BookViewer &viewer) : viewer_(&viewer) {}
    // With no viewer or no settings manager this returns a null value, which the constructor
    // treats as no stored geometry.
    QJsonValue setting(const QString &key) const override {
        return viewer_ && viewer_->settings_manager ? viewer_->settings_manager->get(key) : QJsonValue();
    }
    bool set_setting(const QString &key, const QJsonValue &value) override {
        return viewer_ && viewer_->settings_manager && viewer_->settings_manager->set(key, value);
    }
    // The original page image is preferred, and current_image stands in when there is none. A null
    // result is reported by the viewer as an unavailable page.
    QImage page_image() const override {
        if (!viewer_) return {};
        return viewer_->current_page_original_image.isNull() ? viewer_->current_image
                                                             : viewer_->current_page_original_image;
    }
    std::optional<int> current_page_index() const override {
        if (!viewer_ || !viewer_->opened()) return std::nullopt;
        return viewer_->current_page_index;
    }
    // The order x, y, width, height is the one sync_with_page() reads back by position.
    QList<QList<double>> detected_diagrams() const override {
        QList<QList<double>> boxes;
        if (viewer_)
            for (const QRectF &box : viewer_->detected_diagrams)
                boxes.append({box.x(), box.y(), box.width(), box.height()});
        return boxes;
    }
    void detach_diagram_viewer(QWidget *window) override {
        if (viewer_) viewer_->detach_diagram_viewer(window);
    }

private:
    // The pointer clears itself when the main window is destroyed, so each method tests it first.
    QPointer<BookViewer> viewer_;
};

} // namespace

std::optional<QRect> diagram_pixel_box(const QRectF &rect, const QSize &image) {
    const int left = std::max(round_even(rect.x()), 0);
    const int top = std::max(round_even(rect.y()), 0);
    const int right = std::min(round_even(rect.x() + rect.width()), image.width());
    const int bottom = std::min(round_even(rect.y() + rect.height()), image.height());
    if (left >= right || top >= bottom) return std::nullopt;
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// Shrinks but never enlarges, and keeps the proportions. The canvas counts as at least 640 each
// way, so a tiny or not yet laid out window still gives a readable picture. A 1280×400 crop on a
// 500×300 canvas has scale min(640/1280, 640/400, 1) = 0.5 and becomes 640×200.
QSize fitted_diagram_size(const QSize &crop, const QSize &canvas) {
    const double target_width = std::max(canvas.width(), 640);
    const double target_height = std::max(canvas.height(), 640);
    const double scale = std::min({target_width / crop.width(), target_height / crop.height(), 1.0});
    if (scale >= 1.0) return crop;
    // A very flat crop must not vanish: 6400×5 at scale 0.1 would have height 0, and is kept at 1.
    return {std::max(int(crop.width() * scale), 1), std::max(int(crop.height() * scale), 1)};
}

DiagramViewer::DiagramViewer(BookViewer &parent_viewer)
    : DiagramViewer(&parent_viewer, std::make_shared<BookViewerHost>(parent_viewer)) {}

DiagramViewer::DiagramViewer(QWidget *owner, std::shared_ptr<DiagramViewerHost> host)
    : toolkit::TopWindow(owner), host_(std::move(host)) {
    setWindowTitle(QStringLiteral("Diagram Viewer"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    auto *labels = new QHBoxLayout;
    page_label_ = new QLabel(QStringLiteral("Page: –"), body);
    count_label_ = new QLabel(QStringLiteral("Diagram: –"), body);
    labels->addWidget(page_label_);
    labels->addStretch();
    labels->addWidget(count_label_);
    layout->addLayout(labels);
    status_label_ = new QLabel(QStringLiteral("No diagrams detected"), body);
    status_label_->setWordWrap(true);
    status_label_->setMaximumWidth(STATUS_WRAP_WIDTH);
    layout->addWidget(status_label_);
    canvas_ = new toolkit::TagCanvas(body);
    canvas_->set_background(QColor(QStringLiteral("#1e1e1e")));
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setMinimumSize(1, 1);
    layout->addWidget(canvas_, 1);
    auto *buttons = new QHBoxLayout;
    prev_button_ = new QPushButton(QStringLiteral("◄ Prev"), body);
    next_button_ = new QPushButton(QStringLiteral("Next ►"), body);
    refresh_button_ = new QPushButton(QStringLiteral("🔄 Refresh"), body);
    buttons->addWidget(prev_button_);
    buttons->addWidget(next_button_);
    buttons->addStretch();
    buttons->addWidget(refresh_button_);
    layout->addLayout(buttons);
    setCentralWidget(body);
    connect(prev_button_, &QPushButton::clicked, this, [this] { _show_previous(); });
    connect(next_button_, &QPushButton::clicked, this, [this] { _show_next(); });
    connect(refresh_button_, &QPushButton::clicked, this, [this] { _refresh_from_parent(); });

    set_min_size(400, 320);
    QString geometry;
    try {
        const QJsonValue stored = host_ ? host_->setting(GEOMETRY_KEY) : QJsonValue();
        if (stored.isString()) geometry = stored.toString();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("Failed reading diagram viewer geometry: ") + QString::fromUtf8(e.what()));
    }
    // The condition itself applies the stored geometry. The default size is used when nothing is
    // stored or when the string is refused.
    if (geometry.isEmpty() || !set_geometry_string(geometry)) set_geometry_string(QStringLiteral("720x760"));
    // The settings file is written whole on every change, so moves and resizes are merged.
    track_geometry([this](const QString &g) { _store_geometry(g); }, GEOMETRY_SAVE_DELAY_MS);
    on_close_request([this] { _on_close(); });
    // There are no diagrams yet, so this starts both navigation buttons disabled.
    _update_buttons();
}

DiagramViewer::~DiagramViewer() = default;

// Replaces the boxes and keeps the position by number, not by content. At index 4 with three new
// boxes it moves to 2, the last one. A page without boxes resets the index, so the next page that
// has some starts at its first. Entries with fewer than four numbers are dropped, and positions
// count only those kept.
void DiagramViewer::sync_with_page(std::optional<int> page_number,
                                   const std::optional<QList<QList<double>>> &rectangles) {
    page_number_ = page_number;
    detected_diagrams_.clear();
    if (rectangles)
        for (const QList<double> &item : *rectangles)
            if (item.size() >= 4) detected_diagrams_.append(QRectF(item[0], item[1], item[2], item[3]));
    page_label_->setText(page_number ? QStringLiteral("Page: %1").arg(*page_number) : QStringLiteral("Page: –"));
    if (!detected_diagrams_.isEmpty()) {
        const int last = int(detected_diagrams_.size()) - 1;
        current_diagram_index_ = current_diagram_index_ ? std::clamp(*current_diagram_index_, 0, last) : 0;
        _show_current_diagram();
    } else {
        current_diagram_index_.reset();
        status_label_->setText(QStringLiteral("No diagrams detected on the current page"));
        count_label_->setText(QStringLiteral("Diagram: –"));
        _clear_canvas();
    }
    _update_buttons();
}

void DiagramViewer::sync_with_page(int page, const QList<QRectF> &boxes) {
    QList<QList<double>> rectangles;
    for (const QRectF &box : boxes) rectangles.append({box.x(), box.y(), box.width(), box.height()});
    // The explicit optionals select the other overload, which does the actual work.
    sync_with_page(std::optional<int>(page), std::optional<QList<QList<double>>>(rectangles));
}

// An index out of range is ignored, so the Prev and Next handlers can pass the current index minus
// or plus one without checking the ends.
void DiagramViewer::set_current_diagram(int index) {
    if (detected_diagrams_.isEmpty() || index < 0 || index >= detected_diagrams_.size()) return;
    current_diagram_index_ = index;
    _show_current_diagram();
    _update_buttons();
}

void DiagramViewer::_show_previous() {
    if (current_diagram_index_) set_current_diagram(*current_diagram_index_ - 1);
}

void DiagramViewer::_show_next() {
    if (current_diagram_index_) set_current_diagram(*current_diagram_index_ + 1);
}

// Must run after any change to the boxes or the index. With three diagrams, index 0 disables Prev
// and index 2 disables Next.
void DiagramViewer::_update_buttons() {
    const int count = int(detected_diagrams_.size());
    const bool shown = current_diagram_index_.has_value() && count > 0;
    prev_button_->setEnabled(shown && *current_diagram_index_ > 0);
    next_button_->setEnabled(shown && *current_diagram_index_ < count - 1);
}

// shown_image_ is dropped together with the canvas items, so it does not outlast the picture it
// describes.
void DiagramViewer::_clear_canvas() {
    canvas_->delete_items(QStringLiteral("all"));
    shown_image_ = QImage();
}

// Draws the current box from a freshly fetched page image. Each failure past the first check
// writes its reason to the status label and clears the canvas, so an earlier diagram is not left
// under a message about this one.
void DiagramViewer::_show_current_diagram() {
    if (!current_diagram_index_ || detected_diagrams_.isEmpty()) return;
    const QImage page = host_ ? host_->page_image() : QImage();
    if (page.isNull()) {
        status_label_->setText(QStringLiteral("Current page image is not available"));
        _clear_canvas();
        return;
    }
    const QRectF rect = detected_diagrams_.at(*current_diagram_index_);
    // Written as a negated comparison so that NaN is refused too, before it could reach the
    // rounding.
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        status_label_->setText(QStringLiteral("Diagram has invalid bounds"));
        _clear_canvas();
        return;
    }
    const std::optional<QRect> box = diagram_pixel_box(rect, page.size());
    if (!box) {
        status_label_->setText(QStringLiteral("Diagram bounds are outside the page image"));
        _clear_canvas();
        return;
    }
    const QSize fitted = fitted_diagram_size(box->size(), canvas_->viewport()->size());
    QImage shown;
    try {
        // A crop that already fits is copied pixel for pixel. Otherwise the region is read
        // directly from the page and resized in one step. OpenCV errors derive from std::exception
        // and are caught below.
        shown = fitted == box->size() ? page.copy(*box) : lanczos_resize(page, *box, fitted);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Failed cropping diagram image: %1").arg(QString::fromUtf8(e.what())));
        status_label_->setText(QStringLiteral("Failed to extract diagram: ") + QString::fromUtf8(e.what()));
        _clear_canvas();
        return;
    }
    if (shown.isNull()) {
        const QString error = QStringLiteral("the image could not be cut");
        log().warning(QStringLiteral("Failed cropping diagram image: %1").arg(error));
        status_label_->setText(QStringLiteral("Failed to extract diagram: ") + error);
        _clear_canvas();
        return;
    }
    _clear_canvas();
    const QSize canvas = canvas_->viewport()->size();
    // The larger of canvas and image keeps the top left corner from going negative. For a 640×200
    // image on a 500×300 canvas the centre is (320, 150), so the left edge sits at 0.
    const QPointF centre(std::max(canvas.width(), shown.width()) / 2, std::max(canvas.height(), shown.height()) / 2);
    toolkit::ItemStyle style;
    style.anchor = Qt::AlignCenter;
    canvas_->create_image(centre, shown, style);
    shown_image_ = shown;
    count_label_->setText(
        QStringLiteral("Diagram: %1 / %2").arg(*current_diagram_index_ + 1).arg(detected_diagrams_.size()));
    // The bounds are those of the rounded and clipped pixel box, while the resolution is the size
    // after fitting. The two differ when the diagram was shrunk.
    status_label_->setText(QStringLiteral("Bounds: x=%1, y=%2, w=%3, h=%4 | Resolution: %5×%6")
                               .arg(box->left())
                               .arg(box->top())
                               .arg(box->width())
                               .arg(box->height())
                               .arg(shown.width())
                               .arg(shown.height()));
}

// Applies the same fitting rule to a crop that is already cut out, and hands it back unchanged
// when it fits.
QImage DiagramViewer::_scale_diagram(const QImage &crop) const {
    const QSize canvas = canvas_->viewport()->size();
    const QSize size = fitted_diagram_size(crop.size(), canvas);
    if (size == crop.size()) return crop;
    return lanczos_resize(crop, crop.rect(), size);
}

void DiagramViewer::_refresh_from_parent() {
    const std::optional<int> index = host_ ? host_->current_page_index() : std::nullopt;
    // Without an open page the current display is left as it was. Past this check host_ is known
    // to be set, because only a host can supply an index.
    if (!index) {
        log().info(QStringLiteral("DiagramViewer refresh skipped: parent has no current_page_index"));
        return;
    }
    // The host counts pages from 0 and the label from 1, so index 0 is shown as page 1.
    sync_with_page(*index + 1, host_->detected_diagrams());
}

// A write can fail by returning false or by throwing. Both are only logged, since a lost window
// position must not disturb moving or closing the window.
void DiagramViewer::_store_geometry(const QString &geometry) {
    try {
        if (host_ && !host_->set_setting(GEOMETRY_KEY, geometry))
            log().debug(QStringLiteral("Failed saving diagram viewer geometry"));
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("Failed saving diagram viewer geometry: ") + QString::fromUtf8(e.what()));
    }
}

// The flag is set before any outside call, so a repeated close request returns at once. The
// geometry is saved here directly because a move made just before closing may still be waiting for
// the delayed save. The host lets go of the window before it is destroyed, and an error there does
// not stop the closing.
void DiagramViewer::_on_close() {
    if (closing_) return;
    closing_ = true;
    _store_geometry(geometry_string());
    try {
        if (host_) host_->detach_diagram_viewer(this);
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("Failed clearing parent diagram_viewer reference: ") + QString::fromUtf8(e.what()));
    }
    destroy_window();
}

void install_diagram_viewer() {
    // The factory is reached through the class, not through one viewer, so this setting serves
    // every BookViewer. Installing again merely replaces it with the same function.
    BookViewer::page_crop_viewer_factory() = [](BookViewer &viewer) -> QWidget * { return new DiagramViewer(viewer); };
}

} // namespace eklo::book
