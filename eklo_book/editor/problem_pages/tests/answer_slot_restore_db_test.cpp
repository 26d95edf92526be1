/*
 * Restores a deleted answer slot in a PostgreSQL book and checks the new diagram, its link and the
 * options in the problem links. The page position comes from a chooser callback, which the fixture
 * replaces with a fixed answer while recording the free positions and the capacity it was offered.
 * One test follows a successful restore; the other goes through refusals and a cancelled choice,
 * comparing snapshots to show that nothing was written, and then shrinks the layout to reach the
 * cases of one free slot and of none.
 */
#include "eklo_book/editor/problem_pages/answer_slot_restore.h"
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::problem_pages;

namespace {

class AnswerSlotRestoreDb : public problem_pages::testing::ProblemPageDbTest {
protected:
    int answers = 0;
    QList<int> offered;
    int offered_capacity = 0;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProblemPageDbTest::SetUp());
        answers = page_of("Problem 7 - solution 1");
    }
    // An empty `answer` plays the user cancelling. The recorded values stay from the last call
    // that asked, so a test that expects no question must clear them first.
    ChoosePosition choose(std::optional<int> answer) {
        return [this, answer](const QList<int> &free, int capacity) {
            offered = free;
            offered_capacity = capacity;
            return answer;
        };
    }
    std::optional<RestoredSlot> restore(int page, const ChoosePosition &chooser) {
        return restore_answer_slot(*conn, pg.schema(), book.book_id, page, chooser);
    }
    // The link at position 4 (Problem 8's second answer) taken away, as the user deletes a slot.
    void remove_slot_4() {
        edit("DELETE FROM {b}.page_diagram_links WHERE position_on_page = 4 AND page_id = (SELECT page_id FROM "
             "{b}.book_pages WHERE book_id = {id} AND page_number = ?)",
             {answers});
    }
    // One sorted list of what a restore may write: links, diagrams, options and the book's time
    // stamp. The options go in as an md5 to keep a failure readable.
    QStringList all_rows() {
        return seen(
            sql("SELECT 'link ' || l.link_id || ' ' || l.diagram_id || ' ' || l.position_on_page || ' ' || "
                "coalesce(l.n_var, -1) FROM {b}.page_diagram_links l JOIN {b}.book_pages p USING (page_id) "
                "WHERE p.book_id = {id} UNION ALL SELECT 'diagram ' || diagram_id FROM {b}.book_diagrams "
                "WHERE book_id = {id} UNION ALL SELECT 'options ' || problem_id || ' ' || md5(layout_options::text) "
                "FROM {b}.book_problem_links WHERE book_id = {id} UNION ALL SELECT 'stamp ' || updated_at "
                "FROM {b}.books WHERE book_id = {id} ORDER BY 1"));
    }
};

TEST_F(AnswerSlotRestoreDb, TheMissingAnswerIsStoredWithItsRectangleAndAnswerList) {
    // x from position 2 of its column, y from position 3 of its row.
    const QStringList expected_rect = seen(
        sql("SELECT round(a.x0) || ' ' || round(b.y0) || ' ' || round(a.x1) || ' ' || round(b.y1) FROM "
            "{b}.page_diagram_links a JOIN {b}.page_diagram_links b ON a.page_id = b.page_id JOIN {b}.book_pages "
            "p ON p.page_id = a.page_id WHERE p.book_id = {id} AND p.page_number = ? AND a.position_on_page = 2 "
            "AND b.position_on_page = 3"),
        {answers});
    // The pending list [1, 2] is what gives the restored second answer its variation. The member
    // 7.50 is there because jsonb keeps the trailing zero, so a rewrite through a plain
    // floating-point number would show.
    edit(
        "UPDATE {b}.book_problem_links SET layout_options = layout_options || "
        "'{\"pending_selected_solution_variations\": {\"102\": [1, 2]}, \"extra\": 7.50}'::jsonb WHERE book_id = {id}");
    // Read after the edit and without the two members the restore writes, so the pending list and
    // the extra member are part of what must stay unchanged.
    const QStringList others_before = seen(sql("SELECT problem_id || ' ' || (layout_options - "
                                               "'selected_solution_variations' - 'solution_policy')::text FROM "
                                               "{b}.book_problem_links WHERE book_id = {id} ORDER BY problem_id"));
    const QStringList stamp_before = seen(sql("SELECT updated_at FROM {b}.books WHERE book_id = {id}"));
    remove_slot_4();

    const std::optional<RestoredSlot> slot = restore(answers, choose(4));
    ASSERT_TRUE(slot);
    EXPECT_EQ(offered, (QList<int>{4, 5, 6}));
    EXPECT_EQ(offered_capacity, 6);
    EXPECT_EQ(slot->position, 4);
    EXPECT_EQ(slot->variation, 2); // the pending list's second entry
    EXPECT_EQ(slot->page_number, answers);
    // The join to the diagram "Problem 8" checks that the restored answer carries the same SGF as
    // the task it belongs to.
    EXPECT_EQ(seen(sql("SELECT d.dia_name || '|' || d.diagram_type || '|' || d.board_part || '|' || d.w || '|' || d.h "
                       "|| '|' || l.n_var || '|' || l.x0 || ' ' || l.y0 || ' ' || l.x1 || ' ' || l.y1 || '|' || "
                       "(d.sgf = t.sgf) FROM {b}.book_diagrams d JOIN {b}.page_diagram_links l USING (diagram_id) "
                       "JOIN {b}.book_diagrams t ON t.book_id = d.book_id AND t.dia_name = 'Problem 8' "
                       "WHERE d.diagram_id = ?"),
                   {slot->diagram_id}),
              QStringList{"Problem 8 - solution 2|solution|corner|8|8|2|" + expected_rect.value(0) + "|true"});
    // Both links must hold the selected list, although the restored answer belongs to problem 102
    // alone.
    EXPECT_EQ(seen(sql("SELECT problem_id || ' ' || (layout_options -> 'selected_solution_variations')::text || "
                       "' ' || (layout_options ->> 'solution_policy') FROM {b}.book_problem_links WHERE book_id = {id} "
                       "ORDER BY problem_id")),
              (QStringList{"101 {\"102\": [1, 2]} selected", "102 {\"102\": [1, 2]} selected"}));
    EXPECT_EQ(
        seen(sql("SELECT problem_id || ' ' || (layout_options - 'selected_solution_variations' - "
                 "'solution_policy')::text FROM {b}.book_problem_links WHERE book_id = {id} ORDER BY problem_id")),
        others_before);
    EXPECT_NE(seen(sql("SELECT updated_at FROM {b}.books WHERE book_id = {id}")), stamp_before);
    // The restore has to end its own transaction, so the connection is free for the next user.
    EXPECT_FALSE(conn->in_transaction());
}

TEST_F(AnswerSlotRestoreDb, RefusalsAndACancelledPromptStoreNothing) {
    const int tasks = page_of("Problem 7");
    remove_slot_4();
    const QStringList before = all_rows();
    // Position 5 has no standard rectangle because its row holds positions 5 and 6, both free, and
    // so no link gives the y range. Position 3 shows that the chooser's answer is checked even
    // though it was not among the free ones offered.
    const struct {
        const char *what;
        int page;
        std::optional<int> answer;
        const char *message; // nullptr: cancelled without a message
    } cases[] = {
        {"a task page", tasks, 1,
         "For generated books, Add Diagram currently restores answer slots. Add new problems to the saved "
         "draft/list instead."},
        {"a page without links", 1, 1, "This page has no Problem Book diagram layout to extend."},
        {"an occupied position", answers, 3, "Position 3 is already occupied."},
        {"no standard rectangle", answers, 5, "Could not determine the standard rectangle for this slot."},
        {"cancelled", answers, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        try {
            EXPECT_EQ(restore(c.page, choose(c.answer)), std::nullopt) << c.what;
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            // In the other direction, an unexpected error in the cancelled case fails against the
            // empty text in the handler.
            EXPECT_EQ(c.message, nullptr) << c.what;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message ? c.message : "")) << c.what;
        }
        EXPECT_EQ(all_rows(), before) << c.what;
        EXPECT_FALSE(conn->in_transaction()) << c.what;
    }

    // One answer per problem: the group of a slot is the slot alone, which is free.
    edit("UPDATE {b}.book_problem_links SET layout_options = layout_options || "
         "'{\"fixed_solutions\": 1}'::jsonb WHERE book_id = {id}");
    const QStringList one_answer = all_rows();
    try {
        restore(answers, choose(4));
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Could not identify the problem belonging to this answer slot."));
    }
    EXPECT_EQ(all_rows(), one_answer);

    // Two rows and two columns leave four positions, of which 1 to 3 are taken. With two answers
    // per problem, position 4 again has a neighbour, position 3, that tells which problem it
    // belongs to.
    edit("UPDATE {b}.book_problem_links SET layout_options = layout_options || "
         "'{\"solution_rows\": 2, \"solution_columns\": 2, \"fixed_solutions\": 2}'::jsonb WHERE book_id = {id}");
    offered.clear();
    // The chooser would answer 1, which is occupied, so getting 4 shows that it was not asked.
    // value_or turns an empty result into a failed comparison instead of reading an empty
    // optional.
    EXPECT_EQ(restore(answers, choose(1)).value_or(RestoredSlot{}).position, 4); // the one free slot: no prompt
    EXPECT_TRUE(offered.isEmpty());
    try {
        // The restore above filled the last slot, so the same call now finds the page full.
        restore(answers, choose(1));
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("The current 2 x 2 page layout has no free slots."));
    }

    QTemporaryDir dir;
    // No book tables are created in this database, so the expected message requires the kind of
    // database to be checked before the book is read.
    auto sqlite = Connection::open_sqlite(dir.filePath("books.db"), {5.0, false, true});
    try {
        restore_answer_slot(*sqlite, "", book.book_id, answers, choose(1));
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Add Diagram is currently available for PostgreSQL Problem Books."));
    }
    sqlite->close();
}

} // namespace
