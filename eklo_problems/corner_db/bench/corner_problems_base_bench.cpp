// Every stored SGF text is normalised, oriented, coded and hashed: the throughput of that chain
// over 1,000 seeded corner problems (goal: 20,000 texts a second or more).
#include "eklo_problems/corner_db/problems_base.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Makes count texts from a fixed seed, each with its stones in a 7 by 7 area of one of the four
// corners, so that orientation has different cases to handle.
QStringList corner_problems(int count) {
    std::mt19937 rng(72);
    std::uniform_int_distribution<int> coordinate(0, 6), stones(4, 14), corner(0, 3);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        // Bit 0 of c mirrors the column and bit 1 the row: 0 leaves the stones at the top left, 3
        // puts them at the bottom right.
        const int c = corner(rng);
        // Mirroring maps v to 18 - v on a 19-line board: 2 gives "c" unflipped and "q" flipped.
        const auto letter = [&](int v, bool flip) { return QChar(u'a' + (flip ? 18 - v : v)); };
        QString text = "(;GM[1]FF[4]SZ[19]\r\nAB";
        const int n = stones(rng);
        for (int s = 0; s < n; ++s) {
            // The points after this step belong to White. With n = 5 there are 2 black and 3 white
            // ones, and since n is at least 4 neither list is empty.
            if (s == n / 2) text += "AW";
            text += u'[' + QString(letter(coordinate(rng), c & 1)) + letter(coordinate(rng), c & 2) + u']';
        }
        text += "C[corner problem]  \r\n;B[" + QString(letter(coordinate(rng), c & 1)) + letter(2, c & 2) + "])\r\n";
        texts << text;
    }
    return texts;
}

void BM_StoredFormsPerText(benchmark::State &state) {
    const QStringList texts = corner_problems(1000);
    for (auto _ : state) {
        for (const QString &text : texts) {
            const QString stored = eklo::problems::corner::stored_sgf(text);
            benchmark::DoNotOptimize(eklo::problems::corner::position_codes(stored));
            benchmark::DoNotOptimize(eklo::problems::corner::sgf_text_hash(stored));
        }
    }
    // Counts texts, not passes, so the reported items per second can be compared with the goal
    // directly.
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_StoredFormsPerText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
