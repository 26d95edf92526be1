#pragma once
// The abbreviation dictionary window (an insertion palette and the place where entries are
// added, changed and deleted, with the OCR rules in a third tab when a text is given) and its
// entry form; F2's expansion in one editor.
#include "eklo_book/text/autoreplace.h"
#include "eklo_book/text/ocr_context.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace eklo::toolkit {
class Notebook;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::book {

class BookTextWindow;
class BookTextEditDialog;

class _EntryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    _EntryDialog(QWidget *parent, const QString &title, const std::optional<AutoReplaceEntry> &entry = {});
    std::optional<AutoReplaceEntry> result() const { return result_; }
    QLineEdit *abbreviation_field = nullptr;
    QPlainTextEdit *replacement_field = nullptr;
    void save();

private:
    std::optional<AutoReplaceEntry> result_;
};

class AutoReplaceDictionaryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    AutoReplaceDictionaryDialog(QWidget *parent, const QString &path, std::function<void(const QString &)> on_insert,
                                const QString &geometry = {},
                                std::function<void(const QString &)> on_geometry_changed = {},
                                std::optional<OcrContext> ocr_context = {});

    // Asks for one entry (the modal form by default); tests answer in its place.
    using EntryAsker = std::function<std::optional<AutoReplaceEntry>(QWidget *parent, const QString &title,
                                                                     const std::optional<AutoReplaceEntry> &entry)>;
    static EntryAsker &entry_asker();

    const QString path;
    QList<AutoReplaceEntry> entries;
    toolkit::Notebook *tabs = nullptr;
    toolkit::TreeTable *insert_list = nullptr;
    toolkit::TreeTable *manage_list = nullptr;
    QLabel *status = nullptr;
    QWidget *entry_buttons = nullptr;
    QWidget *ocr_tab = nullptr; // the rules frame, with an OCR context

    void load();
    void insert_selected();
    void add_entry();
    void edit_entry();
    void delete_entry();
    void close_window();
    std::optional<int> selected_index() const;

private:
    void refill();
    bool save_entries(const QList<AutoReplaceEntry> &changed);
    bool taken_by_other(const QString &abbreviation, std::optional<int> except) const;
    void tab_changed();

    std::function<void(const QString &)> on_insert_;
    std::function<void(const QString &)> on_geometry_changed_;
};

// F2 in an editor of the edit dialog: the abbreviation before the cursor replaced by its text.
void expand_abbreviation(BookTextEditDialog *dialog, QPlainTextEdit *editor);

// The text window's one dictionary window: raised when open, else made over the dictionary beside
// the settings file, inserting through the palette, with the active editor's OCR context.
AutoReplaceDictionaryDialog *open_autoreplace_dictionary(BookTextWindow *window);

} // namespace eklo::book
