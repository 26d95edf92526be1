#pragma once
// The two answer edits of a generated problem book (PostgreSQL): one answer slot's variation and
// board window changed in place, and a further answer of a problem inserted after a chosen one
// into the saved answer lists (the rebuild then moves every later answer). Each write runs in one
// transaction under the book's advisory lock, reads what it changes again there, and sets the
// book's revision stamp.
#include "eklo_book/db/connection.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace eklo::book::problem_pages {

struct AnswerSlot {
    qint64 link_id = 0;
    int n_var = 0;
    qint64 diagram_id = 0;
    QString sgf;
    std::optional<QString> board_part;
    std::optional<int> w, h;
    QString dia_name;
    std::array<double, 4> rect{};
    int position = 0;
};

// The first answer link (n_var above 0) of the page, narrowed to the position when given, else to
// the diagram when given, and to `n_var` when given; by position, then link.
std::optional<AnswerSlot> read_answer_slot(Connection &conn, const QString &schema, qint64 book_id, int page,
                                           std::optional<int> position, std::optional<qint64> dia_id,
                                           std::optional<int> n_var);

struct AnswerArea {
    int variation = 1;
    QString area; // "corner", "side", "full_board"
    int width = 8, height = 8;
};

struct StoredAnswerArea {
    int old_variation = 0, new_variation = 0;
    bool changed() const { return old_variation != new_variation; }
};

// Called under the lock with the stored and the chosen variation when they differ; false keeps
// everything as it was.
using ConfirmVariationChange = std::function<bool(int old_variation, int new_variation)>;

// The slot at page and position set to the chosen variation and window, the problem's answer list
// and the answer's window in the options of every problem link of the book, the stamp; committed.
// ValueError "Answer slot <page>-<position> no longer exists. Refresh the page and try again." when
// the slot went meanwhile. Nothing (rolled back) when `confirm` says no.
std::optional<StoredAnswerArea> store_answer_area(Connection &conn, const QString &schema, qint64 book_id, int page,
                                                  int position, const AnswerArea &choice,
                                                  const ConfirmVariationChange &confirm = {});

struct PageAnswer {
    qint64 link_id = 0;
    int n_var = 0;
    qint64 diagram_id = 0;
    QString dia_name;
    int position = 0;
    bool operator==(const PageAnswer &) const = default;
};

// The page's links to diagrams of type "solution", by position and link.
QList<PageAnswer> read_page_answers(Connection &conn, const QString &schema, qint64 book_id, int page);

// The answer to insert after without asking: the answer below the page's one free position (of 1
// to capacity), else the one answer matching the diagram and variation given, else the page's only
// answer; nothing when the user must choose.
std::optional<qsizetype> insert_anchor(const QList<PageAnswer> &answers, int capacity, std::optional<qint64> dia_id,
                                       std::optional<int> n_var);

struct AnswerInsertPlan {
    qint64 problem_id = 0;
    int sequence = 0;
    QString sgf;                // the problem's task SGF
    QList<int> answers;         // the problem's answer list as read
    QList<qint64> answer_links; // its answer links in the book, by page, position and link
    int after_index = 0;
    int variation_count = 0; // root-to-leaf variations of the SGF, at most 51
    int initial_variation = 1;
    problem_book::DiagramSettings initial_settings;
    QString answer_placement;
};

// What inserting after `current` means for its problem; `options` and `problems` as the book's
// definition loads them. ValueError "Could not identify the problem for the selected answer.",
// "Problem <n> is not linked to this book.", "The selected answer is no longer in the generated
// layout.", "The selected answer slot does not match the saved answer list."
AnswerInsertPlan plan_answer_insert(Connection &conn, const QString &schema, qint64 book_id,
                                    const std::vector<problem_book::ProblemSnapshot> &problems,
                                    const problem_book::ProblemBookOptions &options, const PageAnswer &current,
                                    std::optional<int> initial_n_var);

// The new list (the chosen variation right after the anchor) saved as the problem's selected and
// pending lists, the answer's window as pending, in every problem link of the book; the stamp;
// committed. The list and the answer links are read again under the lock: a change since the plan
// refuses with ValueError "The answer list changed meanwhile. Try again." and writes nothing.
QList<int> store_answer_insert(Connection &conn, const QString &schema, qint64 book_id, const AnswerInsertPlan &plan,
                               const AnswerArea &choice);

} // namespace eklo::book::problem_pages
