// Problem mode's bulk paths: the catalogue of a book with 2,000 problems (4,000 links) and saving
// a store of 10,000 results.
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/problems/progress.h"

#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::reader;

namespace {

QList<QVariantMap> links_of(int problems) {
    QList<QVariantMap> links;
    const QString sgf = QStringLiteral("(;SZ[19]AB[dd][de]AW[ed][ee];B[cc];W[cd];B[dc])");
    for (int i = 0; i < problems; ++i) {
        const int page = 10 + i / 6;
        links.append({{"page", page},
                      {"position", i % 6 + 1},
                      {"diagram_id", 1000 + i},
                      {"n_var", 0},
                      {"x0", 10},
                      {"y0", 20},
                      {"x1", 200},
                      {"y1", 220},
                      {"sgf", sgf}});
    }
    for (int i = 0; i < problems; ++i) {
        const int page = 400 + i / 6;
        links.append({{"page", page},
                      {"position", i % 6 + 1},
                      {"diagram_id", 1000 + i},
                      {"n_var", 1},
                      {"x0", 10},
                      {"y0", 20},
                      {"x1", 200},
                      {"y1", 220},
                      {"sgf", QString()}});
    }
    return links;
}

void BM_CatalogueOf2000Problems(benchmark::State &state) {
    const QList<QVariantMap> links = links_of(2000);
    for (auto _ : state) {
        BookProblems book = BookProblems::build(1, links);
        benchmark::DoNotOptimize(book.problems.size());
    }
}
BENCHMARK(BM_CatalogueOf2000Problems)->Unit(benchmark::kMillisecond);

void BM_Save10000Results(benchmark::State &state) {
    QTemporaryDir dir;
    // A stored file of 10 books with 1,000 results each, all unsent.
    QJsonObject books;
    QJsonArray unsent;
    for (int book = 1; book <= 10; ++book) {
        QJsonObject results;
        for (int i = 0; i < 1000; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(i / 10).arg(i % 10);
            results.insert(key, QJsonObject{{"status", "solved_after_mistakes"},
                                            {"first", "failed"},
                                            {"attempts", 2},
                                            {"at", "2026-12-31T07:00:00"}});
            unsent.append(QJsonArray{QString::number(book), key});
        }
        books.insert(QString::number(book), results);
    }
    eklo::core::write_file_atomic(
        dir.filePath("bench.json"),
        QJsonDocument(QJsonObject{{"account", "bench"}, {"books", books}, {"unsent", unsent}}).toJson());
    ProblemProgress store("bench", dir.path());
    if (store.unsent().size() != 10000) state.SkipWithError("the store did not load its 10,000 results");
    for (auto _ : state) store.save();
}
BENCHMARK(BM_Save10000Results)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
