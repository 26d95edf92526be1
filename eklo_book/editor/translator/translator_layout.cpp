/*
 * Puts the two splitters at their stored positions once the event loop is idle, and keeps both
 * sides at least as wide as their limits. A show, a resize or a moved handle leads to schedule,
 * which holds at most one waiting restore per splitter. The first restore that finds enough room
 * applies the stored option; later ones only clamp the current position. saved reads the positions
 * back, and close cancels what is still waiting.
 */
#include "eklo_book/editor/translator/translator_layout.h"

#include <QEvent>
#include <QJsonValue>
#include <algorithm>

namespace eklo::book::translator {

namespace {

// Takes a JSON number, cut toward zero, or text that parses as an integer; anything else gives the
// fallback with ok set to false.
int whole_option(const JsonRecord &options, const QString &key, int fallback, bool *ok) {
    const QJsonValue v = options.value(key);
    *ok = true;
    if (v.isDouble()) return static_cast<int>(v.toDouble());
    bool parsed = false;
    const int n = v.toString().toInt(&parsed);
    if (parsed) return n;
    *ok = false;
    return fallback;
}

} // namespace

TranslatorPaneLayout::TranslatorPaneLayout(QSplitter *outer, QSplitter *inner, const JsonRecord &options,
                                           QObject *parent)
    : QObject(parent), options_(options) {
    panes_ = {{outer, QStringLiteral("sidebar_width"), 160, 480}, {inner, QStringLiteral("original_width"), 220, 220}};
    for (const Pane &p : panes_) {
        p.split->installEventFilter(this);
        connect(p.split, &QSplitter::splitterMoved, this, [this, s = p.split.data()] { schedule(s); });
        schedule(p.split);
    }
}

const TranslatorPaneLayout::Pane *TranslatorPaneLayout::pane_of(QSplitter *split) const {
    for (const Pane &p : panes_)
        if (p.split == split) return &p;
    return nullptr;
}

bool TranslatorPaneLayout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        if (auto *split = qobject_cast<QSplitter *>(watched)) schedule(split);
    return false;
}

void TranslatorPaneLayout::schedule(QSplitter *split) {
    if (pending_.contains(split) && toolkit::scheduler().is_pending(pending_[split])) return;
    pending_[split] = toolkit::scheduler().after_idle(this, [this, split] { restore(split); });
}

void TranslatorPaneLayout::restore(QSplitter *split) {
    pending_.remove(split);
    const Pane *p = pane_of(split);
    if (!p || !split->isVisible() || split->width() < p->left_least + p->right_least + 8) return;
    // In an outer splitter 1000 wide the left side may take 1000 - 480 - 8 = 512 at most, so a
    // stored 600 is replaced by the fallback of 270.
    const int maximum = split->width() - p->right_least - 8;
    int value = split->sizes().value(0);
    if (!ready_.contains(split)) {
        const int fallback = p->option == u"sidebar_width" ? 270 : split->width() / 2;
        bool ok = false;
        value = whole_option(options_, p->option, fallback, &ok);
        if (!ok || value < p->left_least || value > maximum) value = fallback;
        ready_.insert(split);
    }
    value = std::clamp(value, p->left_least, maximum);
    const QList<int> sizes = split->sizes();
    if (sizes.value(0) != value) split->setSizes({value, std::max(0, split->width() - value - split->handleWidth())});
}

QMap<QString, int> TranslatorPaneLayout::saved() const {
    QMap<QString, int> out;
    for (const Pane &p : panes_) {
        // A splitter that has not had its first restore is left out, so its provisional size is
        // not reported as a stored position.
        if (!p.split || !ready_.contains(p.split) || p.split->width() < p.left_least + p.right_least + 8) continue;
        out[p.option] = std::clamp(p.split->sizes().value(0), p.left_least, p.split->width() - p.right_least - 8);
    }
    return out;
}

void TranslatorPaneLayout::close() {
    for (const toolkit::TimerId id : pending_) toolkit::scheduler().cancel(id);
    pending_.clear();
}

} // namespace eklo::book::translator
