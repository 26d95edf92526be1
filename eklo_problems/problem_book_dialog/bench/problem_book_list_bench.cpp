// Ordering a book list of 10^4 problems by a field of their rows.
#include "eklo_problems/problem_book_dialog/book_list.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems::problem_book;

// The argument picks the field: 0 for numbers, 1 for names looked up in the difficulty order, 2
// for case-folded texts.
void BM_sort_problem_ids(benchmark::State &state) {
    // A fixed seed, so every run sorts the same rows.
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> rating(0, 3900);
    // "Unknown" has no place in the difficulty order, so those rows take the path of ids without a
    // value.
    const QStringList groups{"Beginner", "Elementary", "Intermediate", "Unknown", "Expert"};
    QList<qint64> ids;
    QList<QVariantMap> rows;
    for (int i = 1; i <= 10000; ++i) {
        ids << i;
        // Titles come from 5000 numbers for 10000 rows, so equal ones occur and the sort meets
        // ties.
        rows << QVariantMap{{"problem_id", i},
                            {"rating", rating(rng)},
                            {"difficulty_group", groups[rng() % groups.size()]},
                            {"title", QStringLiteral("Problem %1").arg(rng() % 5000)}};
    }
    const QString field = state.range(0) == 0 ? "rating" : state.range(0) == 1 ? "difficulty_group" : "title";
    for (auto _ : state) benchmark::DoNotOptimize(sort_problem_ids(ids, rows, field, true));
}
BENCHMARK(BM_sort_problem_ids)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
