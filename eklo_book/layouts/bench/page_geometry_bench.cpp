// A book of 300-odd pages: 2,000 problems in 2 x 3 grids, their answers in 4 x 2 grids and 40 text
// units measured by the heuristic measurer; planning with measurement, then the page geometry, and the whole preflight.
#include "eklo_book/layouts/layouts.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book::layouts;

// The three inputs of a planning run, kept together. The plan names units only by ID, and the
// provider holds the content under the same IDs, so the two must be changed together.
struct Book {
    LayoutDefinition definition;
    BookPlan plan;
    MappingContentProvider provider;
};

// Built on the first call and shared by the three benchmarks, which fetch it before their loops so
// that building is not timed. The reference is not const: a change made by one benchmark would be
// seen by those that run later.
Book &book() {
    static Book b = [] {
        Book out;
        out.definition = LayoutDefinition::from_mapping(QJsonDocument::fromJson(R"({"id": "L", "name": "L",
          "page_templates": [
            {"id": "g", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [2, 3]},
             "blocks": [{"id": "h", "type": "problem_heading"}, {"id": "d", "type": "go_diagram"},
                        {"id": "t", "type": "text"}, {"id": "head", "type": "heading", "area": "header"}]},
            {"id": "a", "name": "A", "accepts": ["problem_answers"], "mode": "grid", "rules": {"fixed_grid": [4, 2]},
             "blocks": [{"id": "h", "type": "answer_heading"}, {"id": "d", "type": "go_diagram"}]},
            {"id": "f", "name": "F", "accepts": ["text"],
             "blocks": [{"id": "t", "type": "text_flow"}, {"id": "d", "type": "anchored_diagrams"}]}],
          "defaults": {"problems": "g", "problem_answers": "a", "text": "f"}})")
                                                            .object());
        out.plan = BookPlan{.id = "b", .title = "B", .layout_id = "L"};
        Section s{.id = "s"};
        QVariantList problems;
        for (int i = 0; i < 2000; ++i) problems << QVariantMap{{"title", QStringLiteral("Problem %1").arg(i)}};
        s.units.push_back(ContentUnit{.id = "p", .kind = ContentKind::PROBLEMS});
        s.units.push_back(ContentUnit{.id = "a", .kind = ContentKind::PROBLEM_ANSWERS});
        // Problems and answers share one list, so each answer carries the title of its problem.
        out.provider.set("p", problems);
        out.provider.set("a", problems);
        for (int u = 0; u < 40; ++u) {
            const QString id = QStringLiteral("t%1").arg(u);
            s.units.push_back(ContentUnit{.id = id, .kind = ContentKind::TEXT});
            QVariantList paragraphs;
            // Six paragraphs of 900 characters give 5,400 per unit. The remainder i % 2 runs 0, 1,
            // 0, 1, 0, 1, so each unit asks for three diagrams and all 40 units for 120.
            for (int i = 0; i < 6; ++i)
                paragraphs << QVariantMap{{"text", QString(900, 'x')}, {"diagram_count", i % 2}};
            out.provider.set(id, paragraphs);
        }
        // The section is copied here, so its units must all be added before this line.
        out.plan.chapters = {Chapter{.id = "c", .title = "C", .sections = {s}}};
        return out;
    }();
    return b;
}

void BM_plan_measured_book(benchmark::State &state) {
    Book &b = book();
    const BookLayoutEngine engine = measured_layout_engine();
    int pages = 0;
    // The page count is kept from the last pass and reported after the loop, so the counter is a
    // plain count and not a sum over iterations.
    for (auto _ : state) pages = engine.plan(b.plan, b.definition, b.provider).page_count();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_plan_measured_book)->Unit(benchmark::kMillisecond);

void BM_geometry_of_the_book(benchmark::State &state) {
    Book &b = book();
    // Planned once outside the loop, so only laying out the pages and validating the result are
    // timed.
    const LayoutPlan plan = measured_layout_engine().plan(b.plan, b.definition, b.provider);
    const PageGeometryEngine geometry;
    for (auto _ : state) {
        const GeometryDocument document = geometry.layout(b.plan, b.definition, plan);
        benchmark::DoNotOptimize(validate_geometry(document));
    }
    state.counters["pages"] = plan.page_count();
}
BENCHMARK(BM_geometry_of_the_book)->Unit(benchmark::kMillisecond);

// Unlike the geometry benchmark, this hands over the raw inputs and no finished plan, so all the
// work run_preflight() does on them is in the measured time. Both counters come from the last
// report.
void BM_preflight_of_the_book(benchmark::State &state) {
    Book &b = book();
    int pages = 0;
    int issues = 0;
    for (auto _ : state) {
        const PreflightReport report = run_preflight(b.plan, b.definition, b.provider);
        pages = report.page_count;
        issues = int(report.issues.size());
    }
    state.counters["pages"] = pages;
    state.counters["issues"] = issues;
}
BENCHMARK(BM_preflight_of_the_book)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
