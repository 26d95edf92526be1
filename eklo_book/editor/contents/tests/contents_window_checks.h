#pragma once
// The contents window checked the same way on SQLite and PostgreSQL: a small shelf of one book
// and a window whose main-window hooks record what they were asked.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/contents/book_contents_window.h"

#include <QStringList>
#include <memory>

namespace eklo::book::testing {

// Book 5 "Go Proverbs" by "Kim" (primary "en"), entries (page, level, titles):
//   1: 5, 1, ru "Один"      2: 5, 3, ru "Два"      3: 9, 2, uk "Три"     4: none, 0, no title
// and a diagram linked twice on page 9 (positions 2 and 1, the first with variant 3).
struct ContentsShelf {
    ShelfAccess access;
    QString schema; // empty on SQLite
    qint64 diagram = 0;
    QString table(const QString &name) const;
    ConnectionPtr connect() const { return access.connect(); }
    QList<int> levels() const; // by content id
};
ContentsShelf fill_contents_shelf(const ShelfAccess &access);

struct RecordingViewer {
    QWidget window;
    QStringList calls;
    int pages = 20;
    editor::ContentsViewerHooks hooks(const ShelfAccess &access);
};

void check_contents_tree(const ContentsShelf &shelf);
void check_level_bar_refuses_changed_rows(const ContentsShelf &shelf);
void check_entry_commands(const ContentsShelf &shelf);
void check_navigation(const ContentsShelf &shelf);
void check_bulk_import(const ContentsShelf &shelf);

} // namespace eklo::book::testing
