// The proofreading window's work without widgets: engines and models, agents of the engines, the
// page image, the word comparison, statuses, applying accepted lines, and the workers.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/translator/proofread_store.h"
#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/editor/translator/proofread_worker.h"
#include "eklo_book/editor/translator/translator_models.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::translator;
using eklo::book::BookEditorSettings;

namespace {

// Joins the parts with a bar so that the boundaries between them can be compared as one string.
// With changed_only the unchanged parts are dropped before the join: "Black plays |hear|." becomes
// just "hear".
QString parts_text(const QList<DiffPart> &parts, bool changed_only = false) {
    QStringList out;
    for (const DiffPart &p : parts)
        if (!changed_only || p.changed) out << p.text;
    return out.join(u'|');
}

// Answers every line with the script's function of it; counts requests; can fail or stop.
class ScriptedAgent : public EditorAgent {
public:
    // The default gives each line back as it came, so a test that sets no answer gets a reply
    // without corrections.
    std::function<QString(const QString &)> answer = [](const QString &line) { return line; };
    std::function<void(int request)> before;
    // Borrowed, may be null. The workers get their agents from a factory and own them, so the
    // count lives in the test, where it outlasts every agent.
    int *requests = nullptr;
    QString call(const QString &, const QString &data_json, const QString &) override {
        // Counted before the hook runs, so the hook sees 1 for the first request. Without a
        // counter it is given 0 each time.
        const int n = requests ? ++*requests : 0;
        // The hook comes before any answer is made: a throw here leaves the request without a
        // reply, as a failed engine would.
        if (before) before(n);
        QJsonArray out;
        // One answer per element of "lines", in the same order, so the reply array is as long as
        // the request. Data without such an array gives an empty reply.
        for (const QJsonValue &v : QJsonDocument::fromJson(data_json.toUtf8()).object().value("lines").toArray())
            out << answer(v.toString());
        return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
    }
};

} // namespace

TEST(ProofreadEngines, ListsModelsKeysAndModelTexts) {
    EXPECT_EQ(ENGINES(), (QStringList{"Claude CLI", "Codex CLI", "Gemini API", "Agent API"}));
    EXPECT_EQ(PROOFREAD_MODELS().value("Claude CLI"), CLAUDE_MODELS());
    // Each engine maps to a list of pairs whose first member is the model id. The head of the list
    // matters, because an agent built with an empty model name uses it.
    EXPECT_EQ(PROOFREAD_MODELS().value("Gemini API").first().first, "gemini-3.8-flash");
    EXPECT_EQ(PROOFREAD_MODELS().value("Agent API").first().first, MODELS().first().model_id);
    // The settings key is the engine name in lower case with spaces as underscores, behind a
    // common prefix.
    EXPECT_EQ(engine_model_key("Agent API"), "proofread_model_agent_api");
    EXPECT_EQ(engine_model_key("Claude CLI"), "proofread_model_claude_cli");
    const ModelPreset &preset = MODELS().first();
    // The label stands for a known id, and an id that is not in the list is shown as it is. The
    // way back must mirror this, or a model typed by hand would be lost.
    EXPECT_EQ(model_text("Agent API", preset.model_id), preset.label);
    EXPECT_EQ(model_text("Agent API", "vendor/other"), "vendor/other");
    // Text is trimmed before the label is looked up, so spaces around a label or a typed id do no
    // harm.
    EXPECT_EQ(model_from_text("Agent API", "  " + preset.label + " "), preset.model_id);
    EXPECT_EQ(model_from_text("Agent API", " vendor/typed "), "vendor/typed");
    EXPECT_EQ(mode_hint("OCR cleanup"), "Deletes OCR noise only; an empty proposal removes the line.");
}

// Environment variables belong to the whole process, so the test sets both keys itself and removes
// them as it goes. The removal of the agent key in the middle is also what brings about the
// refusal that follows.
TEST(ProofreadEngines, BuildsTheApiAgentsFromSettingsAndEnvironment) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("book_editor_config.json"));
    EXPECT_EQ(config_dir(&settings), QFileInfo(dir.path()).absoluteFilePath());
    // Without a settings file: the folder of the per-user one, never the working folder.
    EXPECT_EQ(config_dir(QString()), QFileInfo(eklo::core::book_editor_config_file()).absolutePath());
    EXPECT_NE(config_dir(QString()), QDir::currentPath());
    qputenv("GEMINI_API_KEY", "g-key");
    qputenv("EKLO_TRANSLATOR_AGENT_KEY", "a-key");
    auto stop = std::make_shared<StopEvent>();
    std::unique_ptr<EditorAgent> gemini = make_proofreader("Gemini API", "", stop, &settings);
    EXPECT_EQ(gemini->key, "g-key");
    EXPECT_EQ(gemini->model, "gemini-3.8-flash");
    // The cast to a reference throws if another agent type was built, which fails the test. The
    // comparison is of shared pointers: the agent must hold this very event, or a stop set later
    // would not reach it.
    EXPECT_EQ(dynamic_cast<GeminiAgent &>(*gemini).stop, stop);

    // Stored with a slash at the end, which the built agent's endpoint no longer has.
    settings.set("proofread_endpoint", "https://agents.example/v1/");
    std::unique_ptr<EditorAgent> agent = make_proofreader("Agent API", "", stop, &settings);
    EXPECT_EQ(agent->endpoint, "https://agents.example/v1");
    EXPECT_EQ(agent->key, "a-key");
    EXPECT_EQ(agent->model, MODELS().first().model_id);
    // The chat agent checks the stop event before its request.
    stop->set();
    EXPECT_THROW(agent->call("i", "{}"), Cancelled);

    // The endpoint is still in the settings and the model is passed in, so the key is the one
    // thing lacking when the refusal comes.
    qunsetenv("EKLO_TRANSLATOR_AGENT_KEY");
    try {
        make_proofreader("Agent API", "m", stop, &settings);
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Configure the agent HTTPS endpoint, API key and model first.");
    }
    try {
        make_proofreader("Typewriter", "", stop, &settings);
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Unknown proofreading engine: Typewriter");
    }
    qunsetenv("GEMINI_API_KEY");
}

TEST(ProofreadPageImage, RendersPagesAndRefusesWhatItCannotOpen) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("book.pdf"), locked = dir.filePath("locked.pdf");
    eklo::book::testing::write_pdf(plain, {QSizeF(200, 100), QSizeF(100, 50)});
    // An encrypted copy of the same two pages. The password list below opens it with "secret".
    eklo::book::write_encrypted_pdf(plain, locked, "secret", "owner");

    // Pages count from 1, and the number goes into the name of the file written to the given
    // folder.
    const QString path = render_page_image(plain, 2, dir.path());
    EXPECT_EQ(QFileInfo(path).fileName(), "page_2.png");
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(200, 100)); // page 2 of 100 x 50 points at zoom 2
    EXPECT_FALSE(image.hasAlphaChannel());
    // The passwords are tried in turn: the empty and the wrong one must not end the attempt before
    // the third opens the file.
    EXPECT_EQ(QFileInfo(render_page_image(locked, 1, dir.path(), {"", "wrong", "secret"})).fileName(), "page_1.png");

    // An empty path and a missing file share one message. The page is checked at both ends: the
    // PDF has two pages, so 3 is past the last and 0 before the first.
    const struct {
        QString pdf;
        int page;
        QStringList passwords;
        QString message;
    } refusals[] = {
        {"", 1, {}, "The book PDF is not available for comparison."},
        {dir.filePath("missing.pdf"), 1, {}, "The book PDF is not available for comparison."},
        {plain, 3, {}, "Page 3 is not in the PDF."},
        {plain, 0, {}, "Page 0 is not in the PDF."},
        {locked, 1, {"wrong"}, "The book PDF is encrypted; open it in the viewer once with its password."},
    };
    for (const auto &c : refusals) {
        try {
            render_page_image(c.pdf, c.page, dir.path(), c.passwords);
            // Records the missing refusal and goes on, so the remaining rows are still checked.
            ADD_FAILURE() << c.message.toStdString();
        } catch (const eklo::core::Error &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(ProofreadWordDiff, SplitsBothLinesIntoTheirComparedParts) {
    // The parts are written as parts_text joins them. Equal neighbours are merged ("Black plays "
    // is one part), a run of spaces is compared as a whole, and punctuation stands apart from
    // words. An insertion still splits the old side: "стоит |камень" has a boundary where "чёрный
    // " came in, though nothing there is marked as changed.
    const struct {
        QString old_line, new_line, old_parts, new_parts, old_changed, new_changed;
    } cases[] = {
        {"same line", "same line", "same line", "same line", "", ""},
        {"Black plays hear.", "Black plays here.", "Black plays |hear|.", "Black plays |here|.", "hear", "here"},
        {"a b", "a  b", "a| |b", "a|  |b", " ", "  "},
        {"стоит камень", "стоит чёрный камень", "стоит |камень", "стоит |чёрный |камень", "", "чёрный "},
        {"drop me", "", "drop me", "", "drop me", ""},
        {"", "new", "", "new", "", "new"},
        {"x,y", "x;y", "x|,|y", "x|;|y", ",", ";"},
    };
    for (const auto &c : cases) {
        const WordDiff diff = word_diff(c.old_line, c.new_line);
        SCOPED_TRACE(c.old_line.toStdString() + " / " + c.new_line.toStdString());
        EXPECT_EQ(parts_text(diff.old_parts), c.old_parts);
        EXPECT_EQ(parts_text(diff.new_parts), c.new_parts);
        EXPECT_EQ(parts_text(diff.old_parts, true), c.old_changed);
        EXPECT_EQ(parts_text(diff.new_parts, true), c.new_changed);
        // A pure insertion or deletion has no text on the other side, and it must not leave an
        // empty part there. An empty line therefore has no parts at all. The joined strings alone
        // could hide this, as one empty part also joins to "".
        for (const DiffPart &p : diff.old_parts + diff.new_parts) EXPECT_FALSE(p.text.isEmpty());
    }
}

TEST(ProofreadWordDiff, ReplacementsKeepOnlyShortReplacedWords) {
    using Pairs = QList<QPair<QString, QString>>;
    // One character over the limit. The last row uses exactly 40, so both sides of the border are
    // tested.
    const QString long_word(41, u'x');
    const struct {
        QString old_line, new_line;
        Pairs pairs;
    } cases[] = {
        {"Black plays hear.", "Black plays here.", {{"hear", "here"}}},
        {"one tvvo three fuor", "one two three four", {{"tvvo", "two"}, {"fuor", "four"}}},
        {"a b", "a X b", {}},            // an insertion is not a replacement
        {"a X b", "a b", {}},            // nor a deletion
        {"a b", "a  b", {}},             // white space only: empty after trimming
        {"go " + long_word, "go y", {}}, // more than 40 characters
        {"go " + QString(40, u'x'), "go y", {{QString(40, u'x'), "y"}}},
    };
    // Several replacements in one line come out as separate pairs in line order, so the second row
    // gives two. Words next to them that did not change are not included.
    for (const auto &c : cases) EXPECT_EQ(replacements(c.old_line, c.new_line), c.pairs) << c.old_line.toStdString();
}

TEST(ProofreadStatuses, ResultAndBatchMessages) {
    ProofreadResult none;
    EXPECT_EQ(result_status(none), "No changes proposed.");
    ProofreadResult some;
    // A change without new text is a deletion, and it counts like the others.
    some.changes = {{1, "a", "b"}, {2, "c", std::nullopt}, {4, "d", "e"}};
    EXPECT_EQ(result_status(some), "3 change(s) proposed.");
    // These are line numbers of changes already listed, so they are reported beside the total of 3
    // and not taken from it. Rejected lines are kept in a list of their own and do not add to it.
    some.unchecked = {2, 4};
    some.rejected = {{3, "x", "y", "why"}};
    EXPECT_EQ(result_status(some), "3 change(s) proposed; 2 need checking and are not accepted; 1 rejected.");
    ProofreadResult only_rejected;
    only_rejected.rejected = {{3, "x", "y", "why"}};
    // With rejections alone the count is written as 0, because "No changes proposed." would hide
    // that something was turned down.
    EXPECT_EQ(result_status(only_rejected), "0 change(s) proposed; 1 rejected.");

    const QString tail = " Use \"Next batch page\" to review.";
    EXPECT_EQ(batch_summary("Moves", 4, {}), "Batch Moves finished: 4 page(s) saved for review." + tail);
    EXPECT_EQ(batch_summary("Format", 1, {"2: a", "3: b", "4: c"}),
              "Batch Format finished: 1 page(s) saved for review. Failed: 2: a; 3: b; 4: c" + tail);
    // At most three failures are named. Three fit without a mark, as in the check before, while
    // five give the first three and an ellipsis.
    EXPECT_EQ(batch_summary("Format", 0, {"1: a", "2: b", "3: c", "4: d", "5: e"}),
              "Batch Format finished: 0 page(s) saved for review. Failed: 1: a; 2: b; 3: c …" + tail);
}

TEST(ProofreadApply, AppliesAcceptedLinesFromTheBottomAndSkipsEditedOnes) {
    const struct {
        QString text;
        QList<ProofreadChange> changes;
        QSet<int> accepted;
        QString result;
        int applied, skipped;
    } cases[] = {
        {"a\nb\nc", {{3, "c", std::nullopt}}, {3}, "a\nb", 1, 0}, // last line: the break before goes
        {"a\nb\nc", {{1, "a", std::nullopt}}, {1}, "b\nc", 1, 0}, // the break after goes
        {"only", {{1, "only", std::nullopt}}, {1}, "", 1, 0},     // the only line is emptied
        {"a\nb\nc", {{1, "a", std::nullopt}, {2, "b", "B"}}, {1, 2}, "B\nc", 2, 0},
        {"a\nb\nc", {{1, "a", "A"}, {3, "c", "C"}}, {3}, "a\nb\nC", 1, 0}, // only the accepted ones
        {"a\nedited\nc", {{1, "a", "A"}, {2, "b", "B"}}, {1, 2}, "A\nedited\nc", 1, 1},
        {"a", {{5, "e", "E"}}, {5}, "a", 0, 1}, // past the end of an edited text
    };
    for (const auto &c : cases) {
        const AppliedChanges out = apply_changes(c.text, c.changes, c.accepted);
        EXPECT_EQ(out.text, c.result) << c.text.toStdString();
        EXPECT_EQ(out.applied, c.applied);
        EXPECT_EQ(out.skipped, c.skipped);
    }
    // Applied lines also yield the word pairs to learn, here only "hear" and "here" since "it" is
    // equal in both. The deleted second line teaches nothing.
    const AppliedChanges learned = apply_changes("hear it\nx", {{1, "hear it", "here it"}, {2, "x", std::nullopt}},
                                                 {1, 2});
    EXPECT_EQ(learned.learned, (QList<QPair<QString, QString>>{{"hear", "here"}}));
}

TEST(ProofreadWorkers, PageRunPostsItsResultAndStoresIt) {
    QTemporaryDir dir;
    ProofreadQueue queue;
    int requests = 0;
    // A factory and not a finished agent is handed over, so building the agent happens inside the
    // worker, where its errors can be turned into events.
    const auto factory = [&] {
        auto agent = std::make_unique<ScriptedAgent>();
        agent->requests = &requests;
        agent->answer = [](const QString &line) { return line == "teh cat" ? QString("the cat") : line; };
        return std::unique_ptr<EditorAgent>(std::move(agent));
    };
    // Filled by position: generation 7, book 3, page 5. The checks below find the same numbers in
    // the event and in the store.
    PageRun run{7, 3, 5, "teh cat\n\nfine", "en", "Proofread", "Claude CLI", {}, dir.path()};
    // Called directly, without a thread: the event is in the queue when the call returns, so it
    // can be read at once.
    run_page(run, factory, std::make_shared<StopEvent>(), queue);
    QList<ProofreadEvent> events = queue.take_all();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].generation, 7);
    EXPECT_EQ(events[0].kind, "done");
    EXPECT_EQ(events[0].text, run.text);
    ASSERT_TRUE(events[0].result);
    EXPECT_EQ(events[0].result->changes, (QList<ProofreadChange>{{1, "teh cat", "the cat"}}));
    // The lookup takes page, language, mode and the checked text together, so the stored result is
    // asked for with the very text that was run.
    const auto stored = BatchStore(dir.path(), 3).get(5, "en", "Proofread", run.text);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->engine, "Claude CLI");
    EXPECT_TRUE(queue.take_all().isEmpty());

    // A stop before the request, an agent that cannot be built, a failure without a message.
    auto stopped = std::make_shared<StopEvent>();
    stopped->set();
    run_page(run, factory, stopped, queue);
    // The factory's exception must not leave the worker. It arrives as an "error" event with the
    // exception's message.
    run_page(
        run, []() -> std::unique_ptr<EditorAgent> { throw eklo::core::RuntimeError("Claude is signed out."); },
        std::make_shared<StopEvent>(), queue);
    // With no message to show, the name of the error's type takes its place, so the event text is
    // not empty.
    run_page(
        run, []() -> std::unique_ptr<EditorAgent> { throw eklo::core::KeyError(QString()); },
        std::make_shared<StopEvent>(), queue);
    events = queue.take_all();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].text, "Stopped.");
    EXPECT_EQ(events[1].text, "Claude is signed out.");
    EXPECT_EQ(events[2].text, "KeyError");
    for (const ProofreadEvent &e : events) EXPECT_EQ(e.kind, "error");
}

TEST(ProofreadWorkers, BatchGoesOnAfterFailedPagesAndStopsBetweenPages) {
    QTemporaryDir dir;
    ProofreadQueue queue;
    auto stop = std::make_shared<StopEvent>();
    // Shared by all agents of the batch, so the numbers in the hook follow the pages however many
    // agents are built.
    int requests = 0;
    const auto factory = [&] {
        auto agent = std::make_unique<ScriptedAgent>();
        agent->requests = &requests;
        agent->before = [&](int n) {
            // The second request belongs to page 2. Its failure must cost that page alone.
            if (n == 2) throw eklo::core::RuntimeError("HTTP 500");
            if (n == 3) stop->set(); // the page in flight ends, the next one is not started
        };
        return std::unique_ptr<EditorAgent>(std::move(agent));
    };
    BatchRun run;
    run.book_id = 3;
    run.language = "en";
    run.mode = "Proofread";
    run.engine = "Codex CLI";
    // The page numbers have gaps, so the place in the batch and the page number differ: page 4 is
    // reported as 3 of 4.
    run.jobs = {{1, "one", {}}, {2, "two", {}}, {4, "four", {}}, {6, "six", {}}};
    run.batch_dir = dir.path();
    run_batch_jobs(run, factory, stop, queue);
    const QList<ProofreadEvent> events = queue.take_all();
    QStringList messages;
    for (const ProofreadEvent &e : events) {
        EXPECT_EQ(e.generation, 0);
        EXPECT_EQ(e.kind, "batch");
        messages << e.text;
    }
    // Page 6 has no progress message, as the stop is seen before it begins. The summary still
    // comes and counts pages 1 and 4 as saved.
    EXPECT_EQ(messages,
              (QStringList{"Batch Proofread: page 1 (1 of 4)…", "Batch Proofread: page 2 (2 of 4)…",
                           "Batch Proofread: page 4 (3 of 4)…", batch_summary("Proofread", 2, {"2: HTTP 500"})}));
    EXPECT_TRUE(events.last().finished);
    const BatchStore store(dir.path(), 3);
    EXPECT_TRUE(store.has(1, "en", "Proofread", "one"));
    EXPECT_FALSE(store.has(2, "en", "Proofread", "two"));
    // Stored although the stop was set during its request, so work already paid for is not thrown
    // away.
    EXPECT_TRUE(store.has(4, "en", "Proofread", "four"));
    EXPECT_FALSE(store.has(6, "en", "Proofread", "six"));

    // An agent that cannot be built ends the batch with its message.
    run_batch_jobs(
        run, []() -> std::unique_ptr<EditorAgent> { throw eklo::core::ValueError("No key."); },
        std::make_shared<StopEvent>(), queue);
    const QList<ProofreadEvent> failed = queue.take_all();
    // Just the summary arrives, without progress for any page. The failure has no page number
    // before it, since it belongs to no single page.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].text, batch_summary("Proofread", 0, {"No key."}));
}
