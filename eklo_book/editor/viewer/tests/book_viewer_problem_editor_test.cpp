// The problem editor beside the page: a book diagram opened in it, edited, saved with F10 into its
// slot, and the editor reused for the next diagram; offscreen over a SQLite bookshelf.
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::problems::input::VedavAdaredidWindow;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Adds no behaviour of its own: the using-declarations make the page, layout and problem-editor
// entry points callable from the tests, and the inherited constructors take the viewer's own
// arguments.
class HostingViewer : public BookViewer {
public:
    using BookViewer::_apply_input_problems_preferences;
    using BookViewer::_apply_primary_window_layout;
    using BookViewer::_estimate_detected_board_width;
    using BookViewer::_goto_page;
    using BookViewer::_open_input_problems_for_diagram;
    using BookViewer::_open_input_problems_for_new_diagram;
    using BookViewer::_render_page;
    using BookViewer::BookViewer;
};

// Member order matters. shelf_path is built from home, so home comes first, and viewer is declared
// last so that it is destroyed first, while the clock, the folders and the scripted boxes still
// exist.
struct Hosting {
    eklo::toolkit::VirtualScheduler clock;
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    QString shelf_path = home.path("shelf.sqlite");
    fx::BoxShelf shelf;
    ScriptedDialogs boxes;
    std::unique_ptr<HostingViewer> viewer;

    // The shelf is filled, committed and closed before the profile points at it, and the profile
    // is active before the viewer is built.
    Hosting() {
        ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
        shelf = fx::fill_box_shelf(c);
        // A marked box on page 3 whose diagram has no SGF yet.
        c->execute("INSERT INTO book_diagrams (diagram_id, book_id, dia_name) VALUES (104, 7, 'Markup p3 #1')");
        // The link puts diagram 104 at position 1, variation 0, which is the slot the reuse test
        // opens after turning to page 3.
        c->execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                   "VALUES (1003, 104, 1, 0, 10, 10, 210, 210)");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
        const QString pdf = dir.filePath("boxes.pdf");
        fx::write_pdf(pdf, QList<QSizeF>(10, QSizeF(600, 800)));
        viewer = std::make_unique<HostingViewer>(nullptr, pdf, std::nullopt, shelf.book_id,
                                                 dir.filePath("book_editor_config.json"));
        viewer->input_problems_settings_folder = dir.filePath("editor");
        QDir().mkpath(*viewer->input_problems_settings_folder);
        viewer->show();
        // EXPECT rather than ASSERT, because a fatal assertion expands to a return that a
        // constructor cannot contain.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->_goto_page(2);
        viewer->scale_var.set(1.0);
        // Rendered again after the scale is set, so that the shown page matches scale 1.0.
        viewer->_render_page();
    }
    ~Hosting() {
        // The editor goes first, since editor() reads the viewer's pointer. Sending the deferred
        // deletes then frees windows that were merely queued for deletion, before the members they
        // may depend on are destroyed.
        if (auto *w = editor()) delete w;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives null when there is no window, when it has another type, or when it has been closed but
    // its object still exists. That makes it usable both to reach the editor and to check that
    // nothing is open.
    VedavAdaredidWindow *editor() const {
        auto *w = dynamic_cast<VedavAdaredidWindow *>(viewer->current_input_problems_window.data());
        return w && !w->is_destroyed() ? w : nullptr;
    }
    // Reads through a connection of its own, so it sees what a save has committed and not what is
    // pending elsewhere. A missing row gives an empty string.
    QString stored_sgf(qint64 diagram) {
        ConnectionPtr c = Connection::open_sqlite(shelf_path);
        const auto row = c->execute("SELECT sgf FROM book_diagrams WHERE diagram_id = ?", {diagram}).fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
    // The next save's dialog is answered with its proposed values.
    void accept_next_save_dialog() {
        // Queued rather than run at once: the save blocks in the dialog's own event loop, and the
        // zero timer fires there and finds the dialog as the active modal widget. Call this right
        // before the action that saves, because an earlier event loop would fire it with no dialog
        // open.
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<eklo::problems::input::BookSaveDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->save_button->click();
        });
    }
    // Leaves an unsaved change that is easy to find again: a white stone at column 10, row 10. The
    // tenth letter is j, so the saved SGF contains [jj]. On 19 lines the centre is the same point
    // whichever edge the rows are counted from.
    void edit() {
        auto &e = editor()->editor();
        e.set_mode("setup");
        e.current_stone_color = "White";
        e.on_board_click(10, 10);
    }
    // The viewer and the editor side by side in one picture, for a look.
    void keep_screenshot(const QString &name) {
        const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
        // Without the environment variable nothing is written, so a normal run leaves no pictures
        // behind.
        if (folder.isEmpty() || !editor()) return;
        const QPixmap page = viewer->grab(), problem = editor()->grab();
        QPixmap both(page.width() + problem.width(), std::max(page.height(), problem.height()));
        // A new pixmap has undefined content, and the shorter window leaves a strip below it
        // uncovered.
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawPixmap(0, 0, page);
        p.drawPixmap(page.width(), 0, problem);
        p.end();
        both.save(QDir(folder).filePath(name));
    }
};

} // namespace

TEST(BookViewerProblemEditor, ASavedDiagramOpensBesideThePageAndF10SavesItBack) {
    Hosting h;
    int continued = 0;
    // The arguments disagree on purpose: the id names dia_a while the position is 2, where dia_b
    // stands. The checks below show that the position wins.
    h.viewer->_open_input_problems_for_diagram(
        h.shelf.dia_a, 0, false, std::nullopt, [&] { ++continued; }, std::nullopt, 2,
        QRectF(QPointF(100, 100), QPointF(300, 300)));
    VedavAdaredidWindow *w = h.editor();
    ASSERT_TRUE(w);
    // The slot decides: position 2 shows diagram 102.
    EXPECT_EQ(w->dia_id, static_cast<int>(h.shelf.dia_b));
    EXPECT_EQ(w->n_var, 0);
    EXPECT_EQ(w->editor().book_id, 7);
    EXPECT_EQ(w->editor().page_num, 2);
    EXPECT_EQ(w->editor().dia_position, 2);
    EXPECT_TRUE(w->db_config);
    EXPECT_TRUE(w->_close_after_book_db_save);
    EXPECT_TRUE(w->_defer_book_pdf_rebuild) << "a continuation was given";
    EXPECT_EQ(w->_book_db_loaded_dia_id, h.shelf.dia_b);
    EXPECT_FALSE(w->editor().go_board.get_stone(16, 4).isEmpty());
    EXPECT_EQ(w->editor().mode, "setup");
    EXPECT_GE(w->_target_left_width, 240) << "sized for the box";
    h.keep_screenshot("editor_beside_page.png");

    h.edit();
    // Both answers must be queued before the key press, because F10 runs the whole save before
    // keyClick returns. The save dialog is a real window and not a scripted box, hence the
    // separate timer.
    h.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    h.boxes.expect(DialogCall::YesNo, "Update Diagram").answer_with(true);
    h.accept_next_save_dialog();
    QTest::keyClick(w->canvas, Qt::Key_F10);
    EXPECT_TRUE(h.stored_sgf(h.shelf.dia_b).contains("[jj]")) << "the white stone on the centre point";
    EXPECT_EQ(h.viewer->diagrams.size(), 6) << "the page's boxes read again";
    // Scheduled work waits for the virtual clock. The first step closes the window, and the second
    // gives work queued by that closing its turn before the continuation is counted.
    h.clock.advance(0);
    EXPECT_TRUE(w->is_destroyed()) << "closed after the save";
    h.clock.advance(0);
    EXPECT_EQ(continued, 1);
}

// Walks one editor window through the three answers to the unsaved-changes question. In the script
// true is Yes, an empty QVariant is Cancel and false is No.
TEST(BookViewerProblemEditor, TheEditorIsReusedWhereItStandsAndAsksAboutUnsavedEditsFirst) {
    Hosting h;
    h.viewer->_open_input_problems_for_diagram(h.shelf.dia_b, 0, false);
    VedavAdaredidWindow *w = h.editor();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->editor().dia_position, 2) << "found from the diagram's link on the page";
    // An unusual place, so that a window that was recreated or laid out again would show up as a
    // changed geometry.
    w->move(33, 44);
    const QRect where = w->geometry();

    // Yes saves the edit into the old slot before the next diagram comes in.
    h.edit();
    // The order follows the flow: first the question about the unsaved edit, then the two
    // confirmations that belong to the save it starts.
    h.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes").answer_with(true);
    h.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    h.boxes.expect(DialogCall::YesNo, "Update Diagram").answer_with(true);
    h.accept_next_save_dialog();
    h.viewer->_open_input_problems_for_diagram(h.shelf.dia_c, 1, false);
    EXPECT_TRUE(h.stored_sgf(h.shelf.dia_b).contains("[jj]")) << "the white stone on the centre point";
    ASSERT_EQ(h.editor(), w) << "reused, not closed by its save";
    EXPECT_EQ(w->geometry(), where);
    EXPECT_EQ(w->dia_id, static_cast<int>(h.shelf.dia_c));
    EXPECT_EQ(w->n_var, 1);
    EXPECT_EQ(w->editor().dia_position, 4);

    // Cancel keeps everything as it is.
    h.edit();
    // After Cancel the edit is still unsaved, which is why the No case further down gets its
    // question without another call to edit().
    h.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes").answer_with(QVariant());
    h.viewer->_open_input_problems_for_diagram(h.shelf.dia_a, 0, false);
    EXPECT_EQ(w->dia_id, static_cast<int>(h.shelf.dia_c));

    // No: a diagram without SGF leaves nothing of the previous tree under its slot.
    h.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes").answer_with(false);
    h.viewer->_goto_page(3);
    h.viewer->_open_input_problems_for_diagram(104, 0, false, std::nullopt, nullptr, std::nullopt, 1);
    EXPECT_EQ(w->dia_id, 104);
    EXPECT_EQ(w->editor().page_num, 3);
    // Point 16,4 held a stone in the first diagram and 10,10 is the edit just discarded. Both must
    // be gone, and the root must have no moves under it.
    EXPECT_TRUE(w->editor().go_board.get_stone(16, 4).isEmpty());
    EXPECT_TRUE(w->editor().go_board.get_stone(10, 10).isEmpty());
    EXPECT_TRUE(w->editor().root_node->children.empty());
}

TEST(BookViewerProblemEditor, AnEmptyBoxGetsANewEditorAndTheFullBoardPreferenceIsApplied) {
    Hosting h;
    h.viewer->_open_input_problems_for_diagram(h.shelf.dia_b, 0, false);
    VedavAdaredidWindow *first = h.editor();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->editor().full_board_forced);
    h.viewer->show_full_board_var.set(true);
    // Changing the variable is not enough for a window that is already open; the preference
    // reaches it through this call. The second editor below gets it on opening.
    h.viewer->_apply_input_problems_preferences(first);
    EXPECT_TRUE(first->editor().full_board_forced);

    h.viewer->detected_diagrams = {QRectF(0, 0, 300, 300)};
    h.viewer->_open_input_problems_for_new_diagram(0, 0);
    VedavAdaredidWindow *second = h.editor();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->editor().board_width(), 19);
    EXPECT_TRUE(second->editor().full_board_forced);
    EXPECT_FALSE(second->dia_id);
    // Index 0 gives the width of the one detected box, 300. Index 1 is past the end of the list
    // and gives no value.
    EXPECT_EQ(h.viewer->_estimate_detected_board_width(0), 300.0);
    EXPECT_FALSE(h.viewer->_estimate_detected_board_width(1));
    // The viewer now points at the second editor, so the Hosting destructor would not find this
    // one.
    delete first;
}

TEST(BookViewerProblemEditor, OpeningTheEditorPutsTheViewerAndAnUnplacedTextWindowBackInTheirPlaces) {
    struct Case {
        QString stored_place;
        bool back_at_the_edge;
    };
    for (const Case &k : {Case{QString(), true}, Case{QStringLiteral("500x400+5+5"), false}}) {
        // A fresh viewer and settings for each case, so that the first case's placement cannot
        // leak into the second.
        Hosting h;
        h.viewer->settings_manager->set(QStringLiteral("text_window_geometry"), k.stored_place);
        h.viewer->open_book_text_window();
        QWidget *text = h.viewer->book_text_window;
        ASSERT_TRUE(text);
        text->move(5, 5);
        h.viewer->_apply_primary_window_layout();
        // Lets delayed layout work finish first, so that it cannot undo the move that follows.
        h.clock.advance(200);
        h.viewer->move(h.viewer->pos() + QPoint(30, 40));
        QApplication::processEvents();
        // Read back instead of calculated, since the window system may adjust the requested place.
        const QPoint moved = h.viewer->pos();
        h.viewer->_open_input_problems_for_diagram(h.shelf.dia_b, 0, false);
        ASSERT_TRUE(h.editor());
        // At the screen's right edge with its frame, which the screen fitting keeps on the screen.
        const QRect screen = h.viewer->screen()->availableGeometry();
        if (k.back_at_the_edge) EXPECT_EQ(text->frameGeometry().right(), screen.right());
        else EXPECT_EQ(text->pos(), QPoint(5, 5));
        EXPECT_EQ(h.viewer->pos(), moved) << "the place the user gave it";
    }
}

// No row of the shelf has id 999. The lookup must end in the error box and leave no half-opened
// editor behind.
TEST(BookViewerProblemEditor, AMissingDiagramSaysSoAndOpensNothing) {
    Hosting h;
    h.boxes.expect(DialogCall::Error, "Error");
    h.viewer->_open_input_problems_for_diagram(999, 0, false);
    EXPECT_EQ(h.boxes.calls().back().message, "Diagram 999 not found in database");
    EXPECT_FALSE(h.editor());
}
