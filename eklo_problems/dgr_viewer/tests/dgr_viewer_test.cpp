// The quick viewer offscreen, on a virtual clock, with its settings in a private data folder:
// opening and listing, hovering and selecting, damaged files, the cache, resizing, assigning,
// the settings kept between viewers, one viewer per parent, and the window smoke test.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"
#include "eklo_problems/dgr_viewer/dgr_viewer_settings.h"
#include "eklo_problems/dgr_viewer/preview_canvas.h"
#include "eklo_problems/dgr_viewer/viewer_texts.h"
#include "viewer_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of its argument, so it must stand in Qt's
// namespace when Qt is built with one. Failed comparisons then print readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace eklo::problems::dgr_viewer {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Gives each test its own clock, settings folder, DGR folder and parent widget. The members
// outlive TearDown, so viewers still open are destroyed while the clock and the folders exist; of
// the members, owner goes first because it is declared last.
class Viewer : public ::testing::Test {
protected:
    // In natural order the rows are "0" 9.DGR, "1" 10.dgr, "2" a.dgr and "3" b.dgr, and the tests
    // use these numbers. b.dgr is damaged on purpose, and notes.txt must not be listed.
    void SetUp() override {
        folder = dir.filePath("dgr");
        QDir().mkpath(folder);
        testing::write_file(folder, "10.dgr", testing::small_dgr(2));
        testing::write_file(folder, "9.DGR", testing::small_dgr(1));
        testing::write_file(folder, "a.dgr", testing::small_dgr(3));
        testing::write_file(folder, "b.dgr", "short");
        testing::write_file(folder, "notes.txt", "not a diagram");
    }
    void TearDown() override {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *viewer = qobject_cast<DgrViewer *>(window)) viewer->destroy_window();
        // Objects given to deleteLater wait for an event loop, and none runs between tests.
        // Sending the deletes here frees them before the fixture's members go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without start the viewer takes the saved folder; a given start replaces it. An empty assign
    // opens a viewer that has no Assign button.
    DgrViewer *open(DgrViewer::Assign assign = {}, const std::optional<QString> &start = std::nullopt) {
        auto *viewer = new DgrViewer(&owner, std::move(assign), "page 12 / frame 3", start);
        viewer->show();
        // Rows and canvas need their real sizes before a test points at them or measures them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
        return viewer;
    }
    // The event goes straight to the viewport and so passes through DgrViewer::eventFilter,
    // without moving the real pointer. sendEvent returns after handling, so a hover wait has
    // already started by then.
    static void pointer(DgrViewer *viewer, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, viewer->files()->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewer->files()->viewport(), &move);
    }
    // dy moves the point away from the row's centre, for moves that stay within one row.
    static void hover(DgrViewer *viewer, const QString &row, int dy = 0) {
        pointer(viewer, viewer->files()->row_rect(row).center() + QPoint(0, dy));
    }
    static void leave(DgrViewer *viewer) {
        QEvent gone(QEvent::Leave);
        QApplication::sendEvent(viewer->files()->viewport(), &gone);
    }
    // Reads the names from the table itself, in the order shown, so it checks the display and not
    // only paths().
    static QStringList rows(DgrViewer *viewer) {
        QStringList out;
        for (const QString &iid : viewer->files()->children()) out << viewer->files()->value(iid, "name");
        return out;
    }
    // A file that cannot be opened gives an empty text, so a search in it fails.
    QString settings_text() const {
        QFile file(home.settings_file());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Time passes only through advance, so delays can be checked to the millisecond without real
    // waiting.
    toolkit::VirtualScheduler clock;
    testing::PrivateDataHome home;
    QTemporaryDir dir;
    QString folder;
    QWidget owner;
};

TEST_F(Viewer, OpensWithItsDefaultsAndListsTheFolderInNaturalOrder) {
    DgrViewer *viewer = open({}, folder);
    EXPECT_EQ(viewer->windowTitle(), "DGR Quick Viewer");
    EXPECT_EQ(viewer->size(), QSize(1000, 720));
    EXPECT_EQ(viewer->minimumSize(), QSize(720, 480));
    EXPECT_EQ(viewer->assign_button(), nullptr);
    EXPECT_EQ(rows(viewer), (QStringList{"9.DGR", "10.dgr", "a.dgr", "b.dgr"}));
    EXPECT_EQ(viewer->files()->children(), (QStringList{"0", "1", "2", "3"})) << "rows are list indexes";
    EXPECT_EQ(viewer->caption()->text(), "4 DGR files. Hover or select to preview.");
    EXPECT_EQ(viewer->files()->width(), 290);
    EXPECT_EQ(viewer->canvas()->palette().color(QPalette::Window), QColor("#eee6d3"));
    EXPECT_EQ(viewer->canvas()->focusPolicy(), Qt::NoFocus);
    // Extra width goes mostly to the canvas (weights 1 and 2).
    const int canvas = viewer->canvas()->width();
    // Of the 300 extra pixels, weights 1 and 2 give the list about 100 and the canvas about 200.
    // The limits below are looser, to leave room for rounding and layout.
    viewer->resize(1300, 720);
    QApplication::processEvents();
    const int list_growth = viewer->files()->width() - 290, canvas_growth = viewer->canvas()->width() - canvas;
    EXPECT_GT(list_growth, 50);
    EXPECT_GT(canvas_growth, list_growth * 3 / 2);
}

TEST_F(Viewer, AFolderThatIsNotThereListsNothingUntilRefreshSaysWhy) {
    const QString missing = dir.filePath("missing");
    DgrViewer *viewer = open({}, missing);
    EXPECT_TRUE(viewer->paths().isEmpty());
    // Opening does not report the missing folder; the caption still invites the user to choose
    // one.
    EXPECT_EQ(viewer->caption()->text(), OPENING_CAPTION);
    // The button is found by its text, since the viewer is asked for no accessor to it.
    for (QPushButton *button : viewer->findChildren<QPushButton *>())
        if (button->text() == "Refresh") QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(viewer->caption()->text(), "No such folder: " + missing);
    // A failed listing keeps the list shown before.
    viewer->show_folder(folder);
    // Text set by code has no effect on the list by itself; the Return key below asks for the
    // listing, as a user would.
    viewer->folder_entry()->setText(missing);
    QTest::keyClick(viewer->folder_entry(), Qt::Key_Return);
    EXPECT_EQ(viewer->caption()->text(), "No such folder: " + missing);
    EXPECT_EQ(rows(viewer).size(), 4);
}

TEST_F(Viewer, BrowseListsTheChosenFolderAndACancelChangesNothing) {
    // Starting from a missing folder makes both outcomes visible: an empty list after the cancel,
    // four rows after the choice.
    DgrViewer *viewer = open({}, dir.filePath("missing"));
    // Answers the folder dialogs in the order expected below; a real dialog would wait for a user.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Directory); // cancelled
    boxes.expect(DialogCall::Directory).answer_with(folder);
    QPushButton *browse = nullptr;
    for (QPushButton *button : viewer->findChildren<QPushButton *>())
        if (button->text() == QString::fromUtf8("Browse\u2026")) browse = button;
    // An assertion, not an expectation, because the clicks below use the pointer.
    ASSERT_NE(browse, nullptr);
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(viewer->folder(), dir.filePath("missing"));
    EXPECT_EQ(viewer->caption()->text(), OPENING_CAPTION);
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(viewer->folder(), folder);
    EXPECT_EQ(rows(viewer).size(), 4);
    // The count is asserted before calls()[0] is read.
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].parent, viewer);
}

TEST_F(Viewer, APreviewWaitsUntilThePointerRestsOnARow) {
    DgrViewer *viewer = open({}, folder);
    hover(viewer, "0");
    // One millisecond is left, so the preview must not have appeared yet.
    clock.advance(HOVER_DELAY_MS - 1);
    EXPECT_TRUE(viewer->current_path().isEmpty());
    hover(viewer, "0", 2); // within the same row: the wait goes on
    // The move of two pixels did not restart the wait, so the last millisecond of the first one is
    // enough.
    clock.advance(1);
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("9.DGR"));
    EXPECT_EQ(viewer->caption()->text(), QString::fromUtf8("9.DGR  \u00b7  1 / 4"));
    EXPECT_EQ(viewer->picture().size(), QSize(900, 900));
    const QSize canvas = viewer->canvas()->size();
    // The picture is square, so the shorter side of the canvas decides its size.
    const int side = std::min(canvas.width(), canvas.height());
    EXPECT_EQ(viewer->canvas()->image().size(), QSize(side, side));
    EXPECT_EQ(viewer->canvas()->image_rect().center(), viewer->canvas()->rect().center());

    // Passing quickly over rows previews only the one the pointer rests on.
    for (const char *row : {"1", "2", "0", "1"}) {
        // Each new row cancels the wait of the one before it, and each stop lasts half the delay,
        // so no wait ends inside the loop. Row "1", the last, still has half its delay to go.
        hover(viewer, row);
        clock.advance(HOVER_DELAY_MS / 2);
    }
    // The cache shows that the rows passed over were not even rendered, not just that they were
    // not displayed.
    EXPECT_EQ(viewer->cache().paths(), QStringList{QDir(folder).filePath("9.DGR")});
    // The second half completes the wait on row "1", which is 10.dgr.
    clock.advance(HOVER_DELAY_MS / 2);
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("10.dgr"));
    EXPECT_EQ(viewer->cache().size(), 2);

    // Leaving the list, or pointing below the last row, shows nothing.
    hover(viewer, "2");
    // Leaving cancels the wait that has just begun on row "2".
    leave(viewer);
    // The four rows do not reach the bottom of the viewport, so this point belongs to no row and
    // starts no wait.
    pointer(viewer, QPoint(10, viewer->files()->viewport()->height() - 2));
    clock.advance(1000);
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("10.dgr"));
    // With no timer left, nothing can appear later either.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(Viewer, SelectingShowsAtOnceAndCancelsAPendingHover) {
    DgrViewer *viewer = open({}, folder);
    hover(viewer, "0");
    // The clock has not moved, so the picture checked next comes from the selection and not from
    // the hover.
    viewer->files()->selection_set({"2"});
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("a.dgr"));
    EXPECT_FALSE(viewer->hover_pending());
    // A hover on row "0" still waiting would now replace a.dgr with 9.DGR.
    clock.advance(HOVER_DELAY_MS);
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("a.dgr"));
}

TEST_F(Viewer, ADamagedFileShowsTheReadersErrorAndIsNotRetriedUntilAnotherWasShown) {
    DgrViewer *viewer = open({}, folder);
    // A good picture is shown first, so that the empty canvas below proves that the error cleared
    // it.
    viewer->files()->selection_set({"0"});
    viewer->files()->selection_set({"3"});
    EXPECT_EQ(viewer->caption()->text(), "b.dgr: DGR file is too short: b.dgr");
    EXPECT_TRUE(viewer->canvas()->image().isNull());
    EXPECT_TRUE(viewer->picture().isNull());
    EXPECT_EQ(viewer->current_path(), QDir(folder).filePath("b.dgr"));
    // Mended meanwhile: pointing at it again does not read it again...
    testing::write_file(folder, "b.dgr", testing::small_dgr(4));
    hover(viewer, "3");
    // The hover runs its full time, but show_row returns early because b.dgr is still the current
    // path.
    clock.advance(HOVER_DELAY_MS);
    EXPECT_EQ(viewer->caption()->text(), "b.dgr: DGR file is too short: b.dgr");
    // ...until another file was shown; the other files preview all along.
    viewer->files()->selection_set({"1"});
    EXPECT_EQ(viewer->caption()->text(), QString::fromUtf8("10.dgr  \u00b7  2 / 4"));
    // The failed attempt put nothing in the cache, since rendering threw before put, so the mended
    // file is read now.
    viewer->files()->selection_set({"3"});
    EXPECT_EQ(viewer->caption()->text(), QString::fromUtf8("b.dgr  \u00b7  4 / 4"));
    EXPECT_FALSE(viewer->canvas()->image().isNull());
}

TEST_F(Viewer, TheCacheKeepsThirtyTwoPicturesAndAReloadEmptiesIt) {
    const QString many = dir.filePath("many");
    QDir().mkpath(many);
    // 34 files are two more than the cache holds, enough to push out the oldest picture.
    for (int i = 1; i <= 34; ++i) testing::write_file(many, QStringLiteral("%1.dgr").arg(i), testing::small_dgr(i % 9));
    DgrViewer *viewer = open({}, many);
    viewer->files()->selection_set({"0"});
    // A cached picture is shown without reading the file again.
    QFile::remove(QDir(many).filePath("1.dgr"));
    viewer->files()->selection_set({"1"});
    // The file is gone, so only the cache can supply this picture.
    viewer->files()->selection_set({"0"});
    EXPECT_EQ(viewer->caption()->text(), QString::fromUtf8("1.dgr  \u00b7  1 / 34"));
    // Row 1 is already held and moves behind row 0, which becomes the oldest. Rows 2 to 32 add 31
    // pictures, and the last of them would make 33, so row 0's 1.dgr is dropped.
    for (int i = 1; i < 33; ++i) viewer->files()->selection_set({QString::number(i)});
    EXPECT_EQ(viewer->cache().size(), 32);
    EXPECT_FALSE(viewer->cache().paths().contains(QDir(many).filePath("1.dgr")));
    // Dropped from the cache, the picture must be read again, and the read fails on the removed
    // file.
    viewer->files()->selection_set({"0"});
    EXPECT_EQ(viewer->caption()->text(), "1.dgr: File not found: " + QDir(many).filePath("1.dgr"));

    // Reloading lists the folder anew, so the removed file is missing from the count: 33 instead
    // of 34.
    viewer->load_list();
    EXPECT_EQ(viewer->cache().size(), 0);
    EXPECT_TRUE(viewer->current_path().isEmpty());
    EXPECT_TRUE(viewer->canvas()->image().isNull());
    EXPECT_EQ(viewer->caption()->text(), "33 DGR files. Hover or select to preview.");
}

TEST_F(Viewer, ResizingRedrawsOnce70MillisecondsAfterTheLastChange) {
    DgrViewer *viewer = open({}, folder);
    viewer->files()->selection_set({"0"});
    const QSize before = viewer->canvas()->image().size();
    viewer->resize(760, 520);
    QApplication::processEvents();
    // The first wait stops 10 ms before its end, and the second resize then starts a new one.
    // After the next advance more than one full delay has passed since the first resize, yet
    // nothing may be redrawn.
    clock.advance(RESIZE_DELAY_MS - 10);
    viewer->resize(800, 560);
    QApplication::processEvents();
    clock.advance(RESIZE_DELAY_MS - 10);
    EXPECT_EQ(viewer->canvas()->image().size(), before) << "the wait restarted";
    // These 10 ms complete the wait that began with the second resize.
    clock.advance(10);
    const QSize canvas = viewer->canvas()->size();
    const int side = std::min(canvas.width(), canvas.height());
    EXPECT_EQ(viewer->canvas()->image().size(), QSize(side, side));
    // The canvas did shrink, so the size checked above cannot be that of the first drawing.
    EXPECT_LT(side, before.width());
}

TEST_F(Viewer, ARefusedAssignmentKeepsTheViewerOpenAndASuccessClosesItAndGivesTheGrabBack) {
    toolkit::TopWindow holder;
    holder.resize(300, 200);
    // A modal window is open first, to show that the viewer takes over the modal state and hands
    // it back on closing.
    holder.show_modal();
    ASSERT_EQ(QApplication::activeModalWidget(), &holder);

    ScriptedDialogs boxes;
    // A single error box is expected, for the refused assignment; the other steps must open none.
    boxes.expect(DialogCall::Error, "Assign DGR");
    QStringList offered;
    bool refuse = true;
    DgrViewer *viewer = open(
        [&](const QString &path) {
            offered << path;
            // A callback refuses by throwing, and the error's message becomes the text of the box.
            // The path is recorded first, so refused attempts are counted too.
            if (refuse) throw core::ValueError("This frame already has a DGR assignment.");
        },
        folder);
    EXPECT_EQ(QApplication::activeModalWidget(), viewer);
    EXPECT_EQ(viewer->assign_button()->text(), "Assign to page 12 / frame 3");
    EXPECT_EQ(viewer->caption()->text(),
              "4 DGR files. Hover or select to preview. Double-click a file or click Assign to link it.");
    // Nothing is selected yet, so the caption asks for a file and the callback is not called.
    QTest::mouseClick(viewer->assign_button(), Qt::LeftButton);
    EXPECT_EQ(viewer->caption()->text(), SELECT_FIRST_CAPTION);
    EXPECT_TRUE(offered.isEmpty());

    viewer->files()->selection_set({"1"});
    QTest::mouseClick(viewer->assign_button(), Qt::LeftButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "This frame already has a DGR assignment.");
    EXPECT_FALSE(viewer->is_destroyed());

    refuse = false;
    bool closed = false;
    // The flag is kept outside the viewer, which is not used again once the double click has
    // closed it.
    QObject::connect(viewer, &toolkit::TopWindow::closed, [&closed] { closed = true; });
    const QPoint on_row = viewer->files()->row_rect("2").center();
    // A user's double click begins with a single click, which selects the row; that click alone
    // must not assign.
    QTest::mouseClick(viewer->files()->viewport(), Qt::LeftButton, {}, on_row);
    QTest::mouseDClick(viewer->files()->viewport(), Qt::LeftButton, {}, on_row);
    // One path came from the refused click and one from the double click, so neither gesture
    // offered its file twice.
    EXPECT_EQ(offered, (QStringList{QDir(folder).filePath("10.dgr"), QDir(folder).filePath("a.dgr")}));
    EXPECT_TRUE(closed);
    EXPECT_EQ(QApplication::activeModalWidget(), &holder);
    EXPECT_TRUE(settings_text().contains("\"folder\"")) << "closing by assignment keeps the settings";
}

TEST_F(Viewer, ClosingKeepsTheFolderAndGeometryForTheNextViewer) {
    DgrViewer *first = open({}, folder);
    first->resize(840, 600);
    first->move(40, 30);
    // Read before closing, to compare with what closing writes to the file.
    const QString geometry = first->geometry_string();
    first->close();
    EXPECT_TRUE(first->is_destroyed());
    const DgrViewerSettings saved = read_dgr_viewer_settings(home.settings_file());
    EXPECT_EQ(saved, (DgrViewerSettings{folder, geometry}));

    // Opened without a folder, so both the folder and the size must come from the settings just
    // saved.
    DgrViewer *second = open();
    EXPECT_EQ(second->folder(), folder);
    EXPECT_EQ(second->size(), QSize(840, 600));
    EXPECT_EQ(rows(second).size(), 4) << "a saved folder that exists is listed at once";
    second->destroy_window();

    // A folder given replaces the saved one; a refused geometry falls back to the default size.
    write_dgr_viewer_settings(home.settings_file(), {folder, "wide"});
    DgrViewer *third = open({}, dir.filePath("missing"));
    EXPECT_EQ(third->folder(), dir.filePath("missing"));
    EXPECT_EQ(third->size(), QSize(1000, 720));
}

TEST_F(Viewer, DamagedSettingsOpenWithDefaultsAndAFailedWriteStillCloses) {
    // The data folder may not exist yet, as no viewer has been opened in this test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.settings_file()).absolutePath()));
    testing::write_file(QFileInfo(home.settings_file()).absolutePath(), SETTINGS_FILE_NAME, "{\"folder\": [");
    DgrViewer *viewer = open();
    EXPECT_EQ(viewer->folder(), "");
    EXPECT_EQ(viewer->size(), QSize(1000, 720));
    EXPECT_EQ(viewer->caption()->text(), OPENING_CAPTION);
    QFile::remove(home.settings_file());
    // A folder under the settings file's name makes the write fail whatever the user's permissions
    // are.
    ASSERT_TRUE(QDir().mkpath(home.settings_file())); // a folder where the file should be
    // The failed write must not keep the window open.
    viewer->close();
    EXPECT_TRUE(viewer->is_destroyed());
}

TEST_F(Viewer, EachParentKeepsOneViewerWithoutCallback) {
    DgrViewer *first = open_dgr_viewer(&owner);
    EXPECT_EQ(open_dgr_viewer(&owner), first);
    EXPECT_TRUE(first->isVisible());
    // A second parent has to get a viewer of its own.
    QWidget other;
    EXPECT_NE(open_dgr_viewer(&other), first);
    // A viewer with a callback is not the parent's kept one.
    DgrViewer *assigning = open([](const QString &) {});
    // The assigning viewer has the same parent and is still open, yet the kept one is returned.
    EXPECT_EQ(open_dgr_viewer(&owner), first);
    assigning->destroy_window();
    first->close();
    // A closed viewer is no longer kept, so the same parent gets a new one.
    DgrViewer *again = open_dgr_viewer(&owner);
    EXPECT_NE(again, first);
    EXPECT_FALSE(again->is_destroyed());
}

TEST_F(Viewer, Screenshot) {
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // GTEST_SKIP leaves the test at once, so ordinary runs write no picture.
    if (out.isEmpty()) GTEST_SKIP() << "set EKLO_SCREENSHOT_DIR to keep a screenshot";
    DgrViewer *viewer = open([](const QString &) {}, folder);
    // A file is selected so that the picture shows a drawn diagram and not an empty canvas.
    viewer->files()->selection_set({"2"});
    QApplication::processEvents();
    EXPECT_TRUE(viewer->grab().save(QDir(out).filePath("dgr_quick_viewer.png")));
}

TEST_F(Viewer, OpensAtItsSizeShowsSomethingAndCloses) {
    toolkit::WindowOpeners openers;
    // Showing the folder fills the list, so the smoke test meets a window with content.
    openers.add("DgrViewer", [&] { open_dgr_viewer(&owner)->show_folder(folder); });
    toolkit::testing::smoke_test_windows(openers);
    // The check covers the sources in the folder above this test, and the expected result is an
    // empty list. A window class added there needs an opener here too.
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {toolkit::testing::source_folder(__FILE__, "..")}),
              QStringList());
}

} // namespace
} // namespace eklo::problems::dgr_viewer
