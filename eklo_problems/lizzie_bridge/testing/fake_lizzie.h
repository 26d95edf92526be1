#pragma once
// Lizzie as the editor's tests meet it: a fake `java` put on the PATH (the pattern of
// eklo_core/testing/fake_agents.h) that records its arguments (NUL-separated, "args.bin"), working
// folder, pid and each call ("calls.txt") beside itself and runs the fake peer program, which
// connects to the bridge named on its command line and does what FAKE_LIZZIE says:
//
//   (unset)      hello with the command line's token, read FAKE_LIZZIE_EXPECT frames (1) into
//                "received1.json", ..., send each line of "replies.jsonl" ("@session_id",
//                "@base_hash" and "@sgf" taken from the last frame read), then close
//   huge_frame   as unset, then a status frame of exactly 64 MiB before closing
//   silent       hello, read the frames, then wait for the editor to close the connection
//   drop         hello, then close at once
//   no_hello     connect and send nothing until the editor closes the connection
//   wrong_token, no_token, huge_hello (a hello claiming 64 MiB), zero_frame (after the hello)
//   exit         end at once without connecting
//
// With FAKE_LIZZIE_WAIT set it connects only once a file "go" appears beside it.
#include "eklo_core/testing/fake_agents.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

namespace eklo::problems::lizzie::testing {

inline const char FAKE_LIZZIE_PEER[] = EKLO_FAKE_LIZZIE_PEER_PATH;

inline QByteArray fake_java_script() {
    return QByteArray("#!/bin/sh\n"
                      "d=\"$(dirname \"$0\")\"\n"
                      "echo $$ > \"$d/pid.txt\"\n"
                      ": > \"$d/args.bin\"; for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args.bin\"; done\n"
                      "pwd > \"$d/cwd.txt\"\n"
                      "echo x >> \"$d/calls.txt\"\n"
                      "exec '") +
           FAKE_LIZZIE_PEER + "' \"$d\" \"$@\"\n";
}

// Writes `folder`/java and returns its path.
inline QString write_fake_java(const QString &folder) {
    return eklo::testing::write_program(QDir(folder).filePath(QStringLiteral("java")), fake_java_script());
}

// The arguments of the fake's last call.
inline QStringList fake_java_arguments(const QString &folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("args.bin")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray &a : f.readAll().split('\0')) out << QString::fromUtf8(a);
    if (!out.isEmpty()) out.removeLast();
    return out;
}

inline int fake_java_calls(const QString &folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("calls.txt")));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// A folder with the fake `java` first on the PATH (for the test's lifetime) and a program file
// "lizzie.jar" with its "config.txt", so that Lizzie is started in this folder.
struct FakeLizzieFolder {
    FakeLizzieFolder() : path_before(qgetenv("PATH")) {
        write_fake_java(dir.path());
        QFile(folder.filePath(QStringLiteral("lizzie.jar"))).open(QIODevice::WriteOnly);
        QFile(folder.filePath(QStringLiteral("config.txt"))).open(QIODevice::WriteOnly);
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path_before);
    }
    ~FakeLizzieFolder() {
        qputenv("PATH", path_before);
        for (const char *name : {"FAKE_LIZZIE", "FAKE_LIZZIE_EXPECT", "FAKE_LIZZIE_WAIT"}) qunsetenv(name);
    }
    FakeLizzieFolder(const FakeLizzieFolder &) = delete;
    FakeLizzieFolder &operator=(const FakeLizzieFolder &) = delete;

    QString jar() const { return folder.filePath(QStringLiteral("lizzie.jar")); }
    // The n-th frame the fake read (from 1), as an object.
    QJsonObject received(int n) const {
        QFile f(folder.filePath(QStringLiteral("received%1.json").arg(n)));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject{};
    }
    // The frames the fake sends after reading its frames, one JSON object a line.
    void reply(const QByteArray &lines) const {
        QFile f(folder.filePath(QStringLiteral("replies.jsonl")));
        if (f.open(QIODevice::WriteOnly)) f.write(lines);
    }
    // Lets a fake started with FAKE_LIZZIE_WAIT connect.
    void go() const { QFile(folder.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly); }
    int calls() const { return fake_java_calls(dir.path()); }
    QStringList arguments() const { return fake_java_arguments(dir.path()); }

    QTemporaryDir dir;
    QDir folder{dir.path()};
    QByteArray path_before;
};

} // namespace eklo::problems::lizzie::testing
