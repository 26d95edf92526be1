// The headless automatic job over the loopback fakes of the services, on a SQLite shelf whose
// pages 1, 5 and 7 need a translation (one, two and one blocks).
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/automatic_translation_job.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Runs whole batches of an AutomaticJob against a fake service and a shelf in a temporary SQLite
// file, then compares what the batch left behind. A test changes the options, the fake or the
// stored drafts first, calls run(), and on its return reads the job's record, the journal, the
// store and the event queue. The fixture pins the clock and the waiting, so times compare exactly
// and a retry costs no real time. The fake's translation counter runs on through a whole test, so
// figures after a second run include the first.
class Job : public ::testing::Test {
protected:
    // The shelf is filled, committed to its file and closed before its profile becomes active, and
    // the job is made last because make_job asks for book 7's repository.
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        shelf.connect = [path] { return Connection::open_sqlite(path, {}); };
        // Page 5 gets two blocks parted by two blank lines. That makes four requests for a full
        // batch, 1 + 2 + 1, and lets a test end between two blocks of one page.
        fx::add_run_page(shelf, 5, "Ход чёрных.\n\n\nБелые отвечают.");
        job = make_job();
    }
    std::unique_ptr<AutomaticJob> make_job(const QString &engine = "Gemini API") {
        auto made = std::make_unique<AutomaticJob>(repository_for_book(7), folder.path() + "/book_editor_config.json");
        // The same key is saved under every name, so a test can switch the engine without touching
        // the key store.
        SecretStore(made->secrets_path).save({{"deepl", fx::RUN_KEY}, {"gemini", fx::RUN_KEY}, {"agent", fx::RUN_KEY}});
        JsonRecord options;
        options.set("endpoint", fake.server.url("/v1"));
        options.set("model", "test/model");
        options.set("gemini_model", "gemini-test");
        options.set("auto_engine", engine);
        made->store->put("@options", options);
        made->client_hooks.ca_bundle = fake.server.ca_file();
        // Replaces the real delay: it returns at once and only reports whether a stop was asked
        // for.
        made->client_hooks.wait = [](const StopEvent &stop, double) { return stop.is_set(); };
        // With the time fixed at 5000, updated_at and retry_at can be compared as exact numbers.
        made->journal->clock = [] { return 5000.0; };
        return made;
    }
    // Reads the whole options record, changes one key and writes it all back, so the endpoint and
    // models stay. It dereferences the stored record, so make_job must have put "@options" first.
    void set_option(const QString &key, const QJsonValue &value) {
        JsonRecord options = *job->store->get("@options");
        options.set(key, value);
        job->store->put("@options", options);
    }
    // Page ids on this shelf are 700 plus the page number: page 5 is stored as "page:705", the
    // same 705 that the stale draft below carries.
    QString page(int n) const { return "page:" + QString::number(700 + n); }
    // Draining empties the queue, so the events are gathered in drained and the whole list is
    // returned, older ones included. Repeated calls lose nothing; a test that wants only new
    // events must clear drained first.
    QList<RunEvent> events() { return drained << job->events.drain(), drained; }
    QStringList kinds() {
        QStringList out;
        for (const RunEvent &e : events()) out << e.kind;
        return out;
    }
    // Reads the journal file as one JSON object per line and keeps the event names in order. A
    // file that cannot be opened gives an empty list, and the empty piece after the last line
    // break is skipped.
    QStringList journal_events() {
        QFile f(job->journal->path);
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object().value("event").toString();
        return out;
    }
    QList<int> errors() {
        QList<int> out;
        for (const QJsonValue &v : job->state().value("errors").toArray()) out << v.toInt();
        return out;
    }

    fx::TemporaryDataHome home;
    fx::RunShelf shelf;
    QTemporaryDir folder;
    fx::ServiceFake fake;
    // Declared after the home, the shelf, the folder and the fake, so it is destroyed before them
    // and they outlast the job.
    std::unique_ptr<AutomaticJob> job;
    QList<RunEvent> drained;
};

} // namespace

TEST_F(Job, ABatchTranslatesThePendingPagesInOrderAndReportsThroughTheQueue) {
    job->run();
    const JsonRecord state = job->state();
    EXPECT_EQ(state.text("state"), "completed");
    EXPECT_EQ(state.value("total").toInt(), 3);
    EXPECT_EQ(state.value("completed").toInt(), 3);
    EXPECT_EQ(state.value("page").toInt(), 7);
    EXPECT_EQ(state.text("reason"), "Drafts saved. Open in Translator for Review / Apply / Save.");
    EXPECT_EQ(state.value("updated_at").toDouble(), 5000.0);
    // One request for each block: one for page 1, two for page 5 and one for page 7.
    EXPECT_EQ(fake.translations, 4);
    // The two blank lines between the blocks come back unchanged; only the blocks are translated.
    EXPECT_EQ(job->store->get(page(5))->text("text"), "Переклад: Ход чёрных.\n\n\nПереклад: Белые отвечают.");
    EXPECT_EQ(job->store->get(page(5))->text("status"), "Gemini API draft");
    EXPECT_FALSE(job->store->get(page(3))) << "a page with a saved translation is not in the to-do list";
    EXPECT_EQ(job->journal->state().text("pause_reason"), "completed");
    // A finished batch leaves the journal paused as well. The pause_reason tells the cases apart:
    // "completed" here, "manual" after a stop, "run_error" after a failure.
    EXPECT_TRUE(job->journal->state().value("paused").toBool());
    EXPECT_FALSE(job->lease->holds_lock()) << "the lease is released after the batch";

    QList<int> pages;
    for (const RunEvent &e : events())
        if (e.kind == "job" && e.payload.toObject().contains("page"))
            pages << e.payload.toObject().value("page").toInt();
    // A page is reported several times while it is worked on. unique() drops only neighbouring
    // repeats, so going back to an earlier page would still show up as an extra entry.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    EXPECT_EQ(pages, QList<int>({1, 5, 7}));
    const QStringList k = kinds();
    for (const char *kind : {"status", "job", "work_progress", "progress"}) EXPECT_TRUE(k.contains(kind)) << kind;
    // Three starts for four requests: the two blocks of page 5 belong to one tracked operation.
    EXPECT_EQ(journal_events().count("start"), 3) << "the run operation is tracked page by page";

    // a second batch finds nothing to do
    drained.clear();
    job->run();
    EXPECT_EQ(job->state().text("state"), "completed");
    EXPECT_EQ(job->state().value("total").toInt(), 0);
    // Still the four requests of the first batch, so the second one sent nothing.
    EXPECT_EQ(fake.translations, 4);
    EXPECT_EQ(job->journal->state().text("pause_reason"), "completed");
}

TEST_F(Job, ABookHeldElsewhereIsBlockedAndTheRecordStaysAsItWas) {
    // Gives the record a known content that the blocked run would visibly overwrite.
    job->update(JsonRecord::from_json(R"({"state": "paused", "reason": "before"})"));
    // A second journal over the same store takes the book, as another window would.
    GeminiJournal other(job->store);
    ASSERT_TRUE(other.acquire());
    // Empties the queue into drained, which is then cleared, so the count below covers the blocked
    // run alone.
    events();
    drained.clear();
    const JsonRecord before = job->state();
    job->run();
    EXPECT_EQ(job->state(), before);
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events()[0].kind, "blocked");
    EXPECT_EQ(events()[0].payload.toString(), "This book is already being processed in another window.");
    EXPECT_EQ(fake.translations, 0);
    other.release();
    job->run();
    EXPECT_EQ(job->state().text("state"), "completed") << "the blocked batch left nothing held";
}

TEST_F(Job, PageErrorsAreSkippedForReviewOrPauseTheBatch) {
    // page 5's draft was made from an older source: skipped, the batch goes on
    JsonRecord stale = new_draft(TranslationUnit{page(5), "Page", 705, 5, 0, "Старый текст", std::nullopt, "ru"});
    // An unfinished draft: no text yet, the translate task started, and a source text that differs
    // from what page 5 now holds.
    stale.set("text", QString());
    stale.set("pending_task", "translate");
    stale.set("task_started", true);
    job->store->put(page(5), stale);
    job->run();
    EXPECT_EQ(job->state().text("state"), "completed");
    EXPECT_EQ(errors(), QList<int>({5}));
    // The task changes from "translate" to "review", which is what keeps the page out of the next
    // batch.
    EXPECT_EQ(job->store->get(page(5))->text("pending_task"), "review");
    EXPECT_EQ(job->store->get(page(7))->text("text"), "Переклад: Страница 7");
    bool reported = false;
    // The payload of a page_error is an array: the page number, then the message.
    for (const RunEvent &e : events())
        if (e.kind == "page_error") {
            reported = true;
            EXPECT_EQ(e.payload.toArray().at(0).toInt(), 5);
            EXPECT_TRUE(
                e.payload.toArray().at(1).toString().startsWith("Source changed in unfinished drafts on pages: 5"));
        }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(journal_events().contains("page_skipped"));
    job->run();
    EXPECT_EQ(job->state().value("total").toInt(), 0) << "a page kept for review is not taken up again";
}

TEST_F(Job, WithoutSkippingTheFirstPageWithAContentErrorPausesTheBatch) {
    set_option("auto_skip_page_errors", false);
    // The fake's answers now alter protected content, so the very first block of page 1 fails.
    fake.tamper = true;
    job->run();
    const JsonRecord state = job->state();
    EXPECT_EQ(state.text("state"), "paused");
    EXPECT_TRUE(state.text("reason").startsWith("Page 1, block 1: Agent output still changes protected content."))
        << state.text("reason").toStdString();
    EXPECT_EQ(state.value("completed").toInt(), 0);
    EXPECT_EQ(job->journal->state().text("pause_reason"), "run_error");
    EXPECT_TRUE(journal_events().contains("standalone_error"));
    EXPECT_FALSE(job->store->get(page(5))) << "nothing is sent after the failing page";
    EXPECT_TRUE(job->store->get(page(1))->contains("failed_translation")) << "the rejected answer is kept";
}

TEST_F(Job, AQuotaStopWaitsAndTheNextBatchGoesOnWhereItEnded) {
    // Requests are counted across pages: page 1 is the first, page 5's blocks are the second and
    // third. The batch therefore ends with one page complete and one block of page 5 kept.
    fake.fail_at = 3; // page 5's second block
    fake.fail_status = 429;
    job->run();
    JsonRecord state = job->state();
    EXPECT_EQ(state.text("state"), "waiting");
    EXPECT_EQ(state.value("completed").toInt(), 1);
    EXPECT_EQ(state.value("retry_at").toDouble(), job->journal->retry_time());
    // The fixed clock plus one hour: 8600.
    EXPECT_EQ(state.value("retry_at").toDouble(), 5000.0 + 3600.0);
    EXPECT_TRUE(state.text("reason").startsWith("Gemini: quota/rate limit reached (HTTP 429)."));

    fake.fail_at = 0;
    // The clock still stands at 5000, before the retry time, yet a direct run() goes ahead; the
    // waiting state does not hold it back.
    job->run();
    EXPECT_EQ(job->state().text("state"), "completed");
    EXPECT_EQ(job->state().value("total").toInt(), 2) << "page 1 is not redone";
    // Three requests from the first run, the refused one included, then page 5's second block and
    // page 7. Sending the kept block again would make six.
    EXPECT_EQ(fake.translations, 5) << "page 5's kept block is not sent again";
}

TEST_F(Job, AStopDuringAPagePausesAfterTheRequestInFlight) {
    // The second request is page 5's first block, so the stop arrives while its answer is still on
    // the way.
    fake.on_translation = [this](int n) {
        if (n == 2) job->stop->set();
    };
    job->run();
    EXPECT_EQ(job->state().text("state"), "paused");
    EXPECT_EQ(job->state().text("reason"), "Paused; completed pages and blocks were kept.");
    EXPECT_EQ(job->journal->state().text("pause_reason"), "manual");
    EXPECT_EQ(fake.translations, 2);
    EXPECT_EQ(job->store->get(page(5))->value("blocks").toObject().size(), 1) << "the block in flight was kept";
    EXPECT_FALSE(job->lease->holds_lock());
}

TEST_F(Job, ADeepLBatchAsksItsUsageOnceAndReusesOneClient) {
    // The new job is built while the one from SetUp still exists, and the assignment then destroys
    // the old one. Both use the same config path, so the options written last, with DeepL as the
    // engine, are the ones in force.
    job = make_job("DeepL");
    job->run();
    EXPECT_EQ(job->state().text("state"), "completed");
    EXPECT_EQ(job->state().value("total").toInt(), 3);
    EXPECT_EQ(fake.usage_reads, 1);
    EXPECT_EQ(job->store->get(page(7))->text("status"), "DeepL draft");
}

TEST_F(Job, AKeyStoreThatCannotBeUnlockedPausesTheBatchWithItsMessage) {
    // The job already exists with good keys. Spoiling the file now still stops the batch, because
    // the keys are read during the run.
    QFile keys(job->secrets_path);
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write("not a protected key map");
    // Closed before the run so that the bytes are on disk when the job reads them.
    keys.close();
    job->run();
    EXPECT_EQ(job->state().text("state"), "paused");
    EXPECT_TRUE(job->state().text("reason").startsWith("Saved API keys cannot be unlocked."))
        << job->state().text("reason").toStdString();
    EXPECT_EQ(job->journal->state().text("pause_reason"), "run_error");
    EXPECT_TRUE(journal_events().contains("standalone_error"));
    EXPECT_EQ(fake.translations, 0);
    EXPECT_FALSE(job->lease->holds_lock());
}
