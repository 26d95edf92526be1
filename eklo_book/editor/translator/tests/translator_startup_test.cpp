/*
 * Drives the startup tick that resumes automatic runs, and checks how the run journal is shown as
 * a state line and as activity rows. A fake window stands in for the timer and the clock: startup
 * queues a callback, and the test runs it by hand with the time moved forward. Options and journal
 * state are written to a draft store in a temporary directory before startup is called, which has
 * to find them through the window's config path and book id.
 */
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/translator/translator_startup.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

// Time stands still except in next_tick, so an hour of waiting takes no real time and gives the
// same result on each run.
class FakeMainWindow : public StartupHost {
public:
    explicit FakeMainWindow(QString config) : config_(std::move(config)) {}
    bool exists() const override { return open; }
    std::optional<qint64> book_id() const override { return book; }
    QString config_file() const override { return config_; }
    void resume_automatic_run() override {
        // Counted before the throw, so a failed attempt shows up in resumed as well.
        ++resumed;
        if (fail) throw eklo::core::ValueError(QStringLiteral("no units"));
    }
    void schedule(int ms, std::function<void()> fn) override { pending.emplace_back(ms, std::move(fn)); }
    std::optional<double> now() const override { return clock; }

    // Runs the one pending tick, as the window's timer would.
    bool next_tick() {
        if (pending.empty()) return false;
        // The entry is moved out and erased before the call, because the callback may schedule the
        // next tick and so change the vector.
        auto [ms, fn] = std::move(pending.front());
        pending.erase(pending.begin());
        EXPECT_EQ(ms, 30000);
        // The clock moves before the callback runs, so the tick sees the time at which it is due.
        clock += ms / 1000.0;
        fn();
        return true;
    }

    bool open = true;
    std::optional<qint64> book = 7;
    bool fail = false;
    int resumed = 0;
    double clock = 1'000'000.0;
    std::vector<std::pair<int, std::function<void()>>> pending;

private:
    QString config_;
};

} // namespace

namespace eklo::book::translator {
// Must stand in the namespace of ActivityRow, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const ActivityRow &r, std::ostream *os) {
    *os << QStringList{r.time, r.event, r.page, r.block, r.requests, r.tokens, r.details}.join(" ¦ ").toStdString();
}
} // namespace eklo::book::translator

namespace {

JsonRecord record(std::initializer_list<std::pair<const char *, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(QString::fromLatin1(k), v);
    return r;
}

class StartupTick : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<FakeMainWindow>(dir.filePath("book_editor_config.json"));
        // The store has to lie beside the window's config file and carry the identity of book 7,
        // the fake window's book, for startup to read what the tests put into it.
        store = std::make_shared<DraftStore>(dir.filePath("translation_sessions/drafts.sqlite3"),
                                             *active_book_identity(7));
        journal = std::make_unique<GeminiJournal>(store);
        journal->clock = [this] { return window->clock; };
    }
    // A pending tick holds the window, as the window's timer does until the window goes.
    void TearDown() override { window->pending.clear(); }
    // Reads the journal file as one JSON object per line; a file that cannot be opened gives an
    // empty list.
    QStringList events() const {
        QStringList out;
        QFile f(journal->path);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty()) out << JsonRecord::from_json(QString::fromUtf8(line)).text("event");
        return out;
    }

    // Declared first and so destroyed last, after the journal and the store that have files in it.
    QTemporaryDir dir;
    std::shared_ptr<FakeMainWindow> window;
    std::shared_ptr<DraftStore> store;
    std::unique_ptr<GeminiJournal> journal;
};

} // namespace

TEST_F(StartupTick, ABookWithoutAutostartNeverStartsARunButTheTickGoesOn) {
    // The journal is not paused, which leaves the option below as the reason why no run starts.
    journal->update(record({{"paused", false}, {"pause_reason", "quota"}}));
    store->put("@options", record({{"gemini_auto_resume", false}}));
    startup(window);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->next_tick());
    EXPECT_EQ(window->resumed, 0);
    EXPECT_EQ(window->pending.size(), 1u);
    window->book.reset(); // a window without a book keeps ticking too
    ASSERT_TRUE(window->next_tick());
    EXPECT_EQ(window->pending.size(), 1u);
}

TEST_F(StartupTick, AfterAQuotaErrorTheRunResumesAtTheFirstTickAnHourLater) {
    store->put("@options", record({{"gemini_auto_resume", true}}));
    // The quota error is at 1,000,010, so a run is due from 1,003,610. Ticks come every 30 seconds
    // from 1,000,000, which makes the 121st, at 1,003,630, the first one late enough.
    const double quota_at = window->clock + 10;
    journal->update(record({{"quota_at", quota_at}, {"paused", false}}));
    startup(window);
    int ticks = 0;
    // The limit of 200 ticks ends the loop if the run never resumes.
    while (window->resumed == 0 && ticks < 200) {
        ASSERT_TRUE(window->next_tick());
        ++ticks;
    }
    EXPECT_EQ(window->resumed, 1);
    EXPECT_GE(window->clock, quota_at + 3600);
    EXPECT_LT(window->clock, quota_at + 3600 + 30);
}

TEST_F(StartupTick, AClosedWindowStopsTheTick) {
    store->put("@options", record({{"gemini_auto_resume", true}}));
    startup(window);
    // Startup makes its first attempt at once, without waiting for a tick.
    EXPECT_EQ(window->resumed, 1);
    window->open = false;
    // The tick queued earlier still runs, but finds the window gone and neither resumes nor
    // schedules another.
    ASSERT_TRUE(window->next_tick());
    EXPECT_EQ(window->resumed, 1);
    EXPECT_TRUE(window->pending.empty());
}

TEST_F(StartupTick, AFailurePausesAutomaticRunsWithARecordAndIsNotShown) {
    store->put("@options", record({{"gemini_auto_resume", true}}));
    window->fail = true;
    EXPECT_NO_THROW(startup(window));
    EXPECT_EQ(window->resumed, 1);
    // The error stays inside startup: it is recorded and pauses the runs, while the next tick
    // remains queued.
    EXPECT_TRUE(journal->state().value("paused").toBool());
    EXPECT_TRUE(events().contains("startup_error"));
    EXPECT_EQ(window->pending.size(), 1u);
}

TEST(ActivityLog, StateLineOfNoRunsAndOfARun) {
    QTemporaryDir dir;
    auto store = std::make_shared<DraftStore>(dir.filePath("drafts.sqlite3"), QString(64, u'c'));
    GeminiJournal journal(store);
    EXPECT_EQ(activity_state_line(journal), QStringLiteral("No Gemini runs yet."));
    JsonRecord state;
    state.set("paused", true);
    state.set("last_start", 1767225600.5); // 2026-01-01T00:00:00.5Z
    state.set("quota_at", 1767225600);
    // Stored as 0 but shown as 01:00, an hour after quota_at, so the line works out the retry time
    // itself. The half second in last_start is dropped.
    state.set("retry_at", 0);
    state.set("pages", 3);
    state.set("pause_reason", "quota");
    journal.update(state);
    EXPECT_EQ(
        activity_state_line(journal),
        QStringLiteral("paused: true | last_start: 2026-01-01T00:00:00+00:00 | quota_at: 2026-01-01T00:00:00+00:00 | "
                       "retry_at: 2026-01-01T01:00:00+00:00 | pages: 3 | pause_reason: quota"));
}

TEST(ActivityLog, RowsOfTheLastCompleteJsonLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gemini.log");
    {
        // The block closes the file, so its content is written out before activity_rows reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines of 86 bytes up to 400,000 bytes make over 4,600 lines, well past the 2,000 that
        // are read.
        const QByteArray filler = R"({"time": "2025-01-01T00:00:00+00:00", "event": "old", "note": ")" +
                                  QByteArray(20, 'x') + "\"}\n";
        while (f.size() < 400000) f.write(filler);
        f.write("not json\n");
        f.write(R"({"time": "2026-02-03T04:05:06+00:00", "event": "page_saved", "page": 12, "block": 3, )"
                R"("totals": {"requests": 4, "totalTokenCount": 900}, "usage": {"requests": 1}, "model": "g"})"
                "\n");
        f.write(R"({"time": "2026-02-03T04:05:07.250+00:00", "event": "tokens", "usage": {"totalTokenCount": 50}})"
                "\n");
        // The array is valid JSON but no object, and the two bytes after it are not valid UTF-8;
        // both lines must be skipped.
        f.write("[1, 2]\n\xff\xfe\n");
    }
    const QList<ActivityRow> rows = activity_rows(path);
    ASSERT_EQ(rows.size(), 2000 - 3); // the last 2,000 lines less the three that are not JSON objects
    // Totals fill the request and token columns here, so usage moves to the details. The last row
    // has no totals, and its usage fills the token column instead.
    EXPECT_EQ(rows[rows.size() - 2], (ActivityRow{"2026-02-03 04:05:06", "page_saved", "12", "3", "4", "900",
                                                  R"(usage: {"requests": 1} | model: g)"}));
    EXPECT_EQ(rows.last(), (ActivityRow{"2026-02-03 04:05:07", "tokens", "", "", "", "50", ""}));
    EXPECT_EQ(rows.first().event, QStringLiteral("old"));
    EXPECT_TRUE(activity_rows(dir.filePath("missing.log")).isEmpty());
}
