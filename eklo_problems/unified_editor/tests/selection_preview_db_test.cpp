/*
 * Checks the preview window that follows the table's selection, the settings that turn its images
 * on and off, and the read-only view of one problem. A selection starts a 90 ms wait, and the
 * problem is read and drawn when the wait ends. The tests move a virtual clock instead of
 * sleeping, so they can look just before and just after that moment. The settings reach the editor
 * through an owner window, which keeps them in a map and counts the saves.
 */
#include "eklo_problems/unified_editor/problem_view_dialog.h"
#include "eklo_problems/unified_editor/problems_settings_dialog.h"
#include "eklo_problems/unified_editor/selection_preview.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/unified_editor/tests/settings_owner_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::problems::testing::SettingsOwnerWindow;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A 9 by 9 position with three stones and one line of two moves, so the variation image differs
// from the starting one.
constexpr const char *SOLVED = "(;SZ[9]AB[cc][dc]AW[cd];B[dd];W[ed])";

class SelectionPreviewTest : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    SettingsOwnerWindow owner;
    UnifiedProblemsEditor *w = nullptr;

    void open(bool position, bool first_variation) {
        // The settings go in as text here and as a bool below, so both forms must be understood.
        owner.map.insert("problems_show_position_preview", position ? "yes" : "0");
        owner.map.insert("problems_show_first_variation_preview", first_variation);
        w = UnifiedProblemsEditor::open(&owner, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        // The editor was opened with owner as its parent. Deleting it first detaches it, so the
        // owner's destructor does not delete it again.
        delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    SelectionPreview *preview() const { return w->preview(); }
    // Null while no preview is open. The tests ask again each time, because closing the window or
    // switching both images off drops it.
    ProblemPreviewWindow *window() const { return preview()->window(); }
    void select(qint64 id) { w->table()->selection_set({id}); }
    // Answers the settings dialog once it is shown modally.
    void answer_settings(std::function<void(ProblemsSettingsDialog *)> fn) {
        // Runs inside the settings dialog's own event loop, so it must be queued before
        // open_settings, which returns when the dialog has closed.
        QTimer::singleShot(0, [fn] {
            auto *dialog = qobject_cast<ProblemsSettingsDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            fn(dialog);
        });
    }
};

TEST_F(SelectionPreviewTest, NothingIsOpenedWhileBothImagesAreOff) {
    add_problem();
    add_problem();
    open(false, false);
    // The ids are written out as 1 and 2, which relies on the table numbering its rows from 1.
    select(1);
    select(2);
    // Far longer than the 90 ms wait, so an update that was going to happen would have happened.
    clock.advance(500);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(preview()->position_image().isNull());
}

// Each change within 90 ms replaces the pending update, so only the row where the key stops is read.
TEST_F(SelectionPreviewTest, HeldArrowKeyRendersOnlyTheLastRow) {
    for (int i = 0; i < 5; ++i) add_problem();
    open(true, false);
    for (qint64 id = 5; id >= 1; --id) {
        select(id);
        // The five steps add up to 445 ms, yet nothing opens, because each selection starts the
        // wait again at 89.
        clock.advance(89);
        EXPECT_EQ(window(), nullptr) << id;
    }
    // The ninetieth millisecond since the last selection.
    clock.advance(1);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), "Problem #1 — Position Preview");
    EXPECT_EQ(preview()->position_image().size(), QSize(360, 360)); // 390 by 420, one image
    EXPECT_FALSE(window()->variation_group->isVisible());
    EXPECT_FALSE(preview()->update_pending());
}

TEST_F(SelectionPreviewTest, BothImagesSideBySideAndTheFocusedRowWins) {
    ProblemRow solved;
    solved.sgf = SOLVED;
    // The board size and solution count are columns of their own and are set to match the SGF.
    solved.width = solved.height = 9;
    solved.solutions = 1;
    const qint64 a = add_problem(solved);
    const qint64 b = add_problem(); // no solution variation
    open(true, true);
    w->table()->selection_set({a, b}); // b is focused
    clock.advance(90);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QString("Problem #%1 — Position Preview").arg(b));
    EXPECT_EQ(window()->size(), QSize(740, 420));
    EXPECT_FALSE(preview()->position_image().isNull());
    EXPECT_TRUE(preview()->variation_image().isNull());
    EXPECT_EQ(window()->variation_label->text(), "No solution variation");
    EXPECT_EQ(window()->position_group->title(), "Initial Position");
    EXPECT_EQ(window()->variation_group->title(), "First Solution Variation");
    const QRect area = w->screen()->availableGeometry();
    // QRect::right() is the last pixel inside, so one is added to get the edge. The window sits 12
    // pixels from the corner: on an area of 1920 by 1080 at the origin it is placed at 1168, 648.
    EXPECT_EQ(window()->pos(), QPoint(area.right() + 1 - 740 - 12, area.bottom() + 1 - 420 - 12));

    select(a);
    clock.advance(90);
    // Two images share a window 740 wide, so each is 346 pixels, against 360 for a single one in a
    // window of 390.
    EXPECT_EQ(preview()->position_image().size(), QSize(346, 346));
    ASSERT_FALSE(preview()->variation_image().isNull());
    EXPECT_NE(preview()->variation_image(), preview()->position_image()); // the moves are on it
    EXPECT_TRUE(window()->variation_label->text().isEmpty());
    window()->grab().save("/tmp/problem_position_preview.png");
}

TEST_F(SelectionPreviewTest, LabelsSayWhyThereIsNoImage) {
    ProblemRow empty, broken;
    // An SGF made of nothing but white space counts as none.
    empty.sgf = "  \n";
    broken.sgf = "(;SZ[77]AB[aa])";
    const qint64 no_sgf = add_problem(empty);
    const qint64 bad = add_problem(broken);
    const qint64 gone = add_problem();
    open(true, true);
    struct Case {
        qint64 id;
        QString text;
    } cases[] = {
        {no_sgf, "No SGF"},
        {bad, "Cannot render SGF:\nUnsupported board size: 77x77"},
        {gone, "Problem not found"},
    };
    // Deleted after the editor has read its list, so the row can still be selected but is gone
    // when the preview looks it up.
    exec("DELETE FROM {problems}.problem WHERE problem_id = ?", {gone});
    for (const Case &c : cases) {
        select(c.id);
        clock.advance(90);
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(window()->position_label->text(), c.text) << c.id;
        // A problem that cannot be shown gives its reason under both headings.
        EXPECT_EQ(window()->variation_label->text(), c.text) << c.id;
        EXPECT_TRUE(window()->position_label->pixmap().isNull()) << c.id;
        EXPECT_TRUE(preview()->position_image().isNull()) << c.id;
    }
}

TEST_F(SelectionPreviewTest, ItsCloseButtonDropsTheWindowUntilTheNextSelection) {
    add_problem();
    add_problem();
    open(true, false);
    select(1);
    clock.advance(90);
    ASSERT_NE(window(), nullptr);
    // A QPointer turns null when its object is destroyed, which shows below that the window was
    // really deleted and not just hidden.
    QPointer<ProblemPreviewWindow> first = window();
    first->close();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(preview()->position_image().isNull());
    // Closing the window does not switch the setting off, so the next selection opens a new one.
    EXPECT_TRUE(preview()->choice().show_position);
    // The window is deleted through a posted event, and no event loop runs here to deliver it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    select(2);
    clock.advance(90);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), "Problem #2 — Position Preview");
}

TEST_F(SelectionPreviewTest, SettingsDialogAppliesAndSavesOnlyOnOk) {
    add_problem();
    open(true, false);
    select(1);
    clock.advance(90);
    ASSERT_NE(window(), nullptr);
    window()->resize(600, 430); // the user made it narrow
    // Taken as a baseline, so that the checks below count just the saves made by the dialog.
    const int saves = owner.saves;

    answer_settings([](ProblemsSettingsDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Problems Database Settings");
        EXPECT_TRUE(d->position_box()->isChecked());
        EXPECT_FALSE(d->first_variation_box()->isChecked());
        d->first_variation_box()->setChecked(true);
        d->close(); // the title bar's close counts as Cancel
    });
    w->open_settings();
    EXPECT_EQ(owner.saves, saves);
    // The box was ticked before the close, yet neither the saved settings nor the running preview
    // took it over.
    EXPECT_FALSE(preview()->choice().show_first_variation);
    EXPECT_EQ(window()->width(), 600);

    answer_settings([](ProblemsSettingsDialog *d) {
        EXPECT_EQ(d->first_variation_box()->text(), "Show first solution variation with move numbers");
        d->first_variation_box()->setChecked(true);
        d->accept();
    });
    w->open_settings();
    EXPECT_EQ(owner.saves, saves + 1);
    // Saved as a bool, although it was read from the text "yes".
    EXPECT_EQ(owner.map.value("problems_show_position_preview"), QVariant(true));
    EXPECT_EQ(owner.map.value("problems_show_first_variation_preview"), QVariant(true));
    EXPECT_EQ(window()->size(), QSize(740, 430)); // a narrow two-image window is widened
    // The window is resized at once, but its content waits the usual 90 ms.
    EXPECT_TRUE(preview()->update_pending());
    clock.advance(90);
    EXPECT_EQ(window()->variation_label->text(), "No solution variation");

    answer_settings([](ProblemsSettingsDialog *d) {
        d->position_box()->setChecked(false);
        d->first_variation_box()->setChecked(false);
        d->accept();
    });
    w->open_settings();
    // Switching both images off closes the open window without waiting for a selection.
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(owner.map.value("problems_show_position_preview"), QVariant(false));
    select(1);
    clock.advance(200);
    EXPECT_EQ(window(), nullptr);
}

TEST_F(SelectionPreviewTest, ProblemViewShowsTheStoredRecordReadOnly) {
    const qint64 id = add_problem();
    add_origin(id, add_source("gp", "GoProblems"), "4711");
    const auto record = repo->get_problem(id);
    ASSERT_TRUE(record);
    QWidget view_owner;
    auto *view = new ProblemViewDialog(&view_owner, *record);
    QPointer<ProblemViewDialog> alive(view);
    EXPECT_EQ(view->windowTitle(), QString("Problem #%1").arg(id));
    EXPECT_EQ(view->size(), QSize(1050, 720));
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->isModal());
    // The view is given an owner but no parent widget, so it is a separate top-level window.
    EXPECT_EQ(view->parentWidget(), nullptr);
    QStringList tabs;
    for (int i = 0; i < view->tabs()->count(); ++i) tabs << view->tabs()->tab_label(i);
    EXPECT_EQ(tabs, (QStringList{"Fields", "Canonical SGF", "Original SGF"}));
    for (QPlainTextEdit *text : {view->fields_text(), view->canonical_text(), view->original_text()})
        EXPECT_TRUE(text->isReadOnly());
    // Field values wrap to the window, while the SGF text keeps its own lines.
    EXPECT_EQ(view->fields_text()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(view->canonical_text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(view->canonical_text()->toPlainText(), "(;SZ[19]AB[aa])");
    // The header names the source and the problem's id there, and the stored original follows on
    // the next line.
    EXPECT_EQ(view->original_text()->toPlainText(), "--- GoProblems / 4711 ---\n(;)");
    const QString fields = view->fields_text()->toPlainText();
    // The problem id comes first. A QJsonObject would sort its keys and put created_at ahead of
    // it.
    EXPECT_TRUE(fields.startsWith(QString("{\n  \"problem_id\": %1,\n").arg(id))) << fields.toStdString();
    // Origins and SGF have tabs of their own and are left out of the fields.
    EXPECT_FALSE(fields.contains("\"origins\""));
    EXPECT_FALSE(fields.contains("\"canonical_sgf\""));
    EXPECT_TRUE(fields.contains("\"texts\": [")) << fields.toStdString();
    // Date and time are separated by a space, not by the T of the ISO format.
    EXPECT_TRUE(QRegularExpression(R"("created_at": "\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)").match(fields).hasMatch())
        << fields.toStdString();
    view->grab().save("/tmp/problem_view_dialog.png");
    auto *second = new ProblemViewDialog(&view_owner, *record); // several may be open at once
    EXPECT_TRUE(view->isVisible() && second->isVisible());
}

} // namespace
