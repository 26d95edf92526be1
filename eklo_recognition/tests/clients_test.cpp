// The vision-language clients against a loopback fake of the chat-completions service, and the
// Codex path against a fake agent program.
#include "eklo_recognition/codex_cli_recognizer.h"
#include "eklo_recognition/diagram_to_sgf.h"
#include "test_support.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/chat_completions_fake.h"
#include "eklo_core/testing/fake_agents.h"
#include "eklo_core/testing/http_test_server.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <httplib.h>
#include <optional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>

using namespace eklo::recognition;

namespace {

// One constant serves three ends: SetUp puts it in the environment, the fake is built with it, and
// the refusal test searches error messages for it.
const char *KEY = "sk-test-secret-0123";
// Both fixtures answer with this diagram. It holds two stones, two moves, one mark and one label,
// and the counts and the SGF string in the tests below are taken from it, so a change here has to
// be carried into them.
const std::string GOOD =
    R"({"stones":[{"x":"D","y":4,"color":"B"},{"x":"Q","y":16,"color":"W"}],"moves":[{"x":"C","y":3,"number":1,"color":"B"},{"x":"D","y":3,"number":2,"color":"W"}],"marks":[{"x":"D","y":4,"type":"triangle"}],"labels":[{"x":"E","y":5,"text":"A"}]})";

std::string completion(const std::string &content) {
    return eklo::testing::chat_completion(QString::fromStdString(content));
}

class ChatService : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("OPENROUTER_API_KEY", KEY);
        image_path = dir.filePath("crop.png");
        QFile f(image_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG fake image bytes");
    }
    void TearDown() override { qunsetenv("OPENROUTER_API_KEY"); }

    // Answers in turn with the replies given (status, content); checks each request first.
    void serve(const std::vector<std::pair<int, std::string>> &replies) {
        // A 200 content is wrapped in the service's completion envelope; the content of any other
        // status goes out as the bare body, as an error would.
        for (const auto &[status, content] : replies)
            fake.replies.emplace_back(status, status == 200 ? completion(content) : content);
    }

    // The short backoff keeps tests that do retry fast. The URL comes from the fixture's own fake,
    // so replies have to be queued with serve() before the recogniser is used.
    DiagramRecognizer recognizer() {
        DiagramRecognizer r("vision-1", fake.server.url("/v1"));
        r.timeout = 5;
        r.backoff_seconds = 0.05;
        return r;
    }

    QTemporaryDir dir;
    QString image_path;
    // The expected data URL is the base64 of the very bytes SetUp writes to crop.png; the two
    // literals must stay equal.
    eklo::testing::ChatCompletionsFake fake{
        KEY, "vision-1", "data:image/png;base64," + QByteArray("\x89PNG fake image bytes").toBase64().toStdString()};
};

TEST_F(ChatService, GoodAndFencedAnswersBecomeDiagramsAndSgf) {
    serve({{200, GOOD}, {200, "Here it is:\n```json\n" + GOOD + "\n```"}});
    DiagramRecognizer r = recognizer();
    const DiagramData d = r.analyze_diagram(image_path);
    EXPECT_EQ(d.stones.size(), 2);
    const DiagramData fenced = r.analyze_diagram(image_path);
    EXPECT_EQ(fenced.to_json(), d.to_json());
    // SGF counts rows from the top and board letters skip I. D4 is column 4 and row 19 - 4 = 15
    // counted from 0, hence "dp"; Q16 is column 16 and row 3, hence "pd".
    EXPECT_EQ(r.to_sgf(d, {{"comment", "Recognized by Eklo LLM"}}),
              "(;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]C[Recognized by Eklo LLM]AB[dp]AW[pd]TR[dp]LB[eo:A];B[cq];W[dq])");
}

TEST_F(ChatService, RefusalsAndBrokenAnswersAreErrorsWithoutTheKey) {
    struct Case {
        int status;
        std::string body;
        const char *message;
    };
    // The second body is valid JSON but an array, so parsing alone is not enough to accept an
    // answer. The third is a refusal by status, whose message has to name the 401.
    for (const Case &c :
         {Case{200, "I see a board but cannot say.", "not a JSON object"}, Case{200, "[1, 2]", "not a JSON object"},
          Case{401, R"({"error":"invalid key"})", "answered 401"}}) {
        // Each case gets a server of its own that repeats one answer however often it is asked,
        // where the fixture's fake works through a queue.
        eklo::testing::HttpTestServer local;
        local.server().Post("/v1/chat/completions", [&](const httplib::Request &, httplib::Response &res) {
            res.status = c.status;
            res.set_content(c.status == 200 ? completion(c.body) : c.body, "application/json");
        });
        DiagramRecognizer r("vision-1", local.url("/v1"));
        r.timeout = 5;
        try {
            r.analyze_diagram(image_path);
            ADD_FAILURE() << c.message;
        } catch (const eklo::core::RuntimeError &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(KEY));
        }
    }
}

TEST_F(ChatService, BusyAndFailingServiceIsRetriedWithBackoff) {
    // Two failures come before the good answer, so the recogniser's default number of retries has
    // to be at least two for this to pass.
    serve({{429, "slow down"}, {503, "unavailable"}, {200, GOOD}});
    DiagramRecognizer r = recognizer();
    EXPECT_EQ(r.analyze_diagram(image_path).moves.size(), 2);
    EXPECT_EQ(fake.calls.load(), 3u);
    EXPECT_EQ(fake.refused.load(), 0);
    eklo::testing::HttpTestServer down;
    // Atomic because the handler counts on a server thread while the test's thread is blocked in
    // analyze_diagram.
    std::atomic<int> hits{0};
    down.server().Post("/v1/chat/completions", [&](const httplib::Request &, httplib::Response &res) {
        ++hits;
        res.status = 500;
        res.set_content("boom", "text/plain");
    });
    DiagramRecognizer failing("vision-1", down.url("/v1"));
    failing.max_retries = 2;
    failing.backoff_seconds = 0.01;
    EXPECT_THROW(failing.analyze_diagram(image_path), eklo::core::RuntimeError);
    // max_retries counts the repeats after the first request: 1 + 2 = 3.
    EXPECT_EQ(hits.load(), 3);
}

TEST_F(ChatService, MissingKeyFailsBeforeAnyRequestAndSilenceTimesOut) {
    // A good answer is queued so that a request sent without a key would succeed and reach
    // ADD_FAILURE.
    serve({{200, GOOD}});
    qunsetenv("OPENROUTER_API_KEY");
    DiagramRecognizer r = recognizer();
    try {
        r.analyze_diagram(image_path);
        ADD_FAILURE();
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_TRUE(e.message().contains("OPENROUTER_API_KEY"));
    }
    EXPECT_EQ(fake.server.request_count(), 0u);
    EXPECT_EQ(DiagramRecognizer("m", "https://integrate.api.nvidia.com/v1").key_variable(), "NVIDIA_API_KEY");
    // The key is put back because without it the next call would fail before reaching the network,
    // and the time-out would go untested.
    qputenv("OPENROUTER_API_KEY", KEY);
    eklo::testing::SilentTcpServer silent;
    DiagramRecognizer slow("vision-1", silent.url("/v1"));
    slow.timeout = 1;
    EXPECT_THROW(slow.analyze_diagram(image_path), eklo::core::TimeoutError);
}

TEST_F(ChatService, ARetryThatCannotFitInTheCallsLimitIsNotMade) {
    // The queued 200 would make a second request succeed, so a retry shows up as "answered" as
    // well as in the call count.
    serve({{503, "unavailable"}, {200, GOOD}});
    DiagramRecognizer r = recognizer();
    r.timeout = 2;
    r.backoff_seconds = 5; // the first wait alone passes the limit
    try {
        r.analyze_diagram(image_path);
        ADD_FAILURE() << "answered";
    } catch (const eklo::core::TimeoutError &e) {
        EXPECT_EQ(e.message(), "Recognition service answered 503 and no retry fits within 2 s");
    }
    EXPECT_EQ(fake.calls.load(), 1u);
}

TEST_F(ChatService, VariationLabelsComeBackAsAList) {
    serve({{200, R"({"labels":[{"text":"1","x":3,"y":4}]})"}, {200, R"({"note":"nothing"})"}});
    DiagramRecognizer r = recognizer();
    EXPECT_EQ(r.analyze_variation_labels(image_path, {9, 7}, {}, {}, {270, 210}, "digits")["labels"].toArray().size(),
              1);
    // toArray() of a missing value is an empty array too, so this holds whether the result carries
    // an empty list or no "labels" at all.
    EXPECT_TRUE(r.analyze_variation_labels(image_path, {9, 7}, {})["labels"].toArray().isEmpty());
}

// The recogniser's fake agent (eklo_core/testing/fake_agents.h) answering with the diagram.
class CodexAgent : public ::testing::Test {
protected:
    void SetUp() override {
        program = dir.filePath("codex");
        ASSERT_FALSE(eklo::testing::write_program(
                         program, eklo::testing::fake_agents::codex_recognizer(QByteArray::fromStdString(GOOD)))
                         .isEmpty());
        image_path = dir.filePath("crop $(touch pwned); x.png");
        QFile img(image_path);
        ASSERT_TRUE(img.open(QIODevice::WriteOnly));
        img.write("png");
    }
    // Reads back the agent's arguments, one to a line. Empty ones are dropped, which would shift
    // the positions after them; a missing file gives an empty list, which the size check in the
    // fallback test catches.
    QStringList args() {
        QFile f(dir.filePath("args.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
    QString program, image_path;
};

TEST_F(CodexAgent, SignedOutIsAClearError) {
    CodexClient client("m1", {}, program);
    EXPECT_NO_THROW(client.check_login());
    qputenv("FAKE_SIGNED_OUT", "1");
    EXPECT_THROW(client.check_login(), eklo::core::RuntimeError);
    // Cleared before the next check, so that the missing program is the sole reason left for it to
    // fail. The variable belongs to the whole process and would otherwise reach later tests.
    qunsetenv("FAKE_SIGNED_OUT");
    EXPECT_THROW(CodexClient("m1", {}, dir.filePath("missing")).check_login(), eklo::core::RuntimeError);
}

TEST_F(CodexAgent, FindExecutableFollowsTheSettingThenThePath) {
    const QByteArray saved_path = qgetenv("PATH");
    qputenv(CODEX_PROGRAM_ENV.toUtf8().constData(), program.toUtf8());
    EXPECT_EQ(CodexCliJsonClient::find_executable(), program);
    qunsetenv(CODEX_PROGRAM_ENV.toUtf8().constData());
    // With the setting gone and PATH reduced to this one directory, the fake can be found by its
    // file name "codex" alone.
    qputenv("PATH", dir.path().toUtf8());
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QFileInfo(CodexCliJsonClient::find_executable()).canonicalFilePath(),
              QFileInfo(program).canonicalFilePath());
    qputenv("PATH", QDir(dir.path()).filePath("none").toUtf8());
    EXPECT_THROW(CodexCliJsonClient::find_executable(), eklo::core::RuntimeError);
    qputenv("PATH", saved_path);
}

TEST_F(CodexAgent, FirstModelFailingHandsOverToTheFallback) {
    // The fake exits with code 3 for the model "broken", which starts the second run with the
    // fallback model.
    CodexDiagramRecognizer r("broken", "gpt-5.4", program);
    const DiagramData d = r.analyze_diagram(image_path);
    EXPECT_EQ(d.stones.size(), 2);
    EXPECT_EQ(r.codex_client->last_model, "gpt-5.4");
    EXPECT_TRUE(r.codex_client->last_fallback_reason.contains("exited with code 3"));
    // The image path reached the agent as one argument, untouched by any shell.
    const QStringList a = args();
    ASSERT_GE(a.size(), 6);
    EXPECT_EQ(a.mid(0, 5), QStringList({"exec", "--model", "gpt-5.4", "--image", image_path}));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    CodexDiagramRecognizer alone("broken", {}, program);
    // With an empty fallback there is no second run, and the first model's failure reaches the
    // caller.
    EXPECT_THROW(alone.analyze_diagram(image_path), eklo::core::RuntimeError);
    EXPECT_EQ(create_codex_diagram_recognizer("m", "gpt-5.4")->codex_client->fallback_model, "gpt-5.4");
}

// An abandoned run ends its agent and what the agent started, at once rather than at its time-out.
TEST_F(CodexAgent, AnAbandonedRunEndsItsAgent) {
    CodexClient client("hang", {}, program);
    // Far longer than the test should take, so that the time-out cannot be what ends the run.
    client.timeout = 600;
    // Written by the run thread and read after join(), which orders the two without a lock. It
    // stays empty if run returns without an error.
    std::optional<QString> error;
    std::thread run([&] {
        try {
            client.run("prompt", image_path);
        } catch (const eklo::core::RuntimeError &e) {
            error = e.message();
        }
    });
    // Gives 0 while the file is missing, empty or not yet a number, so the caller can poll it.
    const auto pid_of = [&](const char *name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    };
    while (pid_of("pid") == 0) std::this_thread::yield();
    // The child's number is read once, as soon as the agent's appears, so the fake has to have
    // written it by then.
    const qint64 agent = pid_of("pid"), child = pid_of("child");
    *client.abandon = true;
    run.join();
    EXPECT_EQ(error, QString("Codex call abandoned"));
    // Gone or only waiting to be reaped; the agent was reaped by its client before run returned.
    const auto running = [](qint64 pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        // Signal 0 delivers nothing and just asks whether the process exists; a zombie still does,
        // hence the look at its state below.
        if (::kill(pid_t(pid), 0) != 0 || !stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        // The state letter follows the program name in parentheses, which may itself hold spaces
        // or ')', so the last ')' is sought. In "4711 (sh) Z 1" it is at 8, and 8 + 2 = 10 is the
        // Z.
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    EXPECT_FALSE(running(agent));
    while (running(child)) std::this_thread::yield(); // SIGKILL went to the whole group
}

} // namespace
