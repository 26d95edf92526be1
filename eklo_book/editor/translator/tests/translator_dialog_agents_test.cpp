// The translator's editing pass, term suggestions, translation memory window and sign-ins.
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_core/toolkit/top_window.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::TranslatorWindow;

namespace {

// An editor agent answering in the process: edits append a mark, term requests give two pairs.
class FakeEditor : public EditorAgent {
public:
    // No request goes out because call is overridden. The model name is what the tests later find
    // in a draft's editor_model.
    FakeEditor()
        : EditorAgent(QStringLiteral("https://editor.invalid/v1"), QStringLiteral("key"),
                      QStringLiteral("fake-editor")) {}
    // The instruction's first word picks the answer: one starting with Suggest gets a JSON array
    // of two term pairs, any other gets the translation field of the data with a mark appended. So
    // "Сторінка 7" comes back as "Сторінка 7 (відредаговано)".
    QString call(const QString &instruction, const QString &data_json, const QString & = {}) override {
        std::function<void()> hook;
        {
            // The hook is copied under the lock and run after it is released, so a hook may take
            // its time or look at this object without blocking on the mutex.
            std::lock_guard lock(mutex);
            instructions << instruction;
            hook = before_answer;
        }
        if (hook) hook();
        if (instruction.startsWith(QLatin1String("Suggest")))
            return QStringLiteral(R"([{"ru": "атари", "uk": "атарі", "context": "Чёрные в атари."},
                                      {"ru": "шах", "uk": "шах", "context": ""}])");
        const QJsonObject data = QJsonDocument::fromJson(data_json.toUtf8()).object();
        return data.value("translation").toString() + QStringLiteral(" (відредаговано)");
    }
    std::mutex mutex;
    QStringList instructions;
    // Set it before starting a run. It is called before each answer is returned, which is the
    // moment to change a draft that the run has already taken up.
    std::function<void()> before_answer;
};

// Replaces only the choice of agent, so the rest of a run is the dialog's own code. The flag is
// ignored and the same object is handed out each time, which lets instructions add up over several
// runs.
class AgentWindow : public TranslatorDialog {
public:
    using TranslatorDialog::TranslatorDialog;
    std::shared_ptr<FakeEditor> fake = std::make_shared<FakeEditor>();
    std::shared_ptr<EditorAgent> agent(bool) override { return fake; }
};

class TranslatorAgents : public TranslatorWindow {
protected:
    // Writes straight to the store and leaves the pane alone. When the page on display is changed
    // this way, the tests call show_current or go to the page before they start a run.
    void put_text(TranslatorDialog &w, const QString &key, const QString &text) {
        JsonRecord d = w.draft(key);
        d.set("text", text);
        w.store->put(key, d);
    }
    // Waits for the run to end, then moves the fixture's clock on by 150. Status texts and stored
    // proposals are read only after both steps.
    void finish(TranslatorDialog &w) {
        w.wait_for_run();
        clock.advance(150);
    }
    QString key(qint64 page_id) const { return QString("page:%1").arg(page_id); }
};

// Waits, bounded, for a file a detached child writes.
QByteArray wait_for_file(const QString &path) {
    // Real time is used here, not the fixture's clock, because the writer is a separate process.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // The shell creates the file before the commands write to it, so its existence proves
            // little. Only the closing END line shows that the record is complete; after the
            // deadline an empty result makes the caller's comparison fail.
            if (bytes.endsWith("END\n")) return bytes;
        }
        QThread::msleep(10);
    }
    return {};
}

} // namespace

TEST_F(TranslatorAgents, EditingStoresProposalsForTranslatedDraftsOnly) {
    AgentWindow w(viewer); // page 7, not translated yet
    w.start_agent("edit");
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(w.status->text(), "No translated texts in the selected scope. Translate them first.");

    put_text(w, key(shelf.late_page), "Сторінка 7");
    put_text(w, key(shelf.chapter_page), "## Розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@");
    // Gives the draft a pending task, so that the check further down can show that a saved
    // proposal removes it.
    JsonRecord marked = w.draft(key(shelf.late_page));
    marked.set("pending_task", "edit");
    w.store->put(key(shelf.late_page), marked);
    w.show_current();
    w.scope->setCurrentText("Book"); // pages 1, 2 (its saved Ukrainian text), 3 and 7
    w.start_agent("edit");
    // The run goes on after start_agent returns, so results may not be read before finish.
    EXPECT_TRUE(w.busy);
    finish(w);
    // Four pages are in scope. Two have drafts put in above and uk_page has its saved text, which
    // makes three proposals; toc_page has nothing to edit and is the one skipped.
    EXPECT_EQ(w.status->text(), "3/3 editor proposals saved. Untranslated texts skipped: 1.");
    const JsonRecord late = w.store->get(key(shelf.late_page)).value();
    EXPECT_EQ(late.text("text"), "Сторінка 7") << "the proposal is not applied";
    EXPECT_EQ(late.text("agent"), "Сторінка 7 (відредаговано)");
    EXPECT_EQ(late.text("status"), "Agent review");
    EXPECT_EQ(late.text("editor_model"), "fake-editor");
    // The proposal records the terminology revision it was made with, next to the model name.
    EXPECT_EQ(late.text("agent_glossary"), w.revision);
    EXPECT_FALSE(late.contains("pending_task"));
    EXPECT_EQ(w.store->get(key(shelf.chapter_page))->text("status"), "Agent review");
    // Skipping a page must not create a record for it.
    EXPECT_FALSE(w.store->get(key(shelf.toc_page)).has_value());
}

TEST_F(TranslatorAgents, AUkrainianPageIsEditedAgainstItsSavedTextAndAChangedOneIsReloaded) {
    AgentWindow w(viewer);
    const QString uk = key(shelf.uk_page);
    // The draft now differs from the saved Ukrainian text, so there is something to compare when
    // the page is edited.
    put_text(w, uk, "Лише український текст, виправлений");
    w.go_page(2);
    w.start_agent("edit");
    finish(w);
    ASSERT_EQ(w.fake->instructions.size(), 1);
    // The page has no Russian source, and the instruction has to tell the agent to compare with
    // the saved Ukrainian text instead.
    EXPECT_TRUE(w.fake->instructions[0].contains("against its saved Ukrainian version"));

    JsonRecord changed = w.store->get(uk).value();
    // The recorded source no longer equals the book's text. This is noticed while start_agent
    // runs: the error is already there when it returns, and no run has begun.
    changed.set("source", "Старий український текст");
    w.store->put(uk, changed);
    dialogs.expect(DialogCall::Error, "Agent");
    w.start_agent("edit");
    EXPECT_EQ(dialogs.calls().back().message,
              "Source changed beyond diagram layout on pages: 2. Use Draft → Edit saved book text to reload the "
              "Ukrainian text. Previous versions are kept.");
    EXPECT_FALSE(w.busy);
}

TEST_F(TranslatorAgents, ADraftChangedWhileItsProposalIsMadeIsNotOverwritten) {
    AgentWindow w(viewer);
    put_text(w, key(shelf.chapter_page), "## Розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@");
    put_text(w, key(shelf.late_page), "Сторінка 7");
    w.show_current();
    w.scope->setCurrentText("Book");
    int calls = 0;
    // The hook counts answers across the whole run. The untranslated page gets no call, so the
    // calls are for uk_page, chapter_page and late_page, and the third comes when the run has read
    // page 7 but not yet stored its proposal.
    w.fake->before_answer = [&] {
        if (++calls == 3) { // the last page, page 7, is edited elsewhere meanwhile
            JsonRecord d = w.store->get(key(shelf.late_page)).value();
            d.set("text", "Сторінка 7, змінена");
            w.store->put(key(shelf.late_page), d);
        }
    };
    // The expectation is set before the run starts, since the error appears while the run is being
    // worked off.
    dialogs.expect(DialogCall::Error, "Translator");
    w.start_agent("edit");
    finish(w);
    EXPECT_EQ(dialogs.calls().back().message,
              "Page 7: draft changed during editing. Saved edits were kept; retry after reviewing the page.");
    EXPECT_EQ(w.store->get(key(shelf.late_page))->text("text"), "Сторінка 7, змінена");
    // The proposal was made for the old text, so it is dropped and not attached to the new one.
    EXPECT_EQ(w.store->get(key(shelf.late_page))->text("agent"), "");
    EXPECT_EQ(w.store->get(key(shelf.chapter_page))->text("status"), "Agent review") << "the earlier page is kept";
}

TEST_F(TranslatorAgents, CodexFilesEditingCallsNoProviderAndALockedBookStartsNothing) {
    AgentWindow w(viewer);
    put_text(w, key(shelf.late_page), "Сторінка 7");
    w.show_current();
    // With this engine the task is exported to a file for Codex, so the agent must not be called.
    w.editor_engine->setCurrentText("Codex files");
    dialogs.expect(DialogCall::SaveFile, "Export task for Codex"); // the export is cancelled
    w.start_agent("edit");
    // Shows that the save dialog did open; without this check a start that did nothing would pass
    // too.
    EXPECT_EQ(dialogs.remaining(), 0);
    EXPECT_TRUE(w.fake->instructions.isEmpty());

    w.editor_engine->setCurrentText("Agent API");
    // A second journal on the same store takes the book's lock, as another window would.
    GeminiJournal other(w.store);
    ASSERT_TRUE(other.acquire());
    w.start_agent("terms"); // the pane is stored first, which the lock refuses; the run itself is refused too
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(w.status->text(), "This book is already being processed in another window.");
    other.release();
}

TEST_F(TranslatorAgents, SuggestionsAreForTheCurrentTextStoredAndApprovedOneByOne) {
    AgentWindow w(viewer);
    // Two pages have drafts and the scope is Book, yet one call is expected below: term
    // suggestions do not follow the scope.
    put_text(w, key(shelf.late_page), "Сторінка 7");
    put_text(w, key(shelf.chapter_page), "Розділ");
    w.show_current();
    w.scope->setCurrentText("Book");
    w.start_agent("terms");
    finish(w);
    EXPECT_EQ(w.fake->instructions.size(), 1) << "the current text alone";
    // The list opens as a child window once the run has ended and does not block, so it is looked
    // up by its object name.
    const QList<QDialog *> windows = w.findChildren<QDialog *>("suggestions");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), "Suggested terms — approve individually");
    auto *list = windows[0]->findChild<QTreeWidget *>();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "Чёрные в атари.");
    // Suggestions live in the same store as the drafts, under the page's key with a prefix, so
    // they can be shown again without another call.
    const std::optional<JsonRecord> stored = w.store->get("@suggestions:" + key(shelf.late_page));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("items").toArray().size(), 2);

    list->setCurrentItem(list->topLevelItem(0));
    QStringList prefilled;
    // Must be queued before the button is clicked. The click opens a modal dialog and does not
    // return until that closes, so this runs inside the dialog's event loop, reads the three
    // fields and closes it.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        for (const char *name : {"ru", "uk", "context"}) prefilled << dialog->findChild<QLineEdit *>(name)->text();
        dialog->close();
    });
    for (QPushButton *b : windows[0]->findChildren<QPushButton *>())
        if (b->text() == "Review selected…") b->click();
    EXPECT_EQ(prefilled, (QStringList{"атари", "атарі", "Чёрные в атари."}));
    EXPECT_FALSE(QFile::exists(QFileInfo(viewer.config).absolutePath() + "/book_six_language_thesaurus.json"))
        << "nothing approved without the dialog";

    w.saved_suggestions();
    // Earlier suggestion windows may still be children of the dialog, so the last one found is
    // taken.
    EXPECT_EQ(w.findChildren<QDialog *>("suggestions").last()->findChild<QTreeWidget *>()->topLevelItemCount(), 2);
    w.go_page(3);
    w.saved_suggestions();
    // A page without stored suggestions still gets a window, with an empty list.
    EXPECT_EQ(w.findChildren<QDialog *>("suggestions").last()->findChild<QTreeWidget *>()->topLevelItemCount(), 0);
}

TEST_F(TranslatorAgents, TheMemoryWindowCarriesTheSharedPhrasesChoiceOrSaysKnowledgeIsUnreachable) {
    TranslatorDialog w(viewer);
    QString asked_namespace;
    // Stands in for the Knowledge window and notes which namespace was asked for; it has to be the
    // identity of the book's repository.
    w.memory_window = [&](QWidget *parent, const QString &ns) -> QWidget * {
        asked_namespace = ns;
        auto *window = new eklo::toolkit::TopWindow(parent);
        // The body has a layout but no checkbox. The checkbox found below is put in by open_memory
        // after this function returns.
        auto *body = new QWidget(window);
        new QVBoxLayout(body);
        window->setCentralWidget(body);
        // Delayed until the event loop runs, because the checkbox does not exist yet at this
        // point. The window is the timer's context, so nothing is called if it has been destroyed.
        QTimer::singleShot(0, window, [window] {
            window->findChild<QCheckBox *>("shared_phrases")->setChecked(true);
            window->close();
        });
        return window;
    };
    w.open_memory();
    EXPECT_EQ(asked_namespace, w.repo->identity());
    EXPECT_TRUE(w.shared_phrases);

    w.memory_window = [](QWidget *, const QString &) -> QWidget * {
        // The user gets a fixed message that says the book is unchanged; the exception's own text
        // is not shown.
        throw eklo::core::RuntimeError(QStringLiteral("connection refused"));
    };
    dialogs.expect(DialogCall::Error, "Translation memory");
    w.open_memory();
    EXPECT_EQ(dialogs.calls().back().message, "Could not connect to Knowledge. Saved book texts were not changed.");
}

TEST_F(TranslatorAgents, SignInsOpenAConsoleWithoutTheApiKeyOrSayWhatToRun) {
    QTemporaryDir bin;
    // Writes a small shell script and returns its path. The file is closed before it is used,
    // since Linux refuses to execute a file that is still open for writing, and the owner's
    // execute bit is needed to start it.
    const auto script = [&](const char *name, const QByteArray &body) {
        QFile file(bin.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return file.fileName();
    };
    const QString record = bin.filePath("record");
    // The fake terminal records its arguments one per line, then how many API key entries its
    // environment holds, then END for wait_for_file.
    const QString terminal = script(
        "terminal", QByteArray("{ printf '%s\\n' \"$@\"; env | grep -c '^ANTHROPIC_API_KEY=' ; echo END; } > ") +
                        record.toUtf8() + "\n");
    const QString claude = script("claude", "exit 0\n");
    qputenv("EKLO_CLAUDE_CLI", claude.toUtf8());
    qputenv("ANTHROPIC_API_KEY", "sk-secret");
    TranslatorDialog w(viewer);
    w.terminal_program = terminal;
    w.sign_in_claude();
    // The 0 is the count of API key entries: the variable is set in this process but must be taken
    // out for the sign-in. The command follows -e as separate arguments, so a path with spaces
    // would stay whole.
    EXPECT_EQ(wait_for_file(record), ("-e\n" + claude + "\nauth\nlogin\n0\nEND\n").toUtf8());
    EXPECT_EQ(w.status->text(),
              "Claude sign-in opened. Complete it in the terminal, then select Claude CLI and translate.");

    // With no terminal nothing can be opened, so the user is shown the full command to run by
    // hand.
    w.terminal_program = QString(); // no terminal program on this system
    const QString codex = script("codex", "exit 0\n");
    qputenv("EKLO_CODEX_PROGRAM", codex.toUtf8());
    dialogs.expect(DialogCall::Info, "Codex CLI");
    w.sign_in_codex();
    EXPECT_EQ(dialogs.calls().back().message, "Run this command in a terminal:\n" + codex + " login --device-auth");

    qputenv("EKLO_CLAUDE_CLI", bin.filePath("missing").toUtf8());
    dialogs.expect(DialogCall::Error, "Claude CLI");
    // A failed start must not leave a status that says sign-in has opened, so the old text is kept
    // for comparison.
    const QString before = w.status->text();
    w.sign_in_claude();
    EXPECT_EQ(dialogs.calls().back().message, "EKLO_CLAUDE_CLI does not point to a file: " + bin.filePath("missing"));
    EXPECT_EQ(w.status->text(), before);
    // The environment belongs to the whole test process, so the variables are removed for the
    // tests that run after this one.
    qunsetenv("EKLO_CLAUDE_CLI");
    qunsetenv("EKLO_CODEX_PROGRAM");
    qunsetenv("ANTHROPIC_API_KEY");
}
