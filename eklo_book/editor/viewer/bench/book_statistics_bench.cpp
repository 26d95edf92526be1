// Opening the Book Statistics window (page runs, frame details, the diagrams audit and every tab)
// of a 500-page book with three frames a page, two of them holding a diagram, on SQLite.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/top_window.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Shared by the PDF and the shelf, so each page row has a page in the document.
constexpr int PAGES = 500;

// The using declarations make these inherited members callable from the benchmark and take over
// the base constructors.
class StatisticsViewer : public BookViewer {
public:
    using BookViewer::_show_book_statistics;
    using BookViewer::_statistics_window;
    using BookViewer::BookViewer;
};

QString write_pdf(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    // At 72 dots per inch one painter unit is one point, the unit in which the page size is given.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= PAGES; ++page) {
        // The writer already starts with a page, so a new one is added from the second on;
        // otherwise the PDF would have one page too many.
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(30, 60), QStringLiteral("Page %1").arg(page));
    }
    // The painter is destroyed before the writer on return, which finishes the file before the
    // caller opens it.
    return path;
}

void fill_shelf(const QString &path) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (1, 'Bench', 'bench.pdf')");
    qint64 link = 0, diagram = 0;
    for (int page = 1; page <= PAGES; ++page) {
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 1, ?)", {page, page});
        for (int position = 1; position <= 3; ++position) {
            // Stays an invalid QVariant for position 3, so that frame's link has no diagram.
            QVariant diagram_id;
            if (position < 3) {
                // Numbers run on across pages: page 2 gets diagrams 3 and 4 and links 4 to 6. The
                // whole shelf has 1000 diagrams and 1500 links.
                diagram_id = ++diagram;
                c->execute("INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (?, 1, ?, ?)",
                           {diagram, QStringLiteral("D%1").arg(diagram),
                            QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd][pp]AW[dp];B[qd];W[pq])")});
            }
            // The frames span 100 to 190, 200 to 290 and 300 to 390 in height, so they do not
            // overlap and fit the 400-point page.
            c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, x0, y0, x1, "
                       "y1) VALUES (?, ?, ?, ?, 20, ?, 200, ?)",
                       {++link, page, diagram_id, position, position * 100, position * 100 + 90});
        }
    }
    c->commit();
    c->close();
}

void BM_OpenStatisticsWindow(benchmark::State &state) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf = dir.filePath("shelf.db");
    fill_shelf(shelf);
    // The shelf is filled and its connection closed before the profile points to it, and the
    // viewer is built after that.
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    StatisticsViewer viewer(nullptr, write_pdf(dir.filePath("bench.pdf")), std::nullopt, 1,
                            dir.filePath("book_editor_config.json"));
    for (auto _ : state) {
        QWidget *window = viewer._show_book_statistics();
        if (!window) {
            state.SkipWithError("the statistics window did not open");
            // After SkipWithError the loop has to be left by hand, before the teardown below uses
            // the window.
            break;
        }
        // Closing the window is kept out of the measured time. The deferred deletions are sent
        // while timing is paused, so their cost does not slip into the next opening.
        state.PauseTiming();
        viewer._statistics_window->destroy_window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["pages"] = PAGES;
}
BENCHMARK(BM_OpenStatisticsWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to precede the application object, which reads the variable when it loads its platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
