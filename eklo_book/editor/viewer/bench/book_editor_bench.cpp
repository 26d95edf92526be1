// The book editor's hot paths: opening a book PDF, rendering a page at fit-width and at the pixel
// cap with MuPDF and with QtPdf, and the hover look-up that reads the page's boxes from the
// database at every pointer motion (a page with 40 boxes, SQLite; PostgreSQL when the test server
// of scripts/test.sh is reachable through EKLO_TEST_PG_*).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/page_boxes.h"
#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/event_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The directory is created on first use and removed with its contents at program exit, so files
// written here can be shared by the benchmarks.
QTemporaryDir &work() {
    static QTemporaryDir dir;
    return dir;
}

// An A4 book: at the largest zoom its pages reach the pixel cap (the sample's pages are smaller).
const QString &a4_pdf() {
    // The lambda runs once, on the first call; later calls return the path of the file already
    // written.
    static const QString path = [] {
        const QString written = work().filePath("a4.pdf");
        fx::write_pdf(written, QList<QSizeF>(20, QSizeF(595, 842)));
        return written;
    }();
    return path;
}

// The sample book when it is built, else a written A4 book of 20 pages.
const QString &book_pdf() {
    static const QString path = [] {
#ifdef EKLO_SAMPLE_BOOKSHELF
        // The PDF is looked for beside the sample shelf; if the macro is undefined or the file is
        // absent, the A4 book is used.
        const QString sample = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).dir().filePath("first_steps_in_go.pdf");
        if (QFileInfo::exists(sample)) return sample;
#endif
        return a4_pdf();
    }();
    return path;
}

std::unique_ptr<PdfDocument> open_with(PdfBackend backend, const QString &path = book_pdf()) {
    if (backend == PdfBackend::MuPDF) return MuPdfDocument::open(path);
    return QtPdfDocument::open(path);
}

void BM_OpenBook(benchmark::State &state) {
    const auto backend = PdfBackend(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<PdfDocument> doc = open_with(backend);
        // Reading the page count and the first page's size belongs to the measured work, as does
        // closing the document at the end of each iteration.
        benchmark::DoNotOptimize(doc->page_count());
        benchmark::DoNotOptimize(doc->page_size(0));
    }
    state.SetLabel(pdf_backend_name(backend).toStdString());
}

// Renders one page repeatedly at a fixed scale. Opening the document and computing the scale stay
// outside the loop and are not timed. The page index is 2, so the document needs at least three
// pages; the written A4 book has 20.
void render_at(benchmark::State &state, bool pixel_cap) {
    const auto backend = PdfBackend(state.range(0));
    std::unique_ptr<PdfDocument> doc = open_with(backend, pixel_cap ? a4_pdf() : book_pdf());
    const QSizeF size = doc->page_size(2);
    // The cap case starts from 5.0 and passes the result of _compute_safe_scale on to
    // whole_pixel_safe_scale; the other case fits the page to a width of 900.
    const double scale = pixel_cap ? whole_pixel_safe_scale(size.width(), size.height(),
                                                            _compute_safe_scale(size.width(), size.height(), 5.0))
                                   : fit_width_scale(size.width(), size.height(), 900);
    // Declared outside the loop so that the last image's size is still there for the label and the
    // counter.
    QSize pixels;
    for (auto _ : state) {
        const QImage image = doc->render(2, scale);
        pixels = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1 %2x%3 at %4")
                       .arg(pdf_backend_name(backend))
                       .arg(pixels.width())
                       .arg(pixels.height())
                       .arg(scale, 0, 'f', 3)
                       .toStdString());
    // The conversion to double comes first, so the product is not computed in int; 3000 x 4000
    // pixels give 12.
    state.counters["megapixels"] = double(pixels.width()) * pixels.height() / 1e6;
}

void BM_RenderFitWidth(benchmark::State &state) { render_at(state, false); }
void BM_RenderPixelCap(benchmark::State &state) { render_at(state, true); }

// 40 boxes in a 5 x 8 grid on page 1 of book 1.
void fill_boxes(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) { return qualified_table(schema, name); };
    c->execute("INSERT INTO " + t("books") + " (book_id, book_name) VALUES (1, 'Boxes')");
    c->execute("INSERT INTO " + t("book_pages") + " (page_id, book_id, page_number) VALUES (1, 1, 1)");
    for (int k = 0; k < 40; ++k) {
        c->execute("INSERT INTO " + t("book_diagrams") + " (diagram_id, book_id, sgf) VALUES (?, 1, '(;SZ[19])')",
                   {k + 1});
        // For k = 7 the column is 2 and the row 1, so the box runs from (240, 120) to (340, 210).
        // Neighbouring boxes are 10 units apart, and the last one ends at (560, 810).
        const int x = 20 + (k % 5) * 110, y = 20 + (k / 5) * 100;
        c->execute(
            "INSERT INTO " + t("page_diagram_links") +
                " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (1, ?, ?, 0, ?, ?, ?, ?)",
            {k + 1, k + 1, x, y, x + 100, y + 90});
    }
    // The look-up reads through the active profile and not through this connection, so the rows
    // must be committed to be seen there.
    c->commit();
}

void hover(benchmark::State &state) {
    int hits = 0;
    for (auto _ : state) {
        // What one motion event does: read the page's rows afresh and test the point.
        const QList<PageBoxRow> rows = read_page_boxes(1, 1, BoxOrder::Silent);
        for (const PageBoxRow &r : rows) {
            // The point (300, 500) lies in column 2, spanning 240 to 340, and row 4, spanning 420
            // to 510. That is the box with k = 22 and no other, so the hit does not depend on row
            // order, though the number of rows tested does.
            if (r.x0 <= 300 && 300 <= r.x1 && r.y0 <= 500 && 500 <= r.y1) {
                ++hits;
                break;
            }
        }
    }
    // Using the count keeps the compiler from dropping the hit test.
    benchmark::DoNotOptimize(hits);
}

void BM_HoverHitTestSqlite(benchmark::State &state) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("boxes.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    fill_boxes(c, QString());
    c->close();
    // The profile is switched once the shelf is filled and its connection closed; from here on
    // read_page_boxes finds the 40 boxes.
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    hover(state);
}

void BM_HoverHitTestPostgresql(benchmark::State &state) {
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        // SkipWithError marks the benchmark but does not leave the function, so the return is
        // needed to keep the set-up below from running.
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    // Declared before the data home and the connection, so it is destroyed after both.
    fx::PgTestSchema pg;
    if (!pg.ok()) {
        state.SkipWithError("the PostgreSQL test server does not answer");
        return;
    }
    fx::TemporaryDataHome home;
    ConnectionPtr c = pg.connect();
    fill_boxes(c, pg.schema());
    c->close();
    fx::activate_profile(home, pg.config());
    hover(state);
}

} // namespace

// Each Arg registers one run, and its value comes back as state.range(0), which is cast to
// PdfBackend again.
BENCHMARK(BM_OpenBook)->Arg(int(PdfBackend::MuPDF))->Arg(int(PdfBackend::QtPdf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFitWidth)->Arg(int(PdfBackend::MuPDF))->Arg(int(PdfBackend::QtPdf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPixelCap)->Arg(int(PdfBackend::MuPDF))->Arg(int(PdfBackend::QtPdf))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverHitTestSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverHitTestPostgresql)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // Must come before the application object, whose constructor picks the platform plugin; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
