/*
 * Drives whole translation runs over a SQLite shelf and loopback services, then judges them by
 * what they leave behind: stored drafts, journal state, activity log, messages and the number of
 * requests sent. Most tests set options on the fixture's host, call translate, and often call it
 * again to see what a resume or a second pass sends. The request counters add up over the runs of
 * one test, while the drained events must be cleared between runs if the last message is to be the
 * new one. A smaller group builds clients, fingerprints and settings directly and checks their
 * values without a run.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Fixture with one shelf, one set of service fakes and one host for each test. The host is
// declared last and so destroyed first, while the fakes, the sessions folder and the data home it
// was built over still exist.
class Runs : public ::testing::Test {
protected:
    // The order counts: the shelf is filled and its profile activated before the host is made,
    // because the host works over the active profile. Page 5 gets two blocks, parted by blank
    // lines, so a full run needs four fragment requests: one for page 1, two for page 5 and one
    // for page 7.
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        shelf.connect = [path] { return Connection::open_sqlite(path, {}); };
        fx::add_run_page(shelf, 5, "Ход чёрных.\n\n\nБелые отвечают.");
        host = std::make_unique<fx::TestRunHost>(sessions.path(), 7, fake);
    }
    // The draft key of a page is built from 700 plus its number, so page 7 is "page:707".
    QString page(int n) const { return "page:" + QString::number(700 + n); }
    // Adds up the saved blocks of the three pages to translate. A page without a draft counts as
    // zero, and a finished draft still counts, because its blocks stay in it. One test also polls
    // this from a second thread while a run is going on.
    int kept_blocks() {
        int kept = 0;
        for (int n : {1, 5, 7})
            if (const auto d = host->store->get(page(n))) kept += d->value("blocks").toObject().size();
        return kept;
    }
    // Names of the logged events in the order they were written, one JSON object per line. A log
    // that cannot be opened gives an empty list, so a test that expects an event fails on its own
    // check.
    QStringList log_events() {
        QFile f(host->journal->path);
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object().value("event").toString();
        return out;
    }
    // The activity log holds events and numbers only: no book text, no translation, no key.
    static void expect_log_without_text(const fx::TestRunHost &run) {
        QFile f(run.journal->path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // An empty log would pass every check below without proving anything.
        EXPECT_FALSE(text.isEmpty());
        // Besides the key, these are words of the Russian sources and the prefixes that the fakes
        // put before translations and edits, so both directions of the traffic are covered.
        for (const char *secret : {fx::RUN_KEY, "Ход", "Страница", "Переклад", "Редакція", "Оглавление"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << "the activity log holds " << secret;
    }
    // Marks a page for translation again, as a task that has not started, so that the next run
    // takes it although it is finished. The page must already have a draft, since the result of
    // `get` is dereferenced unchecked.
    void request_again(int n) {
        JsonRecord d = *host->store->get(page(n));
        d.set("pending_task", "translate");
        d.remove("task_started");
        host->store->put(page(n), d);
    }

    fx::TemporaryDataHome home;
    fx::RunShelf shelf;
    QTemporaryDir sessions;
    fx::ServiceFake fake;
    std::unique_ptr<fx::TestRunHost> host;
};

// An editor that answers with a fixed text.
class FixedEditor : public EditorAgent {
public:
    explicit FixedEditor(QString answer_) : answer(std::move(answer_)) { model = "fixed"; }
    QString call(const QString &, const QString &, const QString &) override { return answer; }
    QString answer;
};

} // namespace

TEST_F(Runs, AFailureAtEachRequestKeepsTheEarlierBlocksAndAResumeSendsOnlyTheRest) {
    // The shared check receives the shelf and the data home but no host, so the fixture's own is
    // dropped first and does not stay open beside the check.
    host.reset();
    fx::check_failure_at_each_request(shelf, home);
}

TEST_F(Runs, AQuotaStopMidRunIsRecordedAndTheRunPauses) {
    host->options.set("auto_engine", "Gemini API");
    int paced = 0;
    host->request_pacer = [&] { ++paced; };
    fake.fail_at = 2;
    fake.fail_status = 429;
    // The server asks for 120 seconds. That figure is recorded as quota_server_delay, yet the
    // retry is still set a full hour ahead: 1000 + 3600 = 4600 on the clock fixed below.
    fake.retry_after = "120";
    // A fixed clock makes the retry time exact instead of dependent on when the test runs.
    host->journal->clock = [] { return 1000.0; };
    host->translate(false, true);
    EXPECT_EQ(host->last("message"), "Gemini: quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic "
                                     "processing will wait before retrying.");
    EXPECT_EQ(kept_blocks(), 1);
    EXPECT_EQ(paced, 2) << "the shared pacer runs before every request";
    const JsonRecord state = host->journal->state();
    EXPECT_EQ(state.value("quota_server_delay").toDouble(), 120.0);
    EXPECT_EQ(state.value("retry_at").toDouble(), 1000.0 + 3600.0);
    const QStringList events = log_events();
    EXPECT_TRUE(events.contains("quota_exhausted"));
    EXPECT_EQ(events.count("request"), 2);
    // The refused request is logged as a request but brings no token count, hence two requests and
    // one "tokens" event.
    EXPECT_EQ(events.count("tokens"), 1);
}

TEST_F(Runs, APauseDuringABackOffOrAPacerWaitCancelsAtOnce) {
    host->options.set("auto_engine", "Gemini API");
    // back-off: the first answer is a 503 and the user pauses while the run waits to retry
    fake.fail_at = 1;
    fake.fail_status = 503;
    // The pause comes from inside the wait, and the wait is then stretched to thousands of
    // seconds. It can return promptly only because the pause sets the stop event; without that the
    // test would hang.
    host->client_hooks.wait = [this](const StopEvent &stop, double seconds) {
        host->pause_translation();
        return stop.wait(seconds * 3600);
    };
    host->translate(false, true);
    EXPECT_EQ(host->last("message"), "Paused. Saved blocks will be reused.");
    EXPECT_EQ(fake.translations, 1) << "nothing is sent after the pause";
    EXPECT_EQ(host->journal->state().text("pause_reason"), "manual");
    EXPECT_TRUE(log_events().contains("pause_requested"));

    // pacer: an hour between requests, cut short by the pause after the first block
    fake.fail_at = 0;
    host->options.set("auto_request_seconds", 3600);
    // Both halves end with the same message, so the events of the first run must go, or the check
    // after the second run could be met by the old one.
    host->drained.clear();
    // Waits for the first block to reach the store, then a little longer so that the run has time
    // to enter its hour-long wait before the next request.
    std::thread pauser([this] {
        while (kept_blocks() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host->pause_translation();
    });
    host->translate(false, true);
    pauser.join();
    EXPECT_EQ(host->last("message"), "Paused. Saved blocks will be reused.");
    EXPECT_EQ(kept_blocks(), 1);
    // One request from the first half, answered with 503, and one from the second, answered and
    // saved.
    EXPECT_EQ(fake.translations, 2);
}

TEST_F(Runs, DeepLChecksItsQuotaAndKeepsItsGlossaryPerKeyAndTerms) {
    host->options.set("engine", "DeepL");
    // too few characters left: nothing is sent
    fake.usage = QJsonObject{{"character_count", 990}, {"character_limit", 1000}};
    host->translate();
    EXPECT_TRUE(host->last("error").startsWith("DeepL quota is too small: 10 characters remain; up to "))
        << host->last("error").toStdString();
    EXPECT_EQ(fake.translations, 0);

    // no limit reported: no quota test; the terms make a glossary that every request names
    fake.usage = QJsonObject{{"character_count", 990}};
    host->options.set("overrides", QJsonObject{{"Ход", "Хід"}});
    host->drained.clear();
    host->translate();
    EXPECT_EQ(host->last("error"), "");
    // No glossary is on record yet, so one is made straight away and there is nothing to check.
    // The second run of the loop below is where a recorded one may turn out to be gone.
    EXPECT_EQ(fake.glossaries_made, 1);
    EXPECT_EQ(fake.glossary_checks, 0);
    EXPECT_EQ(host->store->get(page(5))->text("text"), "Переклад: Ход чёрных.\n\n\nПереклад: Белые отвечают.");
    EXPECT_EQ(host->store->get(page(5))->value("billed").toInt(), 20);

    struct Case {
        int check_status;
        int made_after;
        const char *error;
    };
    // The order of the cases matters because `made_after` is a running total. With 200 the
    // recorded glossary is used again and the total stays 1; with 404 it is gone and a new one
    // brings the total to 2; with 500 the run fails, makes none and sends no fragment.
    for (const Case &c : {Case{200, 1, ""}, Case{404, 2, ""}, Case{500, 2, "DeepL: request failed (HTTP 500)."}}) {
        SCOPED_TRACE(c.check_status);
        fake.glossary_status = c.check_status;
        // Page 7 was finished by the previous run; without this the run would find nothing to do
        // and would not look at the glossary.
        request_again(7);
        host->drained.clear();
        const int sent = fake.translations;
        host->translate();
        EXPECT_EQ(host->last("error"), c.error);
        EXPECT_EQ(fake.glossaries_made, c.made_after);
        EXPECT_EQ(fake.translations - sent, *c.error ? 0 : 1);
    }
    const auto records = host->store->records("@glossary:");
    // The glossary made after the 404 took the place of the earlier entry instead of adding a
    // second one.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].second.text("id"), "g-new");
    EXPECT_FALSE(records[0].first.contains(fx::RUN_KEY)) << "the entry names the key by its digest";
}

// The first argument of translate selects the pipeline: missing translations are made first, then
// every page in the scope is edited and the edit becomes the page's text. The text before the edit
// stays in the draft, so the two stages can still be told apart.
TEST_F(Runs, ThePipelineTranslatesBlankDraftsEditsEveryPageAndAppliesTheEdit) {
    host->options.set("engine", "Agent API");
    host->options.set("editor_engine", "Agent API");
    host->translate(true);
    EXPECT_EQ(host->last("error"), "");
    EXPECT_EQ(fake.translations, 4);
    EXPECT_EQ(fake.edits, 5) << "the Ukrainian page and the saved page are edited too";
    const JsonRecord d = *host->store->get(page(7));
    EXPECT_EQ(d.text("text"), "Редакція: Страница 7");
    // The edit is applied, so the proposal and the text are the same; in a plain run they differ.
    EXPECT_EQ(d.text("agent"), d.text("text"));
    EXPECT_EQ(d.text("repeat_base"), "Переклад: Страница 7");
    EXPECT_EQ(d.text("agent_translation"), "Переклад: Страница 7");
    EXPECT_EQ(d.text("status"), "Edited");
    EXPECT_EQ(d.text("editor_model"), "test/model");

    // again over translated pages: the translator gets nothing, each page is edited once more
    host->drained.clear();
    // Five more edits bring the total to 10, while translations stay at 4. repeat_base must still
    // hold the text from before the first edit; if this pass replaced it, it would hold an edited
    // text instead.
    host->translate(true);
    EXPECT_EQ(fake.translations, 4);
    EXPECT_EQ(fake.edits, 10);
    EXPECT_EQ(host->store->get(page(7))->text("repeat_base"), "Переклад: Страница 7") << "the first pre-edit text";
    expect_log_without_text(*host);
}

// With auto_agent on, a plain run edits just the three pages it translated, not the five that the
// pipeline takes. The edit is stored as a proposal beside the translation and the status asks for
// a review.
TEST_F(Runs, APlainRunEditsOnlyWhenAskedAndLeavesTheProposalUnapplied) {
    host->options.set("engine", "Gemini API");
    host->options.set("editor_engine", "Gemini API");
    host->options.set("auto_agent", true);
    host->translate();
    EXPECT_EQ(fake.edits, 3);
    const JsonRecord d = *host->store->get(page(7));
    EXPECT_EQ(d.text("text"), "Переклад: Страница 7");
    EXPECT_EQ(d.text("agent"), "Редакція: Страница 7");
    EXPECT_EQ(d.text("status"), "Agent review");
    EXPECT_EQ(d.text("translator_model"), "gemini-test");
    const QStringList events = log_events();
    EXPECT_EQ(events.count("editing_saved"), 3);
    expect_log_without_text(*host);
}

TEST_F(Runs, AChangeOfEngineModelOrTermsSendsEveryBlockAgain) {
    host->options.set("engine", "Agent API");
    fake.fail_at = 3; // page 5's second block
    host->translate();
    // Requests 1 and 2 were answered, so page 1 is complete and page 5 holds the first of its two
    // blocks.
    ASSERT_EQ(kept_blocks(), 2);
    fake.fail_at = 0;
    // The saved block of page 5 was made with the former model, so it may not be mixed with blocks
    // of the new one. The next run therefore sends both blocks of page 5 and the one of page 7;
    // reusing the saved block would give 2 requests instead of 3.
    host->options.set("model", "test/other-model");
    host->drained.clear();
    const int sent = fake.translations;
    host->translate();
    EXPECT_EQ(fake.translations - sent, 3) << "pages 5 and 7 again; page 1 was finished";
    EXPECT_EQ(host->store->get(page(5))->text("translator_model"), "test/other-model");
}

// A run that cannot start reports in one of two ways. By hand it shows an error; automatically it
// writes the status line and records a pause with the reason preflight_error. In both cases it
// gives up the book lock and sends nothing.
TEST_F(Runs, AMissingKeyOrBadSettingFailsBeforeAnyRequest) {
    struct Case {
        const char *engine, *key;
        bool automatic;
        const char *message;
    };
    for (const Case &c :
         {Case{"DeepL", "deepl", false, "Enter a DeepL API key in Translator settings."},
          Case{"Gemini API", "gemini", false, "Enter your Google AI Studio Gemini API key in Settings."},
          Case{"Agent API", "agent", false, "Configure the agent HTTPS endpoint, API key and model first."},
          Case{"Gemini API", "gemini", true, "Enter your Google AI Studio Gemini API key in Settings."},
          Case{"Codex files", "", true, "Select a direct translator in Automatic settings."}}) {
        SCOPED_TRACE(std::string(c.engine) + (c.automatic ? " automatic" : ""));
        // Blanks instead of an empty key: a key of spaces must count as missing.
        host->keys[c.key] = "  ";
        // Both options are set, so one case serves whichever of them the run reads.
        host->options.set("engine", c.engine);
        host->options.set("auto_engine", c.engine);
        host->errors.clear();
        host->statuses.clear();
        host->translate(false, c.automatic);
        if (c.automatic) {
            EXPECT_EQ(host->statuses.last(), c.message);
            EXPECT_EQ(host->journal->state().text("pause_reason"), "preflight_error");
        } else {
            EXPECT_EQ(host->errors, QStringList{QStringLiteral("Translator: ") + c.message});
        }
        EXPECT_FALSE(host->journal->holds_lock());
        // Put back so that the next case fails for its own reason.
        host->keys[c.key] = fx::RUN_KEY;
    }
    EXPECT_EQ(fake.server.request_count(), 0u);
    QFile log(host->journal->path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The first line comes from the automatic Gemini case: the manual cases before it wrote
    // nothing here, as the frames checked below show by starting at the Gemini client and not at
    // DeepL's.
    const QJsonObject preflight = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(preflight.value("event").toString(), "preflight_error");
    EXPECT_EQ(preflight.value("reason").toString(), "ValueError");
    // from the step of translate that failed down to the client that refused the key
    QStringList frames;
    for (const QJsonValue &v : preflight.value("location").toArray()) {
        const QJsonObject frame = v.toObject();
        // Line numbers are only required to be positive and are left out of the comparison, so
        // edits that shift lines in the sources do not break the test.
        EXPECT_GT(frame.value("line").toInt(), 0);
        frames << frame.value("file").toString() + ":" + frame.value("function").toString();
    }
    EXPECT_EQ(frames, (QStringList{"translator_run.cpp:translate", "translator_run.cpp:gemini",
                                   "translator_providers.cpp:GeminiAgent"}));
}

// Plants a failure in the refresh of the terms, a step before any request, and checks that no
// exception leaves translate, whichever family it belongs to.
TEST_F(Runs, AnyFailureOfThePreparationEndsItWithItsMessage) {
    struct Case {
        const char *name;
        std::function<void()> fault;
        bool automatic;
        const char *message;
        const char *reason;
    };
    // The logged reason is the type of the error: a standard exception appears with its namespace,
    // one of the suite's own by its bare name. The manual case has no reason because nothing is
    // compared for it.
    const std::vector<Case> cases = {
        {"outside error, by hand", [] { throw std::out_of_range("term index 12"); }, false, "term index 12", nullptr},
        {"outside error, automatic", [] { throw std::out_of_range("term index 12"); }, true, "term index 12",
         "std::out_of_range"},
        {"suite error, automatic", [] { throw eklo::core::KeyError("No term list"); }, true, "No term list",
         "KeyError"},
    };
    host->options.set("engine", "DeepL");
    host->options.set("auto_engine", "DeepL");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no log, so the first line read below belongs to this case and not
        // to the one before.
        QFile::remove(host->journal->path);
        host->before_terms = c.fault;
        host->errors.clear();
        host->statuses.clear();
        EXPECT_NO_THROW(host->translate(false, c.automatic));
        if (!c.automatic) {
            EXPECT_EQ(host->errors, QStringList{QStringLiteral("Translator: ") + c.message});
            continue;
        }
        EXPECT_EQ(host->statuses.last(), c.message);
        EXPECT_EQ(host->journal->state().text("pause_reason"), "preflight_error");
        QFile log(host->journal->path);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QJsonObject preflight = QJsonDocument::fromJson(log.readAll().split('\n').first()).object();
        EXPECT_EQ(preflight.value("event").toString(), "preflight_error");
        EXPECT_EQ(preflight.value("reason").toString(), c.reason);
        EXPECT_FALSE(host->journal->holds_lock());
    }
    host->before_terms = nullptr;
    EXPECT_EQ(fake.server.request_count(), 0u);
}

// Starting a changed page again throws its old draft away, so it must not happen while another
// window may be writing that draft. The run has to hold the book lock first and leave everything
// untouched when it cannot get it.
TEST_F(Runs, FreshDraftsForAChangedSourceWaitForTheBookLock) {
    host->options.set("engine", "DeepL");
    JsonRecord finished = new_draft(host->units[page(7)]);
    // The draft claims an older source than the page now has, "Страница 6" against "Страница 7",
    // which makes the run want to replace it.
    finished.set("source", "Страница 6");
    finished.set("text", "Переклад, який щойно зберегло інше вікно");
    host->store->put(page(7), finished);
    // Another window of this book runs a job: it holds the book lock.
    fx::TestRunHost other(sessions.path(), 7, fake);
    ASSERT_TRUE(other.journal->acquire());
    // The user would agree to start again, so the lock is the one thing that protects the draft
    // here.
    host->answer = true;
    host->translate();
    EXPECT_EQ(host->errors, QStringList{"Translator: This book is already being processed in another window. Please "
                                        "wait or pause that task."});
    EXPECT_EQ(host->store->get(page(7))->text("text"), "Переклад, який щойно зберегло інше вікно");
    EXPECT_EQ(fake.server.request_count(), 0u);
    other.journal->release();
    host->errors.clear();
    // The same call with the same answer goes through once the lock is free, and the page is
    // translated from its current source.
    host->translate();
    EXPECT_TRUE(host->errors.isEmpty());
    EXPECT_EQ(host->store->get(page(7))->text("text"), "Переклад: Страница 7");
}

TEST_F(Runs, ChangedSourcesAndEmptyScopes) {
    host->options.set("engine", "DeepL");
    // an unfinished draft over an older source stops the automatic run before it starts
    JsonRecord stale = new_draft(host->units[page(7)]);
    // Blocks without a finished text make this an unfinished draft. An automatic run has nobody to
    // ask, so it pauses with the reason source_changed and names the page.
    stale.set("source", "Страница 6");
    stale.set("blocks", QJsonObject{{"0", "Переклад: Страница 6"}});
    host->store->put(page(7), stale);
    host->options.set("auto_engine", "DeepL");
    host->translate(false, true);
    EXPECT_TRUE(host->statuses.last().startsWith("Source changed in unfinished drafts on pages: 7. "));
    EXPECT_EQ(host->journal->state().text("pause_reason"), "source_changed");

    // a plain run asks first; No leaves the draft, Yes starts it again from the current source
    host->answer = false;
    host->translate();
    // One question in all: the automatic run above asked none. Answering No ends the whole run, so
    // pages 1 and 5, whose sources did not change, are not sent either.
    ASSERT_EQ(host->questions.size(), 1);
    EXPECT_TRUE(host->questions[0].startsWith("The Russian source changed for 1 selected texts (pages: 7)."));
    EXPECT_EQ(host->store->get(page(7))->text("source"), "Страница 6");
    EXPECT_EQ(fake.server.request_count(), 0u);
    host->answer = true;
    host->translate();
    EXPECT_EQ(host->store->get(page(7))->text("text"), "Переклад: Страница 7");
    EXPECT_EQ(host->store->history(page(7)).size() >= 1, true) << "the old draft is in the history";

    // nothing left to do
    host->statuses.clear();
    host->translate();
    EXPECT_EQ(host->statuses.last(),
              "No pending tasks in the selected scope. Existing drafts and editor proposals were kept.");
    // An automatic run with nothing to do pauses itself and logs why, besides showing a status.
    host->translate(false, true);
    EXPECT_TRUE(host->journal->state().value("paused").toBool());
    EXPECT_EQ(log_events().last(), "nothing_to_process");

    // a text that left the book
    TranslationUnit gone = host->units[page(7)];
    // The unit is a copy of page 7 under a key with no page behind it. It goes into both `units`
    // and `order`, as if the list had been loaded before the page was deleted.
    gone.key = "page:999";
    host->units.insert(gone.key, gone);
    host->order << gone.key;
    host->errors.clear();
    host->translate();
    EXPECT_EQ(host->errors,
              QStringList{"Translator: A selected text was removed from the book. Reload the page list."});
}

TEST_F(Runs, ReusedPhrasesAreFilledInLocallyAndAMemoryDraftNeedsNoRequest) {
    // page 9 repeats the reviewed line of page 3
    fx::add_run_page(shelf, 9, "Чёрные 3 на D4.");
    // The host was built before page 9 existed, so its list of units has to be read again.
    host->reload_units();
    host->options.set("engine", "DeepL");
    EXPECT_FALSE(host->refresh_memory()) << "off unless asked";
    // The cast is unchecked and relies on the test host keeping its phrases in memory. With the
    // option off, nothing may even be written to the store.
    EXPECT_TRUE(static_cast<InMemoryPhraseStore &>(*host->phrase_store).rows().isEmpty());

    host->options.set("reuse_phrases", true);
    const std::optional<PhraseMemory> memory = host->refresh_memory();
    ASSERT_TRUE(memory);
    EXPECT_FALSE(memory->entries().isEmpty());
    // Limits the run to page 9. The other pages still need translating and would send requests,
    // which would spoil the count of zero below.
    host->scope_pages = {9};
    host->translate();
    EXPECT_EQ(fake.server.request_count(), 0u);
    const JsonRecord d = *host->store->get(page(9));
    EXPECT_EQ(d.text("text"), "Чорні 3 на D4.");
    EXPECT_EQ(d.text("status"), "Memory draft");
    EXPECT_EQ(d.value("memory_replacements").toArray(), QJsonArray{"Чорні 3 на D4."});
    EXPECT_TRUE(host->statuses.contains("Preparing 1 texts, 0 editable characters; reusing 1 phrases…"));

    // a requested retranslation starts from a fresh draft without the memory
    request_again(9);
    host->translate();
    // The prefix shows that the text now came from the service and not from the memory; it appears
    // twice because the line went out in two pieces around its protected part.
    EXPECT_EQ(host->store->get(page(9))->text("text"), "Переклад: Чёрные 3 Переклад: на D4.");
    EXPECT_FALSE(host->store->get(page(9))->contains("pending_task"));
}

// The factories read the options when they are called, so a setting changed on the host shows in
// the next client made and the test can reuse one host throughout.
TEST(RunClients, FactoriesReadTheirModelSettings) {
    fx::TemporaryDataHome home;
    QTemporaryDir sessions;
    fx::ServiceFake fake;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    fx::TestRunHost host(sessions.path(), 7, fake);
    EXPECT_EQ(host.agent(true)->model, "test/model") << "an empty editor model falls back to the model";
    host.options.set("editor_model", "test/editor");
    EXPECT_EQ(host.agent(true)->model, "test/editor");
    EXPECT_EQ(host.agent()->model, "test/model");
    host.options.set("gemini_model", "");
    EXPECT_EQ(host.gemini()->model, "gemini-3.5-flash-lite");
    // A stored correction reaches a new client through its hooks, which is how it can take part in
    // a translation.
    host.correction_store->save(JsonRecord::from_json(
        R"({"source": "ход", "preferred": "хід", "enabled": true, "source_language": "ru", "target_language": "uk"})"));
    EXPECT_EQ(host.gemini()->hooks.corrections->size(), 1);
    host.options.set("editor_engine", "Codex files");
    try {
        host.editor();
        // Reached only if the factory did not throw.
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "For Codex editing, use Edit with agent to export a task; automatic API editing is "
                               "unavailable.");
    }
    host.options.set("editor_engine", "Gemini API");
    EXPECT_NE(dynamic_cast<GeminiAgent *>(host.editor().get()), nullptr);
}

// Fixes the exact recipe of the fingerprints: the parts are joined and digested, and for the agent
// engine that digest is joined with a fixed tag and digested again, a step DeepL does without.
// Changing the recipe or the tag changes the fingerprints, so work done under the old ones no
// longer matches.
TEST(RunClients, FingerprintsChangeWithEverySettingThatShapesTheTranslation) {
    const QString base = translator_fingerprint("Agent API", "https://a", "m", "");
    EXPECT_EQ(translator_fingerprint("DeepL", "", "DeepL", ""), digest("DeepLDeepL"));
    EXPECT_EQ(base, digest(digest("Agent APIhttps://am") + "natural-ukrainian-3"));
    for (const QString &other : {translator_fingerprint("Gemini API", "https://a", "m", ""),
                                 translator_fingerprint("Agent API", "https://b", "m", ""),
                                 translator_fingerprint("Agent API", "https://a", "n", ""),
                                 translator_fingerprint("Agent API", "https://a", "m", "r")})
        EXPECT_NE(other, base);
}

// The editor copied the first line unchanged from the Russian source, so that line is taken back
// from the Ukrainian text before the edit. Its second line is a real edit and is kept, but the
// Russian "ход" left in it becomes "хід" through the term list.
TEST(RunClients, AnEditorProposalGetsCopiedRussianLinesBackAndTermsEnforced) {
    TranslationUnit unit;
    unit.source = "Белые играют в центре доски сразу.\nЧёрные отвечают ход.";
    FixedEditor editor("Белые играют в центре доски сразу.\nЧорні відповідають ход.");
    const QString result = edit_with_agent(editor, unit, "Білі грають у центрі дошки одразу.\nЧорні відповідають.",
                                           {{"ход", "хід"}});
    EXPECT_EQ(result, "Білі грають у центрі дошки одразу.\nЧорні відповідають хід.");
}

TEST(RunClients, AutomaticSettingsHaveTheirDefaults) {
    const AutomaticSettings none = AutomaticSettings::from_options(JsonRecord());
    EXPECT_FALSE(none.gemini_auto_resume);
    EXPECT_EQ(none.auto_engine, "Gemini API");
    EXPECT_EQ(none.auto_editor_engine, "Agent API");
    EXPECT_TRUE(none.auto_skip_page_errors);
    EXPECT_EQ(none.auto_edit_to, 1);
    EXPECT_EQ(none.zh_batch_pages, 8);
    EXPECT_EQ(none.zh_edit_batch_pages, 6);
    EXPECT_EQ(none.zh_edit_languages, QStringList{"uk"});
    // "12" is given as text and must still be read as the number 12; keys left out keep their
    // defaults or, for the automatic editor, follow editor_engine.
    const AutomaticSettings set = AutomaticSettings::from_options(JsonRecord::from_json(
        R"({"editor_engine": "Claude CLI", "auto_edit_to": "12", "auto_request_seconds": 2.5, "gemini_auto_resume": true,
            "auto_skip_page_errors": false, "zh_edit_languages": ["uk", "en"]})"));
    EXPECT_EQ(set.auto_editor_engine, "Claude CLI") << "the window's editor when none is chosen";
    EXPECT_EQ(set.auto_edit_to, 12);
    EXPECT_EQ(set.auto_request_seconds, 2.5);
    EXPECT_TRUE(set.gemini_auto_resume);
    EXPECT_FALSE(set.auto_skip_page_errors);
    EXPECT_EQ(set.zh_edit_languages, (QStringList{"uk", "en"}));
}

TEST_F(Runs, RejectedAnswersAreKeptForDiagnosis) {
    host->options.set("engine", "Agent API");
    host->scope_pages = {7};
    // The fake slips a number into its answer, "Страница 99 7" for "Страница 7". Numbers are
    // protected, so the answer is refused, but it is kept with the draft so that the cause can be
    // looked up.
    fake.tamper = true;
    host->translate();
    const QString error = host->last("error");
    EXPECT_TRUE(error.startsWith("Page 7, block 1: Agent output still changes protected content. The draft was kept."))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("\nThe rejected response was saved for diagnosis."));
    const QJsonObject failed = host->store->get(page(7))->value("failed_translation").toObject();
    EXPECT_EQ(failed.value("page").toInt(), 7);
    // Blocks are stored counting from 0, while the message counts from 1: block 0 here is "block
    // 1" in the error above.
    EXPECT_EQ(failed.value("block").toInt(), 0);
    EXPECT_EQ(failed.value("source").toString(), "Страница 7");
    EXPECT_EQ(failed.value("candidate").toString(), "Переклад: Страница 99 7");
    EXPECT_EQ(failed.value("model").toString(), "test/model");
    EXPECT_FALSE(failed.value("issues").toArray().isEmpty());

    fake.tamper = false;
    fake.garbage = true;
    host->drained.clear();
    host->translate();
    EXPECT_TRUE(host->last("error").startsWith("The agent returned an invalid translation/terminology format twice."));
    // An answer that cannot be parsed has no candidate text to put in a page's draft, so the raw
    // response is kept under a key of its own, with the same error that the user saw.
    const auto kept = host->store->get("@last_agent_response_error");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text("response"), "Sorry, I cannot do that.");
    EXPECT_EQ(kept->text("error"), host->last("error"));
}

// A small shell script plays the client. Asked about its sign-in, it answers by whether a file
// named signed_out lies beside it; otherwise it swallows its input, notes the call and returns one
// fixed edit. The translation itself still comes from the Gemini fake.
TEST_F(Runs, CommandLineEditorsAreBuiltFromTheirSettingsAndASignedOutOneStopsTheRunFirst) {
    QTemporaryDir bin;
    const QString claude = bin.filePath("claude");
    {
        QFile f(claude);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"SH(#!/bin/sh
if [ "$1" = auth ]; then
  if [ -e "$(dirname "$0")/signed_out" ]; then echo '{"loggedIn": false}'; else echo '{"loggedIn": true}'; fi
  exit 0
fi
cat > /dev/null
echo x >> "$(dirname "$0")/calls.txt"
echo '{"type":"result","is_error":false,"structured_output":{"response":"Редакція: Страница 7"}}'
)SH");
        // Closed before it is run: the content must be on disk, and some systems refuse to execute
        // a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    host->cli_options.executable = claude;
    host->options.set("engine", "Gemini API");
    host->options.set("editor_engine", "Claude CLI");
    host->options.set("claude_editor_model", "sonnet");
    host->options.set("auto_agent", true);
    host->scope_pages = {7};

    // Opening for writing is enough to create the empty marker file; the temporary object closes
    // it at once.
    QFile(bin.filePath("signed_out")).open(QIODevice::WriteOnly);
    host->translate();
    EXPECT_EQ(host->errors, QStringList{"Translator: Claude CLI is not signed in. Run 'claude auth login' once with "
                                        "your Claude account."});
    EXPECT_EQ(fake.server.request_count(), 0u) << "the sign-in is checked before any request";

    QFile::remove(bin.filePath("signed_out"));
    // Nothing else changed, so the sign-in alone decided the first result. One translation in all
    // shows that the refused run had not used up a request.
    host->translate();
    const JsonRecord d = *host->store->get(page(7));
    EXPECT_EQ(d.text("agent"), "Редакція: Страница 7");
    EXPECT_EQ(d.text("editor_model"), "sonnet");
    EXPECT_EQ(d.text("status"), "Agent review");
    EXPECT_EQ(fake.translations, 1);
}

TEST_F(Runs, GeminiLooksAtTheStopEventAndThePacerBeforeItsRequest) {
    const std::shared_ptr<EditorAgent> gemini = host->gemini();
    host->stop->set();
    EXPECT_THROW(gemini->call("Translate.", "{}"), Cancelled);
    // Cleared so that the second Cancelled can come only from the pacer and not from the stop
    // event.
    host->stop->clear();
    gemini->hooks.request_pacer = [] { throw Cancelled(); };
    EXPECT_THROW(gemini->call("Translate.", "{}"), Cancelled);
    EXPECT_EQ(fake.server.request_count(), 0u);
}

TEST_F(Runs, ARateLimitMidRunPausesEveryEngineAndTheResumeSendsOnlyTheRest) {
    struct Case {
        const char *engine, *provider;
        bool automatic;
    };
    for (const Case &c : {Case{"DeepL", "DeepL", false}, Case{"Agent API", "Agent API", false},
                          Case{"Gemini API", "Gemini", false}, Case{"Agent API", "Agent API", true}}) {
        SCOPED_TRACE(std::string(c.engine) + (c.automatic ? " automatic" : ""));
        // Every case gets its own sessions folder and its own fakes, so neither drafts nor request
        // counts carry over to the next engine.
        QTemporaryDir own;
        fx::ServiceFake service;
        fx::TestRunHost run(own.path(), 7, service);
        run.options.set("engine", c.engine);
        run.options.set("auto_engine", c.engine);
        run.journal->clock = [] { return 5000.0; };
        service.fail_at = 2;
        service.fail_status = 429;
        run.translate(false, c.automatic);
        EXPECT_EQ(run.last("error"), "");
        EXPECT_EQ(run.last("message"), QString(c.provider) + ": quota/rate limit reached (HTTP 429). Saved blocks "
                                                             "were kept. Automatic processing will wait before "
                                                             "retrying.");
        int kept = 0;
        for (int n : {1, 5, 7})
            if (const auto d = run.store->get(page(n))) kept += d->value("blocks").toObject().size();
        EXPECT_EQ(kept, 1) << "the block before the refused request";
        EXPECT_EQ(service.translations, 2) << "nothing is sent after the refusal";
        const JsonRecord state = run.journal->state();
        EXPECT_FALSE(state.value("paused").toBool()) << "due again once the wait is over";
        EXPECT_EQ(state.value("retry_at").toDouble(), 5000.0 + 3600.0);
        EXPECT_FALSE(run.journal->holds_lock());

        service.fail_at = 0;
        // The clock still stands at 5000, well before the retry time of 8600: a run started by a
        // direct call to translate does not wait for that time.
        run.drained.clear();
        run.translate(false, c.automatic);
        EXPECT_EQ(run.last("error"), "");
        // The 2 are the answered and the refused request of the first run; the 3 are page 5's two
        // blocks and page 7's one.
        EXPECT_EQ(service.translations, 2 + 3) << "the resume sends only the three missing blocks";
        EXPECT_EQ(run.store->get(page(5))->text("text"), "Переклад: Ход чёрных.\n\n\nПереклад: Белые отвечают.");
        expect_log_without_text(run);
    }
}

namespace {

// Both command-line clients in one script: fragments come back prefixed, call number FAKE_FAIL_AT
// fails (or, with FAKE_FAILURE "slow", outlives its time-out), call number FAKE_HOLD_AT says so in
// "holding" and answers a second later. Each call records its pid.
const char *const CLI_TRANSLATOR = R"SH(#!/bin/sh
d="$(dirname "$0")"
case "$1" in auth|login) echo '{"loggedIn": true}'; exit 0;; esac
input="$(cat)"
echo $$ >> "$d/pids.txt"
n=$(wc -l < "$d/pids.txt")
if [ "$n" -eq "${FAKE_HOLD_AT:-0}" ]; then : > "$d/holding"; sleep 1; fi
if [ "$n" -eq "${FAKE_FAIL_AT:-0}" ]; then
  [ "$FAKE_FAILURE" = slow ] && exec sleep 30
  echo 'upstream overloaded' >&2; exit 1
fi
answer="$(printf '%s\n' "$input" | sed -n 's/.*"fragments": \(\[[^]]*\]\).*/\1/p' |
  sed 's/"\([^"]*\)"/"Переклад: \1"/g; s/"/\\"/g')"
if [ "$1" = exec ]; then
  out=""; prev=""
  for a in "$@"; do [ "$prev" = --output-last-message ] && out="$a"; prev="$a"; done
  printf '{"response": "%s"}' "$answer" > "$out"
else
  printf '{"type":"result","is_error":false,"structured_output":{"response":"%s"}}\n' "$answer"
fi
)SH";

// The script above as the executable `program`.
void write_cli_translator(const QString &program) {
    // A failed ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(CLI_TRANSLATOR);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Breaks each command-line client at every one of the four calls, and twice by time-out, then
// resumes. After each run the finished blocks must be kept, no child process may be left and the
// temporary folder must hold no directories.
TEST_F(Runs, CommandLineTranslatorsKeepEveryFinishedBlockAndLeaveNoChildOrFolderBehind) {
    struct Case {
        const char *engine, *failure;
        int fail_at;
        QString error;
    };
    QList<Case> cases;
    for (int n = 1; n <= 4; ++n) {
        cases << Case{"Claude CLI", "exit", n, "Claude CLI failed: upstream overloaded"};
        cases << Case{"Codex CLI", "exit", n, "Codex CLI failed: upstream overloaded"};
    }
    cases << Case{"Claude CLI", "slow", 3, "Claude CLI request exceeded 1s."}
          << Case{"Codex CLI", "slow", 2, "Codex translation exceeded 1s."};
    // Put back after every run: the next case creates its own temporary folders, and these would
    // otherwise be placed under a folder that is removed when this case ends.
    const QByteArray saved_tmp = qgetenv("TMPDIR");
    // The clients' temporary folders go to `tmp` for the length of one run.
    const auto translate_in = [&saved_tmp](fx::TestRunHost &run, const QTemporaryDir &tmp) {
        qputenv("TMPDIR", tmp.path().toUtf8());
        run.translate();
        if (saved_tmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", saved_tmp);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2 at call %3").arg(c.engine, c.failure).arg(c.fail_at).toStdString());
        QTemporaryDir own, bin, tmp;
        const QString program = bin.filePath("agent");
        ASSERT_NO_FATAL_FAILURE(write_cli_translator(program));
        fx::TestRunHost run(own.path(), 7, fake);
        // A limit of one second, far below the 30 seconds that the "slow" script sleeps.
        run.cli_options = {program, 1};
        run.options.set("engine", c.engine);
        // The child inherits these variables. It finds its own number by counting the lines of
        // pids.txt; sign-in checks leave the script earlier and are not counted.
        qputenv("FAKE_FAIL_AT", QByteArray::number(c.fail_at));
        qputenv("FAKE_FAILURE", c.failure);
        translate_in(run, tmp);
        qunsetenv("FAKE_FAIL_AT");
        EXPECT_EQ(run.last("error"), c.error);
        int kept = 0;
        for (int n : {1, 5, 7})
            if (const auto d = run.store->get(page(n))) kept += d->value("blocks").toObject().size();
        EXPECT_EQ(kept, c.fail_at - 1) << "exactly the blocks before the failed call";
        QFile pids(bin.filePath("pids.txt"));
        ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
        // Signal 0 sends nothing and just tests whether the process exists. An ended child that
        // nobody has waited for still exists, so this also proves that it was collected. The slow
        // script replaces itself with `sleep`, so the recorded pid is that of the sleeper.
        for (const QByteArray &pid : pids.readAll().split('\n'))
            if (!pid.isEmpty()) EXPECT_NE(::kill(pid.toInt(), 0), 0) << "child " << pid.toStdString() << " still runs";
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

        run.drained.clear();
        translate_in(run, tmp);
        EXPECT_EQ(run.last("error"), "");
        // The file has grown since it was read, so it is read again from the start.
        pids.seek(0);
        // For a failure at call 3: two answered calls, the failed one and two more on resume, 3 +
        // (4 - 2) = 5.
        EXPECT_EQ(pids.readAll().count('\n'), c.fail_at + (4 - (c.fail_at - 1)))
            << "the resume calls the client only for the missing blocks";
        const JsonRecord d = *run.store->get(page(5));
        EXPECT_EQ(d.text("text"), "Переклад: Ход чёрных.\n\n\nПереклад: Белые отвечают.");
        EXPECT_EQ(d.text("status"), QString(c.engine) + " draft");
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        expect_log_without_text(run);
    }
    qunsetenv("FAKE_FAILURE");
    EXPECT_EQ(fake.server.request_count(), 0u);
}

TEST_F(Runs, PhraseMemoryTakesOtherBooksOnlyWhenSharedAndDropsPhrasesThatMissATerm) {
    host->options.set("reuse_phrases", true);
    auto &corpus = static_cast<InMemoryPhraseStore &>(*host->phrase_store);
    MemoryEntry other;
    other.entry_id = "other-1";
    other.source = "Белые отвечают в центре доски";
    other.target = "Білі відповідають у центрі дошки";
    corpus.sync("another-book", 9, {other});
    // The flag on the row is not enough by itself: with shared_phrases still off, the phrase must
    // stay out of this book's memory.
    corpus.rows().last().shared = true; // the other book's user shared it
    // Builds the memory anew at each call, so it reflects the options and terms set just before.
    // It needs reuse_phrases on, since without it there is no memory to dereference.
    const auto sources = [this] {
        QStringList out;
        const std::optional<PhraseMemory> memory = host->refresh_memory();
        for (const PhraseMemory::Usable &u : memory->entries()) out << u.source;
        return out;
    };
    const QString own = "Чёрные 3 на D4.";
    QStringList taken = sources();
    EXPECT_TRUE(taken.contains(own)) << taken.join(" | ").toStdString();
    EXPECT_FALSE(taken.contains(other.source)) << "another book's phrase without sharing";
    host->options.set("shared_phrases", true);
    EXPECT_TRUE(sources().contains(other.source));

    // A term whose Ukrainian the reviewed target lacks drops that phrase only with the option on.
    host->options.set("overrides", QJsonObject{{"Чёрные", "Темні"}});
    host->refresh_terms();
    EXPECT_TRUE(sources().contains(own));
    host->options.set("preserve_term_variants", true);
    host->refresh_terms();
    // The reviewed target "Чорні 3 на D4." lacks "Темні", so that phrase goes. The other book's
    // phrase does not contain "Чёрные", so the term does not concern it and it stays.
    taken = sources();
    EXPECT_FALSE(taken.contains(own));
    EXPECT_TRUE(taken.contains(other.source));
}

// Unlike a wait between requests, a command-line call that is already running is not cut short by
// a pause: its answer is saved, and the run stops before the next one.
TEST_F(Runs, APauseDuringACommandLineCallKeepsItsAnswerAndStopsBeforeTheNext) {
    QTemporaryDir bin;
    const QString program = bin.filePath("agent");
    ASSERT_NO_FATAL_FAILURE(write_cli_translator(program));
    // Twenty seconds leave ample room for the one second that the script holds its second call, so
    // no time-out interferes.
    host->cli_options = {program, 20};
    host->options.set("engine", "Claude CLI");
    qputenv("FAKE_HOLD_AT", "2");
    // The script creates "holding" when its second call starts and answers a second later, so the
    // pause falls while that call is in flight.
    std::thread pauser([&bin, this] {
        while (!QFile::exists(bin.filePath("holding"))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host->pause_translation();
    });
    host->translate();
    pauser.join();
    qunsetenv("FAKE_HOLD_AT");
    EXPECT_EQ(host->last("message"), "Paused. Saved blocks will be reused.");
    EXPECT_EQ(kept_blocks(), 2) << "the call in flight finished and its block was kept";
    QFile pids(bin.filePath("pids.txt"));
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    EXPECT_EQ(pids.readAll().count('\n'), 2) << "no call after the pause";
    EXPECT_EQ(host->journal->state().text("pause_reason"), "manual");
}
