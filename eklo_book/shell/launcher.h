#pragma once
// The entry of the book editor: reopen the last book or let the user choose one, and open the
// chosen book as a main window.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/shell/book_list.h"

#include <functional>
#include <optional>

class QWidget;

namespace eklo::book {

// Reopens the last book when asked and found, else shows the selector, and opens the book text
// window when asked (or left open last time); without a master it waits until the last main
// window it opened (a book chosen with "Open Book..." included) has closed. The window, or
// nullptr when no book was opened.
BookViewer *launch_book_editor(QWidget *master = nullptr, bool open_text_window = false, bool open_last = true);
// The selector preselecting the last book; the chosen book opened over viewer_parent (else master).
BookViewer *select_and_open_book(QWidget *master = nullptr, QWidget *viewer_parent = nullptr);
// One book entry as a main window; nullptr (after telling the user why) when it cannot be opened.
// A PDF kept in the database is written to a private temporary file removed with the window.
BookViewer *_open_book_tuple(QWidget *parent, const std::optional<BookEntry> &book);

// How the launcher lets the user choose a book: by default the modal BookSelector (tests put a
// scripted choice here).
using BookChooser = std::function<std::optional<BookEntry>(QWidget *parent, std::optional<qint64> initial_book_id)>;
BookChooser &book_chooser();

} // namespace eklo::book
