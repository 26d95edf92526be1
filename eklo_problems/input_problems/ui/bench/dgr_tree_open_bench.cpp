// "Open DGR tree…" in the problem editor window (offscreen) on a family of a task and five
// answers, 19 x 19 diagrams with 24 setup stones and 10 numbered moves an answer (goal: 50 ms):
// the whole open (family search in the folder, conversion, import, variants tree, first draw),
// and the family search with its conversion alone.
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <set>

namespace {

using eklo::problems::dgr::testing::DgrBuilder;
using eklo::toolkit::testing::DialogCall;

QString point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// The task file "12.dgr" and its answers "12a.dgr" to "12e.dgr", among other diagrams of the
// chapter, as a book's folder holds them.
struct Family {
    QTemporaryDir dir;
    QString base;
    Family() {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> c(0, 18);
        std::set<QString> used;
        const auto free_point = [&] {
            QString p;
            do p = point(c(rng), c(rng));
            while (!used.insert(p).second);
            return p;
        };
        DgrBuilder task(19, 19);
        for (int s = 0; s < 24; ++s) task.stone(free_point(), s % 2 ? 'W' : 'B');
        base = eklo::problems::dgr::testing::write_bytes(dir.path(), "12.dgr", task.bytes());
        const std::set<QString> setup = used;
        for (const char *suffix : {"a", "b", "c", "d", "e"}) {
            used = setup;
            DgrBuilder answer = task;
            for (int n = 1; n <= 10; ++n) answer.stone(free_point(), n % 2 ? 'B' : 'W', n);
            eklo::problems::dgr::testing::write_bytes(dir.path(), QStringLiteral("12%1.dgr").arg(suffix),
                                                      answer.bytes());
        }
        for (int other = 1; other <= 40; ++other)
            if (other != 12)
                eklo::problems::dgr::testing::write_bytes(dir.path(), QStringLiteral("%1.dgr").arg(other),
                                                          task.bytes());
    }
};

void BM_OpenDgrTreeOfFiveAnswers(benchmark::State &state) {
    Family family;
    QTemporaryDir settings;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages(); // the "Loaded." notice
    auto *window = new eklo::problems::input::VedavAdaredidWindow(
        nullptr, QVariantMap{},
        eklo::problems::input::SettingsLocation{settings.filePath("d"), settings.filePath("w")});
    window->show();
    QApplication::processEvents();
    for (auto _ : state) {
        boxes.expect(DialogCall::OpenFile, "Open DGR tree (base file)").answer_with(family.base);
        window->open_dgr_tree();
        QApplication::processEvents();
    }
    if (window->editor().root_node->children.size() != 5) state.SkipWithError("the family did not open");
    state.counters["answers"] = 5;
    delete window;
}
BENCHMARK(BM_OpenDgrTreeOfFiveAnswers)->Unit(benchmark::kMillisecond);

void BM_FamilyFoundAndConverted(benchmark::State &state) {
    Family family;
    for (auto _ : state) {
        const auto families = eklo::problems::dgr::families_for_selection({family.base});
        benchmark::DoNotOptimize(eklo::problems::dgr::dgr_family_to_sgf(families.front()));
    }
}
BENCHMARK(BM_FamilyFoundAndConverted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
