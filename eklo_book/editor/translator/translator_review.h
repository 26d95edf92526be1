#pragma once
// Linked scrolling of the translator's views.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <functional>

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

} // namespace eklo::book::translator
