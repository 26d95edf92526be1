#pragma once
// Menus built entry by entry. Labels show verbatim; an accelerator text is shown beside the label
// and is not bound to anything (bind keys with bind_key()). Entries are found again by their label.
//
//     MenuBuilder file(menuBar()->addMenu(verbatim_label("File")));
//     file.command("Save", [this] { save(); }, "Ctrl+S");
//     file.check("Auto Save", auto_save_var);
//     MenuBuilder recent = file.submenu("Recent Files");
//     recent.on_open([this](MenuBuilder &m) { for (auto &p : recent_paths()) m.command(p, ...); });
#include "eklo_core/toolkit/variable.h"

#include <QMenu>
#include <QPointer>
#include <functional>

class QMenuBar;

namespace eklo::toolkit {

class MenuBuilder {
public:
    explicit MenuBuilder(QMenu *menu);
    // A new top-level menu of a menu bar.
    static MenuBuilder add_to(QMenuBar *bar, const QString &label);

    QMenu *menu() const { return menu_; }
    QAction *command(const QString &label, std::function<void()> fn, const QString &accelerator = QString(),
                     bool enabled = true);
    QAction *check(const QString &label, BoolVar var, std::function<void()> fn = {},
                   const QString &accelerator = QString());
    QAction *radio(const QString &label, StringVar var, const QString &value, std::function<void()> fn = {});
    // A disabled entry that only shows a text (an account line).
    QAction *label(const QString &text);
    void separator();
    MenuBuilder submenu(const QString &label);
    // Empties the menu and calls fill each time the menu is about to open.
    void on_open(std::function<void(MenuBuilder &)> fill);

    // The entry with this label (nullptr for none) and its state.
    QAction *entry(const QString &label) const;
    void set_enabled(const QString &label, bool enabled);
    QStringList labels() const; // in order; separators give ""

private:
    QAction *add(const QString &label, const QString &accelerator);
    QPointer<QMenu> menu_;
};

} // namespace eklo::toolkit
