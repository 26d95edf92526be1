// The automatic sequence window offscreen on a virtual clock: drawn diagrams pasted on rendered
// pages, DGR files of the same diagrams, and runs searched for real or with the frame search
// stood in for; the workers are waited on directly.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_pages.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include "test_support.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

namespace eklo::book::editor {
namespace {

using dgr::testing::DrawnFrame;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The window shows this text in its status line and raises it for refused actions, so both are
// compared with the one constant.
const QString CONTEXT_CHANGED = QStringLiteral(
    "Active book or workflow changed. Return to the original book and workflow before continuing.");

// The workflow window of these tests: its form values can be set and its analysis can fail.
class Owner : public dgr_workflows::testing::TestWorkflowHost {
public:
    // Stores the value in the form map, where the tests read back what applying a run has written.
    void set_form_value(const QString &key, const QString &value) override { form.insert(key, value); }
    // Throws before the base class does any work, which lets a test make the workflow's analysis
    // fail while a run is being applied.
    void analyze(bool propose) override {
        if (fail_analysis) throw core::RuntimeError(QStringLiteral("Analysis failed"));
        TestWorkflowHost::analyze(propose);
    }
    bool visual_check_running() const override { return checking; }
    bool fail_analysis = false, checking = false;
};

// The window with every status line it showed.
class RecordingWindow : public AutoSequenceDialog {
public:
    using AutoSequenceDialog::AutoSequenceDialog;
    // Kept in a list because a later status replaces an earlier one; messages shown only briefly
    // during a search can still be found afterwards.
    void set_status(const QString &text) override {
        statuses << text;
        AutoSequenceDialog::set_status(text);
    }
    QStringList statuses;
    using AutoSequenceDialog::confirm_visual_match;
};

// Every file below `folder` by relative path -> digest.
QMap<QString, QString> digests(const QString &folder) {
    QMap<QString, QString> out;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), dgr::digest(path));
    }
    return out;
}

// Read from the file on disk and not from the object in memory, so it shows what the run has
// really saved. A manifest that cannot be opened gives an empty string.
QString manifest_state(const dgr::WorkingSequence &run) {
    QFile file(QDir(run.run).filePath("manifest.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("state").toString();
}

dgr::ScoreRecord scored(double s) { return {s, {}}; }

// Sets up a drawn book, a folder of DGR files and a workflow owner around the window. Timers run
// on the virtual clock, so nothing scheduled happens until a test advances it. dir has to stay
// above folder, whose initialiser asks it for a path.
class AutoSequence : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(folder);
        owner.mode_label = dgr_workflows::SEQUENTIAL_FRAMES;
        owner.form.insert("folder", folder);
        owner.form.insert("template", "bk-{n}.DGR");
        owner.settings[owner.workflow] = QJsonObject{{"folder", folder}};
        viewer.match.book_id = 7;
        viewer.match.page_count = 4;
        // Counts the renderings of each page, which lets a test see whether frames of the same
        // page share one.
        viewer.match.render_page_bgr = [this](int page) {
            ++renders[page];
            return book.page(page);
        };
        viewer.match.placements = [this](int page) { return book.placements_of(page); };
        viewer.match.pdf_source_name = [] { return QStringLiteral("drawn.pdf"); };
        // Reads shown_book on each call, so a test switches to another book by assigning it, while
        // the match data keeps book 7.
        viewer.current_book = [this] { return shown_book; };
    }

    // Frames (1, 1), (1, 2), (2, 1), ... with the diagrams of `seeds`, a file "bk-{i}.DGR" of
    // each, and the run over those frames.
    dgr::WorkingSequence run_over(const std::vector<uint32_t> &seeds) {
        std::vector<DrawnFrame> frames;
        for (std::size_t i = 0; i < seeds.size(); ++i) frames.push_back({{int(i / 2) + 1, int(i % 2) + 1}, seeds[i]});
        book.draw(frames);
        owner.frames = book.targets;
        std::vector<dgr::SequenceSource> sources;
        std::vector<dgr::Slot> frame_slots;
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("bk-%1.DGR").arg(i + 1));
            dgr::testing::write_dgr(path, book.diagrams.at(seeds[i]));
            sources.push_back({path, {}});
            frame_slots.push_back(frames[i].slot);
        }
        // Taken before the WorkingSequence is built, so it holds the original files alone and none
        // that the run creates.
        before = digests(folder);
        return dgr::WorkingSequence(folder, dgr::linking_context(sources, frame_slots, {}), QJsonObject{});
    }

    // The caller owns the window through the pointer, but a closed window also asks for its own
    // deletion. A test that delivers deferred deletes after closing has to release the pointer
    // first.
    std::unique_ptr<RecordingWindow> open(dgr::WorkingSequence run, bool auto_link) {
        auto window = std::make_unique<RecordingWindow>(owner, viewer, std::move(run), auto_link);
        window->show();
        return window;
    }

    // Runs the window's timers, waiting on its workers, until `done` or nothing is pending.
    void drive(AutoSequenceDialog &w, const std::function<bool()> &done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            w.worker.waitForFinished();
            w.preflight_worker.waitForFinished();
            if (clock.pending() == 0) break;
            clock.advance(40);
        }
    }
    // The working sequence's history in the table's form.
    static QStringList history(AutoSequenceDialog &w) {
        QStringList out;
        for (const QJsonValue &v : w.sequence().history) {
            const QJsonObject row = v.toObject();
            const QJsonArray frame = row.value("frame").toArray();
            const QString key = row.value("original").toString();
            out << QStringLiteral("p%1 / #%2 | %3 | %4 | %5")
                       .arg(frame[0].toInt())
                       .arg(frame[1].toInt())
                       .arg(key.isEmpty() ? "—" : key,
                            row.value("score").isDouble() ? QString::number(row.value("score").toDouble(), 'f', 1)
                                                          : "—",
                            row.value("action").toString());
        }
        return out;
    }
    static QStringList rows(AutoSequenceDialog &w) {
        QStringList out;
        for (const QString &iid : w.history_table().children()) out << w.history_table().values(iid).join(" | ");
        return out;
    }
    // Auto-link mode with a run: Start, then "All" in the range request.
    void start_all(AutoSequenceDialog &w) {
        w.start();
        ASSERT_TRUE(w.prompt_panel());
        w.prompt_panel()->all();
    }

    toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    QString folder = dir.filePath("DGR");
    Owner owner;
    AutoSequenceViewer viewer;
    qint64 shown_book = 7;
    dgr::testing::DrawnBook book;
    QMap<int, int> renders;
    QMap<QString, QString> before;
};

// Follows a run from the first search to the applied working copy, with real comparisons of the
// drawn pages against their own files. Each score is therefore expected to be 100.0.
TEST_F(AutoSequence, RepairModeLinksEveryFrameAndApplyHandsTheWorkingCopyToTheWorkflow) {
    ScriptedDialogs boxes;
    auto w = open(run_over({501, 502, 503}), false);
    EXPECT_EQ(w->windowTitle(), "Automatic DGR sequence repair");
    EXPECT_EQ(w->size(), QSize(1050, 650));
    EXPECT_TRUE(w->started());
    EXPECT_TRUE(w->timer_pending()) << "repair mode searches 1 ms after opening";
    // The cursor passes the last frame before the worker's state has settled, so both conditions
    // are needed.
    drive(*w, [&] { return w->sequence().cursor >= 3 && !w->running; });
    EXPECT_EQ(history(*w).size(), 3) << history(*w).join("\n").toStdString();
    for (const QString &row : history(*w)) EXPECT_TRUE(row.endsWith("| match")) << row.toStdString();
    // The final report replaces the history rows.
    EXPECT_EQ(rows(*w), (QStringList{"p1 / #1 | bk-1.DGR | 100.0 | Linked", "p1 / #2 | bk-2.DGR | 100.0 | Linked",
                                     "p2 / #1 | bk-3.DGR | 100.0 | Linked"}));
    EXPECT_EQ(manifest_state(w->sequence()), "ready");
    EXPECT_EQ(renders.value(1), 1) << "two frames of one page are cut from one rendering";
    // A copy, since the window is destroyed by apply and the run's paths and mapping are still
    // compared afterwards.
    const dgr::WorkingSequence run = w->sequence();

    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // No event loop runs here, so the pending layout is carried out by hand before the window is
    // grabbed.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!out.isEmpty()) w->grab().toImage().save(QDir(out).filePath("dgr_auto_sequence_report.png"));

    // guard turns an exception into an error box, so the empty list of calls is what proves that
    // apply went through.
    w->guard([&] { w->apply(); });
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_EQ(owner.form.value("folder"), run.work);
    // The template must match the names in the working copy: the original names when they were
    // preserved, otherwise names starting with "Seq-".
    EXPECT_EQ(owner.form.value("template"), run.preserve_names ? "{*}.DGR" : "Seq-{*}.DGR");
    EXPECT_EQ(QJsonObject::fromVariantMap(owner.map), run.mapping());
    EXPECT_EQ(run.mapping().size(), 3);
    const QJsonObject record = owner.settings.value(owner.workflow).toObject();
    EXPECT_TRUE(record.value("saved_sequence").toBool());
    EXPECT_TRUE(record.value("authoritative_map").toBool());
    EXPECT_EQ(record.value("auto_sequence_run").toString(), run.run);
    EXPECT_EQ(record.value("saved_sequence_folder").toString(), run.work);
    EXPECT_FALSE(record.contains("auto_link_source_folder")) << "repair mode";
    EXPECT_EQ(owner.visual_result_map().size(), 3);
    for (auto it = owner.visual_result_map().begin(); it != owner.visual_result_map().end(); ++it)
        EXPECT_GE(it->score.value_or(0), 85.0);
    EXPECT_EQ(owner.status_line.get(), QStringLiteral("Working copy applied: %1. Saved gaps will survive Analyze.")
                                           .arg(QDir::toNativeSeparators(run.work)));
    EXPECT_EQ(manifest_state(run), "applied");
    EXPECT_EQ(digests(folder).value("bk-1.DGR"), before.value("bk-1.DGR"));
    // Every original file still has the digest it had before the run; only copies were renamed or
    // moved.
    for (auto it = before.begin(); it != before.end(); ++it) EXPECT_EQ(digests(folder).value(it.key()), it.value());
}

// Apply changes the form, settings, mapping and visual results of the owner, so a refusal or a
// failure on the way has to leave all four as they were. The cases run on one window, which also
// shows that a refused apply can be tried again.
TEST_F(AutoSequence, ApplyRefusesOrPutsEverythingBack) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    auto w = open(run_over({511, 512}), false);
    drive(*w, [&] { return w->sequence().cursor >= 2 && !w->running; });
    ASSERT_EQ(w->sequence().confirmed.size(), 2u);
    const QJsonObject record = owner.settings.value(owner.workflow).toObject();
    const QMap<QString, QString> form = owner.form;
    // A result that does not belong to the run. It tells results put back from results merely
    // cleared: after each case "old.DGR" has to be the only key.
    dgr::VisualResult kept;
    kept.score = 42;
    owner.visual_result_map().insert("old.DGR", kept);

    // arrange brings about the obstacle and restore removes it, so that the comparisons below see
    // only what apply itself may have left behind.
    struct Case {
        const char *name;
        std::function<void()> arrange, restore;
        QString message;
    };
    // Kept outside the cases because one function creates the widget and another deletes it.
    QWidget *open_child = nullptr;
    const std::vector<Case> cases{
        {"a child window is open", [&] { w->child = open_child = new QWidget(w.get()); },
         [&] {
             delete open_child;
             w->child = nullptr;
         },
         "Close Visual Match first."},
        {"the workflow mapping changed",
         [&] {
             owner.map.insert("x.DGR", QVariantMap{{"page", 1}, {"position", 1}});
         },
         [&] { owner.map.clear(); }, "Workflow mapping changed during repair."},
        {"the analysis fails", [&] { owner.fail_analysis = true; }, [&] { owner.fail_analysis = false; },
         "Analysis failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const std::size_t shown = boxes.calls().size();
        w->guard([&] { w->apply(); });
        // Exactly one more box than before: the refusal is told once, not repeated by a second
        // handler.
        ASSERT_EQ(boxes.calls().size(), shown + 1);
        EXPECT_EQ(boxes.calls().back().title, "Automatic sequence repair");
        EXPECT_EQ(boxes.calls().back().message, c.message);
        EXPECT_FALSE(w->is_destroyed());
        EXPECT_TRUE(w->paused);
        // Has to come before the comparisons, since the mapping case has itself put an entry into
        // owner.map that would look like a leftover.
        c.restore();
        EXPECT_EQ(owner.settings.value(owner.workflow).toObject(), record);
        EXPECT_EQ(owner.form, form);
        EXPECT_TRUE(owner.map.isEmpty());
        EXPECT_EQ(owner.visual_result_map().keys(), QStringList{"old.DGR"}) << "the owner's visual results too";
        // The run is still "ready" on disk, so a failed apply has not marked it as applied.
        EXPECT_EQ(manifest_state(w->sequence()), "ready");
    }
}

// The frame search stood in for: each frame's outcome from a script, counted.
struct ScriptedSearch {
    // Both members are shared pointers because the search function is copied into the window and
    // runs on a worker, while the test goes on reading the same list and counter. The counter is
    // atomic for that reason.
    std::shared_ptr<std::vector<FrameOutcome>> outcomes = std::make_shared<std::vector<FrameOutcome>>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    FrameSearch search() const {
        return [outcomes = outcomes, calls = calls](const FrameJob &, const std::function<bool()> &,
                                                    const std::function<void()> &) {
            // The call is counted before the script is checked, so a search past the end of the
            // script still shows in calls although it throws.
            const int n = (*calls)++;
            if (n >= int(outcomes->size())) throw core::RuntimeError(QStringLiteral("no outcome scripted"));
            return outcomes->at(std::size_t(n));
        };
    }
};

// Builds the outcome of a finished search with its decision and the scores per file. An outcome
// without a decision, as for a failed worker, is made by setting error on a plain FrameOutcome.
FrameOutcome outcome(const QString &action, const QString &name, std::optional<double> score,
                     QMap<QString, dgr::ScoreRecord> results, const QString &reason = {}) {
    FrameOutcome o;
    dgr::Decision d;
    d.action = action;
    d.name = name;
    d.score = score;
    d.reason = reason;
    o.decision = d;
    o.results = std::move(results);
    o.label = QStringLiteral("global");
    return o;
}

// Each case scripts the outcome for the first frame and states which way the window goes from
// there: step on, pause with a reason, or open Visual Match. The second frame is scripted as a
// clear match, so going on is visible as a second call.
TEST_F(AutoSequence, TheDecisionLadderLinksPausesOrOpensTheManualSearch) {
    // confirm_low and manual_gap are the two options that change the result. A case with no prompt
    // and no visual_match expects the run to go on by itself.
    struct Case {
        const char *name;
        FrameOutcome first;
        bool confirm_low = false, manual_gap = false;
        QString prompt; // the pause's reason, or empty when the run goes on
        bool visual_match = false;
        QStringList history; // rows of the first frame
    };
    const QString review_reason = QStringLiteral("Two candidates are too close to decide.");
    FrameOutcome failed;
    failed.error = QStringLiteral("database disk image is malformed");
    const std::vector<Case> cases{
        {"a clear match steps",
         outcome("match", "bk-1.DGR", 97.0, {{"bk-1.DGR", scored(97)}}),
         false,
         false,
         {},
         false,
         {"p1 / #1 | bk-1.DGR | 97.0 | match"}},
        {"a review pauses with its reason",
         outcome("review", {}, std::nullopt, {{"bk-1.DGR", scored(91)}, {"bk-2.DGR", scored(90)}}, review_reason),
         false,
         false,
         review_reason,
         false,
         {}},
        {"a low match is confirmed first",
         outcome("match", "bk-1.DGR", 84.9, {{"bk-1.DGR", scored(84.9)}}),
         true,
         false,
         "Match 84.9% is below 85%. Confirm a DGR or skip this frame.",
         false,
         {}},
        {"a match of 85.0 needs no confirmation",
         outcome("match", "bk-1.DGR", 85.0, {{"bk-1.DGR", scored(85)}}),
         true,
         false,
         {},
         false,
         {"p1 / #1 | bk-1.DGR | 85.0 | match"}},
        {"a gap with a low best score is confirmed first",
         outcome("gap", {}, std::nullopt, {{"bk-1.DGR", scored(84)}, {"bk-2.DGR", {std::nullopt, QString("x")}}}),
         true,
         true,
         "Match 84.0% is below 85%. Confirm a DGR or skip this frame.",
         false,
         {}},
        {"a gap opens the manual search",
         outcome("gap", {}, std::nullopt, {{"bk-1.DGR", scored(71.24)}}),
         false,
         true,
         {},
         true,
         {}},
        {"a gap without manual search is recorded",
         outcome("gap", {}, std::nullopt, {{"bk-1.DGR", scored(40)}}),
         false,
         false,
         {},
         false,
         {"p1 / #1 | — | — | gap"}},
        {"a worker failure pauses and steps nothing",
         failed,
         false,
         false,
         "database disk image is malformed",
         false,
         {}},
    };
    int seed = 600;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs boxes;
        boxes.allow_messages();
        // Two fresh seeds per case, 602 and 603 first and then 604 and 605, so no case draws the
        // diagrams of an earlier one.
        seed += 2;
        auto w = open(run_over({uint32_t(seed), uint32_t(seed + 1)}), true);
        ScriptedSearch script;
        *script.outcomes = {c.first, outcome("match", "bk-2.DGR", 99.0, {{"bk-2.DGR", scored(99)}})};
        // Set before Start, because the first search uses whatever function is in place by then.
        w->frame_search = script.search();
        w->option_box("confirm_below_85")->setChecked(c.confirm_low);
        w->option_box("manual_on_gap")->setChecked(c.manual_gap);
        w->option_box("fast_prefilter")->setChecked(false);
        start_all(*w);
        drive(*w, [&] { return *script.calls >= 1 && !w->running && !w->timer_pending(); });
        QStringList first;
        for (const QString &row : history(*w))
            if (row.startsWith("p1 / #1")) first << row;
        // 84.9 pauses and 85.0 passes with the same option on, so the limit itself counts as good
        // enough.
        EXPECT_EQ(first, c.history);
        if (!c.prompt.isEmpty()) {
            ASSERT_TRUE(w->prompt_window());
            EXPECT_EQ(w->prompt_window()->windowTitle(), "Repair paused — choose next action");
            EXPECT_EQ(w->prompt_text(), "REPAIR PAUSED — PDF frame 1: p1 / #1\n" + c.prompt);
            EXPECT_EQ(w->status_colour(), "#b03020");
            // Still one call: while the prompt is open the second scripted outcome has not been
            // asked for.
            EXPECT_EQ(*script.calls, 1);
        }
        EXPECT_EQ(!w->child.isNull(), c.visual_match);
        if (c.visual_match) {
            const auto labels = w->child->findChildren<QLabel *>();
            // The text is made from the scripted scores: one file was compared, and its 71.24 is
            // shown as 71.2%.
            const bool explained = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
                return l->text() == "Auto-link compared 1 candidates and found no acceptable match. Best score: 71.2%. "
                                    "Confirm a DGR or skip this frame to continue Auto-link.";
            });
            EXPECT_TRUE(explained);
            EXPECT_TRUE(w->manual_search_reason.isEmpty()) << "consumed by the window it opened";
            // Closing Visual Match without confirming records a manual gap and goes on.
            w->child->close();
            // The deferred delete is delivered by hand because no event loop runs; the run
            // continues once the child window is gone.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            drive(*w, [&] { return *script.calls >= 2 && !w->running && !w->timer_pending(); });
            EXPECT_EQ(history(*w).value(0), "p1 / #1 | — | — | gap");
            EXPECT_TRUE(w->sequence().gaps.size() >= 1);
        }
        if (c.prompt.isEmpty() && !c.visual_match) {
            // The next frame followed; an automatic gap is searched once more after the last frame.
            EXPECT_EQ(*script.calls, c.first.decision && c.first.decision->action == "gap" ? 3 : 2);
        }
        w->close_window();
    }
}

// Holds the first search at a gate so that the pause surely falls in the middle of it. What that
// search returns later must not be stepped.
TEST_F(AutoSequence, APauseDropsTheRunningSearchAndContinueSearchesTheFrameAfresh) {
    ScriptedDialogs boxes;
    auto w = open(run_over({701, 702}), false);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    w->frame_search = [gate, calls](const FrameJob &, const std::function<bool()> &cancelled,
                                    const std::function<void()> &) {
        // Only the first call waits; the searches after Continue pass straight through the opened
        // gate.
        if ((*calls)++ == 0) gate.wait();
        FrameOutcome o = outcome("match", "bk-1.DGR", 99.0, {{"bk-1.DGR", scored(99)}});
        if (cancelled()) o.label = "cancelled";
        return o;
    };
    clock.advance(1); // the first frame's worker is under way
    EXPECT_TRUE(w->running);
    // The pause has to come before the gate is opened, or the search could finish as a normal
    // match.
    w->quick_pause();
    release->set_value();
    w->worker.waitForFinished();
    clock.advance(200);
    EXPECT_TRUE(rows(*w).isEmpty()) << "the stale outcome is dropped";
    ASSERT_TRUE(w->prompt_window());
    EXPECT_EQ(w->prompt_text(), "REPAIR PAUSED — PDF frame 1: p1 / #1\nSearch paused by user.");
    w->resume();
    EXPECT_FALSE(w->prompt_window());
    drive(*w, [&] { return *calls >= 2 && !w->running && !w->timer_pending(); });
    // Three calls for two frames: the dropped search of frame 1, its repetition and the search of
    // frame 2.
    EXPECT_EQ(*calls, 3) << "the frame is searched again, then the next one";
    EXPECT_EQ(history(*w).value(0), "p1 / #1 | bk-1.DGR | 99.0 | match");
    w->close_window();
}

// The window belongs to the book and workflow it was opened for. Changing either of them has to
// stop the loop before a search starts and refuse actions by hand, with the same message for both.
TEST_F(AutoSequence, AnotherBookOrWorkflowStopsTheLoopAndRefusesActions) {
    ScriptedDialogs boxes;
    auto w = open(run_over({711, 712}), false);
    ScriptedSearch script;
    *script.outcomes = {outcome("match", "bk-1.DGR", 99.0, {{"bk-1.DGR", scored(99)}})};
    w->frame_search = script.search();
    // Each function switches one of the two away and back again, so the second change is tested
    // with the first one undone.
    for (const auto &change : std::vector<std::function<void(bool)>>{
             [&](bool on) { shown_book = on ? 8 : 7; },
             [&](bool on) { owner.workflow = on ? QStringLiteral("Other") : QStringLiteral("Tasks"); }}) {
        change(true);
        clock.advance(1);
        EXPECT_EQ(*script.calls, 0);
        EXPECT_TRUE(w->paused);
        EXPECT_EQ(w->status_text(), CONTEXT_CHANGED);
        boxes.expect(DialogCall::Error, "Automatic sequence repair");
        // Skipping would record a gap; the empty table below shows that the refusal came before
        // anything was written.
        w->guard([&] { w->skip_frame(); });
        EXPECT_EQ(boxes.calls().back().message, CONTEXT_CHANGED);
        EXPECT_TRUE(rows(*w).isEmpty());
        change(false);
    }
    w->close_window();
}

// Goes through the skip in its three situations: on the paused frame, on another frame, and after
// the last one.
TEST_F(AutoSequence, SkipsAreManualGapsOfThePausedFrameOnly) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    auto w = open(run_over({721, 722}), true);
    ScriptedSearch script;
    *script.outcomes = {outcome("match", "bk-2.DGR", 99.0, {{"bk-2.DGR", scored(99)}})};
    w->frame_search = script.search();
    w->start();
    ASSERT_TRUE(w->prompt_window());
    EXPECT_EQ(w->prompt_window()->windowTitle(), "Repair paused — choose next file range");
    // An auto-link run does not start until a file range is chosen, so Continue brings the request
    // back and does not fall back on all files.
    w->resume(); // Continue without choosing a range asks again
    ASSERT_TRUE(w->prompt_window());
    EXPECT_EQ(w->prompt_text(), "REPAIR PAUSED — PDF frame 1: p1 / #1\nChoose a file range, selected files, or All to "
                                "start the search.");
    // Frame (1, 1) is the paused one, so naming (1, 2) is refused and the cursor stays where it
    // is.
    w->guard([&] { w->skip_frame(1, 2); });
    EXPECT_EQ(boxes.calls().back().message, "Skip the paused PDF frame, not another diagram.");
    w->skip_frame();
    EXPECT_FALSE(w->range_selection_pending) << "a skip ends the range request";
    EXPECT_EQ(rows(*w), QStringList{"p1 / #1 | — | — | gap"});
    ASSERT_EQ(w->sequence().history.size(), 1);
    // Recorded as manual, which sets a skip by hand apart from a gap that the search found.
    EXPECT_TRUE(w->sequence().history[0].toObject().value("manual").toBool());
    drive(*w, [&] { return *script.calls >= 1 && !w->running && !w->timer_pending(); });
    // bk-1 still heads the queue because frame 1 was skipped, while the search picked bk-2. bk-1
    // is therefore set aside first and then bk-2 is linked, which gives two rows, both under the
    // name of the chosen file.
    EXPECT_EQ(history(*w).mid(1),
              (QStringList{"p1 / #2 | bk-2.DGR | 99.0 | exclude", "p1 / #2 | bk-2.DGR | 99.0 | match"}))
        << "the best candidate second in the queue";
    // Past the last frame the window says so.
    w->guard([&] { w->skip_frame(); });
    EXPECT_EQ(boxes.calls().back().message, "The selected PDF range is complete.");
    w->close_window();
}

TEST_F(AutoSequence, TheMinimumMatchIgnoresInvalidTextAndSavesAValidOne) {
    ScriptedDialogs boxes;
    auto w = open(run_over({731}), true);
    const QString status = w->status_text();
    // Nothing, no number, and a number above 100. While someone is typing such text is normal, so
    // it changes neither the status nor the settings.
    for (const QString &text : {QString(""), QString("abc"), QString("120")}) {
        w->threshold_entry()->setText(text);
        w->save_match_threshold();
        EXPECT_EQ(w->status_text(), status) << text.toStdString();
        EXPECT_FALSE(owner.settings.value(owner.workflow).toObject().contains("match_threshold"));
    }
    w->threshold_entry()->setText("90");
    w->save_match_threshold();
    EXPECT_EQ(w->status_text(), "Minimum match: 90%. Click Continue to resume.");
    // The value goes both to the owner's settings, for later runs, and to the profile of the run
    // that is open now.
    EXPECT_EQ(owner.settings.value(owner.workflow).toObject().value("match_threshold").toDouble(), 90.0);
    EXPECT_EQ(w->sequence().profile.value("match_threshold").toDouble(), 90.0);
    // A decimal comma is read like a point, so "85,5" is saved as 85.5.
    w->threshold_entry()->setText("85,5");
    w->save_match_threshold();
    EXPECT_EQ(w->status_text(), "Minimum match: 85.5%. Click Continue to resume.");
    w->close_window();
}

// Steps come from the corners divided by the number of spacings. A new step replaces an earlier
// one that is nearly equal and is otherwise put in front, and three are kept at most.
TEST_F(AutoSequence, AHandAlignedGridKeepsStepsThatDifferByMoreThanEightPercent) {
    ScriptedDialogs boxes;
    auto w = open(run_over({741}), true);
    DgrVisualMatchDialog::ActiveGrid grid;
    grid.ranges = {1, 9, 12, 19};
    grid.diameter = 0.9;
    // Columns 1..9 over 8 spacings, rows 12..19 over 7.
    const auto confirm = [&](double step) {
        // Nine columns span 8 spacings and eight rows span 7, so a step of 30 gives corners 240
        // apart across and 210 down.
        grid.corners = {10, 10, 10 + 8 * step, 10 + 7 * step};
        w->remember_manual_grid(grid, {1, 1});
    };
    confirm(30);
    // 31.5 is 5% above 30, within eight percent, so it takes that entry's place and the list stays
    // at one.
    confirm(31.5); // 5%: the earlier pair goes
    EXPECT_EQ(w->grid_steps(), (dgr::GridSteps{{31.5, 31.5}}));
    // 34.65 is 10% above 31.5 and counts as a different size, so both stay.
    confirm(34.65); // 10%
    EXPECT_EQ(w->grid_steps().size(), 2u);
    confirm(40);
    confirm(46);
    // 40 and 46 are each about 15% above the step before. With 46 there would be four entries, and
    // 31.5, the oldest, drops out.
    EXPECT_EQ(w->grid_steps(), (dgr::GridSteps{{46, 46}, {40, 40}, {34.65, 34.65}})) << "the oldest dropped";
    const QJsonObject record = owner.settings.value(owner.workflow).toObject();
    // Settings hold the step divided by 3, about 15.33 for 46, and the stone diameter as 0.9 of
    // that step, 13.8.
    EXPECT_DOUBLE_EQ(record.value("manual_grid_steps_pdf").toArray()[0].toArray()[0].toDouble(), 46.0 / 3);
    EXPECT_DOUBLE_EQ(record.value("manual_stone_diameters_pdf").toArray()[0].toDouble(), 0.9 * 46 / 3);
    EXPECT_EQ(w->diameters().size(), 3u);
    w->close_window();
}

TEST_F(AutoSequence, AutoLinkFromTheWorkflowWindowRunsTheRangeAndApplies) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // Called only for the drawn pages and the files. The run it makes is not used and its folder
    // is removed, and the digests are taken again from what is left.
    dgr::WorkingSequence unused = run_over({801, 802, 803});
    QDir(unused.run).removeRecursively();
    before = digests(folder);
    owner.mode_label = dgr_workflows::SEQUENTIAL_FRAMES;
    owner.book_frames = owner.frames;
    dgr_workflows::SequenceRepairActions actions(owner);
    // Hands the fixture's viewer to the window that the actions create, so it sees the drawn book
    // and not a real editor.
    actions.fill_auto_sequence_viewer = [this](AutoSequenceViewer &v) { v = viewer; };
    actions.choose_auto_link_scope();
    // The window is a child of the owner and is deleted through it, which is why a plain pointer
    // is enough here.
    auto *w = owner.findChild<AutoSequenceDialog *>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Auto-link DGR diagrams");
    // The window opens without a run; one is made only by Start, so closing it before that leaves
    // no folder behind.
    EXPECT_FALSE(w->has_sequence());
    EXPECT_EQ(w->status_text(), "Choose settings and click Start to begin.");
    EXPECT_FALSE(w->button("Continue")->isEnabled());
    EXPECT_FALSE(w->button("Apply working copy")->isEnabled());
    EXPECT_EQ(clock.pending(), 0) << "nothing is searched before Start";
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!out.isEmpty()) w->grab().toImage().save(QDir(out).filePath("dgr_auto_link_setup.png"));

    w->button("Start")->click();
    ASSERT_TRUE(w->has_sequence()) << (boxes.calls().empty() ? "" : boxes.calls().back().message.toStdString());
    ASSERT_TRUE(w->prompt_panel());
    w->prompt_panel()->all();
    drive(*w, [&] { return w->sequence().cursor >= 3 && !w->running && !w->timer_pending(); });
    QStringList matches;
    for (const QString &row : history(*w))
        if (row.endsWith("| match")) matches << row;
    EXPECT_EQ(matches.size(), 3) << history(*w).join("\n").toStdString();
    const QString work = w->sequence().work;
    w->button("Apply working copy")->click();
    EXPECT_EQ(owner.map.size(), 3);
    EXPECT_EQ(owner.form.value("folder"), work);
    // Read from the window after apply. Its deletion is only delivered by the last line of the
    // test, so the pointer still holds here. Unlike repair mode, auto-link records the folder the
    // files came from.
    EXPECT_EQ(owner.settings.value(owner.workflow).toObject().value("auto_link_source_folder").toString(),
              w->sequence().folder);
    EXPECT_EQ(owner.status_line.get(), "Links applied. Original DGR files are retained in their source folder. Import "
                                       "this range; then select the next range and run Auto-link diagrams.");
    for (auto it = before.begin(); it != before.end(); ++it) EXPECT_EQ(digests(folder).value(it.key()), it.value());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Covers two shortcuts of the real search: a chosen file range that turns out too narrow, and
// exact scores kept from an earlier run over the same frames and files.
TEST_F(AutoSequence, AFileRangeWithoutTheMatchExpandsAndAnUnchangedFrameIsDecidedFromTheCache) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    dgr::WorkingSequence first_run = run_over({821, 822, 823});
    // Copied out first because the run itself is moved into the window on the next line.
    const std::vector<dgr::Slot> frames = first_run.context.frames;
    auto w = open(std::move(first_run), true);
    EXPECT_FALSE(w->button("Fast Cell Map")->isEnabled()) << "before any fast search";
    w->show_fast_cells();
    EXPECT_EQ(w->status_text(), "Fast cell map is not ready. Click Start and wait for the first analyzed frame.");
    w->start();
    ASSERT_TRUE(w->prompt_panel());
    // Only file 2 for the first frame, which shows file 1.
    w->prompt_panel()->range_entry()->setText("2");
    w->prompt_panel()->range();
    drive(*w, [&] { return w->sequence().cursor >= 1 && !w->running && !w->timer_pending(); });
    const QString expanded = "No confident match in the selected files. Search expanded to all remaining files.";
    ASSERT_TRUE(w->statuses.contains(expanded));
    // The wanted line may long have been replaced in the window, so it is looked up in the
    // recorded statuses.
    const auto reported = std::find_if(w->statuses.begin(), w->statuses.end(), [](const QString &t) {
        return t.startsWith("p1 / #1: expanded global search");
    });
    ASSERT_NE(reported, w->statuses.end()) << w->statuses.join("\n").toStdString();
    // "3 / 1" reads as three files compared where one was chosen: file 2 alone did not fit, so the
    // other two were added.
    EXPECT_TRUE(
        reported->startsWith("p1 / #1: expanded global search — 3 / 1 candidates compared.\nFast cells: empty: "))
        << reported->toStdString();
    EXPECT_EQ(history(*w).value(0), "p1 / #1 | bk-1.DGR | 100.0 | match");
    // The cell map of the last fast search.
    EXPECT_TRUE(w->button("Fast Cell Map")->isEnabled());
    EXPECT_TRUE(w->button("Fast Cell Map")->text().startsWith("Fast Cell Map — p"))
        << w->button("Fast Cell Map")->text().toStdString();
    // Every grid point is counted in exactly one class: 9 columns times 8 rows make 72.
    int cells = 0;
    for (int n : w->fast_cell_summary) cells += n;
    EXPECT_EQ(cells, 9 * 8) << "columns 1-9, rows 12-19";
    // Each class counted under its name, from the codes of the frame's features.
    ASSERT_TRUE(w->fast_cell_features.has_value());
    // Counts the codes again from the raw features, to compare them with the summary that the
    // window shows by name.
    std::map<int, int> by_code;
    for (const QJsonValue &row : w->fast_cell_features->value("classes").toArray())
        for (const QJsonValue &code : row.toArray()) ++by_code[code.toInt()];
    const char *const names[] = {"empty", "mark", "black", "black_number", "white", "white_number"};
    // The default of -1 makes a class missing from the summary fail, where 0 would pass unnoticed
    // for a class with no points.
    for (int code = 0; code < 6; ++code)
        EXPECT_EQ(w->fast_cell_summary.value(names[code], -1), by_code[code]) << names[code];
    w->show_fast_cells();
    ASSERT_TRUE(w->child);
    EXPECT_EQ(w->child->windowTitle() + "…", w->button("Fast Cell Map")->text());
    QPointer<QWidget> map = w->child.data();
    // The window deletes itself after closing, so the pointer has to give it up first; otherwise
    // it would be deleted twice. The QPointers turn null when their windows are really gone.
    QPointer<QWidget> window = w.release(); // the window deletes itself once closed
    static_cast<AutoSequenceDialog *>(window.data())->close_window();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(map.isNull()) << "closing the window closes the cell map";
    EXPECT_TRUE(window.isNull());

    // A new run over the same frames finds every exact score in the folder's cache.
    std::vector<dgr::SequenceSource> sources;
    for (int i = 1; i <= 3; ++i) sources.push_back({QDir(folder).filePath(QStringLiteral("bk-%1.DGR").arg(i)), {}});
    // Same folder, files and frames as the first run, but a new run object with no history, so
    // only the cache on disk can supply the scores.
    auto again = open(dgr::WorkingSequence(folder, dgr::linking_context(sources, frames, {}), QJsonObject{}), true);
    start_all(*again);
    drive(*again, [&] { return again->sequence().cursor >= 1 && !again->running && !again->timer_pending(); });
    const auto cached = std::find_if(again->statuses.begin(), again->statuses.end(),
                                     [](const QString &t) { return t.startsWith("p1 / #1: "); });
    ASSERT_NE(cached, again->statuses.end());
    // "cached" in place of "expanded" shows that the frame was decided from stored scores, with
    // all three files accounted for.
    EXPECT_TRUE(cached->startsWith("p1 / #1: cached global search — 3 / 3 candidates compared."))
        << cached->toStdString();
    again->close_window();
}

// Changed geometry can alter how frames are cut, so the run returns to its state before Start and
// asks for the range anew. The same holds when the geometry window is absent or fails to open.
TEST_F(AutoSequence, BoardGeometrySendsTheRunBackToStart) {
    ScriptedDialogs boxes;
    std::vector<std::pair<int, int>> opened;
    QPointer<QWidget> geometry;
    // Stands in for the editor: it notes the page range asked for and returns an empty widget,
    // whose deletion plays the part of closing.
    viewer.open_board_geometry = [&](int first, int last) -> QWidget * {
        opened.emplace_back(first, last);
        geometry = new QWidget;
        return geometry;
    };
    auto w = open(run_over({831, 832, 833}), true);
    w->start();
    EXPECT_FALSE(w->button("Start")->isEnabled());
    w->open_geometry();
    // Three frames at two a page reach page 2, so the window is asked for pages 1 to 2.
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 2}})) << "the run's first and last page";
    EXPECT_EQ(w->child.data(), geometry.data());
    EXPECT_FALSE(w->geometry_ready);
    boxes.expect(DialogCall::Error, "Automatic sequence repair");
    // The geometry window takes the same child slot as Visual Match, so apply is refused with the
    // same message.
    w->guard([&] { w->apply(); });
    EXPECT_EQ(boxes.calls().back().message, "Close Visual Match first.") << "no apply while it is open";
    // The child pointer clears itself with the widget, and that end is what sends the run back to
    // Start.
    delete geometry.data(); // the dialog closes
    EXPECT_FALSE(w->child);
    EXPECT_FALSE(w->started());
    EXPECT_TRUE(w->button("Start")->isEnabled());
    EXPECT_FALSE(w->button("Fast Cell Map")->isEnabled());
    EXPECT_EQ(w->status_text(), "Geometry updated. Click Start to check and continue.");
    w->start(); // asks for the file range again
    ASSERT_TRUE(w->prompt_window());
    EXPECT_EQ(w->prompt_window()->windowTitle(), "Repair paused — choose next file range");

    // An editor without the board geometry window says so and the run goes back to Start the same way.
    viewer.open_board_geometry = nullptr;
    auto plain = open(run_over({834}), true);
    plain->start();
    boxes.expect(DialogCall::Info, "Board Geometry");
    plain->open_geometry();
    EXPECT_EQ(boxes.calls().back().message, "Board geometry: there is no board geometry window here; it is opened "
                                            "from the book editor's main window over its open book.");
    EXPECT_FALSE(plain->started());
    EXPECT_EQ(plain->status_text(), "Geometry updated. Click Start to check and continue.");
    // A window that could not be made, or failed while it was made: the box says which.
    const std::pair<std::function<QWidget *(int, int)>, std::string> failures[] = {
        {[](int, int) -> QWidget * { return nullptr; },
         "Board geometry: the window could not be opened for pages 1–1 (no open book, or the book editor could not "
         "build it)."},
        {[](int, int) -> QWidget * { throw eklo::core::ValueError("No PDF is open."); },
         "Board geometry: the window could not be opened:\nNo PDF is open."},
    };
    for (const auto &[opener, message] : failures) {
        viewer.open_board_geometry = opener;
        auto failing = open(run_over({835}), true);
        failing->start();
        boxes.expect(DialogCall::Info, "Board Geometry");
        failing->open_geometry();
        EXPECT_EQ(boxes.calls().back().message.toStdString(), message);
        EXPECT_FALSE(failing->started());
        failing->close_window();
    }
    w->close_window();
    plain->close_window();
}

// A scripted search that ends undecided is settled through the prompt's own comparison, which
// works on the real files and not through the scripted function.
TEST_F(AutoSequence, ARepairHintCheckLinksAClearBestFileAndGoesOn) {
    ScriptedDialogs boxes;
    auto w = open(run_over({841, 842}), false);
    ScriptedSearch script;
    const QString reason = QStringLiteral("Two candidates are too close to decide.");
    *script.outcomes = {
        outcome("review", {}, std::nullopt, {{"bk-1.DGR", scored(90)}, {"bk-2.DGR", scored(89)}}, reason),
        outcome("match", "bk-2.DGR", 99.0, {{"bk-2.DGR", scored(99)}})};
    w->frame_search = script.search();
    // The first scripted outcome is a review, so the loop ends as soon as its prompt appears.
    drive(*w, [&] { return w->prompt_window() != nullptr; });
    ASSERT_TRUE(w->prompt_panel());
    EXPECT_EQ(w->card_images.size(), 3u) << "the frame and the two scored files";
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) w->prompt_window()->grab().toImage().save(QDir(out).filePath("dgr_auto_sequence_prompt.png"));
    w->prompt_panel()->all(); // compares the remaining files for real
    drive(*w, [&] { return *script.calls >= 2 && !w->running && !w->timer_pending(); });
    ASSERT_EQ(history(*w).size(), 2);
    EXPECT_TRUE(history(*w)[0].startsWith("p1 / #1 | bk-1.DGR | ")) << history(*w)[0].toStdString();
    // The score has to come from the real comparison: the script gave bk-1 only 90.
    EXPECT_GE(w->sequence().history[0].toObject().value("score").toDouble(), 95.0);
    EXPECT_TRUE(w->sequence().history[0].toObject().value("manual").toBool()) << "confirmed as a card";
    // The check from the prompt does not go through frame_search, so the two calls are the first
    // frame's review and the second frame's match.
    EXPECT_EQ(*script.calls, 2) << "the loop went on with the next frame";
    w->close_window();
}

// Files in "Done" have been used already. When one is found again, the run links an extra copy
// with a "Repeat-" name and leaves the archived file alone.
TEST_F(AutoSequence, AnArchivedFileIsLinkedThroughAnExtraCopy) {
    ScriptedDialogs boxes;
    dgr::WorkingSequence run = run_over({851, 852});
    QDir(folder).mkpath("Done");
    // bk-0 shows the same diagram as frame 1, but lies outside the files that the run was built
    // from.
    dgr::testing::write_dgr(QDir(folder).filePath("Done/bk-0.DGR"), book.diagrams.at(851));
    auto w = open(std::move(run), false);
    // Turning the option on changes the candidates, which stops the search; that is why Continue
    // is needed before the run can be driven.
    w->option_box("include_done")->setChecked(true);
    ScriptedSearch script;
    *script.outcomes = {outcome("match", "Done/bk-0.DGR", 98.0, {{"Done/bk-0.DGR", scored(98)}}),
                        outcome("match", "bk-2.DGR", 99.0, {{"bk-2.DGR", scored(99)}})};
    w->frame_search = script.search();
    EXPECT_EQ(w->status_text(), "Candidate sources changed. Continue the search or Retry unlinked frames.");
    w->resume();
    drive(*w, [&] { return *script.calls >= 1 && !w->running && !w->timer_pending(); });
    const QStringList rows_now = history(*w);
    ASSERT_FALSE(rows_now.isEmpty());
    EXPECT_TRUE(rows_now[0].startsWith("p1 / #1 | Repeat-")) << rows_now.join("\n").toStdString();
    EXPECT_TRUE(rows_now[0].endsWith("| 98.0 | match"));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Done/bk-0.DGR"))) << "the archive keeps its file";
    w->close_window();
}

// Confirming and closing are two steps: the confirmation links the frame but keeps the run paused,
// and only the closing lets it go on. Closing without a confirmation would record a gap instead.
TEST_F(AutoSequence, AVisualMatchConfirmationLinksThePausedFrameAndClosingGoesOn) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    const QString elsewhere = dir.filePath("elsewhere.DGR");
    auto w = open(run_over({861, 862, 863}), false);
    dgr::testing::write_dgr(elsewhere, book.diagrams.at(863));
    ScriptedSearch script;
    *script.outcomes = {outcome("review", {}, std::nullopt, {}, "Check by hand."),
                        outcome("review", {}, std::nullopt, {}, "Check by hand."),
                        outcome("review", {}, std::nullopt, {}, "Check by hand.")};
    w->frame_search = script.search();
    drive(*w, [&] { return w->prompt_window() != nullptr; });
    w->visual_match();
    ASSERT_TRUE(w->child);
    EXPECT_FALSE(w->prompt_window()) << "the prompt gives way to Visual Match";
    // The paths as Visual Match would have been given them when it opened; they are passed back
    // with the confirmation.
    const dgr::CandidatePaths remaining = w->remaining_file_paths();
    const QString second = w->sequence().path("bk-2.DGR");
    // Another frame, or the frame after the cursor moved: refused, nothing moves.
    EXPECT_THROW(w->confirm_visual_match(second, 1, 2, 93.0, {1, 1}, remaining), core::ValueError);
    EXPECT_TRUE(w->sequence().history.isEmpty());
    // The second file of the queue: the head goes to the reserve.
    w->confirm_visual_match(second, 1, 1, 93.0, {1, 1}, remaining);
    EXPECT_EQ(history(*w), (QStringList{"p1 / #1 | bk-2.DGR | 93.0 | exclude", "p1 / #1 | bk-2.DGR | 93.0 | match"}));
    EXPECT_TRUE(w->paused) << "paused until Visual Match closes";
    // Closing it continues with the next frame instead of skipping this one.
    w->child->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drive(*w, [&] { return *script.calls >= 2 && !w->running && !w->timer_pending(); });
    // The second call is for frame 2, so frame 1 was neither searched again nor skipped.
    EXPECT_EQ(*script.calls, 2);
    EXPECT_EQ(history(*w).size(), 2) << "no gap for the confirmed frame";
    // A file chosen from outside the candidates is linked through an extra copy.
    w->visual_match();
    ASSERT_TRUE(w->child);
    // The file is neither in the folder nor among the candidates, so it is linked through a
    // "Repeat-" copy. It shows the third frame's diagram, yet it is accepted for frame 2, as the
    // choice by hand decides.
    w->confirm_visual_match(elsewhere, 1, 2, 96.0, {1, 2}, w->remaining_file_paths());
    EXPECT_TRUE(history(*w).last().startsWith("p1 / #2 | Repeat-")) << history(*w).join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    w->close_window();
}

TEST_F(AutoSequence, AutoLinkDiagramsRefusesOrSaysThereIsNothingToLink) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    dgr::WorkingSequence unused = run_over({871});
    // Removes the run made along with the drawings, so that the check for run folders at the end
    // can only find one that a refused call has made.
    QDir(unused.run).removeRecursively();
    dgr_workflows::SequenceRepairActions actions(owner);
    auto w = std::make_unique<AutoSequenceDialog>(owner, viewer, std::nullopt, true);
    // Refusals of two kinds: raised tells whether the call throws or shows an information box and
    // returns null.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message; // raised, or shown in the information box
        bool raised;
    };
    // The cases build on each other: each arrange also takes back what an earlier one has set, so
    // they cannot be reordered freely.
    const std::vector<Case> cases{
        {"a mode without a sequence", [&] { owner.mode_label = "Independent diagrams"; },
         "Choose Sequential DGR to page frames to auto-link related diagrams.", true},
        // the visual search across section folders takes over (no working copy); here without the
        // book's placements it cannot open
        {"a section-rule analysis", [&] { owner.analysis.emplace(); }, "The book's placements are not available.",
         true},
        {"a visual check running",
         [&] {
             owner.analysis.reset();
             owner.mode_label = dgr_workflows::SEQUENTIAL_FRAMES;
             owner.checking = true;
         },
         "Wait for the visual check to finish or stop it first.", true},
        {"every frame linked by hand",
         [&] {
             owner.checking = false;
             owner.mode_label = dgr_workflows::SEQUENTIAL_FRAMES;
             owner.map.insert("bk-1.DGR", QVariantMap{{"page", 1}, {"position", 1}});
             QJsonObject record = owner.settings.value(owner.workflow).toObject();
             record.insert("manual_sources", QJsonArray{"bk-1.DGR"});
             owner.settings[owner.workflow] = record;
         },
         "No unassigned frames in the selected scope.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const std::size_t shown = boxes.calls().size();
        // A call that returns must be one that was not expected to raise, and the catch below
        // checks the opposite, so neither way can pass for the other.
        try {
            EXPECT_EQ(actions.auto_link_diagrams(owner.frames, folder, false, *w), nullptr);
            EXPECT_FALSE(c.raised);
            ASSERT_EQ(boxes.calls().size(), shown + 1);
            EXPECT_EQ(boxes.calls().back().title, "Auto-link diagrams");
            EXPECT_EQ(boxes.calls().back().message, c.message);
        } catch (const core::Error &e) {
            EXPECT_TRUE(c.raised);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(w->has_sequence());
        // The review folder itself may exist. Only entries whose names start with a digit count as
        // runs here, and there must be none.
        EXPECT_FALSE(QDir(QDir(folder).filePath("_sequence_review")).exists() &&
                     !QDir(QDir(folder).filePath("_sequence_review"))
                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                          .filter(QRegularExpression("^\\d"))
                          .isEmpty())
            << "no run folder";
    }
}

// Closes the window while its worker is held at a gate, then lets the worker finish with a good
// match. That match must not reach the run.
TEST_F(AutoSequence, AWindowClosedMidComparisonDropsTheWorkersOutcome) {
    ScriptedDialogs boxes;
    auto w = open(run_over({881}), false);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    auto cancelled_seen = std::make_shared<std::atomic<bool>>(false);
    w->frame_search = [gate, cancelled_seen](const FrameJob &, const std::function<bool()> &cancelled,
                                             const std::function<void()> &) {
        gate.wait();
        *cancelled_seen = cancelled();
        return outcome("match", "bk-1.DGR", 99.0, {{"bk-1.DGR", scored(99)}});
    };
    clock.advance(1);
    ASSERT_TRUE(w->running);
    // Copied while the window still exists, so that the manifest can be read once it is gone.
    const dgr::WorkingSequence run = w->sequence();
    QPointer<QWidget> window = w.release();
    static_cast<AutoSequenceDialog *>(window.data())->close_window();
    // The gate must open before the deferred delete is delivered: deletion waits for the worker,
    // which would otherwise never return.
    release->set_value();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // waits on the worker as it goes
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(*cancelled_seen) << "the worker saw the pause";
    clock.advance(200);
    // The run has only one frame, so stepping the late match would have completed it; the saved
    // state shows that this did not happen.
    EXPECT_EQ(manifest_state(run), "working") << "nothing stepped after closing";
}

// Settings can hold values of any type. The options fall back quietly on their defaults, but a
// minimum match that cannot be read stops the run with a message before the first frame is
// decided.
TEST_F(AutoSequence, DamagedSettingsAreReadAsDefaultsOrPauseWithTheirMessage) {
    ScriptedDialogs boxes;
    owner.settings[owner.workflow] = QJsonObject{{"folder", folder},
                                                 {"match_threshold", "abc"},
                                                 {"neighbor_search", "yes"},
                                                 {"file_numbers", QJsonArray{1, 2}},
                                                 {"file_hint", "all"},
                                                 {"manual_grid_steps_pdf", QJsonArray{"x", QJsonArray{-1, 2}}},
                                                 {"manual_stone_diameters_pdf", "none"}};
    auto w = open(run_over({891}), false);
    EXPECT_TRUE(w->neighbor_search) << "a flag of the wrong type reads as its default";
    EXPECT_TRUE(w->grid_steps().empty());
    EXPECT_TRUE(w->diameters().empty());
    // The first search is due 1 ms after opening, and it is there that the text "abc" is read as a
    // number and refused.
    clock.advance(1);
    ASSERT_TRUE(w->prompt_window());
    EXPECT_EQ(w->prompt_text(),
              "REPAIR PAUSED — PDF frame 1: p1 / #1\nMatch percentage must be a number from 0 to 100.");
    EXPECT_TRUE(w->sequence().history.isEmpty());
    w->close_window();
}

TEST_F(AutoSequence, OpensAtItsSizeShowsSomethingAndCloses) {
    std::unique_ptr<RecordingWindow> window;
    toolkit::WindowOpeners openers;
    // Tells whether the window still exists when the smoke test is over, which the unique_ptr
    // cannot know by itself.
    QPointer<QWidget> alive;
    openers.add("RecordingWindow", [&] {
        window = open(run_over({521, 522}), false);
        alive = window.get();
    });
    toolkit::testing::smoke_test_windows(openers);
    // A window that deletes itself on closing is gone already.
    if (!alive) (void)window.release();
}

// The fast frame search over drawn DGR files: files whose stones cannot reach the minimum match
// are never compared, and the decision is the one of comparing every file.
TEST(FastFrameSearch, FilesThatCannotMatchAreNotComparedAndTheDecisionStands) {
    namespace pages_ = recognition::test_pages;
    QTemporaryDir dir;
    dgr::CandidatePaths files;
    std::vector<pages_::DrawnDiagram> specs;
    // Thirty different diagrams from the seeds 501 to 530. specs[n] belongs to the file numbered n
    // + 1, so specs[6] is f-07.dgr.
    for (uint32_t i = 1; i <= 30; ++i) {
        specs.push_back(pages_::random_diagram(500 + i, 19, 1, 1, 9, 8, 0.35, true, false));
        const QString name = QStringLiteral("f-%1.dgr").arg(i, 2, 10, QLatin1Char('0'));
        files.push_back({name, dgr::testing::write_dgr(dir.filePath(name), specs.back())});
    }
    // A near twin of file 7: one stone less, still within reach of the minimum match.
    pages_::DrawnDiagram twin = specs[6];
    // The label goes first, because its key is read from the first stone; once that stone is
    // erased, begin() would name another one.
    twin.labels.erase(twin.stones.begin()->first);
    twin.stones.erase(twin.stones.begin());
    files.push_back({QStringLiteral("twin.dgr"), dgr::testing::write_dgr(dir.filePath("twin.dgr"), twin)});
    const auto search = [&](const pages_::DrawnDiagram &drawn, const QString &database) {
        FrameJob job;
        job.item.page = 1;
        job.item.position = 1;
        job.item.box = {0, 0, 100, 100};
        job.item.stored = BoardView(1, 9, 12, 19);
        job.crop = pages_::render_diagram(drawn, 30).image;
        // The hinted files are the whole candidate list, so the search has no further files to
        // expand to.
        job.candidates = job.hinted = files;
        for (const auto &[key, path] : files) job.pending << key;
        job.all_pending = job.pending;
        job.fast = true;
        job.database = database;
        return search_frame(
            job, [] { return false; }, [] {});
    };
    // What comparing every file decides, through the same comparison.
    const auto decided_over_all = [&](const pages_::DrawnDiagram &drawn, const QString &database) {
        const Placement item = [] {
            Placement p;
            p.page = 1;
            p.position = 1;
            p.box = {0, 0, 100, 100};
            p.stored = BoardView(1, 9, 12, 19);
            return p;
        }();
        const cv::Mat crop = pages_::render_diagram(drawn, 30).image;
        const dgr::FastFrame fast = dgr::prepare_fast(crop, item, {}, database);
        const QJsonArray size = fast.data.value("size").toArray();
        // The size falls back on 19 x 19 and the diameter on 0.9 when the prepared data does not
        // hold them.
        const dgr::PreparedFrame prepared{fast.normalized, dgr::ranges_from_json(fast.data.value("ranges")),
                                          QSize(size.at(0).toInt(19), size.at(1).toInt(19)),
                                          fast.data.value("diameter").toDouble(0.9)};
        QMap<QString, dgr::ScoreRecord> scores;
        for (const auto &[key, score] : dgr::compare_cached(crop, item, {}, files, database, {}, prepared).results)
            scores.insert(key, {score.score, score.error});
        QStringList keys;
        // Kept in the order of the files, while the scores are sorted by name in their map.
        for (const auto &[key, path] : files) keys << key;
        return dgr::decide(keys, scores, 85.0, 5.0, {});
    };
    // most_compared is an upper bound on the files that get an exact score: none for a frame that
    // no file shows, one for a file of its own, two where the near twin is within reach as well.
    struct Case {
        const char *what;
        pages_::DrawnDiagram drawn;
        QString action, name;
        int most_compared;
    };
    const std::vector<Case> cases{
        {"a frame no file shows: a gap without comparisons",
         pages_::random_diagram(9999, 19, 1, 1, 9, 8, 0.35, true, false), "gap", "", 0},
        {"its own file", specs[11], "insert", "f-12.dgr", 1},
        {"its own file beside a near twin", specs[6], "insert", "f-07.dgr", 2},
    };
    int round = 0;
    for (const Case &c : cases) {
        // A new cache for every case, so scores found for one frame cannot spare the next one its
        // comparisons.
        const QString database = dir.filePath(QStringLiteral("cache-%1/match_cache.sqlite").arg(round++));
        const FrameOutcome out = search(c.drawn, database);
        ASSERT_TRUE(out.decision) << c.what;
        EXPECT_EQ(out.decision->action, c.action) << c.what;
        EXPECT_EQ(out.decision->name, c.name) << c.what;
        EXPECT_LE(out.results.size(), c.most_compared) << c.what;
        // Uses a database of its own. round has been raised by now, so the first case searches in
        // "cache-0" and compares all files in "all-1".
        const dgr::Decision all = decided_over_all(c.drawn, dir.filePath(QStringLiteral("all-%1.sqlite").arg(round)));
        EXPECT_EQ(all.action, out.decision->action) << c.what;
        EXPECT_EQ(all.name, out.decision->name) << c.what;
    }
}

} // namespace
} // namespace eklo::book::editor
