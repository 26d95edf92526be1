#include "eklo_book/editor/problem_pages/answer_slot_restore.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_pages;

namespace {

PageLink link(int position, std::array<double, 4> rect = {}, const QString &name = {}) {
    PageLink l;
    l.position = position;
    l.n_var = 1;
    l.rect = rect;
    l.dia_name = name;
    return l;
}

} // namespace

TEST(AnswerSlotRestore, HalvesRoundToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {{10.5, 10}, {11.5, 12}, {10.49, 10}, {10.51, 11}, {-2.5, -2}, {7, 7}};
    for (const auto &[value, rounded] : cases) EXPECT_EQ(round_half_even(value), rounded) << value;
}

TEST(AnswerSlotRestore, FreePositionsAndTheRectangleOfTheGrid) {
    // A 4 x 3 grid: position 5 lies in row 1, column 1.
    const std::vector<PageLink> links = {link(1, {10, 20, 110, 120}), link(2, {130, 20, 230, 120}),
                                         link(4, {10, 140, 110, 240}), link(4, {11, 141, 111, 241}),
                                         link(12, {250, 380, 350, 480})};
    EXPECT_EQ(free_positions(links, 12), (QList<int>{3, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(free_positions(links, 2), QList<int>{});
    // x of position 2 (first of column 1), y of the later link at 4 (first of row 1).
    EXPECT_EQ(rect_from_page(links, 5, 3), (std::array<double, 4>{130, 141, 230, 241}));
    EXPECT_EQ(rect_from_page(links, 3, 3), (std::array<double, 4>{250, 20, 350, 120})); // x of 12, y of 1
    EXPECT_EQ(rect_from_page(links, 8, 3), std::nullopt);                               // row 2 (7 to 9) is empty
    EXPECT_EQ(rect_from_page(links, 9, 3), std::nullopt);
    EXPECT_EQ(rect_from_page({}, 1, 3), std::nullopt);
}

TEST(AnswerSlotRestore, TheOwningProblemIsFoundInThePositionsGroup) {
    const std::vector<PageLink> links = {link(1, {}, "Problem 7 - solution 1"), link(2, {}, "Problem 7 - solution 2"),
                                         link(4, {}, "Diagram 9"), link(5, {}, "problem  12 -SOLUTION 1"),
                                         link(7, {}, "Problem 13")};
    const struct {
        int position, k;
        std::optional<int> sequence;
    } cases[] = {
        {3, 3, 7},
        {6, 3, 12},
        {8, 3, std::nullopt}, // a task name does not count
        {3, 1, std::nullopt}, // one answer per problem: the group is the slot alone
        {3, 2, std::nullopt}, // group 3-4 holds no answer name
        {6, 2, 12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(owning_sequence_number(links, c.position, c.k), c.sequence) << c.position << " k " << c.k;
}

TEST(AnswerSlotRestore, VariationAndAnswerListOfTheRestoredSlot) {
    EXPECT_EQ(slot_variation({2, 5, 7}, 1), 5);
    EXPECT_EQ(slot_variation({2}, 1), 2);
    EXPECT_EQ(slot_variation({}, 2), 3);
    EXPECT_EQ(answers_with_slot({2}, 1, 2), (QList<int>{2, 2}));
    EXPECT_EQ(answers_with_slot({2, 5, 7}, 1, 4), (QList<int>{2, 4, 7}));
    EXPECT_EQ(answers_with_slot({}, 2, 3), (QList<int>{3, 3, 3}));
    const std::vector<PageLink> links = {link(2), link(4), link(9)};
    EXPECT_EQ(nearest_link(links, 3)->position, 2); // a tie goes to the lower position
    EXPECT_EQ(nearest_link(links, 7)->position, 9);
    EXPECT_EQ(nearest_link({}, 3), nullptr);
}
