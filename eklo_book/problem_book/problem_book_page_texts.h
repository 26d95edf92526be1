#pragma once
// The editable page texts of a rendered problem book, per page and language, in the book editor's
// page markup: the title, information, preface, author's and blank pages, and every diagram page
// with one marker line per card ("### @DIAGRAM<slot>:<label>@") followed by the card's text.
#include "eklo_book/problem_book/problem_book_options.h"

#include <map>
#include <utility>
#include <vector>

namespace eklo::book::problem_book {

// Page number -> (language, text) in the book's language order; every text ends with one line break.
using ProblemBookPageTexts = std::map<int, std::vector<std::pair<QString, QString>>>;

// The primary language, the source language when set and different, the second language when set
// and not listed yet.
QStringList problem_book_languages(const ProblemBookOptions &options);

// `options` as rendering left them (book information and blank page texts settled).
ProblemBookPageTexts build_problem_book_page_texts(const std::vector<ProblemSnapshot> &problems,
                                                   const ProblemBookOptions &options, const PdfBuildResult &pdf);

} // namespace eklo::book::problem_book
