// "Save Problem" into the corner problem database, offscreen: the dialog's fields, its source
// numbers, its refill, Save and "..."; and the editor's save through it on a database in the
// test's own per-user folder.
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace eklo::problems::input {

namespace {

using eklo::toolkit::testing::DialogCall;

// The last text, "7", is the number that the kept case below expects back in n_prob. The type
// "Tesuji" is not an item of type_choices, whose entries carry a Russian part, so the dialog has
// to show a type that its list does not hold.
CornerSaveOpening opening(bool number_kept = false) {
    CornerSaveOpening o;
    o.initial = {"Black to live", "5 kyu", "Tesuji", "Gokyo Shumyo", "12", "ko", "7"};
    o.number_kept = number_kept;
    o.type_choices = {"Shikatsu (Сикацу)", "Tesuji (Тэсудзи)"};
    o.source_names = {"Gokyo Shumyo", "Xuanxuan Qijing"};
    return o;
}

// The save callback captures this fixture, so a test declares the fixture before its dialogs and
// it outlives them. The clock and the scripted boxes are not handed over in the context; as
// members they are in place before a dialog is built.
struct DialogFixture {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QList<CornerSaveTexts> saved;
    // Read anew at each save, so a test can swap it between clicks to refuse, throw or accept
    // without building another dialog.
    std::function<bool()> save_result = [] { return true; };

    CornerSaveDialogContext context(bool number_kept = false) {
        CornerSaveDialogContext c;
        c.opening = opening(number_kept);
        // One source has a next number and the other has none, which gives the tests both a filled
        // and an emptied number field.
        c.next_number = [](const QString &name) -> std::optional<qint64> {
            if (name == "Xuanxuan Qijing") return 31;
            return std::nullopt;
        };
        // The texts are recorded before save_result runs, so attempts that are refused or that
        // throw are counted in saved as well.
        c.save = [this](QWidget *, const CornerSaveTexts &texts) {
            saved << texts;
            return save_result();
        };
        return c;
    }
};

} // namespace

TEST(CornerSaveDialog, TheFieldsOpenWithTheirValuesAndTheQuestionHasTheFocus) {
    DialogFixture f;
    CornerSaveDialog d(nullptr, f.context());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), "Save Problem");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.texts(), opening().initial);
    // The opening supplies no questions or levels, so these entries come from the dialog itself,
    // unlike the types and sources below.
    EXPECT_EQ(d.question->count(), 4);
    EXPECT_EQ(d.level->itemText(8), "Pro");
    EXPECT_EQ(d.type->itemText(0), "Shikatsu (Сикацу)");
    EXPECT_EQ(d.source->count(), 2);
    EXPECT_TRUE(d.status->text().isEmpty());
    // A widget reports focus only while its window is active, so the window is activated and
    // awaited before the focus check.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_TRUE(d.question->hasFocus()) << QApplication::focusWidget()->metaObject()->className();
}

TEST(CornerSaveDialog, APickedSourceShowsItsNextNumberUnlessTheEditedRecordKeepsItsOwn) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "free");
        DialogFixture f;
        CornerSaveDialog d(nullptr, f.context(kept));
        d.source->setCurrentIndex(1);
        // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the test
        // emits it by hand to imitate the pick.
        emit d.source->activated(1);
        // A free record takes 31 from next_number; a kept one still shows the "7" it opened with.
        EXPECT_EQ(d.n_prob->text(), kept ? "7" : "31");
        d.source->setCurrentIndex(0); // a source without a code or number
        emit d.source->activated(0);
        // Without a next number the field is emptied. Leaving the 31 of the previous pick would
        // file the problem under another source's number.
        EXPECT_EQ(d.n_prob->text(), kept ? "7" : "");
    }
}

TEST(CornerSaveDialog, ThirtyMillisecondsAfterOpeningEmptiedListsGetTheirValuesBack) {
    DialogFixture f;
    CornerSaveDialog d(nullptr, f.context());
    // The lists are emptied after construction but before the delayed refill, which runs on the
    // virtual clock.
    for (QComboBox *box : {d.question, d.level, d.type, d.source}) box->setCurrentText("");
    d.page->clear();
    // Stopping at 29 and then adding 1 pins the delay to exactly 30 ms: an earlier refill fails
    // the first check, a later one the second.
    f.clock.advance(29);
    EXPECT_TRUE(d.question->currentText().isEmpty());
    f.clock.advance(1);
    const CornerSaveTexts t = d.texts();
    // The refill covers the four lists. The page entry, cleared in the same way, stays empty.
    EXPECT_EQ(
        std::tuple(t.question, t.level, t.type, t.source, t.page),
        std::tuple(QString("Black to live"), QString("5 kyu"), QString("Tesuji"), QString("Gokyo Shumyo"), QString()));
}

TEST(CornerSaveDialog, SaveClosesOnlyWhenTheSaveSaysSoAndShowsErrorsInRed) {
    DialogFixture f;
    CornerSaveDialog d(nullptr, f.context());
    d.show();
    f.save_result = [] { return false; }; // a refused confirmation
    d.save_button->click();
    EXPECT_TRUE(d.isVisible());
    // An exception from the save must not leave the click handler; it ends as status text with the
    // prefix "Error: " and the dialog stays open.
    f.save_result = []() -> bool { throw eklo::core::RuntimeError("database is locked"); };
    d.save_button->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.status->text(), "Error: database is locked");
    // Return saves from an entry and from an editable list.
    QTest::keyClick(d.page, Qt::Key_Return);
    // Three attempts so far: the refused one, the click that threw, and Return in the page entry,
    // which threw again.
    EXPECT_EQ(f.saved.size(), 3);
    f.save_result = [] { return true; };
    QTest::keyClick(d.question->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(f.saved.size(), 4);
    // Neither the refusal nor the errors altered what the user had entered.
    EXPECT_EQ(f.saved.back(), opening().initial);
}

TEST(CornerSaveDialog, TheSourcesButtonReportsAMissingOrFailingWindow) {
    DialogFixture f;
    CornerSaveDialogContext c = f.context();
    // open_sources is unset in this context, so the button has to report that instead of calling
    // an empty std::function, which would throw bad_function_call.
    CornerSaveDialog without(nullptr, c);
    f.boxes.expect(DialogCall::Error, "Sources");
    without.sources_button->click();
    EXPECT_EQ(f.boxes.calls().back().message, "The sources window is not available");
    // The error's own message is shown as it is, with no "Error: " prefix such as Save puts in the
    // status line.
    c.open_sources = [](QWidget *) { throw eklo::core::OSError("no display"); };
    CornerSaveDialog failing(nullptr, c);
    f.boxes.expect(DialogCall::Error, "Sources");
    failing.sources_button->click();
    EXPECT_EQ(f.boxes.calls().back().message, "no display");
}

namespace {

// The editor with its per-user folder in the test's folder.
struct CornerSaveWindow {
    // Declared first and so destroyed last: the folder still exists while the destructor body
    // deletes the window.
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    // The variable set in the constructor names "home", and the program keeps its data in the
    // "eklo" folder below that.
    QString home() const { return dir.filePath("home/eklo"); }

    // The variable is set before the window is built, so that whatever the window looks up lands
    // in the temporary folder. The default settings switch off the confirmation that a save would
    // otherwise ask for.
    explicit CornerSaveWindow(QVariantMap settings = {{"confirm_game_save", false}}) {
        qputenv(eklo::core::DATA_HOME_ENV, dir.filePath("home").toUtf8());
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        // The comment has two lines, yet the dialog is expected to offer just the first, "Black to
        // live", as the question.
        window->editor().import_sgf_full("(;SZ[19]C[Black to live\nsecond line]AB[as][br]AW[aq][bq])");
    }
    ~CornerSaveWindow() {
        delete window;
        // Objects released with deleteLater would otherwise wait for an event loop. They are
        // destroyed here, while the variable still points at this test's folder.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv(eklo::core::DATA_HOME_ENV);
    }
    // Gives null when the database cannot be opened. The caller owns the dialog and keeps it in a
    // local declared after the fixture, so that it goes before the window.
    std::unique_ptr<CornerSaveDialog> dialog() {
        return std::unique_ptr<CornerSaveDialog>(VedavAdaredidWindowTestPeer::make_save_db_dialog(*window));
    }
};

} // namespace

TEST(ProblemEditorCornerSave, ASaveFilesTheProblemInThePerUserDatabaseAndKeepsItsFile) {
    CornerSaveWindow w;
    auto d = w.dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->question->currentText(), "Black to live");
    d->show();
    d->save_button->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(d->status->text().isEmpty()) << d->status->text().toStdString();
    // The database is new, so the first record gets ID 1, and the SGF file name is built from the
    // same ID.
    EXPECT_EQ(w.window->editor().status_message, "Saved ID 1");
    const QString file = w.home() + "/problems_db/sgf/problem_1.sgf";
    EXPECT_EQ(w.window->editor().last_sgf_path, file);
    EXPECT_TRUE(QFile::exists(file));
    // A completed save also leaves one debug copy in the per-user folder; the refused save in the
    // next test leaves none.
    EXPECT_EQ(QDir(w.home()).entryList({"debug_db_sgf_*.sgf"}).size(), 1);
    d.reset();

    corner::CornerProblemDB db(w.home() + "/problems_db/corner_probs.sqlite");
    ASSERT_TRUE(db.get_problem(1));
    EXPECT_EQ(db.get_problem(1)->value("Question"), "Black to live");
    EXPECT_FALSE(QDir(w.dir.filePath("work/problems_db")).exists()) << "nothing in the working folder";

    // The same editor again as a new record: the database stored the SGF in its own form, so the
    // hashes differ and the position codes find it; merging is not offered yet, nothing is written.
    auto again = w.dialog();
    again->show();
    // Both boxes are queued before the click, in the order they appear: the merge question,
    // answered yes, then the notice.
    w.boxes.expect(DialogCall::YesNo, "Merge").answer_with(true);
    w.boxes.expect(DialogCall::Info, "Merge");
    again->save_button->click();
    EXPECT_EQ(w.boxes.calls().at(0).message, "Совпадают позиции (ID 1). Слить деревья?");
    EXPECT_EQ(w.boxes.calls().at(1).message, "Слияние пока не реализовано.");
    // The save counts as done although no record was added, so the dialog closes.
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_FALSE(db.get_problem(2));
}

TEST(ProblemEditorCornerSave, ARefusedConfirmationKeepsTheDialogOpenAndWritesNothing) {
    CornerSaveWindow w({{"confirm_game_save", true}});
    auto d = w.dialog();
    d->show();
    // With the setting on, Save asks first. The answer no comes back as a save that did not
    // happen, before a record file or debug copy is made.
    w.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(false);
    d->save_button->click();
    EXPECT_EQ(w.boxes.calls().back().message, "Записать партию в Problems DB?");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(QFile::exists(w.home() + "/problems_db/sgf/problem_1.sgf"));
    EXPECT_TRUE(QDir(w.home()).entryList({"debug_db_sgf_*.sgf"}).isEmpty());
}

TEST(ProblemEditorCornerSave, AnEditedRecordIsUpdatedAndKeepsItsNumber) {
    CornerSaveWindow w;
    qint64 id = 0;
    {
        // The fixture must already exist here, since its constructor sets the variable for the
        // per-user folder. The inner scope closes this connection before the editor opens the same
        // database.
        corner::CornerProblemDB db(corner::CornerProblemDB::default_path(w.dir.filePath("work")));
        db.add_source("GX", "Gokyo Shumyo");
        id = db.insert_problem({{3, 19}}, {}, {.question = "White to kill", .cod_source = "GX", .n_prob = 17});
    }
    w.window->editing_problem_id = id;
    auto d = w.dialog();
    // With editing_problem_id set, the stored record fills the dialog; the "Black to live" of the
    // SGF comment gives way to it.
    EXPECT_EQ(d->question->currentText(), "White to kill");
    // The record holds the code "GX", and the dialog shows the name registered for it.
    EXPECT_EQ(d->source->currentText(), "Gokyo Shumyo");
    EXPECT_EQ(d->n_prob->text(), "17");
    d->level->setCurrentText("1 dan");
    d->save_button->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(w.window->editor().status_message, "Updated");
    EXPECT_EQ(w.window->editor().last_sgf_path, w.home() + QString("/problems_db/sgf/problem_%1.sgf").arg(id));
    corner::CornerProblemDB db(corner::CornerProblemDB::default_path(w.dir.filePath("work")));
    EXPECT_EQ(db.get_problem(id)->value("Level"), "1 dan");
    // Changing the level and saving must not draw a new number: 17 stays.
    EXPECT_EQ(db.get_problem(id)->value("N_Prob").toLongLong(), 17);
}

TEST(ProblemEditorCornerSave, ADatabaseThatCannotBeOpenedShowsWhyAndNoDialog) {
    CornerSaveWindow w;
    const QString path = corner::CornerProblemDB::default_path(w.dir.filePath("work"));
    QDir().mkpath(path); // a folder where the file should be
    w.boxes.expect(DialogCall::Error, "DB");
    EXPECT_FALSE(w.dialog());
    // Just the prefix is checked, because the rest is the text of the underlying failure.
    EXPECT_TRUE(w.boxes.calls().back().message.startsWith("Open DB error: "));
}

} // namespace eklo::problems::input
