// Extraction in process on 8 threads (DOCX, ODT and Markdown documents of 40 blocks), legacy .doc
// files converted by LibreOffice on 8 workers, and one 10 MB document of each format read alone:
// its speed and the memory it needs above what the process held before.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_memory.h"
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/html_article.h"
#include "eklo_knowledge/tests/zip_writer.h"

#include "eklo_core/concurrency/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace eklo::knowledge;
using eklo::knowledge::bench::reset_peak;
using eklo::knowledge::bench::status_kib;

namespace {

// Measures document extraction in three ways: many small files on a pool of threads, one large
// file per format, and small files that unpack or parse into something huge. The inputs are nearly
// all generated in a temporary folder before the timed loop. The thread benchmarks share
// run_on_threads, while the memory figures come from single-threaded runs, because they compare
// the resident size of the whole process before the work with its peak after it.
QStringList make_documents(const QTemporaryDir &dir, int count) {
    QStringList paths;
    QByteArray docx_body;
    QByteArray odt_body;
    QByteArray md;
    // Blocks 0, 10, 20 and 30 become headings and the rest paragraphs, the same in all three
    // formats, so each document carries the same 40 blocks of text.
    for (int b = 0; b < 40; ++b) {
        const QByteArray text = "Block " + QByteArray::number(b) + " says that thickness is worth more than territory.";
        docx_body += b % 10 == 0
                         ? "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>"
                         : "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
        odt_body += b % 10 == 0 ? "<text:h text:outline-level=\"2\">" + text + "</text:h>"
                                : "<text:p>" + text + "</text:p>";
        md += (b % 10 == 0 ? "## " : "") + text + "\n\n";
    }
    const QByteArray docx =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + docx_body +
        "</w:body></w:document>";
    const QByteArray odt = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>" +
                           odt_body + "</office:text></office:body></office:document-content>";
    for (int i = 0; i < count; ++i) {
        const QString base = dir.filePath(QString("doc%1").arg(i));
        // The formats take turns, so 3,000 documents are 1,000 of each: doc0.docx, doc1.odt,
        // doc2.md, then doc3.docx and so on.
        switch (i % 3) {
        case 0:
            eklo::knowledge::testing::write_zip(base + ".docx", {{"word/document.xml", docx}});
            paths << base + ".docx";
            break;
        case 1:
            eklo::knowledge::testing::write_zip(base + ".odt", {{"content.xml", odt}});
            paths << base + ".odt";
            break;
        default: {
            QFile f(base + ".md");
            f.open(QIODevice::WriteOnly);
            f.write(md);
            paths << base + ".md";
        }
        }
    }
    return paths;
}

// The threads draw indexes from one shared counter, so each path is read once and a slow document
// holds up only its own thread. Each thread stops at its first index past the end. An exception
// that left a thread would end the process, so the paths must be documents that can be extracted.
void run_on_threads(const QStringList &paths, int threads_count) {
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threads_count; ++t) {
        threads.emplace_back([&] {
            for (qsizetype i; (i = next++) < paths.size();) benchmark::DoNotOptimize(extract_document(paths[i]));
        });
    }
    for (auto &t : threads) t.join();
}

void BM_ExtractInProcess(benchmark::State &state) {
    QTemporaryDir dir;
    const QStringList paths = make_documents(dir, 3000);
    for (auto _ : state) run_on_threads(paths, 8);
    state.counters["documents_per_second"] = benchmark::Counter(double(paths.size()) * double(state.iterations()),
                                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractLegacyDoc(benchmark::State &state) {
    QTemporaryDir dir;
    const QString html = dir.filePath("lesson.html");
    QFile f(html);
    f.open(QIODevice::WriteOnly);
    f.write("<html><body><h1>Opening</h1><p>Corners first.</p></body></html>");
    // Closed here so that the whole page is on disk before LibreOffice reads it.
    f.close();
    eklo::core::ProcessOptions options;
    options.own_process_group = true;
    // The source .doc is itself made by LibreOffice from the small HTML page. It gets a profile
    // inside the temporary folder, so it neither touches the user's profile nor collides with an
    // instance that is using it. The result is lesson.doc, named after the input.
    eklo::core::run_process(find_libreoffice(),
                            {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                             "--headless", "--convert-to", "doc:MS Word 97", "--outdir", dir.path(), html},
                            {}, 120, options);
    QStringList docs;
    // Forty copies under different names give the eight threads separate files to convert.
    for (int i = 0; i < 40; ++i) {
        const QString copy = dir.filePath(QString("lesson%1.doc").arg(i));
        QFile::copy(dir.filePath("lesson.doc"), copy);
        docs << copy;
    }
    for (auto _ : state) run_on_threads(docs, 8);
    state.counters["documents_per_second"] = benchmark::Counter(double(docs.size()) * double(state.iterations()),
                                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractLegacyDoc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr qint64 TEN_MB = 10'000'000;

// About 10 MB of one format's source: paragraphs of Latin and Cyrillic text.
QByteArray ten_megabytes(const QString &format) {
    const QString sentence = QStringLiteral("Black plays the 3-3 point under the hoshi stone; белые отвечают "
                                            "подставкой и получают толщину, ко остаётся на потом. ");
    QByteArray out;
    // Appends one paragraph in the markup of the chosen format. The number at its end makes each
    // paragraph different.
    const auto put_paragraph = [&](int n) {
        const QString text = sentence.repeated(4) + QString::number(n);
        if (format == u"txt") out += text.toUtf8() + "\n\n";
        else if (format == u"docx") out += "<w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p>";
        else if (format == u"odt") out += "<text:p>" + text.toUtf8() + "</text:p>";
        else if (format == u"html") out += "<p>Ko <b>fight</b> " + text.toUtf8() + "</p>\n";
        else if (format == u"rtf") {
            QByteArray escaped;
            for (const QChar c : text) {
                if (c.unicode() < 128) escaped += char(c.unicode());
                else escaped += "\\u" + QByteArray::number(c.unicode()) + "?";
            }
            out += "\\pard " + escaped + "\\par\n";
        }
    };
    if (format == u"docx")
        out = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    if (format == u"odt")
        out = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
    if (format == u"rtf") out = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0\n";
    if (format == u"html") out = "<html><head><title>Manual</title></head><body><main>";
    // The size is checked before each paragraph, so the body passes the target by less than one
    // paragraph. The format must be one of the five above: for any other name nothing is appended
    // and the loop would not end.
    for (int n = 0; out.size() < TEN_MB; ++n) put_paragraph(n);
    if (format == u"docx") out += "</w:body></w:document>";
    if (format == u"odt") out += "</office:text></office:body></office:document-content>";
    if (format == u"rtf") out += "}";
    if (format == u"html") out += "</main></body></html>";
    return out;
}

void BM_TenMegabytes(benchmark::State &state, const QString &format) {
    QTemporaryDir dir;
    const QByteArray source = ten_megabytes(format);
    const QString path = dir.filePath("big." + format);
    // DOCX and ODT are ZIP archives, so their markup goes in as the member that holds the
    // document's text. The other formats are written as they are.
    if (format == u"docx") eklo::knowledge::testing::write_zip(path, {{"word/document.xml", source}});
    else if (format == u"odt") eklo::knowledge::testing::write_zip(path, {{"content.xml", source}});
    else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(source);
    }
    // HTML is parsed from a string and not from the file. Decoding it here keeps that work out of
    // the timing and its memory in the baseline.
    const QString html = format == u"html" ? QString::fromUtf8(source) : QString();
    const auto run = [&] {
        if (format == u"html") return qsizetype(parse_article_html(html).blocks.size());
        return qsizetype(extract_document(path).size());
    };
    // The order matters: the peak is brought down first, then the current size is read as the
    // baseline, and only then does the work run. The source text is still held and counts towards
    // the baseline.
    reset_peak();
    const qint64 before = status_kib("VmRSS:");
    qsizetype blocks = run();
    // Taken from one untimed run, before the loop can leave memory behind for reuse. Both values
    // are in KiB, so a baseline of 100,000 and a peak of 151,200 give 50.
    state.counters["peak_mb"] = double(status_kib("VmHWM:") - before) / 1024.0;
    for (auto _ : state) blocks = run();
    benchmark::DoNotOptimize(blocks);
    state.counters["blocks"] = double(blocks);
    // Counts the markup before compression, so the DOCX and ODT speeds compare with the others,
    // although their files on disk are smaller.
    state.counters["mb_per_second"] = benchmark::Counter(double(source.size()) / 1e6 * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_TenMegabytes, txt, QStringLiteral("txt"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TenMegabytes, rtf, QStringLiteral("rtf"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TenMegabytes, docx, QStringLiteral("docx"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TenMegabytes, odt, QStringLiteral("odt"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TenMegabytes, html, QStringLiteral("html"))->Unit(benchmark::kMillisecond)->UseRealTime();

// Hostile documents of under 1 MB on disk: the memory each needs above what the process held
// (refused ones included), and the largest number of blocks a document may hold.
void BM_HostileUnderOneMegabyte(benchmark::State &state, const QString &kind) {
    QTemporaryDir dir;
    const QByteArray w_open = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:body>";
    QString path;
    if (kind == u"zeros") { // one member of 1 GB of zeros
        path = dir.filePath("zeros.docx");
        // The gigabyte is also held by this process while the archive is written. It is a
        // temporary, gone by the end of the statement, and reset_peak in the loop keeps it out of
        // the measured peak.
        eklo::knowledge::testing::write_zip(path, {{"word/document.xml", QByteArray(1 << 30, '\0')}});
    } else if (kind == u"text") { // just under the member cap of one run of text
        path = dir.filePath("text.docx");
        eklo::knowledge::testing::write_zip(
            path, {{"word/document.xml", w_open + "<w:p><w:r><w:t>" + QByteArray(31 << 20, 'a') +
                                             "</w:t></w:r></w:p></w:body></w:document>"}});
    } else if (kind == u"paragraphs") { // five million empty paragraphs
        path = dir.filePath("paragraphs.docx");
        eklo::knowledge::testing::write_zip(path,
                                            {{"word/document.xml", w_open + QByteArray("<w:p/>").repeated(5'000'000)}});
    } else if (kind == u"docx_letters" || kind == u"docx_at_cap") {
        // 925,214 paragraphs of one letter each (30 MiB inflated), or as many as a document may hold
        path = dir.filePath("letters.docx");
        // One such paragraph is 34 bytes, so 925,214 of them make 31,457,276 bytes, just under 30
        // MiB. The other kind follows the default limit and changes with it.
        const int paragraphs = kind == u"docx_letters" ? 925'214 : int(ExtractionLimits().max_blocks);
        eklo::knowledge::testing::write_zip(
            path,
            {{"word/document.xml", w_open + QByteArray("<w:p><w:r><w:t>a</w:t></w:r></w:p>").repeated(paragraphs) +
                                       "</w:body></w:document>"}});
    } else if (kind == u"odt_letters") { // 1,744,896 paragraphs of one letter each
        path = dir.filePath("letters.odt");
        // At 18 bytes a paragraph the repeated part is 31,408,128 bytes, also a little under 30
        // MiB.
        eklo::knowledge::testing::write_zip(
            path, {{"content.xml",
                    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>" +
                        QByteArray("<text:p>a</text:p>").repeated(1'744'896) +
                        "</office:text></office:body></office:document-content>"}});
    } else if (kind == u"txt_letters" || kind == u"txt_at_cap") { // 1 MB of one-letter paragraphs, or the cap's
        path = dir.filePath("letters.txt");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Three bytes per paragraph, the blank line included, so 333,333 of them make 999,999
        // bytes.
        f.write(QByteArray("a\n\n").repeated(kind == u"txt_letters" ? 333'333 : int(ExtractionLimits().max_blocks)));
    } else if (kind == u"odt_paragraph") { // one paragraph of 32 million letters (33 KB)
        path = QStringLiteral(EKLO_SOURCE_DIR "/eklo_knowledge/tests/data/one-paragraph.odt");
    } else if (kind == u"braces") {
        path = dir.filePath("braces.rtf");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Each brace opens an RTF group and none is closed, so the groups nest a million deep.
        f.write("{\\rtf1 " + QByteArray(1'000'000, '{'));
    }
    qint64 peak = 0;
    double blocks = 0, refused = 0;
    for (auto _ : state) {
        // Reset in every iteration, so memory used to build the file or by an earlier iteration
        // does not count as this one's peak.
        reset_peak();
        const qint64 before = status_kib("VmRSS:");
        try {
            blocks = double(extract_document(path).size());
        } catch (const std::exception &) {
            refused = 1;
        }
        peak = std::max(peak, status_kib("VmHWM:") - before);
    }
    state.counters["peak_mb"] = double(peak) / 1024.0;
    state.counters["blocks"] = blocks;
    state.counters["refused"] = refused;
    // The size on disk, compressed for DOCX and ODT, to be set against the peak.
    state.counters["file_kb"] = double(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, zeros, QStringLiteral("zeros"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, text, QStringLiteral("text"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, paragraphs, QStringLiteral("paragraphs"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, docx_letters, QStringLiteral("docx_letters"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, odt_letters, QStringLiteral("odt_letters"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, txt_letters, QStringLiteral("txt_letters"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, docx_at_cap, QStringLiteral("docx_at_cap"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, txt_at_cap, QStringLiteral("txt_at_cap"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, odt_paragraph, QStringLiteral("odt_paragraph"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileUnderOneMegabyte, braces, QStringLiteral("braces"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
