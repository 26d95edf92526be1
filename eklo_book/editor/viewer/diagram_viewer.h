#pragma once
// The diagram region viewer: a small window beside the book editor that shows one diagram box of
// the page the editor displays, cut from the editor's rendered page image and fitted to the window,
// with buttons to step through the page's boxes. It reads no database and no PDF.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace eklo::book {

// What the viewer needs of the editor it stands beside.
class DiagramViewerHost {
public:
    virtual ~DiagramViewerHost() = default;
    virtual QJsonValue setting(const QString &key) const = 0;
    // False when the setting could not be stored.
    virtual bool set_setting(const QString &key, const QJsonValue &value) = 0;
    // The rendered page (the original render, else the shown image); null without one.
    virtual QImage page_image() const = 0;
    // The 0-based page shown, nothing without one.
    virtual std::optional<int> current_page_index() const = 0;
    // The boxes of the last detection run, in pixels of the rendered page.
    virtual QList<QList<double>> detected_diagrams() const = 0;
    // Tells the editor that the window goes away.
    virtual void detach_diagram_viewer(QWidget *window) = 0;
};

// The pixel box of (x, y, width, height): each edge rounded (halves to even), clipped to the
// image; nothing when nothing of it lies inside the image.
std::optional<QRect> diagram_pixel_box(const QRectF &rect, const QSize &image);
// The size a crop is shown at in a canvas: shrunk to fit the larger of the canvas and 640 on each
// side, never enlarged, at least 1 pixel each way.
QSize fitted_diagram_size(const QSize &crop, const QSize &canvas);

class DiagramViewer : public toolkit::TopWindow, public BookViewer::PageCropViewer {
    Q_OBJECT
public:
    // Over the book editor main window.
    explicit DiagramViewer(BookViewer &parent_viewer);
    // Over any host; `owner` is the window it stays above.
    DiagramViewer(QWidget *owner, std::shared_ptr<DiagramViewerHost> host);
    ~DiagramViewer() override;

    // The page (1-based) and its boxes (x, y, width, height); items with fewer than four numbers
    // are skipped; nothing or an empty list shows that the page has none.
    void sync_with_page(std::optional<int> page_number, const std::optional<QList<QList<double>>> &rectangles);
    void sync_with_page(int page, const QList<QRectF> &boxes) override;
    // Shows the box with that 0-based index; an index outside the list is ignored.
    void set_current_diagram(int index);

    std::optional<int> page_number() const { return page_number_; }
    const QList<QRectF> &detected_diagrams() const { return detected_diagrams_; }
    std::optional<int> current_diagram_index() const { return current_diagram_index_; }

protected:
    static constexpr int _MAX_CANVAS_WIDTH = 640;
    static constexpr int _MAX_CANVAS_HEIGHT = 640;

    void _show_current_diagram();
    QImage _scale_diagram(const QImage &crop) const;
    void _refresh_from_parent();
    void _on_close();
    void _show_previous();
    void _show_next();
    void _update_buttons();
    void _clear_canvas();
    void _store_geometry(const QString &geometry);

    std::shared_ptr<DiagramViewerHost> host_;
    std::optional<int> page_number_;
    QList<QRectF> detected_diagrams_;
    std::optional<int> current_diagram_index_;
    QImage shown_image_;
    QLabel *page_label_ = nullptr;
    QLabel *count_label_ = nullptr;
    QLabel *status_label_ = nullptr;
    toolkit::TagCanvas *canvas_ = nullptr;
    QPushButton *prev_button_ = nullptr;
    QPushButton *next_button_ = nullptr;
    QPushButton *refresh_button_ = nullptr;
    bool closing_ = false;
};

// The editor's "Show Diagram Viewer" opens this window from now on.
void install_diagram_viewer();

} // namespace eklo::book
