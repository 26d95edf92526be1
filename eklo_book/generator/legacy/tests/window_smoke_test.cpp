// Every window of the older generator, opened as the book editor opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/generator/legacy/eklo_book_generator.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator::legacy;

TEST(LegacyGeneratorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf = dir.filePath("legacy.sqlite");
    // The shelf file gets its table and its row before any opener passes the path to a generator
    // window.
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    {
        Transaction tx(c);
        c->execute("CREATE TABLE Books (Book_ID INTEGER PRIMARY KEY, title TEXT, author TEXT, publisher TEXT)");
        c->execute("INSERT INTO Books VALUES (3, 'Тесуджи', 'Автор', 'Издательство')");
    }
    // Closed before the openers run, so this connection keeps no hold on the file while a window
    // uses it.
    c->close();
    QWidget main;
    // QPointer turns null when its window is destroyed, so the later openers can test it and build
    // a new generator instead of calling into a deleted one.
    QPointer<EkloBookGeneratorGUI> generator; // the smoke test closes each window it opened
    eklo::toolkit::WindowOpeners openers;
    openers.add("EkloBookGeneratorGUI", [&] { generator = create_book_generator_window(&main, {}, 7); });
    openers.add("Книги в базе данных", [&] {
        // Lets this opener work both after the first one and on its own, whether or not the
        // earlier generator is still alive.
        if (!generator) generator = create_book_generator_window(&main, {}, 7);
        generator->db_path_var.set(shelf);
        generator->show_books_list();
    });
    openers.add("Описание сценария: ZEV-1: простой ввод задач", [&] {
        if (!generator) generator = create_book_generator_window(&main, {}, 7);
        generator->show_scenario_description();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The folder above this test's own is compared with the openers, and the expected list is
    // empty, so a window class added there needs an opener here too.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
