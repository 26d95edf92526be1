/*
 * Cuts complete replies out of the bytes received so far and turns them into text, status ids and
 * board points. The two take functions consume the caller's buffer from the front and leave it
 * untouched while the terminator is missing, so they can be called again after each receive.
 */
#include "eklo_problems/katago_proxy/proxy_wire.h"

#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include <QStringDecoder>

namespace eklo::problems::katago {

std::optional<QByteArray> take_reply_block(QByteArray &buffer) {
    // CR LF CR LF holds no two adjacent line feeds, so it does not end a block.
    const qsizetype end = buffer.indexOf("\n\n");
    if (end < 0) return std::nullopt;
    QByteArray block = buffer.left(end);
    buffer.remove(0, end + 2);
    return block;
}

std::optional<QByteArray> take_line(QByteArray &buffer) {
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) return std::nullopt;
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

QString decode_dropping_invalid(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // The decoder marks bad bytes with U+FFFD; removing it also drops one that was really sent.
    text.remove(QChar::ReplacementCharacter);
    return text;
}

QStringList block_lines(const QByteArray &block) {
    QStringList lines;
    for (QString line : decode_dropping_invalid(block).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

std::optional<int> reply_status_id(const QString &status_line) {
    if (!status_line.startsWith('=') && !status_line.startsWith('?')) return std::nullopt;
    const QString rest = status_line.mid(1).trimmed();
    const QString word = rest.section(' ', 0, 0);
    if (word.isEmpty()) return std::nullopt;
    for (const QChar c : word)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int id = word.toInt(&ok);
    // Digits too large for an int give -1, which no run of digits can spell, so the line still
    // counts as having an id.
    return ok ? std::optional<int>(id) : std::optional<int>(-1);
}

go::Point proxy_vertex_to_point(const QString &vertex, int board_height) {
    QString letters;
    QString digits;
    for (const QChar c : vertex.trimmed().toUpper()) {
        if (c.isLetter()) letters += c;
        else if (c.isDigit()) digits += c;
    }
    if (letters.isEmpty() || digits.isEmpty()) return {0, 0};
    // One column letter, as the local client reads it.
    const qsizetype column = letters.size() == 1 ? QLatin1StringView(GTP_COLUMNS).indexOf(letters[0]) : -1;
    if (column < 0) return {0, 0};
    bool ok = false;
    const int row = digits.toInt(&ok);
    if (!ok) return {0, 0};
    // Rows count from the bottom in the vertex and from the top in the point: D16 on a height of
    // 19 gives (4, 4). The row is not range-checked, so T20 gives (19, 0).
    return {static_cast<int>(column) + 1, board_height - row + 1};
}

} // namespace eklo::problems::katago
