// The PDF tools on a 300-page vector book: the sample book merged 25 times (about 6.5 MB), written
// once into the build folder. Every page's visible content rectangle, the plain text of all pages
// in records, the AES-256 protected copy, and a cropped copy of all pages.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/pdf_viewer/page_crop.h"
#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/pdf_protection.h"
#include "eklo_book/pdf_viewer/text_extraction.h"

#include <QDir>
#include <QFileInfo>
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

const QString &book_path() {
    static const QString path = [] {
        const QString out = QDir(work_dir()).filePath(QStringLiteral("sample_x25.pdf"));
        if (!QFileInfo::exists(out)) {
            const QString sample = QStringLiteral(EKLO_SAMPLE_PDF);
            std::vector<std::unique_ptr<MuPdfDocument>> copies;
            copies.push_back(MuPdfDocument::open(sample));
            for (int i = 1; i < 25; ++i) copies.push_back(MuPdfDocument::open(sample, copies.front().get()));
            QList<const MuPdfDocument *> sources;
            for (const auto &copy : copies) sources << copy.get();
            std::unique_ptr<MuPdfDocument> merged = merged_document(sources);
            _save_pdf_doc_as(*merged, out);
        }
        return out;
    }();
    return path;
}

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
    settings.mode = state.range(0) ? CropMode::Auto : CropMode::Manual;
    for (auto _ : state) benchmark::DoNotOptimize(crop_pdf(*book, out, settings).cropped);
}
BENCHMARK(BM_CroppedCopyOfEveryPage)->Arg(0)->Arg(1)->ArgName("auto")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
