// The search scope of automatic linking: frames of a mode, the panel's starting values and
// reading, and the preparation of the workflow before the window opens, offscreen.
#include "dgr_workflow_test_host.h"
#include "eklo_book/editor/dgr/workflow/dgr_auto_link_scope.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The link id joins page and position, so frame 10/2 gets 102 and 11/1 gets 111; ids stay distinct
// while positions are below ten.
BookTarget frame(int page, int position) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = page * 10 + position;
    return t;
}

// Writes each frame as "page/position" in list order, so a comparison checks the order of the
// frames as well as which ones are there.
QStringList frames_of(const QList<BookTarget> &targets) {
    QStringList out;
    for (const BookTarget &t : targets) out << QStringLiteral("%1/%2").arg(t.page).arg(t.position);
    return out;
}

// Runs the call and gives back the message of a ValueError, or an empty text when nothing was
// thrown. An empty expected message in these tests therefore means success; another kind of
// exception is not caught here and fails the test.
QString failure(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const core::ValueError &error) {
        return error.message();
    }
    return {};
}

// Pages 12 and 13 have no frames on purpose: a valid range such as 12 to 13 then selects nothing,
// which is a different failure from a reversed range.
const QList<BookTarget> FRAMES{frame(10, 1), frame(10, 2), frame(11, 1), frame(14, 1)};
// One message serves three cases below: nothing selected, a selected frame that is not in the
// list, and a page range without frames.
const QString NO_FRAMES = QStringLiteral(
    "No frames in the selected scope. Select an assigned DGR or an empty frame in the list.");

TEST(AutoLinkScopeTargets, ModesAndTheirFailures) {
    struct Case {
        QString mode;
        std::optional<Frame> selected;
        // The page limits as typed in the panel. Blanks around a number are accepted (" 11", "14
        // "), while "1x" is refused and quoted in the message.
        QString first, last;
        QStringList frames;
        QString error;
    } cases[] = {
        {"all", std::nullopt, "", "", {"10/1", "10/2", "11/1", "14/1"}, {}},
        {"selected", Frame{10, 2}, "", "", {"10/2"}, {}},
        {"selected", std::nullopt, "", "", {}, NO_FRAMES},
        {"selected", Frame{12, 1}, "", "", {}, NO_FRAMES},
        {"pages", std::nullopt, " 11", "14 ", {"11/1", "14/1"}, {}},
        {"pages", std::nullopt, "12", "10", {}, "First page must not exceed last page."},
        {"pages", std::nullopt, "12", "13", {}, NO_FRAMES},
        {"pages", std::nullopt, "1x", "13", {}, "Not a whole number: '1x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString() + " " + c.first.toStdString() + ".." + c.last.toStdString());
        // Stays empty when select_targets throws, because the assignment is never reached; that is
        // why the failing cases expect no frames.
        QList<BookTarget> out;
        const QString error = failure([&] { out = select_targets(FRAMES, c.mode, c.selected, c.first, c.last); });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(frames_of(out), c.frames);
    }
}

// A workflow window whose analysis can fail and whose book frames come from the test.
class ScopeHost : public testing::TestWorkflowHost {
public:
    // The base class does its work before the error is thrown, so a failing analysis still leaves
    // the base's effects behind. An empty analysis_error means the analysis succeeds.
    void ensure_current(bool propose) override {
        TestWorkflowHost::ensure_current(propose);
        if (!analysis_error.isEmpty()) throw core::ValueError(analysis_error);
    }
    // Answers with the whole book whatever the form's range is, so cutting it down to the range is
    // left to the code under test.
    LoadedTargets load_all_targets() override { return {chapter_starts_of_book, book_frames_of_book}; }
    // Only records the request and leaves the mapping alone; a test can then check which path and
    // folder were asked for without a real mapping file.
    void resolve_mapping(const QString &path, const QString &folder,
                         const std::optional<QMap<QString, QString>> &) override {
        resolved << path + " in " + folder;
    }
    void take_snapshot() override {
        TestWorkflowHost::take_snapshot();
        ++snapshots;
    }
    QString analysis_error;
    ChapterStarts chapter_starts_of_book;
    QList<BookTarget> book_frames_of_book;
    QStringList resolved;
    int snapshots = 0;
};

class AutoLinkScopeWindow : public ::testing::Test {
protected:
    // The form asks for pages 20 to 21 while the loaded frames lie on pages 10 to 14. The two do
    // not overlap, so a test can tell which of them a value came from. 1.dgr is assigned to 11/1
    // and 2.dgr to nothing. The table is filled last, from the data set before it.
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        host.frames = FRAMES;
        host.range_sources = {{folder + "/1.dgr", 1, 1, {}, {}, {}, {}}, {folder + "/2.dgr", 1, 2, {}, {}, {}, {}}};
        host.map = {{"1.dgr", QVariantMap{{"page", 11}, {"position", 1}}}};
        host.form = {{"folder", folder}, {"scope", "pages"}, {"first", "20"}, {"last", "21"}};
        host.fill();
    }

    // The dialog is a child of the host, so every panel made in a test lives until the host goes
    // and needs no deletion. scope_options is later given the panel's parent widget, not the panel
    // itself.
    AutoLinkScopePanel *panel() {
        auto *dialog = new QDialog(&host);
        new QVBoxLayout(dialog);
        return add_scope_controls(dialog, host);
    }

    // Declared before the host, so it is destroyed after it and the folders exist for as long as
    // the window does.
    QTemporaryDir dir;
    QString folder;
    ScopeHost host;
};

// A row id that is a plain number is an index into the source list, and "frame:10:2" names page
// 10, position 2. The choice is offered only when exactly one row is selected and that row leads
// to a frame.
TEST_F(AutoLinkScopeWindow, TheSelectedFrameComesFromOneFrameOrAssignedSourceRow) {
    struct Case {
        QStringList rows;
        bool enabled;
        QStringList frames;
    } cases[] = {
        {{}, false, {}},
        {{"frame:10:2"}, true, {"10/2"}},
        {{"0"}, true, {"11/1"}}, // 1.dgr is assigned to page 11, frame 1
        {{"1"}, false, {}},      // 2.dgr has no frame
        {{"0", "frame:10:2"}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows.join(",").toStdString());
        // The selection must be set before the panel is built, since a new panel is made for each
        // case and its button is checked straight away.
        host.table->selection_set(c.rows);
        AutoLinkScopePanel *p = panel();
        EXPECT_EQ(p->selected_button->isEnabled(), c.enabled);
        if (!c.enabled) continue;
        p->selected_button->setChecked(true);
        EXPECT_EQ(frames_of(scope_options(p->parentWidget()).targets), c.frames);
    }
}

TEST_F(AutoLinkScopeWindow, StartsWithTheRangeAndTheFormFolderAndReadsBack) {
    AutoLinkScopePanel *p = panel();
    EXPECT_EQ(p->title(), QStringLiteral("Search Scope and Folder"));
    EXPECT_TRUE(p->all_button->isChecked());
    // 10 and 14 are the first and last pages of the loaded frames, not the 20 and 21 in the form.
    EXPECT_EQ(p->first_entry->text(), QStringLiteral("10"));
    EXPECT_EQ(p->last_entry->text(), QStringLiteral("14"));
    EXPECT_EQ(p->folder_entry->text(), folder);
    EXPECT_FALSE(p->restart_check->isChecked());

    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Directory, "Choose DGR search folder").answer_with(other);
    boxes.expect(DialogCall::Directory, "Choose DGR search folder"); // cancelled: the value stays
    // The first click is answered with the other folder and the second is cancelled. The radio
    // buttons and the check box are not QPushButtons, so the search finds the folder button.
    for (int i = 0; i < 2; ++i) p->findChild<QPushButton *>()->click();
    EXPECT_EQ(boxes.calls()[0].file.initial_dir, folder); // opened at the current value
    p->pages_button->setChecked(true);
    p->first_entry->setText("11");
    p->restart_check->setChecked(true);
    const AutoLinkScope scope = scope_options(p->parentWidget());
    // Only the first page was changed, so the range read back is 11 to 14 and both frames of page
    // 10 drop out.
    EXPECT_EQ(frames_of(scope.targets), (QStringList{"11/1", "14/1"}));
    EXPECT_EQ(scope.search_folder, other);
    EXPECT_TRUE(scope.restart);

    // The folder is checked when the options are read, not while it is typed; the folder used
    // before this exists and passes.
    p->folder_entry->setText(dir.filePath("missing"));
    EXPECT_EQ(failure([&] { scope_options(p->parentWidget()); }),
              QStringLiteral("Select an existing DGR search folder."));
}

TEST_F(AutoLinkScopeWindow, AWorkingCopyOfARunSearchesTheRunsSourceFolder) {
    const QString run = dir.filePath("runs/r1");
    QDir().mkpath(run + "/working");
    host.settings[host.workflow] = QJsonObject{
        {"auto_sequence_run", run}, {"auto_link_source_folder", folder}, {"folder", run + "/working"}};
    // The same directory in another spelling. It still counts as the run's working copy, so the
    // panel offers the source folder stored in the settings instead.
    host.form["folder"] = run + "/./working";
    EXPECT_EQ(panel()->folder_entry->text(), folder);
    host.form["folder"] = dir.filePath("elsewhere");
    EXPECT_EQ(panel()->folder_entry->text(), dir.filePath("elsewhere"));

    // one folder by any path that reaches it; on a case-sensitive disk "Working" is another folder
    ASSERT_TRUE(QFile::link(run + "/working", dir.filePath("shortcut")));
    host.form["folder"] = dir.filePath("shortcut");
    EXPECT_EQ(panel()->folder_entry->text(), folder);
    QDir().mkpath(run + "/Working");
    host.form["folder"] = run + "/Working";
    EXPECT_EQ(panel()->folder_entry->text(), run + "/Working");
    EXPECT_NE(folder_key(run + "/Working"), folder_key(run + "/working"));
}

// Two things together let the window open without sources: the analysis failed because no file
// matched, and the folder has a "Done" subfolder.
TEST_F(AutoLinkScopeWindow, AllFilesDoneStillOpensWithTheRangesFramesAndNoMapping) {
    QDir().mkpath(folder + "/Done");
    host.analysis_error = QStringLiteral("No DGR files match the filename expression in %1").arg(folder);
    host.book_frames_of_book = {frame(19, 1), frame(20, 1), frame(21, 1), frame(21, 2), frame(30, 1)};
    int opened = 0;
    QWidget *window = choose_scope(host, [&](DgrWorkflowHost &owner) {
        ++opened;
        EXPECT_EQ(&owner, static_cast<DgrWorkflowHost *>(&host));
        return static_cast<QWidget *>(&host);
    });
    EXPECT_EQ(window, &host);
    EXPECT_EQ(opened, 1);
    // Of the five frames of the book, those on pages 20 and 21 are kept, as the form's range is
    // inclusive at both ends. The full list stays available in book_frames.
    EXPECT_EQ(frames_of(host.frames), (QStringList{"20/1", "21/1", "21/2"}));
    EXPECT_EQ(host.book_frames.size(), 5);
    EXPECT_TRUE(host.range_sources.isEmpty());
    // The entry for 1.dgr from the set-up is cleared along with the sources.
    EXPECT_TRUE(host.map.isEmpty());
    EXPECT_EQ(host.snapshots, 1);
}

// Each failure has to come out before the callback runs and before the mapping is changed, which
// the two counts at the end confirm.
TEST_F(AutoLinkScopeWindow, OtherFailuresAndAnEmptyRangeStopBeforeTheWindow) {
    int opened = 0;
    const auto open = [&](DgrWorkflowHost &) {
        ++opened;
        return static_cast<QWidget *>(nullptr);
    };
    // Without "Done" the missing files are a real failure.
    host.analysis_error = QStringLiteral("No DGR files match the filename expression");
    EXPECT_EQ(failure([&] { choose_scope(host, open); }), host.analysis_error);
    QDir().mkpath(folder + "/Done");
    // "Done" exists by now, so the message alone decides: an invalid range is not forgiven.
    host.analysis_error = QStringLiteral("Enter a valid inclusive range.");
    EXPECT_EQ(failure([&] { choose_scope(host, open); }), host.analysis_error);
    host.analysis_error.clear();
    // With the analysis succeeding again, the missing frames are what stops the call.
    host.frames.clear();
    EXPECT_EQ(failure([&] { choose_scope(host, open); }), QStringLiteral("The current range has no marked frames."));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(host.map.size(), 1); // untouched
}

TEST_F(AutoLinkScopeWindow, ASavedMappingFileIsResolvedAgainstTheFolder) {
    const QString mapping = dir.filePath("map.json");
    QFile file(mapping);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content does not matter, because the host's resolve_mapping only notes the path; the
    // file just has to exist.
    file.write("{}");
    file.close();
    host.settings[host.workflow] = QJsonObject{{"mapping_path", mapping}};
    choose_scope(host, [](DgrWorkflowHost &) { return static_cast<QWidget *>(nullptr); });
    EXPECT_EQ(host.resolved, (QStringList{mapping + " in " + folder}));
    host.resolved.clear();
    // A stored path whose file is gone is passed over: nothing is resolved and the call still goes
    // through.
    host.settings[host.workflow] = QJsonObject{{"mapping_path", dir.filePath("gone.json")}};
    choose_scope(host, [](DgrWorkflowHost &) { return static_cast<QWidget *>(nullptr); });
    EXPECT_TRUE(host.resolved.isEmpty());
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
