// canonical_position_from_sgf on one core: problem set-ups (about 20 stones) and 250-move games.
#include "eklo_knowledge/positions.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;

namespace {

QString point(QRandomGenerator &r) {
    return QString(QChar('a' + int(r.bounded(19)))) + QChar('a' + int(r.bounded(19)));
}

void BM_ProblemSetups(benchmark::State &state) {
    QRandomGenerator r(7);
    QStringList sgfs;
    for (int i = 0; i < 1000; ++i) {
        QString s = "(;SZ[19]PL[B]AB";
        for (int k = 0; k < 10; ++k) s += "[" + point(r) + "]";
        s += "AW";
        for (int k = 0; k < 10; ++k) s += "[" + point(r) + "]";
        sgfs << s + ")";
    }
    qsizetype i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(canonical_position_from_sgf(sgfs[i++ % sgfs.size()]));
    state.counters["setups_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProblemSetups);

void BM_Games(benchmark::State &state) {
    QRandomGenerator r(11);
    QStringList games;
    for (int g = 0; g < 50; ++g) {
        // Moves on distinct points in a random order, so none lands on a stone still standing
        // except after captures, which the replay then refuses; such games are dropped.
        QStringList points;
        for (int x = 0; x < 19; ++x)
            for (int y = 0; y < 19; ++y) points << QString(QChar('a' + x)) + QChar('a' + y);
        for (qsizetype k = points.size() - 1; k > 0; --k) points.swapItemsAt(k, r.bounded(int(k + 1)));
        QString s = "(;SZ[19]";
        for (int m = 0; m < 250; ++m) s += QString(m % 2 ? ";W[" : ";B[") + points[m] + "]";
        games << s + ")";
    }
    qsizetype i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(canonical_position_from_sgf(games[i++ % games.size()]));
    state.counters["games_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Games);

} // namespace

BENCHMARK_MAIN();
