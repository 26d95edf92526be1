// Texts per language in the window: the language buttons of the "Language & Title" frame, the
// switch and Ctrl+L, the comment box and title entry of the current language, the edit-all and the
// language settings dialogs, and the language detected after a book diagram was loaded.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/language_detection.h"
#include "eklo_problems/input_problems/language_texts.h"
#include "eklo_problems/input_problems/ui/language_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace eklo::problems::input {

namespace {
// The comment box and title entry show the current node's texts in editor_->current_language, and
// the functions here keep node, boxes, buttons and settings in step with that one value. The
// language buttons, Ctrl+L and a settings change that drops the current language go through
// set_language, which stores the shown texts under the old language before it loads those of the
// new one. The edit-all dialog writes to the node directly and then reloads the boxes.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
} // namespace

void VedavAdaredidWindow::build_language_row(QWidget *frame, QBoxLayout *row) {
    row->setSpacing(0);
    row->addWidget(new QLabel(QStringLiteral("Language:"), frame));
    // Widths follow the font: with an "x" 7 pixels wide, a language button gets 4 * 7 + 8 = 36
    // pixels and the All button 43.
    const int char_width = frame->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    for (const EditorLanguage &l : editor_languages()) {
        // Both maps take each known language, enabled or not; only the buttons are limited to the
        // enabled ones.
        lang_display_map[l.code] = l.button_label;
        lang_internal_map[l.button_label] = l.code;
        if (!enabled_languages.contains(l.code)) continue;
        auto *b = new QPushButton(l.button_label, frame);
        b->setCheckable(true);
        b->setFixedWidth(char_width * 4 + 8);
        // Without a focus policy a click leaves the focus, and so the text cursor, in the box
        // being edited.
        b->setFocusPolicy(Qt::NoFocus);
        row->addSpacing(1);
        row->addWidget(b);
        row->addSpacing(1);
        const QString code = l.code;
        connect(b, &QPushButton::clicked, this, [this, code] { set_language(code); });
        lang_buttons[l.code] = b;
    }
    row->addSpacing(5);
    auto *all = new QPushButton(QStringLiteral("All▼"), frame);
    all->setFixedWidth(char_width * 5 + 8);
    all->setFocusPolicy(Qt::NoFocus);
    connect(all, &QPushButton::clicked, this, [this] { open_edit_all_languages(); });
    row->addWidget(all);
    row->addStretch(1);
    update_language_buttons();
}

void VedavAdaredidWindow::update_language_buttons() {
    // A checkable button flips itself when clicked, so a click on the language already in use
    // would uncheck it; this sets it back. setChecked does not emit clicked, so set_language is
    // not entered again.
    for (auto &[code, button] : lang_buttons) button->setChecked(code == editor_->current_language);
}

void VedavAdaredidWindow::load_current_comment() { editor_->load_comment(); }

void VedavAdaredidWindow::load_current_title() {
    if (!title_entry) return;
    // setText emits textChanged. While the flag is up save_current_title returns at once, so
    // filling the entry from the node does not count as the user's edit.
    _suppress_title_modified = true;
    title_entry->setText(editor_->current_node ? shown_title(*editor_->current_node, editor_->current_language)
                                               : QString());
    _suppress_title_modified = false;
}

// The text is stored under editor_->current_language, so call this while that is still the
// language the box was filled for.
void VedavAdaredidWindow::save_current_comment() {
    if (!editor_->current_node || !comment_box) return;
    store_shown_comment(*editor_->current_node, editor_->current_language, comment_box->toPlainText());
}

void VedavAdaredidWindow::save_current_title() {
    if (_suppress_title_modified || !editor_->current_node || !title_entry) return;
    // When store_shown_title returns false, neither the modified flags nor the stale mark on the
    // tree are touched.
    if (!store_shown_title(*editor_->current_node, editor_->current_language, title_entry->text())) return;
    editor_->diagram_modified = true;
    editor_->texts_modified[editor_->current_language] = true;
    _title_tree_stale = true;
}

void VedavAdaredidWindow::set_language(const QString &code) {
    if (!editor_language(code)) {
        logger().warning(QStringLiteral("Unknown language code ignored: %1").arg(code));
        return;
    }
    // Both saves read current_language, so they must come before it changes; after the assignment
    // the old language's text would be stored under the new code.
    save_current_comment();
    save_current_title();
    editor_->current_language = code;
    editor_->settings["current_language"] = code;
    save_settings_to_file();
    update_language_buttons();
    load_current_comment();
    load_current_title();
    build_tree();
}

// Ctrl+L arrives here from the window's event filter, and Qt does not support exceptions leaving
// event handlers, so errors are logged here. With no next language nothing happens.
void VedavAdaredidWindow::_cycle_language() {
    try {
        if (const auto next = next_enabled_language(enabled_languages, editor_->current_language)) set_language(*next);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Could not cycle the language: %1").arg(QString::fromUtf8(e.what())));
    }
}

void VedavAdaredidWindow::open_edit_all_languages() {
    if (!editor_->current_node) {
        toolkit::dialogs().show_info(this, QStringLiteral("Edit All Languages"),
                                     QStringLiteral("No node selected. Please select a position first."));
        return;
    }
    EditAllLanguagesDialog dialog(this, language_edits(*editor_->current_node, enabled_languages));
    // exec runs its own event loop, so the current node is checked again before it is used.
    if (dialog.exec() != QDialog::Accepted || !editor_->current_node) return;
    const QList<LanguageEdit> edits = dialog.edits();
    store_language_edits(*editor_->current_node, edits);
    load_current_comment();
    load_current_title();
    build_tree();
    editor_->diagram_modified = true;
    // Each language in the dialog's result is marked as modified, without comparing old and new
    // texts.
    for (const LanguageEdit &e : edits) editor_->texts_modified[e.code] = true;
    update_status_widgets();
}

void VedavAdaredidWindow::open_language_settings() {
    LanguageSettingsDialog dialog(this, enabled_languages);
    if (dialog.exec() != QDialog::Accepted) return;
    enabled_languages = dialog.chosen();
    // Stored before set_language, which saves the settings itself, so that save already holds the
    // new list.
    editor_->settings["enabled_languages"] = QVariant(enabled_languages);
    if (!enabled_languages.contains(editor_->current_language)) set_language(enabled_languages.front());
    _rebuild_language_buttons();
    save_settings_to_file();
    toolkit::dialogs().show_info(
        this, QStringLiteral("Language Settings"),
        QStringLiteral("Language settings updated successfully!\nRestart may be needed for full effect."));
}

void VedavAdaredidWindow::_rebuild_language_buttons() {
    // Buttons are hidden, not deleted, so a language switched off and on again gets the same
    // button back.
    try {
        // A language enabled since the window was built gets its button at the next opening.
        for (auto &[code, button] : lang_buttons) button->setVisible(enabled_languages.contains(code));
        update_language_buttons();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Could not rebuild the language buttons: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Does not store the boxes first, as set_language does: they are refilled from the tree that was
// searched. With no language detected, everything stays as it was.
std::optional<QString> VedavAdaredidWindow::detect_diagram_language() {
    const auto code = detect_tree_language(editor_->root_node.get());
    if (!code) return std::nullopt;
    editor_->current_language = *code;
    editor_->settings["current_language"] = *code;
    update_language_buttons();
    load_current_comment();
    load_current_title();
    update_status_widgets();
    return code;
}

} // namespace eklo::problems::input
