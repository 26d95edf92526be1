// The proofreading window over a host that records what it is asked, with a scripted agent: runs
// and their late results, clicking lines, applying, saving and moving, stored results, automatic
// runs, batches, and the rules, batch and teach windows.
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/editor/translator/tests/proofread_fake_host.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <latch>

using namespace eklo::book::translator;
using eklo::book::BookEditorSettings;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
using FakeHost = eklo::book::translator::fake_host::FakeHost;

namespace {

// Corrects "teh" and "hear"; fails when told to.
class ScriptedAgent : public EditorAgent {
public:
    // Shared with the fixture because a new agent is made through agent_maker; the count has to
    // add up across agents and outlive them.
    std::shared_ptr<int> requests;
    QString fail;
    // When set, a request waits inside the call until the test lets it go.
    std::shared_ptr<std::latch> entered, release;
    // Answers with a JSON array that has one string for each entry of "lines", in the same order,
    // so results can be matched to lines by position. On page 1 "teh cat" and "sat here" change
    // and "fine" comes back as it was, which gives two proposals. The count goes up before the
    // wait and the failure, so held and failed requests are counted too.
    QString call(const QString &, const QString &data_json, const QString &) override {
        ++*requests;
        if (entered) {
            // Signals first and waits second: the test thread can then be sure the request is in
            // flight while it changes the page. Both latches must be set together, since only
            // `entered` is checked before `release` is used.
            entered->count_down();
            release->wait();
        }
        if (!fail.isEmpty()) throw eklo::core::RuntimeError(fail);
        QJsonArray out;
        for (const QJsonValue &v : QJsonDocument::fromJson(data_json.toUtf8()).object().value("lines").toArray())
            out << QString(v.toString()).replace("teh", "the").replace("sat here", "sat there");
        return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
    }
};

class ProofreadWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<BookEditorSettings> settings;
    // The window's delays pass when a test advances this clock, so a test decides when the queue
    // is read and when an automatic run starts.
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<int> requests = std::make_shared<int>(0);
    QString fail;
    std::shared_ptr<std::latch> entered, release;
    // Turns null by itself once the window is deleted, so TearDown leaves a window alone that the
    // test has already closed and that is gone.
    QPointer<ProofreadDialog> window;

    void SetUp() override { settings = std::make_unique<BookEditorSettings>(dir.filePath("book_editor_config.json")); }
    // Workers are waited for before the window closes, so no request is still using the shared
    // latches and counter when the fixture goes away.
    void TearDown() override {
        if (window) {
            window->wait_for_workers();
            window->close_button->click();
        }
    }
    // Makes a new window at each call and moves `window` and the page hook to it. Settings and
    // stored results that a test wants the window to find on opening must therefore be written
    // before this call.
    ProofreadDialog &open() {
        window = new ProofreadDialog(nullptr, host, settings.get());
        // The arguments are ignored, so the chosen engine and model affect labels and settings but
        // not the answers. `fail`, `entered` and `release` are copied when an agent is made: a
        // test may set them after open(), but before the run starts.
        window->agent_maker = [this](const QString &, const QString &, std::shared_ptr<StopEvent>) {
            auto agent = std::make_unique<ScriptedAgent>();
            agent->requests = requests;
            agent->fail = fail;
            agent->entered = entered;
            agent->release = release;
            return std::unique_ptr<EditorAgent>(std::move(agent));
        };
        host->on_page_change = [this] { window->attach(host); };
        return *window;
    }
    // Lets the worker finish and the window read its queue.
    void finish() {
        // Workers run in real time and the window's timers in virtual time. The wait comes first
        // because advancing the clock before the results are queued could find the queue empty.
        window->wait_for_workers();
        clock.advance(150);
    }
};

} // namespace

TEST_F(ProofreadWindow, OpensWithKnownChoicesAndRemovesItsImagesOnClose) {
    // Neither value names a known choice. The window falls back to Proofread and Claude CLI, and
    // the mode is also written back to the settings, as checked below.
    settings->set("proofread_mode", "Spellcheck");
    settings->set("proofread_engine", "Typewriter");
    ProofreadDialog &w = open();
    EXPECT_EQ(w.mode(), "Proofread");
    EXPECT_EQ(w.engine(), "Claude CLI");
    EXPECT_EQ(w.windowTitle(), "Proofread — page 1 — English — text window");
    EXPECT_EQ(w.status(), "Choose a mode and press Run.");
    EXPECT_EQ(w.hint_label->text(), mode_hint("Proofread"));
    EXPECT_EQ(settings->get("proofread_mode").toString(), "Proofread");
    const QString images = w.image_folder();
    EXPECT_TRUE(QFileInfo(images).fileName().startsWith("eklo_proofread_"));
    // The mask picks out read access for the group and for others; an empty result means that
    // neither can read the page images.
    EXPECT_EQ(QFileInfo(images).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    w.close_button->click();
    EXPECT_FALSE(QFileInfo::exists(images));
    EXPECT_TRUE(settings->get("proofread_geometry").toString().startsWith("1180x720"));
}

TEST_F(ProofreadWindow, RunShowsProposalsAndClickingLinesTogglesThem) {
    ProofreadDialog &w = open();
    w.engine_combo->setCurrentText("Gemini API");
    // The spaces around the name are trimmed before it is stored. The setting's key is made from
    // the engine: "Gemini API" becomes proofread_model_gemini_api, so engines keep separate
    // models.
    w.model_combo->setCurrentText(" gemini-3.5-flash-lite ");
    w.run_clicked();
    // Still busy even if the worker has already answered, because the window takes results from
    // its queue when the clock advances in finish().
    EXPECT_TRUE(w.busy());
    EXPECT_EQ(w.run_button->text(), "Stop");
    EXPECT_EQ(w.status(), "Proofread with Gemini API…");
    EXPECT_EQ(settings->get("proofread_engine").toString(), "Gemini API");
    EXPECT_EQ(settings->get("proofread_model_gemini_api").toString(), "gemini-3.5-flash-lite");
    finish();
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(w.run_button->text(), "Run");
    EXPECT_EQ(w.status(), "2 change(s) proposed.");
    EXPECT_EQ(w.proposal_pane->toPlainText(), "the cat\nsat there\nfine");
    EXPECT_EQ(w.original_pane->toPlainText(), "teh cat\nsat here\nfine");
    EXPECT_TRUE(w.apply_button->isEnabled());

    // Lines are counted from 1, so this is "sat here". Declining it leaves one of the two
    // proposals accepted, and a second click takes it back.
    w.click_line(2);
    EXPECT_EQ(w.status(), "Line 2 declined; 1 of 2 accepted.");
    w.click_line(3); // an unchanged line does nothing
    EXPECT_EQ(w.status(), "Line 2 declined; 1 of 2 accepted.");
    w.click_line(2);
    EXPECT_EQ(w.status(), "Line 2 accepted; 2 of 2 accepted.");
    w.decline_all();
    EXPECT_EQ(w.status(), "0 of 2 accepted.");
    w.apply_accepted();
    EXPECT_EQ(w.status(), "Accept at least one change.");
    w.accept_all();
    EXPECT_EQ(w.status(), "2 of 2 accepted.");
    EXPECT_EQ(host->widget.toPlainText(), host->pages[1]); // nothing changed before applying

    // A line edited by hand since the run is skipped; the rest is applied to the editor only.
    host->widget.setPlainText("teh cat\nsat here by hand\nfine");
    boxes.expect(DialogCall::Warning, "Proofread");
    w.apply_accepted();
    EXPECT_EQ(boxes.calls().back().message, "1 line(s) were edited after the run and were skipped.");
    EXPECT_EQ(host->widget.toPlainText(), "the cat\nsat here by hand\nfine");
    EXPECT_EQ(host->pages[1], "teh cat\nsat here\nfine");
    EXPECT_EQ(w.status(), "1 change(s) applied. Save the page to keep them.");
    EXPECT_TRUE(w.teach_button->isEnabled());
    // Just the applied line teaches a correction; "here" to "there" belonged to the skipped line
    // and is missing from the list.
    EXPECT_EQ(w.learned(), (QList<QPair<QString, QString>>{{"teh", "the"}}));
    // A stored result is looked up by page, language, mode and exact text. After applying, none is
    // found even for the page's saved text, which is still the text of the run.
    EXPECT_FALSE(
        BatchStore(QDir(dir.path()).filePath("proofread_sessions"), 3).get(1, "en", "Proofread", host->pages[1]));
}

TEST_F(ProofreadWindow, LateResultsOfAnEarlierPageAreDropped) {
    ProofreadDialog &w = open();
    // Both latches must exist before the run, since the agent copies them when it is made. The
    // agent opens the first and the test opens the second.
    entered = std::make_shared<std::latch>(1);
    release = std::make_shared<std::latch>(1);
    w.run_clicked();
    entered->wait(); // the request is under way
    host->current = 2;
    host->widget.setPlainText(host->pages[2]);
    w.attach(host); // the page turned while the run was busy
    // Must come before finish(), which waits for the worker: with the latch still closed, that
    // wait would not end.
    release->count_down();
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(w.run_button->text(), "Run");
    finish();
    EXPECT_EQ(w.status(), "Choose a mode and press Run.");
    EXPECT_EQ(w.proposal_pane->toPlainText(), "page two");
    // The dropped run's result still went into the batch file, so page 1 shows it again.
    host->current = 1;
    host->widget.setPlainText(host->pages[1]);
    w.attach(host);
    EXPECT_TRUE(w.status().startsWith("Batch result from "));
    EXPECT_TRUE(w.status().endsWith("(Claude CLI). 2 change(s) proposed."));
    // The count is still 1, so the proposals for page 1 came from the file and not from a second
    // request.
    EXPECT_EQ(*requests, 1);
    // After an edit the stored result no longer fits the text.
    host->widget.setPlainText(host->pages[1] + " more");
    w.attach(host);
    EXPECT_EQ(w.status(), "Choose a mode and press Run.");
}

TEST_F(ProofreadWindow, RefusalsBeforeARunStartNothing) {
    ProofreadDialog &w = open();
    // Text made of spaces and line breaks counts as no text.
    host->widget.setPlainText("  \n");
    w.run_clicked();
    EXPECT_EQ(w.status(), "This language has no text on this page.");
    host->widget.setPlainText("text");
    w.use_pdf->setChecked(true);
    EXPECT_TRUE(settings->get("proofread_use_pdf").toBool());
    w.run_clicked();
    EXPECT_EQ(w.status(), "The book PDF is not available for comparison.");
    EXPECT_FALSE(w.busy());
    // Works although the window is already open, because the agent is made for the run. The
    // message of the exception becomes the status, and the pane goes back to the plain text.
    fail = "Claude is signed out.";
    w.use_pdf->setChecked(false);
    w.run_clicked();
    finish();
    EXPECT_EQ(w.status(), "Claude is signed out.");
    EXPECT_EQ(w.proposal_pane->toPlainText(), "text");
    w.detach(host.get());
    EXPECT_EQ(w.status(), "The text window is closed.");
    EXPECT_FALSE(w.run_button->isEnabled());
    // Calling the slot directly goes past the disabled button, so this checks that the run itself
    // refuses when no host is attached.
    w.run_clicked();
    EXPECT_EQ(w.status(), "The text window is closed.");
}

TEST_F(ProofreadWindow, RemovalsOfTheLastAndTheOnlyLine) {
    const struct {
        QString text, removed, result;
    } cases[] = {{"a\nb\nnoise", "noise", "a\nb"}, {"noise", "noise", ""}};
    for (const auto &c : cases) {
        host->widget.setPlainText(c.text);
        ProofreadResult result;
        const QStringList lines = c.text.split('\n');
        // A change without a new text removes its line. Lines count from 1, so the last line's
        // number equals the number of lines: 3 for the first case, 1 for the second. The line
        // break before the removed line has to go as well, or "a\nb" would keep an empty third
        // line.
        result.changes = {{int(lines.size()), c.removed, std::nullopt}};
        // Stored before the window opens and under the same text as the editor holds, so the
        // proposal appears on opening without a run.
        BatchStore(QDir(dir.path()).filePath("proofread_sessions"), 3).put(1, "en", "OCR cleanup", c.text, result);
        settings->set("proofread_mode", "OCR cleanup");
        ProofreadDialog &w = open();
        EXPECT_TRUE(w.proposal_pane->toPlainText().endsWith("⌫ line removed"));
        w.apply_accepted();
        EXPECT_EQ(host->widget.toPlainText(), c.result);
        w.close_button->click();
    }
}

TEST_F(ProofreadWindow, SavingAsksAboutAcceptedChangesAndTurnsPages) {
    ProofreadDialog &w = open();
    w.run_clicked();
    finish();
    boxes.expect(DialogCall::YesNoCancel, "Proofread"); // cancelled
    w.save_and_move(0);
    // Cancelling the question cancels the save too: the host is not asked for anything.
    EXPECT_TRUE(host->saves.isEmpty());
    EXPECT_EQ(boxes.calls().back().message, "Apply 2 accepted change(s) before saving?");
    boxes.expect(DialogCall::YesNoCancel, "Proofread").answer_with(true);
    w.save_and_move(0);
    // Step 0 saves and stays on the page. The Next button then saves with step 1, which makes the
    // list {0, 1}; going to the page already shown adds nothing.
    EXPECT_EQ(host->saves, QList<int>{0});
    EXPECT_EQ(host->pages[1], "the cat\nsat there\nfine");
    EXPECT_EQ(w.status(), "Page saved.");
    w.next_button->click();
    EXPECT_EQ(host->current, 2);
    EXPECT_EQ(w.windowTitle(), "Proofread — page 2 — English — text window");
    w.goto_page(2); // the current page: nothing
    EXPECT_EQ(host->saves, (QList<int>{0, 1}));
}

TEST_F(ProofreadWindow, AutomaticRunsOncePerPageLanguageAndMode) {
    settings->set("proofread_auto_run", true);
    ProofreadDialog &w = open();
    clock.advance(400);
    EXPECT_TRUE(w.busy());
    finish();
    EXPECT_EQ(*requests, 1);
    // The key leaves out the text, so the count stays at 1 after the edit.
    host->widget.setPlainText(host->pages[1] + "!"); // a changed text, same key: no second automatic run
    w.attach(host);
    clock.advance(400);
    finish();
    EXPECT_EQ(*requests, 1);
    host->current = 2;
    host->widget.setPlainText(host->pages[2]);
    w.attach(host);
    host->current = 4; // moving on before the delay ends: only the last page runs
    host->widget.setPlainText(host->pages[4]);
    w.attach(host);
    clock.advance(400);
    finish();
    // Page 1 made the first request and page 4 the second. Page 2 was left before its delay
    // passed, so it made none.
    EXPECT_EQ(*requests, 2);
}

TEST_F(ProofreadWindow, BatchSkipsDoneAndEmptyPagesAndNextBatchPageWraps) {
    ProofreadDialog &w = open();
    // The range reaches past the end of the book, which has four pages. Pages 1, 2 and 4 have
    // text, so three requests are made.
    w.run_batch(1, 9, true);
    EXPECT_TRUE(w.batch_active());
    EXPECT_EQ(w.run_button->text(), "Stop");
    finish();
    EXPECT_FALSE(w.batch_active());
    EXPECT_EQ(w.status(), batch_summary("Proofread", 3, {}));
    EXPECT_EQ(*requests, 3);                                               // page 3 is empty
    EXPECT_EQ(w.proposal_pane->toPlainText(), "the cat\nsat there\nfine"); // page 1's result shown
    // The same range again finds three stored results and one empty page, so no run starts and the
    // message comes at once.
    w.run_batch(1, 4, true);
    EXPECT_EQ(w.status(), "Nothing to do: the pages are empty or already have batch results.");

    // Only page 1 has changes; from page 4 the first pending page comes round again.
    host->current = 4;
    host->widget.setPlainText(host->pages[4]);
    w.attach(host);
    w.next_batch_page();
    // The fake host turns pages in save() alone, so getting from page 4 to page 1 takes a step of
    // -3. Pages 2 and 4 have stored results without changes and are passed over.
    EXPECT_EQ(host->current, 1);
    w.mode_combo->setCurrentText("Format");
    w.next_batch_page();
    EXPECT_EQ(w.status(), "No saved batch results for this mode and language.");
}

TEST_F(ProofreadWindow, BatchWindowRefusesBadRangesAndStartsAGoodOne) {
    ProofreadDialog &w = open();
    // One case each for a page below 1, a reversed range, a value that is no number, and empty
    // fields.
    const struct { QString from, to; } refused[] = {{"0", "5"}, {"7", "3"}, {"x", "3"}, {"", ""}};
    for (const auto &c : refused) {
        auto *batch = new BatchDialog(w);
        EXPECT_EQ(batch->windowTitle(), "Batch Proofread — Claude CLI");
        EXPECT_EQ(batch->to_entry->text(), "4");
        batch->from_entry->setText(c.from);
        batch->to_entry->setText(c.to);
        boxes.expect(DialogCall::Error, "Batch");
        batch->start();
        EXPECT_EQ(boxes.calls().back().message, "Enter pages with 1 <= From <= To.");
        // A refused start leaves the dialog open, so it is removed here before the next case makes
        // its own.
        batch->destroy_window();
    }
    auto *batch = new BatchDialog(w);
    batch->from_entry->setText("2");
    batch->to_entry->setText("2");
    batch->start();
    finish();
    EXPECT_EQ(*requests, 1);
}

TEST_F(ProofreadWindow, RulesWindowChoosesTheBookRules) {
    ProofreadDialog &w = open();
    RuleStore &store = w.rule_store();
    const qsizetype all = store.rules().size();
    {
        RulesDialog rules(&w, store, 3);
        EXPECT_EQ(rules.working_set().size(), all); // no selection: every rule checked
        rules.focus_rule(0);
        rules.toggle_focused();
        // An empty first column marks an unchecked rule. Toggling must also keep the row current,
        // so that the next key press acts on the same rule.
        EXPECT_EQ(rules.list->topLevelItem(0)->text(0), "");
        EXPECT_EQ(rules.list->currentItem(), rules.list->topLevelItem(0));
    } // closed without saving
    // Toggling changes the dialog's working set and not the store, so closing without save()
    // leaves the selection as it was and writes no file.
    EXPECT_EQ(store.selected_ids(3).size(), all);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("book_proofread_rules.json")));

    // Book 5 gets a selection of its own with a single rule, while book 3 has none and so counts
    // every rule as selected. Adding and deleting must treat both kinds correctly.
    store.select(5, {store.rules()[1].id});
    RulesDialog rules(&w, store, 3);
    // Replaces the rule editor so that no window waits for input; what it returns is taken as
    // typed. An empty optional, as used further down, means cancelled and leaves the rule
    // unchanged.
    rules.edit_rule = [](QWidget *, const RulesDialog::RuleInput &start) {
        EXPECT_EQ(start.mode, "Format");
        return std::optional<RulesDialog::RuleInput>({"Proofread", "Keep ko as is.", "uk"});
    };
    rules.add_rule();
    const QString added = store.rules().last().id;
    EXPECT_TRUE(rules.working_set().contains(added));
    EXPECT_TRUE(store.selected_ids(5).contains(added)); // books with their own selection get it too
    EXPECT_EQ(rules.list->currentItem()->text(2), "uk");
    rules.edit_rule = [](QWidget *, const RulesDialog::RuleInput &) { return std::nullopt; };
    rules.edit_focused();
    EXPECT_EQ(store.rules().last().text, "Keep ko as is.");
    boxes.expect(DialogCall::YesNo, "Rules").answer_with(true);
    rules.delete_focused();
    EXPECT_FALSE(store.selected_ids(5).contains(added));
    EXPECT_EQ(store.rules().size(), all);
    rules.save();
    // A new store reads the file again, which checks what save() wrote and not what is held in
    // memory.
    EXPECT_EQ(RuleStore(dir.filePath("book_proofread_rules.json")).selected_ids(3).size(), all);
}

TEST_F(ProofreadWindow, TeachWindowListsEachCorrectionOnce) {
    ProofreadDialog &w = open();
    // The repeated pair is listed once and the first order is kept, so row 1 is "hear".
    TeachDialog teach(w, host, {{"teh", "the"}, {"hear", "here"}, {"teh", "the"}});
    ASSERT_EQ(teach.list->topLevelItemCount(), 2);
    teach.add_ocr_rule(); // no row focused
    EXPECT_TRUE(host->taught.isEmpty());
    teach.list->setCurrentItem(teach.list->topLevelItem(1));
    teach.add_ocr_rule();
    teach.add_to_terminology();
    // The OCR rule gets both sides of the pair, while terminology gets the corrected word with its
    // language.
    EXPECT_EQ(host->taught, (QStringList{"hear→here", "here@en"}));
    EXPECT_EQ(teach.status_label->text(), "«here» added to terminology (EN).");
}

TEST_F(ProofreadWindow, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::WindowOpeners openers;
    openers.add("ProofreadDialog", [&] { open(); });
    openers.add("RulesDialog", [&] { open().open_rules(); });
    openers.add("RuleEditor", [&] { (new RuleEditor(&open(), {"Format", "A rule.", ""}))->show(); });
    openers.add("BatchDialog", [&] { open().open_batch(); });
    openers.add("TeachDialog", [&] { (new TeachDialog(open(), host, {{"teh", "the"}}))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // The search covers the folder above the tests, so just the five windows opened here are
    // checked; other names it may return are ignored.
    const QStringList unlisted = eklo::toolkit::testing::unlisted_window_classes(openers, {folder});
    for (const QString &name : {"ProofreadDialog", "RulesDialog", "RuleEditor", "BatchDialog", "TeachDialog"})
        EXPECT_FALSE(unlisted.contains(name));
}
