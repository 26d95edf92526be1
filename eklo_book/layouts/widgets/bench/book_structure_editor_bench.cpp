// The structure editor's heavy actions in a shown window: the tree rebuilt over 200 chapters and
// 2,000 units, the preview of a 10,000-problem unit (planning and the preview window), and the
// comparison of 20 templates on a 1,000-problem unit (planning and geometry per template).
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book::layouts;

// Reads the file on each call, so the benchmarks call it outside their timed loops.
LayoutDefinition classic() {
    return LayoutCatalog().load_file(builtin_layout_templates_dir() + "/classic_go_book.json");
}

// The unit carries only a count in preview_count and no item data, so a book of 10,000 problems
// costs nothing to build.
BookPlan one_unit_book(int problems) {
    BookPlan book{.id = "b", .title = "Book", .layout_id = "classic_go_book"};
    ContentUnit unit{.id = "problems", .kind = ContentKind::PROBLEMS, .source = {{"preview_count", problems}}};
    book.chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .units = {unit}}}}};
    return book;
}

// The benchmark loops run no event loop that would carry out deletions posted with deleteLater.
// Sending them here keeps closed windows from piling up over the iterations. A null window is
// allowed.
void destroy(eklo::toolkit::TopWindow *window) {
    if (window) window->destroy_window();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The loops give 200 * 2 * 5 = 2,000 units in 400 sections. Section and unit ids repeat between
// parents, so rows are told apart by their position in the book, not by these ids.
void BM_TreeRebuildOf200ChaptersAnd2000Units(benchmark::State &state) {
    BookPlan book{.id = "b", .title = "Book", .layout_id = "classic_go_book"};
    for (int c = 0; c < 200; ++c) {
        Chapter chapter{.id = QStringLiteral("chapter-%1").arg(c), .title = QStringLiteral("Chapter %1").arg(c)};
        for (int s = 0; s < 2; ++s) {
            Section section{.id = QStringLiteral("section-%1").arg(s)};
            for (int u = 0; u < 5; ++u)
                section.units.push_back(ContentUnit{.id = QStringLiteral("unit-%1").arg(u), .kind = ContentKind::TEXT});
            chapter.sections.push_back(section);
        }
        book.chapters.push_back(chapter);
    }
    BookStructureEditor editor(nullptr, book, classic());
    editor.show();
    QApplication::processEvents();
    // Indices start at zero, so this is the last unit of the last section, the row furthest down
    // the tree.
    const StructurePath last = StructurePath::of_unit(199, 1, 4);
    for (auto _ : state) {
        editor.rebuild_tree(last);
        // Inside the timed loop, so that the work the rebuild leaves to posted events is measured
        // too.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TreeRebuildOf200ChaptersAnd2000Units)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PreviewOf10000Items(benchmark::State &state) {
    BookStructureEditor editor(nullptr, one_unit_book(10000), classic());
    editor.show();
    QApplication::processEvents();
    for (auto _ : state) {
        LayoutPlanPreview *preview = editor.preview();
        // Closing the window is kept out of the measured time.
        state.PauseTiming();
        destroy(preview);
        state.ResumeTiming();
    }
}
// The planning alone, as the preview does it.
void BM_PlanningOf10000Items(benchmark::State &state) {
    // Book and layout are prepared once; the provider is built anew in each iteration and counts
    // towards the time.
    const BookPlan book = one_unit_book(10000);
    const LayoutDefinition definition = classic();
    for (auto _ : state) {
        const StructureContentProvider provider = structure_content_provider(book, {}, {});
        // DoNotOptimize keeps the otherwise unused plan from being dropped by the optimizer.
        benchmark::DoNotOptimize(measured_layout_engine().plan(book, definition, *provider.provider));
    }
}
BENCHMARK(BM_PlanningOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PreviewOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CompareLayoutsOver20TemplatesOn1000Problems(benchmark::State &state) {
    LayoutDefinition definition = classic();
    // Held by value, so the push_back calls below can't invalidate it.
    const PageTemplate base = definition.page_template("standard_problems");
    for (int i = 0; definition.page_templates.size() < 24; ++i) {
        PageTemplate copy = base;
        copy.id = QStringLiteral("grid_%1").arg(i);
        copy.name = QStringLiteral("Grid %1").arg(i);
        // The grids cycle through 15 shapes: i = 7 gives 3 rows and 2 columns, and i = 15 starts
        // again at 1 x 1.
        const int rows = 1 + i % 5, columns = 1 + i % 3;
        copy.rules = {{"grid", QJsonObject{{"defaults_by_format", QJsonObject{{"A4", QJsonArray{rows, columns}}}}}}};
        definition.page_templates.push_back(copy);
    }
    // Counts the templates that take problems, which may be fewer than the 24 in the layout, and
    // reports that number beside the timing.
    int accepting = 0;
    for (const PageTemplate &t : definition.page_templates) accepting += t.accepts_kind(ContentKind::PROBLEMS);
    BookStructureEditor editor(nullptr, one_unit_book(1000), definition);
    editor.show();
    // The constructor leaves the book row selected, so the unit to compare has to be picked first.
    editor.select(StructurePath::of_unit(0, 0, 0));
    QApplication::processEvents();
    for (auto _ : state) {
        LayoutComparison *comparison = editor.compare_layouts();
        state.PauseTiming();
        destroy(comparison);
        state.ResumeTiming();
    }
    state.counters["templates"] = accepting;
}
BENCHMARK(BM_CompareLayoutsOver20TemplatesOn1000Problems)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    // Set before the application object exists, because Qt picks its platform plugin while
    // constructing it. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The built-in layouts only: the user's own templates play no part.
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", "/nonexistent-eklo-bench-templates");
    // Widgets need a living application object, so it is created before the benchmarks run and
    // outlasts them.
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
