#pragma once
// The GTP loop of the stand-in engine: KataGo's commands on standard input and output, plain GTP
// played by GNU Go, analyses built from GNU Go's move values, scripted replies first.
#include "apps/eklo_gtp_engine/gnugo_player.h"
#include "apps/eklo_gtp_engine/scripted_replies.h"
#include "apps/eklo_gtp_engine/stand_in_config.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::gtp_engine {

class StandInEngine {
public:
    explicit StandInEngine(StandInConfig config);
    // Runs until "quit", the end of the input or a scripted exit; the exit code.
    int run();

private:
    struct Command {
        std::optional<int> id;
        QString text;
        QString name;
        QString arguments;
    };

    // The next input line; none when `timeout_ms` (-1: no limit) passed or the input ended.
    std::optional<QString> next_line(int timeout_ms);
    void write_lines(const QStringList &lines);
    void reply(const Command &command, bool ok, const QString &text = {}, const QStringList &more = {});
    // False when the engine is to end.
    bool handle(const Command &command);
    bool scripted(const Command &command, const QStringList &body);
    bool analyze(const Command &command);
    // After an analysis: waits for the command that ends it, closes the stream and handles it.
    bool end_stream(int interval_ms, const std::function<void(int)> &report);
    void log_command(const QString &text);

    StandInConfig config_;
    ScriptedReplies script_;
    std::unique_ptr<GnuGoPlayer> gnugo_;
    std::unique_ptr<QFile> command_log_;
    std::optional<int> max_visits_;
    QByteArray input_;
    bool input_ended_ = false;
    bool quit_ = false;
};

} // namespace eklo::gtp_engine
