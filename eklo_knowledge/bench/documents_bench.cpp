// Extraction in process on 8 threads (DOCX, ODT and Markdown documents of 40 blocks), and legacy
// .doc files converted by LibreOffice on 8 workers.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/tests/zip_writer.h"

#include "eklo_core/concurrency/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace eklo::knowledge;

namespace {

QStringList make_documents(const QTemporaryDir &dir, int count) {
    QStringList paths;
    QByteArray docx_body;
    QByteArray odt_body;
    QByteArray md;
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
    f.close();
    eklo::core::ProcessOptions options;
    options.own_process_group = true;
    eklo::core::run_process(find_libreoffice(),
                            {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                             "--headless", "--convert-to", "doc:MS Word 97", "--outdir", dir.path(), html},
                            {}, 120, options);
    QStringList docs;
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
