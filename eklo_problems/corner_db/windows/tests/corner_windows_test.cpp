// The sources window and the corner problems window over a corner file of their own, offscreen,
// with scripted boxes; the opener is a recording fake on the PATH.
#include "eklo_problems/corner_db/windows/go_problems_base_window.h"
#include "eklo_problems/corner_db/windows/sources_window.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_solver/ui/solver_app.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::corner;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Gives each test its own folder, virtual clock, scripted boxes and fake opener. dir is declared
// first and so destroyed last, which keeps the folder in place while the other members are torn
// down.
class CornerWindows : public ::testing::Test {
protected:
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    // The PATH belongs to the whole process, so it is kept here and put back for the tests that
    // follow.
    QByteArray old_path;

    void SetUp() override {
        // Set before a window is built, so that code which asks for the data home gets the
        // temporary folder.
        qputenv("EKLO_DATA_HOME", dir.filePath("data").toUtf8());
        // The opener: a script that records its arguments, one per line.
        QDir().mkpath(dir.filePath("bin"));
        // Linux desktops open files through a command of this name. A script of the same name,
        // found first on the PATH, takes its place.
        QFile opener(dir.filePath("bin/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Each argument becomes one line in "opened" beside the script. A path with a space that
        // was split on the way would show up as two lines.
        opener.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/opened\"; done\n");
        opener.close();
        // Without the execute permission the PATH search would pass over the script and go on to a
        // real opener.
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old_path = qgetenv("PATH");
        // The new folder goes in front so that it wins. The old entries stay behind it because the
        // script itself calls dirname.
        qputenv("PATH", dir.filePath("bin").toUtf8() + ":" + old_path);
    }
    void TearDown() override { qputenv("PATH", old_path); }
    // Waits for every opener started so far, then reads what they were given.
    QStringList opened() {
        // The processes are found as children of the application object, and -1 waits without a
        // time limit. Reading the file before they end could miss lines.
        for (QProcess *p : qApp->findChildren<QProcess *>()) p->waitForFinished(-1);
        QFile f(dir.filePath("bin/opened"));
        // The script creates the file on its first run, so no file means that nothing was opened.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString touch(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // Not an ASSERT: the fatal form returns without a value and cannot be used in a function
        // that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // Returns the cells in row order, so a comparison checks the sorting as well as the contents.
    static QStringList column(const eklo::toolkit::TreeTable *t, const char *name) {
        QStringList out;
        for (const QString &iid : t->children()) out << t->value(iid, QLatin1String(name));
        return out;
    }
};

// One database passes through adding, opening, filtering and deleting. Each step relies on the
// sources left by the one before.
TEST_F(CornerWindows, SourcesAreAddedUnderTheirCodeFilteredAndOpened) {
    CornerProblemDB db(dir.filePath("corner.sqlite"));
    // Already stored when the dialog adds "KAGE" below, so that the replacement is what gets
    // tested.
    db.add_source("KAGE", "Old name", "Nobody");
    const QString pdf = touch("book.pdf");
    const QString cover = touch("cover.png");
    SourcesWindow w(nullptr, db);
    EXPECT_EQ(w.windowTitle(), "Sources");

    // Adding under a code that exists replaces that source's name, author and paths.
    SourceEditDialog *d = w.add_source();
    // The spaces check the trimming: the code has to match the stored "KAGE" and not create a
    // second source.
    d->cod->setText(" KAGE ");
    d->entries.value("Author")->setText("Kageyama");
    // The name is still empty, so this save stops before the database is touched, and the same
    // dialog can be filled in further.
    d->save();
    EXPECT_EQ(d->status->text(), "Source required");
    d->entries.value("Source")->setText(" Lessons ");
    d->entries.value("PDF")->setText(pdf);
    d->save();
    // A single row proves that the old source was replaced. The table is current without a call
    // here because save ran the refresh callback.
    EXPECT_EQ(column(w.table, "Source"), QStringList{"Lessons"});
    EXPECT_EQ(column(w.table, "Author"), QStringList{"Kageyama"});
    EXPECT_EQ(column(w.table, "PDF"), QStringList{pdf});
    d = w.add_source();
    d->entries.value("Source")->setText("x");
    // Only the name is filled in, so the check of the code refuses the save.
    d->save();
    EXPECT_EQ(d->status->text(), "Cod required");
    // A refused save leaves the dialog open, so the test closes it.
    d->destroy_window();

    // One path opens at once, as one absolute argument.
    w.table->selection_set({"KAGE"});
    // Null is the expected result for a single path, which is opened without a choice.
    EXPECT_EQ(w.open_selected(), nullptr);
    EXPECT_EQ(opened(), QStringList{QFileInfo(pdf).absoluteFilePath()});

    // Several paths: a choice; a moved file is not found.
    db.update_source("KAGE", "Lessons", "Kageyama", cover, {}, pdf);
    // The file goes but its path stays stored, so the choice still offers the cover and the
    // failure appears only when it is opened.
    QFile::remove(cover);
    // open_selected works on the rows of the last refresh. Without this call it would still know
    // only the PDF and open it directly.
    w.refresh();
    // The refresh rebuilt the rows, so the selection is made again.
    w.table->selection_set({"KAGE"});
    OpenPathDialog *choice = w.open_selected();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->windowTitle(), "Open Path");
    EXPECT_EQ(choice->path_buttons.first()->text(), "Cover: " + cover);
    // Queued before the click, because the box appears and is answered while the click is handled.
    boxes.expect(DialogCall::Error, "Open");
    choice->path_buttons.first()->click();
    EXPECT_EQ(boxes.calls().back().message, "Не найдено: " + cover);

    db.add_source("BARE", "No paths", "Cho");
    w.refresh();
    w.table->selection_set({"BARE"});
    boxes.expect(DialogCall::Info, "Open");
    w.open_selected();
    EXPECT_EQ(boxes.calls().back().message, "Нет путей для открытия");

    // The author filter, and deleting its last source empties it at the refresh.
    w.author->setCurrentText("Cho");
    // Setting the text in code does not activate the author box, so the refresh is called
    // directly.
    w.refresh();
    EXPECT_EQ(column(w.table, "Cod"), QStringList{"BARE"});
    // This problem refers to the source about to be deleted. It has to keep "BARE" as its code
    // afterwards.
    const qint64 problem = db.insert_problem({{1, 19}}, {}, {.question = "?", .cod_source = "BARE"});
    w.table->selection_set({"BARE"});
    boxes.expect(DialogCall::YesNo, "Delete").answer_with(true);
    w.delete_source();
    EXPECT_EQ(boxes.calls().back().message, "Удалить источник 'BARE'? (Связанные задачи сохранят CodSource)");
    // "Cho" no longer has a source, so the filter falls back to blank and KAGE, hidden until now,
    // is listed again.
    EXPECT_EQ(w.author->currentText(), "");
    EXPECT_EQ(column(w.table, "Cod"), QStringList{"KAGE"});
    EXPECT_EQ(db.get_problem(problem)->value("CodSource").toString(), "BARE");
}

// Adds a problems window on a database in the temporary folder, created without a solver callback.
class BaseWindow : public CornerWindows {
protected:
    GoProblemsBaseWindow *w = nullptr;
    void SetUp() override {
        // A fatal failure in the inner SetUp ends only that function. This check ends the outer
        // one too, so no window is built on a half-prepared folder and w stays null, which delete
        // accepts.
        ASSERT_NO_FATAL_FAILURE(CornerWindows::SetUp());
        w = new GoProblemsBaseWindow(nullptr, {}, {}, dir.filePath("corner.sqlite"));
    }
    void TearDown() override {
        // The window goes first, while the folder that holds its database still exists.
        delete w;
        CornerWindows::TearDown();
    }
    // Stores a problem with the stones parsed from its SGF and returns the new id. The list is not
    // refreshed, so tests do that themselves. f is a copy, so setting sgf leaves the caller's
    // fields alone.
    qint64 add(const QString &sgf, ProblemFields f = {}) {
        f.sgf = sgf;
        const SgfPoints p = parse_sgf_points(sgf);
        return w->db().insert_problem(p.black, p.white, f);
    }
};

TEST_F(BaseWindow, TheListFiltersAndTheClipboard) {
    // The larger code goes in first, so a filter that simply took the first source stored would
    // fail below.
    w->db().add_source("B2", "Same");
    w->db().add_source("A1", "Same");
    // 55 problems exceed the 50 that the list shows. Ids start at 1, so problem i gets id i + 1:
    // the even ids belong to A1, the odd ones to B2.
    for (int i = 0; i < 55; ++i) {
        ProblemFields f;
        f.question = QStringLiteral("q%1").arg(i);
        f.cod_source = i % 2 ? "A1" : "B2";
        f.level = i < 3 ? "Beginner" : "5 kyu";
        // The letter repeats after 19 problems, so i / 19 spaces at the end keep the texts
        // distinct: i = 1 and i = 20 both use "b", but the second ends in one space.
        add(QStringLiteral("(;AB[%1s];B[aa])").arg(QChar(u'a' + i % 19)) + QString(i / 19, u' '), f);
    }
    w->refresh();
    EXPECT_EQ(w->windowTitle(), "Go Problems Base (Corner)");
    EXPECT_EQ(w->table->children().size(), 50);
    EXPECT_EQ(column(w->table, "ID").first(), "55");
    // Two sources named alike: the filter takes the smaller code.
    w->source_filter->setCurrentText("Same");
    w->refresh();
    // A1 owns the ids 2, 4 and so on up to 54. Had B2 been chosen, 55 would come first.
    EXPECT_EQ(column(w->table, "ID").first(), "54");
    w->clear_source_filter();
    // A difficulty bound of 0 is a bound: Beginner problems have difficulty 0.
    const QString beginner = QString::number(*CornerProblemDB::compute_difficulty("Beginner"));
    w->diff_min->setText(beginner);
    // With both bounds equal, only the problems with i = 0, 1 and 2 pass, which are the ids 1 to 3
    // with the newest first.
    w->diff_max->setText(beginner);
    w->apply_difficulty();
    EXPECT_EQ(column(w->table, "ID"), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(column(w->table, "Difficulty").first(), beginner);
    w->clear_difficulty();
    // The full 50 rows return only if clearing removes the bounds as well as the text.
    EXPECT_EQ(w->table->children().size(), 50);

    QGuiApplication::clipboard()->setText("(;SZ[19]AB[aa]AW[ba])");
    boxes.expect(DialogCall::Info, "Add");
    w->add_from_clipboard();
    EXPECT_EQ(boxes.calls().back().message, "Problem stored");
    // The loop stored 55 problems, so the one from the clipboard has id 56.
    const auto stored = w->db().get_problem(56);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("Question").toString(), "?");
    // An addition from the clipboard is expected to store no coordinates: the black code is that
    // of an empty stone list and the width is null, although the SGF places stones.
    EXPECT_EQ(stored->value("Cod_B").toString(), hash_coords({}));
    EXPECT_TRUE(stored->value("RealWidth").isNull());
    QGuiApplication::clipboard()->clear();
    // An empty clipboard must end in an error and store nothing; the count of 56 below confirms
    // it.
    boxes.expect(DialogCall::Error, "Clipboard");
    w->add_from_clipboard();

    boxes.expect(DialogCall::Info, "Stats");
    w->show_stats();
    EXPECT_EQ(boxes.calls().back().message, "Problems stored: 56");
}

TEST_F(BaseWindow, DetailsAreEditedAndRecordsShownAndDeleted) {
    w->db().add_source("K1", "Kano");
    const qint64 id = add("(;AB[as];B[bs])", {.question = "Old",
                                              .level = "5 kyu",
                                              .ptype = "Tesuji",
                                              .cod_source = "K1",
                                              .page = "7",
                                              .tags = {"ko"},
                                              .n_prob = 3});
    w->refresh();
    // No row is selected yet, so the request ends in a message instead of a dialog.
    boxes.expect(DialogCall::Info, "Edit Info");
    w->mode_edit_info();
    EXPECT_EQ(boxes.calls().back().message, "Выберите задачу в списке");
    w->table->selection_set({QString::number(id)});
    EditInfoDialog *d = w->mode_edit_info();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Info #%1").arg(id));
    EXPECT_EQ(d->source->currentText(), "Kano");
    // Text that is not a number is refused, and the dialog stays open for the next save.
    d->n_prob->setText("x");
    d->save();
    EXPECT_EQ(d->status->text(), "N_Prob must be integer");
    // Empty level, type, page, tags and number change only the question.
    for (QLineEdit *e : {d->level, d->type, d->page, d->tags, d->n_prob}) e->clear();
    // A blank source keeps the stored one as well, so "K1" is still expected after the save.
    d->source->setCurrentText("");
    d->question->setText(" New ");
    d->save();
    const auto p = w->db().get_problem(id);
    EXPECT_EQ(p->value("Question").toString(), "New");
    EXPECT_EQ(p->value("Level").toString(), "5 kyu");
    EXPECT_EQ(p->value("Page").toString(), "7");
    EXPECT_EQ(p->value("N_Prob").toLongLong(), 3);
    EXPECT_EQ(p->value("CodSource").toString(), "K1");
    // The new question is listed without a refresh here, so saving must have reloaded the list.
    EXPECT_EQ(column(w->table, "Question"), QStringList{"New"});

    // A new source name asks for its code.
    w->table->selection_set({QString::number(id)});
    d = w->mode_edit_info();
    d->source->setCurrentText("Fresh");
    // "Fresh" matches no stored source, so save asks for a code. The answer "FR" creates the
    // source and becomes the problem's code.
    boxes.expect(DialogCall::String, "Source Code").answer_with(QString("FR"));
    d->save();
    EXPECT_EQ(boxes.calls().back().message, "Code for new source \"Fresh\"?");
    EXPECT_EQ(w->db().get_problem(id)->value("CodSource").toString(), "FR");

    w->table->selection_set({QString::number(id)});
    FullRecordWindow *record = w->show_full_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->windowTitle(), QStringLiteral("Record #%1").arg(id));
    EXPECT_EQ(record->shown.first(), (QPair<QString, QString>{"Num_Prob", QString::number(id)}));

    w->table->selection_set({QString::number(id)});
    boxes.expect(DialogCall::YesNo, "Delete").answer_with(true);
    // Deleting shows two boxes, the question and then a confirmation, so both are queued in that
    // order.
    boxes.expect(DialogCall::Info, "Delete");
    w->mode_delete();
    // The confirmation is the last recorded call, so the question is the one before it.
    EXPECT_EQ(boxes.calls().at(boxes.calls().size() - 2).message, QStringLiteral("Delete problem ID %1?").arg(id));
    EXPECT_TRUE(w->table->children().isEmpty());
}

TEST_F(BaseWindow, ABatchNamesANewSourceAndSumsUp) {
    QDir().mkpath(dir.filePath("batch/sub"));
    // Two files lie in the folder itself and one in a subfolder. The expected total of 2 shows
    // that subfolders are not searched.
    for (const auto &[name, sgf] : {std::pair{"p1.sgf", "(;AB[ar];B[bs])"}, std::pair{"p2.sgf", "(;AB[ap];B[bs])"},
                                    std::pair{"sub/p3.sgf", "(;AB[ao];B[bs])"}}) {
        QFile f(dir.filePath(QStringLiteral("batch/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sgf);
    }
    QStringList offered;
    w->set_batch_dialogs(
        [&](const QStringList &names) {
            offered = names;
            BatchOptions o;
            // The name matches no stored source, which is why a box for its code is expected
            // below.
            o.source_name = "New Book";
            o.ask_questions = true;
            return std::optional<BatchOptions>(o);
        },
        [](const QuestionRequest &r) {
            // The file name serves as the question, so the table later shows which file each row
            // came from.
            return QuestionAnswer{QuestionAnswer::Save, r.file_name};
        });
    // The boxes are queued in the order of the import: the folder, the code of the new source, the
    // summary. The options and questions go through the callbacks set above and need no entry.
    boxes.expect(DialogCall::Directory, "Папка с SGF файлами").answer_with(dir.filePath("batch"));
    boxes.expect(DialogCall::String, "Source Code").answer_with(QString("NB"));
    boxes.expect(DialogCall::Info, "Batch");
    w->mode_batch_import();
    EXPECT_EQ(boxes.calls().back().message, "Добавлено: 2\nОбновлено поз. дубликатов: 0\nПропущено (ошибки/skip): 0\n"
                                            "Дубликаты SGF: 0\nДубликаты позиции (пропущены): 0\nВсего файлов: 2");
    // The newest problem comes first, so this order means that p1 was imported before p2.
    EXPECT_EQ(column(w->table, "Question"), (QStringList{"p2.sgf", "p1.sgf"}));
    EXPECT_EQ(column(w->table, "Source"), (QStringList{"New Book", "New Book"}));

    // A folder that does not exist is reported in the same way as one without SGF files.
    boxes.expect(DialogCall::Directory).answer_with(dir.filePath("batch/sub/none"));
    boxes.expect(DialogCall::Info, "Batch");
    w->mode_batch_import();
    EXPECT_EQ(boxes.calls().back().message, "В папке нет SGF файлов (*.sgf)");

    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Wipe");
    w->mode_wipe_all();
    EXPECT_TRUE(w->table->children().isEmpty());
}

TEST_F(CornerWindows, WithACallbackTheWindowHandsOverAndCloses) {
    QStringList saved;
    auto *w = new GoProblemsBaseWindow(
        nullptr, {}, [&](const QString &sgf) { saved << sgf; }, dir.filePath("corner.sqlite"));
    // Becomes null once the window is deleted, so the deletion can be checked without touching a
    // dead pointer.
    QPointer<GoProblemsBaseWindow> alive(w);
    const qint64 id = w->db().insert_problem({{1, 19}}, {}, {.question = "?", .sgf = "(;SZ[19]AB[as];B[bs])"});
    w->refresh();
    boxes.expect(DialogCall::Info, "Solver");
    // Nothing is selected, so the window only shows a message and has to stay open for the second
    // attempt.
    w->load_selected_in_solver();
    EXPECT_EQ(boxes.calls().back().message, "Select a problem first.");
    w->table->selection_set({QString::number(id)});
    w->load_selected_in_solver();
    EXPECT_TRUE(w->is_destroyed());
    // Closing marks the window as destroyed at once but leaves the deletion as a posted event. No
    // event loop runs here, so the event is delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // The solver outlives the window that opened it, so the test has to find and delete it. The
    // list is a copy, which lets the loop delete entries while it runs.
    auto solvers = QApplication::topLevelWidgets();
    int found = 0;
    for (QWidget *s : solvers)
        if (auto *app = dynamic_cast<eklo::solver::SolverApp *>(s)) {
            ++found;
            delete app;
        }
    EXPECT_EQ(found, 1); // the stored SGF went to a solver window of its own
    // Handing a problem to the solver does not call the callback by itself.
    EXPECT_TRUE(saved.isEmpty());
}

// Registers one way to open each window class. The shared smoke test runs them, and a scan of the
// source folder finds classes that were left out.
TEST_F(CornerWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QPointer<GoProblemsBaseWindow> window;
    qint64 id = 0;
    // Returns a live problems window, building another when the last one was closed or deleted.
    // This lets the openers run in any order.
    const auto host = [&]() -> GoProblemsBaseWindow & {
        if (!window || window->is_destroyed()) {
            auto *w = new GoProblemsBaseWindow(nullptr, {}, {}, dir.filePath("corner.sqlite"));
            // The source and the problem are stored once. Later windows open the same file and
            // find them there.
            if (id == 0) {
                w->db().add_source("K1", "Kano");
                id = w->db().insert_problem(
                    {{1, 19}}, {{2, 19}},
                    {.question = "Black to live", .sgf = "(;SZ[19]AB[as]AW[bs];B[cs])", .cod_source = "K1"});
            }
            w->refresh();
            // The details and record windows need a selected problem, so every new host starts
            // with one.
            w->table->selection_set({QString::number(id)});
            window = w;
        }
        return *window;
    };
    eklo::toolkit::WindowOpeners openers;
    openers.add("GoProblemsBaseWindow", [&] { host().show(); });
    openers.add("SourcesWindow", [&] { host().open_sources(); });
    openers.add("SourceEditDialog", [&] {
        auto *s = host().open_sources();
        // Without a selection edit_source returns null and no dialog would appear.
        s->table->selection_set({"K1"});
        s->edit_source();
    });
    openers.add("OpenPathDialog", [&] { (new OpenPathDialog(&host(), {{"PDF", "/a.pdf"}, {"SGF", "/b"}}))->show(); });
    openers.add("EditInfoDialog", [&] { host().mode_edit_info(); });
    openers.add("FullRecordWindow", [&] { host().show_full_record(); });
    openers.add("BatchOptionsDialog", [&] { (new BatchOptionsDialog(&host(), {"Kano"}))->show(); });
    openers.add("QuestionDialog", [&] {
        (new QuestionDialog(&host(), {"p1.sgf", true, {{1, 19}}, {{2, 19}}, "Black to live"}))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The pointer is null if the window is already gone, and deleting null does nothing.
    delete window.data();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // A window class in the folder above the tests that has no opener makes this fail, so a new
    // window needs an entry in the list.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

TEST_F(BaseWindow, AddPrefillsTheEditorFromTheNewestProblemAndEditLoadsOne) {
    w->db().add_source("K1", "Kano");
    const qint64 id = add("(;SZ[19]AB[as];B[bs])",
                          {.question = "Black to live", .level = "5 kyu", .cod_source = "K1", .page = "12"});
    auto *editor = w->mode_add();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->prefill_meta);
    // The problem holds only the code "K1"; the prefilled name shows that it was looked up among
    // the sources.
    EXPECT_EQ(editor->prefill_meta->value("source_name").toString(), "Kano");
    EXPECT_EQ(editor->prefill_meta->value("page").toString(), "12");
    EXPECT_EQ(editor->prefill_meta->value("cod_source").toString(), "K1");
    // Moves the virtual clock on, so that work the window delayed can run before the check without
    // a real wait.
    clock.advance(50);
    EXPECT_EQ(w->active_input_window(), editor);

    w->refresh();
    w->table->selection_set({QString::number(id)});
    auto *edit = w->mode_edit();
    ASSERT_TRUE(edit);
    // The stored SGF has no comment, so this text must come from the problem's question.
    EXPECT_EQ(edit->editor().current_node->comment, "Black to live");
    EXPECT_EQ(edit->editing_problem_id, id);
    EXPECT_FALSE(editor->editing_problem_id); // a new problem is bound to none
    // The first editor was not closed by the test, so this checks that the window now tracks the
    // one opened last.
    EXPECT_EQ(w->active_input_window(), edit);
}

} // namespace
