#pragma once
// A small raised panel at the top right of a board canvas listing the moves played where an
// earlier move of the diagram stands ("27 at 21"). It hides itself when there is nothing to
// list, and its title drags it.
//
// On a TagCanvas the panel shows only while its canvas item exists: an item of the tag
// "overlap_window" stands for it, and deleting every item of the canvas takes the item (so the
// panel stays hidden until recreate_canvas_window()).
#include <QFrame>
#include <QPoint>
#include <QStringList>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::study {

class OverlapOverlay : public QFrame {
public:
    explicit OverlapOverlay(QWidget *parent);

    std::optional<int> canvas_window_id;
    QLabel *title_label = nullptr;

    void recreate_canvas_window();
    void update_overlaps(const QStringList &footnotes);
    void show_panel();
    void hide_panel();
    QStringList lines() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    toolkit::TagCanvas *canvas() const;
    bool canvas_item_alive() const;
    void place_top_right();

    QWidget *content_ = nullptr;
    QVBoxLayout *content_layout_ = nullptr;
    bool _dragging = false;
    int _drag_start_x = 0;
    int _drag_start_y = 0;
};

} // namespace eklo::study
