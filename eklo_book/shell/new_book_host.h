#pragma once
// The host of the PDF viewer's "Create Eklo Book...": the user prepares a PDF in the viewer, the
// book is made in the active bookshelf for that file and its password, and handed on (the book
// selector takes it as its choice; the PDF viewer program opens it in the book editor).
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/shell/book_list.h"

#include <functional>

class QWidget;

namespace eklo::book {

using NewBookTaken = std::function<void(const BookEntry &book)>;

// The book-creation callback for the viewer: makes the book, remembers it as the last book and
// gives it to `taken`. A failure is shown in the error box "Create Eklo Book" over `parent`
// (while it exists) and nothing is taken.
pdf_viewer::CreateBookCallback book_creation_host(QWidget *parent, NewBookTaken taken);

// Asks for a PDF file and opens it in the viewer ("Manage PDF File") over `parent` with that
// host; nullptr when the user cancelled or the viewer could not open.
pdf_viewer::PDFViewerWindow *open_pdf_for_new_book(QWidget *parent, NewBookTaken taken);

} // namespace eklo::book
