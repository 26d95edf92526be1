/*
 * Exercises the main book window from opening to closing: passwords, reading position, zoom,
 * diagram boxes, and the windows it opens beside itself. The ViewerTest fixture gives each test
 * its own settings file, data home and virtual clock, and a test opens a ViewerUnderTest on a
 * generated PDF or the sample book. Results are read from the window, from the scripted dialogs
 * and from the settings file on disk. Timed work such as the delayed geometry save and the
 * reopening of the text window waits for clock_.advance(). Pages count from 1 in _goto_page() and
 * from 0 in current_page_index.
 */
#include "apps/eklo_book_editor/reader_diagram_window.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/contents/book_contents_window.h"
#include "eklo_book/editor/core/session_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"
#include "eklo_book/editor/profiles/inline_diagram_page.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/contents_headings_dialog.h"
#include "eklo_book/editor/viewer/diagram_viewer.h"
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Builds a left-button hit for direct calls to _on_canvas_click(). The position is in canvas
// pixels, so a page point must be multiplied by the zoom scale first.
eklo::toolkit::CanvasHit at(double x, double y) {
    eklo::toolkit::CanvasHit hit;
    hit.pos = QPointF(x, y);
    hit.button = Qt::LeftButton;
    return hit;
}

// The window with the operations the tests drive.
class ViewerUnderTest : public BookViewer {
public:
    using BookViewer::_apply_primary_window_layout;
    using BookViewer::_diagram_profile_window;
    using BookViewer::_find_diagram_at_point;
    using BookViewer::_geometry_programmatic;
    using BookViewer::_get_book_primary_language;
    using BookViewer::_get_live_text_window;
    using BookViewer::_get_pdf_text_layout_hints;
    using BookViewer::_goto_page;
    using BookViewer::_insert_contents_headings_tool;
    using BookViewer::_is_pdf_index_navigation_page;
    using BookViewer::_last_user_geometry;
    using BookViewer::_on_canvas_click;
    using BookViewer::_on_close;
    using BookViewer::_on_zoom_selected;
    using BookViewer::_open_diagram_profile;
    using BookViewer::_prompt_goto_page;
    using BookViewer::_render_page;
    using BookViewer::_reset_zoom;
    using BookViewer::_review_current_text_move_symbols;
    using BookViewer::_show_contents;
    using BookViewer::_show_diagram_from_db;
    using BookViewer::_show_diagram_viewer;
    using BookViewer::_vector_board_boxes;
    using BookViewer::_zoom_in;
    using BookViewer::_zoom_out;
    using BookViewer::BookViewer;
};

// A page-crop viewer that records what the viewer hands it.
class FakeCropViewer : public eklo::toolkit::TopWindow, public BookViewer::PageCropViewer {
public:
    explicit FakeCropViewer(QWidget *owner) : eklo::toolkit::TopWindow(owner) {}
    // Keeps the latest page and boxes, so a test can check what was sent at opening and after a
    // page turn. The boxes arrive in pixels of the zoomed page.
    void sync_with_page(int page, const QList<QRectF> &boxes) override {
        this->page = page;
        this->boxes = boxes;
    }
    int page = 0;
    QList<QRectF> boxes;
};

// Installs a factory for the test's lifetime.
template <class Factory>
struct Installed {
    // The old value is copied into saved_ before the constructor body overwrites the slot. The
    // slot is held by reference, so it must outlive this object; the static factories used here
    // do. Nested uses unwind in reverse order of construction.
    Installed(Factory &slot, Factory value) : slot_(slot), saved_(slot) { slot_ = std::move(value); }
    ~Installed() { slot_ = saved_; }
    Factory &slot_;
    Factory saved_;
};

// The pointer moved onto a point of a widget. The application keeps the last pointer position
// from test to test and passes on no move to the place the pointer already is, so it goes by a
// point beside it first.
void hover(QWidget *widget, QPoint point) {
    QTest::mouseMove(widget, point + QPoint(1, 1));
    QTest::mouseMove(widget, point);
}

// A settings file of its own, the PDF libraries as they were, no configured default password, and
// the text tools' connection made afresh.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The PDF library flags are process-wide and several tests switch them off, so they are
        // saved here and put back in TearDown.
        saved_libraries_ = pdf_libraries();
        install_reader_diagram_window();
        // A default password left in the environment would be tried before any prompt and change
        // the dialogs a test expects.
        qunsetenv(BOOK_PASSWORD_ENV);
        settings_path_ = dir_.filePath("book_editor_config.json");
        // The text tools keep their connection for the process: each test reads its own profile.
        _reset_db_manager();
    }
    void TearDown() override {
        pdf_libraries() = saved_libraries_;
        qunsetenv(BOOK_PASSWORD_ENV);
        _reset_db_manager();
    }
    // Windows opened in one test share the same settings file, which is how a second window meets
    // what the first one stored.
    std::unique_ptr<ViewerUnderTest> open(const QString &pdf, std::optional<QString> password = std::nullopt,
                                          std::optional<qint64> book = std::nullopt) {
        return std::make_unique<ViewerUnderTest>(nullptr, pdf, password, book, settings_path_);
    }
    // Three pages by default, so indexes run from 0 to 2 and the clamping test expects 2 as the
    // last.
    QString pdf(const QString &name,
                const QList<QSizeF> &pages = {QSizeF(400, 600), QSizeF(400, 600), QSizeF(400, 600)}) {
        const QString path = dir_.filePath(name);
        fx::write_pdf(path, pages);
        return path;
    }
    // Writes a plain PDF first and encrypts it into a second file. The owner password is fixed and
    // differs from the user password, which is the one the tests type.
    QString locked(const QString &name, const QString &user_password) {
        const QString plain = pdf(name + ".plain.pdf");
        const QString path = dir_.filePath(name);
        write_encrypted_pdf(plain, path, user_password, "owner");
        return path;
    }
    // The sample bookshelf becomes the database; its first book's PDF.
    QString sample_book_pdf() {
        // Activating the profile has to come before a window is opened on the book, as the window
        // reads the book's data from the active database.
        const QString shelf = QStringLiteral(EKLO_SAMPLE_BOOKSHELF);
        fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf));
        return QFileInfo(shelf).dir().filePath("first_steps_in_go.pdf");
    }
    // Reads the file anew on each call, so a test sees what has reached the disk, not what the
    // window holds in memory. A missing file gives an empty object, where value() is undefined.
    QJsonObject stored() const {
        QFile f(settings_path_);
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Timers move with advance(), not with real time, which lets a test stop one millisecond
    // before a delay ends.
    eklo::toolkit::VirtualScheduler clock_;
    fx::TemporaryDataHome data_home_; // no profile: book reads find no database and fail soft
    QTemporaryDir dir_;
    QString settings_path_;
    PdfLibraries saved_libraries_;
};

} // namespace

TEST_F(ViewerTest, AnUnencryptedPdfOpensWithoutAPrompt) {
    ScriptedDialogs boxes;
    // A stored password that the file does not need is kept as it was given, and with no dialog
    // scripted a prompt would be unexpected.
    auto viewer = open(pdf("plain.pdf"), QStringLiteral("stored"), 4);
    ASSERT_TRUE(viewer->opened());
    EXPECT_EQ(viewer->backend, PdfBackend::MuPDF);
    EXPECT_EQ(viewer->password, QStringLiteral("stored"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Book Editor - plain.pdf"));
    EXPECT_EQ(viewer->page_button->text(), QStringLiteral("Page 1 / 3"));
    EXPECT_EQ(stored().value("last_book_id").toInt(), 4);
    EXPECT_TRUE(stored().value("last_pdf_path").toString().endsWith("plain.pdf"));
    EXPECT_FALSE(viewer->show_full_board_var.get()) << "a fresh settings file";
    EXPECT_TRUE(viewer->update_pdf_after_diagram_save_var.get());
    EXPECT_TRUE(viewer->confirm_answer_variation_change_var.get());
}

TEST_F(ViewerTest, StoredPasswordThenDefaultThenPromptUntilRight) {
    {
        ScriptedDialogs boxes;
        qputenv(BOOK_PASSWORD_ENV, "house-default");
        // The stored password fails, then the environment's default opens the file, so the empty
        // script holds. The window's password becomes the one that worked.
        auto viewer = open(locked("a.pdf", "house-default"), QStringLiteral("stale"));
        ASSERT_TRUE(viewer->opened());
        EXPECT_EQ(viewer->password, QStringLiteral("house-default"));
        // Unset again so that the next files have no default to fall back on and must prompt.
        qunsetenv(BOOK_PASSWORD_ENV);
    }
    // Both backends must go through the same three prompts: two wrong answers, each with a
    // warning, then the right one.
    for (const bool mupdf : {true, false}) {
        pdf_libraries().mupdf = mupdf;
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("nope"));
        boxes.expect(DialogCall::Warning, "Wrong Password");
        boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("again"));
        boxes.expect(DialogCall::Warning, "Wrong Password");
        boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("typed"));
        // Each pass writes its own file, b.pdf or c.pdf, and starts with a stale stored password
        // that has to fail without a warning before the first prompt.
        auto viewer = open(locked(mupdf ? "b.pdf" : "c.pdf", "typed"), QStringLiteral("stale"));
        ASSERT_TRUE(viewer->opened()) << mupdf;
        EXPECT_EQ(viewer->backend, mupdf ? PdfBackend::MuPDF : PdfBackend::QtPdf);
        EXPECT_EQ(viewer->password, QStringLiteral("typed"));
        EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Password is incorrect. Please try again."));
        EXPECT_EQ(viewer->page_button->text(), QStringLiteral("Page 1 / 3"));
    }
}

TEST_F(ViewerTest, DetectionReadsTheTextAndVectorBoardsOfAnEncryptedPdf) {
    namespace tp = eklo::recognition::test_pages;
    const tp::GeneratedPage page = tp::generate_page({5, tp::PageKind::Vector, 0, 2});
    const QString plain = dir_.filePath("boards.plain.pdf"), path = dir_.filePath("boards.pdf");
    {
        QFile out(plain);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(page.pdf);
    }
    // The encrypted copy has the same content, so both files must give the same boards and text.
    write_encrypted_pdf(plain, path, "typed", "owner");
    for (const QString &file : {plain, path}) {
        SCOPED_TRACE(file.toStdString());
        ScriptedDialogs boxes;
        auto viewer = open(file, QStringLiteral("typed"));
        ASSERT_TRUE(viewer->opened());
        // Compared with the board count the generator reports for the page. The board lookup is
        // asked for page 1, the layout hints for index 0.
        EXPECT_EQ(viewer->_vector_board_boxes(1).size(), page.boards.size());
        EXPECT_FALSE(viewer->_get_pdf_text_layout_hints(0).empty());
    }
}

TEST_F(ViewerTest, FailuresToOpenShowWhyAndDestroyTheWindow) {
    QFile damaged(dir_.filePath("damaged.pdf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a pdf");
    damaged.close();
    // One failure per row. The name appears in the test output, and message_start is compared as a
    // prefix, since some messages end with details from the library.
    struct Case {
        const char *name;
        bool mupdf;
        QString path;
        bool prompt; // the password prompt comes first (and is cancelled)
        QString message_start;
    };
    const QString locked_path = locked("locked.pdf", "secret");
    // With QtPdf the prompt comes up even for a missing or damaged file, while MuPDF fails on
    // these at once, which is why prompt differs between the rows.
    const Case cases[] = {
        {"cancel MuPDF", true, locked_path, true, "Failed to open PDF: password is missing or incorrect."},
        {"cancel QtPdf", false, locked_path, true, "Failed to open PDF: Incorrect password"},
        {"missing MuPDF", true, dir_.filePath("missing.pdf"), false, "Failed to open PDF: cannot open"},
        {"damaged MuPDF", true, damaged.fileName(), false, "Failed to open PDF: "},
        {"missing QtPdf", false, dir_.filePath("missing.pdf"), true, "Failed to open PDF: File not found"},
        {"damaged QtPdf", false, damaged.fileName(), true, "Failed to open PDF: Invalid PDF file"},
    };
    for (const Case &c : cases) {
        pdf_libraries().mupdf = c.mupdf;
        ScriptedDialogs boxes;
        // An expected dialog without an answer counts as cancelled, which ends the password loop.
        if (c.prompt) boxes.expect(DialogCall::String, "PDF Password");
        boxes.expect(DialogCall::Error, "Error");
        auto viewer = open(c.path);
        // The object still exists after the failure because the test owns it; the window is marked
        // destroyed and has to stay inert.
        EXPECT_FALSE(viewer->opened()) << c.name;
        EXPECT_TRUE(viewer->is_destroyed()) << c.name;
        ASSERT_FALSE(boxes.calls().empty()) << c.name;
        EXPECT_TRUE(boxes.calls().back().message.startsWith(c.message_start))
            << c.name << ": " << boxes.calls().back().message.toStdString();
        clock_.advance(1000); // no timer of the failed window runs
    }
    // With both libraries off no file can be opened, and the box must carry the recorded load
    // error so the user learns why.
    pdf_libraries().mupdf = false;
    pdf_libraries().qtpdf = false;
    pdf_libraries().mupdf_error = "not loaded";
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "No PDF Backend");
    auto viewer = open(pdf("x.pdf"));
    EXPECT_FALSE(viewer->opened());
    EXPECT_TRUE(boxes.calls().back().message.contains("MuPDF: not loaded"));
}

TEST_F(ViewerTest, NeitherTheSettingsNorTheGeometryStopABookFromOpening) {
    {
        BookEditorSettings(settings_path_).set("window_geometry", "not a geometry");
        ScriptedDialogs boxes;
        auto viewer = open(pdf("g.pdf"));
        ASSERT_TRUE(viewer->opened());
        // The part before the first plus sign is the size. A geometry that cannot be parsed falls
        // back to 600x900 instead of stopping the open.
        EXPECT_EQ(viewer->geometry_string().section('+', 0, 0), QStringLiteral("600x900"));
    }
    // A folder stands where the settings file should be, so writing settings fails. Opening,
    // turning a page and closing must go on regardless.
    QDir(dir_.path()).mkdir("settings_is_a_folder");
    ScriptedDialogs boxes;
    auto viewer = std::make_unique<ViewerUnderTest>(nullptr, pdf("w.pdf"), std::nullopt, 5,
                                                    dir_.filePath("settings_is_a_folder"));
    ASSERT_TRUE(viewer->opened()) << "no settings file can be written";
    viewer->next_page();
    EXPECT_EQ(viewer->current_page_index, 1);
    viewer->_on_close();
    EXPECT_TRUE(viewer->is_destroyed());

    // Unlike the settings, the image library is required: without it the window reports the
    // missing dependency and does not open.
    pdf_libraries().image_library = false;
    boxes.expect(DialogCall::Error, "Missing Dependency");
    auto without_images = open(pdf("i.pdf"));
    EXPECT_FALSE(without_images->opened());
}

// A window opened from the viewer (the unified problems window through a problem editor) saves its
// settings through its owners: the viewer stores its own geometry and keeps none of their values.
TEST_F(ViewerTest, WindowsOpenedFromTheViewerSaveThroughIt) {
    ScriptedDialogs boxes;
    auto viewer = open(pdf("s.pdf"));
    ASSERT_TRUE(viewer->opened());
    viewer->show();
    clock_.advance(200); // past the first layout
    // A size the 1280 x 800 test screen holds, so that the window keeps it.
    const QSize size = viewer->minimumSizeHint().expandedTo(QSize(700, 600)) + QSize(20, 0);
    viewer->resize(size);
    // The resize has to be delivered before the save, which reads the window's current geometry.
    QCoreApplication::processEvents();
    QWidget child(viewer.get());
    bool saved = false;
    // Starts at a plain child widget; the save reaches the viewer through its owners and sets
    // saved. The viewer then writes its own geometry, which the stored size below confirms.
    EXPECT_EQ(eklo::toolkit::save_to_owners(&child, {{"problems_source_path_depth", 3}}, &saved), nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(BookEditorSettings(settings_path_).get("window_geometry").toString().section('+', 0, 0),
              QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    EXPECT_FALSE(BookEditorSettings(settings_path_).get("problems_source_path_depth").isString());
}

TEST_F(ViewerTest, TheReadingPositionIsRestoredClampedAndStoredOnEveryPage) {
    const QString path = pdf("book.pdf");
    struct Case {
        QJsonValue book_key, last;
        int expected;
    };
    // With three pages the valid indexes are 0 to 2. No book key falls back to last_page_index, 1;
    // 7 is clamped to 2 and -3 to 0; the text x is no number and falls back as well; the text 2 is
    // read as a number and wins over 0.
    const Case cases[] = {
        {QJsonValue(), 1, 1}, {7, 0, 2}, {-3, 2, 0}, {"x", 1, 1}, {"2", 0, 2},
    };
    for (const Case &c : cases) {
        {
            BookEditorSettings settings(settings_path_);
            QJsonObject map;
            // Both branches write the key, because the settings file carries over from one case to
            // the next and an old value would otherwise be used.
            if (!c.book_key.isUndefined() && !c.book_key.isNull()) settings.set("book_9_page_index", c.book_key);
            else settings.set("book_9_page_index", QJsonValue());
            settings.set("last_page_index", c.last);
        }
        ScriptedDialogs boxes;
        auto viewer = open(path, std::nullopt, 9);
        EXPECT_EQ(viewer->current_page_index, c.expected) << c.book_key.toVariant().toString().toStdString();
    }
    ScriptedDialogs boxes;
    auto viewer = open(path); // no book: the key comes from the path
    viewer->next_page();
    // The key is built from the path when there is no book id, and the page turn writes the index
    // at once. last_page_number holds the same position counted from 1.
    EXPECT_EQ(stored().value(session_key(std::nullopt, path, "page_index")).toInt(), viewer->current_page_index);
    EXPECT_EQ(stored().value("last_page_number").toInt(), viewer->current_page_index + 1);
}

TEST_F(ViewerTest, ZoomFitAndNavigation) {
    ScriptedDialogs boxes;
    // The middle page is far larger than its neighbours, so a zoom that suits them runs into the
    // image limits there.
    auto viewer = open(pdf("nav.pdf", {QSizeF(400, 600), QSizeF(2384, 3370), QSizeF(400, 600)}));
    ASSERT_TRUE(viewer->opened());
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QSignalSpy rendered(static_cast<BookViewer *>(viewer.get()), &BookViewer::page_rendered);

    viewer->zoom_combo->setCurrentText("150%");
    viewer->_on_zoom_selected();
    EXPECT_DOUBLE_EQ(viewer->effective_scale, 1.5);
    EXPECT_EQ(viewer->current_image.size(), QSize(600, 900));

    // One step adds or removes 0.10: 1.08 becomes 1.18 and goes back. From 4.95 a step would give
    // 5.05, so the result is held at 5.0.
    viewer->scale_var.set(1.08);
    viewer->_zoom_in();
    EXPECT_EQ(viewer->zoom_choice.get(), QStringLiteral("118%")) << "the zoom field follows the zoom keys";
    viewer->_zoom_out();
    EXPECT_EQ(viewer->zoom_choice.get(), QStringLiteral("108%"));
    viewer->scale_var.set(4.95);
    viewer->_zoom_in();
    EXPECT_DOUBLE_EQ(viewer->scale_var.get(), 5.0);
    viewer->next_page(); // an A0 page at the largest zoom
    // At scale 5 this page would be 11920 by 16850 pixels, about 201 million. The render lowers
    // the scale so that both limits hold, and the zoom field has to show the lowered value.
    const QImage big = viewer->current_image;
    EXPECT_LE(qint64(big.width()) * big.height(), MAX_PIXELS);
    EXPECT_LE(std::max(big.width(), big.height()), MAX_DIMENSION);
    EXPECT_LT(viewer->scale_var.get(), 5.0) << "the safe scale becomes the requested one";
    EXPECT_EQ(viewer->zoom_choice.get(), eklo::book::zoom_percent_text(viewer->effective_scale))
        << "the field shows the scale the page is drawn at";

    // Below the range on purpose: one step down from 0.15 lands on the lower bound 0.2.
    viewer->scale_var.set(0.15);
    viewer->_zoom_out();
    EXPECT_DOUBLE_EQ(viewer->scale_var.get(), 0.2);
    EXPECT_EQ(viewer->zoom_choice.get(), QStringLiteral("20%"));
    viewer->_reset_zoom();
    EXPECT_DOUBLE_EQ(viewer->effective_scale, 1.0);
    EXPECT_EQ(viewer->zoom_choice.get(), QStringLiteral("100%"));

    viewer->fit_width();
    const double fitted = viewer->effective_scale;
    EXPECT_EQ(viewer->zoom_choice.get(), QString::number(std::lround(fitted * 100)) + "%");
    // The page on show is 2384 points wide, so the bounds 1192 and 7152 are the page at half and
    // at three times its size. Fitting to a narrower or wider canvas stops there; one pixel is
    // allowed for rounding.
    EXPECT_NEAR(viewer->current_image.width(), std::clamp(viewer->canvas->viewport()->width(), 1192, 7152), 1);

    viewer->next_page();
    viewer->next_page(); // the last page: nothing happens
    EXPECT_EQ(viewer->current_page_index, 2);
    const int renders = int(rendered.count());
    viewer->next_page();
    EXPECT_EQ(rendered.count(), renders);
    QTest::keyClick(viewer.get(), Qt::Key_PageUp);
    EXPECT_EQ(viewer->current_page_index, 1);
    viewer->_goto_page(1);
    EXPECT_EQ(viewer->page_button->text(), QStringLiteral("Page 1 / 3"));
    // A page outside the document throws when called directly, whereas the prompt below reports it
    // in a box.
    EXPECT_THROW(viewer->_goto_page(4), eklo::core::RuntimeError);

    // Four rounds of the prompt: spaces around 3 are ignored, 3a is no number, 9 is past the last
    // page, and the second 3 names the page already shown.
    boxes.expect(DialogCall::String, "Go to Page").answer_with(QStringLiteral(" 3 "));
    boxes.expect(DialogCall::String, "Go to Page").answer_with(QStringLiteral("3a"));
    boxes.expect(DialogCall::Error, "Invalid");
    boxes.expect(DialogCall::String, "Go to Page").answer_with(QStringLiteral("9"));
    boxes.expect(DialogCall::Error, "Out of range");
    boxes.expect(DialogCall::String, "Go to Page").answer_with(QStringLiteral("3"));
    viewer->_prompt_goto_page();
    EXPECT_EQ(viewer->current_page_index, 2);
    viewer->_prompt_goto_page();
    viewer->_prompt_goto_page();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Page must be between 1 and 3."));
    const int before = int(rendered.count());
    viewer->_prompt_goto_page();
    EXPECT_EQ(rendered.count(), before) << "the current page is not rendered again";
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Enter page number (1 - 3):"));
}

TEST_F(ViewerTest, BoxesAreDrawnHitAndOpened) {
    const QString shelf_path = data_home_.path("shelf.sqlite");
    ConnectionPtr connection = Connection::open_sqlite(shelf_path, {.create = true});
    // The shelf gives page 2 six boxes, among them two that overlap and a rectangle with two
    // links. Its book id is 7, which the settings key near the end of the test relies on.
    const fx::BoxShelf shelf = fx::fill_box_shelf(connection);
    connection->close();
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf_path));
    const QList<QSizeF> pages(10, QSizeF(600, 800));
    const QString path = pdf("boxes.pdf", pages);

    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, shelf.book_id);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    viewer->_goto_page(2);
    // At scale 0.5 a canvas pixel is two page points, so the box from 200 to 400 is drawn from 100
    // to 200, and a click at canvas 75 looks up page point 150.
    viewer->scale_var.set(0.5);
    viewer->_render_page();
    ASSERT_EQ(viewer->diagrams.size(), 6);
    EXPECT_EQ(viewer->diagrams[0], QRectF(200, 200, 200, 200));
    const std::optional<QRectF> drawn = viewer->canvas->bbox("diagram_0");
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->left(), 100, 2);
    EXPECT_NEAR(drawn->right(), 200, 2);
    EXPECT_EQ(viewer->canvas->find_withtag("diagram_5").size(), 2) << "a rectangle and its label";

    // Overlap: position 1 wins; an edge hits; detected boxes count among themselves.
    const auto saved = [](const std::optional<DiagramHit> &hit) {
        // Returns a pointer into the hit it was given, or null for a miss or a detected box. The
        // callers pass a temporary, so the pointer is valid within that same expression and must
        // not be kept.
        return hit ? std::get_if<SavedDiagramHit>(&*hit) : nullptr;
    };
    // _find_diagram_at_point() takes page points, unlike _on_canvas_click(), which takes canvas
    // pixels.
    EXPECT_EQ(saved(viewer->_find_diagram_at_point(250, 250))->diagram_id, shelf.dia_a);
    EXPECT_EQ(saved(viewer->_find_diagram_at_point(100, 100))->diagram_id, shelf.dia_b);
    const std::optional<DiagramHit> detected = viewer->_find_diagram_at_point(500, 550);
    ASSERT_TRUE(detected && std::holds_alternative<DetectedDiagramHit>(*detected));
    EXPECT_EQ(std::get<DetectedDiagramHit>(*detected).index, 1);
    EXPECT_FALSE(viewer->_find_diagram_at_point(590, 10));

    // Hover: the hand pointer over a box, the default one elsewhere.
    hover(viewer->canvas->viewport(), viewer->canvas->view_point(QPointF(150, 150)));
    EXPECT_EQ(viewer->canvas->viewport()->cursor().shape(), Qt::PointingHandCursor);
    hover(viewer->canvas->viewport(), viewer->canvas->view_point(QPointF(290, 10)));
    EXPECT_EQ(viewer->canvas->viewport()->cursor().shape(), Qt::ArrowCursor);

    // A click opens the reader-style window on the live link; the next click reuses it.
    QTest::mouseClick(viewer->canvas->viewport(), Qt::LeftButton, {}, viewer->canvas->view_point(QPointF(75, 75)));
    auto *window = qobject_cast<eklo::reader::LightweightDiagramViewerWindow *>(viewer->diagram_viewer.data());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Diagram - Diagram 102.0"));
    viewer->_on_canvas_click(at(175, 175));
    EXPECT_EQ(viewer->diagram_viewer.data(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Diagram - Diagram 101.0"));

    // Two links on one rectangle: the cached row is used.
    viewer->_on_canvas_click(at(175, 325));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Diagram - Diagram 103.0"));

    // A detected box opens the problem editor on an empty board; in the problem-editor mode a saved
    // diagram's click reuses that editor for the diagram's slot.
    viewer->input_problems_settings_folder = data_home_.path("editor");
    // Canvas (50, 275) is page point (100, 550), a detected box with no diagram behind it.
    viewer->_on_canvas_click(at(50, 275));
    auto *editor = dynamic_cast<eklo::problems::input::VedavAdaredidWindow *>(
        viewer->current_input_problems_window.data());
    ASSERT_TRUE(editor);
    // The SGF point pd is column 16, row 4. It is empty now and holds a stone once the saved
    // diagram is loaded into the same editor.
    EXPECT_TRUE(editor->editor().go_board.get_stone(16, 4).isEmpty());
    EXPECT_EQ(editor->editor().page_num, 2);
    viewer->settings_manager->set("diagram_viewer_mode", "Classic");
    viewer->_on_canvas_click(at(175, 175));
    EXPECT_EQ(viewer->current_input_problems_window.data(), editor) << "reused";
    EXPECT_EQ(editor->dia_id, static_cast<int>(shelf.dia_a));
    EXPECT_EQ(editor->editor().dia_position, 1);
    EXPECT_EQ(editor->_book_db_loaded_dia_id, shelf.dia_a);
    EXPECT_FALSE(editor->editor().go_board.get_stone(16, 4).isEmpty()) << "AB[pd] is shown";
    // Removed before the mode goes back, so the later clicks have no editor left to reuse.
    delete editor;
    viewer->settings_manager->set("diagram_viewer_mode", "lightweight");
    boxes.expect(DialogCall::Error, "Error");
    viewer->_show_diagram_from_db(std::nullopt, 0);
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Invalid diagram ID. Cannot open diagram."));

    // An index page leads to the later page of the clicked diagram and opens nothing.
    viewer->settings_manager->set("book_7_index_navigation_pages", "1-2");
    // Closing the reader window clears diagram_viewer, so the final check can tell that index
    // clicks opened no new one.
    window->close();
    viewer->_on_canvas_click(at(175, 175));
    EXPECT_EQ(viewer->current_page_index + 1, 6);
    viewer->_goto_page(2);
    viewer->_on_canvas_click(at(75, 75)); // 102 is on no other page
    EXPECT_EQ(viewer->current_page_index + 1, 2);
    EXPECT_FALSE(viewer->diagram_viewer);

    // Without a readable database the page shows no boxes and the pointer stays plain.
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(data_home_.path("gone.sqlite")));
    // The boxes from the last render are still drawn at this point, yet the pointer must not
    // become a hand over them once the database is gone.
    hover(viewer->canvas->viewport(), viewer->canvas->view_point(QPointF(150, 150)));
    EXPECT_EQ(viewer->canvas->viewport()->cursor().shape(), Qt::ArrowCursor);
    viewer->_render_page();
    EXPECT_TRUE(viewer->diagrams.isEmpty());
    EXPECT_FALSE(viewer->_find_diagram_at_point(150, 150));
}

TEST_F(ViewerTest, IndexPagesComeFromTheBookOrTheGlobalKeyOnly) {
    ScriptedDialogs boxes;
    auto viewer = open(pdf("i.pdf"), std::nullopt, 3);
    for (int page : {1, 5, 8, 9})
        EXPECT_FALSE(viewer->_is_pdf_index_navigation_page(page)) << "no book id has index pages of its own: " << page;
    viewer->settings_manager->set("index_navigation_pages", "20");
    EXPECT_FALSE(viewer->_is_pdf_index_navigation_page(5));
    EXPECT_TRUE(viewer->_is_pdf_index_navigation_page(20));
    // The book's own key replaces the general one and does not add to it: page 20 stops being an
    // index page as soon as 9 is set for the book.
    viewer->settings_manager->set("book_3_index_navigation_pages", "9");
    EXPECT_TRUE(viewer->_is_pdf_index_navigation_page(9));
    EXPECT_FALSE(viewer->_is_pdf_index_navigation_page(20));
}

#ifdef EKLO_SAMPLE_BOOKSHELF
TEST_F(ViewerTest, TheSampleBookOpensTurnsPagesAndShowsItsDiagrams) {
    const QString shelf = QStringLiteral(EKLO_SAMPLE_BOOKSHELF);
    ASSERT_TRUE(QFileInfo::exists(shelf));
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf));
    const QString path = QFileInfo(shelf).dir().filePath("first_steps_in_go.pdf");
    // Written before the window opens, so that page 10 already counts as an index page.
    BookEditorSettings(settings_path_).set("book_1_index_navigation_pages", "10");

    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->set_geometry_string("900x1000+0+0");
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    clock_.advance(100); // the first fit
    viewer->_goto_page(2);
    viewer->next_page();
    ASSERT_EQ(viewer->diagrams.size(), 1);
    // Page points are multiplied by the scale to get canvas pixels. The value is reused on page
    // 10, which relies on the scale staying the same across the page turn.
    const double s = viewer->effective_scale;
    hover(viewer->canvas->viewport(), viewer->canvas->view_point(QPointF(200 * s, 200 * s)));
    EXPECT_EQ(viewer->canvas->viewport()->cursor().shape(), Qt::PointingHandCursor);
    viewer->_on_canvas_click(at(200 * s, 200 * s));
    ASSERT_TRUE(viewer->diagram_viewer);
    EXPECT_EQ(viewer->diagram_viewer->windowTitle(), QStringLiteral("Diagram - Diagram 1.0"));

    viewer->_goto_page(10); // the problems page leads to the answers
    ASSERT_EQ(viewer->diagrams.size(), 3);
    // On an index page the click turns to another page that holds the clicked diagram, here 11.
    viewer->_on_canvas_click(at(200 * s, 150 * s));
    EXPECT_EQ(viewer->current_page_index + 1, 11);

    viewer->_goto_page(8);
    viewer->diagram_viewer->close();
    QApplication::processEvents();
    viewer->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_editor_sample.png"));
    viewer->_on_close();
    EXPECT_EQ(stored().value("book_1_page_index").toInt(), 7);
    EXPECT_TRUE(viewer->is_destroyed());
}

// Text > "Show Text Window": one window on the viewer's page that follows its page turns, raised
// when asked again, reopened at the next start only when left open as the viewer closed.
TEST_F(ViewerTest, TheBookTextWindowFollowsTheViewersPage) {
    const QString path = sample_book_pdf();
    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->_goto_page(2);
    viewer->open_book_text_window();
    auto *text = qobject_cast<BookTextWindow *>(viewer->book_text_window.data());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->current_page, 2);
    EXPECT_EQ(text->book_id, 1);
    EXPECT_FALSE(text->enable_diagram_hover);
    EXPECT_TRUE(text->texts_by_lang.value("uk").startsWith("# Камені та даме"));
    EXPECT_EQ(stored().value("text_window_visible"), QJsonValue(true));
    viewer->_goto_page(3);
    EXPECT_EQ(text->current_page, 3);
    viewer->open_book_text_window();
    EXPECT_EQ(viewer->book_text_window.data(), text) << "raised, not opened twice";

    BookTextWindowTestPeer(*text).goto_page(1); // the text window turns the viewer's page too
    EXPECT_EQ(viewer->current_page_index, 0);
    BookTextWindowTestPeer(*text).on_close();
    EXPECT_FALSE(viewer->book_text_window);
    // Closing the text window itself clears the flag; closing the viewer with it open leaves the
    // flag set, as a later test checks.
    EXPECT_EQ(stored().value("text_window_visible"), QJsonValue(false));
    // Objects passed to deleteLater() are freed by the event loop, which does not run here.
    // Delivering those events now makes sure the window is really gone before the next page turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    viewer->_goto_page(2); // nothing follows a closed window
    viewer->_on_close();
}

TEST_F(ViewerTest, ToolsOpensOneGeneratorWindowForTheOpenBook) {
    const QString path = sample_book_pdf();
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->_goto_page(3);
    QAction *entry = nullptr;
    for (QAction *menu : viewer->menuBar()->actions()) {
        if (menu->text() != "Tools") continue;
        for (QAction *action : menu->menu()->actions())
            if (action->text() == "Generate WUD Book...") entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto *window = viewer->generator_viewer().wud_book_generator.data();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Generate WUD Book");
    EXPECT_EQ(window->book_id_var->text(), "1");
    EXPECT_EQ(window->pdf_path_var->text(), path);
    EXPECT_EQ(window->book_language_var->currentText(), "en") << "the book's stored primary language";
    // Filled from the viewer's current page at opening. After a page turn the Current page button
    // asks the viewer again and gets 4.
    EXPECT_EQ(window->toc_pages_var->text(), "3");
    viewer->next_page();
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == "Current page") b->click();
    EXPECT_EQ(window->toc_pages_var->text(), "4") << "the generator follows the viewer's page";
    entry->trigger();
    EXPECT_EQ(viewer->generator_viewer().wud_book_generator.data(), window) << "raised, not built again";
    EXPECT_EQ(viewer->findChildren<eklo::book::generator::WUDBookGeneratorWindow *>().size(), 1);

    // With no book there is no stored language to read, so the answer is the default ru and not
    // the sample book's en.
    viewer->book_id.reset();
    EXPECT_EQ(viewer->_get_book_primary_language(), "ru");
    viewer->_on_close();
}

// The generator's text extraction masks the boards with the stored diagram boxes trimmed to their
// grid lines, so a caption or text the box reaches over is read as prose.
TEST_F(ViewerTest, TheGeneratorsTextMasksAreTrimmedToTheBoardsGridLines) {
    const QString path = sample_book_pdf();
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    eklo::book::generator::GeneratorViewer &hooks = viewer->generator_viewer();
    ASSERT_TRUE(hooks.grid_refiner) << "the main window lends the generator its grid-line refinement";
    auto *generator = eklo::book::generator::get_wud_book_generator(hooks, false);
    const eklo::book::editor::wud_text::SourceReader reader =
        eklo::book::generator::WUDBookGeneratorWindowTestPeer(*generator).source_reader();
    ASSERT_TRUE(reader.frames && reader.refine);
    // Page 3: one board, printed with its caption right below it.
    const QList<QRectF> stored = reader.frames(3, 3).value(3);
    ASSERT_EQ(stored.size(), 1);
    const QRectF board = stored.first();
    // The stored box is nine cells wide with each outer grid line half a cell inside its edge,
    // which the grid rectangle below relies on.
    const double step = board.width() / 9;
    // Widens the box by 10 points on three sides and 40 at the bottom to imitate a frame that
    // covers the caption.
    const QRectF reaching = board.adjusted(-10, -10, 10, 40); // over the caption
    const eklo::book::editor::PdfDictReader document(path);
    const eklo::book::editor::wud_text::MuPdfExtractionPage page(document, 2);
    const QList<QRectF> masks = reader.refine(page, {reaching});
    ASSERT_EQ(masks.size(), 1);
    const QRectF &mask = masks.first();
    // The widened bottom is 40 points under the board. Ending more than 25 above it leaves the
    // mask less than 15 points below the board.
    EXPECT_LT(mask.bottom(), reaching.bottom() - 25) << "the caption is left out of the mask";
    EXPECT_GT(mask.left(), reaching.left() + 4);
    const QRectF grid = board.adjusted(step / 2, step / 2, -step / 2, -step / 2);
    // Trimming may not go too far either. Growing the mask by 1 point allows for rounding of the
    // found lines.
    EXPECT_TRUE(mask.adjusted(-1, -1, 1, 1).contains(grid)) << "every grid line stays masked";
    generator->close();
}

TEST_F(ViewerTest, TheGeneratorsDgrImportOpensTheWorkflowWindowOfTheOpenBook) {
    const QString path = sample_book_pdf();
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    auto *generator = eklo::book::generator::get_wud_book_generator(viewer->generator_viewer(), true);
    // A closed dialog can stay in the application's list until it is deleted, so windows already
    // marked destroyed are left out.
    const auto workflow_windows = [] {
        QList<eklo::book::editor::dgr_workflows::DgrWorkflowDialog *> out;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = dynamic_cast<eklo::book::editor::dgr_workflows::DgrWorkflowDialog *>(top))
                if (!w->is_destroyed()) out << w;
        return out;
    };
    QPushButton *button = nullptr;
    for (QPushButton *b : generator->findChildren<QPushButton *>())
        if (b->text() == "Import DGR / chapter workflows") button = b;
    ASSERT_NE(button, nullptr);
    ScriptedDialogs boxes; // any failure box would be an unexpected call
    button->click();
    ASSERT_EQ(workflow_windows().size(), 1);
    auto *window = workflow_windows().front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("DGR / SGF workflows / Book 1"));
    EXPECT_EQ(window->book_id(), 1);
    EXPECT_EQ(window->values().value("folder"), QFileInfo(path).absoluteDir().filePath("DGR"));
    EXPECT_EQ(boxes.calls().size(), 0u);
    window->close_window();
    QApplication::processEvents();

    // Without a book from the database the step says why and opens nothing.
    viewer->book_id.reset();
    boxes.allow_messages();
    button->click();
    EXPECT_TRUE(workflow_windows().isEmpty());
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.contains("Open a book from the database first."))
        << boxes.calls()[0].message.toStdString();
    generator->close();
    viewer->_on_close();
}

TEST_F(ViewerTest, ADefinitionSourceOpensOnlyWhenItsDatabaseBookLinkAndPdfAreStillThere) {
    const QString shelf = dir_.filePath("glossary.sqlite");
    const QString book_pdf = pdf("glossary.pdf");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    create_bookshelf_schema(c);
    // Book 5 has its PDF on disk; book 6 points at a file that was never written, which leads to
    // the last refusal.
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (5, 'Glossary', ?), (6, 'Moved', ?)",
               {book_pdf, dir_.filePath("gone.pdf")});
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (1, 5, 2), (2, 6, 1)");
    c->execute("INSERT INTO book_diagrams (diagram_id, book_id) VALUES (10, 5)");
    // n_var is left NULL. The link still matches a catalogued diagram whose last field is 0, and
    // not one with 1, as the calls below show.
    c->execute("INSERT INTO page_diagram_links (page_id, position_on_page, diagram_id, n_var, x0, y0, x1, y1) "
               "VALUES (1, 1, 10, NULL, 10, 10, 100, 100)");
    c->commit();
    c->close();
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf));
    // The identity recorded in a definition must match that of the active database, so it is taken
    // from the same configuration.
    const DatabaseIdentity here = database_identity(DatabaseConfig::create_sqlite(shelf));
    const auto version = [&](qint64 book, const DatabaseIdentity &database) {
        QJsonObject source{{"kind", "book"}, {"book_id", book}, {"page", 2}};
        // An empty id leaves the entry out, which imitates a definition made before identities
        // were recorded.
        if (!database.id.isEmpty()) source["database"] = QJsonObject{{"id", database.id}, {"label", database.label}};
        return QJsonObject{{"source", source}};
    };
    auto viewer = open(pdf("main.pdf"));
    ASSERT_TRUE(viewer->opened());
    // Each row breaks one condition and keeps the earlier ones intact: the identity, the database,
    // the book, the diagram link, the PDF file.
    const struct {
        QJsonObject version;
        std::optional<CataloguedDiagram> diagram;
        QString message;
    } refused[] = {
        {version(5, {}), std::nullopt,
         "This older definition has no database identity. Import it again to enable source links."},
        {version(5, {"0f", "SQLite / other.sqlite"}), std::nullopt,
         "Select the source book database first: SQLite / other.sqlite"},
        {version(9, here), std::nullopt, "The source book is no longer available."},
        {version(5, here), CataloguedDiagram{2, 1, 10, 1},
         "The source diagram link changed or was removed. Recheck the book."},
        {version(6, here), std::nullopt, "The source PDF is not available at its saved path."},
    };
    ScriptedDialogs boxes;
    for (const auto &r : refused) {
        boxes.expect(DialogCall::Error, "Definition source");
        viewer->open_definition_source(viewer.get(), r.version, r.diagram);
        EXPECT_EQ(boxes.calls().back().message, r.message);
    }
    EXPECT_TRUE(viewer->findChildren<BookViewer *>().isEmpty()) << "nothing was opened";

    viewer->open_definition_source(viewer.get(), version(5, here), CataloguedDiagram{2, 1, 10, 0});
    const QList<BookViewer *> opened = viewer->findChildren<BookViewer *>();
    ASSERT_EQ(opened.size(), 1);
    // The clock and the event loop are run so that a page turn queued at opening is done before
    // the index is checked.
    clock_.advance(10);
    QApplication::processEvents();
    EXPECT_EQ(opened[0]->pdf_path, book_pdf);
    EXPECT_EQ(opened[0]->book_id, 5);
    EXPECT_EQ(opened[0]->current_page_index, 1) << "turned to the source page";
    opened[0]->close();
}
#endif

TEST_F(ViewerTest, MovingByHandSavesTheGeometryOnceAndLayoutChangesAreNotTheUsers) {
    auto viewer = open(pdf("a.pdf"));
    ASSERT_TRUE(viewer->opened());
    viewer->show();
    clock_.advance(300); // the first layout and the restore have run
    EXPECT_FALSE(viewer->_geometry_programmatic);
    const QJsonValue before = stored().value("window_geometry");
    viewer->move(40, 60);
    // The second move comes 300 ms after the first and starts the 500 ms wait again. At 499 ms
    // after it, 799 ms after the first move, the file must still hold the old geometry.
    clock_.advance(300);
    viewer->move(41, 61);
    clock_.advance(499);
    EXPECT_EQ(stored().value("window_geometry"), before) << "written only 500 ms after the last move";
    // The one missing millisecond completes the wait, and the last position, 41 and 61, is the one
    // written.
    clock_.advance(1);
    const QString moved = stored().value("window_geometry").toString();
    EXPECT_TRUE(moved.endsWith("+41+61")) << moved.toStdString();

    // A layout change of the viewer's own is not stored, and events within 120 ms are ignored.
    viewer->_last_user_geometry.reset();
    // Sets the programmatic flag for 120 ms, so the move and resize events the layout causes are
    // not taken for the user's. Clearing _last_user_geometry first shows whether any slipped
    // through.
    viewer->_apply_primary_window_layout();
    EXPECT_TRUE(viewer->_geometry_programmatic);
    EXPECT_FALSE(viewer->_last_user_geometry);
    clock_.advance(119);
    // One millisecond before the flag drops, so even a real move is ignored and leaves no position
    // to save.
    viewer->move(70, 80);
    EXPECT_FALSE(viewer->_last_user_geometry);
    clock_.advance(1);
    EXPECT_FALSE(viewer->_geometry_programmatic);
    clock_.advance(1000);
    EXPECT_EQ(stored().value("window_geometry").toString(), moved);
    viewer->_on_close();
}

TEST_F(ViewerTest, TheTextWindowStandsAtTheScreensRightEdgeAndIsFoundAmongDescendants) {
    const QString path = sample_book_pdf();
    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->show();
    viewer->open_book_text_window();
    QWidget *text = viewer->book_text_window;
    ASSERT_TRUE(text);
    // At the screen's right edge, 50 pixels down as far as its height lets it; always on the screen.
    const QRect screen = viewer->screen()->availableGeometry();
    const QRect frame = text->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    EXPECT_EQ(frame.right(), screen.right());
    // The offset of 50 shrinks when the window is tall. On a screen 800 high starting at 0, a
    // frame of 780 gives min(50, 20), so the top is 20. QRect::bottom() is the last row inside the
    // rectangle, hence the added 1.
    EXPECT_EQ(frame.top(), std::min(screen.top() + 50, screen.bottom() + 1 - frame.height()));
    viewer->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_editor_with_text_window.png"));

    // A text window the viewer lost track of is adopted again at the next page change.
    viewer->book_text_window = nullptr;
    // With the pointer cleared, the window is found by searching the viewer's descendants, and the
    // same object comes back.
    EXPECT_EQ(viewer->_get_live_text_window(), text);
    viewer->book_text_window = nullptr;
    viewer->_goto_page(3);
    EXPECT_EQ(viewer->book_text_window.data(), text);
    EXPECT_EQ(qobject_cast<BookTextWindow *>(text)->current_page, 3);

    // Move review raises the same text window and hands it to the edit dialog's opener.
    QWidget *reviewed = nullptr;
    // The opener is static and the lambda refers to a local, so it is reset right after the call.
    BookViewer::move_review_opener() = [&](QWidget *w) { reviewed = w; };
    viewer->_review_current_text_move_symbols();
    BookViewer::move_review_opener() = nullptr;
    EXPECT_EQ(reviewed, text);
    EXPECT_EQ(viewer->book_text_window.data(), text);

    // Closing the viewer with the text window open keeps it for the next start, which reopens it.
    viewer->_on_close();
    EXPECT_EQ(stored().value("text_window_visible"), QJsonValue(true));
    // A second viewer on the same settings file plays the next start. It opens the text window
    // after a delay, so the pointer is still empty until the clock moves.
    auto again = open(path, std::nullopt, 1);
    ASSERT_TRUE(again->opened());
    EXPECT_FALSE(again->book_text_window);
    clock_.advance(250);
    EXPECT_TRUE(again->book_text_window);
    again->_on_close();
}

// The text window's diagrams display shows the inline diagram page in the current tab, its boards
// the reader's, reading through this window; the links display brings the text back.
TEST_F(ViewerTest, TheTextWindowsDiagramsDisplayIsTheReadersInlinePage) {
    const QString path = sample_book_pdf();
    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->open_book_text_window();
    auto *text = qobject_cast<BookTextWindow *>(viewer->book_text_window.data());
    ASSERT_TRUE(text);
    text->diagram_display_mode.set("diagrams");
    BookTextWindowTestPeer(*text).change_diagram_display();
    const QList<eklo::book::inline_page::InlineDiagramPage *> pages =
        text->findChildren<eklo::book::inline_page::InlineDiagramPage *>();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0]->language, text->current_language);
    EXPECT_EQ(pages[0]->diagrams, BookTextWindowTestPeer(*text).diagram_items());
    // The text widget is hidden, not removed, so switching back to links can show it again.
    EXPECT_TRUE(text->text_widget->isHidden());
    text->diagram_display_mode.set("links");
    BookTextWindowTestPeer(*text).change_diagram_display();
    // The inline page goes through a deferred delete, which needs this push before the search can
    // come back empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(text->findChildren<eklo::book::inline_page::InlineDiagramPage *>().isEmpty());
    EXPECT_FALSE(text->text_widget->isHidden());
    viewer->_on_close();
}

TEST_F(ViewerTest, ACancelledSaveQuestionOfTheProblemEditorStopsTheClose) {
    auto viewer = open(pdf("a.pdf"));
    ASSERT_TRUE(viewer->opened());
    bool cancel = true;
    // A bare window plays the problem editor. The viewer owns it through the parent link, so the
    // test does not delete it.
    auto *editor = new eklo::toolkit::TopWindow(viewer.get());
    // A close handler that does nothing is how a cancelled save question looks from outside: the
    // window stays.
    editor->on_close_request([&cancel, editor] {
        if (!cancel) editor->destroy_window();
    });
    viewer->current_input_problems_window = editor;
    viewer->_on_close();
    // The viewer asks the editor to close first and gives up its own closing when the editor is
    // still there, so unsaved work is not lost with the parent.
    EXPECT_FALSE(viewer->is_destroyed());
    EXPECT_FALSE(editor->is_destroyed());
    cancel = false;
    viewer->_on_close();
    EXPECT_TRUE(editor->is_destroyed());
    EXPECT_TRUE(viewer->is_destroyed());
}

TEST_F(ViewerTest, ThePageCropViewerGetsStoredBoxesInPixelsAndIsRaisedNotOpenedTwice) {
    const QString path = sample_book_pdf();
    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    {
        // Before a factory is installed the command has to report that the viewer is missing and
        // leave diagram_viewer empty.
        boxes.expect(DialogCall::Error, "Error");
        viewer->_show_diagram_viewer();
        EXPECT_EQ(boxes.calls().back().message,
                  QStringLiteral("Diagram viewer is not available.\nRequired modules may not be installed."));
        EXPECT_FALSE(viewer->diagram_viewer);
    }
    int made = 0;
    // Counts how many windows are made. The slot is put back when crop goes out of scope at the
    // end of the test, so the reference to made does not outlive it.
    Installed crop(BookViewer::page_crop_viewer_factory(), BookViewer::ChildWindowFactory([&](BookViewer &v) {
                       ++made;
                       return new FakeCropViewer(&v);
                   }));
    viewer->_goto_page(3);
    // Moves the scale away from 1.0; at 1.0 page points and pixels would be equal and the
    // conversion would go unchecked.
    viewer->_zoom_in();
    ASSERT_FALSE(viewer->diagrams.isEmpty());
    viewer->_show_diagram_viewer();
    auto *crop_viewer = dynamic_cast<FakeCropViewer *>(viewer->diagram_viewer.data());
    ASSERT_TRUE(crop_viewer);
    EXPECT_EQ(stored().value("diagram_viewer_visible"), QJsonValue(true));
    EXPECT_EQ(crop_viewer->page, 3);
    ASSERT_EQ(crop_viewer->boxes.size(), viewer->diagrams.size());
    const double scale = viewer->effective_scale;
    EXPECT_NE(scale, 1.0);
    // Stored boxes are in page points and the crop viewer gets them multiplied by the scale. The
    // position and the far edge are both checked, so a size left unscaled would show.
    const QRectF page_box = viewer->diagrams.first(), pixels = crop_viewer->boxes.first();
    EXPECT_DOUBLE_EQ(pixels.x(), page_box.x() * scale);
    EXPECT_DOUBLE_EQ(pixels.bottom(), page_box.bottom() * scale);
    viewer->_show_diagram_viewer();
    EXPECT_EQ(made, 1);
    viewer->_goto_page(10);
    EXPECT_EQ(crop_viewer->page, 10);
    EXPECT_EQ(crop_viewer->boxes.size(), 3);

    // A stranger asking to detach must not drop the real viewer; the widget is parented, so it is
    // freed with the window.
    viewer->detach_diagram_viewer(new QWidget(viewer.get())); // not its viewer: nothing changes
    EXPECT_TRUE(viewer->diagram_viewer);
    viewer->detach_diagram_viewer(crop_viewer);
    EXPECT_FALSE(viewer->diagram_viewer);
    EXPECT_EQ(stored().value("diagram_viewer_visible"), QJsonValue(false));
    viewer->_on_close();
}

TEST_F(ViewerTest, TheDiagramViewerCutsThePagesStoredBoxesFromTheZoomedPageAndLetsGoWhenClosed) {
    ScriptedDialogs boxes;
    // The argument is evaluated before open() runs, so the sample database is active by the time
    // the window is created.
    auto viewer = open(sample_book_pdf(), std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    Installed crop(BookViewer::page_crop_viewer_factory(),
                   BookViewer::ChildWindowFactory([](BookViewer &v) { return new DiagramViewer(v); }));
    viewer->_goto_page(3);
    viewer->_zoom_in();
    ASSERT_FALSE(viewer->diagrams.isEmpty());
    viewer->_show_diagram_viewer();
    auto *window = qobject_cast<DiagramViewer *>(viewer->diagram_viewer.data());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->page_number(), 3);
    const double scale = viewer->effective_scale;
    const QRectF page_box = viewer->diagrams.first();
    const QRectF pixels(page_box.topLeft() * scale, page_box.size() * scale);
    // Whole pixels cut from the page image, worked out here with the helper so that the rounding
    // matches the label; an empty result would mean no usable box.
    const std::optional<QRect> cut = diagram_pixel_box(pixels, viewer->current_page_original_image.size());
    ASSERT_TRUE(cut);
    QStringList texts;
    for (const QLabel *label : window->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Diagram: 1 / %1").arg(viewer->diagrams.size())))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &t) {
        return t.startsWith(QStringLiteral("Bounds: x=%1, y=%2, w=%3, h=%4 | Resolution: ")
                                .arg(cut->left())
                                .arg(cut->top())
                                .arg(cut->width())
                                .arg(cut->height()));
    })) << texts.join(" | ").toStdString();
    viewer->_goto_page(10);
    EXPECT_EQ(window->page_number(), 10);

    // Closing the window by itself detaches it from the viewer and stores its flag and geometry,
    // without a detach call from the test.
    window->close();
    EXPECT_FALSE(viewer->diagram_viewer);
    EXPECT_EQ(stored().value("diagram_viewer_visible"), QJsonValue(false));
    EXPECT_FALSE(stored().value("diagram_viewer_geometry").toString().isEmpty());
    viewer->_on_close();
}

TEST_F(ViewerTest, TheContentsWindowGoesToAnEntrysPageInThisWindow) {
    const QString path = sample_book_pdf();
    ScriptedDialogs boxes;
    auto viewer = open(path, std::nullopt, 1);
    ASSERT_TRUE(viewer->opened());
    viewer->_show_contents();
    auto *contents = viewer->findChild<eklo::book::editor::BookContentsWindow *>();
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->isVisible());
    EXPECT_EQ(contents->status(), "Contents loaded");
    const QString row = contents->row_of(6);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(contents->tree->value(row, "page"), "6");
    contents->tree->selection_set({row});
    contents->go_button->click();
    EXPECT_EQ(viewer->current_page_index, 5);
    EXPECT_EQ(contents->status(), "Jumped to page 6");
    contents->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_contents_window.png"));
    contents->destroy_window();
    // The generator's "Open / Edit Contents" opens the same window.
    const auto operations = viewer->generator_viewer().operations;
    ASSERT_TRUE(operations.count("Open / Edit Contents") && operations.count("Insert Contents Headings"));
    operations.at("Open / Edit Contents")();
    // The destroyed window may still be a child until its deletion is processed, so windows marked
    // destroyed are not counted.
    int open = 0;
    for (auto *window : viewer->findChildren<eklo::book::editor::BookContentsWindow *>())
        open += !window->is_destroyed();
    EXPECT_EQ(open, 1);
    viewer->_on_close();
}

TEST_F(ViewerTest, ContentsWindowsAreNewEachTimeAndTheProfileDialogIsRaised) {
    ScriptedDialogs boxes;
    auto loose = open(pdf("loose.pdf"));
    ASSERT_TRUE(loose->opened());
    int contents = 0;
    // Replaces the real contents window with a bare one and counts the calls. It stays in place
    // for the whole test, so the refusal without a book shows as a count of 0.
    Installed factory(BookViewer::contents_window_factory(),
                      BookViewer::ContentsWindowFactory([&](BookViewer &v, qint64 book) {
                          EXPECT_EQ(book, 4);
                          ++contents;
                          return new eklo::toolkit::TopWindow(&v);
                      }));
    boxes.expect(DialogCall::Warning, "No Book");
    loose->_show_contents();
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Table of contents is only available for books opened from the database.\n"
                             "Please open a book through File -> Open Book... or from the main application."));
    EXPECT_EQ(contents, 0);
    loose->_on_close();

    auto viewer = open(pdf("book.pdf"), std::nullopt, 4);
    ASSERT_TRUE(viewer->opened());
    viewer->_show_contents();
    viewer->open_table_of_contents();
    // Both entry points go through the factory, with no reuse of the first window.
    EXPECT_EQ(contents, 2);

    // The diagram profile editor of the open book, over the active bookshelf; raised when open.
    const QString shelf = data_home_.path("profiles.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c, {});
        c->execute("INSERT INTO books (book_id, book_name) VALUES (4, 'b')");
        c->execute("INSERT INTO book_pages (book_id, page_number) VALUES (4, 1)");
        c->commit();
        c->close();
    }
    // The viewer was opened before this shelf became active, so the dialog has to look up the
    // active database when it is opened.
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf));
    viewer->_open_diagram_profile();
    QWidget *profile = viewer->_diagram_profile_window;
    ASSERT_TRUE(qobject_cast<eklo::book::editor::diagram_profile_dialog::DiagramProfileDialog *>(profile));
    EXPECT_EQ(profile->windowTitle(), QStringLiteral("Diagram profile / Book 4"));
    EXPECT_TRUE(profile->isVisible());
    viewer->_open_diagram_profile();
    EXPECT_EQ(viewer->_diagram_profile_window.data(), profile);
    // The generator's "Diagram profile…" step is the same editor.
    profile->hide();
    viewer->generator_viewer().operations.at("Diagram profile…")();
    EXPECT_EQ(viewer->_diagram_profile_window.data(), profile);
    // It was hidden just before, so visibility shows that the entry brought the existing dialog
    // back.
    EXPECT_TRUE(profile->isVisible());
    viewer->_on_close();

    // A PDF opened outside the bookshelf has no profile to edit.
    auto outside = open(pdf("loose.pdf"));
    boxes.expect(DialogCall::Error, "Diagram profile");
    outside->_open_diagram_profile();
    EXPECT_EQ(boxes.calls().back().message, "Open a book from the database first.");
    EXPECT_FALSE(outside->_diagram_profile_window);
    outside->_on_close();
}

TEST_F(ViewerTest, TheLanguageDialogRefusesAnEmptyEntryAndLowerCasesTheChoice) {
    ScriptedDialogs boxes;
    eklo::toolkit::TopWindow owner;
    ContentsHeadingsDialog dialog(&owner, {{"ru", 4}, {"en", 2}}, "ru", {}, "uk");
    EXPECT_EQ(dialog.contents_combo->count(), 2);
    EXPECT_EQ(dialog.contents_combo->itemText(0), "en");
    EXPECT_EQ(dialog.contents_combo->currentText(), "ru");
    EXPECT_EQ(dialog.text_combo->count(), 1); // the default alone when there are no records
    EXPECT_EQ(dialog.text_combo->currentText(), "uk");
    // Blank text counts as empty after trimming, and the dialog stays open with no result.
    dialog.text_combo->setCurrentText("  ");
    boxes.expect(DialogCall::Warning, "Insert Contents Headings");
    dialog.apply();
    EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8("Укажите оба языка."));
    EXPECT_FALSE(dialog.result());
    EXPECT_FALSE(dialog.is_destroyed());
    // Trimmed and lower-cased before it is returned, so UK with spaces gives uk.
    dialog.text_combo->setCurrentText(" UK ");
    dialog.apply();
    EXPECT_EQ(dialog.result(), std::make_optional(std::pair<QString, QString>("ru", "uk")));
}

TEST_F(ViewerTest, InsertContentsHeadingsAsksWritesAndReports) {
    const QString shelf = dir_.filePath("shelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c, {});
        c->execute("INSERT INTO books (book_id, book_name, pdf_path, primary_language) VALUES (5, 'b', 'b.pdf', 'ru')");
        // The contents entry points at page 2, but the book has a row for page 1 alone. The tool
        // therefore has to create page 2 before it can store a heading there.
        c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, 2, 1)");
        c->execute(QString::fromUtf8("INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', "
                                     "'Глава')"));
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (20, 5, 1)");
        c->commit();
        c->close();
    }
    fx::activate_profile(data_home_, DatabaseConfig::create_sqlite(shelf));
    ScriptedDialogs boxes;
    auto viewer = open(pdf("b.pdf"), std::nullopt, 5);
    ASSERT_TRUE(viewer->opened());

    boxes.expect(DialogCall::YesNo, "Insert Contents Headings"); // "no": nothing more
    viewer->_insert_contents_headings_tool();

    boxes.expect(DialogCall::YesNo, "Insert Contents Headings").answer_with(true);
    boxes.expect(DialogCall::Info, "Insert Contents Headings");
    // Queued before the command, which blocks in the dialog. An ASSERT inside the lambda leaves
    // the lambda and not the test. The viewer as context drops the timer if the window goes first.
    QTimer::singleShot(0, viewer.get(), [&] {
        auto *dialog = viewer->findChild<ContentsHeadingsDialog *>();
        ASSERT_TRUE(dialog);
        dialog->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("insert_contents_headings.png"));
        EXPECT_EQ(dialog->contents_combo->currentText(), "ru");
        dialog->apply();
    });
    viewer->_insert_contents_headings_tool();
    ASSERT_EQ(boxes.calls().back().kind, DialogCall::Info);
    EXPECT_EQ(boxes.calls().back().message,
              QString::fromUtf8("Готово.\n\nЯзык: ru -> ru\nСтраниц изменено: 1\nЗаголовков добавлено: 1\nЗаголовков "
                                "переоформлено: 0\nУже были оформлены: 0"));
    // A connection of its own reads the committed result. The level 1 entry becomes a Markdown
    // heading with one hash sign and a line end.
    ConnectionPtr c = Connection::open_sqlite(shelf);
    EXPECT_EQ(c->execute("SELECT pt.content FROM page_translations pt JOIN book_pages p ON p.page_id = pt.page_id "
                         "WHERE p.page_number = 2")
                  .fetchone()
                  .value()[0]
                  .toString(),
              QString::fromUtf8("# Глава\n"));
    c->close();
    viewer->_on_close();
}
