/*
 * Runs the two command-line translation agents against small fake client scripts and checks what
 * reaches the child process and what comes back. The fixture writes the scripts into one folder,
 * and the tests read the records found there afterwards: arguments, standard input, environment,
 * process id. Environment variables choose how a fake behaves, so the login variables must be set
 * before an agent is built, because its constructor performs the sign-in check, while a scenario
 * is set before the call it should affect. After many of the calls, shared checks confirm that the
 * temporary folder, the child and its helper are gone.
 */
#include "eklo_book/editor/translator/translator_claude_cli.h"
#include "eklo_book/editor/translator/translator_cli_child.h"
#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/fake_agents.h"
#include "eklo_recognition/codex_cli_recognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace eklo::book::translator {
namespace {

using eklo::testing::fake_agents::CLAUDE;
using eklo::testing::fake_agents::CODEX;

// Gives a test fresh scripts, an empty temporary root and a known environment. The variables
// belong to the whole test process, and the children see them by inheritance.
class CliAgents : public ::testing::Test {
protected:
    void SetUp() override {
        claude = write_script("claude", CLAUDE);
        codex = write_script("codex", CODEX);
        qputenv("ANTHROPIC_API_KEY", "sk-secret");
        // Qt takes its temporary root from TMPDIR on Unix, so folders made by an agent land in
        // `tmp`, where expect_clean() can find one that was left behind.
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void TearDown() override {
        // Without this a scenario or login state set by one test would still steer the fakes in
        // the next one.
        for (const char *name : {"ANTHROPIC_API_KEY", "TMPDIR", "FAKE_SCENARIO", "FAKE_LOGIN", "FAKE_SIGNED_OUT"})
            qunsetenv(name);
    }
    // Writing under an existing name replaces that script, which lets a test swap a client's
    // behaviour while the path held in `claude` or `codex` stays the same.
    QString write_script(const QString &name, const char *text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing flushes the buffered text, so the script is complete on disk before anything
        // runs it.
        f.close();
        // A newly created file has no execute bit, and the system would refuse to start it as a
        // program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A record that was not written reads as empty, the same as an empty record. Tests that need
    // to tell the two apart compare with a definite word such as "unset".
    QByteArray file(const QString &name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The record ends each argument with NUL, since arguments may hold spaces or line breaks. For
    // example "--tools\0\0" splits into "--tools", "" and a final "", and dropping the last leaves
    // the real empty argument in place.
    QStringList args() const {
        QStringList out;
        for (const QByteArray &a : file("args.bin").split('\0')) out << QString::fromUtf8(a);
        out.removeLast(); // after the last NUL
        return out;
    }
    // No temporary folder of a call is left, the child is gone, and so is any helper it started.
    void expect_clean() const {
        // Just directories count here; loose files directly under the temporary root do not fail
        // the check.
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        const pid_t pid = file("pid.txt").trimmed().toInt();
        // A missing record converts to 0, and kill(0, 0) would address the test's own process
        // group and succeed, so the id must be positive before it is used.
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing and just asks whether the process exists. An exited child that
        // nobody has waited for still exists, so ESRCH also proves that the agent reaped it.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        const QByteArray helper = file("helper.txt").trimmed();
        if (helper.isEmpty()) return;
        // Removes the record so that a later check in the same test does not look at a helper from
        // an earlier call.
        QFile::remove(dir.filePath("helper.txt"));
        QElapsedTimer clock;
        // The helper is not a direct child of the test, so its end cannot be waited for. Polling
        // for up to two seconds allows the system time to finish it.
        clock.start();
        while (running(helper) && clock.elapsed() < 2000) QThread::msleep(10);
        EXPECT_FALSE(running(helper)) << "the client's helper " << helper.toStdString() << " outlived the call";
    }
    // Neither gone nor a zombie waiting to be reaped by its new parent.
    static bool running(const QByteArray &pid) {
        // The line looks like "123 (sh) S 1 ...", with the state letter two characters after the
        // closing parenthesis. The last parenthesis is searched for because the process name may
        // itself contain parentheses or spaces.
        QFile stat("/proc/" + QString::fromLatin1(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    }
    // Stays in force until the next call of this method or the end of the test, so later calls in
    // a test inherit it.
    static void scenario(const char *name) { qputenv("FAKE_SCENARIO", name); }

    // Scripts and records live in `dir`, apart from `tmp`, which is inspected for leftovers.
    QTemporaryDir dir, tmp;
    QString claude, codex;
    // Quotes, a line break and a command substitution would be altered if the text passed through
    // a shell; the tests expect it back unchanged.
    const QString instruction = QStringLiteral("Translate \"this\"\nexactly; $(touch pwned) 'q'");
    // Mixes Cyrillic, a character outside the 16-bit range and escaped quotes, so a lossy
    // conversion on the way to the child would show.
    const QString data = QStringLiteral(R"({"text": "Чёрные ходят ✓ 𝄞 \"в угол\"\nдальше"})");
};

TEST_F(CliAgents, ClaudeCallSendsThePromptAsDataWithoutTheApiKey) {
    // The blanks around the model name must be trimmed. The second value in the braces is the
    // call's time limit in seconds.
    ClaudeCliAgent agent(QStringLiteral(" sonnet "), {}, {claude, 20});
    // Read before any call, so this record comes from the sign-in check in the constructor.
    // SetUp() gave the parent a key, and the child must not see it.
    EXPECT_EQ(file("auth_env.txt"), "unset");
    EXPECT_EQ(agent.model, "sonnet");
    EXPECT_EQ(agent.call(instruction, data), QStringLiteral("Відповідь"));
    EXPECT_EQ(file("call_env.txt"), "unset");
    EXPECT_EQ(QString::fromUtf8(file("stdin.txt")), instruction + "\n\nInput JSON:\n" + data);
    // The whole list is compared in order, with the empty strings after "--tools" and
    // "--setting-sources" kept as arguments of their own.
    const QStringList expected{"-p",
                               "--output-format",
                               "json",
                               "--json-schema",
                               R"({"type": "object", "additionalProperties": false, "required": ["response"], )"
                               R"("properties": {"response": {"type": "string"}}})",
                               "--system-prompt",
                               SYSTEM_PROMPT,
                               "--tools",
                               "",
                               "--no-session-persistence",
                               "--setting-sources",
                               "",
                               "--strict-mcp-config",
                               "--disable-slash-commands",
                               "--model",
                               "sonnet"};
    EXPECT_EQ(args(), expected);
    EXPECT_TRUE(QString::fromUtf8(file("cwd.txt")).contains("eklo_claude_translation_"));
    expect_clean();

    // With no model given, the agent shows a descriptive name, but that name must not be sent as a
    // "--model" argument.
    ClaudeCliAgent default_model({}, {}, {claude, 20});
    EXPECT_EQ(default_model.model, "Claude CLI default");
    default_model.call(instruction, data);
    EXPECT_FALSE(args().contains("--model"));
}

TEST_F(CliAgents, ClaudeImageCallStreamsOneAsciiLine) {
    const QString image = dir.filePath("board.png");
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first byte is not valid UTF-8, so the image survives in JSON just as base64: these four
    // bytes become "iVBORw==".
    f.write("\x89PNG");
    f.close();
    ClaudeCliAgent agent({}, {}, {claude, 20});
    EXPECT_EQ(agent.call(instruction, data, image), QStringLiteral("Відповідь"));
    const QStringList a = args();
    EXPECT_EQ(a.mid(1, 5),
              (QStringList{"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"}));
    const QByteArray line = file("stdin.txt");
    ASSERT_TRUE(line.endsWith('\n'));
    // The input is one JSON message per line. The instruction contains a line break, which has to
    // arrive escaped or it would cut the message in two.
    EXPECT_EQ(line.count('\n'), 1);
    // Bytes from 0x80 up are negative as signed char. The explicit cast keeps the test meaningful
    // on platforms where plain char is unsigned.
    for (char c : line) EXPECT_GE(static_cast<signed char>(c), 0);
    const QJsonObject message = QJsonDocument::fromJson(line).object()["message"].toObject();
    const QJsonArray content = message["content"].toArray();
    EXPECT_EQ(content[0]["source"]["data"].toString(), QString::fromLatin1(QByteArray("\x89PNG").toBase64()));
    EXPECT_EQ(content[1]["text"].toString(), instruction + "\n\nInput JSON:\n" + data);
}

TEST_F(CliAgents, ClaudeFailuresSayWhatTheClientSaid) {
    struct Case {
        const char *scenario;
        QString message;
    };
    // One agent serves all the cases, which also shows that a failed call leaves it usable for the
    // next.
    ClaudeCliAgent agent({}, {}, {claude, 20});
    // The message falls back step by step: the client's own words where it gave some, the exit
    // code when it was silent, and the raw output when no result was found in it.
    for (const Case &c :
         {Case{"is_error", "Claude CLI failed: usage limit reached"}, Case{"exit", "Claude CLI failed: boom"},
          Case{"silent", "Claude CLI failed: exit 4"}, Case{"noresult", "Claude CLI failed: {\"type\":\"assistant\"}"},
          Case{"blank", "Claude CLI returned an empty result."}}) {
        scenario(c.scenario);
        try {
            agent.call(instruction, data);
            // Reached when the call returned normally; it records the failure and lets the loop go
            // on with the next scenario.
            ADD_FAILURE() << c.scenario;
        } catch (const core::RuntimeError &e) {
            EXPECT_EQ(e.message(), c.message) << c.scenario;
        }
        expect_clean();
    }
}

TEST_F(CliAgents, ClaudeSignInIsCheckedAtConstruction) {
    // Three different bad outcomes of the check must lead to the same advice for the user.
    for (const char *login : {"out", "bad", "fail"}) {
        qputenv("FAKE_LOGIN", login);
        try {
            ClaudeCliAgent agent({}, {}, {claude, 20});
            ADD_FAILURE() << login;
        } catch (const core::RuntimeError &e) {
            EXPECT_EQ(e.message(),
                      "Claude CLI is not signed in. Run 'claude auth login' once with your Claude account.");
        }
    }
}

TEST_F(CliAgents, ASignInCheckPastItsTimeOutIsStoppedAndTheAgentIsNotBuilt) {
    qputenv("FAKE_LOGIN", "hang");
    CliAgentOptions options{claude, 20};
    // The sign-in check has its own limit, separate from the 20 seconds for a call; the message
    // below must name 1s.
    options.sign_in_timeout = 1;
    try {
        ClaudeCliAgent agent({}, {}, options);
        ADD_FAILURE();
    } catch (const core::TimeoutError &e) {
        EXPECT_EQ(e.message(), "Claude CLI sign-in check exceeded 1s.");
    }
    // The constructor threw, so no agent object exists to clean up later; the check itself must
    // have ended its child.
    expect_clean();
}

TEST_F(CliAgents, ACallPastItsTimeOutIsStoppedEvenWhenItIgnoresTermination) {
    ClaudeCliAgent agent({}, {}, {claude, 1});
    // One case is merely slow, the other does not give way to a polite request to end, so stopping
    // it takes a forced kill. Both must report the same timeout.
    for (const char *name : {"slow", "stubborn"}) {
        scenario(name);
        try {
            agent.call(instruction, data);
            ADD_FAILURE() << name;
        } catch (const core::TimeoutError &e) {
            EXPECT_EQ(e.message(), "Claude CLI request exceeded 1s.");
            EXPECT_STREQ(e.kind(), "TimeoutError");
        }
        expect_clean();
    }
    CodexCliAgent codex_agent({}, {}, {codex, 1});
    scenario("slow");
    EXPECT_THROW(
        {
            try {
                codex_agent.call(instruction, data);
            } catch (const core::TimeoutError &e) {
                EXPECT_EQ(e.message(), "Codex translation exceeded 1s.");
                // The message is checked inside and the exception thrown again, so that
                // EXPECT_THROW can still check its type.
                throw;
            }
        },
        core::TimeoutError);
    expect_clean();
}

TEST_F(CliAgents, AStopBeforeTheCallStartsNoChild) {
    auto stop = std::make_shared<StopEvent>();
    ClaudeCliAgent agent({}, stop, {claude, 20});
    int paced = 0;
    // Counts how often a call gets as far as the pacing hook. One normal call and one stopped call
    // must leave it at 1.
    agent.hooks.request_pacer = [&paced] { ++paced; };
    agent.call(instruction, data);
    stop->set();
    EXPECT_THROW(agent.call(instruction, data), Cancelled);
    // One line in the record means one started call, so the stopped one launched no child.
    EXPECT_EQ(file("calls.txt"), "x\n");
    EXPECT_EQ(paced, 1);
    // Building an agent succeeds although the stop is already set; the call is what raises
    // Cancelled.
    CodexCliAgent codex_agent({}, stop, {codex, 20});
    EXPECT_THROW(codex_agent.call(instruction, data), Cancelled);
}

TEST_F(CliAgents, AClientThatCannotStartPassesTheSystemErrorAndLeavesNoFolder) {
    // Both agents are built while their scripts still run, since a broken client would already
    // fail the check in the constructor.
    ClaudeCliAgent claude_agent({}, {}, {claude, 20});
    CodexCliAgent codex_agent({}, {}, {codex, 20});
    for (const QString &program : {claude, codex}) {
        SCOPED_TRACE(program.toStdString());
        // Takes the execute bit away but leaves the file, giving a different system error from the
        // missing file tested next.
        QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_THROW(program == claude ? claude_agent.call(instruction, data) : codex_agent.call(instruction, data),
                     core::OSError);
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QFile::remove(program);
        EXPECT_THROW(program == claude ? claude_agent.call(instruction, data) : codex_agent.call(instruction, data),
                     core::FileNotFoundError);
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_THROW(ClaudeCliAgent({}, {}, {claude, 20}), core::FileNotFoundError) << "the sign-in check cannot start";
}

TEST_F(CliAgents, FindingTheClaudeClient) {
    // These two belong to the whole process and TearDown() does not handle them, so the old values
    // are put back at the end.
    const QByteArray saved_path = qgetenv("PATH"), saved_home = qgetenv("HOME");
    // Blanks and quotes around the path, as a user might type them, must be stripped.
    qputenv("EKLO_CLAUDE_CLI", ("  \"" + claude + "\"  ").toUtf8());
    EXPECT_EQ(find_claude_executable(), claude);
    // An override that leads nowhere is an error; the search must not quietly go on to PATH.
    qputenv("EKLO_CLAUDE_CLI", dir.filePath("nothing").toUtf8());
    try {
        find_claude_executable();
        ADD_FAILURE();
    } catch (const core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "EKLO_CLAUDE_CLI does not point to a file: " + dir.filePath("nothing"));
    }
    qunsetenv("EKLO_CLAUDE_CLI");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("PATH", home.path().toUtf8());
    EXPECT_THROW(find_claude_executable(), core::RuntimeError);
    ASSERT_TRUE(QDir(home.path()).mkpath(".local/bin"));
    // QFile::copy carries the permissions along, so the copy is executable too. PATH names the
    // home folder itself, not ".local/bin", so finding the copy proves a separate lookup.
    ASSERT_TRUE(QFile::copy(claude, home.filePath(".local/bin/claude")));
    EXPECT_EQ(find_claude_executable(), home.filePath(".local/bin/claude"));
    // Both places now hold a client, and the one on PATH must win over the one in the home folder.
    qputenv("PATH", dir.path().toUtf8());
    EXPECT_EQ(find_claude_executable(), claude);
    qputenv("PATH", saved_path);
    qputenv("HOME", saved_home);
}

TEST_F(CliAgents, CodexCallReadsTheAnswerFileAndSeesTheWholeEnvironment) {
    CodexCliAgent agent(QStringLiteral("gpt-5.4"), {}, {codex, 20});
    EXPECT_EQ(agent.model, "gpt-5.4");
    const QString image = QStringLiteral("board.png");
    EXPECT_EQ(agent.call(instruction, data, image), QStringLiteral("Відповідь"));
    // Unlike the other client, this one receives the key from the parent's environment.
    EXPECT_EQ(file("call_env.txt"), "sk-secret");
    const QString prompt = QString::fromUtf8(file("stdin.txt"));
    EXPECT_TRUE(prompt.startsWith("You are the Eklo book translator. "));
    EXPECT_TRUE(prompt.endsWith(".\n\n" + instruction + "\n\nInput JSON:\n" + data));
    const QStringList a = args();
    // Fatal on purpose: the fixed positions read below would be out of range in a shorter list.
    ASSERT_EQ(a.size(), 17);
    EXPECT_EQ(a[10], "-C");
    EXPECT_EQ(a.mid(0, 7), (QStringList{"exec", "--ephemeral", "--ignore-user-config", "--skip-git-repo-check",
                                        "--sandbox", "read-only", "--output-schema"}));
    const QString folder = a[11];
    EXPECT_TRUE(folder.contains("eklo_codex_translation_"));
    // The schema and the answer file share the folder given after "-C", so one removal cleans up
    // both.
    EXPECT_EQ(a[7], folder + "/response.schema.json");
    EXPECT_EQ(a[8], "--output-last-message");
    EXPECT_EQ(a[9], folder + "/response.json");
    // The client works in another folder, where a relative image path would not resolve, so it
    // must arrive absolute.
    EXPECT_EQ(a.mid(12), (QStringList{"--model", "gpt-5.4", "--image", QDir::current().absoluteFilePath(image), "-"}));
    // Compares the copy kept by the fake, as the original disappears with the call's folder.
    EXPECT_EQ(QString::fromUtf8(file("schema_seen.json")), response_schema_text());
    expect_clean();
}

TEST_F(CliAgents, CodexFailuresAndSignIn) {
    struct Case {
        const char *scenario;
        QString message;
    };
    CodexCliAgent agent({}, {}, {codex, 20});
    EXPECT_EQ(agent.model, "Codex CLI default");
    // Unreadable JSON and JSON of the wrong shape share one message; a missing answer and a blank
    // one have their own.
    for (const Case &c :
         {Case{"exit", "Codex CLI failed: model refused"}, Case{"none", "Codex CLI returned no translation result."},
          Case{"bad", "Codex CLI returned an invalid translation result."},
          Case{"list", "Codex CLI returned an invalid translation result."},
          Case{"blank", "Codex CLI returned an empty translation result."}}) {
        scenario(c.scenario);
        try {
            agent.call(instruction, data);
            ADD_FAILURE() << c.scenario;
        } catch (const core::RuntimeError &e) {
            EXPECT_EQ(e.message(), c.message) << c.scenario;
        }
        expect_clean();
    }
    // Set after the loop because it affects the constructor's check, not the agent already built.
    qputenv("FAKE_SIGNED_OUT", "1");
    EXPECT_THROW(CodexCliAgent({}, {}, {codex, 20}), core::RuntimeError);
}

TEST_F(CliAgents, EditorialOperationsWorkOverAClient) {
    // The shared operations parse the client's answer as they parse an HTTP agent's.
    write_script("claude", R"SH(#!/bin/sh
if [ "$1" = auth ]; then echo '{"loggedIn": true}'; exit 0; fi
cat > /dev/null
echo '{"type":"result","is_error":false,"structured_output":{"response":"[\"Чорні\", \"ходять\"]"}}'
)SH");
    // Built after the script is replaced, so the check meets its "auth" branch. The script's
    // response is a string that itself holds a JSON array, so the answer is parsed a second time.
    ClaudeCliAgent agent({}, {}, {claude, 20});
    const QJsonArray answer = agent.call_json(QStringLiteral("List"), QStringLiteral("{}"), 2);
    EXPECT_EQ(answer, (QJsonArray{"Чорні", "ходять"}));
}

} // namespace
} // namespace eklo::book::translator
