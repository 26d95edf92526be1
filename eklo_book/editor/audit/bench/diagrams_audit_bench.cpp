// The diagrams audit of a book of 10^4 links (1,000 pages of 10 diagrams, each page text naming
// its diagrams, each link with its own SGF of a few moves), read from SQLite and, when the test
// server of scripts/test.sh is reachable through EKLO_TEST_PG_*, from PostgreSQL.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/audit/diagrams_audit.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

constexpr int PAGES = 1000;
constexpr int PER_PAGE = 10;
constexpr qint64 BOOK = 3;

// Puts one diagram behind each token of the page texts and links it as Var 0, all in one
// transaction. The schema name is empty for SQLite and names the test schema for PostgreSQL.
void fill_book(const fx::ShelfAccess &shelf, const QString &schema) {
    ConnectionPtr c = shelf.connect();
    create_bookshelf_schema(c, {.schema = schema});
    c->execute(QStringLiteral("INSERT INTO books (book_id, primary_language) VALUES (3, 'ru')"), {});
    const QStringList moves = {"B[pd]", "W[dp]", "B[pp]", "W[dd]", "B[fc]", "W[cf]"};
    // Rows go in by batches of 100 pages, so ten rounds of 1,000 diagrams fill the book. PAGES has
    // to be a multiple of 100, because the inner loop does not look at it: 1,050 would fill 1,100
    // pages.
    for (int first = 1; first <= PAGES; first += 100) {
        QStringList pages, texts, diagrams, links;
        for (int page = first; page < first + 100; ++page) {
            pages << QStringLiteral("(%1, 3, %1)").arg(page);
            QString text;
            for (int k = 1; k <= PER_PAGE; ++k) {
                // Numbers run without gaps over the whole book, and one number serves as both
                // diagram id and link id. Page 2, position 3 gives 1 * 10 + 3 = 13.
                const int id = (page - 1) * PER_PAGE + k;
                text += QStringLiteral("@DIAGRAM%1:d@ text between diagrams. ").arg(k);
                QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
                // Lines hold two to five moves and start at a different place in the list, so that
                // neighbouring SGF texts differ. Id 13 gives three moves from index 1: W[dp],
                // B[pp], W[dd].
                for (int m = 0; m < 2 + id % 4; ++m) sgf += QLatin1Char(';') + moves[(m + id) % moves.size()];
                sgf += QLatin1Char(')');
                diagrams << QStringLiteral("(%1, '%2', 'd%1')").arg(id).arg(sgf);
                links << QStringLiteral("(%1, %2, %1, %3, 0)").arg(id).arg(page).arg(k);
            }
            texts << QStringLiteral("(%1, 'ru', '%2')").arg(page).arg(text);
        }
        c->execute(QStringLiteral("INSERT INTO book_pages (page_id, book_id, page_number) VALUES ") + pages.join(','));
        c->execute(QStringLiteral("INSERT INTO page_translations (page_id, language, content) VALUES ") +
                   texts.join(','));
        c->execute(QStringLiteral("INSERT INTO book_diagrams (diagram_id, sgf, dia_name) VALUES ") +
                   diagrams.join(','));
        c->execute(QStringLiteral("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, "
                                  "n_var) VALUES ") +
                   links.join(','));
    }
    // The audit opens a connection of its own and would not see uncommitted rows.
    c->commit();
    c->close();
}

void run_audit(benchmark::State &state) {
    qsizetype findings = 0;
    // Only this loop is timed, so filling the shelf stays out of the figure, while opening the
    // database is part of each round. The empty profile selects task mode, so the task groups are
    // read too.
    for (auto _ : state) findings = gather_diagrams_audit(BOOK, {}).size();
    state.counters["links"] = PAGES * PER_PAGE;
    state.counters["findings"] = double(findings);
}

void BM_AuditSqlite(benchmark::State &state) {
    fx::SqliteTestShelf shelf;
    fill_book(shelf.shelf, QString());
    // gather_diagrams_audit takes no connection and reads the active profile, so this must come
    // before the run.
    fx::activate_profile(shelf.home, *shelf.shelf.config);
    run_audit(state);
}
BENCHMARK(BM_AuditSqlite)->Unit(benchmark::kMillisecond);

void BM_AuditPostgres(benchmark::State &state) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) {
        // SkipWithError does not leave the function, hence the return before the shelf is used.
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    fx::TemporaryDataHome home;
    fill_book(shelf.shelf, shelf.schema.schema());
    fx::activate_profile(home, *shelf.shelf.config);
    run_audit(state);
}
BENCHMARK(BM_AuditPostgres)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
