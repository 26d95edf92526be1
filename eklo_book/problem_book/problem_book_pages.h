#pragma once
// The pages of a problem book in order, before anything is drawn: the title, book information,
// preface and author's pages, task and answer pages with the card in every slot, and the blank
// pages that bring a small-format book to a multiple of four pages.
#include "eklo_book/problem_book/problem_book_plan.h"

namespace eklo::book::problem_book {

enum class BookPageKind { Title, BookInfo, Preface, AuthorPage, Tasks, Solutions, BookletBlank };

struct CardSlot {
    const ProblemSnapshot *problem = nullptr;
    int sequence_number = 0;
    std::optional<VariationPath> path; // none for a task
    int variation_number = 0;          // 0 for a task
    int solution_number = 0;           // the answer's ordinal within its problem, from 1
    int position_on_page = 1;
};

struct BookPage {
    BookPageKind kind = BookPageKind::Title;
    int number = 1;
    bool shows_number = true;
    std::vector<CardSlot> cards;
};

struct BookPagePlan {
    std::vector<BookPage> pages;
    std::optional<int> tasks_start_page;
    std::optional<int> solutions_start_page;
    std::optional<int> book_info_page;
    std::optional<int> preface_page;
    std::optional<int> author_page;
    std::vector<int> booklet_blank_pages;
};

// Validates the options first; core::ValueError "At least one problem is required." for none,
// and the errors of answer selection. Fills `booklet_blank_page_texts` to the blank pages added.
BookPagePlan plan_problem_book_pages(const std::vector<ProblemSnapshot> &problems, ProblemBookOptions &options);

} // namespace eklo::book::problem_book
