#pragma once
// The edit dialog of the book text window: one editor per language of the current page, and one
// save that stores every changed language at once and may step to the previous or next page.
#include "eklo_core/toolkit/top_window.h"

#include <QMap>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book {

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

    // False when the save failed: the dialog, its edits and its baseline stay.
    bool save_dialog(int page_step = 0, bool keep_open = false);
    void close_dialog();
    void insert_text(const QString &value);

private:
    QMap<QString, QString> current_texts() const;
    void not_built_yet(const QString &what);

    QPointer<BookTextWindow> window_;
    toolkit::Notebook *tabs_ = nullptr;
    bool closing_ = false;
};

// Opens the dialog for the window's current page, or raises the one open; an information box
// when no page is loaded.
BookTextEditDialog *open_edit_dialog(BookTextWindow *window);

} // namespace eklo::book
