#pragma once
// "Update Book Pages": page texts of the open book written in one step from annotated markup (page
// markers, diagram tags, headings for the contents), optionally loaded from a text file. The
// markup rules and the write are book_pages_update.h; this window asks, reports and refreshes.
#include "eklo_book/db/books_connection.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::book {

// What the dialog reads of the window that opens it.
struct UpdateBookPagesContext {
    std::optional<qint64> book_id;
    int current_page_index = 0; // 0-based
    // The first non-blank of the opener's current, own and text languages; "ru" when all are blank.
    QStringList languages;
    // Refreshes the open book text window on the current page in this language; empty when no text
    // window is open.
    std::function<void(const QString &language)> refresh_text_window;
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(); };
};

class UpdateBookPagesDialog : public toolkit::TopWindow {
    Q_OBJECT
    friend class UpdateBookPagesDialogTestPeer;

public:
    explicit UpdateBookPagesDialog(QWidget *parent, UpdateBookPagesContext context = {});

    UpdateBookPagesContext context;
    QComboBox *language = nullptr;
    QCheckBox *generate_contents = nullptr;
    QCheckBox *replace_contents = nullptr;
    QLabel *file_label = nullptr;
    QPlainTextEdit *editor = nullptr;
    QPushButton *load_button = nullptr, *apply_button = nullptr, *cancel_button = nullptr;

private:
    void _load_file();
    void _apply();
};

} // namespace eklo::book
