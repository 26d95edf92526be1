// The answer edits of a generated book from the main window, on the test server: the answer dialog
// answered by the test, the boxes scripted.
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

// Stands in for the viewer with the answer dialog replaced: the override notes what it was asked
// and returns a prepared choice at once, so no modal window blocks the test.
class AnswerViewer : public BookViewer {
public:
    using BookViewer::_insert_answer_diagram_after_current;
    using BookViewer::_on_close;
    using BookViewer::_open_answer_board_area;
    using BookViewer::_problem_book_rebuild;
    using BookViewer::BookViewer;

    struct Asked {
        QString sgf;
        int n_var;
        QString board_part;
        int width, height;
    };
    // Its size shows how often the dialog was reached, which is how the tests tell a refusal
    // before the dialog from one after it.
    QList<Asked> asked;
    // Returned for every question until a test changes it, so a repeated call meets the same
    // choice.
    std::optional<AnswerAreaChoice> answer;

    std::optional<AnswerAreaChoice> _ask_answer_board_area(const QString &sgf, int n_var, const QString &board_part,
                                                           int width, int height, std::function<void(int)>) override {
        asked << Asked{sgf, n_var, board_part, width, height};
        return answer;
    }
};

// Opens a viewer on the generated book of the base fixture, standing on the page of the first
// solution to problem 7.
class AnswerAreaViewer : public problem_pages::testing::ProblemPageDbTest {
protected:
    eklo::book::testing::TemporaryDataHome home;
    std::unique_ptr<AnswerViewer> viewer;
    ScriptedDialogs boxes;
    int answers_page = 0;

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the wrapper stops
        // this one too, before it uses a book that was not built.
        ASSERT_NO_FATAL_FAILURE(ProblemPageDbTest::SetUp());
        // Must come before the viewer is constructed, so that it works on the test server's
        // database.
        eklo::book::testing::activate_profile(home, pg.config());
        viewer = std::make_unique<AnswerViewer>(nullptr, book.pdf.path, std::nullopt, book.book_id,
                                                out.filePath("book_editor_config.json"));
        ASSERT_TRUE(viewer->opened());
        answers_page = page_of("Problem 7 - solution 1");
        // Page numbers count from 1 and the viewer's index from 0.
        viewer->current_page_index = answers_page - 1;
    }
    void TearDown() override {
        // The viewer is null when SetUp stopped early, and the base TearDown must still run.
        if (viewer) {
            // A running rebuild reports its end through the event loop, so events are processed
            // while waiting. The wait is bounded: 3000 rounds with a 5 ms sleep each take at least
            // 15 seconds, after which the teardown goes on regardless.
            for (int i = 0; i < 3000 && viewer->_problem_book_rebuild.running(); ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(5);
            }
            // The viewer is closed and deleted before the base fixture takes down what it works
            // on.
            viewer->_on_close();
            viewer.reset();
        }
        ProblemPageDbTest::TearDown();
    }
    // Reads one slot of the answers page as "variation part width height", for example "2 corner 9
    // 9". A slot that is gone gives an empty string.
    QString slot_row(int position) {
        return seen(sql("SELECT l.n_var || ' ' || d.board_part || ' ' || d.w || ' ' || d.h FROM "
                        "{b}.page_diagram_links l JOIN {b}.book_pages p USING (page_id) JOIN {b}.book_diagrams d "
                        "USING (diagram_id) WHERE p.book_id = {id} AND p.page_number = ? AND l.position_on_page = ?"),
                    {answers_page, position})
            .value(0);
    }
};

TEST_F(AnswerAreaViewer, AProblemSlotIsRefusedBeforeAnyConnection) {
    boxes.expect(DialogCall::Info, "Answer / Board Area");
    viewer->_open_answer_board_area(1, 0);
    EXPECT_EQ(boxes.calls().back().message, "This is a problem page. Select an answer page first.");
    // The refusal comes ahead of the answer dialog, which was never asked.
    EXPECT_TRUE(viewer->asked.isEmpty());
}

TEST_F(AnswerAreaViewer, TheChosenVariationAndWindowAreStoredAsTheViewOptionsSay) {
    const QString first = slot_row(1);
    // The variation is the first word of the row. The other one is picked to differ from it: 2
    // when the slot shows 1, otherwise 1.
    const int old_var = first.section(' ', 0, 0).toInt();
    const int other = old_var == 1 ? 2 : 1;

    // a new size only: no question, no variation notice
    viewer->update_pdf_after_diagram_save_var.set(false);
    // Keeps the variation and changes only the window. The choice "full_board" is stored as
    // "full", as the row below shows.
    viewer->answer = AnswerAreaChoice{old_var, "full_board", 19, 19};
    viewer->_open_answer_board_area();
    ASSERT_EQ(viewer->asked.size(), 1);
    EXPECT_EQ(viewer->asked[0].n_var, old_var);
    EXPECT_EQ(slot_row(1), QStringLiteral("%1 full 19 19").arg(old_var));
    EXPECT_TRUE(boxes.calls().empty()) << "nothing redrawn and no warning with the PDF option off";

    // another variation with the question on: No stores nothing
    viewer->answer = AnswerAreaChoice{other, "corner", 9, 9};
    boxes.expect(DialogCall::YesNo, "Change Answer Variation").answer_with(false);
    viewer->_open_answer_board_area();
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Change this answer link from Var %1 to Var %2?").arg(old_var).arg(other));
    // Saying No also discards the new window: the corner of 9 by 9 chosen together with the
    // variation is not stored on its own.
    EXPECT_EQ(slot_row(1), QStringLiteral("%1 full 19 19").arg(old_var));

    // with the question off: stored and announced by a box that closes by itself
    viewer->confirm_answer_variation_change_var.set(false);
    boxes.expect(DialogCall::AutoClose, "Change Answer Variation");
    viewer->_open_answer_board_area();
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Answer link changed from Var %1 to Var %2.").arg(old_var).arg(other));
    EXPECT_EQ(slot_row(1), QStringLiteral("%1 corner 9 9").arg(other));

    // the slot gone between the dialog and the save
    edit("DELETE FROM {b}.page_diagram_links WHERE position_on_page = 1 AND page_id = (SELECT page_id FROM "
         "{b}.book_pages WHERE book_id = {id} AND page_number = ?)",
         {answers_page});
    boxes.expect(DialogCall::Info, "Answer / Board Area");
    // Page and position are given outright and name the slot just deleted.
    viewer->_open_answer_board_area(std::nullopt, std::nullopt, std::nullopt, answers_page, 1);
    EXPECT_EQ(boxes.calls().back().message, "No answer diagram was found on this page.");
}

TEST_F(AnswerAreaViewer, InsertDiaSavesTheListAndAsksForARebuild) {
    const QStringList rows = seen(sql("SELECT l.diagram_id || ' ' || l.n_var FROM {b}.page_diagram_links l JOIN "
                                      "{b}.book_pages p USING (page_id) JOIN {b}.book_diagrams d USING (diagram_id) "
                                      "WHERE p.book_id = {id} AND d.dia_name = 'Problem 7 - solution 1'"));
    // Each row reads "diagram id, space, variation"; the test needs exactly one link to know which
    // answer it inserts after.
    ASSERT_EQ(rows.size(), 1);
    const qint64 diagram = rows[0].section(' ', 0, 0).toLongLong();
    const int n_var = rows[0].section(' ', 1, 1).toInt();
    // The inserted answer is variation 2, and the question must name both that variation and its
    // new place as Answer 2.
    viewer->answer = AnswerAreaChoice{2, "side", 9, 7};
    boxes.expect(DialogCall::YesNo, "Insert Dia").answer_with(true);
    viewer->_insert_answer_diagram_after_current(diagram, n_var);
    ASSERT_EQ(viewer->asked.size(), 1);
    EXPECT_EQ(viewer->asked[0].sgf, problem_book::testing::SGF);
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Insert SGF Var 2 as Answer 2 for Problem 7?\n\n"))
        << boxes.calls().back().message.toStdString();
    // The pending list sits under key 101 in the layout options of both problem links of the book,
    // and the two copies must agree.
    const QStringList pending = seen(
        sql("SELECT (layout_options #> '{pending_selected_solution_variations,101}')::text "
            "FROM {b}.book_problem_links WHERE book_id = {id} ORDER BY problem_id"));
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0], pending[1]);
    // The new 2 has to follow an existing entry. With a current variation of 1, "[1, 2]" passes by
    // the second test; a 2 with entries on both sides, as in "[3, 2, 4]", passes by the first.
    EXPECT_TRUE(pending[0].contains(", 2, ") || pending[0].startsWith(QStringLiteral("[%1, 2").arg(n_var)))
        << pending[0].toStdString();

    // the rebuild reports back through the event loop, which has not run yet: a second insert
    // only says that the previous change is still rebuilding
    ASSERT_TRUE(viewer->_problem_book_rebuild.running());
    boxes.expect(DialogCall::Info, "Insert Dia");
    viewer->_insert_answer_diagram_after_current(diagram, n_var);
    EXPECT_TRUE(boxes.calls().back().message.startsWith("The previous book change is still rebuilding the PDF.\n\n"));
    // Still one question: the second insert stops before the dialog.
    EXPECT_EQ(viewer->asked.size(), 1);
}

} // namespace
