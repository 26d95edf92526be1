/*
 * Builds a book's problem catalogue from hand-written link rows and checks what is kept, how it is
 * numbered and how it is looked up. The link helper makes one row as a variant map,
 * BookProblems::build joins question and answer rows by diagram, and the result is queried by
 * diagram, by link and by index. Two smaller tests cover move detection in SGF text and a
 * catalogue asked for with no source.
 */
#include "eklo_reader/problems/catalog.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

const QString MOVE = QStringLiteral("(;SZ[19]AB[dd];B[cc])");
const QString SETUP = QStringLiteral("(;SZ[19]AB[dd]AW[ee])");

QVariantMap link(int page, QVariant position, int diagram, QVariant n_var, const QString &sgf = MOVE, bool box = true) {
    QVariantMap l{{"page", page}, {"position", position}, {"diagram_id", diagram}, {"n_var", n_var}, {"sgf", sgf}};
    // Without the four corners the built problem has an empty rect, which the checks on diagram 5
    // rely on.
    if (box) {
        l.insert({{"x0", 10.0}, {"y0", 20.0}, {"x1", 110.0}, {"y1", 120.0}});
    }
    return l;
}

} // namespace

TEST(ProblemCatalogue, BuildsProblemsFromQuestionAndAnswerLinks) {
    const QList<QVariantMap> links{
        link(10, 1, 7, 0),        // question of 7
        link(10, 2, 8, 0, SETUP), // setup only: no problem
        link(11, 1, 9, 1),        // answer without a question: no problem
        link(12, 1, 7, 1),        // answers of 7, before and after
        link(12, 2, 8, 1, SETUP),   link(20, QVariant(), 5, QVariant(), MOVE, false), // no position, no view, no box
        link(20, QVariant(), 6, 0), link(30, 1, 7, 2),
        link(40, 3, 7, 0), // 7 again with view 0
        link(41, 1, 5, 1),          link(41, 2, 6, 1),
    };
    // Diagrams 7, 5 and 6 remain, numbered by page and, on page 20, by row order. The later view-0
    // row on page 40 neither adds a problem nor moves 7 away from page 10.
    const BookProblems book = BookProblems::build(3, links);
    ASSERT_EQ(book.size(), 3);
    EXPECT_TRUE(book);
    const Problem *p = book.problem(7);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->number, 1);
    EXPECT_EQ(p->page, 10);
    EXPECT_EQ(p->label(), "p. 10 #1");
    EXPECT_EQ(p->answer_pages(), (QList<int>{12, 30}));
    EXPECT_EQ(p->rect, QRectF(QPointF(10, 20), QPointF(110, 120)));
    EXPECT_EQ(p->answers.size(), 2);
    EXPECT_TRUE(book.is_problem_link(7, 0));
    // An id given as text and a null view match like 7 and 0.
    EXPECT_TRUE(book.is_problem_link("7", QVariant())); // the second view-0 link counts too
    EXPECT_TRUE(book.is_answer_link(7, 2));
    EXPECT_FALSE(book.is_problem_link(8, 0));
    EXPECT_FALSE(book.is_answer_link(9, 1));
    EXPECT_EQ(book.problem("x"), nullptr);

    const Problem *a = book.problem(5);
    const Problem *b = book.problem(6);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->number, 2);
    EXPECT_EQ(b->number, 3);
    EXPECT_EQ(a->position, 0);
    EXPECT_FALSE(a->rect);
    // Both lack a position on page 20, so the rank is what tells them apart.
    EXPECT_EQ(std::pair(a->unplaced_rank, b->unplaced_rank), std::pair(1, 2));
    // The index counts from zero, so number 3 is at 2.
    EXPECT_EQ(book.index_of(*b), 2);
}

TEST(ProblemCatalogue, OnlyMovesOnTheBoardMakeAProblem) {
    struct Case {
        const char *sgf;
        bool problem;
    } cases[] = {
        {"(;SZ[19];B[cc])", true},      {"(;SZ[19]AB[aa](;W[ss]))", true},
        {"(;C[text]  B[dd])", true}, // after a comment's closing bracket
        {"(;SZ[19]\n;\n W[ab])", true}, {"(;SZ[19];B[tt])", false},
        {"(;SZ[19];B[])", false},       {"(;SZ[19];B[CC])", false},
        {"(;SZ[19];b[cc])", false},     {"(;SZ[19]AB[cc])", false},
    };
    // On 19 lines the coordinates run from a to s, so tt and an empty value are no board moves.
    // AB[cc] contains the text B[cc], yet it is a setup property and must not match.
    for (const Case &c : cases) EXPECT_EQ(sgf_has_move(QString::fromUtf8(c.sgf)), c.problem) << c.sgf;
}

TEST(ProblemCatalogue, WithoutASourceTheCatalogueIsEmpty) {
    // Even with a null source the returned pointer can be dereferenced; the catalogue converts to
    // false because it is empty.
    EXPECT_FALSE(*book_problems(nullptr, 4));
    EXPECT_EQ(book_problems(nullptr, 4)->book_id, 4);
    EXPECT_EQ(book_problems(nullptr, std::nullopt)->book_id, 0);
}
