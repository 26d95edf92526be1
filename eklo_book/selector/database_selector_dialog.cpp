/*
 * Lets the user pick a database file and hands back an open connection to it. The path entry is
 * the single source for connecting: selecting a row or browsing only fills it in. A successful
 * connect stores the result and then closes the window, while a failure leaves the window open for
 * another try. The static choose() copies the result when the window reports that it closed, so
 * cancelling or closing by the frame yields nothing.
 */
#include "eklo_book/selector/database_selector_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {
core::Logger &logger() {
    static core::Logger log("eklo_book.selector.database_selector_dialog");
    return log;
}
} // namespace

DatabaseSelectorDialog::DatabaseSelectorDialog(QWidget *parent, const QString &current_db_path,
                                               const QStringList &folders)
    : TopWindow(parent) {
    setWindowTitle(DATABASE_SELECTOR_TITLE);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel("Bookshelf databases found:", central));
    list_ = new toolkit::TreeTable({{"folder", "Folder", 320, 80, true}}, true, central);
    list_->set_heading("#0", "File");
    list_->setRootIsDecorated(false);
    list_->setColumnWidth(0, 200);
    layout->addWidget(list_, 1);

    auto *path_row = new QHBoxLayout;
    path_row->addWidget(new QLabel("File:", central));
    path_ = new QLineEdit(central);
    path_row->addWidget(path_, 1);
    auto *browse_button = new QPushButton("Browse...", central);
    path_row->addWidget(browse_button);
    layout->addLayout(path_row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    connect_ = new QPushButton("Connect", central);
    cancel_ = new QPushButton("Cancel", central);
    connect_->setDefault(true);
    buttons->addWidget(connect_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    setCentralWidget(central);

    // A row's id is its full path, so the selection can go straight into the entry. This handler
    // has to be in place before the first row is selected below, because that step does not set
    // the entry itself.
    list_->on_select(this, [this] {
        const QStringList selected = list_->selection();
        if (!selected.isEmpty()) path_->setText(selected.first());
    });
    for (const QString &file : candidate_database_files(current_db_path, folders)) add_file(file);
    const QStringList files = list_->children();
    // An existing current file comes first in the list and so gets selected. When nothing was
    // found, the current path is still shown, although no such file exists, so that the user can
    // correct it.
    if (!files.isEmpty()) list_->selection_set({files.first()});
    else if (!current_db_path.isEmpty()) path_->setText(current_db_path);

    connect(browse_button, &QPushButton::clicked, this, &DatabaseSelectorDialog::browse);
    connect(connect_, &QPushButton::clicked, this, &DatabaseSelectorDialog::connect_selected);
    connect(cancel_, &QPushButton::clicked, this, &DatabaseSelectorDialog::cancel);
    connect(path_, &QLineEdit::returnPressed, this, &DatabaseSelectorDialog::connect_selected);
    list_->on_double_click(this, [this](const QString &, const QString &) { connect_selected(); });
    toolkit::bind_key(this, QKeySequence("Escape"), [this] { cancel(); });
    resize(600, 340);
}

// The path serves as the row id, so it can appear only once; browsing to a file already listed
// adds no second row.
void DatabaseSelectorDialog::add_file(const QString &path) {
    if (list_->exists(path)) return;
    const QFileInfo info(path);
    list_->insert("", -1, path, info.fileName(), {info.absolutePath()});
}

void DatabaseSelectorDialog::connect_selected() {
    const QString path = path_->text().trimmed();
    try {
        // The file is opened before `result` is touched, so a failed attempt leaves it empty. The
        // connection is moved into the result, and whoever receives that has to close it.
        ConnectionPtr connection = open_books_database(path);
        result = DatabaseSelection{QFileInfo(path).absoluteFilePath(), std::move(connection)};
    } catch (const core::Error &e) {
        logger().warning("Cannot use " + path + ": " + e.message());
        toolkit::dialogs().show_error(this, DATABASE_SELECTOR_TITLE, e.message());
        return;
    }
    // Comes after `result` is set, because choose() reads it when the window closes.
    destroy_window();
}

void DatabaseSelectorDialog::browse() {
    toolkit::FileRequest request;
    request.title = DATABASE_SELECTOR_TITLE;
    request.types = {{"SQLite databases", "*.sqlite *.db *.sqlite3"}, {"All files", "*"}};
    const QString current = path_->text().trimmed();
    // With "/data/books.db" in the entry the file box starts in "/data"; with an empty entry the
    // start folder is left unset.
    if (!current.isEmpty()) request.initial_dir = QFileInfo(current).absolutePath();
    const QString chosen = toolkit::dialogs().ask_open_file(this, request);
    if (chosen.isEmpty()) return;
    const QString absolute = QFileInfo(chosen).absoluteFilePath();
    // The row has to exist before it can be selected. A file added here does not count against the
    // limit of the search, so the list can grow past ten rows.
    add_file(absolute);
    list_->selection_set({absolute});
    path_->setText(absolute);
}

void DatabaseSelectorDialog::cancel() {
    result.reset();
    destroy_window();
}

std::optional<DatabaseSelection> DatabaseSelectorDialog::choose(QWidget *parent, const QString &current_db_path) {
    auto *dialog = new DatabaseSelectorDialog(parent, current_db_path);
    std::optional<DatabaseSelection> chosen;
    // Copies the result while the dialog still exists; the dialog is not used again after the
    // wait. Capturing the local by reference works because wait_closed() keeps this function from
    // returning until the window has closed.
    QObject::connect(dialog, &toolkit::TopWindow::closed, dialog, [&chosen, dialog] { chosen = dialog->result; });
    dialog->center_on_owner();
    dialog->show_modal();
    dialog->wait_closed();
    return chosen;
}

} // namespace eklo::book
