/*
 * Runs the relation store on a PostgreSQL test server, and skips when there is none. One test
 * passes a schema to the shared checks; the other lets two connections write first while a third
 * one watches. The order there is fixed: the first writer keeps its transaction open, the second
 * runs into it, the watcher sees the wait, and then the first commits.
 */
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_relation_store;
namespace fx = eklo::book::testing;

TEST(RelationStorePg, WritesAndReadsOnPostgresql) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_relation_store(shelf.shelf, shelf.schema.schema());
}

// Two first writers: the second waits for the first's table instead of failing on the catalogue.
TEST(RelationStorePg, TwoFirstWritersMakeTheTableOnce) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    {
        ConnectionPtr c = shelf.shelf.connect();
        fx::fill_relation_shelf(c, shelf.schema.schema());
        c->close();
    }
    const QString table = shelf.schema.schema() + "." + TABLE;
    const auto rec = [](qint64 link, int page) {
        RelationRecord r;
        r.link_id = link;
        r.page = page;
        r.position = 1;
        r.box = Box{10, 20, 110, 120};
        return r;
    };
    ConnectionPtr first = shelf.shelf.connect(), watch = shelf.shelf.connect();
    Cursor first_cursor = first->cursor();
    // No commit follows yet, so the second writer meets a table that exists only in this open
    // transaction.
    write_records(first_cursor, table, "%s", 5, MODES()[0], {rec(51, 5)}, {5});
    std::promise<int> second_pid;
    std::string second_error;
    // A connection belongs to the thread that opened it.
    std::thread writer([&] {
        // A promise takes one value. A failure before the pid is known sends 0, or get() below
        // would wait forever; a later failure must not set it again.
        bool told = false;
        try {
            ConnectionPtr second = shelf.shelf.connect();
            second_pid.set_value(fx::backend_pid(*second));
            told = true;
            Cursor cursor = second->cursor();
            write_records(cursor, table, "%s", 5, MODES()[0], {rec(52, 6)}, {6});
            second->commit();
            second->close();
        } catch (const std::exception &e) {
            second_error = e.what();
            if (!told) second_pid.set_value(0);
        }
    });
    const bool blocked = fx::wait_until_blocked(*watch, second_pid.get_future().get());
    // Commit before join: the second writer waits for this transaction, so joining first would
    // never return.
    first->commit();
    writer.join();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(second_error, "");
    Cursor cursor = watch->cursor();
    EXPECT_EQ(read_records(cursor, table, "%s", 5).size(), 2);
    for (const ConnectionPtr &c : {first, watch}) c->close();
}
