/*
 * Runs the connection map checks against a real PostgreSQL server and proves that a variant change
 * respects the book's advisory lock. Each test makes its own shelf and is skipped when no server
 * is available. The lock test needs a second thread: the main thread holds the lock, sees the
 * writer blocked, releases it and then reads the result.
 */
#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"

#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

// The same check runs on SQLite with an empty schema name; here the shelf's own schema is passed.
TEST(ConnectionMapBookPg, SavedGroupsReadBackOnPostgresql) {
    eklo::book::testing::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    eklo::book::testing::check_connection_map(shelf.shelf, shelf.schema.schema());
}

TEST(ConnectionMapBookPg, ProblemEditorGroupsAndProposalsOnPostgresql) {
    eklo::book::testing::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    eklo::book::testing::check_editor_groups(shelf.shelf, shelf.schema.schema());
    // A new shelf, not the one the check above has worked on.
    eklo::book::testing::PgTestShelf empty;
    eklo::book::testing::check_editor_groups_need_the_current_schema(empty.shelf);
}

// A variant change waits for the book's link writers (pg_advisory_xact_lock(42817, book)) like every
// other writer of the book's links.
TEST(ConnectionMapBookPg, VariantChangeWaitsForTheBooksLinkWriters) {
    using namespace eklo::book;
    namespace fx = eklo::book::testing;
    namespace dc = eklo::book::editor::diagram_connections;
    fx::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    const QString schema = shelf.schema.schema();
    {
        // The rows are committed before the lock test starts, because the other connections cannot
        // see uncommitted data. Link 51 starts with n_var 0, so the later value 1 can only come
        // from the writer.
        ConnectionPtr c = shelf.shelf.connect();
        fx::fill_relation_shelf(c, schema);
        c->execute(QStringLiteral("INSERT INTO %1.book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES "
                                  "(10, 5, 'a', '(;GM[1]FF[4]SZ[19];B[dd];W[pp])')")
                       .arg(schema));
        c->execute(QStringLiteral("UPDATE %1.page_diagram_links SET diagram_id = 10, n_var = 0 WHERE link_id = 51")
                       .arg(schema));
        c->commit();
        c->close();
    }
    // The holder's transaction keeps the lock until it ends, so watching for the block and reading
    // the result need a connection of their own.
    ConnectionPtr holder = shelf.shelf.connect(), watch = shelf.shelf.connect();
    holder->execute("SELECT pg_advisory_xact_lock(42817, 5)");
    std::promise<int> pid;
    std::string error;
    dc::FrameRow row;
    row.link_id = 51;
    row.diagram_id = 10;
    std::thread writer([&] {
        bool told = false;
        try {
            dc::ConnectionsViewer viewer{5, nullptr, [&] {
                                             ConnectionPtr c = shelf.shelf.connect();
                                             // The backend pid is handed over before
                                             // change_variant gets the connection, so the main
                                             // thread knows which backend to watch. A promise
                                             // takes one value only; a second call of this
                                             // callback would throw.
                                             pid.set_value(fx::backend_pid(*c));
                                             told = true;
                                             return BooksConnection{c, nullptr, shelf.shelf.config};
                                         }};
            dc::change_variant(viewer, row, 1);
        } catch (const std::exception &e) {
            error = e.what();
            // If the writer fails before it has sent its pid, the main thread would wait in get()
            // for ever. Zero releases it, and the told flag prevents a second set_value, which
            // would throw out of the thread and end the program.
            if (!told) pid.set_value(0);
        }
    });
    const bool blocked = fx::wait_until_blocked(*watch, pid.get_future().get());
    // The rollback must come before join(): the writer waits for this lock, so joining first would
    // never return. The expectations follow the join because the writer sets error.
    holder->rollback();
    writer.join();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(error, "");
    // Read on another connection, so 1 appears only if the writer has committed.
    EXPECT_EQ(watch->execute(QStringLiteral("SELECT n_var FROM %1.page_diagram_links WHERE link_id = 51").arg(schema))
                  .fetchone()
                  .value()[0]
                  .toInt(),
              1);
    holder->close();
    watch->close();
}
