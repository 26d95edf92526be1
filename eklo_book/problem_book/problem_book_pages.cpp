/*
 * Decides which page holds what before anything is drawn. The options are validated, front pages
 * are added, and the problems become numbered items that are dealt into pages of fixed capacity:
 * either all tasks and then all answers, or each page of tasks followed directly by its answers.
 * Pages appends to one shared plan and derives page numbers from its length, so the order of calls
 * is the order of the book. Cards point into the caller's problem vector, which must outlive the
 * plan.
 */
#include "eklo_book/problem_book/problem_book_pages.h"

#include "eklo_core/errors.h"

#include <QHash>

namespace eklo::book::problem_book {

namespace {

// A card that has no page or slot yet. Tasks carry no path and variation 0; answers repeat the
// sequence number of their task.
struct Item {
    const ProblemSnapshot *problem;
    int sequence;
    std::optional<VariationPath> path;
    int variation;
};

class Pages {
public:
    explicit Pages(BookPagePlan &plan) : plan_(plan) {}

    // Numbers follow the position in the plan, so pages may only be appended; inserting one
    // earlier would make the stored numbers wrong.
    int next() const { return static_cast<int>(plan_.pages.size()) + 1; }

    int add(BookPageKind kind, bool shows_number = true) {
        plan_.pages.push_back({kind, next(), shows_number, {}});
        return plan_.pages.back().number;
    }

    // The pages of one collection of cards; the number of its first page, also when it is empty.
    int collection(const std::vector<Item> &items, BookPageKind kind, int capacity) {
        // With no items no page is added, and the returned number belongs to whatever page is
        // added next.
        const int first = next();
        QHash<const ProblemSnapshot *, int> ordinals;
        for (size_t i = 0; i < items.size(); ++i) {
            // With capacity 4, items 0 to 3 take slots 1 to 4 of one page, and item 4 opens the
            // next page at slot 1. The capacity must be above zero, as it is a divisor.
            if (i % capacity == 0) add(kind);
            const Item &item = items[i];
            // Counts the answers of each problem from 1. The count lives for one call only, so all
            // answers of a problem must arrive in the same call, as answers_of ensures.
            const int solution = kind == BookPageKind::Solutions ? ++ordinals[item.problem] : 0;
            plan_.pages.back().cards.push_back(
                {item.problem, item.sequence, item.path, item.variation, solution, static_cast<int>(i % capacity) + 1});
        }
        return first;
    }

private:
    BookPagePlan &plan_;
};

// Keeps task order, with the slots of each problem in the order solution_paths gives them. Its
// errors for unusable answer choices pass through and stop the planning.
std::vector<Item> answers_of(const std::vector<Item> &tasks, const ProblemBookOptions &options) {
    std::vector<Item> out;
    for (const Item &task : tasks) {
        for (const SolutionSlot &slot : solution_paths(*task.problem, options))
            out.push_back({task.problem, task.sequence, slot.path, slot.variation_number});
    }
    return out;
}

} // namespace

BookPagePlan plan_problem_book_pages(const std::vector<ProblemSnapshot> &problems, ProblemBookOptions &options) {
    options.validate();
    if (problems.empty()) throw core::ValueError(QStringLiteral("At least one problem is required."));
    BookPagePlan plan;
    Pages pages(plan);
    pages.add(BookPageKind::Title, false);
    plan.book_info_page = pages.add(BookPageKind::BookInfo);
    if (options.preface_enabled) plan.preface_page = pages.add(BookPageKind::Preface);
    if (options.author_page_enabled) plan.author_page = pages.add(BookPageKind::AuthorPage);

    std::vector<Item> tasks;
    for (size_t i = 0; i < problems.size(); ++i)
        tasks.push_back({&problems[i], options.start_number + static_cast<int>(i), std::nullopt, 0});
    const auto [task_rows, task_columns] = options.grid_for(QStringLiteral("tasks"));
    const auto [answer_rows, answer_columns] = options.grid_for(QStringLiteral("solutions"));
    const int task_capacity = task_rows * task_columns, answer_capacity = answer_rows * answer_columns;
    if (options.answer_placement == QStringLiteral("after_book")) {
        plan.tasks_start_page = pages.collection(tasks, BookPageKind::Tasks, task_capacity);
        plan.solutions_start_page = pages.collection(answers_of(tasks, options), BookPageKind::Solutions,
                                                     answer_capacity);
    } else {
        plan.tasks_start_page = pages.next();
        // Ten tasks at capacity 4 give chunks of 4, 4 and 2. Each chunk fills one task page, and
        // its answers start on a new page right after it.
        for (size_t start = 0; start < tasks.size(); start += task_capacity) {
            const std::vector<Item> chunk(
                tasks.begin() + static_cast<std::ptrdiff_t>(start),
                tasks.begin() + static_cast<std::ptrdiff_t>(std::min(tasks.size(), start + task_capacity)));
            pages.collection(chunk, BookPageKind::Tasks, task_capacity);
            const int answers = pages.collection(answers_of(chunk, options), BookPageKind::Solutions, answer_capacity);
            // Answers begin once per chunk here; only the first of these pages is recorded as the
            // start.
            if (start == 0) plan.solutions_start_page = answers;
        }
    }
    // Ten pages need 2 more to reach 12. The outer remainder turns the 4 that a book of 12 pages
    // would yield into 0.
    const int missing = options.pad_for_booklet && options.page_format != QStringLiteral("A4")
                            ? (4 - static_cast<int>(plan.pages.size()) % 4) % 4
                            : 0;
    // Cut or filled with empty strings to exactly the number of blank pages, so that the renderer
    // and the page texts can both look a text up by the page's ordinal among them.
    QStringList texts = options.booklet_blank_page_texts.mid(0, missing);
    while (texts.size() < missing) texts << QString();
    options.booklet_blank_page_texts = texts;
    for (int i = 0; i < missing; ++i) plan.booklet_blank_pages.push_back(pages.add(BookPageKind::BookletBlank, false));
    return plan;
}

} // namespace eklo::book::problem_book
