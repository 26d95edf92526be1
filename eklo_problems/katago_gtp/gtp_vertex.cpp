/*
 * Translates points to GTP vertices and back with one letter table and one row flip, which undoes
 * itself when applied twice. Writing checks the column alone; reading tries a short path for the
 * common form, then a tolerant one, and both end in the same board check.
 */
#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include "eklo_core/errors.h"

namespace eklo::problems::katago {

namespace {

// x is 1-based and the table 0-based: 8 gives "H", 9 gives "J".
QChar column_letter(int x) {
    if (x < 1 || x > GTP_MAX_COLUMNS)
        throw core::ValueError("Column " + QString::number(x) + " has no GTP letter (1.." +
                               QString::number(GTP_MAX_COLUMNS) + ")");
    return QLatin1Char(GTP_COLUMNS[x - 1]);
}

} // namespace

QString point_to_vertex(const go::Point &point, int board_height) {
    return column_letter(point.x) + QString::number(board_height - point.y + 1);
}

// "Q16" on 19 x 19: Q has index 15, so the column is 16, and row 16 becomes y = 19 - 16 + 1 = 4.
go::Point vertex_to_point(QStringView vertex, int board_width, int board_height) {
    const auto on_board = [&](int column, int row) {
        if (column < 1 || column > board_width || row < 1 || row > board_height) {
            throw core::ValueError(QStringLiteral("Vertex %1 is off the %2x%3 board")
                                       .arg(vertex.toString())
                                       .arg(board_width)
                                       .arg(board_height));
        }
        return go::Point{column, board_height - row + 1};
    };
    // The usual form, one letter and the row digits, without building strings.
    const QStringView trimmed = vertex.trimmed();
    if (trimmed.size() >= 2 && trimmed.size() <= 4 && trimmed[0].isLetter()) {
        const qsizetype column = QLatin1StringView(GTP_COLUMNS).indexOf(trimmed[0].toUpper());
        bool ok = false;
        const int row = trimmed.mid(1).toInt(&ok);
        // toInt also accepts a sign, so the digit test keeps "D-4" from being read as row -4; what
        // is declined here goes on to the slower path.
        if (column >= 0 && ok && trimmed[1].isDigit()) return on_board(static_cast<int>(column) + 1, row);
    }
    QString letters;
    QString digits;
    for (const QChar c : vertex) {
        if (c.isLetter()) letters += c.toUpper();
        else if (c.isDigit()) digits += c;
    }
    // The size test guards letters[0], which needs a letter to be there.
    const qsizetype column = letters.size() == 1 ? QLatin1StringView(GTP_COLUMNS).indexOf(letters[0]) : -1;
    bool ok = false;
    const int row = digits.toInt(&ok);
    if (column < 0 || !ok) throw core::ValueError("Not a GTP vertex: " + vertex.toString());
    return on_board(static_cast<int>(column) + 1, row);
}

std::pair<QString, QString> coord_token_pair(const go::Point &point, int board_height) {
    return {point_to_vertex(point, board_height), column_letter(point.x) + QString::number(point.y)};
}

bool is_pass_or_resign(QStringView vertex) {
    if (vertex.size() != 4 && vertex.size() != 6) return false; // the usual vertex, at once
    return vertex.compare(u"PASS", Qt::CaseInsensitive) == 0 || vertex.compare(u"RESIGN", Qt::CaseInsensitive) == 0;
}

} // namespace eklo::problems::katago
