/*
 * Shows a modal list of books and runs it from within the constructor, which returns only after
 * the dialog is closed. The caller then reads selected_book_id, which stays empty after Cancel or
 * when the chosen row has no numeric ID. Typing in the search field refills the table from the
 * complete list in books_, so deleting characters brings rows back.
 */
#include "eklo_reader/ui/book_selection_dialog.h"

#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/ui/books/book_records.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::reader {

BookSelectionDialog::BookSelectionDialog(QWidget *parent, QList<QVariantMap> books, const QString &note)
    : QDialog(parent), books_(std::move(books)) {
    setWindowTitle(QStringLiteral("Select Book"));
    setModal(true);
    resize(800, 500);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Select a book to read:"), this);
    QFont heading_font(QStringLiteral("Arial"), 12);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    column->addWidget(heading);
    if (!note.isEmpty()) {
        note_ = new QLabel(note, this);
        note_->setWordWrap(true);
        // Keeps markup in the note from being interpreted, so it appears as written.
        note_->setTextFormat(Qt::PlainText);
        note_->setStyleSheet(QStringLiteral("color: #555"));
        column->addWidget(note_);
    }

    auto *search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("Search:"), this));
    search_ = new QLineEdit(this);
    // Room for about 50 digits in the field's own font, so the width follows the font size.
    search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 50);
    search_row->addWidget(search_);
    search_row->addStretch(1);
    column->addLayout(search_row);

    list_ = new toolkit::TreeTable(
        {{QStringLiteral("Book_ID"), QStringLiteral("Book_ID"), 60, 20, false, Qt::AlignHCenter},
         {QStringLiteral("Book_Name"), QStringLiteral("Book_Name"), 300},
         {QStringLiteral("Author"), QStringLiteral("Author"), 180},
         {QStringLiteral("Publisher"), QStringLiteral("Publisher"), 150},
         {QStringLiteral("Year"), QStringLiteral("Year"), 60, 20, false, Qt::AlignHCenter}},
        false, this);
    list_->set_select_mode(toolkit::SelectMode::Browse);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(list_, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    column->addWidget(buttons);

    connect(search_, &QLineEdit::textChanged, this, &BookSelectionDialog::fill);
    connect(buttons, &QDialogButtonBox::accepted, this, &BookSelectionDialog::choose_selected);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        selected_book_id.reset();
        reject();
    });
    // The row ID is empty when the double click hits no row.
    list_->on_double_click(this, [this](const QString &iid, const QString &) {
        if (!iid.isEmpty()) choose_selected();
    });
    // The search field has not changed yet, so the first filling needs an explicit call.
    fill(QString());

    if (parent) {
        const QRect area = parent->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Must come last, since it blocks until the dialog closes: signals, rows and position have to
    // be ready.
    exec();
}

void BookSelectionDialog::fill(const QString &search) {
    list_->clear_rows();
    for (const QVariantMap &book : filter_books(books_, search)) {
        // An ID of 0 is shown as an empty cell, which choose_selected later cannot read as a
        // number.
        list_->insert(QString(), -1, QString(), QString(),
                      {book_id_of(book) ? QString::number(book_id_of(book)) : QString(), book_title(book, QString()),
                       book_author(book), book_publisher(book), book_year(book)});
    }
    const QStringList rows = list_->children();
    // Preselects the first match, so OK works right after typing.
    if (!rows.isEmpty()) list_->selection_set({rows.first()}, toolkit::Notify::No);
}

void BookSelectionDialog::choose_selected() {
    // Clears an earlier choice, so a row without a usable ID leaves no old value behind.
    selected_book_id.reset();
    const QStringList chosen = list_->selection();
    if (!chosen.isEmpty()) {
        bool ok = false;
        const int id = list_->value(chosen.first(), QStringLiteral("Book_ID")).toInt(&ok);
        if (ok) selected_book_id = id;
    }
    // Accepts even without an ID, so callers must test selected_book_id and not just the dialog
    // result.
    accept();
}

} // namespace eklo::reader
