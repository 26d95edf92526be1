// The D-style commands of the workflow window's frame options over a real SQLite bookshelf: styles
// from headings and prepared texts, copied from the texts with the re-check of the page texts, and
// written into every language; a plan finished with the placements of its frames.
#include "dgr_workflow_test_host.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"
#include "eklo_book/editor/dgr/workflow/tests/frame_styles_checks.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using diagram_placement_store::PlacementRepository;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Drives the frame-style commands through a test host whose placements and page texts live in a
// SQLite file. The fixture fills the shelf, activates its profile and points the host at book 5; a
// test then edits settings or texts, runs a command and, where a review opens, presses its button.
// Results are read from the frame options in memory, from placements loaded by a new repository
// and from the stored page texts. Expected dialogs have to be scripted before the step that opens
// them.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    return t;
}

// Book 5: page 3 opens with an H1 and holds frames 501 and 502; page 7 styles frame 503 D3 in both
// languages.
class FrameStyles : public ::testing::Test {
protected:
    void SetUp() override {
        path = home.path("shelf.sqlite");
        // Creates the database file; the later connections in this fixture open it without the
        // create flag and so depend on this step.
        book::testing::fill_placement_shelf(Connection::open_sqlite(path, {.create = true}), QString());
        book::testing::activate_profile(home, DatabaseConfig::create_sqlite(path));
        const QString config = home.path("editor/book_editor_config.json");
        host.book = 5;
        // The path is captured by value because the host calls this after SetUp has returned. Each
        // call builds a new repository, so a later load() does not lean on the instance a command
        // used.
        host.make_repository = [config] {
            return std::make_shared<PlacementRepository>(translator::TranslationViewer{5}, config);
        };
        host.frames = host.book_frames = {frame(3, 1, 501), frame(3, 2, 502), frame(7, 1, 503)};
        host.frames[0].title = host.book_frames[0].title = QStringLiteral("Атака");
        host.fill();
        // An empty but present plan, so that a test can see a command discard it.
        host.cached_plan = ImportPlan{};
        host.show();
    }
    // Reads over a connection of its own, so it sees what a command has committed. A missing row
    // gives a null string.
    QString text_of(qint64 page_id, const QString &language) const {
        ConnectionPtr c = Connection::open_sqlite(path);
        const auto rows = c->execute("SELECT content FROM page_translations WHERE page_id = ? AND language = ?",
                                     {page_id, language})
                              .fetchall();
        return rows.isEmpty() ? QString() : rows.front()[0].toString();
    }
    // The commit is needed because the commands read the texts over other connections.
    void set_text(qint64 page_id, const QString &language, const QString &text) const {
        ConnectionPtr c = Connection::open_sqlite(path);
        c->execute("UPDATE page_translations SET content = ? WHERE page_id = ? AND language = ?",
                   {text, page_id, language});
        c->commit();
    }
    // Needs an open review: the window pointer is used unchecked, so a command that opens one has
    // to run first.
    QString review_text() const { return actions.review_window()->findChild<QPlainTextEdit *>()->toPlainText(); }
    void apply_review() const {
        QTest::mouseClick(actions.review_window()->findChild<QPushButton *>(), Qt::LeftButton);
    }
    // A frame without options gives an empty object, so a lookup on it yields empty strings.
    QJsonObject option(const QString &key) const { return actions.all_frame_options().value(key).toObject(); }

    book::testing::TemporaryDataHome home;
    QString path;
    testing::TestWorkflowHost host;
    // Works on the host above, so it has to be declared after it: it is then built later and
    // destroyed earlier.
    WorkflowFrameOptions actions{host};
};

TEST_F(FrameStyles, InitialStylesComeFromTextsHeadingsAndDefaultsAndKeepManualOnes) {
    host.settings[host.workflow] = QJsonObject{
        {"frame_options", QJsonObject{{"3:2", QJsonObject{{"style", "D0"}, {"style_source", "manual"}}}}}};
    actions.initialize_frame_styles();
    EXPECT_TRUE(actions.styles_ready());
    // Each frame shows another origin: 3:1 takes D1 from the H1 of its page, 7:1 takes D3 from its
    // text, and 3:2 keeps its manual entry without even gaining a style_issue key.
    EXPECT_EQ(option("3:1"), (QJsonObject{{"style", "D1"}, {"style_source", "heading"}, {"style_issue", ""}}));
    EXPECT_EQ(option("3:2"), (QJsonObject{{"style", "D0"}, {"style_source", "manual"}}));
    EXPECT_EQ(option("7:1"), (QJsonObject{{"style", "D3"}, {"style_source", "text"}, {"style_issue", ""}}));
    // The settings are remembered once for the whole run, not once per frame.
    EXPECT_EQ(host.remembered, 1);

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Auto D styles").answer_with(true);
    // Row 57 is page 7. Its Ukrainian text now says D2 while the Russian one still says D3, so the
    // automatic run has to report a conflict.
    set_text(57, "uk", "## Підрозділ\n[D2] @DIAGRAM1: б@");
    actions.auto_frame_styles();
    EXPECT_EQ(option("7:1").value("style_issue").toString(), QStringLiteral("Conflicting D styles in translations"));
    EXPECT_EQ(option("3:2").value("style").toString(), QStringLiteral("D0"));
    // Changed styles make the cached plan stale, so it has to be gone.
    EXPECT_FALSE(host.cached_plan);
}

TEST_F(FrameStyles, StylesCopiedFromTextAreSavedAsPlacements) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "DGR workflow");
    actions.copy_text_styles();
    ASSERT_TRUE(actions.review_window());
    EXPECT_EQ(actions.review_window()->windowTitle(), QStringLiteral("Assign D styles from prepared text"));
    // The dash stands for a frame with no style yet. Page 3 has no D mark in its texts, so both of
    // its frames are listed with the reason they stay as they are.
    EXPECT_EQ(review_text(), QStringLiteral("p7 #1: — → D3\n\nUnchanged:\n"
                                            "p3 #1: No D0–D3 text heading with a diagram link\n"
                                            "p3 #2: No D0–D3 text heading with a diagram link"));
    // Opening the review stores nothing; the placements are written by this press.
    apply_review();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Copied 1 D styles from text; 2 frames unchanged."));
    const auto stored = host.make_repository()->load();
    // The two unchanged frames leave no record behind, and the first save of a frame has revision
    // 1.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].link_id, 503);
    EXPECT_EQ(stored[0].style_source, QStringLiteral("text"));
    EXPECT_EQ(stored[0].revision, 1);
    EXPECT_EQ(option("7:1").value("style_source").toString(), QStringLiteral("text"));
    EXPECT_TRUE(actions.styles_ready());
}

TEST_F(FrameStyles, DisagreeingTranslationsAreListedUnchanged) {
    set_text(57, "uk", "## Підрозділ\n[D2] @DIAGRAM1: б@");
    actions.copy_text_styles();
    EXPECT_TRUE(review_text().endsWith("p7 #1: Conflicting D styles in translations")) << review_text().toStdString();
    // The only styled frame is in conflict, so there is nothing left to copy and the button is
    // off.
    EXPECT_FALSE(actions.review_window()->findChild<QPushButton *>()->isEnabled());
}

TEST_F(FrameStyles, APageTextChangedSinceTheReviewStopsTheCopy) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "DGR workflow");
    actions.copy_text_styles();
    // Falls between review and press. The press compares the page texts again and has to notice
    // the change.
    set_text(57, "ru", "## Раздел\n[D1] @DIAGRAM1: б@");
    apply_review();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Page text changed. Open D styles from text again."));
    // The refusal comes before any write: neither the store nor the options in memory have
    // changed.
    EXPECT_TRUE(host.make_repository()->load().isEmpty());
    EXPECT_TRUE(actions.all_frame_options().isEmpty());
}

TEST_F(FrameStyles, StylesAreWrittenIntoEveryLanguageAndGoWithThePlan) {
    host.settings[host.workflow] = QJsonObject{
        {"frame_options", QJsonObject{{"3:1", QJsonObject{{"style", "D1"}, {"style_source", "manual"}}}}}};
    // The style is entered by hand here, so the flag that initialize_frame_styles() would set is
    // set directly.
    actions.set_styles_ready(true);
    const ImportPlan plan = [] {
        ImportPlan p;
        PlanRecord r;
        // Link 501 alone is in the plan, so the finished plan may carry a placement for that frame
        // only.
        r.targets = {QVariantMap{{"link_id", 501}, {"source_file", "1.dgr"}, {"n_var", 1}}};
        p.records = {r};
        return p;
    }();
    const ImportPlan finished = actions.finalize_frame_plan(plan);
    ASSERT_TRUE(finished.placement_records);
    ASSERT_EQ(finished.placement_records->size(), 1);
    EXPECT_EQ(finished.placement_records->at(0).toObject().value("style").toString(), QStringLiteral("D1"));
    // The plan remembers which database its placements were made for.
    EXPECT_EQ(finished.placement_database, host.make_repository()->identity());
    ASSERT_TRUE(finished.placement_text_changes);
    EXPECT_FALSE(finished.placement_text_changes->isEmpty());

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "DGR workflow");
    actions.sync_frame_styles();
    EXPECT_EQ(actions.review_window()->windowTitle(), QStringLiteral("D styles → all existing languages"));
    EXPECT_TRUE(review_text().contains("Page 3 / ru\n")) << review_text().toStdString();
    // The style mark goes in front of the diagram link, and the rest of the line stays as it was.
    EXPECT_TRUE(review_text().contains("-@DIAGRAM1:@ Атака\n+[D1] @DIAGRAM1:@ Атака\n")) << review_text().toStdString();
    apply_review();
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Styles saved in all languages. Backup: "));
    // The command writes to the Ukrainian text as well. Frame 3:2 has no chosen style and receives
    // the default D3.
    EXPECT_EQ(text_of(53, "uk"), QStringLiteral("# Розділ 1\n[D1] @DIAGRAM1:@ Атака\n[D3] @DIAGRAM2:@"));
    EXPECT_EQ(host.make_repository()->load().size(), 3);
    EXPECT_EQ(host.reloaded, 1);
}

TEST_F(FrameStyles, PlanningWritesNothing) {
    book::testing::check_frame_planning_writes_nothing([this] { return Connection::open_sqlite(path); }, QString(),
                                                       home.path("editor/book_editor_config.json"));
}

TEST(LineDiff, HunksWithContext) {
    // Three lines on each side, one replaced: the removed line comes before the added one, and the
    // unchanged neighbours are context.
    EXPECT_EQ(unified_line_diff("a\nb\nc", "a\nB\nc"), QStringLiteral("@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"));
    EXPECT_EQ(unified_line_diff("same", "same"), QString());
    EXPECT_EQ(unified_line_diff("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nx", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\ny"),
              QStringLiteral("@@ -8,4 +8,4 @@\n 8\n 9\n 10\n-x\n+y\n"));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
