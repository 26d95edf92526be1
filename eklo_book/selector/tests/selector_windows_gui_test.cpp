/*
 * Drives the profile chooser and the database dialog as real windows against a temporary data home
 * and real SQLite files. ScriptedDialogs stands in for message boxes and file dialogs, so a test
 * announces a box with expect() before the step that raises it. Modal calls such as
 * select_profile() block until their window closes; those tests first queue a zero timer that
 * finds the window and operates it. Windows that delete themselves are checked through a QPointer
 * after settle() has carried out the deferred deletes.
 */
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/selector/database_selector_dialog.h"
#include "eklo_book/selector/profile_chooser.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::TemporaryDataHome;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace core = eklo::core;

namespace {

// "last_used" and "for_editor" let the tests check that choosing a profile keeps the values it has
// no reason to change.
const QByteArray PROFILES = R"({
    "active_profile": "local",
    "profiles": {
        "local": {"db_type": "sqlite", "sqlite_path": "/data/Eklo_Bookshelf.sqlite"},
        "local_postgresql": {"pg_host": "localhost", "pg_port": 5432, "pg_database": "eklo_db",
                             "pg_user": "postgres", "pg_password": "pw", "pg_schema": "books_schema",
                             "requires_ssh_tunnel": false, "for_editor": true}
    },
    "last_used": "2026-12-01"
})";

// Keeps a picture of a shown window in EKLO_SCREENSHOT_DIR (or a temporary folder).
void keep_screenshot(QWidget &window, const QString &name) {
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // Without the variable the picture goes to the temporary folder, which is deleted when this
    // function returns; the checks below are then its whole use.
    const QString path = QDir(keep.isEmpty() ? dir.path() : keep).filePath(name);
    ASSERT_TRUE(window.grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

// processEvents() leaves deferred deletes waiting when no event loop is running, so they are sent
// by hand; without the second call a closed window would still exist and the QPointer checks would
// fail.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds the open window of a type from inside a timer, where the test has no pointer to it. Hidden
// windows are passed over, since a closed one may still await deletion.
template <typename W>
W *shown_window() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible()) return found;
    return nullptr;
}

class ProfileChooserTest : public ::testing::Test {
protected:
    void SetUp() override { home.write_config_file("db_profiles.json", PROFILES); }
    QByteArray file_bytes() const { return core::read_file_bytes(profiles_file_path()); }
    TemporaryDataHome home;
    ScriptedDialogs boxes;
};

TEST_F(ProfileChooserTest, ListsProfilesAndChoosingRewritesOnlyTheActiveName) {
    // Made with new because the window deletes itself once a choice is made; guard turns null when
    // that has happened.
    auto *chooser = new ProfileChooser(nullptr, profile_entries(read_profiles()));
    QPointer<ProfileChooser> guard(chooser);
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    EXPECT_EQ(chooser->windowTitle(), QString("Database Profile Selector"));
    auto *list = chooser->profile_list();
    EXPECT_EQ(list->children(), (QStringList{"local", "local_postgresql"}));
    EXPECT_EQ(list->values("local_postgresql"),
              (QStringList{"PostgreSQL", "postgres@localhost:5432/eklo_db, schema books_schema"}));
    EXPECT_EQ(list->selection(), QStringList{"local"}); // the active one
    keep_screenshot(*chooser, "database_profile_chooser.png");

    // The row rectangle is used in viewport coordinates, so the click goes to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->row_rect("local_postgresql").center());
    QTest::mouseClick(chooser->select_button(), Qt::LeftButton);
    // The window's deletion is still pending here, so result can be read; after settle() the
    // chooser pointer must not be used.
    ASSERT_TRUE(chooser->result.has_value());
    EXPECT_EQ(chooser->result->value("pg_database").toString(), QString("eklo_db"));
    settle();
    EXPECT_TRUE(guard.isNull());

    // Comparing parsed objects ignores spacing and key order, but a lost or changed value anywhere
    // in the file fails the test.
    QJsonObject expected = QJsonDocument::fromJson(PROFILES).object();
    expected["active_profile"] = "local_postgresql";
    EXPECT_EQ(QJsonDocument::fromJson(file_bytes()).object(), expected);
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(ProfileChooserTest, CancelWritesNothing) {
    const QByteArray before = file_bytes();
    // The time is compared as well as the bytes, because a rewrite with equal content would leave
    // the bytes the same.
    const qint64 modified = QFileInfo(profiles_file_path()).lastModified().toMSecsSinceEpoch();
    // Queued first, since select_profile() does not return until the window is closed.
    QTimer::singleShot(0, [] {
        auto *chooser = shown_window<ProfileChooser>();
        ASSERT_TRUE(chooser);
        // The selected profile is not the active one, so a write on cancel would show in the file.
        chooser->profile_list()->selection_set({"local_postgresql"});
        QTest::mouseClick(chooser->cancel_button(), Qt::LeftButton);
    });
    EXPECT_FALSE(select_profile(nullptr).has_value());
    EXPECT_EQ(file_bytes(), before);
    EXPECT_EQ(QFileInfo(profiles_file_path()).lastModified().toMSecsSinceEpoch(), modified);
    settle();
}

TEST_F(ProfileChooserTest, SelectProfileReturnsTheChosenProfile) {
    QTimer::singleShot(0, [] {
        auto *chooser = shown_window<ProfileChooser>();
        ASSERT_TRUE(chooser);
        EXPECT_TRUE(chooser->isModal());
        chooser->profile_list()->selection_set({"local_postgresql"});
        chooser->choose_selected();
    });
    const auto chosen = select_profile(nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->value("for_editor").toBool());
    // Read back through the ordinary config functions, which shows that the new active profile
    // reached the file and not just the window.
    EXPECT_EQ(get_active_config().pg_schema, QString("books_schema"));
    EXPECT_EQ(read_profiles().value("last_used").toString(), QString("2026-12-01"));
    settle();
}

TEST_F(ProfileChooserTest, UnreadableOrVanishedProfilesGiveAnErrorBox) {
    home.write_config_file("db_profiles.json", "{not json");
    boxes.expect(DialogCall::Error, "Database Profile Selector");
    EXPECT_FALSE(select_profile(nullptr).has_value());
    EXPECT_TRUE(boxes.calls().back().message.contains("db_profiles.json"));

    // A profile removed by another program while the chooser is open: the box, and the window stays.
    home.write_config_file("db_profiles.json", PROFILES);
    // On the stack, because a failed choice must leave the window alive for the checks that
    // follow.
    ProfileChooser chooser(nullptr, profile_entries(read_profiles()));
    // The chooser still lists the profiles it was built with, so the missing one comes to light
    // when it is chosen.
    home.write_config_file("db_profiles.json", R"({"profiles": {}})");
    chooser.profile_list()->selection_set({"local_postgresql"});
    boxes.expect(DialogCall::Error, "Database Profile Selector");
    chooser.choose_selected();
    EXPECT_FALSE(chooser.result.has_value());
    EXPECT_FALSE(chooser.is_destroyed());
    EXPECT_EQ(boxes.remaining(), 0);
}

class DatabaseSelectorTest : public ::testing::Test {
protected:
    QString shelf(const QString &folder, const QString &name, const QString &table) const {
        QDir().mkpath(dir.filePath(folder));
        const QString path = QDir(dir.filePath(folder)).filePath(name);
        auto c = Connection::open_sqlite(path, {5.0, false, true});
        c->run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
        c->commit();
        c->close();
        return path;
    }
    // No profile file is written for this fixture, which lets a test check that the dialog stores
    // nothing.
    TemporaryDataHome home;
    QTemporaryDir dir;
    ScriptedDialogs boxes;
};

TEST_F(DatabaseSelectorTest, ListsFilesCurrentFirstAndConnectsOnlyToBookshelves) {
    const QString games = shelf("work", "games.db", "Players");
    const QString books = shelf("work", "Eklo_Bookshelf.sqlite", "books");
    const QString current = shelf("mine", "current.sqlite3", "Go_Books");
    // The current file lies outside the searched folder and must still be listed first and
    // selected; the other two follow by name.
    auto *dialog = new DatabaseSelectorDialog(nullptr, current, {dir.filePath("work")});
    QPointer<DatabaseSelectorDialog> guard(dialog);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), QString("Select Database"));
    EXPECT_EQ(dialog->file_list()->children(), (QStringList{current, books, games}));
    EXPECT_EQ(dialog->file_list()->selection(), QStringList{current});
    EXPECT_EQ(dialog->path_entry()->text(), current);
    keep_screenshot(*dialog, "database_selector_dialog.png");

    // A database without a Books table: the box names it, and the dialog stays.
    QTest::mouseClick(dialog->file_list()->viewport(), Qt::LeftButton, {},
                      dialog->file_list()->row_rect(games).center());
    EXPECT_EQ(dialog->path_entry()->text(), games);
    boxes.expect(DialogCall::Error, "Select Database");
    QTest::mouseClick(dialog->connect_button(), Qt::LeftButton);
    EXPECT_EQ(boxes.calls().back().message, "No Books table in " + games);
    EXPECT_FALSE(dialog->result.has_value());
    EXPECT_FALSE(dialog->is_destroyed());

    // The typed path must win over the row that is still selected in the list.
    dialog->path_entry()->setText(dir.filePath("missing.sqlite"));
    boxes.expect(DialogCall::Error, "Select Database");
    dialog->connect_selected();
    EXPECT_EQ(boxes.calls().back().message, "Database file not found: " + dir.filePath("missing.sqlite"));

    dialog->file_list()->selection_set({books});
    QTest::mouseClick(dialog->connect_button(), Qt::LeftButton);
    ASSERT_TRUE(dialog->result.has_value());
    EXPECT_EQ(dialog->result->path, books);
    ASSERT_TRUE(dialog->result->connection);
    // The dialog hands over an open connection, which the receiver has to close; the query proves
    // that it works and reaches the chosen file's empty table.
    EXPECT_EQ(dialog->result->connection->run("SELECT count(*) FROM books").rows[0][0].toInt(), 0);
    dialog->result->connection->close();
    settle();
    EXPECT_TRUE(guard.isNull());
    // Nothing was stored.
    EXPECT_FALSE(QFileInfo::exists(profiles_file_path()));
    EXPECT_FALSE(QFileInfo::exists(DatabaseSelector::config_path()));
}

TEST_F(DatabaseSelectorTest, BrowseAddsAFileAndCancelGivesNothing) {
    const QString elsewhere = shelf("far", "Library.sqlite", "Books");
    DatabaseSelectorDialog dialog(nullptr, {}, {dir.filePath("empty")});
    EXPECT_TRUE(dialog.file_list()->children().isEmpty());
    // An empty answer is a cancelled file dialog: the path field must stay as it was.
    boxes.expect(DialogCall::OpenFile, "Select Database").answer_with(QString());
    dialog.browse();
    EXPECT_TRUE(dialog.path_entry()->text().isEmpty());
    boxes.expect(DialogCall::OpenFile, "Select Database").answer_with(elsewhere);
    dialog.browse();
    EXPECT_EQ(dialog.file_list()->children(), QStringList{elsewhere});
    EXPECT_EQ(dialog.path_entry()->text(), elsewhere);

    QTimer::singleShot(0, [] {
        auto *shown = shown_window<DatabaseSelectorDialog>();
        ASSERT_TRUE(shown);
        QTest::mouseClick(shown->cancel_button(), Qt::LeftButton);
    });
    EXPECT_FALSE(DatabaseSelectorDialog::choose(nullptr, elsewhere).has_value());

    QTimer::singleShot(0, [] {
        auto *shown = shown_window<DatabaseSelectorDialog>();
        ASSERT_TRUE(shown);
        // Nothing is picked first: the file passed to choose() is already selected, so connecting
        // at once must return it.
        shown->connect_selected();
    });
    const auto chosen = DatabaseSelectorDialog::choose(nullptr, elsewhere);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, elsewhere);
    chosen->connection->close();
    settle();
}

} // namespace

// Every window of the choosers, opened over a profiles file and a folder with one bookshelf, shown
// offscreen and closed (see "Window smoke tests" in the toolkit's README).
TEST_F(DatabaseSelectorTest, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    home.write_config_file("db_profiles.json", PROFILES);
    const QString current = shelf("work", "Eklo_Bookshelf.sqlite", "books");
    eklo::toolkit::WindowOpeners openers;
    openers.add("ProfileChooser", [] { (new ProfileChooser(nullptr, profile_entries(read_profiles())))->show(); });
    openers.add("DatabaseSelectorDialog",
                [&] { (new DatabaseSelectorDialog(nullptr, current, {dir.filePath("work")}))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The check below expects no unlisted window class for the selector folder, so a new window
    // class there needs an opener in this test.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
