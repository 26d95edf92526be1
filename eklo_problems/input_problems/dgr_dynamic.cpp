/*
 * Turns the bytes of a DGR diagram into the text of one SGF game. One pass over the cells sorts
 * them into setup stones, marks, labels and numbered moves. The setup, labels and marks go into
 * the root node, and the moves follow it as a single line in order of their numbers. A format
 * fault met by the reader leaves here as a core::ValueError with a Russian message.
 */
#include "eklo_problems/input_problems/dgr_dynamic.h"

#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <algorithm>
#include <map>

namespace eklo::problems::input {

namespace {

struct Move {
    int number;
    QString color;
    QString point;
};

QString fault_text(dgr::DgrFault fault) {
    switch (fault) {
    case dgr::DgrFault::TooShort: return QStringLiteral("Файл DGR слишком короткий");
    case dgr::DgrFault::Checkcode: return QStringLiteral("Неверный формат DGR (checkcode)");
    case dgr::DgrFault::ElementSize: return QStringLiteral("Неверный размер элемента в DGR");
    case dgr::DgrFault::Dimensions: return QStringLiteral("Некорректные размеры в заголовке DGR");
    case dgr::DgrFault::ElementArray: return QStringLiteral("Не удалось прочитать массив элементов DGR");
    }
    return QStringLiteral("Неверный формат DGR");
}

QString escaped(QString text) {
    // Backslashes go first: done second, this would double the one just put before a bracket, and
    // the bracket would end the value again.
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("]"), QStringLiteral("\\]"));
    return text;
}

} // namespace

// Counts a to z, then aa, ab and so on, for `n` from 0 up. There is no zero digit, hence the - 1:
// 27 gives "b", then 27 / 26 - 1 = 0 gives "a" in front, so "ab".
QString dgr_dynamic_letters(int n) {
    QString out;
    for (int rest = n;; rest = rest / 26 - 1) {
        out.prepend(QChar(u'a' + rest % 26));
        if (rest < 26) break;
    }
    return out;
}

QString dgr_dynamic_sgf_text(const QByteArray &bytes) {
    dgr::DgrDiagram diagram;
    try {
        dgr::DgrReadOptions options;
        options.short_elements_as_empty = true;
        options.trim_to_board = false;
        diagram = dgr::read_dgr_bytes(bytes, QString(), options);
    } catch (const dgr::DgrFormatError &error) {
        throw core::ValueError(fault_text(error.fault()));
    }
    QStringList black, white, labels;
    std::map<QString, QStringList> marks; // property -> points
    std::vector<Move> moves;
    for (qsizetype i = 0; i < diagram.cells.size(); ++i) {
        const dgr::DgrCell &cell = diagram.cells[i];
        // Cells run row by row: at width 19, cell 20 is column 1, row 1, so "bb".
        const QString point = dgr_dynamic_letters(int(i % diagram.width)) + dgr_dynamic_letters(int(i / diagram.width));
        const bool stone = cell.stone == dgr::BLACK_STONE || cell.stone == dgr::WHITE_STONE;
        // A numbered stone is a move only; also listing it as setup would put it on the board
        // before it is played. A number on a cell without a stone is ignored.
        if (cell.number > 0 && stone) {
            moves.push_back({cell.number, cell.stone == dgr::BLACK_STONE ? "B" : "W", point});
            continue;
        }
        if (cell.stone == dgr::BLACK_STONE) black << point;
        else if (cell.stone == dgr::WHITE_STONE) white << point;
        // A stone without a number gets this far too, so one point can have both a setup stone and
        // a mark or label.
        if (cell.character.isNull() || cell.character.unicode() < 32) continue;
        // The mark table of the DGR format, and "²" (178) for crosses of the older form.
        QString property = dgr::dgr_mark_property(cell.character);
        if (property.isEmpty() && cell.character.unicode() == 178) property = QStringLiteral("MA");
        if (!property.isEmpty()) marks[property] << point;
        else labels << "LB[" + point + ':' + escaped(QString(cell.character)) + ']';
    }
    // Stable, so moves that share a number stay in cell order. The numbers only order the moves:
    // 1, 3, 7 become three successive nodes.
    std::stable_sort(moves.begin(), moves.end(), [](const Move &a, const Move &b) { return a.number < b.number; });
    QStringList lines{
        QStringLiteral("(;FF[4]GM[1]SZ[%1]CA[UTF-8]").arg(shared::sgf_size_value(diagram.width, diagram.height))};
    const auto points = [](const QStringList &list) {
        QString out;
        for (const QString &p : list) out += '[' + p + ']';
        return out;
    };
    if (!black.isEmpty()) lines << "AB" + points(black);
    if (!white.isEmpty()) lines << "AW" + points(white);
    lines << labels;
    // Only these properties are written, in this order; another one returned by the mark table
    // would have to be added here to reach the text.
    for (const char *property : {"TR", "SQ", "MA", "CR"})
        if (const auto it = marks.find(property); it != marks.end()) lines << property + points(it->second);
    QString line;
    for (const Move &move : moves) line += ';' + move.color + '[' + move.point + ']';
    // Without moves this line is just the bracket that closes the game.
    lines << line + ")";
    return lines.join('\n') + '\n';
}

} // namespace eklo::problems::input
