// The book side of a recognition batch at book size: the book context of 200 diagrams on a
// 50-page vector PDF (slots by stored box, words, vector stones, grids, marks, glyph and footnote
// hints), and the book update of 500 recognised results, half of them answers merged into their
// tasks (SQLite; PostgreSQL when the test server of scripts/test.sh is reachable through
// EKLO_TEST_PG_*).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/event_guard.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace tp = eklo::recognition::test_pages;

namespace {

constexpr int CONTEXT_PAGES = 50;

// Items and placements are prepared once, before the loop. Each iteration works on a copy of the
// items, because the context writes its findings into them, and an item that was already filled
// would not measure the same work.
void BM_BookContextOf200ItemsOn50PageVectorPdf(benchmark::State &state) {
    std::vector<tp::PageSpec> specs;
    // Seeds whose layout holds four boards: 50 pages of 4 diagrams.
    for (uint32_t seed = 100; int(specs.size()) < CONTEXT_PAGES; ++seed) {
        const tp::PageSpec spec{.seed = seed, .kind = tp::PageKind::Vector, .boards = 4};
        // Asking for four boards does not ensure four, so each seed's page is generated once to
        // count them. Seeds that fall short are passed over until 50 specs are collected.
        if (tp::generate_page(spec).boards.size() == 4) specs.push_back(spec);
    }
    std::vector<tp::GeneratedPage> truths;
    // Fills truths with one entry per page in the order of specs, which lets the loop below use
    // the page number as index.
    const QByteArray pdf = tp::generate_vector_document(specs, &truths);
    QList<RecognitionItem> template_items;
    QList<Placement> placements;
    qint64 link = 0;
    for (int p = 0; p < CONTEXT_PAGES; ++p) {
        int position = 0;
        for (const tp::DiagramTruth &board : truths[size_t(p)].boards) {
            if (template_items.size() == 200) break;
            RecognitionItem item;
            item.page = p + 1;
            item.index = ++position;
            // Half a cell is added on each side, the room that a stone on an outer line needs
            // beyond that line.
            const QRectF box = board.grid_box.adjusted(-board.cell / 2, -board.cell / 2, board.cell / 2,
                                                       board.cell / 2);
            // Rounded outwards so the whole box stays covered: a left edge of 71.6 becomes 71, a
            // right edge of 200.2 becomes 201.
            const std::array<int, 4> pt{int(std::floor(box.left())), int(std::floor(box.top())),
                                        int(std::ceil(box.right())), int(std::ceil(box.bottom()))};
            // The item and its slot get the same four whole numbers, since the context finds an
            // item's slot by the stored box.
            item.source_box_pdf = {double(pt[0]), double(pt[1]), double(pt[2]), double(pt[3])};
            const double s = item.render_scale;
            // The crop box is in pixels of the rendered page. The padding is added to the right
            // and bottom sides only, before scaling.
            item.crop_box = {int(pt[0] * s), int(pt[1] * s), int((pt[2] + RECOGNITION_CROP_PADDING) * s),
                             int((pt[3] + RECOGNITION_CROP_PADDING) * s)};
            template_items.append(item);
            Placement slot;
            // The running number serves as link id and diagram id alike, so each slot has a
            // diagram of its own.
            slot.link_id = ++link;
            slot.page = p + 1;
            slot.position = position;
            slot.diagram_id = link;
            slot.box = {pt[0], pt[1], pt[2], pt[3]};
            slot.sgf = QStringLiteral("(;GM[1]FF[4]SZ[19])");
            placements.append(slot);
        }
    }
    qint64 items = 0, stones = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh document each run, so no page is read before the context asks for it.
        const auto document = eklo::recognition::PdfDocument::open_bytes(pdf);
        // Pages opened in this iteration. A std::map keeps its elements in place when others are
        // added, so the pointers given to the context stay valid until the iteration ends.
        std::map<int, eklo::recognition::PdfPage> pages;
        RecognitionContextHost host;
        host.book_id = 1;
        host.load_placements = [&](int, int) { return placements; };
        host.pdf_page = [&](int page) -> const eklo::recognition::PdfPage * {
            if (auto found = pages.find(page); found != pages.end()) return &found->second;
            // The host counts pages from 1 and the document from 0: page 1 is document.page(0).
            return &pages.emplace(page, document.page(page - 1)).first->second;
        };
        QList<RecognitionItem> run = template_items;
        state.ResumeTiming();
        _prepare_book_recognition_context(host, run);
        items += run.size();
        // Reading the stone lists happens with the clock running, so it is a small part of the
        // measured time.
        for (const RecognitionItem &item : run) stones += item.extra.value("_pdf_vector_stones").toList().size();
    }
    state.counters["items"] = double(template_items.size());
    state.counters["items_per_second"] = benchmark::Counter(double(items), benchmark::Counter::kIsRate);
    // The sum over all iterations is divided by their number to give the stones found in one run.
    state.counters["stones_per_run"] = double(stones) / std::max<double>(1, state.iterations());
}

// 100 pages, 5 slots each, lessons of 10 pages: tasks on odd pages, their answers on the next
// page, every slot linked to a placeholder diagram of its own.
void fill_update_book(const ConnectionPtr &c, const std::optional<DatabaseConfig> &config) {
    // Only PostgreSQL gets a schema name; any other configuration, or none, passes an empty
    // string.
    create_bookshelf_schema(
        c, {.schema = config && config->db_type == DatabaseType::POSTGRESQL ? config->pg_schema : QString()});
    const auto T = [&](const char *name) { return _dgr_table_name(config, QString::fromLatin1(name)); };
    // Returns the key of the new row. PostgreSQL hands it back through a RETURNING clause, SQLite
    // through the last row id, which is why the caller has to name the key column.
    const auto insert = [&](const QString &sql, const QVariantList &values, const QString &key) -> qint64 {
        if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
        return c->execute(sql, values).lastrowid().toLongLong();
    };
    const qint64 book = insert(
        "INSERT INTO " + T("books") + " (book_id, book_name, primary_language) VALUES (1, 'B', 'uk')", {}, "book_id");
    for (int page = 1; page <= 100; ++page) {
        const qint64 page_id = insert("INSERT INTO " + T("book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                      {book, page}, "page_id");
        // The heading stands on the first page of each ten: page 1 opens lesson 1, page 11 lesson
        // 2, page 21 lesson 3.
        QString text = (page - 1) % 10 == 0 ? QStringLiteral("# Урок %1\n").arg((page - 1) / 10 + 1) : QString();
        for (int k = 1; k <= 5; ++k) {
            // An odd page and the page after it yield the same numbers, which ties answers to
            // tasks. Pages 1 and 2 give 1 to 5, pages 3 and 4 give 6 to 10, pages 9 and 10 give 21
            // to 25; page 11 starts again at 1.
            const int task = ((page - 1) % 10) / 2 * 5 + k;
            text += QStringLiteral("@DIAGRAM%1:%2 %3@ ").arg(k).arg(page % 2 ? "Задача" : "Відповідь").arg(task);
            const qint64 dia = insert("INSERT INTO " + T("book_diagrams") +
                                          " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                          " VALUES (?, '(;GM[1]SZ[19])', 'uk', 'p', 'arbitrary', 19, 19, "
                                          "'markup_placeholder')",
                                      {book}, "diagram_id");
            // The position k is the number that the @DIAGRAM marker in the page text carries, so
            // marker and slot point to each other.
            c->execute("INSERT INTO " + T("page_diagram_links") +
                           " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, 0)",
                       {page_id, dia, k});
        }
        c->execute("INSERT INTO " + T("page_translations") + " (page_id, language, content) VALUES (?, 'uk', ?)",
                   {page_id, text});
    }
    // The callers close the connection right after this call, and rows left uncommitted at that
    // point would be lost.
    c->commit();
}

// One result for each slot that fill_update_book creates, with the same page and position. Odd
// pages get a bare setup; even pages add three moves to it, as an answer would.
QList<RecognizedDiagram> five_hundred_results() {
    QList<RecognizedDiagram> out;
    for (int page = 1; page <= 100; ++page)
        for (int k = 1; k <= 5; ++k) {
            // The setup depends on k alone: k = 1 puts stones on "bd" and "bq", k = 5 on "fd" and
            // "fq". A task and its answer on the next page therefore show the same stones.
            const QString setup = QStringLiteral("AB[%1d][pd]AW[dp][%1q]").arg(QChar('a' + k));
            const QString sgf = page % 2 ? QStringLiteral("(;GM[1]FF[4]SZ[19]%1)").arg(setup)
                                         : QStringLiteral("(;GM[1]FF[4]SZ[19]%1;B[qq];W[qo];B[oq])").arg(setup);
            // Page and position are padded with zeros, as in "book_1_p007_03".
            out.append(
                {QStringLiteral("book_1_p%1_%2").arg(page, 3, 10, QChar('0')).arg(k, 2, 10, QChar('0')), page, k, sgf});
        }
    return out;
}

// `one_by_one`: a call per result, each with its own connection and transaction, as the classic
// batch makes them; otherwise one call for all, as the language-model batch does.
void update_runs(benchmark::State &state, const std::function<ConnectionPtr()> &connect,
                 const std::function<std::optional<DatabaseConfig>()> &config, const std::function<void()> &reset,
                 bool one_by_one = false) {
    const QList<RecognizedDiagram> results = five_hundred_results();
    RecognitionBookTarget target;
    target.book_id = 1;
    // The configuration is asked for at each opening, not stored once, because reset may have
    // replaced it since the last iteration.
    target.open_connection = [&] { return BooksConnection{connect(), nullptr, config()}; };
    int updated = 0, linked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The update changes the book, so each iteration needs a newly filled one. Filling takes
        // place while the clock is stopped.
        reset();
        state.ResumeTiming();
        // Cleared in each iteration, so the counters tell what one pass over the 500 results did,
        // not the sum of all passes.
        updated = linked = 0;
        // Yields either 500 lists of one result or one list of 500. The lambda is called on the
        // spot, and its result lives until the loop ends.
        for (const QList<RecognizedDiagram> &call :
             one_by_one ? [&] {
                 QList<QList<RecognizedDiagram>> calls;
                 for (const RecognizedDiagram &d : results) calls.append({d});
                 return calls;
             }()
                        : QList<QList<RecognizedDiagram>>{results}) {
            const RecognitionBookUpdate r = _replace_batch_recognized_diagrams_in_book(target, call, true);
            updated += r.updated;
            linked += r.linked_tasks;
        }
    }
    state.counters["updated"] = updated;
    state.counters["linked_tasks"] = linked;
    state.counters["results_per_second"] = benchmark::Counter(double(results.size()) * double(state.iterations()),
                                                              benchmark::Counter::kIsRate);
}

void BM_BookUpdateOf500ResultsSqlite(benchmark::State &state) {
    const bool one_by_one = state.range(0) != 0;
    fx::TemporaryDataHome home;
    const QString path = home.path("update.sqlite");
    const auto reset = [&] {
        // Removing the file first makes each fill start from nothing; rows with book_id 1 left by
        // an earlier fill would clash.
        QFile::remove(path);
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fill_update_book(c, DatabaseConfig::create_sqlite(path));
        c->close();
    };
    update_runs(
        state, [&] { return Connection::open_sqlite(path); },
        [&] { return std::optional<DatabaseConfig>(DatabaseConfig::create_sqlite(path)); }, reset, one_by_one);
}

void BM_BookUpdateOf500ResultsPostgresql(benchmark::State &state) {
    const bool one_by_one = state.range(0) != 0;
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    std::unique_ptr<fx::PgTestSchema> pg;
    std::optional<DatabaseConfig> config;
    const auto reset = [&] {
        // The new schema object is made before the assignment destroys the former one.
        pg = std::make_unique<fx::PgTestSchema>();
        config = pg->config();
        ConnectionPtr c = pg->connect();
        fill_update_book(c, config);
        c->close();
    };
    reset();
    if (!pg->ok()) {
        state.SkipWithError("the PostgreSQL test server does not answer");
        return;
    }
    // The lambdas capture by reference and so read the pg and config that the latest reset put in
    // place.
    update_runs(
        state, [&] { return pg->connect(); }, [&] { return config; }, reset, one_by_one);
}

} // namespace

BENCHMARK(BM_BookContextOf200ItemsOn50PageVectorPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Argument 0: one call for all results; 1: a call per result.
BENCHMARK(BM_BookUpdateOf500ResultsSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time matters here: the server works in a process of its own, and the CPU time of this one
// would leave that work out.
BENCHMARK(BM_BookUpdateOf500ResultsPostgresql)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char **argv) {
    // Has to be set before the application object is built, because Qt picks its platform plugin
    // there. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
