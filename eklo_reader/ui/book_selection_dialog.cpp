#include "eklo_reader/ui/book_selection_dialog.h"

#include "eklo_reader/ui/books/book_records.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::reader {

BookSelectionDialog::BookSelectionDialog(QWidget *parent, QList<QVariantMap> books)
    : QDialog(parent), books_(std::move(books))
{
    setWindowTitle(QStringLiteral("Select Book"));
    setModal(true);
    resize(800, 500);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Select a book to read:"), this);
    QFont heading_font(QStringLiteral("Arial"), 12);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    column->addWidget(heading);

    auto *search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("Search:"), this));
    search_ = new QLineEdit(this);
    search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 50);
    search_row->addWidget(search_);
    search_row->addStretch(1);
    column->addLayout(search_row);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({QStringLiteral("Book_ID"), QStringLiteral("Book_Name"), QStringLiteral("Author"),
                            QStringLiteral("Publisher"), QStringLiteral("Year")});
    const int widths[] = {60, 300, 180, 150, 60};
    for (int i = 0; i < 5; ++i)
        list_->setColumnWidth(i, widths[i]);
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
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &BookSelectionDialog::choose_selected);
    fill(QString());

    if (parent) {
        const QRect area = parent->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void BookSelectionDialog::fill(const QString &search)
{
    list_->clear();
    for (const QVariantMap &book : filter_books(books_, search)) {
        auto *row = new QTreeWidgetItem(list_);
        row->setText(0, book_value(book, {QStringLiteral("Book_ID"), QStringLiteral("book_id")}, QString()).toString());
        row->setText(1, book_title(book, QString()));
        row->setText(2, book_author(book));
        row->setText(3, book_publisher(book));
        row->setText(4, book_year(book));
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(4, Qt::AlignCenter);
    }
    if (list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
}

void BookSelectionDialog::choose_selected()
{
    const QTreeWidgetItem *row = list_->currentItem();
    selected_book_id.reset();
    if (row) {
        bool ok = false;
        const int id = row->text(0).toInt(&ok);
        if (ok)
            selected_book_id = id;
    }
    accept();
}

} // namespace eklo::reader
