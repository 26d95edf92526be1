/*
 * Shows the book collections with the catalogue book each is linked to, and links, unlinks or
 * creates such books. refresh reads both lists into memory, and fill filters them by the search
 * text without a query. Selecting a collection sets the combo box to its book, and link reads the
 * book back from there. The actions go through change, which reads the lists again and notifies
 * the owner. Positions tie the lists together: catalogue_ with the combo box and book_index_, and
 * collections_ with haystacks_, so each group must be rebuilt as a whole.
 */
#include "eklo_problems/unified_editor/collections_editor.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/unified_editor/collection_links.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// The same six ids stand in table_columns and as keys of the rows built in refresh, so they have
// to be changed together.
const QStringList COLUMNS{QStringLiteral("id"),       QStringLiteral("kind"),    QStringLiteral("collection"),
                          QStringLiteral("problems"), QStringLiteral("catalog"), QStringLiteral("match")};

QList<toolkit::TreeColumn> table_columns() {
    return {{QStringLiteral("id"), QStringLiteral("ID"), 55},
            {QStringLiteral("kind"), QStringLiteral("Kind"), 85},
            {QStringLiteral("collection"), QStringLiteral("Collection"), 470, 20, true},
            {QStringLiteral("problems"), QStringLiteral("Problems"), 70},
            {QStringLiteral("catalog"), QStringLiteral("Library Catalog"), 360, 20, true},
            {QStringLiteral("match"), QStringLiteral("Match"), 80}};
}

} // namespace

// source_ is given "id" as its key column, which is why the table's selection yields collection
// ids. The repository is held by reference and must outlive the window.
CollectionsEditor::CollectionsEditor(QWidget *owner, UnifiedProblemsRepository &repository,
                                     std::function<void()> on_change)
    : toolkit::TopWindow(owner), repo_(repository), on_change_(std::move(on_change)),
      source_(QStringLiteral("id"), COLUMNS) {
    setWindowTitle(QStringLiteral("Book Collections and Catalog Links"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Search:"), central));
    search = new QLineEdit(central);
    bar->addWidget(search, 1);
    bar->addWidget(new QLabel(QStringLiteral("Library book:"), central));
    library_book = new QComboBox(central);
    library_book->setMinimumContentsLength(40);
    // Sizes the box for the 40 characters set above instead of the longest label, so one long book
    // title does not stretch the whole bar.
    library_book->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(library_book, 2);
    link_button = new QPushButton(QStringLiteral("Link"), central);
    unlink_button = new QPushButton(QStringLiteral("Unlink"), central);
    create_button = new QPushButton(QStringLiteral("Create Catalog Book"), central);
    refresh_button = new QPushButton(QStringLiteral("Refresh"), central);
    for (QPushButton *b : {link_button, unlink_button, create_button, refresh_button}) bar->addWidget(b);
    layout->addLayout(bar);
    table = new toolkit::ModelTable(table_columns(), central);
    table->set_select_mode(toolkit::SelectMode::Browse);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(table, 1);
    status = new QLabel(central);
    layout->addWidget(status);
    setCentralWidget(central);

    // Every key release fills again, as typed; the database is read only by Refresh and the actions.
    connect(search, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(link_button, &QPushButton::clicked, this, [this] { link(); });
    connect(unlink_button, &QPushButton::clicked, this, [this] { unlink(); });
    connect(create_button, &QPushButton::clicked, this, [this] { create_catalog_book(); });
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
    table->on_select(this, [this] { collection_selected(); });
    resize(1180, 650);
    center_on_owner();
    // Has to follow the creation of the combo box, the table and the status label, since it fills
    // all three.
    refresh();
}

// Reads the catalogue before the collections, because the title of each linked book is looked up
// in book_index_.
void CollectionsEditor::refresh() {
    catalogue_ = repo_.list_library_catalog();
    book_index_.clear();
    QStringList labels;
    for (int i = 0; i < catalogue_.size(); ++i) {
        // Maps a book's id to its position, which is also its entry in the combo box: if book 42
        // comes fourth, book_index_ holds 3 for it and entry 3 shows its label.
        book_index_.insert(catalogue_[i].value(QStringLiteral("library_book_id")).toLongLong(), i);
        labels << library_book_label(catalogue_[i]);
    }
    // The choice is remembered by its label, as positions may shift between two reads. If the
    // label is gone or has changed, indexOf gives -1 and nothing is chosen; without that call the
    // box would settle on its first entry once filled.
    const QString chosen = library_book->currentText();
    library_book->clear();
    library_book->addItems(labels);
    library_book->setCurrentIndex(labels.indexOf(chosen));

    collections_.clear();
    haystacks_.clear();
    for (const QVariantMap &c : repo_.list_collections()) {
        QString linked_title;
        const QVariant book = c.value(QStringLiteral("library_book_id"));
        // A collection without a link, or linked to a book the catalogue does not list, keeps an
        // empty title.
        if (!book.isNull()) {
            const auto it = book_index_.constFind(book.toLongLong());
            if (it != book_index_.constEnd()) linked_title = catalogue_[*it].value(QStringLiteral("title")).toString();
        }
        // Besides the six columns the row carries "title" and "library_book_id", which are not
        // shown: create_catalog_book reads the first for its question and collection_selected the
        // second.
        QVariantMap row{{QStringLiteral("id"), c.value(QStringLiteral("collection_id"))},
                        {QStringLiteral("kind"), c.value(QStringLiteral("collection_kind"))},
                        {QStringLiteral("collection"), c.value(QStringLiteral("display_path"))},
                        {QStringLiteral("problems"), c.value(QStringLiteral("problem_count"))},
                        {QStringLiteral("catalog"), linked_title},
                        {QStringLiteral("match"), c.value(QStringLiteral("catalog_match_status"))},
                        {QStringLiteral("title"), c.value(QStringLiteral("title"))},
                        {QStringLiteral("library_book_id"), book}};
        // Appended in step with collections_, so that haystack i belongs to row i; the filter in
        // fill relies on this.
        haystacks_ << collection_search_text(c, linked_title);
        collections_ << row;
    }
    source_.rows = collections_;
    // Set only after haystacks_ is complete, since a filter left from an earlier fill indexes it
    // by row.
    table->set_source(&source_);
    fill();
}

// Empty search text removes the filter. Otherwise a row stays when its haystack contains the
// folded text: " GRADE " becomes "grade" and finds the path "Algebra/Grade 8".
void CollectionsEditor::fill() {
    const QString needle = fold_search(search->text());
    if (needle.isEmpty()) table->set_row_filter({});
    else table->set_row_filter([this, needle](int row) { return haystacks_[row].contains(needle); });
    // Must follow the change of filter, because shown_count is the number of rows that passed it.
    status->setText(collections_status(table->shown_count(), static_cast<int>(collections_.size()),
                                       static_cast<int>(catalogue_.size())));
}

std::optional<qint64> CollectionsEditor::selected_collection() const {
    const QList<toolkit::RowKey> keys = table->selection();
    if (keys.isEmpty()) return std::nullopt;
    return keys.first();
}

// The combo box was filled in the order of catalogue_, so its index picks the book directly. An
// index of -1 means that no book is chosen.
std::optional<qint64> CollectionsEditor::chosen_book() const {
    const int i = library_book->currentIndex();
    if (i < 0 || i >= catalogue_.size()) return std::nullopt;
    return catalogue_[i].value(QStringLiteral("library_book_id")).toLongLong();
}

// Moves the combo box to the book of the selected collection. With no link, or a book outside the
// catalogue, the box is cleared, so that the book of the collection selected before is not left
// there for Link to take.
void CollectionsEditor::collection_selected() {
    const auto id = selected_collection();
    if (!id) return;
    for (const QVariantMap &row : collections_) {
        if (row.value(QStringLiteral("id")).toLongLong() != *id) continue;
        const QVariant book = row.value(QStringLiteral("library_book_id"));
        // constEnd() stands for both cases without an entry, a null link and an unknown book, and
        // becomes index -1 below.
        const auto it = book.isNull() ? book_index_.constEnd() : book_index_.constFind(book.toLongLong());
        library_book->setCurrentIndex(it == book_index_.constEnd() ? -1 : *it);
        return;
    }
}

// Runs one change of the database for the actions below. A failure is reported under the title and
// the lists are read again, but the owner is not notified.
void CollectionsEditor::change(const QString &title, const std::function<void()> &fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        // The repository rolls back its own failures; this also covers one that did not, so the
        // lists below are read on a clean connection.
        if (repo_.conn().in_transaction()) repo_.conn().rollback();
        toolkit::dialogs().show_error(this, title, QString::fromUtf8(e.what()));
        refresh();
        return;
    }
    refresh();
    // Reached only after a change that succeeded, when this window's own lists are already up to
    // date. The callback may be empty.
    if (on_change_) on_change_();
}

void CollectionsEditor::link() {
    const auto collection = selected_collection();
    const auto book = chosen_book();
    if (!collection || !book) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Catalog Link"),
                                        QStringLiteral("Select a collection and a library book."));
        return;
    }
    // Capturing by reference works because change calls the function before it returns.
    change(QStringLiteral("Catalog Link"), [&] { repo_.set_collection_library_book(*collection, *book); });
}

// Passing nullopt in place of a book removes the link. Without a selection nothing happens, and
// unlike link no warning is shown.
void CollectionsEditor::unlink() {
    const auto collection = selected_collection();
    if (!collection) return;
    change(QStringLiteral("Catalog Link"), [&] { repo_.set_collection_library_book(*collection, std::nullopt); });
}

void CollectionsEditor::create_catalog_book() {
    const QString title = QStringLiteral("Create Catalog Book");
    const auto collection = selected_collection();
    if (!collection) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Select a collection first."));
        return;
    }
    // The title comes from the rows of the last refresh and serves only the question; the
    // repository is given the collection's id.
    QString collection_title;
    for (const QVariantMap &row : collections_)
        if (row.value(QStringLiteral("id")).toLongLong() == *collection)
            collection_title = row.value(QStringLiteral("title")).toString();
    if (!toolkit::dialogs().ask_yes_no(
            this, title, QStringLiteral("Create a new Library Catalog record for:\n\n%1?").arg(collection_title)))
        return;
    // Stays empty when the repository throws, since change catches the exception and returns
    // normally. The message with the new number therefore appears only after a success, with the
    // lists already refreshed.
    std::optional<qint64> created;
    change(title, [&] { created = repo_.create_library_book_from_collection(*collection); });
    if (created) toolkit::dialogs().show_info(this, title, QStringLiteral("Created library book #%1.").arg(*created));
}

} // namespace eklo::problems
