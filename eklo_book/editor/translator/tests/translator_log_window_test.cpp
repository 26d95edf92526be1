/*
 * Checks that the activity window shows the journal's path, its saved state and one row per
 * readable log line. The log file is written directly, while the state goes through the journal,
 * so the two can be tested apart. A click on refresh must then pick up changes to both.
 */
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_log_window.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

void append(const QString &path, const QByteArray &line) {
    QFile f(path);
    // A failed ASSERT returns only from this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(line + '\n');
}

} // namespace

TEST(ActivityLogWindow, ShowsPathStateAndRowsAndReadsAgainOnRefresh) {
    QTemporaryDir dir;
    auto store = std::make_shared<DraftStore>(dir.filePath("translation_sessions/drafts.sqlite3"), QString(64, u'd'));
    GeminiJournal journal(store);
    append(journal.path, R"({"time": "2026-03-01T10:00:00+00:00", "event": "run_started", "page": 4, "scope": "all"})");
    // This line is not JSON and must be passed over, which is why one row is expected below.
    append(journal.path, "garbage");
    QWidget parent;
    ActivityLogWindow *window = show_log(&parent, journal);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Translation activity log — UTC"));
    EXPECT_EQ(window->size(), QSize(1150, 600));
    EXPECT_EQ(window->path_label->text(), journal.path);
    // A run_started line is already in the log, yet the label reports no runs, because it follows
    // the saved state and not the log.
    EXPECT_EQ(window->state_label->text(), QStringLiteral("No Gemini runs yet."));
    QStringList headings;
    for (int i = 0; i < window->table->columnCount(); ++i) headings << window->table->headerItem()->text(i);
    EXPECT_EQ(headings, QStringList({"Time", "Event", "Page", "Block", "Requests", "Tokens", "Details"}));
    EXPECT_EQ(window->table->columnWidth(0), 170);
    ASSERT_EQ(window->table->topLevelItemCount(), 1);
    EXPECT_EQ(window->table->topLevelItem(0)->text(0), QStringLiteral("2026-03-01 10:00:00"));
    // A field without a column of its own, such as scope, ends up in Details as name and value.
    EXPECT_EQ(window->table->topLevelItem(0)->text(6), QStringLiteral("scope: all"));

    JsonRecord state;
    state.set("paused", true);
    journal.update(state);
    append(journal.path, R"({"time": "2026-03-01T10:01:00+00:00", "event": "paused", "totals": {"requests": 2}})");
    window->refresh_button->click();
    EXPECT_EQ(window->table->topLevelItemCount(), 2);
    // The count is nested under totals in the log line and still has to reach the Requests column.
    EXPECT_EQ(window->table->topLevelItem(1)->text(4), QStringLiteral("2"));
    // Only paused was set, but the label names retry_at too; the check stops before its value.
    EXPECT_TRUE(window->state_label->text().startsWith(QStringLiteral("paused: true | retry_at: ")));
    // The picture is written only when the variable names a folder, and the test does not depend
    // on it.
    if (const char *shots = std::getenv("EKLO_SCREENSHOTS")) window->grab().save(QString(shots) + "/activity_log.png");
}
