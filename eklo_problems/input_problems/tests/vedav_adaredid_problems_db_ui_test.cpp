// "Open from Problems DB..." offscreen with a stand-in browser: the Var 0 rule, the PostgreSQL
// profile, an open browser raised again with the editor's pick, and the pick itself.
#include "eklo_core/data_dirs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/problems_db_browser.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// Tests the window's side of opening a problem from the database without a real browser or server.
// The fixture replaces the functions in the shared browser service with lambdas that create a
// BrowserStandIn and record the connection parameters, schema and calls. A test opens the browser
// through the window and then calls the stored pick itself, as if a problem had been chosen. The
// service is shared state, so the fixture restores it when it is destroyed.
struct BrowserStandIn : QWidget {
    using QWidget::QWidget;
    ProblemPick pick;
    // Counts repeat requests to a browser that is already open; the first opening is counted in
    // opened.
    int requests = 0;
};

struct ProblemsDbWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QWidget owner;
    VedavAdaredidWindow *window = nullptr;
    // A copy, taken by the member initialiser before the constructor body overwrites the shared
    // service.
    ProblemsBrowserService saved = problems_browser_service();
    int opened = 0;
    eklo::book::PostgresParams params;
    QString books_schema;

    ProblemsDbWindow() {
        window = new VedavAdaredidWindow(&owner, QVariantMap{{"confirm_game_save", false}},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        auto pg = eklo::book::DatabaseConfig::create_sqlite(dir.filePath("x.sqlite"));
        pg.db_type = eklo::book::DatabaseType::POSTGRESQL;
        pg.pg_host = "db.local";
        pg.pg_database = "eklo_db";
        pg.pg_user = "editor";
        pg.pg_schema = "club_books";
        window_peer(window).problems_db_profile() = pg;
        ProblemsBrowserService &s = problems_browser_service();
        s.is_browser = [](QWidget *w) { return dynamic_cast<BrowserStandIn *>(w) != nullptr; };
        s.take_request = [](QWidget *w, ProblemPick pick) {
            // Valid only for a widget that is_browser accepts, as the cast itself checks nothing.
            auto *b = static_cast<BrowserStandIn *>(w);
            b->pick = std::move(pick);
            ++b->requests;
        };
        // Captures this fixture, so the lambda must not stay in the service after the fixture is
        // gone.
        s.open = [this](QWidget *parent, const eklo::book::PostgresParams &p, const QString &books,
                        ProblemPick pick) -> QWidget * {
            ++opened;
            params = p;
            books_schema = books;
            auto *b = new BrowserStandIn(parent);
            b->pick = std::move(pick);
            return b;
        };
    }
    ~ProblemsDbWindow() {
        // Restored first, so that nothing running while the window is torn down can reach lambdas
        // bound to this fixture. The window is then deleted before owner, its parent, which
        // therefore does not delete it a second time.
        problems_browser_service() = saved;
        delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(ProblemEditorProblemsDb, TheBrowserOpensOnceAndItsPickBecomesTheReplacement) {
    ProblemsDbWindow w;
    auto *first = dynamic_cast<BrowserStandIn *>(w.window->open_from_problems_db());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w.params.host, "db.local");
    EXPECT_EQ(w.params.database, "eklo_db");
    EXPECT_EQ(w.books_schema, "club_books") << "the profile's own schema holds its problem books";
    // The second call must return the same widget and hand it a new pick: opened stays at 1 while
    // requests goes from 0 to 1.
    EXPECT_EQ(w.window->open_from_problems_db(), first) << "the open browser is raised again";
    EXPECT_EQ(w.opened, 1);
    EXPECT_EQ(first->requests, 1);

    w.boxes.expect(DialogCall::Warning, "Open from Problems DB");
    // An SGF of three spaces counts as none, so the test is on content and not just on an empty
    // string.
    first->pick(42, QVariantMap{{"canonical_sgf", "   "}});
    EXPECT_EQ(w.boxes.calls().back().message, "Problem #42 has no SGF.");
    EXPECT_FALSE(window_peer(w.window).book_replacement_problem_id());
    EXPECT_FALSE(w.window->editor().diagram_modified) << "a problem without SGF changes nothing";

    // A usable pick loads the 9x9 board, keeps the id and record as the pending replacement, and
    // marks the editor modified so that the exchange still has to be saved.
    first->pick(42, QVariantMap{{"canonical_sgf", "(;SZ[9]AB[cc];B[dd])"}, {"problem_id", 42}});
    EXPECT_EQ(window_peer(w.window).book_replacement_problem_id(), 42);
    EXPECT_EQ(window_peer(w.window).book_replacement_problem_record()->value("problem_id"), 42);
    EXPECT_EQ(w.window->editor().board_width(), 9);
    EXPECT_TRUE(w.window->editor().diagram_modified);
    EXPECT_TRUE(w.window->editor().structure_modified);
    EXPECT_EQ(w.window->windowTitle(), "VedavAdaredid — replace with Problem #42");

    // Id and record must be dropped together; otherwise a later save could link problem 42 to a
    // position that is not its own.
    w.window->editor().import_sgf_content("(;SZ[19]AB[aa])");
    EXPECT_FALSE(window_peer(w.window).book_replacement_problem_id()) << "other SGF content drops the replacement";
    EXPECT_FALSE(window_peer(w.window).book_replacement_problem_record());
}

TEST(ProblemEditorProblemsDb, ABookAnswerAndANonPostgresProfileAreRefused) {
    ProblemsDbWindow w;
    // A book with variant 2 open is an answer diagram. The refusal comes before the browser
    // service is asked, so opened stays 0.
    w.window->editor().book_id = 3;
    w.window->n_var = 2;
    w.boxes.expect(DialogCall::Info, "Open from Problems DB");
    EXPECT_EQ(w.window->open_from_problems_db(), nullptr);
    EXPECT_EQ(w.boxes.calls().back().message, "Open the task diagram (Var 0) before replacing a book problem.");
    EXPECT_EQ(w.opened, 0);

    // Back to Var 0, so that the first check passes and the profile check is the one that refuses.
    w.window->n_var = 0;
    window_peer(w.window).problems_db_profile() = eklo::book::DatabaseConfig::create_sqlite(w.dir.filePath("x.sqlite"));
    w.boxes.expect(DialogCall::Error, "Open from Problems DB");
    EXPECT_EQ(w.window->open_from_problems_db(), nullptr);
    EXPECT_EQ(w.boxes.calls().back().message,
              "Could not open Problems DB:\nThe unified Problems DB requires a PostgreSQL profile.");
    EXPECT_EQ(w.opened, 0);
}

// Without a profile of its own and none set up for the book tools, the built-in local default is
// no server anybody made: the box says so and how to add one, and no browser is tried.
TEST(ProblemEditorProblemsDb, WithoutAnyProfileTheBoxSaysHowToSetOneUp) {
    ProblemsDbWindow w;
    // The variable belongs to the whole process, so its old value is kept. The checks that follow
    // are EXPECTs, which do not return early and so let the restore at the end run.
    const QByteArray saved_home = qgetenv(eklo::core::DATA_HOME_ENV);
    // A folder that is never created, so no profile file can be found in it.
    qputenv(eklo::core::DATA_HOME_ENV, w.dir.filePath("empty-data-home").toUtf8());
    window_peer(w.window).problems_db_profile().reset();
    w.boxes.expect(DialogCall::Error, "Open from Problems DB");
    EXPECT_EQ(w.window->open_from_problems_db(), nullptr);
    const QString message = w.boxes.calls().back().message;
    EXPECT_TRUE(message.startsWith("Could not open Problems DB:\nNo database profile is set up"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(w.dir.filePath("empty-data-home/eklo_book/db_profiles.json")))
        << message.toStdString();
    EXPECT_EQ(w.opened, 0);
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed instead of being set to an empty string.
    if (saved_home.isNull()) qunsetenv(eklo::core::DATA_HOME_ENV);
    else qputenv(eklo::core::DATA_HOME_ENV, saved_home);
}
