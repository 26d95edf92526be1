/*
 * Lets the user pick one book of the active profile in a modal window and shows a book's stored
 * fields in a second, read-only one. load_books reads the books into books_, and fill_list redraws
 * the table from that copy, so filtering, hiding journals and sorting change view and need no new
 * database read. Row keys are book ids written as text, which selected_id turns back into numbers
 * for opening and details. A choice is stored in selected_book before destroy_window, and the
 * caller reads it once run has returned.
 */
#include "eklo_book/shell/book_selector.h"

#include "eklo_book/selector/profile_chooser.h"
#include "eklo_book/shell/new_book_host.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// Maps a heading's id back to a sort column. The ids must match those given to the TreeTable in
// the constructor; "book_id" has no test of its own and takes the fallback.
BookSortColumn column_of(const QString &id) {
    if (id == QLatin1String("name")) return BookSortColumn::Name;
    if (id == QLatin1String("author")) return BookSortColumn::Author;
    if (id == QLatin1String("pdf")) return BookSortColumn::Pdf;
    return BookSortColumn::BookId;
}

} // namespace

BookSelector::BookSelector(QWidget *master, std::optional<qint64> initial_book_id)
    : toolkit::TopWindow(master), initial_book_id_(initial_book_id) {
    setWindowTitle(QStringLiteral("Select Go Book"));
    resize(900, 620);
    setMinimumSize(640, 360);
    // A stored value that is not a JSON boolean counts as true, so journals stay hidden until the
    // user turns the box off.
    const QJsonValue hide = settings_.get(QStringLiteral("book_selector_hide_journal"), true);
    view.hide_journal = hide.isBool() ? hide.toBool() : true;

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Filter:"), central));
    filter_entry = new QLineEdit(central);
    filter_entry->setMinimumWidth(filter_entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40);
    top->addWidget(filter_entry);
    hide_journal_check = new QCheckBox(QStringLiteral("Hide European Go Journal issues"), central);
    // Set before the toggled handler is connected, so restoring the state neither writes the
    // setting back nor fills the list early.
    hide_journal_check->setChecked(view.hide_journal);
    top->addWidget(hide_journal_check);
    top->addStretch(1);
    count_label = new QLabel(central);
    count_label->setStyleSheet(QStringLiteral("color: #555"));
    top->addWidget(count_label);
    column->addLayout(top);

    book_list = new toolkit::TreeTable({{"book_id", "ID", 60, 20, false, Qt::AlignCenter},
                                        {"name", "Name", 380},
                                        {"author", "Author", 200},
                                        {"pdf", "PDF", 220}},
                                       false, central);
    book_list->set_select_mode(toolkit::SelectMode::Browse);
    column->addWidget(book_list, 1);

    auto *buttons = new QHBoxLayout;
    auto *details = new QPushButton(QStringLiteral("Details"), central);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), central);
    auto *database = new QPushButton(QStringLiteral("Select Database..."), central);
    auto *new_book = new QPushButton(QStringLiteral("New Book from PDF..."), central);
    auto *open = new QPushButton(QStringLiteral("Open"), central);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    for (QPushButton *b : {details, refresh, database, new_book}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    setCentralWidget(central);

    connect(filter_entry, &QLineEdit::textChanged, this, [this](const QString &text) {
        view.filter = text;
        fill_list();
    });
    connect(filter_entry, &QLineEdit::returnPressed, this, [this] { _open_selected(); });
    toolkit::on_key(filter_entry, [this](QKeyEvent &e) {
        if (e.key() != Qt::Key_Down) return false;
        book_list->setFocus();
        return true;
    });
    connect(hide_journal_check, &QCheckBox::toggled, this, [this](bool on) {
        view.hide_journal = on;
        settings_.set(QStringLiteral("book_selector_hide_journal"), on);
        fill_list();
    });
    book_list->on_double_click(this, [this](const QString &, const QString &) { _open_selected(); });
    book_list->on_heading_click(this, [this](const QString &id) { _sort_by(column_of(id)); });
    toolkit::on_key(book_list, [this](QKeyEvent &e) {
        if (e.key() != Qt::Key_Return && e.key() != Qt::Key_Enter) return false;
        _open_selected();
        return true;
    });
    connect(details, &QPushButton::clicked, this, [this] { _show_details(); });
    connect(refresh, &QPushButton::clicked, this, [this] { load_books(); });
    connect(database, &QPushButton::clicked, this, [this] { _select_database(); });
    connect(open, &QPushButton::clicked, this, [this] { _open_selected(); });
    connect(new_book, &QPushButton::clicked, this, [this] { _new_book_from_pdf(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        selected_book.reset();
        destroy_window();
    });
    // Comes last because fill_list writes to book_list and count_label, which must exist by then.
    load_books();
}

void BookSelector::_new_book_from_pdf() {
    // The new book is the choice, as if it had been picked from the list.
    QPointer<BookSelector> self(this);
    // The callback may arrive after this window has gone: the QPointer is null once the object is
    // deleted, and is_destroyed covers a closed window whose object still exists. The book is
    // taken as given and need not be in books_.
    new_book_from_pdf(this, [self](const BookEntry &book) {
        if (!self || self->is_destroyed()) return;
        self->selected_book = book;
        self->destroy_window();
    });
}

void BookSelector::run() {
    show_modal();
    filter_entry->setFocus();
    wait_closed();
}

// Reloads pass the initial id too, so Refresh selects that book again when one was given; without
// one, fill_list keeps the current row.
void BookSelector::load_books() {
    books_ = get_books_from_db();
    fill_list(initial_book_id_);
}

// Gives nothing for no selection and also for the placeholder row, whose key "none" does not parse
// as a number, so callers need no separate test for it.
std::optional<qint64> BookSelector::selected_id() const {
    const QStringList selection = book_list->selection();
    if (selection.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 id = selection.first().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

void BookSelector::fill_list(std::optional<qint64> select_id) {
    // Read before clear_rows, which takes the selection with the rows. If book 7 is selected and
    // the filter hides it, the first shown row is selected instead; clearing the filter then keeps
    // that row and does not return to 7.
    const std::optional<qint64> wanted = select_id ? select_id : selected_id();
    book_list->clear_rows();
    // Tests the loaded books, not the filtered ones: a filter that matches nothing leaves the
    // table without rows and the label at, say, "0 of 12 books".
    if (books_.isEmpty()) {
        book_list->insert(QString(), -1, QStringLiteral("none"), QString(),
                          {QString(), QStringLiteral("No books found"), QString(), QString()});
        count_label->clear();
        return;
    }
    const QList<BookEntry> shown = filter_books(books_, view);
    for (const BookEntry &book : shown) {
        book_list->insert(QString(), -1, QString::number(book.book_id), QString(),
                          {QString::number(book.book_id), book.name,
                           book.author.isEmpty() ? QStringLiteral("Unknown") : book.author,
                           QFileInfo(book.pdf_path).fileName()});
    }
    const QString key = wanted ? QString::number(*wanted) : QString();
    if (!key.isEmpty() && book_list->exists(key)) {
        book_list->selection_set({key}, toolkit::Notify::No);
        book_list->see(key);
    } else if (!shown.isEmpty()) {
        book_list->selection_set({QString::number(shown.first().book_id)}, toolkit::Notify::No);
    }
    count_label->setText(QStringLiteral("%1 of %2 books").arg(shown.size()).arg(books_.size()));
}

// Copies the entry out of books_ by id, so the choice stays valid after the table has gone. With
// no id or no match the window stays open and selected_book is unchanged.
void BookSelector::_open_selected() {
    const std::optional<qint64> id = selected_id();
    if (!id || books_.isEmpty()) return;
    for (const BookEntry &book : books_) {
        if (book.book_id == *id) {
            selected_book = book;
            destroy_window();
            return;
        }
    }
}

void BookSelector::_show_details() {
    const std::optional<qint64> id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Details"), QStringLiteral("Please choose a book first."));
        return;
    }
    // Read by id on demand, because a BookEntry lacks fields such as ISBN, preface and structure.
    const std::optional<QVariantMap> details = get_book_details(*id);
    if (!details) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Unable to load book details."));
        return;
    }
    auto *dialog = new BookDetailsDialog(this, *details);
    dialog->show();
}

void BookSelector::_select_database() {
    // books_ holds ids of the profile it was read from, so a change of profile needs a fresh read
    // before an id is used again.
    if (select_profile(this)) load_books();
}

void BookSelector::_sort_by(BookSortColumn column) {
    click_sort_heading(view, column);
    fill_list();
}

QString book_details_text(const QVariantMap &details) {
    // A missing key gives an invalid QVariant, whose text is empty, so it shows as a dash just
    // like an empty value; a page count of 0 becomes "0" and is shown.
    const auto shown = [&](const char *key) {
        const QString text = details.value(QLatin1String(key)).toString();
        return text.isEmpty() ? QStringLiteral("—") : text;
    };
    // The mask has a fixed length, so it tells that a password exists but not how long it is.
    const QString password = details.value("password").toString().isEmpty() ? QStringLiteral("—")
                                                                            : QStringLiteral("••••••");
    QStringList lines = {
        QStringLiteral("ID: ") + shown("book_id"),
        QStringLiteral("Name: ") + shown("name"),
        QStringLiteral("Author: ") + shown("author"),
        QStringLiteral("ISBN: ") + shown("isbn"),
        QStringLiteral("Printed: ") + shown("printed"),
        QStringLiteral("Language: ") + shown("language"),
        QStringLiteral("Pages: ") + shown("num_pages"),
        QStringLiteral("PDF Path: ") + shown("pdf_path"),
        QStringLiteral("Password: ") + password,
        QString(),
        QStringLiteral("Preface:"),
        shown("preface"),
        QString(),
        QStringLiteral("Structure:"),
        shown("structure"),
    };
    return lines.join(QLatin1Char('\n'));
}

BookDetailsDialog::BookDetailsDialog(QWidget *master, const QVariantMap &details) : toolkit::TopWindow(master) {
    const QString name = details.value("name").toString();
    setWindowTitle(QStringLiteral("Book Details: ") + (name.isEmpty() ? QStringLiteral("Unknown") : name));
    resize(520, 420);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *text = new QTextEdit(central);
    // Set as plain text, so that markup in a preface or structure appears literally and is not
    // rendered.
    text->setPlainText(book_details_text(details));
    text->setReadOnly(true);
    text->setWordWrapMode(QTextOption::WordWrap);
    column->addWidget(text, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
    column->addWidget(close, 0, Qt::AlignRight);
    setCentralWidget(central);
}

} // namespace eklo::book
