#pragma once
// The modal choice of a SQLite bookshelf file: the files of the usual folders (at most 10, the
// current one first and selected), a path of the user's own, and "Connect", which accepts a file
// that holds a Books (or Go_Books) table. It stores nothing.
#include "eklo_book/db/connection.h"
#include "eklo_book/selector/database_files.h"
#include "eklo_core/toolkit/top_window.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book {

inline constexpr const char *DATABASE_SELECTOR_TITLE = "Select Database";

struct DatabaseSelection {
    QString path;
    ConnectionPtr connection; // open; the caller closes it
};

class DatabaseSelectorDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit DatabaseSelectorDialog(QWidget *parent, const QString &current_db_path = {},
                                    const QStringList &folders = database_search_folders());

    // Shows a dialog modally over `parent` and returns its result once it is closed.
    static std::optional<DatabaseSelection> choose(QWidget *parent, const QString &current_db_path = {});

    // Set by a successful "Connect"; nothing otherwise.
    std::optional<DatabaseSelection> result;

    // Opens the file of the path entry; an error box names what is wrong and the dialog stays.
    void connect_selected();
    void browse();
    void cancel();

    toolkit::TreeTable *file_list() const { return list_; }
    QLineEdit *path_entry() const { return path_; }
    QPushButton *connect_button() const { return connect_; }
    QPushButton *cancel_button() const { return cancel_; }

private:
    void add_file(const QString &path);

    toolkit::TreeTable *list_ = nullptr;
    QLineEdit *path_ = nullptr;
    QPushButton *connect_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace eklo::book
