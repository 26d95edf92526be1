// The layout dialog of a generated problem book of 1,000 problems, opened on what the load gives:
// the default book information text over the problems, the dialog with its three tabs built and
// shown, then closed. The load itself (one read of the stored definition) is not in the figure.
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <vector>

using namespace eklo::book;
using namespace eklo::book::problem_book;

namespace {

std::vector<ProblemSnapshot> loaded_problems(int count) {
    std::vector<ProblemSnapshot> problems;
    problems.reserve(count);
    for (int i = 1; i <= count; ++i) {
        ProblemSnapshot p;
        p.problem_id = i;
        p.title = QStringLiteral("Задача %1").arg(i);
        p.question = QStringLiteral("Ход чёрных. Как спасти камни?");
        p.explanation = QStringLiteral("Чёрные отрезают белую группу ходом 1.");
        p.difficulty_group = QStringLiteral("%1 kyu").arg(1 + i % 20);
        p.rating = 800 + i % 1200;
        p.to_play = i % 2 ? QStringLiteral("B") : QStringLiteral("W");
        problems.push_back(std::move(p));
    }
    return problems;
}

void BM_OpenLayoutDialogOnALoadedBook(benchmark::State &state) {
    const std::vector<ProblemSnapshot> problems = loaded_problems(int(state.range(0)));
    ProblemBookOptions loaded;
    loaded.title = QStringLiteral("Тысяча задач");
    loaded.author = QStringLiteral("Составитель");
    for (auto _ : state) {
        ProblemBookOptions options = loaded;
        options.book_info_text = default_book_info_text(problems, options);
        auto *dialog = new ProblemBookLayoutDialog(nullptr, 7, std::move(options), QStringLiteral("/tmp"),
                                                   [](ProblemBookLayoutDialog &) {});
        dialog->show();
        QApplication::processEvents();
        delete dialog;
    }
    state.counters["problems"] = double(problems.size());
}
BENCHMARK(BM_OpenLayoutDialogOnALoadedBook)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
