// Figures of template extraction from stored page markup on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): the samples of a 300-page book with texts in three languages
// and two diagram boxes a page (three arrangements) read in one statement, and the candidates
// extracted from them. Each figure is the best of five runs.
//   markup_samples_bench
#include "bench_book.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/pg/markup_samples.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace eklo::book::layouts;

namespace {

// Takes the minimum because other load on the machine can only add time. The start value lies far
// above any real run, so the first run always replaces it. Whatever the callback assigns to outer
// variables is left as the fifth run set it.
double best_ms(const std::function<void()> &run) {
    double best = 1e18;
    for (int k = 0; k < 5; ++k) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const eklo::book::ConnectionPtr c = bench::open_test_server();
    if (!c) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    const QString schema = QStringLiteral("bench_markup_samples");
    const qint64 book = bench::fresh_book(c, schema, 300);
    // Pairing 300 pages with three languages gives 900 rows. The length varies with the page
    // number, from 20 to 26 repeats: page 10 has 10 % 7 = 3 and so gets 23.
    c->run(QStringLiteral("INSERT INTO %1.page_translations (page_id, language, content) SELECT p.page_id, l, "
                          "repeat('A page of text around two diagrams. ', 20 + p.page_number % 7) "
                          "FROM %1.book_pages p, unnest(ARRAY['en', 'ru', 'uk']) l")
               .arg(schema));
    // Two diagrams for each of the 300 pages. The links below count from the smallest diagram_id,
    // so the ids must be consecutive but need not start at 1: page 1 takes offsets 0 and 1, page
    // 300 takes 598 and 599.
    c->run(QStringLiteral("INSERT INTO %1.book_diagrams (book_id, sgf, dia_name) SELECT ?, '(;SZ[19]AB[cq])', "
                          "'Diagram ' || g FROM generate_series(1, 600) g")
               .arg(schema),
           {book});
    // Three arrangements: two boxes side by side high on the page, low on the page, or stacked.
    c->run(QStringLiteral("INSERT INTO %1.page_diagram_links (page_id, diagram_id, position_on_page, x0, y0, x1, y1) "
                          "SELECT p.page_id, d.diagram_id, k, "
                          "CASE WHEN p.page_number % 3 = 2 THEN 150 ELSE 60 + (k - 1) * 250 END, "
                          "CASE p.page_number % 3 WHEN 0 THEN 80 WHEN 1 THEN 450 ELSE 60 + (k - 1) * 380 END, "
                          "CASE WHEN p.page_number % 3 = 2 THEN 440 ELSE 290 + (k - 1) * 250 END, "
                          "CASE p.page_number % 3 WHEN 0 THEN 320 WHEN 1 THEN 690 ELSE 380 + (k - 1) * 380 END "
                          "FROM %1.book_pages p CROSS JOIN LATERAL (VALUES (1), (2)) AS ks(k) "
                          "JOIN %1.book_diagrams d ON d.diagram_id = (SELECT min(diagram_id) FROM %1.book_diagrams) + "
                          "(p.page_number - 1) * 2 + k - 1")
               .arg(schema));
    // Committed before measuring, so the rollback at the end cannot undo the setup.
    c->commit();

    // The definition is loaded once, outside the timings; both extraction figures use it.
    const LayoutDefinition definition = LayoutCatalog().load_file(builtin_layout_templates_dir() +
                                                                  QStringLiteral("/classic_go_book.json"));
    // Declared outside the callback so that the samples of the last run remain, first for the
    // count of boxes and then as input to the extraction.
    std::vector<PageMarkupSample> samples;
    const double load_ms = best_ms([&] { samples = load_postgres_markup_samples(c, schema, book); });
    size_t boxes = 0;
    for (const PageMarkupSample &s : samples) boxes += s.diagrams.size();
    std::printf("%-48s %10.2f ms (%zu pages, %zu boxes)\n", "samples of 300 pages, one statement", load_ms,
                samples.size(), boxes);
    std::vector<ExtractedTemplateCandidate> candidates;
    // Works on the samples already in memory, so the figure contains no loading.
    const double extract_ms = best_ms([&] { candidates = extract_template_candidates(samples, definition); });
    std::printf("%-48s %10.2f ms (%zu candidates)\n", "extraction from them", extract_ms, candidates.size());
    // Each run loads and extracts anew. The result is the best combined run, which need not equal
    // the sum of the two separate minima.
    const double both_ms = best_ms(
        [&] { candidates = extract_template_candidates(load_postgres_markup_samples(c, schema, book), definition); });
    std::printf("%-48s %10.2f ms\n", "samples and extraction together", both_ms);
    // Ends the transaction that the reads ran in before the schema is dropped in a transaction of
    // its own. The drop has no IF EXISTS, since fresh_book has made the schema.
    c->rollback();
    c->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    c->commit();
    return 0;
}
