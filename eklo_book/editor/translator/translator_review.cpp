/*
 * Keeps several text views scrolled together and lets single differences between two panes be
 * undone. A scroll bar signal enters ScrollLink::changed, which moves the other views and ignores
 * the signals this causes. Highlighting and the restore menu both work from a fresh comparison of
 * the panes' source texts, so their offsets hold only for the texts just compared. The menu
 * therefore carries those texts along from popup to restore, which checks them again, rewrites the
 * right pane and renews the highlighting.
 */
#include "eklo_book/editor/translator/translator_review.h"

#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/toolkit/ui.h"

#include <QScrollBar>
#include <QTextBlock>

namespace eklo::book::translator {

ScrollLink::ScrollLink(const QList<QTextEdit *> &views, std::function<bool()> enabled, QObject *parent)
    : QObject(parent), enabled_(std::move(enabled)) {
    for (int i = 0; i < views.size(); ++i) {
        // Held as guarded pointers: a destroyed view reads as null, while the indexes bound into
        // the connections stay right.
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
    // A scroll too small to change the first visible text position does not move the other views.
    // The position is recorded even while linking is off, so a later comparison starts from the
    // current place.
    const bool moved = position != tops_[index];
    tops_[index] = position;
    if (!enabled_ || !enabled_() || scrolling_ || !moved) return;
    const QTextBlock block = top.block();
    // The block length includes its separator, hence the minus one; the lower bound of 1 avoids
    // dividing by zero on an empty block. With the top 30 characters into a block of length 61 the
    // fraction is 0.5, and a peer block of length 41 is then shown from its character 20.
    const double fraction = double(top.position() - block.position()) / double(std::max(1, block.length() - 1));
    // setValue below emits valueChanged at once, which re-enters changed() for the other view; the
    // flag stops it from scrolling this one back.
    scrolling_ = true;
    for (int i = 0; i < views_.size(); ++i) {
        QTextEdit *other = views_[i];
        if (i == index || !other) continue;
        const QTextBlock peer = other->document()->findBlockByNumber(block.blockNumber());
        // A view with fewer blocks has no counterpart and stays where it is.
        if (!peer.isValid()) continue;
        QTextCursor c(peer);
        c.setPosition(peer.position() + int(fraction * std::max(0, peer.length() - 1)));
        const QRect rect = other->cursorRect(c);
        // cursorRect is relative to the viewport, so its top is the distance still to scroll,
        // negative when the target lies above.
        other->verticalScrollBar()->setValue(other->verticalScrollBar()->value() + rect.top());
        tops_[i] = other->cursorForPosition(QPoint(1, 1)).position();
    }
    scrolling_ = false;
}

void highlight_changes(TranslationText *left, TranslationText *right) {
    const auto [left_ranges, right_ranges] = changed_ranges(left->source_text(), right->source_text());
    for (const auto &[view, ranges] : {std::pair{left, left_ranges}, std::pair{right, right_ranges}}) {
        // Marks of an earlier comparison go first, as the ranges are computed anew from the
        // current texts.
        view->tag_remove(QStringLiteral("changed"), QStringLiteral("1.0"), QStringLiteral("end"));
        toolkit::TagStyle style;
        style.background = QColor(QStringLiteral("#ffe39a"));
        view->tag_configure(QStringLiteral("changed"), style);
        for (const Range &range : ranges)
            view->tag_add(QStringLiteral("changed"), view->source_index(range.first),
                          view->source_index(range.second, true));
    }
}

FragmentRestoreMenu::FragmentRestoreMenu(TranslationText *left, TranslationText *right)
    : QObject(right), left_(left), right_(right) {
    menu = new QMenu(right);
    menu->setTearOffEnabled(false);
    for (int side : {0, 1}) {
        TranslationText *view = side == 0 ? left : right;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view, side](const QPoint &at) { popup(view->viewport()->mapFrom(view, at), side); });
    }
}

std::optional<Change> FragmentRestoreMenu::change_at(int side, const QString &index) const {
    if (!left_ || !right_) return std::nullopt;
    TranslationText *view = side == 0 ? left_ : right_;
    const toolkit::TextIndex at = view->index(index);
    for (const Change &change : paired_changes(left_->source_text(), right_->source_text())) {
        const qsizetype start = side == 0 ? change.left_start : change.right_start;
        const qsizetype end = side == 0 ? change.left_end : change.right_end;
        // An empty side has nothing to click. Text found only in the right pane can be hit only
        // there, and text missing from it only in the left pane.
        if (start == end) continue;
        if (view->index(view->source_index(start)) <= at && at < view->index(view->source_index(end, true)))
            return change;
    }
    return std::nullopt;
}

void FragmentRestoreMenu::popup(const QPoint &viewport_point, int side) {
    if (!left_ || !right_) return;
    TranslationText *view = side == 0 ? left_ : right_;
    const std::optional<Change> change = change_at(
        side, QStringLiteral("@%1,%2").arg(viewport_point.x()).arg(viewport_point.y()));
    if (!change) return;
    // The texts are captured with the change because popup() returns at once and either pane may
    // be edited before the action is triggered.
    const QString before = left_->source_text(), after = right_->source_text();
    // Drops the action of the previous popup together with the change bound to it.
    menu->clear();
    const Change chosen = *change;
    connect(menu->addAction(QStringLiteral("Restore original fragment")), &QAction::triggered, this,
            [this, before, after, chosen] { restore(before, after, chosen); });
    menu->popup(view->viewport()->mapToGlobal(viewport_point));
}

void FragmentRestoreMenu::restore(const QString &before, const QString &after, const Change &change) {
    if (!left_ || !right_) return;
    // The change's offsets fit only these exact texts; applied to others they would cut at the
    // wrong places.
    if (left_->source_text() != before || right_->source_text() != after) {
        toolkit::bell();
        return;
    }
    // Read before the text is replaced and put back afterwards, so the reader keeps their place.
    const double top = right_->yview_top();
    const QString restored = restore_fragment(before, after, change);
    right_->set_text(restored);
    right_->yview_moveto(top);
    // right_start is still valid in the new text, since everything before it was left untouched.
    right_->mark_set(QStringLiteral("insert"), right_->source_index(change.right_start));
    highlight_changes(left_, right_);
    QPointer<TranslationText> view = right_;
    // Listeners see the restore as an ordinary edit, after this event.
    QMetaObject::invokeMethod(
        right_,
        [view] {
            if (view) emit view->changed();
        },
        Qt::QueuedConnection);
}

} // namespace eklo::book::translator
