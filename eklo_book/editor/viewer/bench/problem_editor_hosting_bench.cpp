// A saved book diagram of 1,000 nodes opened in the problem editor the book editor keeps beside
// the page (the reused editor), on a SQLite bookshelf as the active profile.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

// 40 lines of 25 moves below a corner position: 1,000 nodes.
QString problem_1000() {
    QString s = "(;FF[4]GM[1]SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 40; ++line) {
        s += "(";
        for (int i = 0; i < 25; ++i)
            s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(1 + (i + line) % 19, 1 + (i * 7 + line) % 12));
        s += ")";
    }
    return s + ")";
}

// The editor's opening is the main window's own; the benchmark calls it as a click would.
class HostingViewer : public BookViewer {
public:
    using BookViewer::_open_input_problems_for_diagram;
    using BookViewer::BookViewer;
};

void BM_ReusedEditorOpensASavedDiagram(benchmark::State &state) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    const fx::BoxShelf shelf = fx::fill_box_shelf(c);
    c->execute("UPDATE book_diagrams SET sgf = ? WHERE diagram_id IN (?, ?)",
               {problem_1000(), shelf.dia_b, shelf.dia_c});
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("boxes.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(10, QSizeF(600, 800)));
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    HostingViewer viewer(nullptr, pdf, std::nullopt, shelf.book_id, dir.filePath("book_editor_config.json"));
    viewer.input_problems_settings_folder = dir.filePath("editor");
    QDir().mkpath(*viewer.input_problems_settings_folder);
    viewer.show();
    // The first opening makes the editor; every timed one reuses it, alternating two diagrams.
    viewer._open_input_problems_for_diagram(shelf.dia_b, 3, false);
    bool other = false;
    for (auto _ : state) {
        viewer._open_input_problems_for_diagram(other ? shelf.dia_b : shelf.dia_c, 3, false);
        QApplication::processEvents();
        other = !other;
    }
    delete viewer.current_input_problems_window.data();
    state.counters["nodes"] = 1000;
}

} // namespace

BENCHMARK(BM_ReusedEditorOpensASavedDiagram)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
