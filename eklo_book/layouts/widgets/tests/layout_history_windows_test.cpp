/*
 * Drives the windows for a book's layout revisions and PDF builds through their buttons and tables
 * and checks what the user would see. The windows get their data and effects through callbacks,
 * which here work on local records that the tests change between clicks. A dialog's answer is
 * scripted before the click that opens it, because the click runs the handler to its end. The
 * records and flags must outlive the window, since the callbacks refer to them. Closing a window
 * merely schedules its deletion, so the pending deletions are delivered before its pointer is
 * checked.
 */
#include "eklo_book/layouts/widgets/layout_history_windows.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The ids differ from the revision numbers (12 is revision 3), so a mix-up of the two shows in the
// tests.
LayoutProjectRecord revision(qint64 id, int number, const char *status, const char *note = "") {
    LayoutProjectRecord r;
    r.project_id = id;
    r.book_id = 7;
    r.revision = number;
    r.status = status;
    r.layout_definition_id = "classic_go_book";
    r.note = note;
    // The 59 seconds show that the displayed time is cut to minutes, not rounded: 09:05:59 reads
    // 09:05.
    r.created_at = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 59));
    return r;
}

// A history kept in memory, as the repository would keep it.
struct History {
    // Newest first, with one record for each status. The window takes the order as given, and
    // restoring inserts at the front to keep it.
    std::vector<LayoutProjectRecord> records = {revision(12, 3, "draft", "latest"), revision(11, 2, "published"),
                                                revision(10, 1, "archived")};
    std::vector<QString> calls;
    bool fail_loading = false;
    bool publish_returns = true;

    // The lambdas hold this, so the History must stay at its address for as long as the window can
    // call them.
    LayoutRevisionHistory::Actions actions() {
        return {
            .load_records =
                [this] {
                    if (fail_loading) throw eklo::core::RuntimeError("server closed the connection");
                    return records;
                },
            .publish_revision = [this](qint64 id) -> std::optional<LayoutProjectRecord> {
                // Logged before the early return, so a publish that returns nothing is still
                // visible in calls.
                calls.push_back(QStringLiteral("publish %1").arg(id));
                if (!publish_returns) return std::nullopt;
                // At most one record is published afterwards: the chosen one becomes so, the
                // previously published one becomes archived and the others keep their status.
                // Publishing 12 turns 11 from published to archived and leaves 10 alone.
                for (auto &r : records)
                    r.status = r.project_id == id ? "published" : r.status == "published" ? "archived" : r.status;
                for (const auto &r : records)
                    if (r.project_id == id) return r;
                return std::nullopt;
            },
            .restore_revision =
                [this](qint64 id) {
                    calls.push_back(QStringLiteral("restore %1").arg(id));
                    // Thrown after the call was logged, so a failed restore counts among the calls
                    // too.
                    if (id == 10) throw eklo::core::ValueError("Revision 1 cannot be read");
                    // Returns the new record, whose id the window needs to select its row after
                    // the reload.
                    records.insert(records.begin(), revision(13, 4, "draft"));
                    return records.front();
                },
            .open_revision =
                [this](const LayoutProjectRecord &r) { calls.push_back(QStringLiteral("open %1").arg(r.project_id)); },
            .show_builds = [this] { calls.push_back("builds"); }};
    }
};

// Delivers the pending deleteLater() requests to their objects. No event loop runs in these tests,
// so without this a closed window would still exist when its QPointer is checked.
void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(LayoutRevisionHistory, ListsRestoresAndPublishes) {
    ScriptedDialogs boxes;
    History history;
    // The QPointer turns null when the window is deleted, which the last check of the test relies
    // on.
    QPointer<LayoutRevisionHistory> window = show_layout_revision_history(nullptr, 7, history.actions());
    EXPECT_EQ(window->windowTitle(), "Book Layout Revisions - Book #7");
    EXPECT_EQ(window->size(), QSize(940, 520));
    // Archived revisions appear in the total alone, so the three numbers need not add up.
    EXPECT_EQ(window->summary_label()->text(), "3 revisions | 1 drafts | 1 published");
    eklo::toolkit::TreeTable *table = window->table();
    // Row ids are project ids as text, and the selection calls below use them, not the revision
    // numbers.
    EXPECT_EQ(table->children(), (QStringList{"12", "11", "10"}));
    EXPECT_EQ(table->values("12"), (QStringList{"3", "draft", "classic_go_book",
                                                history_time_text(revision(1, 1, "draft").created_at), "", "latest"}));
    EXPECT_EQ(history_time_text(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 59))), "2026-03-04 09:05");
    EXPECT_EQ(history_time_text(std::nullopt), "");
    EXPECT_EQ(table->row("11")->foreground(0).color().name(), "#176b3a");
    EXPECT_EQ(table->row("10")->foreground(0).color().name(), "#777777");
    // The first row is selected on opening, so the buttons work without a click in the table.
    EXPECT_EQ(table->selection(), QStringList{"12"});

    window->button("Open in Editor")->click();
    window->button("PDF Builds...")->click();
    EXPECT_EQ(history.calls, (std::vector<QString>{"open 12", "builds"}));

    // Restoring selects the new draft; a failing restore shows the error and keeps the rows.
    boxes.expect(DialogCall::YesNo, "Restore Layout Revision").answer_with(true);
    window->button("Restore as New Draft")->click();
    EXPECT_EQ(boxes.calls().back().message, "Create a new draft from revision 3?");
    EXPECT_EQ(table->selection(), QStringList{"13"});
    EXPECT_EQ(window->summary_label()->text(), "4 revisions | 2 drafts | 1 published");
    // Id 10 is the one whose restore throws. The confirmation comes first and the error second,
    // both under the same title.
    table->selection_set({"10"});
    boxes.expect(DialogCall::YesNo, "Restore Layout Revision").answer_with(true);
    boxes.expect(DialogCall::Error, "Restore Layout Revision");
    window->button("Restore as New Draft")->click();
    EXPECT_EQ(boxes.calls().back().message, "Revision 1 cannot be read");
    EXPECT_EQ(table->children().size(), 4);

    // Publishing a published revision asks nothing; "no" calls nothing; "yes" publishes and selects it.
    table->selection_set({"11"});
    // No dialog is scripted for this click, since the selected revision is already published.
    window->button("Publish")->click();
    table->selection_set({"12"});
    boxes.expect(DialogCall::YesNo, "Publish Layout Revision").answer_with(false);
    window->button("Publish")->click();
    EXPECT_EQ(boxes.calls().back().message,
              "Publish revision 3?\n\nThe previous published layout will be archived. A new PDF will be built before "
              "the revision is published.");
    EXPECT_EQ(history.calls.size(), 4u); // open, builds, two restores
    boxes.expect(DialogCall::YesNo, "Publish Layout Revision").answer_with(true);
    table->selection_set({"12"});
    window->button("Publish")->click();
    EXPECT_EQ(history.calls.back(), "publish 12");
    EXPECT_EQ(table->selection(), QStringList{"12"});
    EXPECT_EQ(table->value("12", "status"), "published");
    EXPECT_EQ(table->value("11", "status"), "archived");

    // A publish that returns nothing leaves the table as it was; a failed load keeps the rows.
    history.publish_returns = false;
    // A probe in the stored data: the table would show this note if it were reloaded. The empty
    // note found below proves that a publish without a result does not refresh.
    history.records.front().note = "changed meanwhile";
    table->selection_set({"10"});
    boxes.expect(DialogCall::YesNo, "Publish Layout Revision").answer_with(true);
    window->button("Publish")->click();
    EXPECT_EQ(table->value("13", "note"), "");
    // Makes the next load throw. The four rows loaded earlier must remain, so the user does not
    // lose the list to a failed refresh.
    history.fail_loading = true;
    boxes.expect(DialogCall::Error, "Layout Revisions");
    window->button("Refresh")->click();
    EXPECT_EQ(boxes.calls().back().message, "server closed the connection");
    EXPECT_EQ(table->children().size(), 4);
    window->button("Close")->click();
    settle();
    EXPECT_FALSE(window);
}

TEST(LayoutRevisionHistory, AnEmptyHistoryWarnsOnEveryAction) {
    ScriptedDialogs boxes;
    // Just the loader is given. The builds button is then not created and button() returns null
    // for it, while the other three exist and stop at the missing selection before they would need
    // their action.
    auto *window = new LayoutRevisionHistory(nullptr, 3,
                                             {.load_records = [] { return std::vector<LayoutProjectRecord>{}; }});
    EXPECT_EQ(window->summary_label()->text(), "0 revisions | 0 drafts | 0 published");
    EXPECT_EQ(window->button("PDF Builds..."), nullptr);
    for (const char *action : {"Open in Editor", "Restore as New Draft", "Publish"}) {
        boxes.expect(DialogCall::Warning, "Layout Revisions");
        window->button(action)->click();
        EXPECT_EQ(boxes.calls().back().message, "Select a revision first.");
    }
    // The window was made with new and no parent; this requests its deletion and settle() carries
    // it out.
    window->destroy_window();
    settle();
}

TEST(LayoutBuildHistory, ListsBuildsWithTheirDiagnostics) {
    LayoutBuildRecord with{.build_id = 5,
                           .project_revision = 3,
                           .project_status = "published",
                           .output_path = "/books/7/layout.pdf",
                           .page_count = 48,
                           .diagnostics = QJsonArray{QJsonObject{{"level", "warning"}, {"message", "Страница 2"}}}};
    // Has no diagnostics, so it covers the substitute text.
    LayoutBuildRecord without{.build_id = 4,
                              .project_revision = 2,
                              .project_status = "archived",
                              .output_path = "/books/7/old.pdf",
                              .page_count = 40};
    std::vector<LayoutBuildRecord> builds = {with, without};
    bool fail = false;
    ScriptedDialogs boxes;
    // Captures by reference: later changes to fail and builds take effect at the next refresh.
    QPointer<LayoutBuildHistory> window = show_layout_build_history(nullptr, 7, [&] {
        if (fail) throw eklo::core::RuntimeError("timeout");
        return builds;
    });
    EXPECT_EQ(window->windowTitle(), "Layout PDF Builds - Book #7");
    EXPECT_EQ(window->size(), QSize(1000, 560));
    EXPECT_EQ(window->summary_label()->text(), "2 builds");
    EXPECT_EQ(window->table()->values("5"), (QStringList{"5", "3", "published", "48", "", "/books/7/layout.pdf"}));
    EXPECT_EQ(window->table()->selection(), QStringList{"5"});
    // The JSON is indented by two spaces and the Cyrillic text stays readable instead of turning
    // into escapes.
    EXPECT_EQ(window->diagnostics()->toPlainText(),
              "[\n  {\n    \"level\": \"warning\",\n    \"message\": \"Страница 2\"\n  }\n]");
    window->table()->selection_set({"4"});
    EXPECT_EQ(window->diagnostics()->toPlainText(), "No diagnostics.");
    // Puts a known text on the clipboard, which is shared by the whole process, so the copy is
    // seen to replace it.
    QApplication::clipboard()->setText("before");
    window->button("Copy PDF Path")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "/books/7/old.pdf");

    fail = true;
    boxes.expect(DialogCall::Error, "Layout PDF Builds");
    window->button("Refresh")->click();
    EXPECT_EQ(window->table()->children().size(), 2);
    fail = false;
    // After this refresh no row is left to select. Copying then leaves the clipboard as it was and
    // opens no dialog.
    builds.clear();
    window->button("Refresh")->click();
    EXPECT_EQ(window->summary_label()->text(), "0 builds");
    QApplication::clipboard()->setText("kept");
    window->button("Copy PDF Path")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    window->button("Close")->click();
    settle();
    EXPECT_FALSE(window);
}
