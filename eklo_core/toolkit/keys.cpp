/*
 * Connects keys to callbacks, either for a whole window through a shortcut or for one widget
 * through an event filter, and tells whether a widget is taking typed text. The shortcut and the
 * filter are children of the widget they serve, so callers need not delete them.
 */
#include "eklo_core/toolkit/keys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace eklo::toolkit {

namespace {
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget *widget, std::function<bool(QKeyEvent &)> fn, bool releases)
        : QObject(widget), fn_(std::move(fn)), releases_(releases) {
        widget->installEventFilter(this);
    }

protected:
    // Returning true stops the event before the widget gets it. Other event types pass through, so
    // a shortcut of the window on the same key is handled before this filter sees a press.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyPress || (releases_ && e->type() == QEvent::KeyRelease))
            return fn_(*static_cast<QKeyEvent *>(e));
        return false;
    }

private:
    std::function<bool(QKeyEvent &)> fn_;
    bool releases_;
};
} // namespace

QShortcut *bind_key(QWidget *window, const QKeySequence &keys, std::function<void()> fn) {
    auto *s = new QShortcut(keys, window);
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, s, [fn = std::move(fn)] { fn(); });
    return s;
}

void on_key(QWidget *widget, std::function<bool(QKeyEvent &)> fn, bool releases_too) {
    new KeyFilter(widget, std::move(fn), releases_too); // owned by the widget
}

bool is_text_input(const QWidget *w) {
    if (!w) return false;
    // The inner editor of a spin box or editable combo box is a QLineEdit itself and is answered
    // here when it has the focus.
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return !e->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w)) return !t->isReadOnly();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w)) return !p->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox *>(w)) return true;
    if (auto *c = qobject_cast<const QComboBox *>(w)) return c->isEditable();
    // The viewport of a text or the line edit inside a spin box.
    if (w->parentWidget() &&
        (qobject_cast<const QTextEdit *>(w->parentWidget()) || qobject_cast<const QPlainTextEdit *>(w->parentWidget())))
        return is_text_input(w->parentWidget());
    return false;
}

} // namespace eklo::toolkit
