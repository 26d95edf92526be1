// Building the main window's menu bar, every menu and entry, on a window open on the sample book.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Makes the inherited _create_menu callable, so that the menu build can be timed apart from the
// window's construction.
class MenuBuildingViewer : public BookViewer {
public:
    using BookViewer::_create_menu;
    using BookViewer::BookViewer;
};

void BM_BuildMenuBar(benchmark::State &state) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf = dir.filePath("shelf.db");
    QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf);
    // QFile::copy carries over the permissions of the source, so a read-only sample would give a
    // read-only copy; the owner's write right is set explicitly. Working on a copy leaves the
    // sample itself unchanged.
    QFile::setPermissions(shelf, QFile::ReadOwner | QFile::WriteOwner);
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    const QString pdf = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).dir().filePath("first_steps_in_go.pdf");
    MenuBuildingViewer viewer(nullptr, pdf, std::nullopt, 1, dir.filePath("book_editor_config.json"));
    int entries = 0;
    for (auto _ : state) {
        viewer.setMenuBar(new QMenuBar(&viewer)); // the old bar goes
        viewer._create_menu();
        // Reset in each pass, so the counter shows one build and not the sum of all passes.
        entries = 0;
        // Each top-level action must have a menu, since it is dereferenced here. Separators count
        // as entries, and a submenu counts as one.
        for (QAction *top : viewer.menuBar()->actions()) entries += int(top->menu()->actions().size());
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_BuildMenuBar)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The application constructor reads this variable, so it is set first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
