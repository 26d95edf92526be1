// Redrawing the plan preview of 1,000 pages (each card with two item ranges) in a shown window.
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book::layouts;

// The plan is written by hand, so no planning enters the timing. For i = 21 the page is number 22
// in chapter-1, with problems 126 to 130 and answers 42 to 44; twenty pages share a chapter, which
// makes 50 chapters.
void BM_RedrawThousandCards(benchmark::State &state) {
    LayoutDefinition layout{.id = "L", .name = "Classic"};
    layout.page_templates = {PageTemplate{.id = "grid6", .blocks = {BlockTemplate{.id = "cells", .type = "grid"}}}};
    LayoutPlan plan{.book_id = "b", .layout_id = "L"};
    for (int i = 0; i < 1000; ++i)
        plan.pages.push_back(PlannedPage{.number = i + 1,
                                         .chapter_id = QStringLiteral("chapter-%1").arg(i / 20),
                                         .section_id = "s",
                                         .template_id = "grid6",
                                         .slices = {{"problems", i * 6, i * 6 + 4}, {"answers", i * 2, i * 2 + 2}},
                                         .estimated_fill = 0.8,
                                         .selection_rule_id = "compact"});
    LayoutPlanPreview preview(nullptr, BookPlan{.id = "b", .title = "Book", .layout_id = "L"}, layout, plan);
    preview.show();
    // Handles the events of the first show before timing starts.
    QApplication::processEvents();
    // Times the redraw call alone; the loop itself processes no events in between.
    for (auto _ : state) preview.redraw();
}
BENCHMARK(BM_RedrawThousandCards)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    // Has to precede the application object, which reads the platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
