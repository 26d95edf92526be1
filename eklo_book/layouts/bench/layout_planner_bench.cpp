// Planning a 1,000-problem book (a problems unit and an answers unit, three page rules) and a book
// of 200 chapters holding 10,000 grid items in all.
#include "eklo_book/layouts/layouts.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book::layouts;

// Text that does not parse yields an empty object and no error, so a typo in one of the literals
// below would quietly change what is measured.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Parsed once and kept, because the benchmarks call this inside the timed loop. The defaults name
// g23 and a; g33 and a2 are there for the selection rules of the problem book.
const LayoutDefinition &layout() {
    static const LayoutDefinition d = LayoutDefinition::from_mapping(
        json(R"({"id": "L", "name": "L", "page_templates": [
        {"id": "g23", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [2, 3]}},
        {"id": "g33", "name": "C", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [3, 3]}},
        {"id": "a", "name": "A", "accepts": ["problem_answers"], "mode": "grid", "rules": {"fixed_grid": [4, 2]}},
        {"id": "a2", "name": "W", "accepts": ["problem_answers"], "mode": "grid", "rules": {"fixed_grid": [2, 2]}}],
      "defaults": {"problems": "g23", "problem_answers": "a"}})"));
    return d;
}

// Titles count from 0, so n = 1000 ends with "Problem 999".
QVariantList items(int n) {
    QVariantList out;
    for (int i = 0; i < n; ++i) out << QVariantMap{{"title", QStringLiteral("Problem %1").arg(i)}, {"sgf", "(;)"}};
    return out;
}

void BM_plan_problem_book(benchmark::State &state) {
    BookPlan book{.id = "b", .title = "B", .layout_id = "L"};
    // The template_id values must match IDs in layout(). The compact rule asks for at least 7
    // items, one more than the six cells of the 2 x 3 grid.
    book.metadata = json(R"({"template_selection_rules": [
        {"id": "compact", "template_id": "g33", "content_kind": "problems", "min_items": 7, "priority": 20},
        {"id": "wide", "template_id": "a2", "content_kind": "problem_answers", "min_text_chars": 60},
        {"id": "verso", "template_id": "g23", "content_kind": "problems", "page_side": "verso", "priority": 10}]})");
    Section s{.id = "s"};
    s.units = {ContentUnit{.id = "problem-set", .kind = ContentKind::PROBLEMS},
               ContentUnit{.id = "answer-set", .kind = ContentKind::PROBLEM_ANSWERS}};
    book.chapters = {Chapter{.id = "c", .title = "C", .sections = {s}}};
    // The keys repeat the unit IDs above, which is how the planner's units are tied to their
    // items.
    MappingContentProvider provider({{"problem-set", items(1000)}, {"answer-set", items(1000)}});
    const LayoutPlanner planner;
    // Only planning is timed, since the book and the provider are ready before the loop.
    // DoNotOptimize keeps the compiler from discarding the unused plan.
    for (auto _ : state) benchmark::DoNotOptimize(planner.plan(book, layout(), provider));
}
BENCHMARK(BM_plan_problem_book)->Unit(benchmark::kMillisecond);

// Many short units instead of two long ones: 200 chapters of 50 items make 10,000. There is no
// rule metadata here.
void BM_plan_200_chapters(benchmark::State &state) {
    BookPlan book{.id = "b", .title = "B", .layout_id = "L"};
    MappingContentProvider provider;
    for (int c = 0; c < 200; ++c) {
        Chapter chapter{.id = QStringLiteral("c%1").arg(c), .title = "C", .start_on = "odd_page"};
        Section s{.id = "s"};
        // The number keeps the IDs apart, u0 to u199. A repeated ID would make chapters share one
        // provider key.
        const QString unit_id = QStringLiteral("u%1").arg(c);
        s.units = {ContentUnit{.id = unit_id, .kind = ContentKind::PROBLEMS}};
        chapter.sections = {s};
        book.chapters.push_back(chapter);
        provider.set(unit_id, items(50));
    }
    const LayoutPlanner planner;
    for (auto _ : state) benchmark::DoNotOptimize(planner.plan(book, layout(), provider));
}
BENCHMARK(BM_plan_200_chapters)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
