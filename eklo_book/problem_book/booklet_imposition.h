#pragma once
// A4 print files from book PDFs in A4 to A7: an A4 book copied page by page, a smaller one imposed
// as fold-ready booklet sheets (two pages side by side per sheet side, outside in, the spread
// repeated per sheet as the format's print layout says), with optional crop marks.
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::problem_book {

// "A4" to "A7": the first whose sides (either orientation) each lie within the tolerance in points.
std::optional<QString> detect_iso_page_format(double width, double height, double tolerance_points = 5.0);

// The format of the PDF's first page (none for a PDF without pages or of another size); throws
// core::RuntimeError with MuPDF's message when the file cannot be opened.
std::optional<QString> detect_pdf_format(const QString &path);

// The sheet sides of a booklet of n pages, outside in: (left, right) zero-based page indices, -1
// for an empty slot; fronts and backs alternate.
std::vector<std::pair<int, int>> booklet_sheet_sides(int page_count);

// Writes the print file through a unique temporary file beside the output, renamed over it only
// when complete (nothing is left behind on failure); the source is only read. Returns the absolute
// output path. Throws core::ValueError with the refusal's message, core::RuntimeError for MuPDF's.
// Uses a MuPDF context of its own, so it may run on any thread.
QString impose_pdf_on_a4(const QString &source_path, const QString &output_path, bool crop_marks = true);

} // namespace eklo::book::problem_book
