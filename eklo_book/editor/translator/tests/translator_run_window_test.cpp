/*
 * Drives the translator window's background work from the test side: a full pipeline against fake
 * services, a run closed halfway, and hand-written work that posts progress events. The fixture
 * supplies a filled shelf database, an active profile, scripted dialogs and a virtual clock. Work
 * runs beside the test, and its events reach the labels and bars when the clock is advanced. Each
 * test therefore waits for the work to reach a known point, advances the clock, and then reads the
 * widgets.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/activity_bar.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The editor window with a translator that, when asked to, holds its answer until released.
class RunViewer : public TranslatorHost {
public:
    QString config;
    QWidget window_;
    // While this is false, translation_client() returns an empty function, and the pipeline test
    // goes through the window's client hooks to the fake server instead.
    bool own_translator = false;
    // Guards asked and released, which the translation callback and the test both touch. The one
    // condition variable signals in both directions, so each waiter checks its own flag in a
    // predicate.
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, released = false;
    qint64 book_id() const override { return 7; }
    QString config_file() const override { return config; }
    // Zero-based: index 6 is page 7, whose text the pipeline test expects back as "Страница 7".
    std::optional<int> current_page_index() const override { return 6; }
    void goto_page(int) override {}
    QList<QPair<qint64, int>> page_diagrams(int) override { return {}; }
    void open_diagram_from_text(qint64, int) override {}
    QString setting(const QString &) const override { return {}; }
    void set_setting(const QString &, const QString &) override {}
    QWidget *window() override { return &window_; }
    std::function<QString(const QString &, const QString &)> translation_client() override {
        if (!own_translator) return {};
        return [this](const QString &element, const QString &) {
            std::unique_lock lock(mutex);
            // Set before the wait, so the test learns that a request is in flight. The wait gives
            // up the mutex while it blocks, which lets the test take it and set released. That
            // flag stays true, so later requests pass straight through.
            asked = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return QStringLiteral("Переклад: ") + element;
        };
    }
};

class TranslatorRuns : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        // The shelf is filled and its connection closed before the profile is pointed at the same
        // file.
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        viewer.config = config_dir.filePath("book_editor_config.json");
        eklo::toolkit::install_dialogs(&dialogs);
    }
    // The installed pointer refers to a fixture member, so it is taken back before that member is
    // destroyed.
    void TearDown() override { eklo::toolkit::install_dialogs(nullptr); }

    fx::TemporaryDataHome home;
    QTemporaryDir config_dir;
    RunViewer viewer;
    ScriptedDialogs dialogs;
    VirtualScheduler clock;
};

} // namespace

TEST_F(TranslatorRuns, TheWindowRunsThePipelineAgainstTheServicesAndShowsItsProgress) {
    fx::ServiceFake fake;
    TranslatorDialog w(viewer); // on page 7
    w.keys.insert("gemini", fx::RUN_KEY);
    w.client_hooks.ca_bundle = fake.server.ca_file();
    w.options.set("gemini_model", "gemini-test");
    // Translation and editing use the same engine, so the single gemini key serves both stages,
    // and the fake should count one request for each.
    w.engine->setCurrentText("Gemini API");
    w.editor_engine->setCurrentText("Gemini API");
    w.pipeline_button->click();
    EXPECT_TRUE(w.busy);
    EXPECT_TRUE(w.translation->readonly());
    // Waiting for the run is not enough by itself: its last events still have to be drained on the
    // virtual clock before the labels and busy are current.
    w.wait_for_run();
    clock.advance(150);
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(w.progress_label->text(), "Completed · 100%");
    EXPECT_EQ(w.progress->value(), w.progress->maximum());
    EXPECT_EQ(fake.translations, 1);
    EXPECT_EQ(fake.edits, 1);
    EXPECT_EQ(w.translation->source_text(), "Редакція: Страница 7");
    EXPECT_EQ(w.store->get("page:707")->text("status"), "Edited");
    EXPECT_FALSE(w.translation->readonly());
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorRuns, ClosingDuringARunPausesItAndKeepsTheWindowOpen) {
    viewer.own_translator = true;
    TranslatorDialog w(viewer);
    // A whole book leaves work after the first block, so there is something left to pause.
    w.scope->setCurrentText("Book");
    w.show();
    w.translate();
    {
        // The close must arrive while the first request is held. Closing earlier could stop the
        // run with no block in flight, and the count of one below would not be certain.
        std::unique_lock lock(viewer.mutex);
        viewer.changed.wait(lock, [&] { return viewer.asked; });
    }
    w.close_window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.status->text(), "Pausing after the current request. Close again when it finishes; saved work is kept.");
    // The answer is still held here, so the pause is already in the journal before the current
    // request returns.
    EXPECT_EQ(w.journal->state().text("pause_reason"), "manual");
    {
        // The callback needs this mutex to wake and return its text, so the lock ends with the
        // block, before the test waits for the run.
        std::lock_guard lock(viewer.mutex);
        viewer.released = true;
    }
    viewer.changed.notify_all();
    w.wait_for_run();
    clock.advance(150);
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(w.status->text(), "Paused. Saved blocks will be reused.");
    EXPECT_EQ(w.progress_label->text(), "Paused — completed work retained");
    EXPECT_EQ(w.store->get("page:701")->value("blocks").toObject().size(), 1) << "the block in flight is kept";
    w.close_window();
    EXPECT_FALSE(w.isVisible());
}

// The activity bar runs from the launch while the work waits for an answer: a progress event
// stops it and starts it again only while its waiting flag is set; the end of the work stops it.
TEST_F(TranslatorRuns, TheActivityBarRunsWhileTheWorkWaits) {
    TranslatorDialog w(viewer);
    // The promises replace sleeps. first_posted and second_posted tell the test that an event is
    // queued; go_on and finish hold the work until the test has looked at the result.
    std::promise<void> first_posted, second_posted, go_on, finish;
    std::shared_future<void> go_on_ready = go_on.get_future().share(), finish_ready = finish.get_future().share();
    w.launch([&] {
        // The payload is done, total, text and the waiting flag: 1 of 4 shows as 25%, and 2 of 4
        // below as 50%.
        w.events.post("work_progress", QJsonArray{1, 4, "Waiting for the translator", true});
        first_posted.set_value();
        go_on_ready.wait();
        w.events.post("work_progress", QJsonArray{2, 4, "Applied to draft: page 1/2", false});
        second_posted.set_value();
        finish_ready.wait();
    });
    EXPECT_TRUE(w.activity->running());
    EXPECT_EQ(w.activity->step_ms(), 50);
    // At 50 ms a step, 100 ms gives the bar time for two steps.
    clock.advance(100);
    EXPECT_GT(w.activity->value(), 0) << "it steps while preparing";
    // Makes sure the first event is queued before the clock reaches the drain; otherwise the label
    // could still be the old one.
    first_posted.get_future().wait();
    clock.advance(50); // the drain: the bar started again for the waiting
    EXPECT_TRUE(w.activity->running());
    EXPECT_EQ(w.progress_label->text(), "Waiting for the translator · 25%");
    go_on.set_value();
    second_posted.get_future().wait();
    clock.advance(150);
    // The work is still blocked on finish here, so it is the false waiting flag that stopped the
    // bar, not the end of the work.
    EXPECT_FALSE(w.activity->running());
    EXPECT_EQ(w.activity->value(), 0);
    EXPECT_EQ(w.progress_label->text(), "Applied to draft: page 1/2 · 50%");
    // Has to come before wait_for_run(), since the work cannot return until this promise is set.
    finish.set_value();
    w.wait_for_run();
    clock.advance(150);
    EXPECT_FALSE(w.busy);
    EXPECT_FALSE(w.activity->running());
}
