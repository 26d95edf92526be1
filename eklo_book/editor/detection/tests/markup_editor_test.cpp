// The book markup editor over a ten-page PDF and the boxes' bookshelf as the active profile:
// loading, drawing and inserting, saving, exchanging, page moves and the answer command.
#include "eklo_book/editor/detection/markup_editor.h"
#include "eklo_book/editor/detection/markup_editor_connection.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace eklo::book {

// What tests reach of the markup editor beyond its public face: the operations its buttons, keys
// and canvas call.
class BookMarkupEditorTestPeer {
public:
    // Keeps a reference only, so a peer must not outlive its window. The tests create a temporary
    // one for each call.
    explicit BookMarkupEditorTestPeer(BookMarkupEditor &window) : w_(window) {}

    void change_diagram_places() { w_._change_diagram_places(); }
    void clear_all() { w_._clear_all(); }
    void edit_answer_area_selected() { w_._edit_answer_area_selected(); }
    void goto_page() { w_._goto_page(); }
    void insert_diagram_at_position(int position, const QRectF &box) { w_._insert_diagram_at_position(position, box); }
    void load_page_markup() { w_._load_page_markup(); }
    void next_page() { w_._next_page(); }
    void prev_page() { w_._prev_page(); }
    void save_page_markup() { w_._save_page_markup(); }
    void start_drawing() { w_._start_drawing(); }
    void start_insert() { w_._start_insert(); }

private:
    BookMarkupEditor &w_;
};

} // namespace eklo::book

using eklo::book::BookMarkupEditorTestPeer;

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Gives each test its own book, open PDF and dialog script. The host callbacks made in open()
// record into these members, so a test can follow a command from the dialogs through the database
// to the PDF step.
class MarkupEditorTest : public ::testing::Test {
protected:
    fx::BoxBook book;
    // Stands after book because it opens that book's file. Members are destroyed in reverse order,
    // so the document is released before the book goes.
    std::unique_ptr<MuPdfDocument> pdf = MuPdfDocument::open(book.pdf);
    ScriptedDialogs boxes;
    QList<std::pair<int, QRectF>> redrawn; // page index, rectangle
    std::function<void()> redraw_fails;    // set: the PDF step raises
    // Whether the editor has to ask before it changes an answer's variation; it is not the answer
    // to that question.
    bool confirm = true;

    // Takes the page number counting from 1, whereas current_page_index counts from 0. The
    // callbacks capture the fixture and read its members when called, so a test may change confirm
    // after opening. The editor must not outlive the fixture.
    std::unique_ptr<BookMarkupEditor> open(int page) {
        MarkupEditorHost host;
        host.document = [this]() -> PdfDocument * { return pdf.get(); };
        host.confirm_answer_variation_change = [this] { return confirm; };
        host.replace_answer_image = [this](int index, const QRectF &rect, const QString &, const AnswerAreaChoice &) {
            if (redraw_fails) redraw_fails();
            redrawn << std::pair{index, rect};
        };
        return std::make_unique<BookMarkupEditor>(nullptr, std::move(host), book.shelf.book_id, page);
    }

    // A connection apart from the editor's own, so that a test sees what has been committed to the
    // file.
    ConnectionPtr shelf() { return Connection::open_sqlite(book.shelf_path); }

    // Gives each link row of the page as "link|diagram|place|variant|x0|y0|x1|y1", sorted by link
    // id. On page 2 index 4 is therefore link 5, as long as no lower link is deleted.
    QStringList link_rows(int page) {
        QStringList out;
        ConnectionPtr c = shelf();
        for (const Row &r : c->execute("SELECT l.link_id, l.diagram_id, l.position_on_page, l.n_var, l.x0, l.y0, "
                                       "l.x1, l.y1 FROM page_diagram_links l JOIN book_pages p ON p.page_id = "
                                       "l.page_id WHERE p.page_number = ? ORDER BY l.link_id",
                                       {page})
                                .fetchall()) {
            QStringList cells;
            for (const QVariant &v : r.values()) cells << v.toString();
            out << cells.join('|');
        }
        return out;
    }

    // Reads the five columns as displayed, number, x, y, width and height, so the rounding to one
    // decimal is checked too.
    static QStringList list_rows(const BookMarkupEditor &e) {
        QStringList out;
        for (int i = 0; i < e.list()->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) cells << e.list()->topLevelItem(i)->text(c);
            out << cells.join(' ');
        }
        return out;
    }

    // Calls the canvas handlers directly with page coordinates, so neither scrolling nor Qt's
    // event delivery plays a part.
    void drag(BookMarkupEditor &e, QPointF from, QPointF to) {
        e.canvas_press(from);
        e.canvas_move(to);
        e.canvas_release(to);
    }
};

TEST_F(MarkupEditorTest, OpensAtThePageWithItsStoredBoxesListedInReadingOrder) {
    const auto editor = open(2);
    EXPECT_EQ(editor->windowTitle(), QString("Book Markup Editor"));
    EXPECT_EQ(editor->page_image().size(), QSize(600, 800)); // one pixel per point
    EXPECT_EQ(editor->page_field()->text(), QString("2"));
    // The order is that of the stored places and not of the geometry: the box at 200, 200 comes
    // before the one at 100, 100, which lies higher on the page.
    EXPECT_EQ(list_rows(*editor),
              (QStringList{"1 200.0 200.0 200.0 200.0", "2 100.0 100.0 200.0 200.0", "3 50.0 500.0 100.0 100.0",
                           "4 300.0 600.0 100.0 100.0", "5 300.0 600.0 100.0 100.0", "6 450.0 500.0 100.0 100.0"}));
    // Rows 4 and 5 of the list show the same rectangle; the variant is what tells the two records
    // apart.
    EXPECT_EQ(editor->diagrams[4].n_var, 1);
    EXPECT_EQ(editor->diagrams[3].n_var, 0);
    editor->show();
    editor->select_row(4);
    // The picture is written for looking at only. The result of save() is not checked, so a failed
    // write does not fail the test.
    editor->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/book_markup_editor.png"));
}

TEST_F(MarkupEditorTest, DrawingAndInsertingBoxesEndTheModeWhateverWasDrawn) {
    boxes.allow_messages();
    const auto editor = open(3);
    ASSERT_TRUE(editor->diagrams.isEmpty());
    BookMarkupEditorTestPeer(*editor).start_drawing();
    EXPECT_TRUE(editor->drawing_mode);
    drag(*editor, {10, 10}, {29, 50}); // 19 x 40: too narrow
    EXPECT_FALSE(editor->drawing_mode);
    EXPECT_TRUE(editor->diagrams.isEmpty());
    drag(*editor, {10, 10}, {200, 200}); // no mode: nothing
    EXPECT_TRUE(editor->diagrams.isEmpty());

    // Drawn on a scrolled canvas, the box keeps the page's coordinates.
    editor->resize(700, 500);
    // At 500 pixels high the window cannot show the 800 pixel page, so there is something to
    // scroll. The scroll range is settled by the layout, hence the wait until the window is
    // exposed.
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editor->scroll()->verticalScrollBar()->setValue(300);
    // Pending layout and scroll events are worked off before mapFrom() reads where the canvas now
    // lies.
    QCoreApplication::processEvents();
    BookMarkupEditorTestPeer(*editor).start_drawing();
    QWidget *canvas = editor->canvas();
    // With the bar at 300, the viewport point 40, 50 is the canvas point 40, 350. One pixel is one
    // point, so these are page coordinates as well.
    const QPoint from = canvas->mapFrom(editor->scroll()->viewport(), QPoint(40, 50));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // Built by hand so that the event says the left button is held down while no button caused it,
    // as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(120, 80)),
                     canvas->mapToGlobal(QPointF(from + QPoint(120, 80))), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &move);
    // Looked at before the release, which ends the drag.
    ASSERT_TRUE(editor->rubber_band().has_value());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(120, 80));
    ASSERT_EQ(editor->diagrams.size(), 1);
    // Had the viewport's y of 50 been stored, the box would lie 300 points too high on the page.
    EXPECT_EQ(editor->diagrams[0].y, from.y());
    EXPECT_GE(editor->diagrams[0].y, 300);
    EXPECT_EQ(QSizeF(editor->diagrams[0].w, editor->diagrams[0].h), QSizeF(120, 80));

    // Place 99 lies beyond the end, so both boxes are appended, the one at 300 before the one at
    // 400.
    for (double x : {300.0, 400.0})
        BookMarkupEditorTestPeer(*editor).insert_diagram_at_position(99, QRectF(x, 10, 50, 50));
    // Takes the place of the position dialog. It is told of 3 boxes, one drawn and two appended,
    // and answers 2, so the new box lands at index 1 between those at 40 and 300.
    editor->ask_insert_position = [](int count) {
        EXPECT_EQ(count, 3);
        return std::optional(2);
    };
    BookMarkupEditorTestPeer(*editor).start_insert();
    drag(*editor, {100, 700}, {160, 760});
    EXPECT_FALSE(editor->insert_mode);
    QList<double> xs;
    for (const MarkupBox &b : editor->diagrams) xs << b.x;
    EXPECT_EQ(xs, (QList<double>{40, 100, 300, 400}));
    EXPECT_EQ(list_rows(*editor)[1], QString("2 100.0 700.0 60.0 60.0"));
}

TEST_F(MarkupEditorTest, SavingWritesThePageOrRefusesAndLeavesRecordsAsTheyWere) {
    const auto editor = open(2);
    const QStringList before = link_rows(2);
    // An empty list is refused: the stored links stay.
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    // Clearing changes the records on screen. The rows compared below are read after both the
    // clear and the refused save, so neither may touch the table.
    BookMarkupEditorTestPeer(*editor).clear_all();
    boxes.expect(DialogCall::AutoClose, "Info");
    BookMarkupEditorTestPeer(*editor).save_page_markup();
    EXPECT_EQ(boxes.calls().back().message, QString("Нет диаграмм для сохранения."));
    EXPECT_EQ(link_rows(2), before);

    // A new box on an empty page gets a placeholder named by page and place; a second save none.
    const auto page4 = open(4);
    BookMarkupEditorTestPeer(*page4).insert_diagram_at_position(1, QRectF(10, 20, 150.5, 151.5));
    boxes.expect(DialogCall::AutoClose, "Success");
    BookMarkupEditorTestPeer(*page4).save_page_markup();
    EXPECT_EQ(boxes.calls().back().message, QString("Сохранено 1 диаграмма для страницы 4"));
    ConnectionPtr c = shelf();
    // The save has written the new diagram's id into the record, and that id is the key used here.
    const auto placeholder = c->execute("SELECT dia_name, w, h, diagram_type FROM book_diagrams WHERE diagram_id = ?",
                                        {*page4->diagrams[0].dia_id})
                                 .fetchone();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ((*placeholder)[0].toString(), QString("Markup p4 #1"));
    // Halves go to the even neighbour: 150.5 gives 150 and 151.5 gives 152.
    EXPECT_EQ((*placeholder)[1].toInt(), 150);
    EXPECT_EQ((*placeholder)[2].toInt(), 152);
    // Counted after the first save, so a second placeholder for the same box would raise the
    // number.
    const int diagrams = c->execute("SELECT COUNT(*) FROM book_diagrams").fetchone().value()[0].toInt();
    boxes.expect(DialogCall::AutoClose, "Success");
    BookMarkupEditorTestPeer(*page4).save_page_markup();
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM book_diagrams").fetchone().value()[0].toInt(), diagrams);

    // A refusing trigger: the error box, nothing stored, the records without ids of the attempt.
    c->execute("CREATE TRIGGER refuse BEFORE INSERT ON page_diagram_links BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The editor works on another connection and sees the trigger only once it is committed. An
    // open write here would also hold the lock that the editor's save needs.
    c->commit();
    BookMarkupEditorTestPeer(*page4).insert_diagram_at_position(2, QRectF(300, 300, 40, 40));
    // Copied after the insertion, so the new box without ids is part of what the failed save must
    // leave as it was.
    const QList<MarkupBox> records = page4->diagrams;
    const QStringList stored = link_rows(4);
    boxes.expect(DialogCall::Error, "Error");
    BookMarkupEditorTestPeer(*page4).save_page_markup();
    // Only the start is compared, because the text after the line break comes from the database
    // error.
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Ошибка сохранения разметки:\n"));
    EXPECT_EQ(page4->diagrams, records);
    EXPECT_EQ(link_rows(4), stored);
    c->close();
}

TEST_F(MarkupEditorTest, ChangePlacesWritesAtOnceAndSaysSuccessOnlyWhenWritten) {
    const auto editor = open(2);
    struct Refusal {
        int rows; // records
        std::optional<int> selected;
        const char *title;
        const char *message;
    };
    // One condition fails in each row: too few boxes, no selection, and the last box, which has no
    // following one to exchange with.
    const Refusal refusals[] = {
        {1, 0, "Info", "Недостаточно диаграмм для обмена местами. Нужно минимум 2 диаграммы."},
        {6, std::nullopt, "Info", "Выберите диаграмму для обмена с следующей."},
        {6, 5, "Info", "Невозможно обменять последнюю диаграмму – выберите диаграмму с меньшим номером."},
    };
    for (const Refusal &r : refusals) {
        // Loads all six boxes again, since the case before may have cut the list down in memory.
        BookMarkupEditorTestPeer(*editor).load_page_markup();
        while (editor->diagrams.size() > r.rows) editor->diagrams.removeLast();
        if (r.selected) editor->select_row(*r.selected);
        else editor->list()->clearSelection();
        boxes.expect(DialogCall::AutoClose, r.title);
        BookMarkupEditorTestPeer(*editor).change_diagram_places();
        EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8(r.message));
    }

    BookMarkupEditorTestPeer(*editor).load_page_markup();
    editor->select_row(0);
    boxes.expect(DialogCall::AutoClose, "Success");
    BookMarkupEditorTestPeer(*editor).change_diagram_places();
    EXPECT_EQ(boxes.calls().back().message, QString("Диаграммы #1 и #2 поменялись местами"));
    // The selection goes along with the diagram, from index 0 to index 1.
    EXPECT_EQ(editor->selected_indexes(), QList<int>{1});
    // Each row keeps its id and position and takes the other's diagram and rectangle.
    const QStringList rows = link_rows(2);
    // Link 1 stays at place 2 and now has diagram 101 with the rectangle from 200 to 400, which
    // belonged to link 2 before.
    EXPECT_EQ(rows[0], QString("1|101|2|0|200|200|400|400"));
    EXPECT_EQ(rows[1], QString("2|102|1|0|100|100|300|300"));

    // A failed write keeps the exchange on screen and says so, without "Success".
    ConnectionPtr c = shelf();
    c->execute("CREATE TRIGGER refuse BEFORE UPDATE ON page_diagram_links BEGIN SELECT RAISE(ABORT, 'refused'); END");
    c->commit();
    c->close();
    editor->select_row(2);
    boxes.expect(DialogCall::AutoClose, "DB update error");
    BookMarkupEditorTestPeer(*editor).change_diagram_places();
    EXPECT_EQ(link_rows(2), rows);
    // In memory record 2 keeps link 3 and has taken diagram 103 from its neighbour, while the
    // table still holds the rows left by the first exchange.
    EXPECT_EQ(editor->diagrams[2].page_dia_id, 3);
    EXPECT_EQ(editor->diagrams[2].dia_id, 103); // the exchange stays
    // Nothing may be left in the script; a queued dialog that never came up would show here.
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(MarkupEditorTest, PageMovesKeepToTheDocument) {
    boxes.allow_messages();
    const auto editor = open(1);
    // There is no page before the first, so the index stays 0.
    BookMarkupEditorTestPeer(*editor).prev_page();
    EXPECT_EQ(editor->current_page_index, 0);
    // The document has ten pages, so 0 and 11 lie just outside either end of the range. After a
    // refusal the field goes back to the current page, 1.
    const std::pair<const char *, const char *> typed[] = {
        {"abc", "Введите корректный номер страницы"},
        {"0", "Номер страницы должен быть от 1 до 10"},
        {"11", "Номер страницы должен быть от 1 до 10"},
    };
    for (const auto &[text, message] : typed) {
        editor->page_field()->setText(QString::fromLatin1(text));
        BookMarkupEditorTestPeer(*editor).goto_page();
        EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8(message)) << text;
        EXPECT_EQ(editor->page_field()->text(), QString("1"));
    }
    editor->page_field()->setText("2");
    // Return in the field must do the same as goto_page(): page number 2 becomes index 1, and its
    // six boxes are loaded.
    QTest::keyClick(editor->page_field(), Qt::Key_Return);
    EXPECT_EQ(editor->current_page_index, 1);
    EXPECT_EQ(editor->diagrams.size(), 6);
    editor->page_field()->setText("10");
    BookMarkupEditorTestPeer(*editor).goto_page();
    // Page 10 is index 9 and the last one, so moving on from it changes nothing.
    BookMarkupEditorTestPeer(*editor).next_page();
    EXPECT_EQ(editor->current_page_index, 9);
    EXPECT_TRUE(editor->diagrams.isEmpty());
}

TEST_F(MarkupEditorTest, AnswerCommandStoresTheChoiceThenRedrawsThePdf) {
    const auto editor = open(2);
    std::optional<AnswerAreaChoice> choice = AnswerAreaChoice{1, "corner", 7, 6};
    QStringList asked;
    // Takes the place of the answer dialog: it notes what the editor offers as current values and
    // returns choice. It captures by reference, so assigning choice later changes the next answer.
    editor->ask_answer_area = [&](const QString &sgf, int n_var, const QString &part, int w, int h) {
        asked << QString("%1 %2 %3 %4 %5").arg(sgf).arg(n_var).arg(part).arg(w).arg(h);
        return choice;
    };
    struct Refusal {
        std::optional<int> row;
        DialogCall kind;
        const char *message;
    };
    const Refusal refusals[] = {
        {std::nullopt, DialogCall::Warning, "Select an answer diagram first."},
        {3, DialogCall::Info, "This command is available for an answer link (Var 1 or greater)."}, // variant 0
        {6, DialogCall::Info, "This command is available for an answer link (Var 1 or greater)."}, // drawn box
    };
    // Adds index 6, the drawn box of the last case, which has no link row yet.
    BookMarkupEditorTestPeer(*editor).insert_diagram_at_position(7, QRectF(20, 20, 40, 40));
    for (const Refusal &r : refusals) {
        if (r.row) editor->select_row(*r.row);
        else editor->list()->clearSelection();
        boxes.expect(r.kind, "Answer / Board Area");
        BookMarkupEditorTestPeer(*editor).edit_answer_area_selected();
        EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8(r.message));
    }
    // The refusals come before the dialog, so it has not been asked for even once.
    EXPECT_TRUE(asked.isEmpty());
    // Loads the stored boxes again, which drops the unsaved seventh one.
    BookMarkupEditorTestPeer(*editor).load_page_markup();

    // Reads diagram 103, the one link 5 points to, over a new connection at each call, so it shows
    // what has been committed.
    const auto board = [&] {
        ConnectionPtr c = shelf();
        const Row r =
            c->execute("SELECT board_part, w, h FROM book_diagrams WHERE diagram_id = 103").fetchone().value();
        return QString("%1 %2 %3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
    };
    // The same variation: no question; the board area written, the box redrawn, the notice.
    editor->select_row(4);
    boxes.expect(DialogCall::AutoClose, "Answer / Board Area");
    BookMarkupEditorTestPeer(*editor).edit_answer_area_selected();
    EXPECT_EQ(asked.last(), QString("(;GM[1]FF[4]SZ[19]AB[pd]AW[dp]) 1 full 19 19"));
    EXPECT_EQ(boxes.calls().back().message, QString("Answer Var 1 saved with 7×6 board area."));
    EXPECT_EQ(board(), QString("corner 7 6"));
    ASSERT_EQ(redrawn.size(), 1);
    // The PDF step gets the page index counting from 0, so page 2 arrives as 1, together with the
    // box's own rectangle.
    EXPECT_EQ(redrawn[0], (std::pair{1, QRectF(300, 600, 100, 100)}));

    // Another variation asked about: No writes nothing. The SGF has one variation only, so a
    // confirmed change is stored and the PDF step names the missing variation.
    choice = AnswerAreaChoice{2, "corner", 7, 6};
    editor->select_row(4);
    boxes.expect(DialogCall::YesNo, "Change Answer Variation").answer_with(false);
    BookMarkupEditorTestPeer(*editor).edit_answer_area_selected();
    EXPECT_EQ(boxes.calls().back().message, QString("Change this answer link from Var 1 to Var 2?"));
    // The link still has variant 1 after the No. Its stored place is 4 although the list shows it
    // as number 5, so the two numbers need not agree.
    EXPECT_EQ(link_rows(2)[4], QString("5|103|4|1|300|600|400|700"));
    // From here on the variation is changed without a question, so no YesNo box is queued for the
    // next command.
    confirm = false;
    editor->select_row(4);
    // Two boxes are due in this order: the warning about the PDF, then the closing notice. That is
    // why the warning is read as the last call but one.
    boxes.expect(DialogCall::Warning, "Answer / Board Area");
    boxes.expect(DialogCall::AutoClose, "Answer / Board Area");
    BookMarkupEditorTestPeer(*editor).edit_answer_area_selected();
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].message,
              QString("The database settings were saved, but the PDF image could not be updated:\n"
                      "SGF answer Var 2 does not exist."));
    EXPECT_EQ(link_rows(2)[4], QString("5|103|4|2|300|600|400|700"));
    // The database is written before the PDF step, so variant 2 stays in both the row and the
    // record when the picture cannot be redrawn.
    EXPECT_EQ(editor->diagrams[4].n_var, 2);

    // A link row gone meanwhile is an error, not a saved answer; nothing is written.
    ConnectionPtr c = shelf();
    // The row is deleted behind the editor's back; its record still carries link id 5 and sends
    // the save there.
    c->execute("DELETE FROM page_diagram_links WHERE link_id = 5");
    c->commit();
    c->close();
    choice = AnswerAreaChoice{2, "side", 19, 5};
    editor->select_row(4);
    boxes.expect(DialogCall::Error, "Answer / Board Area");
    BookMarkupEditorTestPeer(*editor).edit_answer_area_selected();
    EXPECT_EQ(boxes.calls().back().message, QString("Could not save the answer:\nLink #5 was not found"));
    // The diagram row still exists and could have taken "side 19 5"; it keeps its old area because
    // the missing link refuses the whole write.
    EXPECT_EQ(board(), QString("corner 7 6"));
    // Still the one redraw from the first command: the missing variation was found before the host
    // was called, and a failed save does not reach the PDF step.
    EXPECT_EQ(redrawn.size(), 1);
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(MarkupEditorTest, ConnectionRoutinesToleratePragmaFailuresOnlyOnAnOpenConnection) {
    ConnectionPtr c = markup_editor::_setup_database_connection(book.shelf_path);
    // The setup makes a locked database be waited for up to 30000 milliseconds and turns on
    // write-ahead logging.
    EXPECT_EQ(c->run("PRAGMA busy_timeout").rows[0][0].toInt(), 30000);
    EXPECT_EQ(c->run("PRAGMA journal_mode").rows[0][0].toString(), QString("wal"));
    c->close();
    EXPECT_NO_THROW(markup_editor::_configure_sqlite_connection(*c));
    EXPECT_ANY_THROW(_viewer_configure_sqlite_connection(*c));
    // A path without a file has to raise an error. SQLite's plain open would create an empty
    // database there.
    EXPECT_ANY_THROW(markup_editor::_setup_database_connection(book.home.path("missing.sqlite")));

    // Takes no path: the shelf is found through the active profile. A positive cache_size counts
    // pages, not kibibytes.
    BooksConnection books = markup_editor::_open_books_connection();
    EXPECT_EQ(markup_editor::_db_type_value(books.config), QString("sqlite"));
    EXPECT_EQ(books.connection->run("PRAGMA cache_size").rows[0][0].toInt(), 10000);
    markup_editor::_close_books_connection(books);
    EXPECT_TRUE(books.connection->closed());
}

} // namespace
