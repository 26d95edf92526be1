// The book save dialog of the problem editor, offscreen, over a 300-page book of 3,000 frames
// with 1,000 stored connection-map records, on a bookshelf file and, when the test server of
// scripts/test.sh is reachable (EKLO_TEST_PG_*), on PostgreSQL: opening it from the window (the
// map read once, the dialog built and shown) and one refresh of its preview of a 200-node problem.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/book_save_dialog_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_connections;
using namespace eklo::problems::input;
namespace rs = eklo::book::editor::diagram_relation_store;
namespace fx = eklo::book::testing;

namespace {

// PAGE and POSITION name the frame the editor opens; it is the one frame that gets the large
// problem.
constexpr int PAGES = 300, PER_PAGE = 10, PAGE = 150, POSITION = 3;

QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

// 10 lines of 20 moves below a corner position: 200 nodes.
QString problem_200() {
    QString s = "(;FF[4]GM[1]SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 10; ++line) {
        s += "(";
        // Each line keeps to its own row, so ten lines of 20 moves fill rows 1 to 10.
        for (int i = 0; i < 20; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(1 + i % 19, 1 + line));
        s += ")";
    }
    return s + ")";
}

// Gives diagram and link ids that can be computed without a query, unique as long as positions
// stay below 100: page 150, position 3 is 15003.
qint64 frame_id(int page, int position) { return page * 100 + position; }

void fill(const ConnectionPtr &c, const std::optional<DatabaseConfig> &config) {
    const bool pg = c->is_postgresql();
    BookshelfSchemaOptions options;
    // The configuration is read only for PostgreSQL, so it may be empty for a bookshelf file but
    // must be set for a server.
    if (pg) options.schema = config->pg_schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) {
        return pg ? qualified_table(config->pg_schema, QString::fromLatin1(table)) : QString::fromLatin1(table);
    };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (1, 'b', 'b.pdf')").arg(t("books")));
    for (int p = 1; p <= PAGES; ++p) {
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, 1, ?)").arg(t("book_pages")),
            {p, p});
        for (int k = 1; k <= PER_PAGE; ++k) {
            const qint64 id = frame_id(p, k);
            // The opened frame holds the 200-node problem; the other 2,999 share a short text with
            // one setup stone and one move, which gives the book its size at little cost.
            c->execute(
                QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name, sgf) VALUES (?, 1, ?, ?)")
                    .arg(t("book_diagrams")),
                {id, QStringLiteral("Diagram_%1_%2").arg(p).arg(k),
                 p == PAGE && k == POSITION ? problem_200() : QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd];B[qd])")});
            c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, "
                                      "x1, y1) VALUES (?, ?, ?, ?, 0, ?, 0, ?, 90)")
                           .arg(t("page_diagram_links")),
                       {id, p, id, k, k * 10, k * 10 + 90});
        }
    }
    // The frames are committed before the records are written in a transaction of their own.
    c->commit();
    // Groups of a base (the page's first frame) and its variations: every third frame, 1,000 records.
    QList<RelationRecord> records;
    QSet<int> pages;
    for (int p = 1; p <= PAGES; ++p) {
        for (int k = 1; k <= PER_PAGE; ++k) {
            const qint64 id = frame_id(p, k);
            // 100 leaves 1 when divided by 3, so the test picks positions where page + position is
            // a multiple of 3. Three pages in a row give 3, 4 and 3 records, and 300 pages exactly
            // 1,000. Frame 15003 is among them, so the opened slot has a record.
            if (id % 3 != 0 || records.size() >= 1000) continue;
            RelationRecord r;
            r.link_id = id;
            r.page = p;
            r.position = k;
            r.box = {double(k * 10), 0, double(k * 10 + 90), 90};
            // The page's first frame is the base of the group: the record of frame 15003 points to
            // 15001 and has n_var 2.
            r.task = frame_id(p, 1);
            r.task_link_id = frame_id(p, 1);
            r.n_var = std::optional<int>(k - 1);
            r.role = QStringLiteral("diagram");
            records << r;
            pages.insert(p);
        }
    }
    const QString table = pg ? qualified_table(config->pg_schema, QString::fromLatin1(rs::TABLE))
                             : QString::fromLatin1(rs::TABLE);
    Transaction guard(*c);
    Cursor cursor = c->cursor();
    // write_records is told which placeholder to use, %s for PostgreSQL and ? for a file, while
    // c->execute above takes ? for both.
    rs::write_records(cursor, table, pg ? QStringLiteral("%s") : QStringLiteral("?"), 1, rs::MODES()[0], records,
                      pages);
    guard.commit();
}

// A filled store and a window with the problem loaded. A null `window` means that the database
// could not be used. Members are destroyed in reverse order after the destructor body has deleted
// the window, so the folder and the store outlive it.
struct Editor {
    std::optional<fx::TestShelf> store;
    QTemporaryDir home;
    VedavAdaredidWindow *window = nullptr;

    explicit Editor(bool postgres) {
        if (postgres && qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) return;
        store.emplace(postgres);
        if (!store->ready()) return;
        const fx::ShelfAccess *shelf = &store->shelf;
        ConnectionPtr c = shelf->connect();
        fill(c, shelf->config);
        // The filling connection is closed before the window starts to use the database through
        // db_config.
        c->close();
        VedavAdaredidWindow::BookSlot slot{1, QVariant(), 0, PAGE, POSITION, false};
        window = new VedavAdaredidWindow(nullptr, QVariantMap{{"book_diagram_open_mode", "setup"}},
                                         SettingsLocation{home.filePath("data"), home.filePath("work")}, slot);
        window->db_config = shelf->config;
        window->load_from_book_db(frame_id(PAGE, POSITION), 0);
    }
    ~Editor() { delete window; }
};

// Kept between calls because the library may run a benchmark function several times to settle the
// iteration count, and filling 3,000 frames each time would be slow.
std::unique_ptr<Editor> editors[2]; // a bookshelf file, PostgreSQL; gone before the application

// Returns the editor for the benchmark's argument and builds it on first use. On null the run is
// already marked as skipped and the caller must return. A failed editor is kept too, so the server
// is not tried again.
Editor *editor(benchmark::State &state) {
    std::unique_ptr<Editor> &e = editors[state.range(0) == 1 ? 1 : 0];
    if (!e) e = std::make_unique<Editor>(state.range(0) == 1);
    if (!e->window) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return nullptr;
    }
    state.SetLabel(state.range(0) == 1 ? "postgresql" : "sqlite");
    return e.get();
}

// Runs `while_open` on the dialog the window opens, then cancels it.
void with_open_dialog(VedavAdaredidWindow &window, const std::function<void(BookSaveDialog &)> &while_open) {
    // Opening the dialog blocks in its own event loop, so the work is queued first and runs from
    // inside that loop. The references it captures stay valid because this function does not
    // return before the dialog closes.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<BookSaveDialog *>(QApplication::activeModalWidget());
        // Without a dialog to reject, the blocking call could wait forever, so the run is aborted.
        if (!dialog) qFatal("no save dialog");
        if (while_open) while_open(*dialog);
        dialog->reject();
    });
    // A rejected dialog must report false; true would mean that a save was accepted, and the
    // figures would describe something else.
    if (VedavAdaredidWindowTestPeer(window).open_enhanced_save_dialog()) qFatal("the dialog was not cancelled");
}

// From the command to the shown dialog: the map read, the dialog built, its first event pass.
void BM_SaveDialogOpen(benchmark::State &state) {
    Editor *e = editor(state);
    if (!e) return;
    QString hint;
    // The hint is read while the dialog is open, and the last iteration's text is kept for the
    // check below. The time includes cancelling the dialog.
    for (auto _ : state) with_open_dialog(*e->window, [&hint](BookSaveDialog &d) { hint = d.relation_label->text(); });
    // The map's proposal for the slot shows that the map was read.
    state.SetLabel(state.range(0) == 1 ? "postgresql" : "sqlite");
    state.counters["map_hint_chars"] = double(hint.size());
    // The opened frame has a stored record, so the text for "no relation" means that the measured
    // path skipped the map; such a run is reported as an error instead of a fast result.
    if (hint == eklo::problems::input_window::NO_RELATION_HINT) state.SkipWithError("the map was not read");
}

void BM_SaveDialogPreviewRefresh(benchmark::State &state) {
    Editor *e = editor(state);
    if (!e) return;
    // The timed loop runs inside one open dialog, so opening and cancelling it are not measured.
    with_open_dialog(*e->window, [&state](BookSaveDialog &dialog) {
        for (auto _ : state) dialog.refresh_preview();
    });
}

} // namespace

// Argument 0 is the bookshelf file and 1 is PostgreSQL, matching the index into `editors`.
BENCHMARK(BM_SaveDialogOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDialogPreviewRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The editors are static and would otherwise be destroyed after main returns, when the
    // application object no longer exists; widgets must be deleted before it.
    for (auto &e : editors) e.reset();
    return 0;
}
