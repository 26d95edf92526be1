#pragma once
// A scrollable column of widgets (panels of boards, lists of settings): the inner widget follows
// the frame's width, one wheel notch scrolls one unit, and scroll handlers get the visible band of
// the inner widget (to build boards only as they come into view).
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace eklo::toolkit {

class ScrollFrame : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollFrame(QWidget *parent = nullptr, int unit = 20);
    QWidget *inner() const { return inner_; }
    QVBoxLayout *column() const { return column_; }
    void set_unit(int pixels) { unit_ = pixels; }
    // top and bottom of the visible band, in the inner widget's coordinates.
    void on_scroll(QObject *owner, std::function<void(int top, int bottom)> fn);
    void scroll_to_top();

protected:
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void report();
    QWidget *inner_;
    QVBoxLayout *column_;
    int unit_;
    std::vector<std::pair<QPointer<QObject>, std::function<void(int, int)>>> handlers_;
};

} // namespace eklo::toolkit
