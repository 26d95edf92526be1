#pragma once
// Game records the study windows' benchmarks share.
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace eklo::study::bench {

// 300 moves on distinct points in a seeded order.
inline QString game_of_300() {
    std::vector<int> points(361);
    for (int i = 0; i < 361; ++i) points[i] = i;
    std::mt19937 rng(300);
    std::shuffle(points.begin(), points.end(), rng);
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[Black]PW[White]");
    for (int i = 0; i < 300; ++i)
        sgf += QStringLiteral(";%1[%2%3]")
                   .arg(i % 2 ? "W" : "B")
                   .arg(QChar(u'a' + points[i] % 19))
                   .arg(QChar(u'a' + points[i] / 19));
    return sgf + QLatin1Char(')');
}

} // namespace eklo::study::bench
