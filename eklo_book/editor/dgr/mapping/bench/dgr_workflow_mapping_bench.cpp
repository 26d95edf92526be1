// The workflow mapping window over 2,000 DGR sources and 1,000 marked frames on 500 pages, 900 of
// them holding a source: opening (the model over the book, the list), one refresh of the list and
// the page and a click on a frame in the shown window, and saving the mapping file.
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor;

namespace {

struct Book {
    QTemporaryDir dir;
    MappingViewer viewer;
    WorkflowMappingArgs args;

    Book() {
        const QString folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        for (int n = 1; n <= 2000; ++n) {
            dgr_workflows::WorkflowSource source;
            source.path = QDir(folder).filePath(QStringLiteral("task-%1.dgr").arg(n));
            source.group = (n + 1) / 2;
            source.number = (n + 1) % 2;
            args.sources << source;
        }
        for (int page = 1; page <= 500; ++page)
            for (int position = 1; position <= 2; ++position) {
                BookTarget f;
                f.page = page;
                f.position = position;
                f.link_id = page * 10 + position;
                f.box = {60.0, 60.0 + 300 * (position - 1), 400.0, 340.0 + 300 * (position - 1)};
                args.targets << f;
            }
        args.all_targets = args.targets;
        for (int n = 1; n <= 900; ++n) {
            const BookTarget &f = args.targets[n - 1];
            args.mapping.insert(QStringLiteral("task-%1.dgr").arg(n),
                                QJsonObject{{"page", f.page}, {"position", f.position}});
        }
        args.mode = QStringLiteral("tasks");
        args.workflow_folder = folder;
        viewer.book_id = 7;
        viewer.render_page = [](int) {
            QImage image(900, 1200, QImage::Format_RGB888);
            image.fill(Qt::white);
            return image;
        };
    }
};

Book &book() {
    static Book b;
    return b;
}

// Shown at its size, so that the list and the page are laid out as on screen.
void show(WorkflowMappingDialog &window) {
    window.show();
    QApplication::processEvents();
}

void BM_Open(benchmark::State &state) {
    Book &b = book();
    for (auto _ : state) {
        WorkflowMappingDialog window(b.viewer, b.args);
        benchmark::DoNotOptimize(window.model().entries.size());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening as the user sees it: shown, laid out, and the page of the first empty frame drawn once
// the window is idle.
void BM_OpenShown(benchmark::State &state) {
    Book &b = book();
    for (auto _ : state) {
        WorkflowMappingDialog window(b.viewer, b.args);
        show(window);
        for (int turn = 0; turn < 100 && window.page_loaded == 0; ++turn) QApplication::processEvents();
        if (window.page_loaded == 0) state.SkipWithError("the first page was not shown");
    }
}
BENCHMARK(BM_OpenShown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Refresh(benchmark::State &state) {
    Book &b = book();
    WorkflowMappingDialog window(b.viewer, b.args);
    show(window);
    window.show_page();
    for (auto _ : state) window.refresh();
    state.counters["rows"] = window.list().topLevelItemCount();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClickFrame(benchmark::State &state) {
    Book &b = book();
    WorkflowMappingDialog window(b.viewer, b.args);
    show(window);
    window.choose_page(250);
    int k = 0;
    for (auto _ : state) {
        const auto &hit = window.hit_boxes.at(size_t(k++) % window.hit_boxes.size());
        window.click_frame(hit.first.center());
    }
}
BENCHMARK(BM_ClickFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveMapping(benchmark::State &state) {
    Book &b = book();
    WorkflowMappingDialog window(b.viewer, b.args);
    window.path = b.dir.filePath("book_7_tasks_mapping.json");
    for (auto _ : state) {
        window.mark_changed();
        if (!window.save()) state.SkipWithError("the mapping was not saved");
    }
    state.counters["assigned"] = double(window.model().entries.size());
}
BENCHMARK(BM_SaveMapping)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
