/*
 * Keeps a dictionary of abbreviations and their replacements, and puts replacements into page
 * text. The dictionary dialog reads the file into `entries` and shows that one list on two tabs,
 * one for inserting and one for managing. Add, Edit and Delete each build a changed copy, write it
 * to the file and read the file back, so the rows follow what was stored. Inserting hands the
 * replacement to a callback, which `open_autoreplace_dictionary()` wires to the owning window.
 * `expand_abbreviation()` works without the dialog: it reads the same kind of dictionary file
 * itself and replaces the abbreviation that ends at the editor's cursor.
 */
#include "eklo_book/text/window/autoreplace_dialog.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

const QString TITLE = QStringLiteral("Auto Replace");
// Object name by which `open_autoreplace_dictionary()` finds a dialog that is already open.
const QString DICTIONARY_NAME = QStringLiteral("book_text_autoreplace_dictionary");

QWidget *make_ocr_rules_tab(QWidget *parent, const QString &path, const OcrContext &context) {
    return new RulesFrame(parent, path, context);
}

// The OCR context of the open edit dialog's active editor, at this moment.
std::optional<OcrContext> active_editor_ocr_context(BookTextWindow *window) {
    // The first live dialog with an active editor wins. Dialogs already marked destroyed can still
    // be children of the window, hence the check. Without a current page the context is built for
    // page 1.
    for (auto *dialog : window->findChildren<BookTextEditDialog *>())
        if (!dialog->is_destroyed() && dialog->active_editor())
            return editor_context(window, dialog->active_editor(), dialog->active_language(),
                                  window->current_page.value_or(1));
    // No context means that the dictionary dialog is built without its OCR tab.
    return std::nullopt;
}

// Shared by the Insert and Manage tabs, so both show the same two columns. Each caller adds its
// own mouse and key handling.
toolkit::TreeTable *entry_list(QWidget *parent) {
    auto *list = new toolkit::TreeTable(
        {{"abbreviation", "Abbreviation", 170, 170, false}, {"replacement", "Replacement text", 480, 20, true}}, false,
        parent);
    list->set_select_mode(toolkit::SelectMode::Browse);
    // Fixed stops the user from dragging the abbreviation column to another width.
    list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    return list;
}

// Inserting rows of the Insert list: a left-button release on a row, or Return.
class InsertListFilter : public QObject {
public:
    // The list becomes the filter's parent, so the filter is deleted together with it and `list_`
    // stays valid for the filter's whole life.
    InsertListFilter(toolkit::TreeTable *list, AutoReplaceDictionaryDialog *dialog)
        : QObject(list), list_(list), dialog_(dialog) {}
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(e);
            // The row under the pointer is looked up by its height in the viewport. A release on
            // the empty space below the last row gives an empty id and inserts nothing.
            const QString row = list_->identify_row(int(m->position().y()));
            if (m->button() == Qt::LeftButton && !row.isEmpty()) {
                // `insert_selected()` works from the selection, so the clicked row has to be
                // selected before the call.
                list_->selection_set({row});
                dialog_->insert_selected();
            }
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                dialog_->insert_selected();
                // Return is consumed here, so the list does not handle the same key press as well.
                return true;
            }
        }
        // Mouse releases are passed on even after an insertion, so the list can finish its own
        // click handling.
        return false;
    }

private:
    toolkit::TreeTable *list_;
    AutoReplaceDictionaryDialog *dialog_;
};

} // namespace

// Asks for one entry. Without `entry` both fields start empty, as for adding; with it they are
// filled in for editing. Cancel closes the window without touching `result_`, which only `save()`
// sets.
_EntryDialog::_EntryDialog(QWidget *parent, const QString &title, const std::optional<AutoReplaceEntry> &entry)
    : TopWindow(parent) {
    setWindowTitle(title);
    set_resizable(true, true);
    set_min_size(520, 260);
    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("Abbreviation:"), body));
    abbreviation_field = new QLineEdit(body);
    column->addWidget(abbreviation_field);
    column->addWidget(new QLabel(QStringLiteral("Replacement text:"), body));
    replacement_field = new QPlainTextEdit(body);
    replacement_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for seven lines of text plus 12 pixels: a line spacing of 16 gives a minimum of 124.
    replacement_field->setMinimumHeight(replacement_field->fontMetrics().lineSpacing() * 7 + 12);
    column->addWidget(replacement_field, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save_button = new QPushButton(QStringLiteral("Save"), body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), body);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    // Return in the abbreviation field moves on to the replacement and does not save.
    connect(abbreviation_field, &QLineEdit::returnPressed, this, [this] { replacement_field->setFocus(); });
    if (entry) {
        abbreviation_field->setText(entry->abbreviation);
        replacement_field->setPlainText(entry->replacement);
    }
    abbreviation_field->setFocus();
}

// An abbreviation that is empty after trimming gives a warning and leaves the window open with its
// text intact. An empty replacement is accepted.
void _EntryDialog::save() {
    const QString abbreviation = abbreviation_field->text().trimmed();
    if (abbreviation.isEmpty()) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Enter an abbreviation."));
        return;
    }
    // Only line ends at the very end are cut: "one\ntwo\n\n" becomes "one\ntwo". Inner line breaks
    // and trailing spaces stay part of the replacement.
    QString replacement = replacement_field->toPlainText();
    while (replacement.endsWith(u'\n') || replacement.endsWith(u'\r')) replacement.chop(1);
    // The result has to be stored before the window is destroyed, since closing is what ends the
    // question.
    result_ = AutoReplaceEntry{abbreviation, replacement};
    destroy_window();
}

// Returns a reference to a single function object shared by all dialogs, so assigning to it
// changes how both `add_entry()` and `edit_entry()` ask for an entry. The default shows the modal
// entry window; an empty result is taken by both callers as cancelled.
AutoReplaceDictionaryDialog::EntryAsker &AutoReplaceDictionaryDialog::entry_asker() {
    static EntryAsker asker = [](QWidget *parent, const QString &title, const std::optional<AutoReplaceEntry> &entry) {
        return toolkit::ask_modal(new _EntryDialog(parent, title, entry));
    };
    return asker;
}

AutoReplaceDictionaryDialog::AutoReplaceDictionaryDialog(QWidget *parent, const QString &path_,
                                                         std::function<void(const QString &)> on_insert,
                                                         const QString &geometry,
                                                         std::function<void(const QString &)> on_geometry_changed,
                                                         std::optional<OcrContext> ocr_context)
    : TopWindow(parent), path(path_), on_insert_(std::move(on_insert)),
      on_geometry_changed_(std::move(on_geometry_changed)) {
    setWindowTitle(QStringLiteral("Auto Replace Dictionary"));
    const bool with_ocr = ocr_context.has_value();
    set_min_size(with_ocr ? 940 : 560, with_ocr ? 620 : 380);
    // The stored geometry is used if it is present and accepted. Otherwise the default size
    // applies, larger when the OCR tab is there.
    if (geometry.isEmpty() || !set_geometry_string(geometry))
        set_geometry_string(with_ocr ? QStringLiteral("1050x720") : QStringLiteral("760x560"));
    if (on_geometry_changed_) track_geometry(on_geometry_changed_, 350);

    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    tabs = new toolkit::Notebook(body);
    column->addWidget(tabs, 1);

    // The OCR tab is added first, so with a context it is tab 0 and the one shown at opening;
    // without a context that is Insert.
    if (with_ocr) {
        ocr_tab = make_ocr_rules_tab(tabs, path, *ocr_context);
        tabs->add(ocr_tab, QStringLiteral("OCR — правила и Review"));
    }
    auto *insert_page = new QWidget(tabs);
    auto *insert_column = new QVBoxLayout(insert_page);
    insert_column->addWidget(
        new QLabel(QStringLiteral("Click an entry to insert its replacement at the text cursor."), insert_page));
    insert_list = entry_list(insert_page);
    // The filter is needed on both objects: mouse events arrive at the viewport, key presses at
    // the list, which holds the focus.
    insert_list->viewport()->installEventFilter(new InsertListFilter(insert_list, this));
    insert_list->installEventFilter(new InsertListFilter(insert_list, this));
    insert_column->addWidget(insert_list, 1);
    tabs->add(insert_page, QStringLiteral("Insert"));

    auto *manage_page = new QWidget(tabs);
    auto *manage_column = new QVBoxLayout(manage_page);
    manage_column->addWidget(new QLabel(
        QStringLiteral("Entries are saved to JSON and sorted alphabetically by abbreviation."), manage_page));
    manage_list = entry_list(manage_page);
    manage_list->on_double_click(this, [this](const QString &, const QString &) { edit_entry(); });
    manage_column->addWidget(manage_list, 1);
    tabs->add(manage_page, QStringLiteral("Manage"));

    entry_buttons = new QWidget(body);
    auto *buttons = new QHBoxLayout(entry_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto add_button = [&](const QString &caption, std::function<void()> fn) {
        auto *b = new QPushButton(caption, entry_buttons);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        buttons->addWidget(b);
    };
    add_button(QStringLiteral("Add..."), [this] { add_entry(); });
    add_button(QStringLiteral("Edit..."), [this] { edit_entry(); });
    add_button(QStringLiteral("Delete"), [this] { delete_entry(); });
    buttons->addStretch(1);
    column->addWidget(entry_buttons);
    auto *close_row = new QHBoxLayout;
    close_row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    connect(close, &QPushButton::clicked, this, [this] { close_window(); });
    close_row->addWidget(close);
    column->addLayout(close_row);
    status = new QLabel(body);
    status->setStyleSheet(QStringLiteral("color: #555555;"));
    column->addWidget(status);

    // The button row and both lists exist by now, as the handler needs. `tab_changed()` is also
    // called directly, so the buttons are right at opening even if selecting tab 0 reports no
    // change.
    tabs->on_tab_changed(this, [this](int) { tab_changed(); });
    tabs->select(0);
    tab_changed();
    // Closing through the window frame takes the same path as the Close button, so the geometry is
    // handed over either way.
    on_close_request([this] { close_window(); });

    // Reading comes last because `refill()` writes to both lists and the status label. A failed
    // read is reported and the dialog still opens, with no entries.
    try {
        entries = load_autoreplace_dictionary(path);
    } catch (const std::exception &e) {
        entries.clear();
        toolkit::dialogs().show_error(this, TITLE,
                                      QStringLiteral("Could not read the dictionary:\n") + core::error_text(e));
    }
    refill();
}

// Add, Edit and Delete act on the abbreviation entries, so they are hidden while the OCR tab is in
// front and shown on the other two.
void AutoReplaceDictionaryDialog::tab_changed() {
    entry_buttons->setVisible(!ocr_tab || tabs->currentWidget() != ocr_tab);
}

// Lets a read error through to the caller. The assignment is then never reached, so `entries` and
// the rows stay as they were.
void AutoReplaceDictionaryDialog::load() {
    entries = load_autoreplace_dictionary(path);
    refill();
}

// Each row's id is the entry's index in `entries`: the third entry has id "2" in both lists.
// Selections are turned back into entries through that number, so this must run after every change
// to `entries`, or a row would point at the wrong one.
void AutoReplaceDictionaryDialog::refill() {
    for (toolkit::TreeTable *list : {insert_list, manage_list}) {
        list->clear_rows();
        for (int i = 0; i < entries.size(); ++i)
            list->insert({}, -1, QString::number(i), {},
                         {entries[i].abbreviation, one_line_replacement(entries[i].replacement)});
    }
    // The path is filled in last, so a "%1" inside it is not taken for a placeholder.
    status->setText(QStringLiteral("%1 entries — %2").arg(entries.size()).arg(path));
}

// Looks first in the list of the tab in front, then in the other one. The ids mean the same in
// both, so with nothing selected on Manage and row "3" selected on Insert, the answer is still 3.
std::optional<int> AutoReplaceDictionaryDialog::selected_index() const {
    const bool insert_shown = tabs->currentWidget() == insert_list->parentWidget();
    for (const toolkit::TreeTable *list : insert_shown ? QList<const toolkit::TreeTable *>{insert_list, manage_list}
                                                       : QList<const toolkit::TreeTable *>{manage_list, insert_list}) {
        const QStringList selected = list->selection();
        if (!selected.isEmpty()) return selected.front().toInt();
    }
    return std::nullopt;
}

// Reads the Insert list alone, unlike `selected_index()`, and does nothing without a selection.
void AutoReplaceDictionaryDialog::insert_selected() {
    const QStringList selected = insert_list->selection();
    if (selected.isEmpty()) return;
    const AutoReplaceEntry &entry = entries.at(selected.front().toInt());
    if (on_insert_) on_insert_(entry.replacement);
    status->setText(QStringLiteral("Inserted: ") + entry.abbreviation);
}

// Case is ignored, so "Abc" and "abc" count as the same abbreviation. An `except` without a value
// differs from every index, so adding checks all entries. Editing passes the entry's own index, so
// that it can keep its abbreviation or change only its case.
bool AutoReplaceDictionaryDialog::taken_by_other(const QString &abbreviation, std::optional<int> except) const {
    const QString key = abbreviation.toCaseFolded();
    for (int i = 0; i < entries.size(); ++i)
        if (i != except && entries[i].abbreviation.toCaseFolded() == key) return true;
    return false;
}

// Callers pass a changed copy, so `entries` still holds the old list if writing fails. After a
// successful write the file is read again, which renews the order and the row ids together.
bool AutoReplaceDictionaryDialog::save_entries(const QList<AutoReplaceEntry> &changed) {
    try {
        save_autoreplace_dictionary(path, changed);
        load();
        return true;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE,
                                      QStringLiteral("Could not save the dictionary:\n") + core::error_text(e));
        return false;
    }
}

void AutoReplaceDictionaryDialog::add_entry() {
    const auto entry = entry_asker()(this, QStringLiteral("Add Auto Replace Entry"), std::nullopt);
    if (!entry) return;
    if (taken_by_other(entry->abbreviation, std::nullopt)) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("This abbreviation already exists."));
        return;
    }
    QList<AutoReplaceEntry> changed = entries;
    changed.append(*entry);
    save_entries(changed);
}

void AutoReplaceDictionaryDialog::edit_entry() {
    const std::optional<int> index = selected_index();
    if (!index) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("Select an entry first."));
        return;
    }
    const auto entry = entry_asker()(this, QStringLiteral("Edit Auto Replace Entry"), entries.at(*index));
    if (!entry) return;
    // The entry's own index is left out of the check; otherwise changing only the replacement
    // would be refused as a duplicate.
    if (taken_by_other(entry->abbreviation, index)) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("This abbreviation already exists."));
        return;
    }
    QList<AutoReplaceEntry> changed = entries;
    changed[*index] = *entry;
    save_entries(changed);
}

void AutoReplaceDictionaryDialog::delete_entry() {
    const std::optional<int> index = selected_index();
    if (!index) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("Select an entry first."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(
            this, TITLE, QStringLiteral("Delete abbreviation '%1'?").arg(entries.at(*index).abbreviation)))
        return;
    QList<AutoReplaceEntry> changed = entries;
    changed.removeAt(*index);
    save_entries(changed);
}

void AutoReplaceDictionaryDialog::close_window() {
    // The geometry has to be read while the window still exists. Handing it over here stores the
    // final position without relying on the tracking set up in the constructor.
    if (on_geometry_changed_) on_geometry_changed_(geometry_string());
    destroy_window();
}

// The outcome is shown in the edit dialog's status line. A read error or a missing match leaves
// the text as it was.
void expand_abbreviation(BookTextEditDialog *dialog, QPlainTextEdit *editor) {
    BookTextWindow *window = dialog->text_window();
    const QString config = window && window->viewer.settings_manager ? window->viewer.settings_manager->config_file()
                                                                     : QString();
    QList<AutoReplaceEntry> entries;
    try {
        // Read afresh on every call, so entries saved a moment ago in the dictionary dialog
        // already count.
        entries = load_autoreplace_dictionary(ocr_dictionary::dictionary_path(config));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(dialog, TITLE,
                                      QStringLiteral("Could not read the dictionary:\n") + core::error_text(e));
        return;
    }
    QTextCursor cursor = editor->textCursor();
    // Only the text up to the cursor is searched, so whatever follows the cursor has no influence
    // on the match.
    const QString before = editor->toPlainText().left(cursor.position());
    const auto entry = matching_abbreviation_before_cursor(before, entries);
    if (!entry) {
        dialog->shortcut_status->setText(QStringLiteral("F2: no matching abbreviation before the cursor"));
        toolkit::bell();
        return;
    }
    // A selection the user had made is dropped first, because KeepAnchor would otherwise stretch
    // from its old anchor. With the cursor at 12 and an abbreviation of 3 UTF-16 units, the
    // selection then runs from 12 back to 9, and `insertText()` replaces exactly that.
    cursor.clearSelection();
    cursor.setPosition(cursor.position() - int(entry->abbreviation.size()), QTextCursor::KeepAnchor);
    cursor.insertText(entry->replacement);
    // `textCursor()` returned a copy, so it has to be set back for the editor's own cursor to
    // stand after the inserted text.
    editor->setTextCursor(cursor);
    editor->setFocus();
    dialog->shortcut_status->setText(QStringLiteral("F2: %1 expanded").arg(entry->abbreviation));
}

// At most one live dialog per window is kept: one that is already open is brought to the front as
// it is, with the OCR context it was built with. Dialogs already marked destroyed are skipped.
AutoReplaceDictionaryDialog *open_autoreplace_dictionary(BookTextWindow *window) {
    for (auto *open : window->findChildren<AutoReplaceDictionaryDialog *>(DICTIONARY_NAME, Qt::FindDirectChildrenOnly))
        if (!open->is_destroyed()) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    BookEditorSettings *settings = window->viewer.settings_manager;
    const QString key = QStringLiteral("book_text_autoreplace_geometry");
    const QString geometry = settings ? settings->get(key, QString()).toString() : QString();
    // The insert callback holds the window through a QPointer, which turns null when the window is
    // deleted; a late insertion then does nothing.
    QPointer<BookTextWindow> owner(window);
    auto *dialog = new AutoReplaceDictionaryDialog(
        window, ocr_dictionary::dictionary_path(settings ? settings->config_file() : QString()),
        [owner](const QString &text) {
            if (owner) owner->_insert_book_text_palette_value(text);
        },
        geometry,
        [settings, key](const QString &g) {
            if (settings) settings->set(key, g);
        },
        active_editor_ocr_context(window));
    // Without this name the search above would not find the dialog, and the next call would open a
    // second one.
    dialog->setObjectName(DICTIONARY_NAME);
    dialog->show();
    return dialog;
}

} // namespace eklo::book
