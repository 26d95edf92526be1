#pragma once
// The modal book choice: a searchable list of the source's books. After exec() returns,
// selected_book_id holds the chosen id or nothing.
#include <QDialog>
#include <QList>
#include <QVariantMap>
#include <optional>

class QLabel;
class QLineEdit;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::reader {

class BookSelectionDialog : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog over the parent; returns when it is closed. A note, when given, is shown
    // above the list (why some books of the source are not listed).
    BookSelectionDialog(QWidget *parent, QList<QVariantMap> books, const QString &note = {});

    std::optional<int> selected_book_id;

    // For the window's tests and for keyboard use: the shown rows, the search text.
    toolkit::TreeTable *book_list() const { return list_; }
    QLineEdit *search_entry() const { return search_; }
    QLabel *note_label() const { return note_; }
    void choose_selected();

private:
    void fill(const QString &search);

    QList<QVariantMap> books_;
    QLineEdit *search_ = nullptr;
    QLabel *note_ = nullptr;
    toolkit::TreeTable *list_ = nullptr;
};

} // namespace eklo::reader
