#pragma once
// A working folder for the stand-in engine: an empty network file (its existence is all the
// client checks), the settings file with GNU Go or without it, an optional script of replies,
// and the log of the commands the engine received.
#include "eklo_problems/katago_gtp/katago_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace eklo::problems::katago::testing {

inline const char STAND_IN_ENGINE[] = EKLO_GTP_ENGINE_PATH;

class StandInFolder {
public:
    explicit StandInFolder(const QString &script = {}, bool with_gnugo = true) {
        write("katanetwork.gz", {});
        QByteArray config = "command_log = commands.log\nvisits_per_report = 50\n";
        if (!with_gnugo) config += "gnugo_path = none\n";
        if (!script.isEmpty()) {
            write("replies.txt", script.toUtf8());
            config += "script = replies.txt\n";
        }
        write("gtp.cfg", config);
    }

    QString path() const { return dir_.path(); }
    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    void remove(const QString &name) const { QFile::remove(dir_.filePath(name)); }

    std::unique_ptr<KataGoEngine> engine(const QString &engine_path = STAND_IN_ENGINE) const {
        return std::make_unique<KataGoEngine>(engine_path, "gtp.cfg", false, dir_.path());
    }

    // Every command the engine received so far, without ids.
    QStringList commands() const {
        QFile file(dir_.filePath("commands.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }
    // The commands received after the first `skip` ones.
    QStringList commands_after(qsizetype skip) const { return commands().mid(skip); }

private:
    QTemporaryDir dir_;
};

} // namespace eklo::problems::katago::testing
