// The stored-text replacement on the PostgreSQL test server: the checks shared with SQLite, the
// problem-book flag and edit stamp, and two writers of one book serialised by its page-writers lock.
#include "eklo_book/generator/testing/saved_text_replacement_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace eklo::book;
using namespace eklo::book::generator;
using namespace eklo::book::generator::testing;

// SetUp runs before each test body, and a skip raised there keeps the body from running. A machine
// without the server therefore reports these tests as skipped rather than failed.
struct PgShelf : ::testing::Test {
    eklo::book::testing::PgTestShelf pg;
    void SetUp() override {
        if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    }
};

TEST_F(PgShelf, TheSearchReadsByPageAndLanguageWithinBounds) {
    check_the_search_reads_by_page_and_language_within_bounds(pg.shelf);
}
TEST_F(PgShelf, AWriteKeepsItsHistoryAndTheUndoPutsTheTextsBack) {
    check_a_write_keeps_its_history_and_the_undo_puts_the_texts_back(pg.shelf);
}
TEST_F(PgShelf, ChangedTextsAndDatabasesRefuseTheWholeWrite) {
    check_changed_texts_and_databases_refuse_the_whole_write(pg.shelf);
}

// A second writer of the book holds its lock: the write waits for it, then finds the text the
// other writer left and refuses the whole batch; once nothing changed, it writes and marks the
// book as edited and generated.
TEST_F(PgShelf, TheBooksLockSerialisesTwoWritersAndTheLaterOneSeesTheEarlierOnesText) {
    const ReplacementShelf shelf{pg.shelf, {}};
    shelf.fill();
    const QString id = shelf.database_id();
    {
        // Book 5 gets a row in the problem-links table, and the writer is later expected to report
        // a problem book for it. The edit stamp is set far back so that the closing check can tell
        // a new stamp from the one left by the setup.
        ConnectionPtr c = pg.shelf.connect();
        c->execute(
            QStringLiteral("CREATE TABLE %1 (book_id INTEGER, problem_id INTEGER)").arg(shelf.t("book_problem_links")));
        c->execute(QStringLiteral("INSERT INTO %1 VALUES (5, 1)").arg(shelf.t("book_problem_links")));
        c->execute(QStringLiteral("UPDATE %1 SET updated_at = '2000-01-01'").arg(shelf.t("books")));
        c->commit();
        c->close();
    }
    const auto read = [&] {
        return on_books_connection(shelf.open(), [](BooksConnection &b) { return read_page_texts(b, {5}); });
    };
    const auto repair = [](const QString &text) { return repair_legacy_symbols(text, {0, 3, 4}); };

    // The refused round comes first. It leaves the other pages unrepaired, so the second round
    // still finds rows to change; a successful write first would use them up.
    for (const bool holder_edits : {true, false}) {
        SCOPED_TRACE(holder_edits ? "the holder edits page 1" : "the holder changes nothing");
        // The rows are read before the holder touches anything. In the first round they go stale
        // under the writer; in the second they are read again and already include the held text.
        const QList<ReplacementRow> rows = changed_rows(read(), repair);
        ASSERT_FALSE(rows.isEmpty());
        ConnectionPtr holder = pg.shelf.connect();
        // The lock belongs to the holder's transaction and ends with its commit, so there is no
        // unlock call. In the second round the holder changes no row, which leaves this lock as
        // the only thing that can block the writer.
        holder->run(QStringLiteral("SELECT pg_advisory_xact_lock(42817, 5)"));
        if (holder_edits)
            holder->run(QStringLiteral("UPDATE %1 SET content = 'held' WHERE page_translation_id = ?")
                            .arg(shelf.t("page_translations")),
                        {rows[0].page_translation_id});
        // Set on the pool thread and polled on this one, hence atomic. Zero means the writer has
        // not connected yet.
        std::atomic<int> writer_pid{0};
        const OpenBooks open = [&] {
            BooksConnection books{pg.shelf.connect(), nullptr, pg.shelf.config};
            writer_pid = eklo::book::testing::backend_pid(*books.connection);
            return books;
        };
        // A refusal comes back as its message, so both outcomes are compared as one string. The
        // lambda holds references to locals of this iteration, so the writer must finish before
        // the iteration ends.
        auto writer = QtConcurrent::run([&]() -> std::string {
            try {
                return write_changes(open, 5, rows, id, std::nullopt) ? "problem book" : "plain";
            } catch (const eklo::core::Error &e) {
                return e.message().toStdString();
            }
        });
        ConnectionPtr watch = pg.shelf.connect();
        while (writer_pid == 0 && !writer.isFinished()) QThread::msleep(1);
        // This check does not return on failure. The commit and the wait below still run, so the
        // writer is neither left blocked nor left using destroyed locals.
        EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, writer_pid)) << "the writer waits for the lock";
        // The commit releases the lock and makes the held text visible in one step, so the writer
        // cannot get the lock and still miss the edit.
        holder->commit();
        writer.waitForFinished();
        EXPECT_EQ(writer.result(), holder_edits ? TEXT_CHANGED_MESSAGE.toStdString() : "problem book");
        if (holder_edits) EXPECT_EQ(shelf.texts()[1], "1|ru|held") << "the batch rolled back whole";
        watch->close();
        holder->close();
    }
    ConnectionPtr c = pg.shelf.connect();
    // The setup wrote a stamp from 2000, so a later one can only come from the write.
    EXPECT_TRUE(
        c->execute(QStringLiteral("SELECT updated_at > '2001-01-01' FROM %1 WHERE book_id = 5").arg(shelf.t("books")))
            .fetchone()
            ->values()
            .value(0)
            .toBool())
        << "the write marks the book as edited";
    c->close();
}

} // namespace
