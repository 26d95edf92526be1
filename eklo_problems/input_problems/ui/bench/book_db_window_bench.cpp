// A book diagram of 1,000 nodes loaded into the problem editor window from the bookshelf, on a
// SQLite file and, when the test server of scripts/test.sh is reachable (EKLO_TEST_PG_*), on a
// PostgreSQL schema through the pool; the same window takes each load, as the editor reused by the
// book editor does.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace eklo::problems::input;
namespace bt = eklo::book::testing;

namespace {

// Turns 1-based coordinates into the two letters of an SGF point, column first: (16,4) gives "pd".
QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

// 40 lines of 25 moves below a corner position: 1,000 nodes.
QString problem_1000() {
    QString s = "(;FF[4]GM[1]SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 40; ++line) {
        // The parentheses make each line a variation that branches off the root, so the tree is
        // wide as well as deep.
        s += "(";
        // No point repeats within a line: the column recurs after 19 moves, and by then the row
        // has moved on by 19 * 7 = 133, which is 1 modulo 12.
        for (int i = 0; i < 25; ++i)
            s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(1 + (i + line) % 19, 1 + (i * 7 + line) % 12));
        s += ")";
    }
    return s + ")";
}

qint64 add_diagram(const eklo::book::ConnectionPtr &c, const QString &schema, qint64 book) {
    const QString table = schema.isEmpty() ? QStringLiteral("book_diagrams")
                                           : eklo::book::qualified_table(schema, "book_diagrams");
    const qint64 id = bt::insert_returning_key(
        c, "INSERT INTO " + table + " (book_id, dia_name, sgf) VALUES (?, 'Problem 1000', ?)", {book, problem_1000()},
        "diagram_id");
    // The window reads the diagram through its own configuration and not through `c`, so the row
    // has to be committed before it can be seen there.
    c->commit();
    return id;
}

void load(benchmark::State &state, const eklo::book::DatabaseConfig &config, qint64 book, qint64 diagram,
          const QString &folder) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    VedavAdaredidWindow::BookSlot slot{book, QVariant(), 0, 1, 2, false};
    auto *window = new VedavAdaredidWindow(nullptr, QVariantMap{}, SettingsLocation{folder, folder}, slot);
    window->db_config = config;
    // Building and showing the window stays outside the timed loop.
    window->show();
    for (auto _ : state) {
        window->load_from_book_db(diagram, 3);
        // Events posted by the load are handled inside the iteration, so their cost is part of the
        // measured time.
        QApplication::processEvents();
    }
    state.counters["nodes"] = 1000;
    // Deleted by hand so that the window is gone before `boxes` leaves scope.
    delete window;
}

// Argument 0 measures the SQLite file, any other the PostgreSQL schema. The shelf objects are
// locals of this function, so the database outlives the window that load() creates and deletes.
void BM_LoadFromBookDb1000Nodes(benchmark::State &state) {
    if (state.range(0) == 0) {
        bt::SqliteTestShelf shelf;
        auto c = shelf.shelf.connect();
        const bt::FixtureIds ids = bt::make_current_bookshelf(c);
        const qint64 id = add_diagram(c, {}, ids.book_en);
        c->close();
        load(state, eklo::book::DatabaseConfig::create_sqlite(shelf.path), ids.book_en, id, shelf.home.path("w"));
        state.SetLabel("sqlite");
        return;
    }
    // Tested before the PostgreSQL shelf is built, so a machine without a server reports a skipped
    // benchmark.
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    bt::PgTestShelf pg;
    if (!pg.ok()) {
        state.SkipWithError("the PostgreSQL test server does not answer");
        return;
    }
    auto c = pg.shelf.connect();
    const bt::FixtureIds ids = bt::make_current_bookshelf(c, {.schema = pg.schema.schema()});
    const qint64 id = add_diagram(c, pg.schema.schema(), ids.book_en);
    c->close();
    bt::TemporaryDataHome home;
    load(state, pg.schema.config(), ids.book_en, id, home.path("w"));
    state.SetLabel("postgresql, pooled");
}

} // namespace

BENCHMARK(BM_LoadFromBookDb1000Nodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The platform is chosen when the application object is built, so the variable must be set
    // before that; a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
