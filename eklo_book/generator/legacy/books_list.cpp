// "Показать книги": the books of the tab's database file, read straight from the file, in a list
// whose choice sets only the target book id.
#include "eklo_book/db/connection.h"
#include "eklo_book/generator/legacy/eklo_book_generator.h"
#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::generator::legacy {

namespace {

// Copies all rows into plain strings and closes its own connection before returning, so the window
// holds no lock on the file while it is open. The order of the values matches the table's columns:
// id, title, author, publisher.
QList<QStringList> read_books(const QString &path) {
    ConnectionPtr c = Connection::open_sqlite(path);
    QList<QStringList> books;
    try {
        for (const Row &row :
             c->execute(QStringLiteral("SELECT Book_ID, title, author, publisher FROM Books ORDER BY Book_ID"))
                 .fetchall()) {
            QStringList values;
            for (int i = 0; i < 4; ++i) values << (row[i].isNull() ? QString() : row[i].toString());
            books << values;
        }
    } catch (...) {
        // Closes the connection on the failure path as well, then passes the original exception on
        // to show_books_list, which reports it.
        c->close();
        throw;
    }
    c->close();
    return books;
}

} // namespace

// Returns the open window, or nullptr once a message has been shown for a missing file, an empty
// list or an error. The window deletes itself on closing, so a caller must not use the pointer
// after that.
toolkit::TopWindow *EkloBookGeneratorGUI::show_books_list() {
    const QString title = QStringLiteral("Ошибка");
    try {
        const QString path = db_path_var.get().trimmed();
        // Refuses an empty path, a missing file and a folder before SQLite is asked to open
        // anything.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            show_error(title, QStringLiteral("Файл базы данных не найден"), this);
            return nullptr;
        }
        const QList<QStringList> books = read_books(path);
        if (books.isEmpty()) {
            show_info(QStringLiteral("Информация"), QStringLiteral("В базе данных нет книг"), this);
            return nullptr;
        }
        auto *list = new toolkit::TopWindow(this);
        // Closing frees the list together with its table and buttons. The connections below use
        // the list as their context and end with it.
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->setWindowTitle(QStringLiteral("Книги в базе данных"));
        list->resize(600, 400);
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        auto *caption = new QLabel(QStringLiteral("Книги в базе данных:"));
        caption->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 12, true));
        column->addWidget(caption);
        auto *table = new toolkit::TreeTable({{"id", "ID", 50, 20, false, Qt::AlignCenter},
                                              {"title", "Название", 300},
                                              {"author", "Автор", 150},
                                              {"publisher", "Издательство", 150}},
                                             false);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        for (const QStringList &book : books) table->insert(QString(), -1, QString(), QString(), book);
        // Room for 15 rows plus the header; with rows of 20 pixels that is 300 and the header's
        // height. It has to come after the inserts, because the hint for row 0 needs a row. The
        // early return for an empty list guarantees one.
        table->setMinimumHeight(table->sizeHintForRow(0) * 15 + table->header()->sizeHint().height());
        column->addWidget(table, 1);
        // Shared by the double click and the button. The iid is the table's key for the row, so
        // the book's id is read from the "id" column, and this happens before the list is closed.
        const auto choose = [this, list, table](const QString &iid) {
            book_id_var.set(table->value(iid, QStringLiteral("id")));
            list->close();
        };
        table->on_double_click(list, [choose](const QString &iid, const QString &) {
            // An empty iid names no row, so the list stays open and the target book unchanged.
            if (!iid.isEmpty()) choose(iid);
        });
        auto *buttons = new QHBoxLayout;
        auto *pick = new QPushButton(QStringLiteral("Выбрать"));
        connect(pick, &QPushButton::clicked, list, [this, list, table, choose] {
            const QStringList selected = table->selection();
            // Without a selection the list stays open after the warning, so the user can still
            // choose.
            if (selected.isEmpty()) {
                show_warning(QStringLiteral("Предупреждение"), QStringLiteral("Выберите книгу из списка"), list);
                return;
            }
            choose(selected.front());
        });
        auto *close = new QPushButton(QStringLiteral("Закрыть"));
        connect(close, &QPushButton::clicked, list, [list] { list->close(); });
        buttons->addWidget(pick);
        buttons->addStretch();
        buttons->addWidget(close);
        column->addLayout(buttons);
        list->setCentralWidget(central);
        list->show();
        return list;
    } catch (const std::exception &e) {
        // Failures such as a file that is not a database or one without a Books table end up here:
        // they are logged and shown, and do not leave the button's handler.
        const QString message = QString::fromUtf8(e.what());
        core::get_logger(QStringLiteral("eklo.book.generator.legacy"))
            .error(QStringLiteral("Error showing books list: %1").arg(message));
        show_error(title, QStringLiteral("Ошибка при загрузке списка книг: %1").arg(message), this);
        return nullptr;
    }
}

} // namespace eklo::book::generator::legacy
