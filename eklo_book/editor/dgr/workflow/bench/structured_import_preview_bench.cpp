// "Preview mapping" of the "Import Structured DGR" window at book size, offscreen: 20 chapters of
// 100 DGR files each against a SQLite book of 2,000 frames on 500 pages, chapters 1 to 20. Each
// run reads the folder's chapters, loads the book's frames, builds the plan and opens its preview;
// the median of the runs is printed beside the plan alone over the same files and frames.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace eklo::book;
using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

// The derived constants use integer division, so PER_CHAPTER has to be a multiple of PER_PAGE for
// files and frames to match. Here 100 / 4 gives 25 pages a chapter, 500 pages and 2,000 frames for
// 2,000 files.
constexpr int CHAPTERS = 20, PER_CHAPTER = 100, PER_PAGE = 4, RUNS = 7;
constexpr int FILES = CHAPTERS * PER_CHAPTER;
constexpr int PAGES_PER_CHAPTER = PER_CHAPTER / PER_PAGE;

void write_files(const QString &folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < FILES; ++i) {
        eklo::problems::dgr::testing::DgrBuilder board(19, 19);
        // The stone moves along the 19 columns and then to the next row, so i = 20 gives "bb". The
        // positions repeat after 361 files.
        board.corners(19, 19).stone(QStringLiteral("%1%2").arg(QChar('a' + i % 19)).arg(QChar('a' + (i / 19) % 19)),
                                    'B');
        // File and chapter numbers both start at 1: i = 250 gives b-3-51.DGR.
        QFile file(
            QDir(folder).filePath(QStringLiteral("b-%1-%2.DGR").arg(1 + i / PER_CHAPTER).arg(1 + i % PER_CHAPTER)));
        if (file.open(QIODevice::WriteOnly)) file.write(board.bytes());
    }
}

// One book: a level-1 contents entry where each chapter starts, four framed links a page.
qint64 fill_book(const QString &path) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name) VALUES (1, 'Chapters')");
    // Chapters start on pages 1, 26, 51 and so on up to 476.
    for (int chapter = 0; chapter < CHAPTERS; ++chapter)
        c->execute("INSERT INTO book_contents (book_id, num_page, level) VALUES (1, ?, 1)",
                   {1 + chapter * PAGES_PER_CHAPTER});
    // The page id equals the page number, which lets the link rows below use the page number as
    // their page_id.
    for (int page = 1; page <= CHAPTERS * PAGES_PER_CHAPTER; ++page) {
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 1, ?)", {page, page});
        for (int position = 1; position <= PER_PAGE; ++position)
            c->execute("INSERT INTO page_diagram_links (page_id, position_on_page, n_var, x0, y0, x1, y1) "
                       "VALUES (?, ?, 0, 10, ?, 200, ?)",
                       {page, position, position * 150, position * 150 + 140});
    }
    // The commit has to come before the close, because the window and the plan read the book
    // through connections of their own.
    c->commit();
    c->close();
    // The book_id inserted above.
    return 1;
}

// Takes its values by copy, so sorting leaves the caller's run order alone. The list must not be
// empty. With 7 runs it returns the fourth smallest value; for an even count it would return the
// upper of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    // Qt reads this variable when the application object is built, so it has to be set before the
    // next line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath("DGR");
    write_files(folder);
    const QString shelf = dir.filePath("shelf.sqlite");
    const qint64 book = fill_book(shelf);
    // Opens a new connection at each call and holds the path by value, so the copy stored in the
    // window does not depend on this scope.
    const auto open_books = [shelf] {
        return BooksConnection{Connection::open_sqlite(shelf), nullptr, DatabaseConfig::create_sqlite(shelf)};
    };

    BookEditorSettings settings(dir.filePath("editor.json"));
    WorkflowViewer viewer;
    viewer.book_id = book;
    viewer.settings_manager = &settings;
    StructuredDgrImportWindow window(viewer);
    window.open_connection = open_books;
    // The form is filled in through its own widgets, so the button click below works from the same
    // fields a user would set.
    window.folder->setText(folder);
    window.chapters->setChecked(true);
    window.first->setText("1");
    window.last->setText(QString::number(CHAPTERS));
    window.show();

    std::vector<double> previews;
    QElapsedTimer timer;
    for (int run = 0; run < RUNS; ++run) {
        timer.start();
        // click() emits its signal before it returns, so the measured time covers what the handler
        // does directly. Events left for later are handled outside the timing, by processEvents at
        // the end of the run.
        window.buttons.value("Preview mapping")->click();
        previews.push_back(double(timer.nsecsElapsed()) / 1e6);
        int shown = 0;
        // The preview is found by its window title, so a changed title would make the run fail.
        // Closing it hides it, and the visibility test then keeps it out of the next run's count.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowTitle() == QStringLiteral("Structured DGR Mapping Preview") && top->isVisible()) {
                ++shown;
                top->close();
            }
        // A run that opened no preview, or more than one, ends the benchmark with an error instead
        // of adding a meaningless time to the median.
        if (shown != 1) {
            std::fprintf(stderr, "run %d: %d preview windows\n", run, shown);
            return 1;
        }
        QApplication::processEvents();
    }

    // The plan alone, the frames read once.
    BooksConnection books = open_books();
    const LoadedTargets targets = load_book_targets(books.connection, QString(), TargetsSource{book, {}, {}, {}, {}}, 1,
                                                    false);
    books.connection->close();
    dgr_sequence_import::PlannerHost host;
    // Hands back the frames loaded above whatever the arguments are, which keeps database time out
    // of the plan's figure. The lambda refers to targets, so targets has to outlive host.
    host.load_targets = [&](int, bool) { return targets; };
    dgr_sequence_import::PlanRequest request;
    request.folder = folder;
    // The template has the shape of the names from write_files: b-3-51.DGR splits into b, 3 and
    // 51.
    request.template_text = QStringLiteral("{prefix}-{H1}-{number}.DGR");
    request.book_targets = targets;
    QStringList chapters;
    for (int chapter = 1; chapter <= CHAPTERS; ++chapter) chapters << QString::number(chapter);
    // The chapters are passed as one text, "1,2,3" and so on up to 20.
    request.chapters = chapters.join(',');
    std::vector<double> plans;
    ImportPlan plan;
    for (int run = 0; run < RUNS; ++run) {
        timer.start();
        // Each run replaces the plan, so the counts printed below are those of the last run.
        plan = dgr_sequence_import::build_plan(host, request);
        plans.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("Preview mapping, %d chapters of %d files (%d frames): median %.0f ms of %d runs; "
                "build_plan alone %.0f ms (%lld records, %d links, %lld errors)\n",
                CHAPTERS, PER_CHAPTER, int(targets.targets.size()), median(previews), RUNS, median(plans),
                static_cast<long long>(plan.records.size()), plan.link_count,
                static_cast<long long>(plan.errors.size()));
    return 0;
}
