// Figures of the PostgreSQL content sources on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): "book_text_pg" over a book of 300 pages with texts in three
// languages and two diagrams a page, and "games_pg" at its limit of 10,000 games of 250 moves.
// Each figure is the best of five runs.
//   postgres_sources_bench
#include "bench_book.h"
#include "eklo_book/layouts/pg/postgres_content_sources.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace eklo::book::layouts;

namespace {

// Besides the best time it hands back, through count, what the callback returned. Each run
// overwrites it, so the caller sees the number from the fifth run, not from the fastest one.
double best_ms(const std::function<int()> &run, int &count) {
    double best = 1e18;
    for (int k = 0; k < 5; ++k) {
        QElapsedTimer t;
        t.start();
        count = run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Sets just the id and the source and leaves the other fields of the unit at their defaults.
ContentUnit unit(const QJsonObject &source) {
    ContentUnit u;
    u.id = QStringLiteral("bench");
    u.source = source;
    return u;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const eklo::book::ConnectionPtr c = bench::open_test_server();
    if (!c) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    const QString schema = QStringLiteral("bench_layout_sources");
    const qint64 book = bench::fresh_book(c, schema, 300);
    // One row per page and language, 900 in all, each with 25 diagram markers in its text.
    c->run(QStringLiteral("INSERT INTO %1.page_translations (page_id, language, content) SELECT p.page_id, l, "
                          "repeat('A page of text with a diagram marker @DIAGRAM1:x@ and more. ', 25) "
                          "FROM %1.book_pages p, unnest(ARRAY['en', 'ru', 'uk']) l")
               .arg(schema));
    // Each record has a root position with two branches, one of two moves and one of a single
    // move.
    c->run(QStringLiteral("INSERT INTO %1.book_diagrams (book_id, sgf, dia_name) SELECT ?, "
                          "'(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep](;B[bp];W[bo])(;B[ar]))', 'Diagram ' || g "
                          "FROM generate_series(1, 600) g")
               .arg(schema),
           {book});
    // The integer division pairs diagrams 1 and 2 with page 1, and 599 and 600 with page 300. This
    // needs both id sequences to start at 1, as they do in a fresh schema. The position is 2 for
    // odd ids and 1 for even ones, so the second diagram of a page comes first.
    c->run(QStringLiteral("INSERT INTO %1.page_diagram_links (page_id, diagram_id, position_on_page) "
                          "SELECT p.page_id, d.diagram_id, 1 + (d.diagram_id % 2) FROM %1.book_pages p "
                          "JOIN %1.book_diagrams d ON (d.diagram_id - 1) / 2 = p.page_id - 1")
               .arg(schema));
    c->run(QStringLiteral("CREATE TABLE %1.gogames (game_id INTEGER PRIMARY KEY, game_record TEXT, "
                          "black_player TEXT, white_player TEXT)")
               .arg(schema));
    // A record has 83 * 6 + 2 = 500 characters, two for each of the 250 moves. The 12,000 rows
    // exceed the limit of 10,000 games, so the limit and not the table bounds the result.
    c->run(QStringLiteral("INSERT INTO %1.gogames SELECT g, repeat('G44GCC', 83) || 'DD', 'Black ' || g, "
                          "'White ' || g FROM generate_series(1, 12000) g")
               .arg(schema));
    c->commit();

    // One connection and one schema serve both as the books and as the games side.
    const QVariantMap context{{QStringLiteral("books_connection"), QVariant::fromValue(c)},
                              {QStringLiteral("games_connection"), QVariant::fromValue(c)},
                              {QStringLiteral("books_schema"), schema},
                              {QStringLiteral("games_schema"), schema}};
    // Shared by all figures; each best_ms call overwrites it, so it has to be printed before the
    // next one.
    int count = 0;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("uk")}) {
        const double ms = best_ms(
            [&] {
                return postgres_book_text_adapter(unit({{"book_id", book}, {"language", language}}), context).count();
            },
            count);
        std::printf("%-48s %10.2f ms (%d pages)\n", qPrintable("book_text_pg, 300 pages, " + language), ms, count);
    }
    const double games_ms = best_ms(
        [&] {
            // Asks for 50,000 games, more than the limit and more than the table holds, so that
            // the source's own limit takes effect.
            return postgres_games_adapter(unit({{"limit", 50000},
                                                {"metadata_columns", QJsonArray{QStringLiteral("black_player"),
                                                                                QStringLiteral("white_player")}}}),
                                          context)
                .count();
        },
        count);
    std::printf("%-48s %10.2f ms (%d games)\n", "games_pg at its limit, compact records", games_ms, count);
    // Only the reads since the commit are given up here; the drop then gets its own transaction.
    c->rollback();
    c->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    c->commit();
    return 0;
}
