/*
 * Scrolls a column of widgets vertically and tells registered handlers which band of it is in
 * view. Changes of the bar's value or range and resizes of the frame all lead to report(), which
 * calls the handlers whose owner is still alive.
 */
#include "eklo_core/toolkit/scroll_frame.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace eklo::toolkit {

ScrollFrame::ScrollFrame(QWidget *parent, int unit) : QScrollArea(parent), inner_(new QWidget), unit_(unit) {
    column_ = new QVBoxLayout(inner_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->addStretch(1);
    setWidget(inner_);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { report(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) { report(); });
}

void ScrollFrame::on_scroll(QObject *owner, std::function<void(int, int)> fn) {
    handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void ScrollFrame::scroll_to_top() { verticalScrollBar()->setValue(0); }

void ScrollFrame::wheelEvent(QWheelEvent *e) {
    // The division drops part notches: a delta of 60 gives 0 and goes to the base class, while
    // -240 gives -2 and scrolls down two units.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return QScrollArea::wheelEvent(e);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - notches * unit_);
    e->accept();
}

void ScrollFrame::resizeEvent(QResizeEvent *e) {
    QScrollArea::resizeEvent(e);
    report();
}

void ScrollFrame::report() {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    QPointer<ScrollFrame> self(this);
    // A handler may add handlers or delete the frame, so the loop runs over a copy and checks self
    // before each call.
    const auto copy = handlers_;
    for (const auto &[owner, fn] : copy) {
        if (!self) return;
        if (owner) fn(top, bottom);
    }
}

} // namespace eklo::toolkit
