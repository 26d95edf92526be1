#pragma once
// The quick viewer's picture area: the picture on display drawn in its centre over the viewer's
// background colour, and a handler for each change of its size.
#include <QImage>
#include <QWidget>

#include <functional>

namespace eklo::problems::dgr_viewer {

inline const QColor CANVAS_BACKGROUND{0xEE, 0xE6, 0xD3}; // "#eee6d3"

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget *parent = nullptr);

    // Draws `picture` as it is, centred; a null image clears the canvas.
    void set_image(const QImage &picture);
    void clear() { set_image(QImage()); }
    const QImage &image() const { return image_; }
    // Where the picture lies in the canvas (empty when cleared).
    QRect image_rect() const;

    void on_resize(std::function<void()> fn) { on_resize_ = std::move(fn); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage image_;
    std::function<void()> on_resize_;
};

} // namespace eklo::problems::dgr_viewer
