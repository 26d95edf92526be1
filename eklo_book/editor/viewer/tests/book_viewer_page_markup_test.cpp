// The page detection commands and the outside page-markup run of the main window, against fake
// page-markup programs (shell scripts at the program's path).
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/page_markup_window.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Runs the page viewer headlessly against shell scripts that stand in for the page-markup program.
// A fixture points the cache folder, the key and the program path at temporary places, builds the
// viewer on page 2 and undoes this at the end. The command tests call the viewer and compare its
// lists with the canvas. The markup tests first script the dialog answers, then start a run, wait
// for its worker, let the event loop deliver the result, and check arguments, files, messages and
// saved settings.
const char *const KEY = "gemini-secret-8812";

// The using lines make inherited members public so that tests can call single steps and read run
// state. The constructors are inherited too, so the object is built just like the real viewer.
class MarkupViewer : public BookViewer {
public:
    using BookViewer::_detect_diagrams_on_page;
    using BookViewer::_goto_page;
    using BookViewer::_load_page_diagrams_from_db;
    using BookViewer::_page_markup_future;
    using BookViewer::_page_markup_running;
    using BookViewer::_page_markup_time_limit;
    using BookViewer::_page_markup_window;
    using BookViewer::_run_gemini_page_markup;
    using BookViewer::_toggle_diagram_markup;
    using BookViewer::BookViewer;

    QList<QList<QRectF>> manual_selections;
    // Records the boxes it is handed instead of opening the editor, so a test can check both how
    // often the editor was asked for and with what. An empty entry means it was asked for with no
    // boxes.
    void _start_manual_diagram_selection(const QList<QRectF> &initial) override { manual_selections << initial; }

    // Waits for the run's worker, then lets its finishing step run.
    void finish_run() {
        // Blocking here handles no events, so the finishing step can't run yet. The loop below
        // then pumps events until that step clears the running flag; reading results before that
        // would be too early.
        _page_markup_future.waitForFinished();
        while (_page_markup_running) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The boxes drawn on the canvas (a rectangle and its number share one tag).
    int drawn_boxes() const {
        // A set, because six boxes put twelve items on the canvas but only six different tags.
        QSet<QString> tags;
        for (int id : canvas->find_withtag(QStringLiteral("all")))
            for (const QString &tag : canvas->gettags(id))
                if (tag.startsWith(QLatin1String("diagram_"))) tags.insert(tag);
        return int(tags.size());
    }
};

// An unreadable or missing file gives an empty string, just like an empty file.
QString read_text(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A book of 10 pages with the box shelf, a cache folder of its own and the service key set.
struct MarkupBook {
    fx::BoxBook book;
    QTemporaryDir cache, programs;
    // Member initialisers run before the constructor body, so this holds the caller's value before
    // the body overwrites the variable.
    QByteArray old_cache = qgetenv("XDG_CACHE_HOME");
    std::unique_ptr<MarkupViewer> viewer;

    MarkupBook() {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        qputenv("GEMINI_API_KEY", KEY);
        // Built after both variables are set, so whatever it reads from the environment is already
        // the test's value.
        viewer = std::make_unique<MarkupViewer>(nullptr, book.pdf, std::nullopt, book.shelf.book_id,
                                                book.dir.filePath("book_editor_config.json"));
        EXPECT_TRUE(viewer->opened());
        // Takes a page number counted from 1, while current_page_index counts from 0: page 2 is
        // index 1.
        viewer->_goto_page(2); // page 2: six stored links
    }
    ~MarkupBook() {
        // The viewer goes first, while its cache folder, program path and environment are still in
        // place.
        viewer.reset();
        // The path is shared by all viewers, so it is emptied here; otherwise the next test would
        // start with a path into a deleted folder.
        BookViewer::page_markup_program().clear();
        qputenv("XDG_CACHE_HOME", old_cache);
        qunsetenv("GEMINI_API_KEY");
    }
    // The fake program at "<folder>/tools/gemini_page_markup": it records its arguments in the
    // folder it runs in, finds its output path, then runs `body`.
    QString install(const QString &body) {
        QDir(programs.path()).mkpath("tools");
        const QString path = programs.filePath("tools/gemini_page_markup");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The loop remembers the previous argument: when it was --output, the current one becomes
        // $out for the body to write to. The name argv.txt is relative, so it lands in the folder
        // the run was started in, not beside the script.
        file.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > argv.txt\nprev=\nfor a in \"$@\"; do [ \"$prev\" = --output ] "
                    "&& out=\"$a\"; prev=\"$a\"; done\n" +
                    body + "\n")
                       .toUtf8());
        // Closing writes out the buffered text; Linux also refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        BookViewer::page_markup_program() = path;
        return path;
    }
    QString work(const QString &name) const { return cache.filePath("eklo/gemini_page_markup/" + name); }
    // Parsed from disk on each call, so it shows what the viewer has really saved. A missing file
    // gives an empty object, for which contains() is false.
    QJsonObject settings() const {
        return QJsonDocument::fromJson(read_text(book.dir.filePath("book_editor_config.json")).toUtf8()).object();
    }
};

// The JSON sits inside single quotes in the shell, so it must not contain one itself. The %s
// survives because arg() replaces only numbered places such as %1.
QString writes(const char *json) { return QStringLiteral("printf '%s' '%1' > \"$out\"; echo written").arg(json); }

} // namespace

TEST(PageDetectionCommands, MarkupToggleShowsAndHidesTheStoredBoxes) {
    MarkupBook b;
    MarkupViewer &v = *b.viewer;
    EXPECT_FALSE(v.show_diagram_markup);
    EXPECT_EQ(v.markup_button->text(), "Show Markup");
    EXPECT_EQ(v.drawn_boxes(), 6); // the page render draws them before any toggle

    // The flag starts as false although boxes are drawn, so the first click switches markup on and
    // the six boxes stay; only the second toggle removes them.
    v.markup_button->click();
    EXPECT_TRUE(v.show_diagram_markup);
    EXPECT_EQ(v.markup_button->text(), "Hide Markup");
    EXPECT_EQ(v.diagrams.size(), 6);
    EXPECT_EQ(v.drawn_boxes(), 6);

    v._toggle_diagram_markup();
    EXPECT_FALSE(v.show_diagram_markup);
    EXPECT_EQ(v.markup_button->text(), "Show Markup");
    EXPECT_EQ(v.drawn_boxes(), 0) << "hidden markup stays off the canvas";
    v._goto_page(6); // page 6, one stored box: still hidden
    EXPECT_EQ(v.drawn_boxes(), 0);
    v._toggle_diagram_markup();
    EXPECT_EQ(v.drawn_boxes(), 1);
}

TEST(PageDetectionCommands, LoaderKeepsOnlyLinksWithACompleteBox) {
    MarkupBook b;
    MarkupViewer &v = *b.viewer;
    const struct {
        int page;
        int boxes;
    } pages[] = {{2, 6}, {6, 1}, {9, 0}, {10, 0}};
    for (const auto &p : pages) {
        // Setting the index directly skips the page change, so that only the loader is under test.
        v.current_page_index = p.page - 1;
        // A leftover box is planted so that pages 9 and 10, which expect 0, prove that the loader
        // empties the old list and doesn't just add to it.
        v.diagrams = {QRectF(1, 1, 1, 1)};
        v._load_page_diagrams_from_db();
        EXPECT_EQ(v.diagrams.size(), p.boxes) << p.page;
        EXPECT_EQ(v.diagram_db_info.size(), p.boxes) << p.page;
    }
    v.current_page_index = 1;
    v._load_page_diagrams_from_db();
    // The two lists run in parallel: entry i of one describes entry i of the other. Rows hold two
    // corners, not a size, so corners (10, 20) and (110, 70) would make a box 100 wide and 50
    // high.
    for (qsizetype i = 0; i < v.diagrams.size(); ++i) {
        const PageBoxRow &row = v.diagram_db_info[i];
        EXPECT_EQ(v.diagrams[i], QRectF(QPointF(row.x0, row.y0), QPointF(row.x1, row.y1)));
    }
}

TEST(PageDetectionCommands, FindDiagramsOpensTheManualSelectionOnThePageShown) {
    MarkupBook b;
    MarkupViewer &v = *b.viewer;
    v._detect_diagrams_on_page();
    QPushButton *find = nullptr;
    for (QPushButton *button : v.findChildren<QPushButton *>())
        if (button->text() == "Find Diagrams") find = button;
    ASSERT_NE(find, nullptr);
    find->click();
    // One empty entry comes from the direct call and one from the click. The six stored boxes of
    // page 2 are not passed on as a starting selection.
    EXPECT_EQ(v.manual_selections, (QList<QList<QRectF>>{{}, {}}));
    EXPECT_EQ(v.current_page_index, 1);
}

TEST(PageMarkupCommand, AGoodRunOffersTheBoxesOfThePageThatWasSent) {
    MarkupBook b;
    MarkupViewer &v = *b.viewer;
    // The script waits for a file named release, so the run is certain to be still going during
    // the second start and the page change below.
    const QString program = b.install(
        "while [ ! -f release ]; do sleep 0.02; done\n" +
        writes(
            R"({"diagrams": [{"x": 300, "y": 420, "w": 200, "h": 200}, {"x": -5, "y": 10, "w": 100, "h": 100}, {"x": 1, "y": 1, "w": 8, "h": 50}]})"));
    ScriptedDialogs boxes;
    // Answers are used in the order the dialogs appear, which also fixes the indexes into calls():
    // 0 is the count question, 1 the warning, 2 the final question.
    boxes.expect(DialogCall::Integer, "Gemini Markup").answer_with(3);
    boxes.expect(DialogCall::Warning, "Gemini Markup"); // the second run
    boxes.expect(DialogCall::YesNo, "Gemini Markup").answer_with(true);
    // The spaces around the model name must be gone in both the arguments and the saved setting.
    v._run_gemini_page_markup("  gemini-test-model ");
    ASSERT_TRUE(v._page_markup_running);
    v._run_gemini_page_markup();
    EXPECT_EQ(boxes.calls()[1].message, "Gemini markup is already running.");
    v._goto_page(5); // the user moves on while the run lasts
    // Opening for writing creates the file, which ends the script's waiting loop.
    QFile(b.programs.filePath("release")).open(QIODevice::WriteOnly);
    PageMarkupWindow *window = v._page_markup_window;
    ASSERT_NE(window, nullptr);
    v.finish_run();

    const QString image = b.work("book_7_p002.png"), output = b.work("book_7_p002_gemini_markup.json");
    // The script prints a newline after each argument, hence the one added at the end. Finding the
    // file here also shows that the run's working folder is the parent of tools.
    EXPECT_EQ(read_text(b.programs.filePath("argv.txt")),
              QStringList({"--image", image, "--page", "2", "--model", "gemini-test-model", "--output", output,
                           "--expected-count", "3"})
                      .join('\n') +
                  '\n');
    EXPECT_TRUE(QImage(image).size() == QSize(600, 800));
    EXPECT_EQ(v.current_page_index, 1) << "back on the page that was sent";
    // Of three boxes two remain. The one at x -5 is moved to 0 and keeps its width of 100, the one
    // 8 wide is dropped, and the box at y 10 comes before the one at y 420 although the program
    // listed it later.
    EXPECT_EQ(v.detected_diagrams, (QList<QRectF>{QRectF(0, 10, 100, 100), QRectF(300, 420, 200, 200)}));
    EXPECT_EQ(boxes.calls()[2].message,
              "Gemini returned 2 diagram candidates.\n\nOpen manual editor to verify and save them?");
    EXPECT_EQ(v.manual_selections, QList<QList<QRectF>>{v.detected_diagrams});
    EXPECT_TRUE(!v._page_markup_window || v._page_markup_window->is_destroyed()) << "Yes closes the progress window";
    EXPECT_EQ(b.settings().value("gemini_markup_expected_count").toInt(), 3);
    EXPECT_EQ(b.settings().value("gemini_markup_model").toString(), "gemini-test-model");
    // Command-line arguments can show up in process listings, so the key must not be among them.
    EXPECT_FALSE(read_text(b.programs.filePath("argv.txt")).contains(KEY));
    EXPECT_EQ(QFileInfo(b.work("")).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(boxes.remaining(), 0);
    (void)program;
}

TEST(PageMarkupCommand, FailuresStayInTheProgressWindow) {
    const struct {
        const char *name;
        const char *body;
        const char *status;
        // An empty list is a valid result and gives an information box; the other cases give an
        // error box.
        DialogCall box;
        const char *message; // starts with
        const char *log;     // the log holds
    } cases[] = {
        {"exit code", "echo 'quota exceeded' >&2; exit 3", "Gemini markup failed.", DialogCall::Error,
         "Failed with code 3. See details in the window.", "STDERR:\nquota exceeded\n"},
        {"output of the wrong shape", "printf '[1, 2]' > \"$out\"", "Gemini markup result could not be loaded.",
         DialogCall::Error, "Failed to load Gemini JSON:\nThe output is not a JSON object.", "Command:\n"},
        {"no output written", "echo nothing", "Gemini markup result could not be loaded.", DialogCall::Error,
         "Failed to load Gemini JSON:\nCannot read ", "STDOUT:\nnothing\n"},
        {"empty list", "printf '{\"diagrams\": []}' > \"$out\"", "Gemini found 0 diagram candidates.", DialogCall::Info,
         "Gemini returned no diagram candidates.\n\nOutput:\n", "\nOutput JSON:\n"},
        {"a hang past the limit", "sleep 300", "Gemini markup failed.", DialogCall::Error,
         "Failed with code -1. See details in the window.", "did not finish within 1 s"},
    };
    // Each case gets a fresh book and viewer, so no window, setting or recorded argument carries
    // over.
    for (const auto &c : cases) {
        MarkupBook b;
        MarkupViewer &v = *b.viewer;
        // In seconds. The script that sleeps for 300 is given up after 1 and reported with code
        // -1, while the other scripts end well before that.
        v._page_markup_time_limit = 1;
        b.install(QString::fromUtf8(c.body));
        ScriptedDialogs boxes;
        // A count of 0 means no expectation: the run still starts, but --expected-count is left
        // out.
        boxes.expect(DialogCall::Integer, "Gemini Markup").answer_with(0);
        boxes.expect(c.box, "Gemini Markup");
        v._run_gemini_page_markup();
        v.finish_run();
        PageMarkupWindow *window = v._page_markup_window;
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->status(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_TRUE(window->close_enabled()) << c.name;
        EXPECT_TRUE(window->log_text().contains(QString::fromUtf8(c.log)))
            << c.name << window->log_text().toStdString();
        // Stops here if a dialog is missing, since the next check reads the second entry.
        ASSERT_EQ(boxes.calls().size(), 2u) << c.name;
        // Only the start is compared, because some messages go on with a path that differs from
        // run to run.
        EXPECT_TRUE(boxes.calls()[1].message.startsWith(QString::fromUtf8(c.message)))
            << c.name << ": " << boxes.calls()[1].message.toStdString();
        EXPECT_FALSE(read_text(b.programs.filePath("argv.txt")).contains("--expected-count")) << c.name;
        EXPECT_TRUE(v.manual_selections.isEmpty()) << c.name;
        if (QString::fromUtf8(c.name) == "exit code")
            window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/page_markup_failed.png"));
    }
}

TEST(PageMarkupCommand, NothingStartsWithoutKeyImageOrProgram) {
    MarkupBook b;
    MarkupViewer &v = *b.viewer;
    {
        ScriptedDialogs boxes;
        // With no answer given, the dialog counts as cancelled: nothing is saved and no run
        // starts, although a working program is installed.
        boxes.expect(DialogCall::Integer, "Gemini Markup"); // cancelled
        b.install("exit 0");
        v._run_gemini_page_markup();
        EXPECT_FALSE(b.settings().contains("gemini_markup_expected_count"));
        EXPECT_FALSE(v._page_markup_running);
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Integer, "Gemini Markup").answer_with(2);
        boxes.expect(DialogCall::Error, "Gemini Markup");
        BookViewer::page_markup_program() = b.programs.filePath("tools/missing");
        v._run_gemini_page_markup();
        EXPECT_EQ(boxes.calls()[1].message, "Script not found:\n" + b.programs.filePath("tools/missing"));
        // The count and model are saved before the program is looked for, so they are kept even
        // though this run fails. Called without a model, the run falls back to the default name
        // checked below.
        EXPECT_EQ(b.settings().value("gemini_markup_expected_count").toInt(), 2);
        EXPECT_EQ(b.settings().value("gemini_markup_model").toString(), "gemini-2.0-flash-lite");
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Gemini Markup");
        // A key made only of spaces counts as unset. No count question is expected here, so the
        // key is checked before the user is asked anything.
        qputenv("GEMINI_API_KEY", "   ");
        v._run_gemini_page_markup();
        EXPECT_EQ(boxes.calls()[0].message, "GEMINI_API_KEY is not set in the environment.");
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Gemini Markup");
        // The key is still blank from the block above, yet the message is about the image: the
        // image is checked first.
        v.current_image = QImage();
        v._run_gemini_page_markup();
        EXPECT_EQ(boxes.calls()[0].message, "No rendered page image is available.");
    }
    // None of the four early exits may leave a progress window behind.
    EXPECT_EQ(v._page_markup_window, nullptr);
}
