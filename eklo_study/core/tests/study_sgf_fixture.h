#pragma once
// Small game records for the study tests.
#include <QString>
#include <QStringList>

namespace eklo::study::testing {

inline QString sgf_point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// A game of `count` moves, black first, alternating, on distinct points (row by row).
inline QString alternating_game(int count) {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]");
    for (int i = 0; i < count; ++i)
        sgf += QStringLiteral(";%1[%2]").arg(i % 2 == 0 ? "B" : "W", sgf_point(i % 19, i / 19));
    return sgf + QStringLiteral(")");
}

// A game of the given nodes' text, e.g. {"B[aa]", "W[bb]"}.
inline QString game_of(const QStringList &nodes) {
    return QStringLiteral("(;GM[1]SZ[19];") + nodes.join(QLatin1Char(';')) + QStringLiteral(")");
}

} // namespace eklo::study::testing
