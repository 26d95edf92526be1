// The whole-book text source over a generated 300-page PDF: the whole extraction with its page
// records, the resume after a stop at page 10, one cached page read back, 10 pages read again, and
// the PDF style groups of the 300 cached pages.
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/editor/wud_text/style_groups_review.h"
#include "eklo_core/event_guard.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::editor::wud_text;

namespace {

// Sets the length of the generated book and also bounds the page loops of the cached page and
// style group benchmarks, so those stay within the file.
constexpr int PAGES = 300;

// Draws the book in points: at a resolution of 72 one painter unit is one point, and with zero
// margins the origin is the corner of the sheet. The 30 baselines run from 40 to 40 + 15 * 29 =
// 475, well above the page number at 580.
QString make_book(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont regular(QStringLiteral("DejaVu Serif"));
    regular.setPixelSize(10);
    painter.setFont(regular);
    for (int page = 0; page < PAGES; ++page) {
        // The writer starts with a page already open, so a new one is asked for from the second
        // page on. Without the test the book would begin with a blank sheet.
        if (page) writer.newPage();
        for (int line = 0; line < 30; ++line)
            painter.drawText(QPointF(30, 40 + 15 * line),
                             QStringLiteral("Чёрные играют в угол и захватывают камни, строка %1.").arg(line));
        painter.drawText(QPointF(205, 580), QString::number(page + 1));
    }
    // Ending the painter finishes the PDF, so it must happen before anyone opens the path.
    painter.end();
    return path;
}

// Builds the book on the first call and returns the same path afterwards. The directory is
// declared first because the path lies in it, and it stays until the program ends. The drawing
// needs fonts, so the first call must come after main has created the application.
const QString &book_pdf() {
    static QTemporaryDir dir;
    static const QString path = make_book(dir.filePath(QStringLiteral("book.pdf")));
    return path;
}

SourceReader reader() {
    SourceReader reader;
    reader.pdf_path = book_pdf();
    return reader;
}

// A new root for each pass leaves no earlier page records to reuse, so the extraction starts from
// nothing.
void whole_extraction(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir root;
        BookTextSource source(root.path(), 1);
        benchmark::DoNotOptimize(source.extract(reader()));
    }
}
BENCHMARK(whole_extraction)->Unit(benchmark::kSecond)->Iterations(1);

void resume_after_page_10(benchmark::State &state) {
    for (auto _ : state) {
        // The partial extraction is preparation and is kept out of the measured time.
        state.PauseTiming();
        QTemporaryDir root;
        BookTextSource source(root.path(), 1);
        try {
            // The callback asks to go on while done is below 10 and refuses at 10. An exception
            // from the stopped run is swallowed, because what counts is the state it leaves under
            // the root for the next call.
            source.extract(reader(), false, [](int done, int) { return done < 10; });
        } catch (const std::exception &) {
        }
        int read = 0;
        SourceReader counting = reader();
        // Counts the pages read in the resumed run. A reported count below 300 shows that the
        // resume used earlier pages.
        counting.page_read = [&read](int) { ++read; };
        state.ResumeTiming();
        source.extract(counting);
        state.counters["pages read"] = read;
    }
}
BENCHMARK(resume_after_page_10)->Unit(benchmark::kSecond)->Iterations(1);

// The root must stay declared before the source, since members are initialised in that order and
// the source takes its path from the root.
struct Extracted {
    QTemporaryDir root;
    BookTextSource source{root.path(), 1};
    Extracted() { source.extract(reader()); }
};

// One extracted book serves several benchmarks, including the one that reads pages 1 to 10 again,
// so the book is shared state and not a fresh copy for each of them.
Extracted &extracted() {
    static Extracted book;
    return book;
}

void cached_page(benchmark::State &state) {
    const BookTextSource &source = extracted().source; // extracted before the timing starts
    int page = 0;
    // Page numbers start at 1 and wrap round: a counter of 299 gives page 300 and a counter of 300
    // gives page 1 again.
    for (auto _ : state) benchmark::DoNotOptimize(source.cached_page(1 + page++ % PAGES));
}
BENCHMARK(cached_page)->Unit(benchmark::kMillisecond);

void reextract_10_pages(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(extracted().source.reextract_pages(reader(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}
BENCHMARK(reextract_10_pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void style_groups_300_cached_pages(benchmark::State &state) {
    const Extracted &book = extracted(); // extracted before the timing starts
    StyleGroupsInput input;
    input.path = book.source.working_path();
    input.first = 1;
    input.last = PAGES;
    // The review is built anew in each pass, so its construction is part of the measured time. The
    // input and the extracted book are prepared once outside the loop.
    for (auto _ : state) benchmark::DoNotOptimize(StyleGroupsReview(input, book.source, reader()).groups().size());
}
BENCHMARK(style_groups_300_cached_pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt reads the platform when the application is built, so this has to come first. It lets the
    // benchmark run without a display, while the application object still provides the fonts for
    // drawing the book.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
