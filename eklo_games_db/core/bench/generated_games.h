#pragma once
// Generated games for the benchmarks: openings skewed towards a few common first moves, the rest
// random distinct points away from the edge lines, and mixed game information.
#include <QString>
#include <QStringList>

#include <random>

namespace eklo::games::bench {

// A compact record of `moves` moves (at most 225: the points off the two outer lines).
inline QString generated_record(std::mt19937 &rng, int moves) {
    static const char *const openings[] = {"G444", "G4GG", "GG44", "G44G", "GGG4", "F4D4", "G3D4"};
    std::uniform_int_distribution<int> pick(0, 99), coord(2, 16);
    const QString digits = QStringLiteral("123456789ABCDEFGHIJ");
    QString r = pick(rng) < 80 ? QString::fromLatin1(openings[pick(rng) % 7]) : QString();
    bool used[19][19] = {};
    for (qsizetype i = 0; i < r.size(); i += 2)
        used[static_cast<size_t>(digits.indexOf(r[i]))][static_cast<size_t>(digits.indexOf(r[i + 1]))] = true;
    while (r.size() < 2 * moves) {
        const int x = coord(rng), y = coord(rng);
        if (used[x][y]) continue;
        used[x][y] = true;
        r += digits[x];
        r += digits[y];
    }
    return r;
}

inline QString generated_sgf(std::mt19937 &rng, int index, int moves = 200) {
    // Four hundred players, a few of them in most games.
    std::uniform_int_distribution<int> pick(0, 9), year(1950, 2024), day(1, 28), player(0, 399);
    const QString record = generated_record(rng, moves);
    const int b = pick(rng) < 3 ? pick(rng) : player(rng);
    int w = player(rng);
    if (w == b) w = (b + 1) % 400;
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]PB[%1]PW[%2]BR[%3p]WR[%4d]DT[%5-%6-%7]RE[%8]KM[%9]")
                      .arg(QStringLiteral("Player %1").arg(b), QStringLiteral("Player %1").arg(w))
                      .arg(1 + pick(rng) % 9)
                      .arg(1 + pick(rng) % 9)
                      .arg(year(rng))
                      .arg(1 + pick(rng) % 9, 2, 10, QChar(u'0'))
                      .arg(day(rng), 2, 10, QChar(u'0'))
                      .arg(pick(rng) < 5 ? QStringLiteral("B+R") : QStringLiteral("W+%1.5").arg(pick(rng)))
                      .arg(pick(rng) < 5 ? QStringLiteral("6.5") : QStringLiteral("650"));
    sgf += QStringLiteral("EV[%1th Cup %2]RO[Round %3]PC[City %4]GN[game %5]")
               .arg(pick(rng) + 1)
               .arg(year(rng))
               .arg(pick(rng) + 1)
               .arg(pick(rng))
               .arg(index);
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) {
        const auto letter = [](QChar c) {
            return QChar(static_cast<char16_t>(u'a' + QStringLiteral("123456789ABCDEFGHIJ").indexOf(c)));
        };
        sgf += (i % 4 == 0 ? QStringLiteral(";B[") : QStringLiteral(";W[")) + letter(record[i]) +
               letter(record[i + 1]) + u']';
    }
    return sgf + u')';
}

} // namespace eklo::games::bench
