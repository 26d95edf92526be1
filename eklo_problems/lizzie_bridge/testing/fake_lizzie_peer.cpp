// The fake Lizzie behind the fake `java` (fake_lizzie.h): arguments are its folder, then Lizzie's
// command line ("-jar", the program file, "--eklo-bridge", "host:port", "--eklo-token", the token).
#include "eklo_problems/lizzie_bridge/testing/bridge_test_client.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <thread>

using eklo::problems::lizzie::testing::BridgeTestClient;
using eklo::problems::lizzie::testing::Clock;
using eklo::problems::lizzie::testing::frame_length;
using eklo::problems::lizzie::testing::frame_of;
using namespace std::chrono_literals;

namespace {

// The search starts at index 2 because argv[1] is the folder and no part of Lizzie's command line.
// An option that is the last word has no value after it, and like an absent one it gives a null
// string.
QString argument_after(int argc, char **argv, const char *option) {
    for (int i = 2; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], option) == 0) return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

// Each value is serialised inside a one-key object, since a QJsonDocument holds only an object or
// an array, and then cut out again. {"v":"ab"} is 10 bytes: dropping the 5 before the value and
// the closing brace leaves "ab" with its quotes and escapes, which replaces the quoted placeholder
// as it stands.
QByteArray with_fields_of(QByteArray line, const QJsonObject &received) {
    for (const char *field : {"session_id", "base_hash", "sgf"}) {
        const QByteArray value = QJsonDocument(QJsonObject{{"v", received.value(field)}})
                                     .toJson(QJsonDocument::Compact);
        line.replace("\"@" + QByteArray(field) + "\"", value.mid(5, value.size() - 6));
    }
    return line;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QByteArray scenario = qgetenv("FAKE_LIZZIE");
    if (scenario == "exit") return 0;
    // The wait is bounded: after 60 s without the file the program goes on and connects all the
    // same.
    if (!qEnvironmentVariableIsEmpty("FAKE_LIZZIE_WAIT")) {
        const Clock::time_point until = Clock::now() + 60s;
        while (!QFile::exists(folder.filePath("go")) && Clock::now() < until) std::this_thread::sleep_for(5ms);
    }
    const QString bridge = argument_after(argc, argv, "--eklo-bridge");
    const QString token = argument_after(argc, argv, "--eklo-token");
    // The last colon separates the port, so a host that has colons itself stays whole.
    const qsizetype colon = bridge.lastIndexOf(':');
    // A function and not a fixed time, so that each wait gets 60 s from its own start.
    const auto bound = [] { return Clock::now() + 60s; };
    try {
        BridgeTestClient client(bridge.left(colon), bridge.mid(colon + 1).toInt());
        // Here and below, exit code 0 means that the server closed the connection, and 1 that the
        // time ran out first.
        if (scenario == "no_hello") return client.closed_by_server(bound()) ? 0 : 1;
        if (scenario == "wrong_token") client.hello(token + "x");
        else if (scenario == "no_token") client.send(QJsonObject{{"type", "hello"}});
        else if (scenario == "huge_hello") client.send_raw(frame_length(67108864) + "{");
        else client.hello(token);
        if (scenario == "wrong_token" || scenario == "no_token" || scenario == "huge_hello")
            return client.closed_by_server(bound()) ? 0 : 1;
        if (scenario == "drop") return 0;
        if (scenario == "zero_frame") {
            client.send_raw(frame_length(0));
            return client.closed_by_server(bound()) ? 0 : 1;
        }
        // An empty variable counts as unset. A value that is no number gives 0, so that no frame
        // is read and `last` stays empty.
        const int expected = qEnvironmentVariableIsEmpty("FAKE_LIZZIE_EXPECT")
                                 ? 1
                                 : qEnvironmentVariableIntValue("FAKE_LIZZIE_EXPECT");
        QJsonObject last;
        for (int n = 1; n <= expected; ++n) {
            const auto body = client.read_body(bound());
            if (!body) return 1;
            // The bytes go to disk as they came, before they are parsed, so a body that is not
            // JSON can still be looked at.
            QFile out(folder.filePath(QStringLiteral("received%1.json").arg(n)));
            if (!out.open(QIODevice::WriteOnly) || out.write(*body) != body->size()) return 1;
            last = QJsonDocument::fromJson(*body).object();
        }
        if (scenario == "silent") return client.closed_by_server(bound()) ? 0 : 1;
        QFile replies(folder.filePath("replies.jsonl"));
        if (replies.open(QIODevice::ReadOnly)) {
            // Blank lines are skipped, among them the empty piece that split() gives after a final
            // newline.
            for (const QByteArray &line : replies.readAll().split('\n'))
                if (!line.trimmed().isEmpty()) client.send_raw(frame_of(with_fields_of(line.trimmed(), last)));
        }
        if (scenario == "huge_frame") {
            // The head is 28 bytes and the tail 2, so 67108834 letters bring the body to exactly
            // 67108864 bytes. The length prefix is not counted.
            const QByteArray head = R"({"type":"status","message":")";
            const QByteArray tail = R"("})";
            client.send_raw(frame_of(head + QByteArray(67108864 - head.size() - tail.size(), 'x') + tail));
        }
        client.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fake Lizzie: %s\n", e.what());
        return 1;
    }
    return 0;
}
