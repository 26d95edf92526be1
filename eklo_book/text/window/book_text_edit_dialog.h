#pragma once
// The edit dialog of the book text window: one editor per language of the current page, and one
// save that stores every changed language at once and may step to the previous or next page.
#include "eklo_core/toolkit/top_window.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book::translator {
class ProofreadHost;
}

namespace eklo::book {

class BookEditorSettings;
class BookTextWindow;

class BookTextEditDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit BookTextEditDialog(BookTextWindow *window);
    ~BookTextEditDialog() override;

    BookTextWindow *text_window() const { return window_; }
    QMap<QString, QPlainTextEdit *> editors;
    QPlainTextEdit *active_editor() const;
    QString active_language() const;
    // Per language, the text with trailing white space removed when the dialog opened or last saved.
    QMap<QString, QString> baseline;
    QLabel *shortcut_status = nullptr;
    QCheckBox *close_after_save = nullptr;

    QComboBox *style_choice = nullptr;
    QCheckBox *clear_words_on_style = nullptr;

    // The first and last position of the editor's selection; nothing without one.
    std::optional<std::pair<int, int>> selected_range(const QPlainTextEdit *editor) const;
    // The markup tools that need the dialog: the chosen paragraph style, the style choice following
    // the cursor's line, the book's automatic diagram styles, a diagram token from the caption
    // chooser (its failures in the "Diagram link" box) and a link to the current page.
    void assign_style();
    void show_current_style();
    void auto_diagram_styles();
    void insert_diagram_token();
    void insert_page_link();

    // False when the save failed: the dialog, its edits and its baseline stay.
    bool save_dialog(int page_step = 0, bool keep_open = false);
    // The host the proofreading window follows while this dialog is open (its active editor).
    std::shared_ptr<translator::ProofreadHost> proofread_host();
    void close_dialog();
    void insert_text(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMap<QString, QString> current_texts() const;
    void not_built_yet(const QString &what);

    QPointer<BookTextWindow> window_;
    std::function<void()> close_window_;
    toolkit::Notebook *tabs_ = nullptr;
    bool closing_ = false;
};

// Sets the window's geometry to the one stored under the key (the fallback when none), stores it
// again 350 ms after the window's own last move or resize, and makes its close action store it at
// once and destroy the window; the close action is returned for callers that close it themselves.
std::function<void()> restore_window_geometry(toolkit::TopWindow *window, BookEditorSettings *settings,
                                              const QString &key, const QString &fallback);

// Opens the dialog for the window's current page, or raises the one open; an information box
// when no page is loaded.
BookTextEditDialog *open_edit_dialog(BookTextWindow *window);

} // namespace eklo::book
