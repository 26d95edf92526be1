/*
 * Lays out weighted panes in a splitter and reports when the user lets go of a sash. The splitter
 * gets its handles from createHandle(); a left-button release on one calls released(), which runs
 * the registered handlers.
 */
#include "eklo_core/toolkit/split_pane.h"

#include <QMouseEvent>

namespace eklo::toolkit {

namespace {
class SashHandle : public QSplitterHandle {
public:
    SashHandle(Qt::Orientation o, QSplitter *parent, std::function<void()> on_release)
        : QSplitterHandle(o, parent), on_release_(std::move(on_release)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Without opaque resizing the base class moves the panes only here, so it has to run
        // before the handlers read the sizes.
        QSplitterHandle::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton) on_release_();
    }

private:
    std::function<void()> on_release_;
};
} // namespace

SplitPane::SplitPane(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
}

void SplitPane::add(QWidget *pane, int weight, int min_size) {
    addWidget(pane);
    const int i = count() - 1;
    setStretchFactor(i, weight);
    if (min_size > 0) {
        if (orientation() == Qt::Horizontal) pane->setMinimumWidth(min_size);
        else pane->setMinimumHeight(min_size);
    }
}

int SplitPane::sash_position(int index) const {
    const QList<int> s = sizes();
    int pos = 0;
    // Handles before the sash count too: with sizes 100, 50 and 80 and handles of 4, sash 1 is at
    // 100 + 4 + 50 = 154.
    for (int i = 0; i <= index && i < s.size(); ++i) pos += s[i] + (i < index ? handleWidth() : 0);
    return pos;
}

void SplitPane::set_sash_position(int index, int position) {
    QList<int> s = sizes();
    if (index < 0 || index + 1 >= s.size()) return;
    const int start = sash_position(index) - s[index];
    const int pair = s[index] + s[index + 1];
    // Only the two panes beside the sash trade space. With the sizes above, moving sash 1 to 174
    // gives start 104 and pair 130, so the panes become 70 and 60.
    const int first = std::clamp(position - start, 0, pair);
    s[index] = first;
    s[index + 1] = pair - first;
    setSizes(s);
}

void SplitPane::on_sash_released(QObject *owner, std::function<void()> fn) {
    handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void SplitPane::released() {
    QPointer<SplitPane> self(this);
    // Copied because a handler may register another one while the loop runs.
    const auto copy = handlers_;
    for (const auto &[owner, fn] : copy) {
        if (!self) return;
        if (owner) fn();
    }
}

QSplitterHandle *SplitPane::createHandle() {
    return new SashHandle(orientation(), this, [this] { released(); });
}

} // namespace eklo::toolkit
