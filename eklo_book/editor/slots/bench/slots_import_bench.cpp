// Diagram extraction, markup refinement review and SGF import: 100 crops cut from 20 pages rendered
// through MuPDF, the review of a 50-page book of drawn boards (with the missing-board search), and
// the import of a folder of 500 SGF files into 100 pages of placeholder slots (SQLite; PostgreSQL
// when the test server of scripts/test.sh is reachable through EKLO_TEST_PG_*).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_core/event_guard.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

QTemporaryDir &work() {
    // Created on first use and kept until the process ends, so the PDF and the SGF folder under it
    // outlive the single benchmark runs.
    static QTemporaryDir dir;
    return dir;
}

struct PdfPages : RecognitionPageSource {
    std::unique_ptr<MuPdfDocument> doc;
    std::optional<qint64> book_id() const override { return 1; }
    QList<FrameEntry> stored_entries(int) override {
        QList<FrameEntry> entries;
        // Two columns and three rows, the last row half full: k = 4 starts at x 40, y 540 and ends
        // at y 760, still inside the 595 by 842 page.
        for (int k = 0; k < 5; ++k)
            entries.append({QRectF(40 + (k % 2) * 260, 40 + (k / 2) * 250, 220, 220), k + 1, 0, 0});
        return entries;
    }
    QList<QRectF> window_boxes(int) override { return {}; }
    bool only_empty() const override { return false; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &e) override { return e; }
    // Pages count from 1 in the extraction and from 0 in the PDF document.
    cv::Mat render_bgr(int page, double scale) override { return page_image_bgr(doc->render(page - 1, scale)); }
};

void BM_ExtractHundredDiagramsFromTwentyPages(benchmark::State &state) {
    const QString pdf = work().filePath("extract.pdf");
    // Twenty A4 pages, sized in points, with five frames each give the hundred crops. The file
    // must be complete before it is opened below.
    fx::write_pdf(pdf, QList<QSizeF>(20, QSizeF(595, 842)));
    PdfPages pages;
    pages.doc = MuPdfDocument::open(pdf);
    qint64 items = 0;
    for (auto _ : state) {
        const QList<RecognitionItem> cut = extract_recognition_diagrams(pages, 1, 20);
        items += cut.size();
        benchmark::DoNotOptimize(cut.size());
    }
    // items adds up over all iterations, and kIsRate divides the sum by the measured time.
    state.counters["items_per_second"] = benchmark::Counter(double(items), benchmark::Counter::kIsRate);
}

void draw_board(cv::Mat &page, double x0, double y0, double size) {
    for (int i = 0; i < 9; ++i) {
        const int t = int(2 * (x0 + i * size / 8)), u = int(2 * (y0 + i * size / 8));
        cv::line(page, {int(2 * x0), u}, {int(2 * (x0 + size)), u}, cv::Scalar(0, 0, 0), 2);
        cv::line(page, {t, int(2 * y0)}, {t, int(2 * (y0 + size))}, cv::Scalar(0, 0, 0), 2);
    }
}

// 50 pages of four boards each; three stored loosely, the fourth only found by the detector.
struct DrawnBook : RefinementPageSource {
    // Drawn once when the book is built. 1190 by 1684 pixels is a 595 by 842 point page at the
    // scale of two that draw_board uses, so the two must change together.
    cv::Mat page = [] {
        cv::Mat m(1684, 1190, CV_8UC3, cv::Scalar(255, 255, 255));
        for (int k = 0; k < 4; ++k) draw_board(m, 60 + (k % 2) * 270, 60 + (k / 2) * 300, 200);
        return m;
    }();
    // A copy, because cv::Mat shares its pixels on assignment and a caller drawing on the result
    // would change the page for later calls. The requested scale is ignored; the image stays at
    // two pixels per point.
    cv::Mat render_bgr(int, double) override { return page.clone(); }
    QList<StoredRow> stored_rows(int) override {
        QList<StoredRow> rows;
        // The boxes are loose by 10 points at the left and top and 12 at the right and bottom: the
        // first runs from 50 to 272 around a board drawn from 60 to 260. The board for k = 3 gets
        // no row.
        for (int k = 0; k < 3; ++k)
            rows.append({k + 1,
                         k + 1,
                         {50.0 + (k % 2) * 270, 50.0 + (k / 2) * 300, 272.0 + (k % 2) * 270, 272.0 + (k / 2) * 300}});
        return rows;
    }
    // This and the next two return nothing, so the review has only the stored rows, the pixels and
    // the detector's boxes to work from.
    std::vector<QRectF> caption_lines(int) override { return {}; }
    std::vector<eklo::recognition::VectorBoard> vector_boards(int) override { return {}; }
    std::vector<eklo::recognition::PageWord> ordinary_words(int) override { return {}; }
    // Boxes are returned in pixels, multiplied by the scale s: at s = 2 the board without a stored
    // row lies at 660, 720 with side 400.
    std::vector<QRectF> detect_permissive(int, const cv::Mat &, double s) override {
        std::vector<QRectF> boxes;
        for (int k = 0; k < 4; ++k)
            boxes.push_back(QRectF(s * (60 + (k % 2) * 270), s * (60 + (k / 2) * 300), s * 200, s * 200));
        return boxes;
    }
    std::optional<std::vector<eklo::recognition::GridRegion>>
    measured_regions(int, const cv::Mat &, const std::vector<eklo::recognition::VectorBoard> &) override {
        return std::nullopt;
    }
};

void BM_RefinementReviewOfFiftyPages(benchmark::State &state) {
    DrawnBook book;
    qint64 pages = 0;
    for (auto _ : state) {
        // The source ignores the page number, so the 50 pages cost the same drawing and the same
        // review input.
        for (int page = 1; page <= 50; ++page)
            benchmark::DoNotOptimize(build_markup_refinement_preview(book, page, state.range(0) != 0).items.size());
        pages += 50;
    }
    state.counters["pages_per_second"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}

// 100 pages of five placeholder slots, and one SGF file per slot.
void fill_book(const ConnectionPtr &c, const QString &schema) {
    create_bookshelf_schema(c, {.schema = schema});
    // Puts the schema before a table name on PostgreSQL; with the empty schema of the SQLite run
    // the plain name is used.
    const auto t = [&](const char *n) { return schema.isEmpty() ? QString(n) : schema + "." + n; };
    c->execute("INSERT INTO " + t("books") + " (book_id, book_name) VALUES (1, 'Bench')");
    for (int p = 1; p <= 100; ++p) {
        c->execute("INSERT INTO " + t("book_pages") + " (page_id, book_id, page_number) VALUES (?, 1, ?)", {p, p});
        for (int k = 1; k <= 5; ++k) {
            // Generated ids: the import's own inserts draw from the same sequence on PostgreSQL.
            const QString insert = "INSERT INTO " + t("book_diagrams") +
                                   " (book_id, sgf, dia_name, diagram_type) VALUES (1, '(;SZ[19])', ?, "
                                   "'markup_placeholder')";
            const QVariantList name{QStringLiteral("Markup p%1 #%2").arg(p).arg(k)};
            // PostgreSQL hands the new key back as a row of the RETURNING clause, SQLite as the
            // last row id. The link row below needs it.
            const qint64 id =
                c->is_postgresql()
                    ? c->execute(insert + " RETURNING diagram_id", name).fetchone().value()[0].toLongLong()
                    : c->execute(insert, name).lastrowid().toLongLong();
            c->execute("INSERT INTO " + t("page_diagram_links") +
                           " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, 0, 10, "
                           "10, 90, 90)",
                       {p, id, k});
        }
    }
    c->commit();
}

const QString &sgf_folder() {
    // The lambda runs on the first call only; later calls return the same path, so both databases
    // import the same files.
    static const QString folder = [] {
        const QString dir = work().filePath("sgf500");
        QDir().mkpath(dir);
        for (int p = 1; p <= 100; ++p)
            for (int k = 1; k <= 5; ++k) {
                // Page 7, slot 3 becomes book_1_p007_03.sgf, matching the book, page and position
                // numbers that fill_book stores.
                QFile f(QStringLiteral("%1/book_1_p%2_%3.sgf")
                            .arg(dir)
                            .arg(p, 3, 10, QChar('0'))
                            .arg(k, 2, 10, QChar('0')));
                f.open(QIODevice::WriteOnly);
                f.write(QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd][pp]AW[dp]C[p%1 #%2];B[qd])").arg(p).arg(k).toUtf8());
            }
        return dir;
    }();
    return folder;
}

// Shared by both databases: reset builds a fresh book, connect and config tell the import how to
// reach it.
void import_runs(benchmark::State &state, const std::function<ConnectionPtr()> &connect,
                 const std::function<std::optional<DatabaseConfig>()> &config, const std::function<void()> &reset) {
    qint64 rows = 0;
    for (auto _ : state) {
        // Rebuilding the book is kept out of the measured time, and every import then meets
        // untouched placeholder slots.
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        SgfImportRequest request;
        request.book_id = 1;
        request.sgf_dir = sgf_folder();
        request.open_connection = [&] { return BooksConnection{connect(), nullptr, config()}; };
        const SgfImportResult result = _import_sgf_links_to_book(request);
        rows += result.diagrams_created + result.links_inserted + result.links_updated;
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_ImportFolderOf500SgfSqlite(benchmark::State &state) {
    fx::TemporaryDataHome home;
    const QString path = home.path("bench.sqlite");
    const auto reset = [&] {
        // The old database goes first, so that fill_book creates its tables and its fixed page ids
        // in an empty file.
        QFile::remove(path);
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fill_book(c, QString());
        c->close();
    };
    // These open the file without the create option and so rely on reset having run, which
    // import_runs does before each import.
    import_runs(
        state, [&] { return Connection::open_sqlite(path); },
        [&] { return std::optional<DatabaseConfig>(DatabaseConfig::create_sqlite(path)); }, reset);
}

void BM_ImportFolderOf500SgfPostgresql(benchmark::State &state) {
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    std::unique_ptr<fx::PgTestSchema> pg;
    const auto reset = [&] {
        // The new schema object is constructed before the assignment destroys the previous one, so
        // for a moment both exist.
        pg = std::make_unique<fx::PgTestSchema>();
        ConnectionPtr c = pg->connect();
        fill_book(c, pg->schema());
        c->close();
    };
    reset();
    if (!pg->ok()) {
        state.SkipWithError("the PostgreSQL test server does not answer");
        return;
    }
    // The lambdas hold pg by reference and ask it at call time, so they follow the schema that the
    // latest reset put there.
    import_runs(
        state, [&] { return pg->connect(); }, [&] { return std::optional<DatabaseConfig>(pg->config()); }, reset);
}

} // namespace

BENCHMARK(BM_ExtractHundredDiagramsFromTwentyPages)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two runs: 0 reviews without the missing-board search, 1 with it.
BENCHMARK(BM_RefinementReviewOfFiftyPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFolderOf500SgfSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportFolderOf500SgfPostgresql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) {
    // Must come before the application object, since Qt picks its platform plugin during that
    // construction. A value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
