#pragma once
// "Auto Diagram Styles": the page range, the language, the preview as a difference per page and
// language, and the apply of that preview with its backup.
#include "eklo_book/editor/profiles/diagram_style_batch.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::diagram_style_batch {

// What the window needs of the book editor.
struct BatchHost {
    qint64 book_id = 0;
    BookEditorSettings *settings_manager = nullptr; // its file's folder takes the backups
    int page_count = 1;                             // the book's pages, else the PDF's, else 1
    int document_pages = 0;                         // the open PDF's pages
    std::function<void()> show_current_page_again;  // the book text window, when it is open
};

class BatchDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // The repository is made first: a database that cannot be reached opens no window.
    BatchDialog(QWidget *parent, BatchHost host);

    void preview();
    void apply_preview();

    QLineEdit *from_field = nullptr, *to_field = nullptr;
    QComboBox *language_choice = nullptr;
    QPushButton *apply_button = nullptr;
    QPlainTextEdit *text = nullptr;
    QLabel *status = nullptr;

private:
    std::optional<QJsonObject> fresh_profile();

    BatchHost host_;
    std::unique_ptr<Repository> repository_;
    QList<TextChange> changes_;
    std::optional<QJsonObject> preview_profile_;
};

} // namespace eklo::book::editor::diagram_style_batch
