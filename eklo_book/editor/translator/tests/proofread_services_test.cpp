// The proofreading window against its outside agents: the command-line clients as the fake
// programs the agent tests use, the Gemini and chat-completions services as loopback HTTPS
// replaying recorded replies. Whatever an agent answers, the host's editor stays as it was.
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/editor/translator/tests/proofread_fake_host.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/fake_agents.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/replay_server.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace eklo::book::translator;
using eklo::book::BookEditorSettings;
using FakeHost = eklo::book::translator::fake_host::FakeHost;

namespace {

// QJsonDocument takes only an array or an object at the top. Any other value would come out as {},
// so plain strings must be handled before calling this.
QString compact(const QJsonValue &value) {
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The host's page 1 is "teh cat\nsat here\nfine": the right answer fixes one line.
const QJsonArray RIGHT{"the cat", "sat here", "fine"};
// One string for three lines: valid JSON of the right type that fails on its count alone.
const QJsonArray SHORT{"the cat"};
const char *const ONE_CHANGE = "1 change(s) proposed.";
const char *const BAD_TWICE = "The agent returned an invalid translation/terminology format twice. Completed work was "
                              "kept; the last response was saved for diagnosis. Retry this page.";

// Gives each test its own settings file, folder for fake programs and temporary folder, plus a
// host whose editor and saves can be inspected. The window pointer does not own the dialog and
// turns null if the dialog is deleted, so it can be tested at the end. It follows just the last
// window opened, so a test that opens several must close each before the next.
class ProofreadServices : public ::testing::Test {
protected:
    QTemporaryDir dir, bin, tmp;
    std::unique_ptr<BookEditorSettings> settings;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    QPointer<ProofreadDialog> window;

    void SetUp() override {
        settings = std::make_unique<BookEditorSettings>(dir.filePath("book_editor_config.json"));
        // Qt takes its temporary path from this variable on Unix. Pointing it at an empty folder
        // lets a test see whether a call left anything behind.
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void TearDown() override {
        // Reached with an open window when an assertion ended the test early. The workers are
        // joined before the window is closed and the members they may use are destroyed.
        if (window) {
            window->wait_for_workers();
            window->close_button->click();
        }
        // The environment belongs to the whole process, so a variable left set would reach the
        // tests that run after this one.
        for (const char *name : {"TMPDIR", "FAKE_SCENARIO", "EKLO_CLAUDE_CLI", "EKLO_CODEX_PROGRAM", "EKLO_GEMINI_URL",
                                 "GEMINI_API_KEY", "EKLO_TRANSLATOR_AGENT_KEY"})
            qunsetenv(name);
    }
    ProofreadDialog &open(const QString &engine) {
        window = new ProofreadDialog(nullptr, host, settings.get());
        // An engine missing from ENGINES() gives index -1, which clears the selection; the check
        // below then reports it instead of letting the test run with another engine.
        window->engine_combo->setCurrentIndex(int(ENGINES().indexOf(engine)));
        EXPECT_EQ(window->engine(), engine);
        return *window;
    }
    // Runs the page and shows what the worker posted.
    void run(ProofreadDialog &w) {
        // The order matters: the click starts the worker, the join makes sure that it has posted
        // everything, and only then does the virtual clock move far enough to deliver it.
        // Advancing first could leave the window without the final status. This blocks until the
        // worker ends, so it does not suit a client that hangs.
        w.run_clicked();
        w.wait_for_workers();
        clock.advance(150);
    }
    // A failed assertion here leaves this function but not the test that called it. The file is
    // closed on return, so a program written this way is complete before it is started.
    void write(const QString &path, const QByteArray &data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file reads as empty, which lets a test poll for a log that the client has not
    // written yet.
    QByteArray read(const QString &name) const {
        QFile f(bin.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The fake client of the engine on its variable, answering in the given scenario.
    void install_client(const QString &engine, const char *scenario) {
        // Any name other than "Claude CLI" is treated as Codex.
        const bool claude = engine == "Claude CLI";
        const QString path = bin.filePath(claude ? "claude" : "codex");
        write(path, claude ? eklo::testing::fake_agents::CLAUDE : eklo::testing::fake_agents::CODEX);
        // A newly written file is not executable, so without this the client could not be started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(claude ? "EKLO_CLAUDE_CLI" : "EKLO_CODEX_PROGRAM", path.toUtf8());
        qputenv("FAKE_SCENARIO", scenario);
    }
    // The n-th answer of the client in the form its engine reads.
    void script_reply(const QString &engine, int n, const QJsonValue &answer) {
        // The answer travels as text inside the JSON record, not as nested JSON: an array becomes
        // a string such as "[\"the cat\"]". A string is passed on as it is, which is how prose and
        // malformed answers are scripted. Answers are numbered from 1.
        const QString response = answer.isString() ? answer.toString() : compact(answer);
        const QJsonObject line = engine == "Claude CLI"
                                     ? QJsonObject{{"type", "result"},
                                                   {"is_error", false},
                                                   {"structured_output", QJsonObject{{"response", response}}}}
                                     : QJsonObject{{"response", response}};
        write(bin.filePath(QStringLiteral("reply%1.json").arg(n)), compact(line).toUtf8() + "\n");
    }
    // The proposal may be shown in the window, but the host's editor must still hold page 1 and no
    // save may have been asked for.
    void expect_nothing_applied() const {
        EXPECT_EQ(host->widget.toPlainText(), host->pages[1]);
        EXPECT_TRUE(host->saves.isEmpty());
    }
};

} // namespace

TEST_F(ProofreadServices, CommandLineClientsAnswersAsTheWindowShowsThem) {
    const struct {
        const char *engine;
        QList<QJsonValue> answers; // empty: the client fails in its own way
        const char *status;
        int calls;
        const char *proposal; // nullptr: the page as it is
    } cases[] = {
        {"Claude CLI", {RIGHT}, ONE_CHANGE, 1, "the cat\nsat here\nfine"},
        {"Codex CLI", {RIGHT}, ONE_CHANGE, 1, "the cat\nsat here\nfine"},
        // A wrong count of lines is asked again once, and the second answer counts.
        {"Claude CLI", {SHORT, RIGHT}, ONE_CHANGE, 2, "the cat\nsat here\nfine"},
        {"Codex CLI", {SHORT, RIGHT}, ONE_CHANGE, 2, "the cat\nsat here\nfine"},
        // Two answers of the wrong shape: a short array, then prose.
        {"Claude CLI", {SHORT, QJsonValue("Here are the lines.")}, BAD_TWICE, 2, nullptr},
        {"Codex CLI", {QJsonArray{"a", "b", "c", "d"}, QJsonValue("[1, 2, 3]")}, BAD_TWICE, 2, nullptr},
    };
    // The last Codex case ends with "[1, 2, 3]", which has the right count for the page but holds
    // numbers, so the type of the items must be checked as well as their number.
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 with %2 answers").arg(c.engine).arg(c.answers.size()).toStdString());
        // The cases share one folder, and the lines in this log are counted as calls below. Lines
        // from the case before would be added to the count.
        QFile::remove(bin.filePath("calls.txt"));
        install_client(c.engine, "replies");
        for (int i = 0; i < c.answers.size(); ++i) script_reply(c.engine, i + 1, c.answers[i]);
        ProofreadDialog &w = open(c.engine);
        run(w);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(read("calls.txt").count('\n'), c.calls);
        // After two unusable answers the pane shows the page itself, not part of a bad reply.
        EXPECT_EQ(w.proposal_pane->toPlainText(), c.proposal ? QString(c.proposal) : host->pages[1]);
        EXPECT_FALSE(w.busy());
        EXPECT_EQ(w.run_button->text(), "Run");
        expect_nothing_applied();
        w.close_button->click();
        // Looked at after the window is closed, and for folders only; plain files would not fail
        // this check.
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "no call folder left";
    }
}

TEST_F(ProofreadServices, AClientThatFailsOrHangsShowsWhyAndIsStoppedByTheWindow) {
    for (const char *engine : {"Claude CLI", "Codex CLI"}) {
        SCOPED_TRACE(engine);
        QFile::remove(bin.filePath("calls.txt"));
        // Removed so that the process number read further down can only come from this round.
        QFile::remove(bin.filePath("pid.txt"));
        install_client(engine, "exit");
        ProofreadDialog &failing = open(engine);
        run(failing);
        // Each client reports a failure in its own way, and the reason it gives must reach the
        // status line.
        EXPECT_EQ(failing.status(),
                  QString(engine) == "Claude CLI" ? "Claude CLI failed: boom" : "Codex CLI failed: model refused");
        expect_nothing_applied();
        failing.close_button->click();

        // The wait below ends as soon as this log has content. An entry from the failing client
        // would end it before the slow one had started.
        QFile::remove(bin.filePath("calls.txt"));
        install_client(engine, "slow");
        ProofreadDialog &w = open(engine);
        // Clicked directly, because run() would join a worker whose client does not answer.
        w.run_clicked();
        EXPECT_TRUE(w.busy());
        EXPECT_EQ(w.run_button->text(), "Stop");
        // The client has read its request and now never answers.
        for (int i = 0; i < 1000 && read("calls.txt").isEmpty(); ++i) QThread::msleep(10);
        // The loop gives up after 1000 steps of 10 ms, about ten seconds. Going on without a
        // started client would test a stop with nothing to stop.
        ASSERT_FALSE(read("calls.txt").isEmpty());
        // The same click that starts a run asks it to stop while the window is busy. The status
        // changes at once, while "Stopped." appears after the worker has ended and its message was
        // delivered.
        w.run_clicked();
        EXPECT_EQ(w.status(), "Stopping after the current request…");
        w.wait_for_workers();
        clock.advance(150);
        EXPECT_EQ(w.status(), "Stopped.");
        EXPECT_FALSE(w.busy());
        EXPECT_EQ(w.proposal_pane->toPlainText(), host->pages[1]);
        expect_nothing_applied();
        const pid_t pid = read("pid.txt").trimmed().toInt();
        // A missing or unreadable file gives 0, and kill() with 0 addresses the test's own process
        // group, so the next check would say nothing about the client.
        ASSERT_GT(pid, 0);
        // Signal 0 sends nothing and just asks whether the process exists. An ended child that
        // nobody has waited for still exists in this sense, so -1 also shows that it was reaped.
        EXPECT_EQ(::kill(pid, 0), -1) << "the client is gone";
        w.close_button->click();
    }
}

namespace {

// The lines are JSON inside a text field, so they are encoded twice: once as the text and once
// with the reply around it.
std::string gemini_reply(const QJsonArray &lines) {
    const QJsonObject candidate{{"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", compact(lines)}}}}}},
                                {"finishReason", "STOP"}};
    return compact(QJsonObject{{"candidates", QJsonArray{candidate}}}).toStdString();
}

// The same lines in the chat-completions shape, with the array as the text of the message content.
std::string chat_reply(const QJsonArray &lines) {
    const QJsonObject choice{{"message", QJsonObject{{"content", compact(lines)}}}, {"finish_reason", "stop"}};
    return compact(QJsonObject{{"choices", QJsonArray{choice}}}).toStdString();
}

// The base64 PNG the request carries, from the Gemini or the chat-completions body.
QByteArray sent_image(const QString &engine, const QJsonObject &body) {
    // With an image the request has exactly two parts, the text and then the picture. Any other
    // shape gives an empty array, which the caller reads as "no image sent".
    if (engine == "Gemini API") {
        const QJsonArray parts = body["contents"][0]["parts"].toArray();
        if (parts.size() != 2 || body["contents"][0]["parts"][1]["inline_data"]["mime_type"] != "image/png") return {};
        return QByteArray::fromBase64(body["contents"][0]["parts"][1]["inline_data"]["data"].toString().toLatin1());
    }
    // The second message holds the page. Its content is a plain string without an image and an
    // array of typed items with one.
    const QJsonValue content = body["messages"][1]["content"];
    if (!content.isArray() || content[1]["type"] != "image_url") return {};
    const QString url = content[1]["image_url"]["url"].toString();
    // The picture is sent as a data URL, so this prefix has to be cut off before the base64 is
    // decoded.
    const QString prefix = "data:image/png;base64,";
    return url.startsWith(prefix) ? QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()) : QByteArray();
}

} // namespace

// Each case scripts the service's replies and fixes the status, the number of requests and the
// waits between them. With one 500 reply Gemini is asked three times and waits 1 and then 2
// seconds, with no wait after the last attempt, whereas a 429 is reported after a single request.
TEST_F(ProofreadServices, ServicesRepliesWithAndWithoutThePageImage) {
    const QString pdf = dir.filePath("book.pdf");
    eklo::book::testing::write_pdf(pdf, {QSizeF(200, 100)});
    host->pdf = pdf;
    const std::string gemini_ok = gemini_reply(RIGHT), chat_ok = chat_reply(RIGHT);
    const struct {
        const char *engine;
        std::vector<std::pair<int, std::string>> replies;
        bool image;
        const char *status;
        size_t requests;
        QList<double> waits;
    } cases[] = {
        {"Gemini API", {{200, gemini_ok}}, true, ONE_CHANGE, 1, {}},
        {"Agent API", {{200, chat_ok}}, true, ONE_CHANGE, 1, {}},
        {"Gemini API", {{200, gemini_ok}}, false, ONE_CHANGE, 1, {}},
        {"Agent API", {{200, chat_ok}}, false, ONE_CHANGE, 1, {}},
        {"Gemini API",
         {{429, "{}"}},
         false,
         "Gemini: quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic processing will wait before "
         "retrying.",
         1,
         {}},
        {"Agent API",
         {{429, "{}"}},
         false,
         "Agent API: quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic processing will wait "
         "before retrying.",
         1,
         {}},
        // Gemini asks a failing service three times, backing off between; the chat service once.
        {"Gemini API", {{500, "{}"}}, false, "Gemini: request failed (HTTP 500).", 3, {1, 2}},
        {"Agent API", {{500, "{}"}}, false, "Editor agent request failed (HTTP 500).", 1, {}},
        {"Gemini API", {{500, "{}"}, {200, gemini_ok}}, false, ONE_CHANGE, 2, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            QString("%1, first reply %2, image %3").arg(c.engine).arg(c.replies[0].first).arg(c.image).toStdString());
        const bool gemini = QString(c.engine) == "Gemini API";
        // A new server for each case, so its recorded requests start from nothing. The path
        // pattern depends on the engine because the two services are called at different
        // addresses.
        eklo::testing::ReplayServer fake(gemini ? "/v1beta/models/.*" : "/v1/chat/completions");
        fake.replies = c.replies;
        qputenv("EKLO_GEMINI_URL", fake.server.url("/v1beta").toUtf8());
        qputenv("GEMINI_API_KEY", "gemini-key");
        qputenv("EKLO_TRANSLATOR_AGENT_KEY", "agent-key");
        settings->set("proofread_endpoint", fake.server.url("/v1"));
        ProofreadDialog &w = open(c.engine);
        auto waits = std::make_shared<QList<double>>();
        // Wraps the window's own maker, so the real agent is built and only its hooks are
        // replaced. The old maker is copied into the capture before the assignment; calling
        // w.agent_maker from inside would call this function again without end.
        w.agent_maker = [made = w.agent_maker, ca = fake.server.ca_file(),
                         waits](const QString &engine, const QString &model, std::shared_ptr<StopEvent> stop) {
            std::unique_ptr<EditorAgent> agent = made(engine, model, std::move(stop));
            // The loopback server has its own certificate authority, which the agent must be told
            // about for the HTTPS connection to be accepted.
            agent->hooks.ca_bundle = ca;
            // Records the back-off instead of sleeping, so a case with waits of 1 and 2 seconds
            // takes no real time. It still returns the state of the stop event.
            agent->hooks.wait = [waits](const StopEvent &s, double seconds) {
                waits->append(seconds); // written by the worker, read after it was joined
                return s.is_set();
            };
            return agent;
        };
        // Set before the run, and to false as well, so each case decides for itself whether the
        // page image goes along.
        w.use_pdf->setChecked(c.image);
        run(w);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(fake.bodies.size(), c.requests);
        EXPECT_EQ(*waits, c.waits);
        if (!fake.bodies.empty()) {
            const QByteArray png = sent_image(c.engine, fake.body(0));
            // Works in both directions: with the box ticked the data must begin with the PNG
            // signature, and without it the helper returns nothing, so the signature must be
            // missing.
            EXPECT_EQ(png.startsWith("\x89PNG\r\n\x1a\n"), c.image);
        }
        const auto requests = fake.server.requests();
        if (!requests.empty()) {
            // Each service takes its key in a different header, the chat service behind "Bearer ".
            // Both variables are set in every case, so a mixed-up key would show here.
            EXPECT_EQ(gemini ? requests[0].header("x-goog-api-key") : requests[0].header("Authorization"),
                      gemini ? "gemini-key" : "Bearer agent-key");
        }
        expect_nothing_applied();
        w.close_button->click();
    }
}
