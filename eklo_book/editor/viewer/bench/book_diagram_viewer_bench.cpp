// Opening the book diagram viewer over the program's problem editor, beside opening the problem
// editor window alone (the viewer's own cost is the difference).
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_diagram_viewer.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace eklo::book;

namespace {

// Two black stones and one white stone are set up, followed by two branches, one of two moves and
// one of a single move.
const QString SGF = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd][pd]AW[dp](;B[pp];W[qq])(;B[qp]))");

// The baseline uses the same book, diagram and variation numbers, 3, 7 and 2, as the viewer
// benchmark below, so the two times can be compared.
void BM_OpenProblemEditorAlone(benchmark::State &state) {
    testing::TemporaryDataHome home;
    QWidget parent;
    for (auto _ : state) {
        eklo::problems::input::EditorBookSlot slot;
        slot.book_id = 3;
        slot.dia_id = 7;
        slot.n_var = 2;
        auto *window = new eklo::problems::input::VedavAdaredidWindow(&parent, std::nullopt, std::nullopt, slot);
        window->show();
        QApplication::processEvents();
        window->destroy();
        // Deferred deletions are not delivered by processEvents, so they are sent explicitly;
        // otherwise closed windows could pile up across iterations. This teardown is part of the
        // measured time, here and in the viewer benchmark.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenProblemEditorAlone)->Unit(benchmark::kMillisecond);

void BM_OpenBookDiagramViewer(benchmark::State &state) {
    testing::TemporaryDataHome home;
    QWidget parent;
    for (auto _ : state) {
        auto viewer = create_book_diagram_viewer(&parent, 3, 7, 2, SGF);
        QApplication::processEvents();
        viewer->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenBookDiagramViewer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen while the application object is constructed, so the variable
    // must be set before that. A value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
