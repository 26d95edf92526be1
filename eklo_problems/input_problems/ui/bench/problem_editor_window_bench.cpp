// The problem editor window (offscreen) on trees of 10^4 nodes: the import with the variants
// tree and the first draw, and a step back and forth in the middle and at the end of a line of
// 10^4 moves (draw, numbers, tree refresh, path strip; a figure is two steps).
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems::input;

QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

QString deep_sgf() {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> c(1, 19);
    QString s = "(;SZ[19]";
    for (int i = 0; i < 10000; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(c(rng), c(rng)));
    return s + ")";
}

QString wide_sgf() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> c(1, 19);
    QString s = "(;SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 300; ++line) {
        s += "(";
        for (int i = 0; i < 50; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(c(rng), c(rng)));
        s += ")";
    }
    return s + ")";
}

// With argument 1, the calls the scene posts for itself run after each step, as the event loop
// runs them between two of a user's steps: a redraw then deletes polished items, where a loop of
// steps without them leaves every item of the last draw to be searched in the scene's list of
// unpolished items (about 10 ms a draw at depth 10^4 instead of 2 ms).
void settle(const benchmark::State &state) {
    if (state.range(0) == 1) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

struct Window {
    QTemporaryDir dir;
    VedavAdaredidWindow *w;
    Window()
        : w(new VedavAdaredidWindow(nullptr, QVariantMap{}, SettingsLocation{dir.filePath("d"), dir.filePath("w")})) {
        w->show();
    }
    ~Window() { delete w; }
};

void BM_window_import_tree_and_draw(benchmark::State &state) {
    const QString text = state.range(0) == 0 ? wide_sgf() : deep_sgf();
    Window win;
    for (auto _ : state) {
        win.w->editor().import_sgf_full(text);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_window_import_tree_and_draw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_window_step_in_the_middle(benchmark::State &state) {
    Window win;
    ProblemEditor &e = win.w->editor();
    e.import_sgf_full(deep_sgf());
    e.set_mode("variations");
    e.goto_end();
    for (int k = 0; k < 10; ++k) e.step_back();
    for (auto _ : state) {
        e.step_back();
        settle(state);
        e.step_forward();
        settle(state);
    }
}
BENCHMARK(BM_window_step_in_the_middle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_window_step_at_the_end(benchmark::State &state) {
    Window win;
    ProblemEditor &e = win.w->editor();
    e.import_sgf_full(deep_sgf());
    e.set_mode("variations");
    e.goto_end();
    for (auto _ : state) {
        e.step_back();
        settle(state);
        e.step_forward();
        settle(state);
    }
}
BENCHMARK(BM_window_step_at_the_end)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
void BM_window_redraw_at_depth_10000(benchmark::State &state) {
    Window win;
    ProblemEditor &e = win.w->editor();
    e.import_sgf_full(deep_sgf());
    e.set_mode("variations");
    e.goto_end();
    e.step_back();
    for (auto _ : state) win.w->redraw_board();
}
BENCHMARK(BM_window_redraw_at_depth_10000)->Unit(benchmark::kMillisecond);

void BM_window_redraw_polished(benchmark::State &state) {
    Window win;
    ProblemEditor &e = win.w->editor();
    e.import_sgf_full(deep_sgf());
    e.set_mode("variations");
    e.goto_end();
    e.step_back();
    for (auto _ : state) {
        win.w->redraw_board();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}
BENCHMARK(BM_window_redraw_polished)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
