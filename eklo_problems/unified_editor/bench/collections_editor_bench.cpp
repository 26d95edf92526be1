// Figures of "Book Collections…" on the server that EKLO_TEST_PG_* name: 10^4 collections (books
// with chapters) and 2,000 catalogue books, the window filled, and one search key press.
//   collections_editor_bench [collections=10000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/bench/generated_problems.h"
#include "eklo_problems/unified_editor/collections_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace eklo::problems;

namespace {

// Returns the fastest run, which is the one least disturbed by other work on the machine. The
// start value is larger than any real time, so the first run replaces it: runs of 12, 9 and 10 ms
// give 9.
double best_ms(int runs, const std::function<void()> &fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    // Has to precede the application object, which picks its platform plugin while it is
    // constructed. The windows then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    const int collections = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const auto params = bench::server_from_environment();
    if (!params) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    // The bench has schemas of its own because it drops all three with their contents at the end.
    UnifiedProblemsSchemas schemas{QStringLiteral("bench_c_problems"), QStringLiteral("bench_c_staging"),
                                   QStringLiteral("bench_c_books")};
    UnifiedProblemsRepository repo(*params, schemas);
    const auto run = [&](const char *statement, const QVariantList &p = {}) {
        bench::run_statement(repo, statement, p);
    };
    bench::generate_problems(repo, 1000);
    run("CREATE SCHEMA IF NOT EXISTS {books}");
    // A run that kept its data leaves this table behind, so it is dropped and built anew to hold
    // exactly the rows inserted below.
    run("DROP TABLE IF EXISTS {books}.library_books");
    run("CREATE TABLE {books}.library_books (library_book_id SERIAL PRIMARY KEY, title TEXT, author TEXT, "
        "publication_year INTEGER, isbn TEXT, source_book_id INTEGER, distribution_status TEXT, "
        "normalized_title TEXT, alternate_titles JSONB NOT NULL DEFAULT '[]', updated_at TIMESTAMPTZ)");
    // Gives 2,000 books spread over the 50 names "Author 0" to "Author 49".
    run("INSERT INTO {books}.library_books (title, author, normalized_title) SELECT 'Book ' || g, 'Author ' || "
        "(g % 50), 'book ' || g FROM generate_series(1, 2000) g");
    // A tenth of the collections are books, the rest their chapters; every third book is linked.
    run("INSERT INTO {problems}.collection (collection_id, source_id, parent_collection_id, collection_kind, "
        "external_key, title, library_book_id, catalog_match_status) SELECT g, 1, CASE WHEN g % 10 = 1 THEN NULL "
        "ELSE g - (g - 1) % 10 END, CASE WHEN g % 10 = 1 THEN 'book' ELSE 'chapter' END, 'k' || g, "
        "CASE WHEN g % 10 = 1 THEN 'Collection ' || g ELSE 'Chapter ' || ((g - 1) % 10) END, "
        "CASE WHEN g % 30 = 1 THEN 1 + g % 2000 END, CASE WHEN g % 30 = 1 THEN 'confirmed' ELSE 'unmatched' END "
        "FROM generate_series(1, ?) g",
        {collections});
    // Ends the filling. In the rows above, 1 is a book and 2 to 10 are its "Chapter 1" to "Chapter
    // 9", each with parent 1; row 31 is again a book, linked to catalogue book 1 + 31 = 32 and
    // marked confirmed.
    repo.conn().commit();
    repo.ensure_support_tables();

    std::printf("%-44s %10.2f ms\n", "the repository's list of collections",
                best_ms(3, [&] { repo.list_collections(); }));
    std::printf("%-44s %10.2f ms\n", "the repository's catalogue", best_ms(3, [&] { repo.list_library_catalog(); }));
    CollectionsEditor *w = nullptr;
    std::printf("%-44s %10.2f ms (%d collections)\n", "opened and filled",
                best_ms(3,
                        [&] {
                            // The second and third runs also time the deletion of the previous
                            // window; in the first, w is null and the delete does nothing. The
                            // last window stays for the measurements below.
                            delete w;
                            w = new CollectionsEditor(nullptr, repo);
                        }),
                collections);
    w->show();
    // Lets the pending show and layout work finish first, so that it is not charged to the Refresh
    // figure.
    QApplication::processEvents();
    std::printf("%-44s %10.2f ms\n", "Refresh", best_ms(3, [&] { w->refresh(); }));
    // A search typed step by step. There are as many runs as keys, so k passes over each text
    // once, and the figure printed is the fastest of these eight steps, not their average.
    const QStringList keys{"c", "ch", "cha", "chap", "chapt", "chapte", "chapter", "chapter 3"};
    int k = 0;
    std::printf("%-44s %10.3f ms\n", "one search key press",
                best_ms(static_cast<int>(keys.size()), [&] { w->search->setText(keys.value(k++)); }));
    // The window has no parent to delete it, and it was given a reference to the repository, so it
    // goes while the repository and its tables still exist.
    delete w;
    if (!qEnvironmentVariable("EKLO_BENCH_KEEP").isEmpty()) return 0; // left for a look at the plans
    // Keeps the notices about objects dropped by CASCADE out of the printed figures.
    run("SET client_min_messages = warning");
    run("DROP SCHEMA IF EXISTS {problems} CASCADE");
    run("DROP SCHEMA IF EXISTS {staging} CASCADE");
    run("DROP SCHEMA IF EXISTS {books} CASCADE");
    repo.conn().commit();
    return 0;
}
