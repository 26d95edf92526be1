// Filling a read-only page text: 2,000 tagged paragraphs and 100 embedded widgets, then the first
// layout and placement of the widgets, as a page load of the reader does.
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>

namespace {
using eklo::toolkit::TaggedText;
using eklo::toolkit::TagStyle;

// Called once for each TaggedText, before the first fill, which uses both tag names without
// configuring them again.
void configure(TaggedText &text) {
    TagStyle bold;
    bold.bold = true;
    text.tag_configure(QStringLiteral("markup_bold"), bold);
    text.keep_tag(QStringLiteral("markup_bold"));
    TagStyle h1;
    h1.bold = true;
    h1.size = 16;
    h1.spacing_above = 10;
    h1.spacing_below = 6;
    text.tag_configure(QStringLiteral("h1"), h1);
    text.keep_tag(QStringLiteral("h1"));
}

// Builds the whole page anew. Clearing first keeps repeated iterations from adding to the previous
// page.
void fill(TaggedText &text) {
    text.clear_content();
    for (int i = 0; i < 2000; ++i) {
        // Twenty headings, one before each hundred paragraphs. A single arg() replaces both %1
        // marks: paragraph 200 gives "Глава 2 第2章".
        if (i % 100 == 0) text.append_text(QStringLiteral("Глава %1 第%1章\n").arg(i / 100), {QStringLiteral("h1")});
        text.append_text(QStringLiteral("Paragraph %1: Black plays ❶ at the 3-3 point, ").arg(i));
        text.append_text(QStringLiteral("the key move"), {QStringLiteral("markup_bold")});
        // Each paragraph has a tag name of its own, so a fill makes 2000 link tags, each with its
        // own click handler, besides the two shared styles.
        const QString link = QStringLiteral("page_link_%1").arg(i);
        text.append_text(QStringLiteral(" [📄%1]").arg(i % 300), {link});
        text.tag_bind(link, eklo::toolkit::TagEvent::Click, [](const auto &) { return true; });
        // Every twentieth paragraph carries a widget, which makes 100, or five to a heading.
        if (i % 20 == 0) {
            auto *stone = new QLabel(QStringLiteral("●"));
            stone->setFixedSize(18, 18);
            text.insert_widget(QStringLiteral("end"), stone, 1, 0);
        }
        text.append_text(QStringLiteral(" and White answers.\n"));
    }
}

void BM_FillTaggedText(benchmark::State &state) {
    TaggedText text;
    text.resize(600, 800);
    text.show();
    configure(text);
    for (auto _ : state) {
        fill(text);
        QApplication::processEvents(); // layout and widget placement
        benchmark::DoNotOptimize(text.embedded_count());
    }
    // Repeats the loop bound in fill and must be changed with it.
    state.counters["paragraphs"] = 2000;
    state.counters["widgets"] = double(text.embedded_count());
}
BENCHMARK(BM_FillTaggedText)->Unit(benchmark::kMillisecond)->Iterations(5);

// The text is filled once outside the loop and never shown, so only the extraction is timed,
// without layout or painting.
void BM_ExtractText(benchmark::State &state) {
    TaggedText text;
    configure(text);
    fill(text);
    for (auto _ : state) benchmark::DoNotOptimize(text.get(QStringLiteral("1.0"), QStringLiteral("end-1c")));
}
BENCHMARK(BM_ExtractText)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    // Lets the benchmark run without a display unless the environment already names a platform; it
    // must come before the application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
