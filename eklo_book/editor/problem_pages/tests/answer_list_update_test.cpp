/*
 * Checks how insert_anchor picks the answer after which a new one goes, using hand-made page
 * answers and no database. Each case lists the occupied positions, the page's capacity and the
 * optional diagram and variation to match.
 */
#include "eklo_book/editor/problem_pages/answer_list_update.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_pages;

namespace {

// Position p gets diagram id 500 + p, so 510 means the answer at position 10. All answers share
// variation 1, which makes a match by variation ambiguous.
QList<PageAnswer> answers_at(const QList<int> &positions) {
    QList<PageAnswer> answers;
    for (int p : positions)
        answers << PageAnswer{1000 + p, 1, 500 + p, QStringLiteral("Problem %1 - solution 1").arg(p), p};
    return answers;
}

} // namespace

TEST(InsertAnchor, TheGapTheMatchOrTheOnlyAnswer) {
    const QList<int> eleven{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
    const QList<int> all_but_first{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const struct {
        const char *what;
        QList<PageAnswer> answers;
        int capacity;
        std::optional<qint64> dia_id;
        std::optional<int> n_var;
        // A 0-based index into `answers`, not a position. With position 7 free, the answer below
        // it is at position 6, index 5; diagram 510 would have given index 8, so the gap rule
        // comes first.
        std::optional<qsizetype> anchor;
    } cases[] = {
        {"one free position: the answer below it", answers_at(eleven), 12, 510, std::nullopt, 5},
        {"the free first position gives no gap rule, the diagram decides", answers_at(all_but_first), 12, 510, {}, 8},
        {"free first position and nothing given: the user chooses",
         answers_at(all_but_first),
         12,
         {},
         {},
         std::nullopt},
        {"two free positions: the diagram decides", answers_at({1, 2, 4}), 5, 504, {}, 2},
        {"no match, one answer on the page", answers_at({3}), 6, 999, {}, 0},
        {"several matches: the user chooses", answers_at({1, 2, 3, 4}), 6, std::nullopt, 1, std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(insert_anchor(c.answers, c.capacity, c.dia_id, c.n_var), c.anchor) << c.what;
}
