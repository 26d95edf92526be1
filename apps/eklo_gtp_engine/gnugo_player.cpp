/*
 * Runs GNU Go as a child process and exchanges numbered GTP commands with it. command writes a
 * line and waits for the answer with the same number, so only one command is open at a time; start
 * has to come first. All reading goes through next_line, which keeps lines already received but
 * not yet used in pending_.
 */
#include "apps/eklo_gtp_engine/gnugo_player.h"

#include <QDeadlineTimer>

namespace eklo::gtp_engine {

namespace {

// Applies to each line waited for, not to a whole answer.
constexpr int ANSWER_MSECS = 120000;

} // namespace

void GnuGoPlayer::start(const QString &program, int level, int seed) {
    child_.start(program, {"--mode", "gtp", "--level", QString::number(level), "--seed", QString::number(seed)});
}

bool GnuGoPlayer::next_line(QString &line) {
    const QDeadlineTimer deadline(ANSWER_MSECS);
    while (pending_.isEmpty()) {
        pending_ = child_.read_stdout_lines();
        if (!pending_.isEmpty()) break;
        if (deadline.hasExpired()) return false;
        // is_running() pumps the pipe too: asked before the wait, the output it took would not
        // count as new, and the wait would sit out its whole time.
        if (!child_.wait_for_output(static_cast<int>(deadline.remainingTime())) && !child_.is_running()) {
            // The running check may itself have taken in the last output, so it is collected once
            // more before giving up.
            pending_ = child_.read_stdout_lines();
            if (pending_.isEmpty()) return false;
        }
    }
    line = pending_.takeFirst();
    return true;
}

GtpAnswer GnuGoPlayer::read_answer(int id) {
    const QString own = QString::number(id);
    GtpAnswer answer;
    QString line;
    for (;;) {
        if (!next_line(line)) return {false, "GNU Go did not answer", {}};
        // Lines without this number are skipped, such as the rest of an earlier answer. For "=12
        // D4" the number is "12" and the text left below is "D4".
        if ((line.startsWith('=') || line.startsWith('?')) && line.mid(1).section(' ', 0, 0) == own) break;
    }
    answer.ok = line.startsWith('=');
    answer.text = line.mid(1 + own.size()).trimmed();
    while (next_line(line) && !line.trimmed().isEmpty()) answer.more.append(line);
    return answer;
}

GtpAnswer GnuGoPlayer::command(const QString &command) {
    const int id = ++counter_;
    if (!command.startsWith("all_move_values")) {
        child_.write((QString::number(id) + ' ' + command + '\n').toUtf8());
        return read_answer(id);
    }
    // GNU Go leaves out the closing blank line of an empty all_move_values answer: a second command
    // marks where the first answer ends.
    const int marker = ++counter_;
    child_.write((QString::number(id) + ' ' + command + '\n' + QString::number(marker) + " name\n").toUtf8());
    const QString own = QString::number(id);
    const QString next = QString::number(marker);
    GtpAnswer answer;
    QString line;
    // Keeps lines that come before this command's status line out of its answer.
    bool in_answer = false;
    while (next_line(line)) {
        const bool status = line.startsWith('=') || line.startsWith('?');
        if (status && line.mid(1).section(' ', 0, 0) == next) break;
        if (status && line.mid(1).section(' ', 0, 0) == own) {
            in_answer = true;
            answer.ok = line.startsWith('=');
            answer.text = line.mid(1 + own.size()).trimmed();
        } else if (in_answer && !line.trimmed().isEmpty()) {
            answer.more.append(line);
        }
    }
    // Reads the marker's answer through its closing blank line, so the next command does not meet
    // its remains.
    while (next_line(line) && !line.trimmed().isEmpty()) {
    }
    return answer;
}

void GnuGoPlayer::quit() {
    try {
        child_.write("quit\n");
        child_.close_stdin();
        // GNU Go gets two seconds to leave by itself before it is killed.
        if (!child_.wait_for_finished(2000)) child_.kill();
    } catch (...) {
        child_.kill();
    }
}

} // namespace eklo::gtp_engine
