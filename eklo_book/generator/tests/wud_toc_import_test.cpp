// The "1. TOC" tab's contents import, offscreen: previews run by fake helper programs in a made-up
// application root, the work file they write, and its import into a small SQLite bookshelf.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/contents/toc_level_tools.h"
#include "eklo_book/generator/script_progress_window.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/toc_json_preview_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// The local tool writes a contents file naming what it was given: its arguments and the password
// it found in its environment, as warnings.
const char *const GOOD_TOOL = R"(#!/bin/sh
out=""
args="$*"
while [ $# -gt 0 ]; do
  if [ "$1" = "--output" ]; then out="$2"; fi
  shift
done
cat > "$out" <<JSON
{"candidates": [{"name": "Глава первая", "num_page": 4, "level": 1, "source_pdf_page": 5},
                {"name": "Новая глава", "num_page": 9, "level": 2, "source_pdf_page": 5},
                {"name": "Задачи", "num_page": 20, "level": 1, "source_pdf_page": 6}],
 "warnings": ["args: $args", "password: ${EKLO_PDF_PASSWORD-unset}", "w3", "w4", "w5"]}
JSON
echo "Wrote 3 TOC candidates"
)";

// Members build on each other in declaration order: `shelf` needs `home`, while `root`, `settings`
// and `pdf` need `dir`. The script time limit is saved here, before a test can change it, and put
// back by the destructor.
struct TocTab {
    fx::TemporaryDataHome home;
    QString shelf = home.path("shelf.sqlite");
    QTemporaryDir dir;
    QString root = dir.filePath("app");
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 5, &settings, QString(), 0, "ru", {}};
    QString pdf = dir.filePath("Книга задач.pdf");
    WUDBookGeneratorWindow *generator = nullptr;
    double old_limit = script_time_limit_seconds();

    TocTab() {
        QDir().mkpath(root + "/tools");
        // This creates an empty file, enough for the fake tools, which never open it. The
        // temporary QFile closes at the end of the statement.
        QFile(pdf).open(QIODevice::WriteOnly);
        // The path is set here and not in the member initializer because `pdf` is declared after
        // `viewer`.
        viewer.pdf_path = pdf;
        // The password is handed over as a callback and not as a stored string. Its value has a
        // space in it, so the tests also see that it arrives in one piece.
        viewer.pdf_password = [] { return QStringLiteral("s3cret pw"); };
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c, {});
        // The shelf starts with one contents entry on page 4, named in capitals, and a saved text
        // for that page whose last heading is the same name in other letter case. The duplicate
        // checks in several tests rest on this pair.
        for (const char *sql :
             {"INSERT INTO books (book_id, book_name, pdf_path) VALUES (5, 'T', 't.pdf')",
              "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, 4, 1)",
              "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', 'ГЛАВА ПЕРВАЯ')",
              "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (30, 5, 4)",
              "INSERT INTO page_translations (page_id, language, content) VALUES (30, 'ru', "
              "'## Дебют\n### Ранний *удар*\n## ГЛАВА первая\n')"})
            c->execute(QString::fromUtf8(sql));
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
        // The application root is shared by the whole process, so the destructor must clear it or
        // the next test would look for its tools in a deleted folder.
        WUDBookGeneratorWindow::application_root() = root;
        generator = get_wud_book_generator(viewer, false);
        // The page range is typed with an en dash. The command line checked later shows it as a
        // plain hyphen.
        generator->toc_pages_var->setText(QString::fromUtf8("5–6"));
        generator->toc_language_var->setCurrentText("ru");
    }
    // The generator is deleted in the destructor body, which runs before the members go away, so
    // the viewer, settings and main widget it was given still exist at that moment.
    ~TocTab() {
        WUDBookGeneratorWindow::application_root().clear();
        script_time_limit_seconds() = old_limit;
        delete generator;
    }
    // Puts an executable script into the tools folder under the name of the real helper. The file
    // is closed before it is made executable, so the whole script is on disk before it can be
    // started.
    void tool(const QString &name, const QByteArray &script) const {
        QFile file(root + "/tools/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Waiting for the worker is not enough: its result reaches the window through the event loop,
    // so events are processed afterwards. Status texts, logs and message boxes can be checked
    // after this call.
    static void wait(ScriptProgressWindow *window) {
        window->worker.waitForFinished();
        QCoreApplication::processEvents();
    }
    // Lists the contents as "page/level name" in order of insertion, through a connection of its
    // own, so it sees what was committed. Because of the join an entry without a translated name
    // is left out, and one with two languages would appear twice.
    QStringList contents() const {
        ConnectionPtr c = Connection::open_sqlite(shelf);
        QStringList out;
        for (const Row &row :
             c->execute("SELECT c.num_page, c.level, ct.name FROM book_contents c JOIN "
                        "content_translations ct ON ct.content_id = c.content_id ORDER BY c.content_id")
                 .fetchall())
            out << QStringLiteral("%1/%2 %3").arg(row[0].toInt()).arg(row[1].toInt()).arg(row[2].toString());
        c->close();
        return out;
    }
    QString page_text(int page) const {
        ConnectionPtr c = Connection::open_sqlite(shelf);
        const auto row = c->execute("SELECT pt.content FROM page_translations pt JOIN book_pages p ON p.page_id = "
                                    "pt.page_id WHERE p.page_number = ? AND pt.language = 'ru'",
                                    {page})
                             .fetchone();
        c->close();
        return row ? (*row)[0].toString() : QStringLiteral("<none>");
    }
};

// The next preview dialog gets `act` and then "Import" (or is cancelled).
void answer_preview(std::function<void(TocJsonPreviewDialog &)> act, bool import = true) {
    QTimer::singleShot(0, [act, import] {
        auto *dialog = qobject_cast<TocJsonPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // An empty function is allowed, and the dialog is then just confirmed or cancelled.
        if (act) act(*dialog);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == (import ? "Import" : "Cancel")) b->click();
    });
}

QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

// The work file's path is computed from the current fields. That is how an import finds the
// preview made with the same settings, and why a changed setting must lead to another path.
TEST(TocImportTab, WorkFileFollowsEverySettingAndBadFieldsFail) {
    TocTab tab;
    WUDBookGeneratorWindow &g = *tab.generator;
    const QString first = WUDBookGeneratorWindowTestPeer(g).default_toc_json_path();
    EXPECT_TRUE(first.startsWith(WUDBookGeneratorWindow::text_work_folder() + "/wud_toc_"));
    // Asking twice without a change must give the same path, or the import could not find what the
    // preview wrote.
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(), first);
    g.toc_multiline_var->setChecked(true);
    EXPECT_NE(WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(), first);
    g.toc_multiline_var->setChecked(false);
    g.toc_language_var->setCurrentText("uk");
    EXPECT_NE(WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(), first);
    g.toc_language_var->setCurrentText("ru");
    // Returning the fields to their earlier values brings the first path back, so an earlier
    // preview can be found again.
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(), first);

    const struct {
        const char *pages;
        QString message;
    } fields[] = {
        {"8-5", QString::fromUtf8("Номера страниц PDF начинаются с 1; конец диапазона должен быть не меньше начала.")},
        {"5,,6", QString::fromUtf8("Укажите страницы PDF с содержанием, например: 5-8, 12.")},
    };
    // "8-5" fails because its end is below its start, "5,,6" because of the empty part between the
    // commas. Each has its own message.
    for (const auto &f : fields) {
        g.toc_pages_var->setText(f.pages);
        EXPECT_EQ(message_of([&] { WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(); }), f.message) << f.pages;
    }
    // The pages are made valid again first, so the error that follows can come only from the path.
    // A path of blanks counts as empty.
    g.toc_pages_var->setText("5-6");
    g.pdf_path_var->setText(" ");
    EXPECT_EQ(message_of([&] { WUDBookGeneratorWindowTestPeer(g).default_toc_json_path(); }), "PDF path is empty.");
}

TEST(TocImportTab, LocalPreviewThenImportWithTextPages) {
    TocTab tab;
    tab.tool("wud_dralen2_toc_preview", GOOD_TOOL);
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow &g = *tab.generator;
    g.toc_convert_page_numbers_var->setChecked(true);
    g.toc_illustrated_var->setChecked(true);
    // Read after the options are set, so that it is the path the run itself will pass to the tool.
    const QString output = WUDBookGeneratorWindowTestPeer(g).default_toc_json_path();
    boxes.expect(DialogCall::Info, "Local TOC Preview");
    ScriptProgressWindow *run = WUDBookGeneratorWindowTestPeer(g).run_local_toc_preview();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->windowTitle(), "Local TOC Preview");
    EXPECT_EQ(run->size(), QSize(620, 260));
    // These checks come before events are processed, so they see the running state: the window
    // cannot be closed by its button until the result has arrived.
    EXPECT_FALSE(run->close_button->isEnabled());
    EXPECT_EQ(run->status->text(), "Running Local TOC Preview...");
    TocTab::wait(run);
    EXPECT_EQ(boxes.calls().back().message, "Finished.\n\nOutput:\n" + output);
    EXPECT_EQ(run->status->text(), "Local TOC Preview finished.");
    EXPECT_TRUE(run->close_button->isEnabled());
    const QString shown = run->log->toPlainText();
    // The PDF path is in quotes because its file name has a space, while the output path is shown
    // without them. The two options switched on above appear as the last arguments.
    EXPECT_TRUE(shown.startsWith("Command:\n" + tab.root + "/tools/wud_dralen2_toc_preview --pdf \"" + tab.pdf +
                                 "\" --pages 5-6 --language ru --output " + output +
                                 " --convert-page-numbers --illustrated-toc\n\nSTDOUT:\nWrote 3 TOC candidates\n"))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("\nOutput JSON:\n" + output + "\n")) << shown.toStdString();
    // The password was given to the child process, but the log, which shows the full command, must
    // not reveal it.
    EXPECT_FALSE(shown.contains("s3cret"));

    // The import finds the work file; the password reached the child only through its environment.
    boxes.allow_messages();
    QStringList warnings;
    answer_preview([&](TocJsonPreviewDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Import TOC JSON");
        EXPECT_EQ(d.size(), QSize(820, 500));
        warnings = d.warnings_label->text().split('\n');
        // The second entry is made level 3 through the level bar.
        d.table->selection_set({"1"});
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == "Set level for selected") {
                // Index 2 is the third level in the combo box. Row ids start at 0, so the selected
                // row "1" is the second entry, which the tool had written as level 2.
                d.findChild<QComboBox *>()->setCurrentIndex(2);
                b->click();
            }
        EXPECT_EQ(d.table->value("1", "level"), "3");
    });
    WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book(true);
    // The label holds a heading and four warnings. The tool wrote five, so the last one, "w5", is
    // not shown.
    ASSERT_EQ(warnings.size(), 5);
    EXPECT_EQ(warnings[0], QString::fromUtf8("Проверьте ссылки:"));
    // The first warning repeats the arguments the tool received, so this proves that the password
    // was not among them. The next check shows that the environment carried it.
    EXPECT_FALSE(warnings[1].contains("s3cret"));
    EXPECT_EQ(warnings[2], "password: s3cret pw");
    EXPECT_EQ(warnings[4], "w4");
    // One box comes from the preview, one from the import and one from writing the text pages.
    ASSERT_EQ(boxes.calls().size(), 3u);
    // "Глава первая" on page 4 matches the stored entry in capitals, so letter case does not
    // matter and it is skipped. The other two entries are new.
    EXPECT_EQ(boxes.calls()[1].message, "Imported TOC items: 2\nSkipped existing: 1");
    EXPECT_EQ(boxes.calls()[2].message, "TOC text pages written: 2");
    // The stored entry keeps its spelling in capitals, and the new chapter has the level 3 chosen
    // in the dialog, not the level 2 from the file.
    EXPECT_EQ(tab.contents(), (QStringList{QString::fromUtf8("4/1 ГЛАВА ПЕРВАЯ"), QString::fromUtf8("9/3 Новая глава"),
                                           QString::fromUtf8("20/1 Задачи")}));
    // Entries are grouped by their source page: two on page 5, one on page 6, with the heading
    // just on the first. The entry skipped in the contents is still listed here, spelled as in the
    // file. The shelf had no rows for these pages, so the import adds them.
    EXPECT_EQ(tab.page_text(5), QString::fromUtf8("# Содержание\n\n- Глава первая pg4\n    - Новая глава pg9\n"));
    EXPECT_EQ(tab.page_text(6), QString::fromUtf8("- Задачи pg20\n"));
}

TEST(TocImportTab, FailingHelpersShowTheirCodeAndOutput) {
    const struct {
        const char *label;
        QByteArray script;
        QString status;
        QString box;
        QString shown;
    } cases[] = {
        {"exit 3", "#!/bin/sh\necho 'no text layer' >&2\nexit 3\n", "Local TOC Preview failed.",
         "Failed with code 3. See details in the window.", "STDERR:\nno text layer\n"},
        {"over the time limit", "#!/bin/sh\nsleep 30\n", "Local TOC Preview failed.",
         "Failed with code -1. See details in the window.", "STDERR:\n"},
        {"undecodable output", "#!/bin/sh\nprintf 'ok \\377\\376 done\\n'\n", "Local TOC Preview finished.",
         "Finished.", QString::fromUtf8("STDOUT:\nok \uFFFD\uFFFD done\n")},
    };
    // Each case has its own TocTab, so no tool, shelf or box is carried over to the next.
    for (const auto &c : cases) {
        TocTab tab;
        // One second is far below the script's sleep of 30, so that run is ended by the limit and
        // reports code -1. The limit is global and is restored when `tab` is destroyed.
        script_time_limit_seconds() = 1;
        tab.tool("wud_dralen2_toc_preview", c.script);
        ScriptedDialogs boxes;
        boxes.allow_messages();
        ScriptProgressWindow *run = WUDBookGeneratorWindowTestPeer(*tab.generator).run_local_toc_preview();
        TocTab::wait(run);
        EXPECT_EQ(run->status->text(), c.status) << c.label;
        ASSERT_EQ(boxes.calls().size(), 1u) << c.label;
        // Only the start is compared, because the box of a successful run goes on with the output
        // path.
        EXPECT_TRUE(boxes.calls()[0].message.startsWith(c.box)) << c.label;
        // In the third case the bytes 0xFF and 0xFE are not valid UTF-8. Each becomes one
        // replacement character and the rest of the line survives, so bad output does not turn a
        // good run into a failure.
        EXPECT_TRUE(run->log->toPlainText().contains(c.shown)) << c.label << run->log->toPlainText().toStdString();
        EXPECT_TRUE(run->close_button->isEnabled());
    }
}

TEST(TocImportTab, MissingProgramAndClosedWindow) {
    TocTab tab;
    ScriptedDialogs boxes;
    // No program in the tools folder: the run fails in the window, nothing crashes.
    boxes.expect(DialogCall::Error, "Local TOC Preview");
    ScriptProgressWindow *run = WUDBookGeneratorWindowTestPeer(*tab.generator).run_local_toc_preview();
    TocTab::wait(run);
    EXPECT_EQ(run->status->text(), "Local TOC Preview failed.");
    // The expected error box was really shown, since no expectation is left over.
    EXPECT_EQ(boxes.remaining(), 0);

    // A window closed while its program runs shows nothing when the program ends.
    tab.tool("wud_dralen2_toc_preview", "#!/bin/sh\nsleep 0.3\nexit 0\n");
    ScriptProgressWindow *closed = WUDBookGeneratorWindowTestPeer(*tab.generator).run_local_toc_preview();
    // The future is copied because the window may be deleted before its program ends. The copy
    // shares the state and can still be waited for.
    QFuture<void> worker = closed->worker;
    closed->close();
    // Deferred deletions are delivered now, so a window deleted on closing is really gone while
    // its program is still running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    worker.waitForFinished();
    QCoreApplication::processEvents();
    // The count is still the one box of the first run, so the closed window added none.
    EXPECT_EQ(boxes.calls().size(), 1u);
    // Entries of deleted windows have become null. Once they are removed, the window of the first,
    // failed run is left, as it was never closed.
    tab.generator->toc_runs.removeAll(nullptr);
    EXPECT_EQ(tab.generator->toc_runs.size(), 1);
}

TEST(TocImportTab, GeminiPreviewNeedsItsKeyAndPassesTheModel) {
    TocTab tab;
    // The real value is kept so that it can be restored at the end, because the environment
    // belongs to the whole process.
    const QByteArray old_key = qgetenv("GEMINI_API_KEY");
    ScriptedDialogs boxes;
    // A key made of blanks counts as not set: the run stops with a warning and returns nullptr
    // instead of a window.
    qputenv("GEMINI_API_KEY", "  ");
    boxes.expect(DialogCall::Warning, "Generate WUD Book");
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(*tab.generator).run_gemini_toc_preview(), nullptr);
    EXPECT_EQ(boxes.calls().back().message, "GEMINI_API_KEY is not set in the environment.");

    qputenv("GEMINI_API_KEY", "k-123");
    tab.tool("gemini_toc_preview", "#!/bin/sh\necho \"key=$GEMINI_API_KEY\"\n");
    // A blank model name falls back to a default, which the command line check below expects.
    tab.generator->gemini_model_var->setCurrentText(" ");
    boxes.expect(DialogCall::Info, "Gemini TOC Preview");
    ScriptProgressWindow *run = WUDBookGeneratorWindowTestPeer(*tab.generator).run_gemini_toc_preview();
    ASSERT_NE(run, nullptr);
    TocTab::wait(run);
    const QString shown = run->log->toPlainText();
    EXPECT_TRUE(shown.contains(" --language ru --model gemini-2.0-flash-lite --output ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("STDOUT:\nkey=k-123\n"));
    // A null array means that the variable did not exist, so it is removed again. An existing but
    // empty value is put back as it was.
    if (old_key.isNull()) qunsetenv("GEMINI_API_KEY");
    else qputenv("GEMINI_API_KEY", old_key);
}

TEST(TocImportTab, ImportAsksForAFileAndReportsDamagedOnes) {
    TocTab tab;
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow &g = *tab.generator;
    // No work file of these settings: a file is asked for; cancelling ends quietly.
    boxes.expect(DialogCall::OpenFile, "Select TOC JSON");
    // The expected file dialog gets no answer, which counts as a cancel, and no further box may
    // follow.
    WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book();
    EXPECT_EQ(boxes.calls().back().file.initial_dir, WUDBookGeneratorWindow::text_work_folder());
    EXPECT_EQ(boxes.calls().back().file.types.size(), 2);

    const struct {
        const char *json;
        DialogCall kind;
        QString message;
    } files[] = {
        {R"({"candidates": [{"name": "A"}]})", DialogCall::Info, "No TOC items found in JSON."},
        {R"({"candidates": [{"name": "A", )", DialogCall::Error,
         "Failed to import TOC JSON:\nTOC JSON is not valid: unterminated object"},
    };
    // The first file is valid JSON, but its entry has no page number and yields no item, which is
    // merely an information box. The second breaks off in the middle of an object and is an error
    // that names the reason.
    for (const auto &f : files) {
        const QString chosen = tab.dir.filePath("chosen.json");
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.json);
        file.close();
        boxes.expect(DialogCall::OpenFile).answer_with(chosen);
        boxes.expect(f.kind, "Import TOC JSON");
        WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book(true);
        EXPECT_EQ(boxes.calls().back().message, f.message);
    }

    // A cancelled review imports nothing.
    const QString work = WUDBookGeneratorWindowTestPeer(g).default_toc_json_path();
    QDir().mkpath(QFileInfo(work).absolutePath());
    QFile file(work);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is a bare array without the "candidates" object around it, a form the import also
    // accepts.
    file.write(R"([{"name": "Z", "num_page": 2}])");
    file.close();
    answer_preview({}, false);
    WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book();
    // The one row is the entry the shelf started with.
    EXPECT_EQ(tab.contents().size(), 1);
    // Without PDF pages, the text page step writes none.
    answer_preview({});
    boxes.allow_messages();
    // The entry has no source page, so it is added to the contents but cannot be assigned to a
    // text page.
    WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book(true);
    EXPECT_EQ(boxes.calls().back().message, "TOC text pages written: 0");
    EXPECT_EQ(tab.contents().size(), 2);
}

TEST(TocImportTab, DetailContentsFromSavedHeadings) {
    TocTab tab;
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow &g = *tab.generator;
    // The found headings are listed in a question first, and nothing is added until it is answered
    // with yes.
    boxes.expect(DialogCall::YesNo, "Detail Contents from Modified Text").answer_with(true);
    boxes.expect(DialogCall::Info, "Detail Contents");
    WUDBookGeneratorWindowTestPeer(g).detail_toc_from_modified_text();
    // The level-3 heading is indented by two spaces, and the asterisks around its second word are
    // gone.
    EXPECT_TRUE(boxes.calls()[0].message.contains(QString::fromUtf8("\n  Ранний удар  (p. 4)\n")));
    // Three headings are in the saved text of page 4. The one that equals the stored chapter apart
    // from letter case is already present, so two are added and the contents grow from one to
    // three.
    EXPECT_EQ(boxes.calls()[1].message, "Headings found: 3\nAdded to Contents: 2\nAlready present: 1");
    EXPECT_EQ(tab.contents().size(), 3);

    // The saved text is Russian, so for English there are no headings, and a notice appears
    // instead of the question.
    g.toc_language_var->setCurrentText("en");
    boxes.expect(DialogCall::Info, "Detail Contents");
    WUDBookGeneratorWindowTestPeer(g).detail_toc_from_modified_text();
    EXPECT_EQ(boxes.calls().back().message, "No H2/H3 headings found in saved text for language 'en'.");
}

// The built contents tool over a PDF whose second page prints the contents: its file is what the
// import reads.
TEST(TocImportTab, TheBuiltLocalToolFeedsTheImport) {
    TocTab tab;
    {
        // The writer replaces the empty file of the fixture. The painter is destroyed before the
        // writer at the end of this block, which completes the PDF before the tool reads it.
        QPdfWriter writer(tab.pdf);
        writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one drawing unit is one point, so the coordinates match the page
        // size of 400 by 500 points.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter.setFont(font);
        painter.drawText(QPointF(40, 100), QStringLiteral("Книга"));
        writer.newPage();
        painter.drawText(QPointF(40, 60), QStringLiteral("Содержание"));
        painter.drawText(QPointF(40, 100), QStringLiteral("Предисловие ........ 3"));
        painter.drawText(QPointF(40, 130), QStringLiteral("Живые группы ....... 12"));
    }
    // Replaces the made-up root of the fixture with the build folder, so the real program is
    // started. The destructor of `tab` clears it again.
    WUDBookGeneratorWindow::application_root() = QStringLiteral(EKLO_BUILD_ROOT);
    WUDBookGeneratorWindow &g = *tab.generator;
    g.toc_pages_var->setText("2");
    ScriptedDialogs boxes;
    boxes.allow_messages();
    ScriptProgressWindow *run = WUDBookGeneratorWindowTestPeer(g).run_local_toc_preview();
    TocTab::wait(run);
    // If the tool failed there would be no file to import, so the test stops here and prints the
    // log.
    ASSERT_EQ(run->status->text(), "Local TOC Preview finished.") << run->log->toPlainText().toStdString();
    answer_preview({});
    WUDBookGeneratorWindowTestPeer(g).import_toc_json_into_book(true);
    ASSERT_GE(boxes.calls().size(), 3u);
    // Nothing is skipped, because the stored chapter on page 4 matches neither of the printed
    // lines.
    EXPECT_EQ(boxes.calls()[1].message, "Imported TOC items: 2\nSkipped existing: 0");
    EXPECT_EQ(boxes.calls()[2].message, "TOC text pages written: 1");
    // The first row belongs to the fixture and is left out. The dots between name and page number
    // are not part of the imported names.
    EXPECT_EQ(tab.contents().mid(1),
              (QStringList{QString::fromUtf8("3/1 Предисловие"), QString::fromUtf8("12/1 Живые группы")}));
    EXPECT_EQ(tab.page_text(2), QString::fromUtf8("# Содержание\n\n- Предисловие pg3\n- Живые группы pg12\n"));
}

} // namespace
