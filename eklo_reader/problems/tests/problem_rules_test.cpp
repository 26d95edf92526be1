/*
 * Checks the rules that read stored settings, choose where solving starts, draw a training set,
 * word the summary and pick the visible part of the board. Book supplies small made-up catalogues
 * together with a status lookup, so most rules run without stored progress; the summary test
 * records into a real store in a temporary directory.
 */
#include "eklo_reader/problems/problem_rules.h"

#include "eklo_reader/problems/progress.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

// Problems 1..n on pages 10, 20, 30, ... with the given statuses ("" for not tried).
struct Book {
    BookProblems problems;
    QMap<int, QString> statuses;
    explicit Book(const QStringList &status_list) {
        for (int i = 0; i < status_list.size(); ++i) {
            Problem p;
            p.diagram_id = 100 + i;
            p.number = i + 1;
            p.page = 10 * (i + 1);
            p.position = 1;
            // The map holds the list index, so it must be filled before the append or with the
            // same i, as here.
            problems.by_diagram.insert(p.diagram_id, i);
            problems.problems << p;
            if (!status_list[i].isEmpty()) statuses.insert(p.diagram_id, status_list[i]);
        }
    }
    StatusOf status() const {
        // The callback captures this and reads statuses when called, so the Book must outlive it.
        return [this](const Problem &p) -> std::optional<QString> {
            if (!statuses.contains(p.diagram_id)) return std::nullopt;
            return statuses.value(p.diagram_id);
        };
    }
};

QMap<QString, int> counts(const QList<Problem> &set, const Book &book) {
    QMap<QString, int> out;
    // Untried problems count as "new", and a status that does not occur gets no entry, so the maps
    // compare exactly.
    for (const Problem &p : set) ++out[book.statuses.value(p.diagram_id, "new")];
    return out;
}

} // namespace

TEST(ProblemRules, StoredSettings) {
    // Numbers below 1 are raised to 1, while text that is no number, a fraction or a missing value
    // gives the default.
    EXPECT_EQ(setting_count(QJsonValue("0"), 3), 1);
    EXPECT_EQ(setting_count(QJsonValue(-5), 3), 1);
    EXPECT_EQ(setting_count(QJsonValue("abc"), 3), 3);
    EXPECT_EQ(setting_count(QJsonValue(2.5), 3), 3);
    EXPECT_EQ(setting_count(QJsonValue(" 7 "), 3), 7);
    EXPECT_EQ(setting_count(QJsonValue(), 10), 10);
    EXPECT_TRUE(setting_flag(QJsonValue(" ON "), false));
    EXPECT_FALSE(setting_flag(QJsonValue("off"), true));
    EXPECT_FALSE(setting_flag(QJsonValue(false), true));
    EXPECT_TRUE(setting_flag(QJsonValue(), true));
}

TEST(ProblemRules, SolvingFromAPageStartsAtTheFirstOpenProblemFromThere) {
    Book book({"solved", "", "failed", "solved"}); // pages 10, 20, 30, 40
    // The choice falls back in steps: the first untried from the page on, the first from there,
    // the first untried in the book, then the book's first.
    const auto start = [&](int page) { return start_problem(book.problems, page, book.status())->number; };
    EXPECT_EQ(start(15), 2);
    EXPECT_EQ(start(25), 3); // the first from there, though tried
    EXPECT_EQ(start(50), 2); // nothing from there: the first not tried
    EXPECT_EQ(start(0), 2);
    Book all_done({"solved", "shown"});
    EXPECT_EQ(start_problem(all_done.problems, 50, all_done.status())->number, 1);
    EXPECT_FALSE(start_problem(BookProblems{}, 1, book.status()));
}

TEST(ProblemRules, TrainingSetsTakeHalfToDoAgainThenNewOnes) {
    std::mt19937 random(3);
    struct Case {
        int failed, fresh, solved, size;
        // For size 10 the failed share is 5. With 3 failed, new ones fill the other 7. With 8
        // failed, 5 and the single new one leave 4 places, taken by the other 3 failed and 1
        // solved. For size 1 the half rounds down to 0, so the new one wins.
        QMap<QString, int> expected;
    } cases[] = {
        {3, 20, 5, 10, {{"failed", 3}, {"new", 7}}},
        {8, 1, 5, 10, {{"failed", 8}, {"new", 1}, {"solved", 1}}},
        {2, 1, 1, 1, {{"new", 1}}},
        {1, 0, 2, 10, {{"failed", 1}, {"solved", 2}}},
    };
    for (const Case &c : cases) {
        QStringList statuses;
        for (int i = 0; i < c.failed; ++i) statuses << "failed";
        for (int i = 0; i < c.fresh; ++i) statuses << "";
        for (int i = 0; i < c.solved; ++i) statuses << "solved";
        Book book(statuses);
        const QList<Problem> set = training_set(book.problems, c.size, book.status(), random);
        EXPECT_EQ(counts(set, book), c.expected) << c.failed << "/" << c.fresh << "/" << c.solved;
    }
}

TEST(ProblemRules, SummaryAndSolverView) {
    Book book({"", "", ""});
    QTemporaryDir dir;
    ProblemProgress progress("anna", dir.path());
    // The summary looks results up by book id, so this must equal the 4 passed to record.
    book.problems.book_id = 4;
    progress.record(4, problem_key(book.problems.problems[0]), "solved_after_mistakes", 1);
    progress.record(4, problem_key(book.problems.problems[1]), "shown", 0);
    EXPECT_EQ(summary_text(book.problems, progress),
              "Problems: 1 solved, 0 failed, 1 answer shown, 1 not tried (of 3)");
    EXPECT_EQ(summary_text(BookProblems{}, progress), "");

    // The pair is the first line and the count: 8 - 2 = 6 and 12 + 2 = 14 give 9 lines. A lone
    // stone gets three lines on either side, cut to the board when that is smaller.
    EXPECT_EQ(solver_view_axis(8, 12, 19), std::pair(6, 9));  // columns 6 to 14
    EXPECT_EQ(solver_view_axis(3, 6, 19), std::pair(1, 8));   // rows 1 to 8
    EXPECT_EQ(solver_view_axis(10, 10, 19), std::pair(7, 7)); // a centre stone: 7 to 13
    EXPECT_EQ(solver_view_axis(3, 3, 5), std::pair(1, 5));
    EXPECT_EQ(solver_view_axis(14, 15, 19), std::pair(12, 8)); // within five lines of the edge: to 19
}
