// The Tools Settings and Save/export settings dialogs of the problem editor window.
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::problems::input {

namespace {

// The label is what the user reads; the value is what goes into the settings, so a label can be
// reworded without touching stored settings.
struct Choice {
    QString label;
    QString value;
};

// One column of radio buttons over a setting; returns the group to read the choice from.
QButtonGroup *add_choices(QDialog *dialog, QVBoxLayout *column, const std::vector<Choice> &choices,
                          const QString &current) {
    auto *group = new QButtonGroup(dialog);
    int id = 0;
    bool any = false;
    for (const Choice &c : choices) {
        auto *b = new QRadioButton(c.label, dialog);
        // The stored value travels with the button as a property, and chosen reads it back under
        // the same name.
        b->setProperty("value", c.value);
        // Ids run from 0 in list order, which is why button(0) below is the first choice.
        group->addButton(b, id++);
        column->addWidget(b);
        if (c.value == current) {
            b->setChecked(true);
            any = true;
        }
    }
    // A setting that matches no choice falls back to the first one: an unknown label mode selects
    // "ABCD". A non-empty list therefore starts with a checked button, which chosen relies on.
    if (!any && group->button(0)) group->button(0)->setChecked(true);
    return group;
}

QCheckBox *add_check(QDialog *dialog, QVBoxLayout *column, const QString &text, bool on) {
    auto *box = new QCheckBox(text, dialog);
    box->setChecked(on);
    column->addWidget(box);
    return box;
}

// Needs a checked button in the group, since the pointer is used without a test; add_choices sees
// to that for a non-empty list.
QString chosen(QButtonGroup *group) { return group->checkedButton()->property("value").toString(); }

// The dialog belongs to the editor window and deletes itself on closing, so its widgets must not
// be read after that.
QDialog *new_dialog(QWidget *editor, const QString &title) {
    auto *dialog = new QDialog(editor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // Opens 50 pixels right of and below the editor's corner: an editor at (100, 80) puts it at
    // (150, 130).
    dialog->move(editor->geometry().topLeft() + QPoint(50, 50));
    return dialog;
}

// Adds the closing row of buttons. The callback is copied into the connection, so it may outlive
// the function that built the dialog.
void add_ok_cancel(QDialog *dialog, QVBoxLayout *column, const std::function<void()> &on_ok) {
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // The object name lets other code find this button among the dialog's children.
    ok->setObjectName("ok");
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, on_ok] {
        // The callback goes first because it reads the dialog's widgets, and accepting closes the
        // dialog.
        on_ok();
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    column->addLayout(row);
}

} // namespace

// Builds the dialog from the editor's current settings and writes them back only on OK; Cancel
// changes nothing. With run false the dialog is returned without being shown, so a caller can work
// its widgets directly.
QDialog *VedavAdaredidWindow::_menu_tools_settings(bool run) {
    QVariantMap &s = editor_->settings;
    QDialog *dialog = new_dialog(this, QStringLiteral("Tools Settings"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(new QLabel(QStringLiteral("Auto Label (A+) symbol mode:"), dialog));
    QButtonGroup *label_mode = add_choices(dialog, column,
                                           {{"ABCD... (uppercase Latin)", "ABCD"},
                                            {"abcd... (lowercase Latin)", "abcd"},
                                            {"1234... (numbers)", "1234"},
                                            {"АБВГ... (uppercase Cyrillic)", "АБВГ"},
                                            {"абвг... (lowercase Cyrillic)", "абвг"}},
                                           s.value("auto_label_mode", "ABCD").toString());
    QCheckBox *reset = add_check(dialog, column, "Reset counter on new/load diagram",
                                 setting_bool(s, "auto_label_reset_on_new", true));
    QCheckBox *auto_open = add_check(dialog, column, "Auto open next file after save",
                                     setting_bool(s, "auto_open_next_after_save", false));
    QCheckBox *ask_name = add_check(dialog, column, "Ask for a name when creating a new top-level variation",
                                    setting_bool(s, "ask_variant_name_on_new", true));
    column->addWidget(new QLabel(QStringLiteral("When opening a diagram from Book DB:"), dialog));
    QButtonGroup *open_mode = add_choices(dialog, column,
                                          {{"Setup", "setup"}, {"Variant", "variations"}, {"View", "view"}},
                                          s.value("book_diagram_open_mode", "setup").toString());
    column->addWidget(new QLabel(QStringLiteral("Open the selected book variation at:"), dialog));
    QButtonGroup *position = add_choices(dialog, column, {{"Beginning", "start"}, {"End", "end"}},
                                         s.value("book_diagram_variation_position", "start").toString());
    // The setting says "disable" while the box says "normalize", so it is negated here and again
    // on OK. A stored true shows as an unchecked box.
    QCheckBox *normalize = add_check(dialog, column, "Normalize to upper-left on SGF save/export",
                                     !setting_bool(s, "disable_export_normalization", true));
    QCheckBox *hints = add_check(dialog, column, "Show next move hint circles",
                                 setting_bool(s, "show_next_move_hints", true));
    QCheckBox *confirm = add_check(dialog, column, "Подтверждения записи партий",
                                   setting_bool(s, "confirm_game_save", true));
    QCheckBox *keep_tool = add_check(dialog, column, "Следующая диаграмма: сохранять инструмент (иначе B/W)",
                                     setting_bool(s, "keep_tool_on_next_diagram", false));
    QCheckBox *book_dialog = add_check(dialog, column, "Показывать окно записи в Book DB (F10)",
                                       setting_bool(s, "show_book_save_dialog", true));
    // Captures the widget pointers by value, because the locals may be gone by the time OK is
    // pressed.
    add_ok_cancel(dialog, column, [=, this] {
        // The map is reached through editor_ again; capturing s by value would copy the whole map
        // and the changes would go to the copy.
        QVariantMap &m = editor_->settings;
        m["auto_label_mode"] = chosen(label_mode);
        m["auto_label_reset_on_new"] = reset->isChecked();
        m["auto_open_next_after_save"] = auto_open->isChecked();
        m["ask_variant_name_on_new"] = ask_name->isChecked();
        m["book_diagram_open_mode"] = chosen(open_mode);
        m["book_diagram_variation_position"] = chosen(position);
        m["disable_export_normalization"] = !normalize->isChecked();
        m["show_next_move_hints"] = hints->isChecked();
        m["confirm_game_save"] = confirm->isChecked();
        m["keep_tool_on_next_diagram"] = keep_tool->isChecked();
        m["show_book_save_dialog"] = book_dialog->isChecked();
        // Not a choice of this dialog: the tool selected in the editor at this moment is stored
        // along with the rest.
        m["last_selected_tool"] = editor_->selected_tool;
        // This flag and the normalize choice below are also held outside the map, so they are
        // updated together with it; otherwise they would keep the old answer.
        editor_->show_next_letters = hints->isChecked();
        _last_normalize_choice = normalize->isChecked();
        // Comes last, when the map holds all the new values.
        _persist_input_settings();
    });
    if (run) dialog->exec();
    return dialog;
}

// A one-box dialog over the same normalization setting as Tools Settings. A change to how that
// setting is stored, including its negation and the copy in _last_normalize_choice, has to be made
// in both.
QDialog *VedavAdaredidWindow::_menu_save_export_settings(bool run) {
    QDialog *dialog = new_dialog(this, QStringLiteral("Save/export settings"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(10, 10, 10, 10);
    QCheckBox *normalize = add_check(dialog, column, "Normalize to upper-left on SGF save/export",
                                     !setting_bool(editor_->settings, "disable_export_normalization", true));
    // As in Tools Settings, the box is negated into the map but kept as it is in
    // _last_normalize_choice.
    add_ok_cancel(dialog, column, [=, this] {
        editor_->settings["disable_export_normalization"] = !normalize->isChecked();
        _last_normalize_choice = normalize->isChecked();
        _persist_input_settings();
    });
    if (run) dialog->exec();
    return dialog;
}

} // namespace eklo::problems::input
