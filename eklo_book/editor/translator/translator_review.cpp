#include "eklo_book/editor/translator/translator_review.h"

#include <QScrollBar>
#include <QTextBlock>

namespace eklo::book::translator {

ScrollLink::ScrollLink(const QList<QTextEdit *> &views, std::function<bool()> enabled, QObject *parent)
    : QObject(parent), enabled_(std::move(enabled)) {
    for (int i = 0; i < views.size(); ++i) {
        views_ << views[i];
        tops_ << 0;
        connect(views[i]->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, i] { changed(i); });
    }
}

void ScrollLink::changed(int index) {
    QTextEdit *view = views_.value(index);
    if (!view) return;
    const QTextCursor top = view->cursorForPosition(QPoint(1, 1));
    const int position = top.position();
    const bool moved = position != tops_[index];
    tops_[index] = position;
    if (!enabled_ || !enabled_() || scrolling_ || !moved) return;
    const QTextBlock block = top.block();
    const double fraction = double(top.position() - block.position()) / double(std::max(1, block.length() - 1));
    scrolling_ = true;
    for (int i = 0; i < views_.size(); ++i) {
        QTextEdit *other = views_[i];
        if (i == index || !other) continue;
        const QTextBlock peer = other->document()->findBlockByNumber(block.blockNumber());
        if (!peer.isValid()) continue;
        QTextCursor c(peer);
        c.setPosition(peer.position() + int(fraction * std::max(0, peer.length() - 1)));
        const QRect rect = other->cursorRect(c);
        other->verticalScrollBar()->setValue(other->verticalScrollBar()->value() + rect.top());
        tops_[i] = other->cursorForPosition(QPoint(1, 1)).position();
    }
    scrolling_ = false;
}

} // namespace eklo::book::translator
