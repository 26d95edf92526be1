/*
 * Fills a QMenu with entries whose original label is kept in a property, because the visible text
 * differs from it: ampersands are doubled and a shortcut column may follow. Every kind of entry
 * except separators and submenus goes through add(), and entry(), set_enabled() and labels() read
 * the property back. A builder holds only a pointer to the menu, so it can be a short-lived value.
 */
#include "eklo_core/toolkit/menu_builder.h"

#include "eklo_core/toolkit/labels.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QMenuBar>

namespace eklo::toolkit {

namespace {
const char *LABEL_PROPERTY = "eklo_label";
} // namespace

MenuBuilder::MenuBuilder(QMenu *menu) : menu_(menu) {
    menu->setTearOffEnabled(false);
    menu->setProperty(LABEL_PROPERTY, from_verbatim_label(menu->title()));
}

MenuBuilder MenuBuilder::add_to(QMenuBar *bar, const QString &label) {
    QMenu *m = bar->addMenu(verbatim_label(label));
    m->menuAction()->setProperty(LABEL_PROPERTY, label);
    return MenuBuilder(m);
}

QAction *MenuBuilder::add(const QString &label, const QString &accelerator) {
    // Text after a tab is the shortcut column of the menu; QAction binds nothing for it.
    QString text = verbatim_label(label);
    if (!accelerator.isEmpty()) text += u'\t' + accelerator;
    QAction *a = menu_->addAction(text);
    // For "A & B" the action's text is "A && B"; lookups compare with this unescaped label.
    a->setProperty(LABEL_PROPERTY, label);
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

QAction *MenuBuilder::command(const QString &label, std::function<void()> fn, const QString &accelerator,
                              bool enabled) {
    QAction *a = add(label, accelerator);
    a->setEnabled(enabled);
    if (fn) QObject::connect(a, &QAction::triggered, a, [fn = std::move(fn)] { fn(); });
    return a;
}

QAction *MenuBuilder::check(const QString &label, BoolVar var, std::function<void()> fn, const QString &accelerator) {
    QAction *a = add(label, accelerator);
    bind(var, a);
    // Qt emits triggered when the user activates the entry, not when setChecked() is called, so fn
    // does not run for a mere change of state.
    if (fn) QObject::connect(a, &QAction::triggered, a, [fn = std::move(fn)] { fn(); });
    return a;
}

QAction *MenuBuilder::radio(const QString &label, StringVar var, const QString &value, std::function<void()> fn) {
    QAction *a = add(label, QString());
    bind_radio(var, a, value);
    if (fn) QObject::connect(a, &QAction::triggered, a, [fn = std::move(fn)] { fn(); });
    return a;
}

QAction *MenuBuilder::label(const QString &text) {
    QAction *a = add(text, QString());
    a->setEnabled(false);
    return a;
}

void MenuBuilder::separator() { menu_->addSeparator(); }

MenuBuilder MenuBuilder::submenu(const QString &label) {
    QMenu *m = menu_->addMenu(verbatim_label(label));
    // A submenu appears among its parent's actions as its menuAction(), so entry() and labels()
    // need the label there.
    m->menuAction()->setProperty(LABEL_PROPERTY, label);
    return MenuBuilder(m);
}

// The lambda captures the menu and not this builder, which may be gone by the time the menu opens.
// Call it once per menu: a second handler would empty what the first had just filled in.
void MenuBuilder::on_open(std::function<void(MenuBuilder &)> fill) {
    QMenu *m = menu_;
    QObject::connect(m, &QMenu::aboutToShow, m, [m, fill = std::move(fill)] {
        // Entries of the previous opening may be the sender of a pending trigger: delete them later.
        for (QAction *a : m->actions()) {
            // Takes the entry out at once, while the object itself lives on until the event loop
            // deletes it.
            m->removeAction(a);
            // A submenu's action belongs to the submenu, not to m, so deleting the submenu removes
            // both. Menus and actions with another parent are only taken out.
            if (QMenu *sub = a->menu(); sub && sub->parent() == m) sub->deleteLater();
            if (a->parent() == m) a->deleteLater();
        }
        MenuBuilder builder(m);
        fill(builder);
    });
}

QAction *MenuBuilder::entry(const QString &label) const {
    // With duplicate labels the first one in menu order is found.
    for (QAction *a : menu_->actions())
        if (a->property(LABEL_PROPERTY).toString() == label) return a;
    return nullptr;
}

void MenuBuilder::set_enabled(const QString &label, bool enabled) {
    if (QAction *a = entry(label)) a->setEnabled(enabled);
}

QStringList MenuBuilder::labels() const {
    QStringList out;
    for (QAction *a : menu_->actions()) out << (a->isSeparator() ? QString() : a->property(LABEL_PROPERTY).toString());
    return out;
}

} // namespace eklo::toolkit
