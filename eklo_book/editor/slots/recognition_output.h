#pragma once
// Where the recognised SGF files of a book go: one folder per book, and one file per recognised
// crop named after its book, PDF page and diagram number.
#include <QString>

#include <optional>

namespace eklo::book {

// The text with the characters file names do not allow (and control characters) replaced by "_"
// and blanks and dots trimmed at both ends; `fallback` when nothing is left.
QString file_safe_name(const QString &text, const QString &fallback);

// "<book>-<page, 3 digits>-<diagram number, 2 digits>.sgf". <book> is the book id as text with
// the characters file names do not allow (and control characters) replaced by "_" and blanks and
// dots trimmed at both ends ("Book" when nothing is left), so the name stays inside its folder.
// ValueError "SGF export requires a PDF page and a diagram number starting at 1" below 1.
QString sgf_filename(const QString &book, int page, int index);

// The stored folder (a leading "~" is the user's home folder) when one is set; otherwise
// "Recognition_SGF" beside the PDF, or in the working folder without a PDF path. Nothing is created.
QString recognition_output_dir(const std::optional<QString> &stored_folder, const QString &pdf_path);

// The output folder joined with the SGF file name of (page, diagram number).
QString recognition_sgf_path(const QString &output_dir, const QString &book, int page, int index);

// The editor setting that holds a book's folder.
QString recognition_output_dir_key(qint64 book_id);

} // namespace eklo::book
