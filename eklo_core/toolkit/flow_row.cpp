/*
 * Lays child widgets out left to right and starts a new line when the next one would not fit. One
 * routine, arrange(), both measures and places, so the height reported by heightForWidth() agrees
 * with what setGeometry() does for the same width. The item list is filled by addItem() and
 * emptied through takeAt().
 */
#include "eklo_core/toolkit/flow_row.h"

#include <QWidget>
#include <algorithm>

namespace eklo::toolkit {

FlowRow::FlowRow(QWidget *parent, int spacing, LastItem last) : QLayout(parent), last_(last) { setSpacing(spacing); }

// The layout owns its items but not the widgets in them; takeAt(0) gives null once the list is
// empty, which ends the loop.
FlowRow::~FlowRow() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem *item) { items_.push_back(item); }

QLayoutItem *FlowRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowRow::minimumSize() const {
    // The narrowest row puts one widget on each line.
    QSize size;
    for (const QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        // The gap is added only after some width exists: three items of 50 with a gap of 6 give
        // 162.
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect &rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) shown << item;

    int y = area.y();
    for (qsizetype first = 0; first < shown.size();) {
        // Items of this line: as many as fit at their natural width (at least one).
        qsizetype end = first;
        int x = area.x(), line_height = 0;
        while (end < shown.size()) {
            const int w = shown[end]->sizeHint().width();
            // QRect::right() is one less than the true edge, hence the + 1. In an area 100 wide,
            // items of 47 with a gap of 6 end at exactly 100 and share a line. The first item is
            // taken whatever its width, otherwise the outer loop would never advance.
            if (end > first && x + w > area.right() + 1) break;
            x += w + gap;
            line_height = std::max(line_height, shown[end]->sizeHint().height());
            ++end;
        }
        if (place) {
            int left = area.x();
            for (qsizetype i = first; i < end; ++i) {
                const QSize hint = shown[i]->sizeHint();
                const bool last = last_ == LastFillsItsLine && i == shown.size() - 1;
                // A filling last item takes the rest of the line but never less than its minimum
                // width.
                int w = last ? std::max(area.right() + 1 - left, shown[i]->minimumSize().width())
                             : std::min(hint.width(), area.width());
                const int h = std::min(hint.height(), line_height);
                // Centres lower items in the line: 20 high in a line of 30 starts 5 down.
                shown[i]->setGeometry(QRect(left, y + (line_height - h) / 2, w, h));
                left += w + gap;
            }
        }
        y += line_height + (end < shown.size() ? gap : 0);
        first = end;
    }
    return y - area.y() + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace eklo::toolkit
