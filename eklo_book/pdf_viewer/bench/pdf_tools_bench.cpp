// The PDF tools on a 300-page vector book: the sample book merged 25 times (about 6.5 MB), written
// once into the build folder. Every page's visible content rectangle, the plain text of all pages
// in records, the AES-256 protected copy, and a cropped copy of all pages. Beside it, 30 scanned
// pages (a grey picture each) and their content rectangles, rendered and measured page by page.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/pdf_viewer/page_crop.h"
#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/pdf_protection.h"
#include "eklo_book/pdf_viewer/text_extraction.h"
#include "eklo_core/event_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <vector>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;

namespace {

QString work_dir() {
    const QString dir = QDir(QStringLiteral(EKLO_BENCH_DIR)).filePath(QStringLiteral("pdf_tools"));
    QDir().mkpath(dir);
    return dir;
}

// The path is worked out once per process, and the book is built only if the file is not there
// yet. To rebuild it after changing the sample or the number of copies, delete the file.
const QString &book_path() {
    static const QString path = [] {
        const QString out = QDir(work_dir()).filePath(QStringLiteral("sample_x25.pdf"));
        if (!QFileInfo::exists(out)) {
            const QString sample = QStringLiteral(EKLO_SAMPLE_PDF);
            std::vector<std::unique_ptr<MuPdfDocument>> copies;
            copies.push_back(MuPdfDocument::open(sample));
            // The first copy is passed in when the other 24 are opened, so it has to exist before
            // this loop.
            for (int i = 1; i < 25; ++i) copies.push_back(MuPdfDocument::open(sample, copies.front().get()));
            // Plain pointers into the vector above, which owns the documents and must keep them
            // alive until the merge is done.
            QList<const MuPdfDocument *> sources;
            for (const auto &copy : copies) sources << copy.get();
            std::unique_ptr<MuPdfDocument> merged = merged_document(sources);
            _save_pdf_doc_as(*merged, out);
        }
        return out;
    }();
    return path;
}

// Counts just when the file is written: an existing scan_30.pdf keeps its pages, and the benchmark
// reads the number from the document.
constexpr int SCANNED_PAGES = 30;

// A4 pages, each one grey picture of 1700 x 2400 pixels (about 200 dpi): paper with a faint grain
// and blocks of text lines whose margins differ from page to page, as a scanner gives them.
const QString &scan_path() {
    static const QString path = [] {
        const QString out = QDir(work_dir()).filePath(QStringLiteral("scan_30.pdf"));
        if (QFileInfo::exists(out)) return out;
        QPdfWriter writer(out + QStringLiteral(".part"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the 595 by 842 rectangle drawn
        // below fills the A4 page.
        writer.setResolution(72);
        QPainter painter(&writer);
        // The fixed seed makes the same pages whenever the file has to be written again.
        QRandomGenerator random(7);
        for (int page = 0; page < SCANNED_PAGES; ++page) {
            QImage scan(1700, 2400, QImage::Format_Grayscale8);
            for (int y = 0; y < scan.height(); ++y) {
                uchar *line = scan.scanLine(y);
                // Paper values run from 248 to 255, nearly white but not even, while the text
                // below stays under 90.
                for (int x = 0; x < scan.width(); ++x) line[x] = uchar(248 + random.bounded(8));
            }
            // The left margin falls between 120 and 279 pixels and the top between 150 and 349;
            // the right edge lies between 1421 and 1580.
            const int left = 120 + random.bounded(160), top = 150 + random.bounded(200);
            const int right = scan.width() - 120 - random.bounded(160);
            // A text line is 26 pixels high, one every 48. The last starts above row 2200 and so
            // ends well inside the 2400 rows, which the direct writes to scan lines depend on.
            for (int y = top; y < scan.height() - 200; y += 48) {
                // The step adds just the gap of 18 to 47 pixels; the width of the word itself is
                // added at the end of the body. A word that would pass the right edge is cut
                // there.
                for (int x = left; x < right; x += 18 + random.bounded(30)) {
                    const int word = 40 + random.bounded(120);
                    for (int dy = 0; dy < 26; ++dy) {
                        uchar *line = scan.scanLine(y + dy);
                        for (int dx = 0; dx < word && x + dx < right; ++dx) line[x + dx] = uchar(random.bounded(90));
                    }
                    x += word;
                }
            }
            // The writer begins with a page already open, so a call for page 0 would leave a blank
            // page in front.
            if (page > 0) writer.newPage();
            painter.drawImage(QRectF(0, 0, 595, 842), scan);
        }
        // Ends the PDF document, which must happen before the file gets its final name.
        painter.end();
        QFile::remove(out);
        QFile::rename(out + QStringLiteral(".part"), out);
        return out;
    }();
    return path;
}

void BM_ContentRectanglesOfScannedPages(benchmark::State &state) {
    const auto scan = MuPdfDocument::open(scan_path());
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < scan->page_count(); ++i) found += _get_visible_content_rect(*scan, i).has_value();
        // The count is handed over so that the optimiser cannot drop the work.
        benchmark::DoNotOptimize(found);
    }
    state.counters["pages"] = scan->page_count();
    // The inverted rate gives seconds per page: a pass of 3 seconds over 30 pages shows as 0.1.
    state.counters["s_per_page"] = benchmark::Counter(
        scan->page_count(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["source_MB"] = double(QFileInfo(scan_path()).size()) / 1e6;
}
BENCHMARK(BM_ContentRectanglesOfScannedPages)->Unit(benchmark::kMillisecond);

void BM_ContentRectanglesOfEveryPage(benchmark::State &state) {
    const auto book = MuPdfDocument::open(book_path());
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < book->page_count(); ++i) found += _get_visible_content_rect(*book, i).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.counters["pages"] = book->page_count();
}
BENCHMARK(BM_ContentRectanglesOfEveryPage)->Unit(benchmark::kMillisecond);

void BM_PlainTextRecordsOfEveryPage(benchmark::State &state) {
    const auto book = MuPdfDocument::open(book_path());
    QList<int> pages;
    // The record extraction gets page numbers from 1, unlike the content rectangle calls, which
    // take an index from 0.
    for (int i = 1; i <= book->page_count(); ++i) pages << i;
    for (auto _ : state) {
        const QString text = extract_page_records(*book, pages);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_PlainTextRecordsOfEveryPage)->Unit(benchmark::kMillisecond);

void BM_ProtectedCopy(benchmark::State &state) {
    const QString out = QDir(work_dir()).filePath(QStringLiteral("protected.pdf"));
    for (auto _ : state) {
        // Opened anew for each copy, so the time includes opening the book as well as writing it.
        auto book = MuPdfDocument::open(book_path());
        write_protected_copy(*book, out, QStringLiteral("open"), QStringLiteral("owner"),
                             _build_permissions(true, true, true));
    }
    state.counters["bytes"] = double(QFileInfo(out).size());
}
BENCHMARK(BM_ProtectedCopy)->Unit(benchmark::kMillisecond);

void BM_CroppedCopyOfEveryPage(benchmark::State &state) {
    const QString out = QDir(work_dir()).filePath(QStringLiteral("cropped.pdf"));
    const auto book = MuPdfDocument::open(book_path());
    CropSettings settings;
    // The argument picks the mode, 0 for manual and 1 for auto, and appears in the report under
    // the name "auto". The other settings keep their defaults, and one open book serves all
    // iterations.
    settings.mode = state.range(0) ? CropMode::Auto : CropMode::Manual;
    for (auto _ : state) benchmark::DoNotOptimize(crop_pdf(*book, out, settings).cropped);
}
BENCHMARK(BM_CroppedCopyOfEveryPage)->Arg(0)->Arg(1)->ArgName("auto")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Lets the benchmark run without a display, but keeps a platform the caller has chosen. It has
    // to be set before the application object is made, since Qt reads it then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv); // the scanned pages are painted
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
