/*
 * Tests the automatic translation run: which pages still need work, how requests are spaced, and
 * how a journal records a run, its pauses and its quota waits. The journal keeps its state and
 * options in the draft store, writes a log of one JSON record per line, and guards the book with a
 * file lock. A run is tested as a body passed to the journal, which must log the end and free the
 * lock however the body finishes. Time comes from a settable clock in most journal tests, while
 * pacing and locking use real time, threads and child processes.
 */
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_providers.h"

#include "eklo_core/testing/qt_printers.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

// Members keep the order in which they are listed. Keys are read as Latin-1, so they must be plain
// ASCII, while values may hold any text.
JsonRecord record(std::initializer_list<std::pair<const char *, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(QString::fromLatin1(k), v);
    return r;
}

// One number serves as key, id and page alike. Without a target the unit counts as untranslated.
TranslationUnit page(int number, const QString &source = QStringLiteral("Текст"),
                     std::optional<QString> target = std::nullopt) {
    TranslationUnit u;
    u.key = QStringLiteral("page:%1").arg(number);
    u.kind = QStringLiteral("Page");
    u.id = number;
    u.page = number;
    u.source = source;
    u.target = std::move(target);
    return u;
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<DraftStore>(dir.filePath("translation_sessions/drafts.sqlite3"), QString(64, u'b'));
        journal = std::make_unique<GeminiJournal>(store);
        // The journal reads the fixture's variable on each call, so a test moves time by changing
        // now, even from inside a run.
        journal->clock = [this] { return now; };
    }
    // Reads the log from disk each time, so it shows what was really written. A log that does not
    // exist yet gives an empty list.
    QList<JsonRecord> records() const {
        QFile f(journal->path);
        QList<JsonRecord> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << JsonRecord::from_json(QString::fromUtf8(line));
        return out;
    }
    QStringList events() const {
        QStringList out;
        for (const JsonRecord &r : records()) out << r.text("event");
        return out;
    }
    // Options sit in the same store as the page drafts, under a key that cannot clash with page
    // keys.
    void set_options(const JsonRecord &options) { store->put("@options", options); }

    QTemporaryDir dir;
    std::shared_ptr<DraftStore> store;
    std::unique_ptr<GeminiJournal> journal;
    // Seconds since the epoch; this value is 2027-01-15 08:00:00 UTC, the date that the log checks
    // expect.
    double now = 1'800'000'000.0;
};

} // namespace

TEST(AutomaticTasks, ScopesAndRequestsDecideWhatAPageStillNeeds) {
    // One bound is a string and the other a number, and both must work. The range includes its
    // ends: 10 and 20 are in, 9 and 21 are out.
    const JsonRecord range = record(
        {{"auto_translate_scope", "Range"}, {"auto_translate_from", "10"}, {"auto_translate_to", 20}});
    for (const auto &[number, expected] :
         std::vector<std::pair<int, bool>>{{9, false}, {10, true}, {20, true}, {21, false}})
        EXPECT_EQ(automatic_task_enabled(page(number), range, "translate"), expected) << number;
    // With no options editing is off, so a run never rewrites texts the user did not ask for.
    EXPECT_FALSE(automatic_task_enabled(page(5), {}, "edit"));
    EXPECT_TRUE(automatic_task_enabled(page(5), record({{"auto_edit", true}}), "edit"));

    // translate and edit are the switches for the page, and the draft may carry a request. A
    // request does not override a switch: asking for a translation while translation is off gives
    // no job.
    struct Case {
        const char *name;
        TranslationUnit unit;
        std::optional<JsonRecord> draft;
        bool translate, edit, expected;
    };
    TranslationUnit ukrainian = page(3);
    ukrainian.source_language = "uk";
    // Existing work is left alone: a saved target, an edited text or a waiting proposal each mean
    // no job. An edit request needs some text to edit, and a text of one blank counts as none.
    const std::vector<Case> cases{
        {"untranslated", page(1), std::nullopt, true, false, true},
        {"saved target", page(1, "Текст", QStringLiteral("Текст уже")), std::nullopt, true, false, false},
        {"review request", page(1), record({{"text", ""}, {"pending_task", "review"}}), true, true, false},
        {"edit request without text", page(1), record({{"text", " "}, {"pending_task", "edit"}}), true, true, false},
        {"edit request", page(1), record({{"text", "Чорні"}, {"pending_task", "edit"}}), false, true, true},
        {"translate request, translation off", page(1), record({{"pending_task", "translate"}}), false, true, false},
        {"ukrainian source", ukrainian, std::nullopt, true, false, false},
        {"edited", page(1), record({{"text", "Чорні"}, {"status", "Edited"}}), false, true, false},
        {"has proposal", page(1), record({{"text", "Чорні"}, {"agent", "Пропозиція"}}), false, true, false},
        {"needs editing", page(1), record({{"text", "Чорні"}, {"status", "Draft"}}), false, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(automatic_job_needed(c.unit, c.draft, c.translate, c.edit), c.expected) << c.name;

    // A requested translation starts from an empty text and sets task_started. The second call
    // finds that mark and changes nothing, so a resumed run does not throw away what it has
    // already translated.
    const JsonRecord requested = record({{"text", "Стара"}, {"pending_task", "translate"}});
    const JsonRecord fresh = prepare_requested_translation(page(4), requested);
    EXPECT_EQ(fresh.text("text"), "");
    EXPECT_EQ(fresh.value("task_started"), QJsonValue(true));
    EXPECT_EQ(fresh.text("status"), "Needs translation");
    EXPECT_EQ(prepare_requested_translation(page(4), fresh), fresh);
}

TEST(RequestPacing, FirstRequestAtOnceThenWaitsAndAStopCutsTheWaitShort) {
    auto stop = std::make_shared<StopEvent>();
    RequestPacer pacer(0.3, stop);
    QElapsedTimer clock;
    clock.start();
    // The first call must not wait. The limit of 250 ms lies below the 300 ms interval, so a wait
    // would be noticed; the second call is allowed 20 ms of timer slack.
    pacer();
    EXPECT_LT(clock.elapsed(), 250);
    pacer();
    EXPECT_GE(clock.elapsed(), 280);

    RequestPacer long_pacer(60, stop);
    // Uses up the free first call, so the next one would wait the full 60 seconds.
    long_pacer();
    std::thread pause([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop->set();
    });
    clock.restart();
    EXPECT_THROW(long_pacer(), Cancelled);
    // The stop arrives after about 50 ms. Ten seconds is generous for a slow machine and still far
    // below 60, so passing means the wait was cut short.
    EXPECT_LT(clock.elapsed(), 10'000);
    pause.join();
    // The stop event stays set, so a later call also throws instead of sending one more request.
    EXPECT_THROW(long_pacer(), Cancelled);
}

TEST_F(Journal, RetryTimeFollowsTheCurrentSettings) {
    const double t = now;
    // Stored state says when the quota ran out; the options say how long to wait. The time is
    // worked out anew on each call, so changing a setting moves a wait that has already begun.
    struct Case {
        JsonRecord options, state;
        double expected;
    };
    // With no options the wait is 60 minutes, t + 3600. Half a minute is raised to one, t + 60.
    // The server's 7200 seconds count only when following it is on. A state with just retry_at
    // keeps that time, and an empty state gives 0, which means no wait.
    const std::vector<Case> cases{
        {{}, record({{"quota_at", t}, {"quota_server_delay", 0}}), t + 3600},
        {record({{"auto_quota_minutes", 0.5}}), record({{"quota_at", t}}), t + 60},
        {record({{"auto_quota_follow_server", true}}), record({{"quota_at", t}, {"quota_server_delay", 7200}}),
         t + 7200},
        {record({{"auto_quota_follow_server", false}}), record({{"quota_at", t}, {"quota_server_delay", 7200}}),
         t + 3600},
        {record({{"auto_quota_follow_server", true}}), record({{"quota_at", t}, {"retry_at", t + 9000}}), t + 9000},
        {{}, record({{"retry_at", t + 5}}), t + 5},
        {{}, {}, 0},
    };
    for (const Case &c : cases) {
        set_options(c.options);
        EXPECT_DOUBLE_EQ(journal->retry_time(c.state), c.expected) << c.state.to_json().toStdString();
    }
}

TEST_F(Journal, TrackedRunsRecordTheirEndAndReleaseTheLock) {
    set_options(record({{"auto_request_seconds", 2}, {"auto_edit_scope", "Range"}, {"auto_edit_from", 3}}));
    // Context fields are added to the records that follow, so the body need not repeat the book or
    // page in each call.
    journal->context.set("book", 7);
    ASSERT_TRUE(journal->acquire());
    journal->run([this] {
        journal->context.set("page", 12);
        // The same report call gives different events by content: an HTTP status is logged as a
        // request, usage figures as tokens.
        journal->report(record({{"http_status", 200}}));
        journal->report(record({{"usage", QJsonObject{{"totalTokenCount", 40}}}}));
        journal->log("page_saved", record({{"needs_review", false}, {"book", 8}}));
        // Moves time by 12.34 seconds inside the run; the finish record rounds this to 12.3.
        now += 12.34;
    });
    EXPECT_FALSE(journal->holds_lock());
    EXPECT_EQ(events(), (QStringList{"start", "request", "tokens", "page_saved", "completed", "finish"}));
    const QList<JsonRecord> r = records();
    const JsonRecord &start = r[0];
    // Time and event are the first two members of a record, which keeps the raw log readable.
    EXPECT_EQ(start.members()[0].first, "time");
    EXPECT_EQ(start.text("time"), "2027-01-15T08:00:00+00:00");
    EXPECT_EQ(start.members()[1].first, "event");
    EXPECT_EQ(start.value("request_delay_seconds"), QJsonValue(2));
    // No quota delay was set, so the record shows the default that applies and not a gap.
    EXPECT_EQ(start.value("quota_delay_minutes"), QJsonValue(60));
    EXPECT_EQ(start.value("page_scopes").toObject()["edit"].toObject()["from"], QJsonValue(3));
    EXPECT_EQ(start.value("page_scopes").toObject()["translate"].toObject()["scope"], QJsonValue());
    EXPECT_EQ(r[3].value("book"), QJsonValue(8)) << "own fields win over the context";
    EXPECT_EQ(r[3].value("page"), QJsonValue(12));
    const QJsonObject totals = r[5].value("totals").toObject();
    EXPECT_EQ(totals["requests"], QJsonValue(1));
    EXPECT_EQ(totals["pages"], QJsonValue(1));
    EXPECT_EQ(totals["totalTokenCount"], QJsonValue(40));
    EXPECT_EQ(r[5].value("elapsed_seconds"), QJsonValue(12.3));
    EXPECT_FALSE(journal->state().value("paused").toBool());
    // The start time is stored before the body runs, so it does not include the 12.34 seconds
    // added there.
    EXPECT_EQ(journal->state().value("last_start"), QJsonValue(1'800'000'000.0));
}

TEST_F(Journal, FailuresPauseOrWaitForTheQuotaAndPassOn) {
    struct Case {
        const char *name;
        std::function<void()> body;
        bool paused;
        QString reason, logged;
    };
    // A stop by the user is stored as manual, other failures as run_error, while the log keeps the
    // name of the error type. The reason matters later, since it decides whether a pause may lift
    // by itself.
    const std::vector<Case> cases{
        {"pause", [] { throw Cancelled(); }, true, "manual", "Cancelled"},
        {"content", [] { throw SourceChangedError("changed"); }, true, "run_error", "SourceChangedError"},
        {"service", [] { throw eklo::core::RuntimeError("down"); }, true, "run_error", "RuntimeError"},
    };
    for (const Case &c : cases) {
        // Each round takes the lock again because the run before it released it, even though it
        // ended with an exception.
        ASSERT_TRUE(journal->acquire());
        EXPECT_ANY_THROW(journal->run(c.body));
        EXPECT_FALSE(journal->holds_lock()) << c.name;
        const JsonRecord s = journal->state();
        EXPECT_EQ(s.value("paused").toBool(), c.paused) << c.name;
        EXPECT_EQ(s.text("pause_reason"), c.reason) << c.name;
        const QList<JsonRecord> r = records();
        ASSERT_GE(r.size(), 2);
        // The log grows across the rounds, so the check counts from its end: paused comes last but
        // one, then finish.
        EXPECT_EQ(r[r.size() - 2].text("event"), "paused") << c.name;
        EXPECT_EQ(r[r.size() - 2].text("reason"), c.logged) << c.name;
        EXPECT_EQ(r.back().text("event"), "finish") << c.name;
    }

    set_options(record({{"auto_quota_follow_server", true}}));
    // Running out of quota is not a pause: the run may go on by itself once the time has come.
    // 7200.5 seconds after 08:00:00 is 10:00:00.500, the time found in the log.
    EXPECT_THROW(journal->run([] { throw GeminiQuotaError(7200.5); }), GeminiQuotaError);
    const JsonRecord s = journal->state();
    EXPECT_FALSE(s.value("paused").toBool());
    EXPECT_EQ(s.value("quota_at"), QJsonValue(now));
    EXPECT_EQ(s.value("retry_at"), QJsonValue(now + 7200.5));
    EXPECT_EQ(records()[records().size() - 2].text("retry_at"), "2027-01-15T10:00:00.500+00:00");
    // The retry time itself already counts as due; half a second earlier does not.
    EXPECT_FALSE(journal->due(now + 7200));
    EXPECT_TRUE(journal->due(now + 7200.5));
}

TEST_F(Journal, TheBookLockRefusesASecondHolderWithoutWaiting) {
    // Shares the store and therefore the lock file, as a second window on the same book would.
    GeminiJournal other(store);
    ASSERT_TRUE(journal->acquire());
    EXPECT_FALSE(other.acquire());
    EXPECT_FALSE(journal->acquire()) << "a nested holder would free the book with its release";
    EXPECT_TRUE(journal->holds_lock());
    EXPECT_FALSE(other.acquire()) << "the refused second acquire kept the lock";
    QFile lock(journal->lock_path);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readAll(), "0");
    lock.close(); // closing another descriptor of the file keeps the lock, unlike fcntl locks

    const QByteArray path = QFile::encodeName(journal->lock_path);
    // The child opens the file anew, because flock belongs to the open file and an inherited
    // descriptor would share the parent's lock. It leaves through _exit, so it runs none of the
    // test program's cleanup, and its lock ends with the process.
    auto try_in_child = [&path] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(path.constData(), O_RDWR);
            ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(try_in_child());
    EXPECT_FALSE(other.acquire());
    journal->release();
    // The child gets the lock and gives it back by ending, so the acquire on the next line finds
    // the book free.
    EXPECT_TRUE(try_in_child());
    EXPECT_TRUE(other.acquire());
    EXPECT_FALSE(journal->acquire());
    other.release();
    EXPECT_TRUE(journal->acquire());
    journal->release();

    // Another process holds the book: this one is refused at once, and gets it when that one ends.
    int held[2], done[2];
    // One pipe reports whether the child got the lock, the other tells it to end. Pipes fix the
    // order without sleeping.
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(held[1], &ok, 1);
        // The child blocks here and keeps the lock until the parent writes to the pipe.
        char end = 0;
        (void)!::read(done[0], &end, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Waits for the child's answer, so the refused acquire below cannot run before the lock is
    // really held.
    ASSERT_EQ(::read(held[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(journal->acquire());
    EXPECT_LT(clock.elapsed(), 1000) << "nobody waits for the book";
    (void)!::write(done[1], "x", 1);
    // The lock is surely free only when the child has ended, so the wait must come before the next
    // acquire.
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(journal->acquire());
    for (int fd : {held[0], held[1], done[0], done[1]}) ::close(fd);
}

TEST_F(Journal, WhenRecordingAFailureFailsTheRunsOwnErrorStillPassesOn) {
    const QString folder = dir.filePath("translation_sessions");
    // The store's folder becomes a file, so neither the state nor the log can be written.
    const auto break_store = [&folder] {
        // Called inside the run, after the lock was taken and the start was recorded, so only
        // recording the failure goes wrong.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        blocker.open(QIODevice::WriteOnly);
    };
    struct Case {
        const char *name;
        std::function<void()> failure;
        QString message;
    };
    const std::vector<Case> cases{
        {"service", [] { throw eklo::core::RuntimeError("Claude CLI failed: down"); }, "Claude CLI failed: down"},
        {"quota", [] { throw GeminiQuotaError(5, "Gemini"); }, GeminiQuotaError(5, "Gemini").message()},
        {"pause", [] { throw Cancelled(); }, Cancelled().message()},
    };
    for (const Case &c : cases) {
        // Clears the file that the previous round left in place of the folder; otherwise the new
        // store could not be created there.
        QFile::remove(folder);
        store = std::make_shared<DraftStore>(folder + "/drafts.sqlite3", QString(64, u'b'));
        journal = std::make_unique<GeminiJournal>(store);
        ASSERT_TRUE(journal->acquire()) << c.name;
        try {
            journal->run([&] {
                break_store();
                c.failure();
            });
            ADD_FAILURE() << c.name;
        } catch (const eklo::core::Error &e) {
            // The message must be that of the first failure. An error from writing the state or
            // log would hide why the run stopped.
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        EXPECT_FALSE(journal->holds_lock()) << c.name;
    }
    QFile::remove(folder);
}

TEST_F(Journal, ConcurrentUpdatesAreNeverLost) {
    auto writer = [this](const QString &prefix) {
        // Each thread has its own journal on the shared store, so only the store's own handling of
        // updates can keep them apart.
        GeminiJournal own(store);
        for (int i = 0; i < 40; ++i) {
            // Each update adds one new key. If two updates read the same state and both wrote it
            // back, one key would vanish, and the count would fall below 2 × 40 = 80.
            JsonRecord one;
            one.set(prefix + QString::number(i), i);
            own.update(one);
        }
    };
    std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(journal->state().members().size(), 80);
}

TEST_F(Journal, LegacyRecoveryLiftsOnlyTheBarePreflightPause) {
    // A pause with no reason, followed by this logged error, is the one pattern that the recovery
    // accepts.
    journal->update(record({{"paused", true}}));
    journal->log("preflight_error", record({{"reason", "AttributeError"}}));
    journal->recover_legacy_preflight();
    EXPECT_EQ(journal->state(), record({{"paused", false}, {"startup_fix", 2}}));
    EXPECT_EQ(events().back(), "startup_recovered");
    EXPECT_EQ(records().back().text("reason"), "NULL target handling fixed");
    // A second call finds nothing to lift and logs nothing, so the count stays at two events.
    journal->recover_legacy_preflight();
    EXPECT_EQ(events().size(), 2);

    // Replaces the whole state, the startup_fix mark included. Only the manual reason is left to
    // keep the pause in place, although the same error is logged again.
    store->put("@gemini_auto", record({{"paused", true}, {"pause_reason", "manual"}}));
    journal->log("preflight_error", record({{"reason", "AttributeError"}}));
    journal->recover_legacy_preflight();
    EXPECT_TRUE(journal->state().value("paused").toBool());
}

TEST_F(Journal, ASourcePauseLiftsOnceNoStaleUnfinishedDraftRemains) {
    const QList<TranslationUnit> units{page(1, "Новий текст"), page(2, "Другий")};
    // Page 1 is unfinished and based on an old source, so it holds the pause. Page 2 is just as
    // outdated but has its text, so it does not.
    store->put("page:1", record({{"source", "Старий текст"}, {"text", ""}}));
    store->put("page:2", record({{"source", "Інший"}, {"text", "Готово"}}));
    journal->update(record({{"paused", true}, {"pause_reason", "source_changed"}}));
    EXPECT_FALSE(journal->resume_after_source_refresh(units));
    store->put("page:1", record({{"source", "Новий текст"}, {"text", ""}}));
    EXPECT_TRUE(journal->resume_after_source_refresh(units)) << "a finished page's old source does not hold it";
    EXPECT_FALSE(journal->state().value("paused").toBool());
    EXPECT_EQ(events().back(), "source_conflict_resolved");

    struct Case {
        const char *file, *function, *reason;
        bool lifted;
    };
    // A preflight pause lifts only if file, function and error type all match. Each of the other
    // rows changes one of the three and must stay paused.
    for (const Case &c : {Case{"translator_run.cpp", "translate", "ValueError", true},
                          Case{"translator_run.cpp", "translate", "RuntimeError", false},
                          Case{"translator_repository.cpp", "translate", "ValueError", false},
                          Case{"translator_run.cpp", "save_current", "ValueError", false}}) {
        // Sets the pause again for each row, since the first one lifts it.
        journal->update(record({{"paused", true}, {"pause_reason", "preflight_error"}}));
        journal->log("preflight_error",
                     record({{"reason", c.reason},
                             {"location",
                              QJsonArray{QJsonObject{{"file", c.file}, {"function", c.function}, {"line", 1234}}}}}));
        EXPECT_EQ(journal->resume_after_source_refresh(units), c.lifted) << c.file << c.function << c.reason;
    }
    // A pause made by the user is not lifted by fresh sources, even though no draft holds it now.
    journal->update(record({{"paused", true}, {"pause_reason", "manual"}}));
    EXPECT_FALSE(journal->resume_after_source_refresh(units));
}

TEST(ErrorLocations, NameTheFileFunctionAndLineOfTheRaise) {
    // Called with no arguments, it reports the place of the call: this file, and TestBody, the
    // method that the gtest macro generates for a test.
    const QJsonArray where = error_location();
    ASSERT_EQ(where.size(), 1);
    EXPECT_EQ(where[0]["file"].toString(), "translator_auto_test.cpp");
    EXPECT_EQ(where[0]["function"].toString(), "TestBody");
    EXPECT_GT(where[0]["line"].toInt(), 0);
}
