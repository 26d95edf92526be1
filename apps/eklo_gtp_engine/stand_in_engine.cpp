/*
 * Reads GTP commands from standard input one at a time and answers each from the script, from its
 * own handling or from GNU Go, in that order. run() splits a line into a Command and handle()
 * chooses who answers; a false result from there travels back up and ends the loop. An analysis
 * keeps its reply open in end_stream(), which waits on the same input buffer and puts the line
 * that interrupts it back for run() to read. The input is therefore read through next_line()
 * alone.
 */
#include "apps/eklo_gtp_engine/stand_in_engine.h"

#include "apps/eklo_gtp_engine/analysis_stream.h"
#include "eklo_core/errors.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace eklo::gtp_engine {

// The script and the log are opened before GNU Go is started, so a failure in either throws while
// no child is running yet.
StandInEngine::StandInEngine(StandInConfig config) : config_(std::move(config)) {
    if (!config_.script_path.isEmpty()) script_ = ScriptedReplies::read(config_.script_path);
    if (!config_.command_log_path.isEmpty()) {
        command_log_ = std::make_unique<QFile>(config_.command_log_path);
        if (!command_log_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            throw core::OSError("Cannot write " + config_.command_log_path);
    }
    if (config_.gnugo_path != "none") {
        gnugo_ = std::make_unique<GnuGoPlayer>();
        gnugo_->start(config_.gnugo_path, config_.gnugo_level, config_.gnugo_seed);
    }
}

std::optional<QString> StandInEngine::next_line(int timeout_ms) {
    // One deadline covers the whole call, so input that arrives in pieces does not restart the
    // timeout. A partial line stays in input_ for the next call.
    const QDeadlineTimer deadline(timeout_ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeout_ms));
    for (;;) {
        const qsizetype end = input_.indexOf('\n');
        if (end >= 0) {
            QByteArray line = input_.left(end);
            input_.remove(0, end + 1);
            if (line.endsWith('\r')) line.chop(1);
            return QString::fromUtf8(line);
        }
        // A last line without a newline is still handed out once; the call after it finds the
        // buffer empty and reports the end.
        if (input_ended_) {
            if (input_.isEmpty()) return std::nullopt;
            return QString::fromUtf8(std::exchange(input_, {}));
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int wait = deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
        const int ready = ::poll(&fd, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::nullopt;
        char chunk[4096];
        // Read with ::read rather than through stdio, since bytes held in a stdio buffer would be
        // invisible to poll and a waiting command could go unnoticed.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) input_ended_ = true;
        else input_.append(chunk, n);
    }
}

void StandInEngine::write_lines(const QStringList &lines) {
    QByteArray bytes;
    for (const QString &line : lines) bytes += line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Standard output is fully buffered when it is a pipe; without the flush the client would wait
    // for a reply that is still held here.
    std::fflush(stdout);
}

void StandInEngine::reply(const Command &command, bool ok, const QString &text, const QStringList &more) {
    QString status = QString(ok ? "=" : "?") + (command.id ? QString::number(*command.id) : QString());
    if (!text.isEmpty()) status += ' ' + text;
    // The empty string at the end becomes the blank line that closes a GTP reply: id 12 with the
    // text "D4" gives "=12 D4" and then an empty line.
    write_lines(QStringList{status} + more + QStringList{QString()});
}

void StandInEngine::log_command(const QString &text) {
    if (!command_log_) return;
    command_log_->write(text.toUtf8() + '\n');
    command_log_->flush();
}

int StandInEngine::run() {
    while (!quit_) {
        const std::optional<QString> line = next_line(-1);
        if (!line) break;
        const QString text = line->trimmed();
        if (text.isEmpty() || text.startsWith('#')) continue;
        Command command;
        const QString first = text.section(' ', 0, 0);
        // A leading number is the command's id: "12 genmove B" gives the id 12, the text "genmove
        // B", the name "genmove" and the arguments "B". Script and log see the text without the
        // id.
        bool numeric = false;
        const int id = first.toInt(&numeric);
        if (numeric) command.id = id;
        command.text = numeric ? text.section(' ', 1).trimmed() : text;
        command.name = command.text.section(' ', 0, 0);
        command.arguments = command.text.section(' ', 1).trimmed();
        if (!handle(command)) break;
    }
    if (gnugo_) gnugo_->quit();
    return 0;
}

bool StandInEngine::handle(const Command &command) {
    log_command(command.text);
    // The script comes before the built-in commands, so a rule can replace even "quit"; the engine
    // then goes on running unless the body holds "@exit".
    if (const std::optional<QStringList> body = script_.take(command.text)) return scripted(command, *body);
    if (command.name == "quit") {
        reply(command, true);
        quit_ = true;
        return false;
    }
    if (command.name == "kata-analyze") return analyze(command);
    if (command.name == "kata-set-param") {
        const QStringList words = command.arguments.split(' ', Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == "maxVisits") {
            bool ok = false;
            const int visits = words[1].toInt(&ok);
            if (!ok) {
                reply(command, false, "invalid value");
                return true;
            }
            // Kept for the analyses that follow, until another maxVisits replaces it. Other
            // parameters are acknowledged without effect.
            max_visits_ = visits;
        }
        reply(command, true);
        return true;
    }
    // A running analysis has already been closed by end_stream() when "stop" gets here, so the
    // acknowledgement is all that is left to do.
    if (command.name == "stop") {
        reply(command, true);
        return true;
    }
    QString forwarded = command.text;
    if (command.name == "boardsize") {
        const QStringList sides = command.arguments.split(' ', Qt::SkipEmptyParts);
        // GNU Go would answer "=" to "boardsize 9 13" and play on 9 x 9.
        if (sides.size() == 2 && sides[0] != sides[1]) {
            reply(command, false, "unacceptable size");
            return true;
        }
        // Equal sides are reduced to the single size GNU Go takes: "boardsize 9 9" is forwarded as
        // "boardsize 9".
        if (sides.size() == 2) forwarded = "boardsize " + sides[0];
    }
    if (!gnugo_) {
        reply(command, true);
        return true;
    }
    const GtpAnswer answer = gnugo_->command(forwarded);
    reply(command, answer.ok, answer.text, answer.more);
    return true;
}

bool StandInEngine::scripted(const Command &command, const QStringList &body) {
    const QStringList lines = fill_reply(body, command.id);
    const qsizetype exit_at = lines.indexOf("@exit");
    // The body goes out exactly as filled in, so the blank line that ends a reply has to be in the
    // script. Lines before "@exit" are still written.
    write_lines(exit_at < 0 ? lines : lines.mid(0, exit_at));
    if (exit_at >= 0) return false;
    // A refused analysis is a reply like any other; an accepted one streams until the next command.
    if (command.name != "kata-analyze" || lines.isEmpty() || lines.front().startsWith('?')) return true;
    // Without a report function the wait has no time limit, and the stream stays silent until a
    // command or the end of the input.
    return end_stream(-1, {});
}

bool StandInEngine::end_stream(int interval_ms, const std::function<void(int)> &report) {
    for (int k = 1;; ++k) {
        // An empty result means either that the interval passed, which is the moment for the k-th
        // report, or that the input ended; input_ended_ tells them apart. With no report function
        // there is no timeout, so the empty function is not called.
        const std::optional<QString> line = next_line(report ? interval_ms : -1);
        if (!line) {
            if (input_ended_) return false;
            report(k);
            continue;
        }
        // This blank line closes the reply that was left open, and has to go out before the
        // interrupting command gets its own answer.
        write_lines({QString()});
        // The line that ended the stream is a command like any other ("stop" mostly).
        input_.prepend(line->toUtf8() + '\n');
        return true;
    }
}

// GNU Go is asked once, before the stream opens; the reports then repeat the same moves with a
// rising k.
bool StandInEngine::analyze(const Command &command) {
    AnalyzeRequest request;
    try {
        request = parse_analyze_request(command.arguments);
    } catch (const core::ValueError &error) {
        reply(command, false, error.message());
        return true;
    }
    std::vector<MoveValue> moves;
    if (gnugo_) {
        const QString colour = request.color == "B" ? "black" : "white";
        const GtpAnswer top = gnugo_->command("top_moves_" + colour);
        // Every move GNU Go valued in that generation, beyond the ten best.
        const GtpAnswer all = gnugo_->command("all_move_values");
        std::vector<MoveValue> valued = parse_top_moves(top.ok ? top.text : QString());
        if (all.ok) valued = merge_move_values(valued, parse_top_moves((QStringList{all.text} + all.more).join(' ')));
        std::vector<MoveValue> valued_allowed = allowed_moves(valued, request);
        // None of the allowed moves was valued, so GNU Go is made to choose one of them, which
        // enters with the value 0. A pass is not taken as a candidate.
        if (valued_allowed.empty() && !request.allow_moves.isEmpty()) {
            const GtpAnswer chosen = gnugo_->command("restricted_genmove " + colour + ' ' +
                                                     request.allow_moves.join(' '));
            if (chosen.ok && !chosen.text.isEmpty() && chosen.text.compare("PASS", Qt::CaseInsensitive) != 0)
                valued_allowed.push_back({chosen.text.toUpper(), 0.0});
        }
        // Illegal points (suicide, ko) are no candidates.
        moves = pad_and_cut(std::move(valued_allowed), request, [&](const QString &vertex) {
            return gnugo_->command("is_legal " + colour + ' ' + vertex).text.startsWith('1');
        });
    }
    // Written without reply(), whose blank line would close the stream before the first report.
    write_lines({QString("=") + (command.id ? QString::number(*command.id) : QString())});
    const int visits_step = config_.visits_per_report;
    const std::optional<int> cap = max_visits_;
    // The interval comes in hundredths of a second and the wait takes milliseconds: 50 becomes
    // 500.
    return end_stream(request.interval_cs * 10, [&](int k) {
        if (!moves.empty()) write_lines({info_line(moves, k, visits_step, cap)});
    });
}

} // namespace eklo::gtp_engine
