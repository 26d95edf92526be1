// Problems classified per second on one thread by the catalogue classifier (no question, so the
// board reading decides), over generated corner positions: a group inside a wall plus scattered
// stones.
#include "eklo_solver/engine/catalog_classifier.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

QString generated_problem(std::mt19937 &rng) {
    std::uniform_int_distribution<int> coord(0, 18), colour(0, 1);
    QString sgf = QStringLiteral("(;SZ[19]AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac]");
    for (int i = 0; i < 12; ++i) {
        const QChar x(u'a' + coord(rng)), y(u'd' + coord(rng) % 15);
        sgf += (colour(rng) ? QStringLiteral("AB[") : QStringLiteral("AW[")) + x + y + QLatin1Char(']');
    }
    return sgf + QLatin1Char(')');
}

void BM_DetectCatalogType(benchmark::State &state) {
    std::mt19937 rng(71);
    std::vector<QString> problems;
    for (int i = 0; i < 1000; ++i) problems.push_back(generated_problem(rng));
    const eklo::solver::TsumegoSolver solver(eklo::solver::SolverConfig{false});
    eklo::solver::CatalogOptions options;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(detect_catalog_type(problems[i++ % problems.size()], options, solver));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectCatalogType);

// Problems as editors write them, with their answer trees and questions (the test table's files).
void BM_DetectAnsweredProblems(benchmark::State &state) {
    std::vector<QString> problems;
    const QDir dir(QStringLiteral(EKLO_ANSWERED_PROBLEMS));
    for (const QString &name : dir.entryList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) problems.push_back(QString::fromUtf8(f.readAll()));
    }
    if (problems.empty()) {
        state.SkipWithError("no answered problems found");
        return;
    }
    const eklo::solver::TsumegoSolver solver(eklo::solver::SolverConfig{false});
    eklo::solver::CatalogOptions options;
    options.question = QStringLiteral("Black to play.");
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(detect_catalog_type(problems[i++ % problems.size()], options, solver));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectAnsweredProblems);

} // namespace

BENCHMARK_MAIN();
