#pragma once
// A whole problem book rendered into one PDF: title page, book information, preface and author's
// pages, task and answer cards with vector boards, booklet blank pages.
#include "eklo_book/problem_book/problem_book_pages.h"

namespace eklo::book::problem_book {

// Validates and completes the options in place (the book information text, the blank page
// texts). A failure writes no file and leaves an older one untouched.
PdfBuildResult generate_problem_book_pdf(const std::vector<ProblemSnapshot> &problems, ProblemBookOptions &options,
                                         const QString &output_path);

} // namespace eklo::book::problem_book
