#pragma once
// The PDF viewer's page operations without a window: splitting two-page spreads, booklet sorting,
// reordering, merging, inserting and deleting pages, the blank page, and the standard save.
//
// Sources are opened through a PdfOpener (the window's asks for passwords), all in the MuPDF
// context of the first one so pages can be copied between them; the documents an operation opens
// are closed when it ends, the new document first, then the sources in reverse order of opening.
// No operation writes a file it reads.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace eklo::book::pdf_viewer {

// Opens `path` in the context of `sharing` (nullptr: a context of its own), asking for a password
// when the file needs one; nullptr when the user cancelled. Library errors pass to the caller.
using PdfOpener = std::function<std::unique_ptr<MuPdfDocument>(const QString &path, const MuPdfDocument *sharing)>;
// Opens without asking: a file that needs a password fails with RuntimeError.
PdfOpener plain_pdf_opener();

// The standard save: the whole document with unused objects dropped and the cross-reference table
// compacted (equal objects are not merged: every page stays an object of its own) and Deflate
// streams, its encryption unchanged (a new document has none). It is written to a unique temporary
// file beside the output and renamed over the output only when complete: a failure leaves what
// stood at the output as it was, and no temporary file.
void _save_pdf_doc_as(MuPdfDocument &document, const QString &output_path);
// The first step alone: the document saved as above into a unique temporary file beside the output,
// whose name is returned (the caller renames or removes it).
QString save_pdf_doc_beside(MuPdfDocument &document, const QString &output_path);
// Any file so: `write` fills a unique temporary file beside the output (with the output's
// extension), which is then renamed over the output. A failure of either step leaves what stood at
// the output as it was, and no temporary file.
void write_file_in_place(const QString &output_path, const std::function<void(const QString &temporary)> &write);
// The first step alone, as save_pdf_doc_beside.
QString write_beside(const QString &output_path, const std::function<void(const QString &temporary)> &write);

// --- documents in memory (new ones are created in the source's context)

// Each page cut at the middle of its displayed width into two pages, left then right (right then
// left with right_first), each half shown clipped and still vector: 2N pages.
std::unique_ptr<MuPdfDocument> split_vertical_spreads(const MuPdfDocument &source, bool right_first = false);
// Page k of the result is page order[k] of the source; ValueError "Internal page order is invalid."
// unless order is a permutation of the source's pages.
std::unique_ptr<MuPdfDocument> reordered_document(const MuPdfDocument &source, const QList<int> &order);
// All pages of each source in turn.
std::unique_ptr<MuPdfDocument> merged_document(const QList<const MuPdfDocument *> &sources);
// All pages of `other` inserted into `base` so that its first page becomes page `position`
// (1-based; page_count + 1 appends).
void insert_document_pages(MuPdfDocument &base, const MuPdfDocument &other, int position);
// Deletes the 1-based pages, highest first; ValueError "Cannot delete all pages." for N or more.
void delete_document_pages(MuPdfDocument &document, const std::set<int> &pages);
// The size of a blank page inserted at `position` (1-based): that of the page it comes before, of
// the last page when appended, 595 x 842 points in a document without pages.
QSizeF blank_page_size(const MuPdfDocument &document, int position);
void insert_blank_page(MuPdfDocument &document, int position);

// --- file operations: false when a password prompt was cancelled (nothing written). Every one
// first refuses an output that names a source (_ensure_new_output_path).

bool split_vertical_pdf(const QString &source, const QString &output, bool right_first, const PdfOpener &open);
// ValueError for page counts the layout cannot sort (booklet_page_order).
bool sort_booklet_pdf(const QString &source, const QString &output, const QString &layout, const PdfOpener &open);
// Split into a unique temporary file beside the output, then sorted into the output; the temporary
// file is removed in every case.
bool split_and_sort_booklet_pdf(const QString &source, const QString &output, bool right_first, const QString &layout,
                                const PdfOpener &open);
bool save_reordered_pdf(const QString &source, const QString &output, const QList<int> &order, const PdfOpener &open);
// When the output is compared with the sources: before any is opened (no password asked for an
// output that would be refused), or only once all are open, so that a source the library cannot
// open is reported first.
enum class OutputCheck { BeforeOpening, AfterOpening };
// The files in order; every source is opened before anything is written.
bool merge_pdf_files(const QStringList &sources, const QString &output, const PdfOpener &open,
                     OutputCheck check = OutputCheck::BeforeOpening);

} // namespace eklo::book::pdf_viewer
