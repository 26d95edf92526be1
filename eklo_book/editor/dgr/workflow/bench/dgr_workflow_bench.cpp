// The workflow window's heavy steps at book size: the chapter planner over 2,000 DGR files, and
// Analyze over 1,000 frames (sources, proposals and the review list) for the independent and the
// filename-order chapters workflows, and the plan of the latter, offscreen. An argument sets the
// number of frames (1,000 when none).
#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

// Serves targets from memory in place of the dialog's own loading, so the timings cover the
// workflow and not a database. `book` has to be filled before analyzing.
class FramedWindow : public DgrWorkflowDialog {
public:
    using DgrWorkflowDialog::DgrWorkflowDialog;
    LoadedTargets load_all_targets() override { return book; }
    LoadedTargets book;
};

void write_files(const QString &folder, int count, int per_chapter) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        eklo::problems::dgr::testing::DgrBuilder board(19, 19);
        // The stone walks the 19 x 19 points, so boards differ until the pattern repeats after 361
        // files: file 0 and file 361 both have "aa".
        board.corners(19, 19).stone(QStringLiteral("%1%2").arg(QChar('a' + i % 19)).arg(QChar('a' + (i / 19) % 19)),
                                    'B');
        // Chapter and number both count from 1. With 200 per chapter, file 200 becomes b-2-1.DGR.
        QFile file(
            QDir(folder).filePath(QStringLiteral("b-%1-%2.DGR").arg(1 + i / per_chapter).arg(1 + i % per_chapter)));
        if (file.open(QIODevice::WriteOnly)) file.write(board.bytes());
    }
}

// Builds targets that mirror the files of write_files when given the same two counts. Four frames
// share a page, starting at page 10: index 5 is page 11, position 2, link 1005. Titles restart at
// "Diagram 1" in each chapter, and `starts` maps a chapter to its first page, so with 200 per
// chapter the second begins on page 60.
LoadedTargets frames(int count, int per_chapter) {
    LoadedTargets out;
    for (int i = 0; i < count; ++i) {
        BookTarget t;
        t.page = 10 + i / 4;
        t.position = 1 + i % 4;
        t.link_id = 1000 + i;
        t.title = QStringLiteral("Diagram %1").arg(1 + i % per_chapter);
        out.targets << t;
        if (i % per_chapter == 0) out.starts.insert(1 + i / per_chapter, t.page);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    // Must be set before the application object is built, because Qt picks its platform plugin
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath("DGR");
    const int files = 2000, per_chapter = 200;
    write_files(folder, files, per_chapter);

    dgr_sequence_import::PlannerHost host;
    const LoadedTargets book = frames(files, per_chapter);
    host.load_targets = [&](int, bool) { return book; };
    dgr_sequence_import::PlanRequest request;
    request.folder = folder;
    request.template_text = QStringLiteral("{prefix}-{H1}-{number}.DGR");
    request.book_targets = book;
    QElapsedTimer timer;
    timer.start();
    const ImportPlan plan = dgr_sequence_import::build_plan(host, request);
    std::printf("build_plan over %d files: %lld ms, %lld records, %d links, %lld errors\n", files,
                static_cast<long long>(timer.elapsed()), static_cast<long long>(plan.records.size()), plan.link_count,
                static_cast<long long>(plan.errors.size()));

    const QString independent = dir.filePath("independent");
    const int frame_count = argc > 1 ? std::atoi(argv[1]) : 1000;
    // Passing the count as the chapter size puts all files in chapter 1. A non-numeric argument
    // gives a count of 0; the loops then don't run, so nothing is divided by zero.
    write_files(independent, frame_count, frame_count);
    WorkflowViewer viewer;
    viewer.book_id = 1;
    FramedWindow window(viewer);
    window.book = frames(frame_count, frame_count);
    window.switch_workflow(QStringLiteral("Independent diagrams"));
    window.vars.at("folder").set(independent);
    // The number must stand directly before the suffix, so b-1-37.DGR gives 37 and not the
    // chapter's 1.
    window.vars.at("pattern").set(QStringLiteral(R"(.*?-(?P<number>\d+)\.DGR)"));
    window.vars.at("first").set("1");
    window.vars.at("last").set(QString::number(frame_count));
    // Restarted after the fields are set, which keeps file writing and window setup out of the
    // figure.
    timer.restart();
    window.analyze();
    std::printf("analyze of %d frames: %lld ms, %lld rows, %lld assigned\n", frame_count,
                static_cast<long long>(timer.elapsed()), static_cast<long long>(window.list().children().size()),
                static_cast<long long>(window.mapping().size()));

    // A chapters workflow in filename order over the same frames: placement, the list, then the plan.
    window.switch_workflow(DEFAULT_WORKFLOW);
    window.vars.at("folder").set(independent);
    // The template names neither a chapter nor a number, leaving only the order of the file names
    // to place them.
    window.vars.at("template").set(QStringLiteral("{*}.DGR"));
    window.vars.at("scope").set(QStringLiteral("pages"));
    window.vars.at("first").set("1");
    window.vars.at("last").set(QString::number(frame_count));
    timer.restart();
    window.analyze();
    std::printf("analyze of a filename-order chapters workflow over %d frames: %lld ms, %lld rows\n", frame_count,
                static_cast<long long>(timer.elapsed()), static_cast<long long>(window.list().children().size()));
    // Planning is timed apart from the analysis it follows.
    timer.restart();
    const ImportPlan chapters = window.make_plan();
    std::printf("make_plan of that range: %lld ms, %lld records, %d links\n", static_cast<long long>(timer.elapsed()),
                static_cast<long long>(chapters.records.size()), chapters.link_count);
    return 0;
}
