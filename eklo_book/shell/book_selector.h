#pragma once
// The modal book selector over the active profile's book list, and the read-only details window.
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/book_list.h"
#include "eklo_core/toolkit/top_window.h"

#include <QVariantMap>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book {

class BookSelector : public toolkit::TopWindow {
    Q_OBJECT
public:
    static constexpr const char *JOURNAL = JOURNAL_PREFIX;

    BookSelector(QWidget *master = nullptr, std::optional<qint64> initial_book_id = std::nullopt);

    // Shows the window modally and returns once it is closed; selected_book then holds the choice.
    void run();

    std::optional<BookEntry> selected_book;
    BookListView view;

    void load_books();
    // Fills the list, selecting `select_id` (else the current selection, else the first row).
    void fill_list(std::optional<qint64> select_id = std::nullopt);
    QLineEdit *filter_entry = nullptr;
    QCheckBox *hide_journal_check = nullptr;
    QLabel *count_label = nullptr;
    toolkit::TreeTable *book_list = nullptr;

protected:
    void _open_selected();
    void _show_details();
    void _select_database();
    // "New Book from PDF...": the PDF viewer with "Create Eklo Book..."; the book made is chosen.
    void _new_book_from_pdf();
    void _sort_by(BookSortColumn column);

private:
    std::optional<qint64> selected_id() const;
    std::optional<qint64> initial_book_id_;
    QList<BookEntry> books_;
    BookEditorSettings settings_;
};

// The lines of the details window; an empty value shows as "—", the password as a mask.
QString book_details_text(const QVariantMap &details);

class BookDetailsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    BookDetailsDialog(QWidget *master, const QVariantMap &details);
};

} // namespace eklo::book
