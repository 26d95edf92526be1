#pragma once
// A canvas of the mapping window: shows one picture drawn by the window, reports clicks in its own
// coordinates and size changes.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

namespace eklo::book::editor {

class MappingCanvas : public QWidget {
public:
    MappingCanvas(const QColor &background, QWidget *parent = nullptr);

    void set_picture(const QImage &picture);
    const QImage &picture() const { return picture_; }
    const QColor &background() const { return background_; }

    std::function<void(const QPointF &point, Qt::MouseButton button)> on_click;
    std::function<void()> on_resize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor background_;
    QImage picture_;
};

} // namespace eklo::book::editor
