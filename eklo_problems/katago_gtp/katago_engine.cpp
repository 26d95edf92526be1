/*
 * Drives a child process in GTP: start launches it and waits for a first reply, send_cmd carries
 * one numbered command and its answer, and close asks it to quit before stopping it. Moves travel
 * as vertices computed from the board fields, so those must match what the engine was told.
 * Analyses take another route: run_analysis writes an unnumbered command, feeds the streamed lines
 * to a collector and ends the stream with a numbered stop. Both routes read the same output queue,
 * and each analysis may change the remembered visit cap, so it flushes the first and puts back the
 * second.
 */
#include "eklo_problems/katago_gtp/katago_engine.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/gtp_reply_reader.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_gtp/network_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace eklo::problems::katago {

namespace {

using Clock = core::StreamingChildProcess::Clock;
using ReadStatus = core::StreamingChildProcess::ReadStatus;

constexpr int MAX_ENGINE_BOARD = 19;
// Output lines kept for the message of a start that failed.
constexpr size_t LAST_OUTPUT_LINES = 5;

// A negative wait counts as zero, giving a deadline of now; 1.5 s becomes 1500000 microseconds, so
// fractions of a second survive the cast.
Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<qint64>(std::max(0.0, seconds) * 1e6));
}

void print_line(const QString &text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString argument_list_text(const QStringList &words) {
    QStringList quoted;
    for (const QString &word : words) quoted.append('\'' + word + '\'');
    return '[' + quoted.join(", ") + ']';
}

// An empty reply also gives false, so a caller that must tell silence from a refusal tests for
// emptiness first, as send_board_size does.
bool is_success(const QStringList &reply) {
    return std::any_of(reply.begin(), reply.end(), [](const QString &line) { return line.trimmed().startsWith('='); });
}

} // namespace

// With no folder given, the current one is fixed here, so a later change of the current folder
// does not move the engine's paths.
KataGoEngine::KataGoEngine(QString engine_path, QString config_path, bool echo_raw_output, QString working_folder)
    : engine_path_(std::move(engine_path)), config_path_(std::move(config_path)),
      working_folder_(working_folder.isEmpty() ? QDir::currentPath() : std::move(working_folder)),
      echo_(echo_raw_output) {}

KataGoEngine::~KataGoEngine() { close(); }

// QDir leaves an absolute path as it is and takes a relative one against the working folder. A
// folder or a missing entry gives an empty string, which callers read as "not found".
QString KataGoEngine::resolve(const QString &path) const {
    const QFileInfo info(QDir(working_folder_), path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

// An engine whose output has ended is over even while its process is still being torn down: no
// reply can come any more.
bool KataGoEngine::running() { return process_.started() && !process_.output_ended() && process_.is_running(); }

bool KataGoEngine::is_running() { return running(); }

// Does nothing while the engine runs. The files are checked before the launch, so a missing one is
// reported by name and no child is left to clean up.
void KataGoEngine::start() {
    if (running()) return;
    QString program = resolve(engine_path_);
    // A bare program name that is not in the working folder is looked for on the PATH.
    if (program.isEmpty() && !engine_path_.contains('/')) program = QStandardPaths::findExecutable(engine_path_);
    if (program.isEmpty()) throw core::FileNotFoundError("KataGo executable not found: " + engine_path_);
    if (!plain_arguments_) {
        if (resolve(config_path_).isEmpty()) throw core::FileNotFoundError("KataGo config not found: " + config_path_);
        model_path_ = find_network_file(working_folder_);
        if (model_path_.isEmpty())
            throw core::FileNotFoundError("KataGo model (network file) not found (searched katanetwork.gz / *.bin.gz)");
    }

    // The model and configuration paths may be relative: they resolve in the child as they did in
    // the checks above, because its working folder is set to the same one.
    const QStringList arguments = plain_arguments_ ? *plain_arguments_
                                                   : QStringList{"gtp", "-model", model_path_, "-config", config_path_};
    core::StreamingProcessOptions options;
    options.working_directory = working_folder_;
    // Error output joins the queue that commands read, so a complaint printed there can reach the
    // message of a failed start. GtpReplyReader drops such lines when they come before a status
    // line.
    options.merge_stderr = true;
    if (echo_) options.on_line = [](const QString &line) { print_line("[KATAGO] " + line); };
    try {
        process_.start(program, arguments, options);
    } catch (const core::Error &error) {
        throw core::OSError("Failed to start KataGo: " + error.message() +
                            "; args=" + argument_list_text(QStringList{engine_path_} + arguments));
    }

    // An engine that never answers is found out here, not after every set-up command has waited.
    last_output_.clear();
    bool answered = false;
    try {
        // Doubles as the test for life: any reply to the first command counts as an answer, even a
        // refusal. It gets the long timeout because the network may still be loading.
        answered = send_board_size(start_timeout_seconds);
    } catch (const core::Error &) {
        // The child ended before the command could be written (or read): its output says why.
    }
    if (!answered) {
        // Taken before the stop below, which ends the child in either case; afterwards an engine
        // that died could not be told from one that was too slow.
        const bool ended = process_.output_ended() || !process_.is_running();
        const QString output = last_output_text(ended);
        process_.stop(std::chrono::milliseconds(0));
        const QString said = output.isEmpty() ? QString() : "; its last output: " + output;
        if (ended) throw core::RuntimeError("KataGo ended before it answered: " + engine_path_ + said);
        throw core::TimeoutError("KataGo did not answer within " + QString::number(start_timeout_seconds) +
                                 " s of its start: " + engine_path_ + said);
    }
    send_cmd("clear_board");
    // A refusal ("?") comes back as an ordinary reply and raises nothing, so engines without these
    // commands still start. The catch covers a child that can no longer be written to or read.
    for (const char *setup : {"komi 6.5", "time_settings 0 60 1"}) {
        try {
            send_cmd(setup);
        } catch (const core::Error &) {
        }
    }
    // A cap remembered from an earlier run is sent again, since a new process knows nothing of it.
    if (max_visits_) {
        try {
            send_cmd("kata-set-param maxVisits " + QString::number(*max_visits_));
        } catch (const core::Error &) {
        }
    }
}

// Waits up to 1.5 s for the reply to "quit", then grants exit_grace for the exit itself. Nothing
// may escape, because the destructor ends here too; stop runs even when "quit" fails.
void KataGoEngine::close() noexcept {
    try {
        if (running()) {
            try {
                send_cmd("quit", true, 1.5);
            } catch (const std::exception &) {
            }
        }
        // Not merely a signal: the child is waited for (killed when it lingers), reaped, and the
        // reader thread joined, so neither a zombie nor a blocked thread stays behind.
        process_.stop(exit_grace);
    } catch (...) {
    }
}

// With id 7, "komi 6.5" goes out as "7 komi 6.5", and the lines are read until the reply with id 7
// ends at its blank line. A timeout or the end of the output raises nothing: the lines gathered so
// far are returned, and an empty list means that no status line came.
QStringList KataGoEngine::send_cmd(const QString &cmd, bool wait, double timeout_seconds) {
    if (!running()) throw core::RuntimeError("Engine not running");
    // Held until the reply is complete, so two commands cannot take each other's lines from the
    // queue. The mutex is not recursive: no code holding it may call send_cmd.
    std::lock_guard lock(command_lock_);
    const int id = ++counter_;
    process_.write((QString::number(id) + ' ' + cmd + '\n').toUtf8());
    // The reply stays queued; the reader of a later command skips it by its id.
    if (!wait) return {};
    const Clock::time_point deadline = deadline_after(timeout_seconds);
    GtpReplyReader reader(id);
    for (;;) {
        const auto entry = process_.read_line(deadline);
        if (entry.status != ReadStatus::Line) break;
        // Every line read is kept, also those the reader drops, since log lines are often what
        // explains a failed start.
        last_output_.push_back(entry.line);
        if (last_output_.size() > LAST_OUTPUT_LINES) last_output_.pop_front();
        if (reader.feed(entry.line)) break;
    }
    return reader.lines();
}

QString KataGoEngine::last_output_text(bool ended) {
    // Once the end of the output is queued every line is; the output of a child that has exited
    // ends soon. A live child gives what is queued now.
    const Clock::time_point deadline = ended && !process_.output_ended() ? deadline_after(1.0) : Clock::now();
    for (;;) {
        const auto entry = process_.read_line(deadline);
        if (entry.status != ReadStatus::Line) break;
        last_output_.push_back(entry.line);
        if (last_output_.size() > LAST_OUTPUT_LINES) last_output_.pop_front();
    }
    QStringList lines;
    // Blank lines take up places among the kept ones, so the message may show fewer than
    // LAST_OUTPUT_LINES.
    for (const QString &line : last_output_)
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    return lines.join(" | ");
}

// True means that the engine answered, not that it accepted the size.
bool KataGoEngine::send_board_size(double timeout_seconds) {
    if (board_width_ == board_height_)
        return !send_cmd("boardsize " + QString::number(board_width_), true, timeout_seconds).isEmpty();
    // Engines that take only square boards refuse the rectangular form ("? unacceptable size"),
    // and the board they keep is not the one the caller plays on: fall back to a square that holds
    // the rectangle.
    const QStringList reply = send_cmd(
        "boardsize " + QString::number(board_width_) + ' ' + QString::number(board_height_), true, timeout_seconds);
    if (reply.isEmpty()) return false;
    if (is_success(reply)) return true;
    const int side = std::max(board_width_, board_height_);
    send_cmd("boardsize " + QString::number(side));
    // The fields must follow the engine, as the row flip uses the height. After a refused 13 x 9
    // the board is 13 x 13, and the point (3, 2) is sent as "C12" (13 - 2 + 1), no longer as "C8".
    board_width_ = side;
    board_height_ = side;
    return true;
}

// Before a start the size is merely stored, and start sends it. On a running engine a new size is
// followed by clear_board, so play begins from an empty position.
void KataGoEngine::configure_board(int width, int height) {
    const bool changed = width != board_width_ || height != board_height_;
    board_width_ = std::clamp(width, 2, MAX_ENGINE_BOARD);
    board_height_ = std::clamp(height, 2, MAX_ENGINE_BOARD);
    if (!process_.started() || !running()) return;
    if (!changed) return;
    send_board_size();
    send_cmd("clear_board");
}

void KataGoEngine::new_game() { send_cmd("clear_board"); }

void KataGoEngine::play(const QString &color, int x, int y) {
    send_cmd("play " + color + ' ' + point_to_vertex(go::Point{x, y}, board_height_));
}

// The first reply line begins with "=" or "?", the id already removed: "=D4" is cut to "D4" and
// converted with the current board size.
std::optional<go::Point> KataGoEngine::genmove(const QString &color) {
    const QStringList reply = send_cmd("genmove " + color, true, genmove_timeout_seconds);
    if (reply.isEmpty()) {
        // An empty reply has two causes, told apart by whether the engine still runs.
        if (!running()) throw core::RuntimeError("The engine ended while it was asked for a move");
        throw core::TimeoutError("The engine gave no move within " + QString::number(genmove_timeout_seconds) + " s");
    }
    if (reply.front().startsWith('?')) {
        const QString text = reply.front().mid(1).trimmed();
        throw core::RuntimeError("The engine refused genmove " + color + (text.isEmpty() ? QString() : ": " + text));
    }
    const QString answer = reply.front().mid(1).trimmed().toUpper();
    if (answer.isEmpty() || is_pass_or_resign(answer)) return std::nullopt;
    try {
        return vertex_to_point(answer, board_width_, board_height_);
    } catch (const core::ValueError &) {
        // Shown as what it is, not as a pass: the engine answered with no point of this board.
        throw core::RuntimeError("The engine answered genmove with " + answer + ", no point of the " +
                                 QString::number(board_width_) + 'x' + QString::number(board_height_) + " board");
    }
}

QStringList KataGoEngine::showboard() { return send_cmd("showboard", true, 2.0); }

// Errors are swallowed, so a caller learns of a failure from the echo alone. Without a running
// engine nothing is remembered; none, zero or a negative number clears the remembered cap and
// sends nothing.
void KataGoEngine::set_max_visits(std::optional<int> visits) {
    try {
        if (!running()) return;
        if (!visits || *visits <= 0) {
            max_visits_.reset();
            return;
        }
        // Saves a round trip when the cap is already set, which also makes a repeated restore
        // free.
        if (max_visits_ == visits) return;
        const QStringList reply = send_cmd("kata-set-param maxVisits " + QString::number(*visits));
        max_visits_ = visits;
        if (echo_)
            print_line("[KATAGO][PARAM] maxVisits=" + QString::number(*visits) +
                       " resp=" + (reply.isEmpty() ? QStringLiteral("(ok)") : reply.join(' ')));
    } catch (const std::exception &error) {
        if (echo_) print_line("[KATAGO][PARAM][WARN] maxVisits set failed: " + core::error_text(error));
    }
}

std::pair<QString, QString> KataGoEngine::coord_token_pair(int x, int y) const {
    return katago::coord_token_pair(go::Point{x, y}, board_height_);
}

void KataGoEngine::flush_output() { process_.discard_queued(); }

// Expects a flushed queue: a leftover "?" line read before the first point would be taken for a
// refusal of this analysis and would turn off the later ones.
template <typename Done>
AnalysisCollector KataGoEngine::run_analysis(const QString &command, double hard_timeout, Done done) {
    AnalysisCollector collector;
    // The command goes out bare: its reply ("=" and the stream of info lines) has no id, and the
    // "stop" sent after it is what ends the stream.
    process_.write((command + '\n').toUtf8());
    // One deadline for the whole stream, not for each line, so an engine that keeps reporting
    // cannot hold the caller beyond it.
    const Clock::time_point deadline = deadline_after(hard_timeout);
    for (;;) {
        const auto entry = process_.read_line(deadline);
        if (entry.status != ReadStatus::Line) break;
        // An engine without the command refuses it at once; that is learnt once, so no later
        // analysis waits out its time for lines that never come.
        if (entry.line.startsWith('?') && collector.point_count() == 0) {
            analysis_refused_ = true;
            break;
        }
        collector.add_line(entry.line, board_width_, board_height_);
        if (done(collector)) break;
    }
    // Sent after a refusal or a timeout as well. Its id lets the reader pass over info lines still
    // in the queue until the stop is acknowledged; the flush then drops whatever followed.
    try {
        send_cmd("stop", true, 2.0);
    } catch (const core::Error &) {
    }
    flush_output();
    return collector;
}

// Returns an empty list when the engine is not running or has refused analysis; errors during the
// exchange are passed on after the cap is restored, whereas analyze logs them.
std::vector<CandidateRecord> KataGoEngine::analyze_detailed(const QString &color, int visits, int max_moves,
                                                            double hard_timeout, const QStringList &allow_moves) {
    if (!running() || analysis_refused_) return {};
    // Copied before set_max_visits overwrites the member, or there would be nothing to go back to.
    const std::optional<int> remembered = max_visits_;
    const auto restore_cap = [&] {
        if (remembered) set_max_visits(remembered);
        else max_visits_.reset();
    };
    const int wanted = std::max(1, max_moves);
    try {
        if (visits > 0) set_max_visits(visits);
        flush_output();
        const AnalysisCollector collector = run_analysis(
            kata_analyze_command(color, allow_moves, max_moves), hard_timeout,
            [&](const AnalysisCollector &c) { return detailed_analysis_done(c, visits, max_moves, allow_moves); });
        restore_cap();
        return collector.best(wanted);
    } catch (...) {
        restore_cap();
        throw;
    }
}

// The short form of the analysis, limited to 3 s. It prints what it found and turns an error into
// a log line and an empty list.
std::vector<CandidateTriple> KataGoEngine::analyze(const QString &color, int num_moves, int visits) {
    const std::optional<int> remembered = max_visits_;
    const auto restore_cap = [&] {
        if (remembered) set_max_visits(remembered);
        else max_visits_.reset();
    };
    try {
        if (!running() || analysis_refused_) return {};
        if (visits > 0) set_max_visits(visits);
        flush_output();
        // The engine may have ended since the first test, so it is asked again before the command
        // is written.
        if (!running()) {
            restore_cap();
            return {};
        }
        const AnalysisCollector collector = run_analysis(
            "kata-analyze " + color + " 1", 3.0,
            [&](const AnalysisCollector &c) { return c.highest_visits() >= visits; });
        restore_cap();
        std::vector<CandidateTriple> triples;
        for (const CandidateRecord &record : collector.best(std::numeric_limits<int>::max()))
            triples.push_back({record.move, record.winrate, record.visits});
        print_line("[KATAGO][ANALYZE] Found " + QString::number(triples.size()) + " candidates");
        for (size_t i = 0; i < triples.size() && i < 5; ++i)
            print_line("  (" + QString::number(triples[i].move.x) + ", " + QString::number(triples[i].move.y) +
                       "): winrate=" + QString::number(triples[i].winrate * 100, 'f', 2) +
                       "%, visits=" + QString::number(triples[i].visits));
        // Cut after the log line: with 12 candidates and num_moves 5, the log says 12 and the
        // caller gets the first 5. A negative num_moves gives none.
        if (static_cast<int>(triples.size()) > num_moves) triples.resize(static_cast<size_t>(std::max(0, num_moves)));
        return triples;
    } catch (const std::exception &error) {
        restore_cap();
        print_line("[KATAGO] analyze error: " + core::error_text(error));
        return {};
    }
}

} // namespace eklo::problems::katago
