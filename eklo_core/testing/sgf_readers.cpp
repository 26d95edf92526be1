/*
 * Runs GNU Go and sgf2dg as child processes on an SGF file and turns their output into values a
 * test can compare. gnugo_board sends one batch of commands through gtp_session and picks the
 * replies by position; gtp_vertices brings SGF points into the same sorted form, so the lists
 * compare directly. Process failures come back as text in an error string, not as exceptions.
 */
#include "eklo_core/testing/sgf_readers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace eklo::testing {

namespace {

// GTP column letters leave out I, so the ninth column (index 8) is J.
const QString GTP_COLUMNS = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");

// GTP replies of one session: each command's text after "= ", or "?" and the error.
QStringList gtp_session(const QStringList &commands, QString *error) {
    QProcess gnugo;
    gnugo.start(QStringLiteral("/usr/games/gnugo"), {QStringLiteral("--mode"), QStringLiteral("gtp")});
    if (!gnugo.waitForStarted(10000)) {
        *error = QStringLiteral("GNU Go did not start: ") + gnugo.errorString();
        return {};
    }
    // The whole session is sent at once. The final quit and the closed input make GNU Go end by
    // itself, so its output can be read after it has finished.
    gnugo.write((commands.join(u'\n') + QStringLiteral("\nquit\n")).toUtf8());
    gnugo.closeWriteChannel();
    if (!gnugo.waitForFinished(60000)) {
        gnugo.kill();
        // Waits for the killed process, since a QProcess should not be destroyed while its program
        // runs.
        gnugo.waitForFinished(10000);
        *error = QStringLiteral("GNU Go did not finish");
        return {};
    }
    QStringList replies;
    // GTP ends each reply with a blank line, so this split gives one piece for each command, the
    // reply to quit included.
    for (const QString &reply : QString::fromUtf8(gnugo.readAllStandardOutput()).split(QStringLiteral("\n\n"))) {
        const QString text = reply.trimmed();
        if (!text.isEmpty()) replies.append(text);
    }
    return replies;
}

QStringList sorted_words(const QString &reply) {
    // Drops the leading "=": "= Q4 D16" becomes D16, Q4. The order is that of text, so D16 also
    // comes before D4.
    QStringList words = reply.mid(1).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

} // namespace

GnuGoBoard gnugo_board(const QString &path, int until_move) {
    GnuGoBoard board;
    QString load = QStringLiteral("loadsgf ") + path;
    if (until_move > 0) load += u' ' + QString::number(until_move);
    const QStringList replies = gtp_session({load, QStringLiteral("query_boardsize"),
                                             QStringLiteral("list_stones black"), QStringLiteral("list_stones white")},
                                            &board.error);
    if (!board.error.isEmpty()) return board;
    // Fewer than four replies means that GNU Go stopped early, and the indexes below would run
    // past the list.
    if (replies.size() < 4) {
        board.error = QStringLiteral("GNU Go answered: ") + replies.join(QStringLiteral(" | "));
        return board;
    }
    if (!replies[0].startsWith(u'=')) {
        board.error = replies[0];
        return board;
    }
    board.size = replies[1].mid(1).trimmed().toInt();
    board.black = sorted_words(replies[2]);
    board.white = sorted_words(replies[3]);
    return board;
}

QStringList gtp_vertices(const QStringList &sgf_points, int size) {
    QStringList vertices;
    for (const QString &point : sgf_points) {
        // Skips what is not a two-letter point, such as the empty value of a pass.
        if (point.size() != 2) continue;
        const int x = point[0].unicode() - u'a';
        const int y = point[1].unicode() - u'a';
        // SGF counts rows from the top and GTP from the bottom: on 19 lines "dd" gives x = 3 and y
        // = 3, so D and 19 - 3, or D16.
        vertices.append(GTP_COLUMNS.at(x) + QString::number(size - y));
    }
    std::sort(vertices.begin(), vertices.end());
    return vertices;
}

QString sgf2dg_ascii(const QString &path, QString *error) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("read.sgf"));
    // Works on a copy in the temporary folder, so that the output lands there as read.ascii and
    // goes away with the folder.
    QFile::copy(path, copy);
    QProcess sgf2dg;
    sgf2dg.setWorkingDirectory(dir.path());
    sgf2dg.start(QStringLiteral("sgf2dg"), {QStringLiteral("-convert"), QStringLiteral("ASCII"), copy});
    QString said;
    if (!sgf2dg.waitForStarted(10000)) {
        said = QStringLiteral("sgf2dg did not start: ") + sgf2dg.errorString();
    } else if (!sgf2dg.waitForFinished(60000) || sgf2dg.exitStatus() != QProcess::NormalExit ||
               sgf2dg.exitCode() != 0) {
        said = QString::fromUtf8(sgf2dg.readAllStandardError());
    }
    QFile out(dir.filePath(QStringLiteral("read.ascii")));
    // The output is opened only when no complaint has been collected so far.
    if (said.isEmpty() && !out.open(QIODevice::ReadOnly)) said = QStringLiteral("sgf2dg wrote nothing");
    if (!said.isEmpty()) {
        if (error) *error = said;
        return {};
    }
    return QString::fromUtf8(out.readAll());
}

} // namespace eklo::testing
