// The page-cycle walk over a 300-page book of nine boards a page (goal: at most 20 ms), and the
// frames' profiles from the headings of 300 page texts (goal: at most 100 ms), and the reference
// lines of one page of nine frames (goal: at most 5 ms).
#include "eklo_book/editor/dgr/planning/page_cycle_references.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <benchmark/benchmark.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
using eklo::book::editor::BookTarget;

namespace {

void BM_MapFrames300Pages(benchmark::State &state) {
    QMap<int, QList<BookTarget>> frames;
    for (int page = 1; page <= 300; ++page)
        for (int i = 0; i < 9; ++i) {
            BookTarget f;
            f.page = page;
            f.position = i + 1;
            // Unique because i stays below 10: the sixth board of page 4 (i = 5) is 45.
            f.link_id = page * 10 + i;
            // Lays the boards out in three columns and three rows, each 100 wide with gaps of 50.
            // For i = 5 the column is 2 and the row 1, so the box runs from (300, 150) to (400,
            // 250).
            const double x = (i % 3) * 150.0, y = (i / 3) * 150.0;
            f.box = {x, y, x + 100, y + 100};
            frames[page] << f;
        }
    const QJsonObject scheme = pcs::preset();
    // The range 1 to 300 covers exactly the pages filled above.
    for (auto _ : state) benchmark::DoNotOptimize(pcs::map_frames(scheme, 1, 300, frames));
}
BENCHMARK(BM_MapFrames300Pages)->Unit(benchmark::kMillisecond);

void BM_AnalyzeFrameProfiles300Pages(benchmark::State &state) {
    QList<BookTarget> records;
    QMap<int, QString> texts;
    for (int page = 1; page <= 300; ++page) {
        QString text = QStringLiteral("[H2] Глава %1\n").arg(page);
        for (int i = 0; i < 9; ++i) {
            BookTarget f;
            f.page = page;
            f.position = i + 1;
            f.link_id = page * 10 + i;
            const double x = (i % 3) * 150.0, y = (i / 3) * 150.0;
            f.box = {x, y, x + 100, y + 100};
            records << f;
            // The numbering runs on without gaps or repeats from page to page: page 1 has tasks 9
            // to 17, page 2 has 18 to 26.
            text += QStringLiteral("Задача %1\nЧёрные начинают и живут. Белые отвечают на 1-2.\n").arg(page * 9 + i);
        }
        texts.insert(page, text);
    }
    for (auto _ : state) {
        // A fresh list for each iteration, so that changes the call makes to its argument do not
        // reach the next one. QList shares its data until it is written to, so the copy is cheap,
        // but any detaching falls inside the measured time.
        QList<BookTarget> copy = records;
        benchmark::DoNotOptimize(pcs::analyze_frame_profiles(copy, texts));
    }
}
BENCHMARK(BM_AnalyzeFrameProfiles300Pages)->Unit(benchmark::kMillisecond);

void BM_InsertFrameReferencesOnePage(benchmark::State &state) {
    QList<BookTarget> records;
    QMap<int, QString> anchors;
    QString text = QStringLiteral("[H2] Глава 4\n");
    for (int i = 0; i < 9; ++i) {
        BookTarget f;
        f.page = 4;
        f.position = i + 1;
        f.link_id = i + 1;
        // Three families of one task and two answers: i = 5 is an answer of task 2 with n_var 2.
        f.extra = {{"role", i % 3 == 0 ? "task" : "answer"}, {"task", i / 3 + 1}, {"n_var", i % 3}};
        records << f;
        // Keyed by the link id set above. The anchor is the beginning of the line added to the
        // text just below, and its number makes it occur there only once; if the two wordings
        // drift apart, the anchor is no longer found in the text.
        anchors.insert(i + 1, QStringLiteral("Вариант %1: чёрные начинают и живут в углу").arg(i));
        text += QStringLiteral("Вариант %1: чёрные начинают и живут в углу, белые отвечают.\n").arg(i);
    }
    // Built from the default profiles with the same 4 that the frames carry as their page, and
    // before the loop, so it is not timed.
    const QJsonObject scope = eklo::book::editor::diagram_profiles::effective(
        eklo::book::editor::diagram_profiles::defaults(), 4);
    for (auto _ : state) benchmark::DoNotOptimize(pcs::insert_frame_references(text, records, scope, anchors));
}
BENCHMARK(BM_InsertFrameReferencesOnePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
