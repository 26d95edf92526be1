// A 2 MB tournament page read into games (and, beside it, only its HTML tree: the parser's own
// share, which bounds the reading), and the name ratios a catalogue refresh scores: 1,000
// catalogue names against 5,000 local ones (the refresh skips pairs that cannot reach its floor).
#include "eklo_core/sequence_matcher.h"
#include "eklo_games_db/services/go4go_pages.h"
#include "eklo_games_db/services/html_tree.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Rows are added until the size is reached, so the page ends slightly over it. size() counts
// UTF-16 units, which equals bytes in UTF-8 here because the text is plain ASCII.
QString tournament_page(qsizetype bytes) {
    QString html = "<table>";
    for (int i = 0; html.size() < bytes; ++i) {
        // A heading row comes before each 30 games, the first at i = 0, so no game precedes its
        // heading. For i = 30 it reads "[2024-03-03] 30th Sample Cup, Round 3".
        if (i % 30 == 0)
            html += QStringLiteral("<tr><td>[2024-03-%1] %2th Sample Cup, Round %3</td></tr>")
                        .arg(1 + i % 28, 2, 10, QChar(u'0'))
                        .arg(i % 40)
                        .arg(i % 9);
        // The number in the link grows with i, so no two games share one.
        html += QStringLiteral("<tr><td>Black Player %1 9p</td><td>White Player %2 8p</td><td>B+R</td>"
                               "<td><a href=\"/go/games/sgfview/%3\">view</a></td></tr>")
                    .arg(i)
                    .arg(i + 1)
                    .arg(100000 + i);
    }
    return html + "</table>";
}

void BM_ParseTournamentPage(benchmark::State &state) {
    const QString html = tournament_page(2 * 1024 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(eklo::games::parse_tournament_page(html, "http://127.0.0.1"));
}
BENCHMARK(BM_ParseTournamentPage)->Unit(benchmark::kMillisecond);

void BM_ParseTournamentPageTreeOnly(benchmark::State &state) {
    const QString html = tournament_page(2 * 1024 * 1024);
    for (auto _ : state) {
        // Built and destroyed inside the loop, so freeing the tree is part of the time.
        const eklo::games::html::Document document(html);
        benchmark::DoNotOptimize(&document);
    }
}
BENCHMARK(BM_ParseTournamentPageTreeOnly)->Unit(benchmark::kMillisecond);

// A number from 0 to 49 and two to four words, joined without spaces. The small vocabulary makes
// many pairs partly alike.
QStringList names(std::mt19937 &rng, int count) {
    static const QStringList words = {"sample", "cup",   "league", "open",    "meijin", "kisei", "oza", "title",
                                      "young",  "women", "pro",    "masters", "grand",  "prix",  "star"};
    std::uniform_int_distribution<int> word(0, static_cast<int>(words.size()) - 1), length(2, 4);
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString name = QString::number(i % 50);
        for (int w = length(rng); w > 0; --w) name += words[word(rng)];
        out.append(name);
    }
    return out;
}

void BM_CatalogueRatiosPlain(benchmark::State &state) {
    std::mt19937 rng(7);
    // Both lists draw from one generator, so swapping them changes the data measured.
    const QStringList catalogue = names(rng, 1000), local = names(rng, 5000);
    for (auto _ : state) {
        qsizetype kept = 0;
        // Scores all 5,000,000 pairs with no early skip; the comparison adds 1 for a pair at or
        // above 0.72.
        for (const QString &a : catalogue)
            for (const QString &b : local) kept += eklo::core::similarity_ratio(a, b) >= 0.72;
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_CatalogueRatiosPlain)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
