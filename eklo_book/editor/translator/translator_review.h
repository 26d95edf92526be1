#pragma once
// Linked scrolling of the translator's views, and the comparison of a draft with a proposal: the
// changed fragments highlighted in both panes, each one put back into the proposal from a menu.
#include "eklo_book/editor/translator/translator_review_changes.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <optional>

namespace eklo::book::translator {

// Couples the vertical scrolling of views: when one scrolls, the others show the same line at
// the same fraction of its length at their top, while `enabled` says so.
class ScrollLink : public QObject {
    Q_OBJECT
public:
    ScrollLink(const QList<QTextEdit *> &views, std::function<bool()> enabled, QObject *parent = nullptr);
    void changed(int index);

private:
    QList<QPointer<QTextEdit>> views_;
    std::function<bool()> enabled_;
    QList<int> tops_;
    bool scrolling_ = false;
};

class TranslationText;

// Marks the changed fragments of both panes with the tag "changed".
void highlight_changes(TranslationText *left, TranslationText *right);

// A right click on a changed fragment of either pane offers "Restore original fragment", which puts
// the left-hand fragment back into the right pane.
class FragmentRestoreMenu : public QObject {
    Q_OBJECT
public:
    FragmentRestoreMenu(TranslationText *left, TranslationText *right);
    // The change whose non-empty side `side` (0 left, 1 right) holds the view position.
    std::optional<Change> change_at(int side, const QString &index) const;
    // At a viewport point of the pane; nothing without a change there.
    void popup(const QPoint &viewport_point, int side);
    // Refused with the bell when either pane changed since `before` and `after` were read.
    void restore(const QString &before, const QString &after, const Change &change);

    QMenu *menu = nullptr;

private:
    QPointer<TranslationText> left_, right_;
};

} // namespace eklo::book::translator
