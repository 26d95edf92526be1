// The viewer on a book-sized scan: 300 A4 pages, each a grey JPEG of about 750 KB (about 225 MB in
// all, every page's picture different), written once into the build folder. Opening and the first
// page, a page turn, and the page operations with the standard save (clean-up level 4, Deflate).
// The merge reports the process's peak memory beside the output's size (run it alone for a clean
// figure: --benchmark_filter=Merge).
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/event_guard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;

namespace {

// Used when a scan is written and again for page turns and the new page order. Existing scan files
// are reused by name without a look at their page count, so delete them from the build folder
// after changing this.
constexpr int PAGES = 300;

QString work_dir() {
    const QString dir = QDir(QStringLiteral(EKLO_BENCH_DIR)).filePath(QStringLiteral("pdf_viewer_scan"));
    QDir().mkpath(dir);
    return dir;
}

// A grey noise picture as JPEG, about 750 KB.
QByteArray noise_jpeg() {
    QImage image(1700, 2400, QImage::Format_Grayscale8);
    // A fixed seed gives the same picture on every run. Noise, here with values from 96 to 159,
    // compresses badly, which keeps the JPEG large.
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) line[x] = uchar(96 + random.bounded(64));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 53);
    return jpeg;
}

// The picture made different per page by a comment segment after its start marker.
QByteArray page_jpeg(const QByteArray &jpeg, int page) {
    const QByteArray text = "page " + QByteArray::number(page);
    QByteArray segment("\xFF\xFE", 2);
    // The segment's length is stored high byte first and counts its own two bytes but not the
    // marker. For "page 1000", nine bytes, it is 11, stored as 0 and 11.
    segment.append(char((text.size() + 2) >> 8));
    segment.append(char((text.size() + 2) & 0xFF));
    segment.append(text);
    QByteArray out = jpeg;
    // The start marker takes the first two bytes, and the segment has to follow it for the file to
    // stay a valid JPEG.
    out.insert(2, segment);
    return out;
}

// Streams the PDF to disk: catalog, pages, then per page its object, content and picture.
void write_scan(const QString &path, int variant) {
    const QByteArray jpeg = noise_jpeg();
    // Written under another name and renamed at the end, because scan() takes any file with the
    // final name as finished.
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the scan");
    QList<qint64> offsets;
    // An object's number is its place in the offset list, starting at 1, and its offset must be
    // noted before its first byte is written. The references in the bodies are worked out
    // beforehand, so the calls have to keep the order they count on.
    auto object = [&](const QByteArray &body) {
        offsets.append(file.pos());
        file.write(QByteArray::number(offsets.size()) + " 0 obj\n");
        file.write(body);
        file.write("\nendobj\n");
    };
    file.write("%PDF-1.7\n");
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page tree, and each page then takes three: page,
    // content, picture. Page 0 has 3, 4 and 5, page 1 has 6, 7 and 8.
    for (int i = 0; i < PAGES; ++i) kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(PAGES) + " >>");
    for (int i = 0; i < PAGES; ++i) {
        const int page = 3 + 3 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(page + 1) +
               " 0 R /Resources << /XObject << /Im0 " + QByteArray::number(page + 2) + " 0 R >> >> >>");
        const QByteArray content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // The number differs across variants as well as pages, so merged scans share no picture:
        // variant 2, page 5 is marked 2005. This holds while a scan has at most 1000 pages.
        const QByteArray picture = page_jpeg(jpeg, variant * 1000 + i);
        object("<< /Type /XObject /Subtype /Image /Width 1700 /Height 2400 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
               QByteArray::number(picture.size()) + " >>\nstream\n" + picture + "\nendstream");
    }
    const qint64 xref = file.pos();
    // The table has one entry more than there are objects, for the free entry 0. With 300 pages
    // there are 902 objects and 903 entries.
    file.write("xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n");
    // A PDF reader expects each entry to be exactly 20 bytes, hence the offset padded to ten
    // digits and the space before the line break.
    for (qint64 offset : offsets) file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n");
    file.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
}

// Writes the variant's file on the first request; later calls just find it on disk.
QString scan(int variant = 0) {
    const QString path = QDir(work_dir()).filePath(QStringLiteral("scan_%1.pdf").arg(variant));
    if (!QFileInfo::exists(path)) write_scan(path, variant);
    return path;
}

QString output(const QString &name) { return QDir(work_dir()).filePath(name); }

double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

void report_sizes(benchmark::State &state, const QString &source, const QString &out) {
    state.counters["source_MiB"] = mib(QFileInfo(source).size());
    state.counters["output_MiB"] = mib(QFileInfo(out).size());
}

// The document is opened and closed again within each iteration, so both are part of the time.
void BM_OpenAndFirstPage(benchmark::State &state) {
    const QString path = scan();
    for (auto _ : state) {
        std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
        benchmark::DoNotOptimize(doc->render(0, 1.0));
    }
    state.counters["source_MiB"] = mib(QFileInfo(path).size());
}
BENCHMARK(BM_OpenAndFirstPage)->Unit(benchmark::kMillisecond);

// Opened once before the loop, so this is rendering alone. The first page drawn is index 1, and
// after 299 the count returns to 0.
void BM_PageTurn(benchmark::State &state) {
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(scan());
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % PAGES;
        benchmark::DoNotOptimize(doc->render(page, 1.0));
    }
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond);

void BM_SplitStandardSave(benchmark::State &state) {
    const QString out = output(QStringLiteral("split.pdf"));
    for (auto _ : state) split_vertical_pdf(scan(), out, false, plain_pdf_opener());
    report_sizes(state, scan(), out);
}
// Fixed at one iteration, so the figure is a single whole save and not an average.
BENCHMARK(BM_SplitStandardSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SortBookletSave(benchmark::State &state) {
    const QString out = output(QStringLiteral("sorted.pdf"));
    for (auto _ : state) sort_booklet_pdf(scan(), out, QStringLiteral("high_left"), plain_pdf_opener());
    report_sizes(state, scan(), out);
}
BENCHMARK(BM_SortBookletSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MoveReorderedSave(benchmark::State &state) {
    const QString out = output(QStringLiteral("moved.pdf"));
    for (auto _ : state) save_reordered_pdf(scan(), out, move_page_order(PAGES, 2, 250), plain_pdf_opener());
    report_sizes(state, scan(), out);
}
BENCHMARK(BM_MoveReorderedSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MergeThree(benchmark::State &state) {
    // All three scans are requested before the loop, which keeps the writing of missing ones out
    // of the merge time.
    const QStringList sources = {scan(0), scan(1), scan(2)};
    const QString out = output(QStringLiteral("merged.pdf"));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) merge_pdf_files(sources, out, plain_pdf_opener());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["output_MiB"] = mib(QFileInfo(out).size());
    // Linux gives the peak in KiB, so this division makes MiB, and the next line multiplies to get
    // bytes. A peak_per_output of 1 means that the process held as much memory as the merged file
    // takes on disk. The peak covers the whole life of the process, not just the merge.
    state.counters["peak_rss_MiB"] = double(after.ru_maxrss) / 1024.0;
    state.counters["peak_per_output"] = double(after.ru_maxrss) * 1024.0 / double(QFileInfo(out).size());
}
BENCHMARK(BM_MergeThree)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv); // the image plugins (JPEG writer)
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
