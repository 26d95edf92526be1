// Building the fuseki tree's in-memory figures at the size of a 10^6-game base: 1.39 million nodes
// (a seeded random tree, every child after its parent) and 10^6 game links.
#include "eklo_study/modes/fuseki_tree_counts.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::study;

struct Tree {
    QList<FusekiNodeRow> rows;
    QList<FusekiLink> links;
    Tree() {
        std::mt19937 random(1390000);
        rows.reserve(1390000);
        rows.append({0, std::nullopt});
        for (qint64 id = 1; id < 1390000; ++id) {
            // Parents lean towards recent nodes, giving long lines as real fusekis do.
            std::uniform_int_distribution<qint64> back(1, std::min<qint64>(id, 50));
            rows.append({id, id - back(random)});
        }
        std::uniform_int_distribution<qint64> node(1, 1389999);
        for (int g = 0; g < 1000000; ++g) links.append({node(random), g % 2 == 0});
    }
};

const Tree &tree() {
    static const Tree t;
    return t;
}

void BM_FusekiSubtreeCounts(benchmark::State &state) {
    const Tree &t = tree();
    for (auto _ : state) benchmark::DoNotOptimize(fuseki_subtree_counts(t.rows, t.links));
}
BENCHMARK(BM_FusekiSubtreeCounts)->Unit(benchmark::kMillisecond);

void BM_FusekiDepthCounts(benchmark::State &state) {
    const Tree &t = tree();
    for (auto _ : state) benchmark::DoNotOptimize(fuseki_depth_counts(t.rows));
}
BENCHMARK(BM_FusekiDepthCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
