// The book's PDF in the reader on the sample bookshelf: finding and opening it, the viewer's diagram
// boxes, problem covers and marks, its link with the text windows, and the page photos.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/data/sql_session.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/pdf/photo_window.h"
#include "eklo_reader/pdf/tests/pdf_viewer_test_peer.h"
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/problems/progress.h"
#include "eklo_reader/ui/inline_text.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::book::markup::PictureToken;
using eklo::toolkit::testing::DialogCall;

namespace {

const QString SAMPLE_DIR = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).absolutePath();

class ReaderPdfTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        clear_book_problems_cache();
        shelf = state_path("sample.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf));
    }
    // The reader on the copied bookshelf; with_pdf puts the printed PDFs beside it.
    void start(bool with_pdf) {
        if (with_pdf) {
            for (const char *name : {"first_steps_in_go.pdf", "go_proverbs.pdf"})
                ASSERT_TRUE(QFile::copy(QDir(SAMPLE_DIR).filePath(name), state_path(name)));
        }
        app = test_support::offline_reader_app(state_path("none.json"));
        app->config->set("reader.auto_open_first_diagram", false);
        main = test_support::open_guest_window(*app, shelf);
        reader = qobject_cast<MainReaderWindow *>(main.get());
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
    }
    void TearDown() override {
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }
    ReaderWindowTestPeer peer(ReaderWindowUI *w = nullptr) const { return ReaderWindowTestPeer(w ? w : reader); }
    PDFViewerWindow *viewer() const { return qobject_cast<PDFViewerWindow *>(reader->pdf_viewer.data()); }
    // The viewer shown and laid out, on the 1-based page.
    PDFViewerWindow &shown_viewer(int page) {
        PDFViewerWindow *v = viewer();
        EXPECT_TRUE(v && v->doc);
        clock.advance(150 + 300);
        v->goto_page(page);
        return *v;
    }
    void exec(const QString &sql) {
        SqlSession db = SqlSession::sqlite(shelf, false);
        db.exec(sql, {});
    }
    QVariantMap book(int id) const { return *reader->db_manager->get_book(id); }

    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    MainReaderWindow *reader = nullptr;
};

QList<PhotoWindow *> photo_windows() {
    QList<PhotoWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *photo = qobject_cast<PhotoWindow *>(w); photo && photo->isVisible()) out << photo;
    return out;
}

} // namespace

TEST_F(ReaderPdfTest, AStoredPathIsFoundBesideTheBookshelfOrThePackagedReader) {
    start(true);
    const auto beside = peer().resolve_local_pdf_path(book(1));
    EXPECT_EQ(beside.first, state_path("first_steps_in_go.pdf"));
    EXPECT_EQ(beside.second, "first_steps_in_go.pdf");
    EXPECT_TRUE(peer().pdf_controls_enabled());

    // A packaged reader prefers its own copy of the same name.
    QDir(state_path("")).mkpath("app/.eklo_reader");
    ASSERT_TRUE(QFile::copy(state_path("first_steps_in_go.pdf"), state_path("app/.eklo_reader/first_steps_in_go.pdf")));
    reader->config().base_dir = state_path("app");
    EXPECT_EQ(peer().resolve_local_pdf_path(book(1)).first, state_path("app/.eklo_reader/first_steps_in_go.pdf"));

    // Opening twice only raises the open viewer of that file.
    peer().open_pdf();
    PDFViewerWindow *first = viewer();
    ASSERT_TRUE(first && first->doc);
    EXPECT_EQ(peer().shared_pdf_viewer(), first);
    EXPECT_EQ(reader->status_var.get(), "PDF: First Steps in Go");
    EXPECT_TRUE(app->session->was_pdf_open());
    peer().open_pdf();
    EXPECT_EQ(viewer(), first);
    EXPECT_TRUE(peer().pdf_temp_files().isEmpty());
}

TEST_F(ReaderPdfTest, APdfStoredInTheBookshelfOpensFromAPrivateTemporaryFileEachTime) {
    start(false); // the stored path exists nowhere: the bookshelf's own copy is used
    EXPECT_TRUE(peer().pdf_controls_enabled());
    peer().open_pdf();
    QPointer<PDFViewerWindow> first = viewer();
    ASSERT_TRUE(first && first->doc);
    ASSERT_EQ(PdfViewerTestPeer(*first).owned_temp_paths().size(), 1);
    const QString temp = PdfViewerTestPeer(*first).owned_temp_paths()[0];
    EXPECT_TRUE(temp.endsWith("_book_1.pdf")) << temp.toStdString();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(temp).permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(temp).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(peer().pdf_temp_files().isEmpty()); // the viewer owns it now

    peer().open_pdf(); // a new file, so a new viewer
    PDFViewerWindow *second = viewer();
    ASSERT_TRUE(second && second->doc);
    EXPECT_NE(second, first.data());
    EXPECT_NE(PdfViewerTestPeer(*second).owned_temp_paths().value(0), temp);
    EXPECT_FALSE(QFileInfo::exists(temp)); // the closed viewer removed its file
}

TEST_F(ReaderPdfTest, WithoutAPdfTheBoxesSayWhatIsMissing) {
    exec("UPDATE books SET pdf = NULL, pdf_path = 'gone/missing.pdf' WHERE book_id = 1");
    start(false);
    EXPECT_FALSE(peer().pdf_controls_enabled());
    boxes.expect(DialogCall::Error, "PDF Not Found");
    peer().open_pdf();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "PDF file not found:\n" + QDir(state_path("")).filePath("gone/missing.pdf"));

    exec("UPDATE books SET pdf_path = NULL WHERE book_id = 1");
    boxes.expect(DialogCall::Warning, "No PDF");
    peer().open_pdf();
    EXPECT_FALSE(viewer());
    EXPECT_FALSE(peer().pdf_controls_enabled());
}

TEST_F(ReaderPdfTest, ABookWhoseFirstPageIsBlankOpensItsProtectedPdfByItself) {
    start(true);
    // The first book's first page has text: nothing opens.
    peer().open_pdf_if_page_has_no_text();
    clock.advance(1000);
    EXPECT_FALSE(viewer());

    ASSERT_TRUE(peer().load_book_by_id(2));
    clock.advance(249);
    EXPECT_FALSE(viewer());
    clock.advance(1); // the stored password opens it: no password dialog
    ASSERT_TRUE(viewer() && viewer()->doc);
    EXPECT_EQ(viewer()->password, book(2).value("Password").toString());
    EXPECT_EQ(viewer()->book_id, 2);

    // Another book without a PDF closes the viewer.
    exec("UPDATE books SET pdf = NULL, pdf_path = NULL WHERE book_id = 1");
    ASSERT_TRUE(peer().load_book_by_id(1));
    peer().refresh_open_pdf_viewer_for_book(book(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer());
    EXPECT_EQ(reader->status_var.get(), "Current book has no PDF");
}

TEST_F(ReaderPdfTest, AViewerOpenAtClosingIsOpenAgainAfterTheRestore) {
    start(true);
    app->session->set_pdf_open(false);
    peer().restore_pdf_viewer_if_needed();
    clock.advance(1000);
    EXPECT_FALSE(viewer());
    app->session->set_pdf_open(true);
    peer().restore_pdf_viewer_if_needed();
    clock.advance(299);
    EXPECT_FALSE(viewer());
    clock.advance(1);
    EXPECT_TRUE(viewer() && viewer()->doc);
}

TEST_F(ReaderPdfTest, BoxesTakeTheHoverAndTheClickFirstLinkFirst) {
    start(true);
    peer().open_pdf();
    PDFViewerWindow &v = shown_viewer(5);
    PdfViewerTestPeer p(v);
    ASSERT_EQ(v.page_diagrams.size(), 1);
    const PageDiagramBox two_stones = v.page_diagrams[0];
    p.move(p.centre_of(two_stones));
    EXPECT_EQ(p.cursor(), Qt::PointingHandCursor);
    p.move(QPointF(5, 5));
    EXPECT_EQ(p.cursor(), Qt::ArrowCursor);
    // Edges count; the first of two overlapping boxes wins.
    const QPointF corner(*two_stones.x1 * v.scale, *two_stones.y1 * v.scale);
    EXPECT_EQ(p.link_at(corner), &v.page_diagrams[0]);
    PageDiagramBox other = two_stones;
    other.diagram_id = 999;
    v.page_diagrams.prepend(other);
    EXPECT_EQ(p.link_at(p.centre_of(two_stones))->diagram_id, 999);
    v.page_diagrams.removeFirst();

    // A diagram shown on no later page opens the diagram window.
    p.click(p.centre_of(two_stones));
    auto *window = qobject_cast<LightweightDiagramViewerWindow *>(v.diagram_viewer.data());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->dia_id, two_stones.diagram_id);
    EXPECT_EQ(window->windowTitle().isEmpty(), false);
    EXPECT_EQ(v.current_page, 4);

    // Ctrl+Right from the last link of a page opens the next page's first; past the last, a bell.
    PdfViewerTestPeer(v).navigate_diagram_from_viewer(two_stones.diagram_id, two_stones.n_var.value_or(0), 1);
    EXPECT_EQ(v.current_page, 5);
    EXPECT_EQ(window->dia_id, v.page_diagrams[0].diagram_id);
    v.goto_page(11);
    const PageDiagramBox last = v.page_diagrams.last();
    int rings = 0;
    eklo::toolkit::set_bell_handler([&] { ++rings; });
    PdfViewerTestPeer(v).navigate_diagram_from_viewer(last.diagram_id, last.n_var.value_or(0), 1);
    eklo::toolkit::set_bell_handler({});
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(v.current_page, 10);
}

TEST_F(ReaderPdfTest, ADiagramLinkedTwiceOnAPageOpensWithTheRangeOfTheBoxClicked) {
    start(true);
    peer().open_pdf();
    PDFViewerWindow &v = shown_viewer(4);
    PdfViewerTestPeer p(v);
    ASSERT_EQ(v.page_diagrams.size(), 2);
    ASSERT_EQ(v.page_diagrams[0].diagram_id, v.page_diagrams[1].diagram_id);
    // The whole board is the problem's position and the close-up its answer; once tried, the
    // answer opens in the diagram window and the position in the solver.
    ProblemController &controller = peer().controller();
    const auto book = controller.problems();
    controller.record(*book, *book->problem(v.page_diagrams[0].diagram_id), "solved", 1);
    struct Case {
        int box;
        int columns;
    } cases[] = {{1, 5}, {0, 9}, {1, 5}}; // the close-up shows columns 3 to 7, the other the whole board
    for (const Case &c : cases) {
        p.click(p.centre_of(v.page_diagrams[c.box]));
        if (c.box == 0) {
            ASSERT_TRUE(controller.solver);
            EXPECT_EQ(controller.solver->visible_w, c.columns);
            continue;
        }
        auto *window = qobject_cast<LightweightDiagramViewerWindow *>(v.diagram_viewer.data());
        ASSERT_TRUE(window);
        EXPECT_EQ(window->visible_w, c.columns) << c.box;
    }
}

TEST_F(ReaderPdfTest, ProblemsTakeTheClickAndTheirAnswersStayCoveredUntilShown) {
    start(true);
    peer().open_pdf();
    PDFViewerWindow &v = shown_viewer(9);
    PdfViewerTestPeer p(v);
    ASSERT_EQ(v.page_diagrams.size(), 3);
    // The page's answer and wrong try are covered while the problem has no result.
    const auto covers = [&p] { return p.canvas().find_withtag("problem_marks").size(); };
    EXPECT_EQ(covers(), 4); // two rectangles and their texts

    // The position opens the solver, and neither a later page nor a diagram window.
    p.click(p.centre_of(v.page_diagrams[0]));
    EXPECT_TRUE(peer().controller().solver);
    EXPECT_FALSE(v.diagram_viewer);
    EXPECT_EQ(v.current_page, 8);

    // Revealing the covered answer records "shown" and goes on to its later page.
    boxes.expect(DialogCall::YesNoCancel, "Hidden answer").answer_with(true);
    const int problem_id = v.page_diagrams[1].diagram_id;
    p.click(p.centre_of(v.page_diagrams[1]));
    EXPECT_EQ(v.current_page, 10); // the answer is shown again on page 11
    EXPECT_FALSE(v.diagram_viewer);
    const auto book = peer().controller().problems();
    EXPECT_EQ(peer().controller().status(*book, *book->problem(problem_id)), "shown");
    v.goto_page(9);
    EXPECT_EQ(covers(), 2); // the tried problem's cross: circle and mark
    v.goto_page(11);
    ASSERT_TRUE(v.grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("pdf_viewer_marks.png")));
}

TEST_F(ReaderPdfTest, MarksOfTriedProblemsFollowTheScale) {
    start(true);
    peer().open_pdf();
    PDFViewerWindow &v = shown_viewer(10);
    ProblemController &controller = peer().controller();
    const auto book = controller.problems();
    const PageDiagramBox first = v.page_diagrams[0];
    controller.record(*book, *book->problem(first.diagram_id), "solved", 1);
    struct Case {
        double scale;
        double radius;
        int font;
    } cases[] = {{2.0, 18, 18}, {0.5, 7, 8}, {1.0, 9, 9}};
    PdfViewerTestPeer p(v);
    for (const Case &c : cases) {
        v.scale = c.scale;
        v.goto_page(10);
        QRectF ring;
        int font = 0;
        QString mark;
        for (int id : p.canvas().find_withtag("problem_marks")) {
            const QRectF box = *p.canvas().bbox(QString::number(id));
            if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(p.canvas().item(id))) {
                mark = text->text();
                font = text->font().pointSize();
            } else if (ring.isNull()) {
                ring = box;
            }
        }
        EXPECT_EQ(mark, "✓") << c.scale;
        EXPECT_EQ(font, c.font) << c.scale;
        // The ring of radius r stands r from the box's top and right edges (its pen adds a pixel).
        EXPECT_NEAR(ring.width() / 2, c.radius + 1, 1.01) << c.scale;
        EXPECT_NEAR(ring.center().x(), *first.x1 * c.scale - c.radius, 1.01) << c.scale;
        EXPECT_NEAR(ring.center().y(), *first.y0 * c.scale + c.radius, 1.01) << c.scale;
    }
}

TEST_F(ReaderPdfTest, TheViewerFollowsAndMovesTheTextWindowItIsLinkedTo) {
    start(true);
    peer().goto_page(3);
    ReaderWindowUI *text = peer().new_text_window();
    ASSERT_TRUE(text);
    peer(text).open_pdf();
    auto *v = qobject_cast<PDFViewerWindow *>(text->pdf_viewer.data());
    ASSERT_TRUE(v && v->doc);
    clock.advance(450);
    PdfViewerTestPeer p(*v);
    const QString independent = QStringLiteral("Independent / Незалежно");
    EXPECT_EQ(p.link_labels(),
              (QStringList{independent, "Text 1 — " + reader->windowTitle(), "Text 2 — " + text->windowTitle()}));
    EXPECT_EQ(p.chosen_link(), independent);

    // Choosing the text window links it: its sync is on and the viewer shows its page.
    p.choose_link(2);
    EXPECT_EQ(v->linked_text, text);
    EXPECT_TRUE(text->sync_pdf_text.get());
    EXPECT_EQ(p.chosen_link(), "Text 2 — " + text->windowTitle());
    EXPECT_EQ(v->current_page, 2);
    p.next();
    EXPECT_EQ(text->current_page, 4); // the window follows the viewer
    peer(text).next_page();
    EXPECT_EQ(v->current_page, 4); // and the viewer the window

    // Linking the main window unlinks the text window.
    p.choose_link(1);
    EXPECT_EQ(v->linked_text, reader);
    EXPECT_FALSE(text->sync_pdf_text.get());
    EXPECT_FALSE(text->pdf_viewer);
    EXPECT_EQ(v->current_page, 2);

    // Switching the main window's sync off unlinks it; windows of other books are left out.
    reader->sync_pdf_text.set(false);
    EXPECT_FALSE(v->linked_text);
    ASSERT_TRUE(peer().load_book_by_id(2));
    EXPECT_EQ(p.link_labels(), (QStringList{independent, "Text 2 — " + text->windowTitle()}));

    // Closing the window it follows leaves the viewer open and following none.
    p.choose_link(1);
    ASSERT_EQ(v->linked_text, text);
    const QPointer<PDFViewerWindow> alive(v);
    peer(text).on_close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive && !alive->is_destroyed());
    EXPECT_FALSE(alive->linked_text);
    EXPECT_EQ(p.link_labels(), QStringList{independent});
}

TEST_F(ReaderPdfTest, PicturesOfThePageShowTheirPhotos) {
    start(true);
    peer().goto_page(2);
    // In the window's own text the picture is its link and caption.
    QList<LayoutRun> photos;
    for (const LayoutLine &line : reader->page_layout().lines())
        for (const LayoutRun &run : line.runs)
            if (run.kind == LayoutRun::Kind::Photo) photos << run;
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].text, "[🖼]");
    const PictureToken picture = photos[0].picture;
    EXPECT_EQ(picture.caption, "Stones on a wooden board");
    EXPECT_TRUE(reader->page_layout().plain_text().contains("[🖼] Stones on a wooden board"));

    // In place photos are 4/3 of the rectangle's points wide, 440 pixels at most.
    struct Case {
        double width;
        int pixels;
    } cases[] = {{150, 200}, {220, 293}, {330, 440}};
    for (const Case &c : cases) {
        PictureToken p = picture;
        p.x0 = 50;
        p.x1 = p.x0 + c.width;
        EXPECT_EQ(peer().photo_for_text(p).width(), c.pixels) << c.width;
    }
    // Off the page: nothing, so the text keeps its link.
    PictureToken off = picture;
    off.x1 = 2000;
    EXPECT_TRUE(peer().photo_for_text(off).isNull());

    // A text that shows photos in place (the Diagrams view's) shows the photo with its caption
    // under it; a picture off the page stays a link.
    struct Shown {
        const char *token;
        int images;
        const char *text;
    } shown[] = {
        {"@IMAGE:100,330,320,478:Stones on a wooden board@", 1, "\nStones on a wooden board"},
        {"@IMAGE:100,330,2000,478:Too wide@", 0, "[🖼] Too wide"},
    };
    for (const Shown &c : shown) {
        eklo::toolkit::TaggedText area;
        QList<QPointer<QWidget>> markers;
        RenderContext context(*reader, area, markers);
        ReaderWindowTestPeer::insert_text_with_tokens(context, QStringLiteral("Before ") + QString::fromUtf8(c.token));
        context.render();
        EXPECT_EQ(area.embedded_count(), c.images) << c.token;
        EXPECT_TRUE(area.get().contains(QString::fromUtf8(c.text))) << area.get().toStdString();
        EXPECT_EQ(area.tag_ranges("photo_center").isEmpty(), c.images == 0) << c.token;
    }

    peer().open_photo_window(picture);
    const auto windows = photo_windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), "Stones on a wooden board");
    EXPECT_EQ(windows[0]->page, 2);
    clock.advance(120);
    EXPECT_GT(windows[0]->shown_width, 0);
    windows[0]->close();
}
