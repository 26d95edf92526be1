#pragma once
// Picks the reply to one command out of an engine's output lines. Lines before the status line
// (log messages, the rest of earlier replies) are dropped, and so is a status line whose id is
// another command's (a reply that came after its own command gave up) or that has no id (the reply
// to a command sent without one); the reply ends at the first blank line after its status line.
#include <QString>
#include <QStringList>

namespace eklo::problems::katago {

class GtpReplyReader {
public:
    explicit GtpReplyReader(int expected_id) : expected_id_(expected_id) {}

    // Takes one line; true once the reply is complete.
    bool feed(const QString &line);
    // The status line ("=" or "?" and what follows the id and its blank) and the lines after it.
    const QStringList &lines() const { return lines_; }

private:
    int expected_id_;
    bool have_status_ = false;
    QStringList lines_;
};

// "=7 D4" gives "=D4", "=7" gives "=", "?7 illegal move" gives "?illegal move"; a status line
// without an id stays as it is.
QString strip_reply_id(const QString &status_line);

} // namespace eklo::problems::katago
