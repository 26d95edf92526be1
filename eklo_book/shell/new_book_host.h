#pragma once
// The host of the PDF viewer's "Create Eklo Book..." and of the selector's "New Book from PDF...":
// the book is made in the active bookshelf for the PDF and its password, and handed on (the book
// selector takes it as its choice; the PDF viewer program opens it in the book editor).
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/shell/book_list.h"

#include <functional>

class QWidget;

namespace eklo::book {

using NewBookTaken = std::function<void(const BookEntry &book)>;

// Whether there is a bookshelf for a new book, making one the active profile when the user has
// none: `default_shelf` when that file exists (the suite's sample bookshelf), else a bookshelf file
// the user picks. An active profile that the profile file lacks is named in an error box, as is
// the missing bookshelf when the user picked none; false then.
bool ensure_bookshelf_for_new_book(QWidget *parent, const QString &default_shelf = {});

// The book-creation callback: makes sure of a bookshelf (above), makes the book, remembers it as
// the last book and gives it to `taken`; true then. A failure is shown in the error box "Create
// Eklo Book" over `parent` (while it exists), nothing is taken and the result is false.
pdf_viewer::CreateBookCallback book_creation_host(QWidget *parent, NewBookTaken taken,
                                                  const QString &default_shelf = {});

// Asks for a PDF file and makes the book for it at once with that host; false when the user
// cancelled or the book could not be made (and was told so).
bool new_book_from_pdf(QWidget *parent, NewBookTaken taken, const QString &default_shelf = {});

} // namespace eklo::book
