#include "eklo_problems/katago_gtp/gtp_reply_reader.h"

namespace eklo::problems::katago {

namespace {

bool all_digits(QStringView word) {
    if (word.isEmpty()) return false;
    for (const QChar c : word)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The id of a status line and where the text after it begins, or -1 when the line has none.
int reply_id(const QString &line, qsizetype &text_from) {
    qsizetype start = 1;
    while (start < line.size() && line[start].isSpace()) ++start;
    qsizetype end = start;
    while (end < line.size() && !line[end].isSpace()) ++end;
    const QStringView word = QStringView(line).mid(start, end - start);
    if (!all_digits(word)) return -1;
    text_from = end < line.size() ? end + 1 : end;
    bool ok = false;
    const int id = word.toInt(&ok);
    return ok ? id : -2; // an id too long for int matches no command
}

bool is_status_line(const QString &line) { return line.startsWith(u'=') || line.startsWith(u'?'); }

} // namespace

QString strip_reply_id(const QString &status_line) {
    qsizetype text_from = 0;
    if (!is_status_line(status_line) || reply_id(status_line, text_from) == -1) return status_line;
    return status_line.left(1) + status_line.mid(text_from);
}

bool GtpReplyReader::feed(const QString &line) {
    if (have_status_) {
        if (line.trimmed().isEmpty()) return true;
        lines_.append(line);
        return false;
    }
    if (!is_status_line(line)) return false;
    qsizetype text_from = 0;
    // Every command goes out with an id, so a status line without one answers something else (the
    // analysis, sent bare) and must not be taken for this command's reply.
    if (reply_id(line, text_from) != expected_id_) return false;
    lines_.append(line.left(1) + line.mid(text_from));
    have_status_ = true;
    return false;
}

} // namespace eklo::problems::katago
