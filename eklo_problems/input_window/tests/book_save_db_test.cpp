// The book save on the PostgreSQL test server: the checks of SQLite, the problem-book lock held
// from the start of a save to its end, and the generated family kept in step.
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/tests/book_save_checks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
using namespace eklo::problems::input_window::testing;
namespace bt = eklo::book::testing;

namespace {
// Shelf on the PostgreSQL test server in the shape the shared checks expect. If the server is not
// available the constructor returns early, leaving connect an empty function and ids unfilled, so
// a test has to run REQUIRE_PG before it touches shelf.
struct PgSaveShelf {
    bt::PgTestShelf server;
    SaveShelf shelf;
    PgSaveShelf() {
        if (!server.ok()) return;
        shelf.schema = server.schema.schema();
        // The lambda keeps a pointer to this fixture, so a copied SaveShelf works no longer than
        // the PgSaveShelf lives, and the fixture itself must not be copied or moved.
        shelf.connect = [this] { return server.shelf.connect(); };
        auto c = shelf.connect();
        shelf.ids = bt::make_current_bookshelf(c, {.schema = shelf.schema});
        c->close();
    }
    QString t(const char *name) const { return eklo::book::qualified_table(shelf.schema, QString::fromLatin1(name)); }
    // Asks from a separate connection whether the backend pid holds the problem-book lock, so the
    // question does not run inside the saver's own transaction. The key is the pair of lock
    // namespace and book id. PostgreSQL's two-part advisory keys are 32 bits each, hence the
    // narrowing of the id.
    bool holds_lock(int pid) const {
        auto other = shelf.connect();
        const bool held = bt::holds_advisory_lock(*other, pid, eklo::book::problem_book::PROBLEM_BOOK_LOCK_NAMESPACE,
                                                  static_cast<int>(shelf.ids.book_en));
        other->close();
        return held;
    }
};
// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test body run on without a server.
#define REQUIRE_PG(s)                                                                                                  \
    if (!(s).server.ok()) GTEST_SKIP() << "no PostgreSQL test server"

// Answers for saves that should not ask about a shared SGF: that question fails the test and
// returns no choice. A diagram update is accepted silently, so these tests do not notice whether
// it was asked.
struct NoQuestions : BookSaveQuestions {
    std::optional<bool> shared_sgf(const QString &) override {
        ADD_FAILURE();
        return std::nullopt;
    }
    bool update_diagram(const QString &) override { return true; }
};
} // namespace

TEST(BookSavePostgres, UpdatesAndCreates) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_save_updates_and_creates(s.shelf);
}

TEST(BookSavePostgres, Refusals) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_save_refusals(s.shelf);
}

TEST(BookSavePostgres, SharedRecords) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_shared_records(s.shelf);
}

TEST(BookSavePostgres, FailedSavesWriteNothing) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_failed_saves_write_nothing(s.shelf);
}

TEST(BookSavePostgres, QuestionsHoldNoWriteLock) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_questions_hold_no_write_lock(s.shelf);
}

TEST(BookSavePostgres, MultipleSave) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    check_multiple_save(s.shelf);
}

TEST(BookSavePostgres, TheProblemBookLockIsHeldFromTheStartOfASaveToItsEnd) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    BookSaveContext context;
    context.book_id = s.shelf.ids.book_en;
    context.page_num = 1;
    context.dia_position = 2;
    // Both ids name the same diagram, so the save goes to the record that is already loaded.
    context.dia_id = context.loaded_dia_id = s.shelf.ids.diagram9;
    context.confirm_updates = false;
    {
        auto connection = s.shelf.connect();
        // The pid identifies the server process behind this connection. The saver works on the
        // same connection, so the lock it takes shows up under this pid.
        const int pid = bt::backend_pid(*connection);
        // Baseline: without it, the next check could not tell that constructing the saver is what
        // takes the lock.
        ASSERT_FALSE(s.holds_lock(pid));
        BookDiagramSave saver(connection, s.shelf.schema, s.shelf.ids.book_en);
        EXPECT_TRUE(s.holds_lock(pid)) << "a second saver of the book waits while the dialog is open";
        NoQuestions answers;
        BookSaveParameters p;
        p.board_width = p.board_height = 9;
        ASSERT_TRUE(saver
                        .write(
                            context, p, [](int, bool, int) { return QString("(;SZ[9]AB[aa])"); }, answers)
                        .saved);
        // Checked while saver is still in scope, so the release comes from write and not from the
        // destructor.
        EXPECT_FALSE(s.holds_lock(pid)) << "the commit ends the lock";
    }
    {
        auto connection = s.shelf.connect();
        const int pid = bt::backend_pid(*connection);
        BookDiagramSave cancelled(connection, s.shelf.schema, s.shelf.ids.book_en);
        EXPECT_TRUE(s.holds_lock(pid));
        // The other way out, giving up without a write, has to free the lock as well, again before
        // the object is destroyed.
        cancelled.abandon();
        EXPECT_FALSE(s.holds_lock(pid));
    }
}

TEST(BookSavePostgres, AGeneratedFamilyTakesTheSgfAndPinsItsAnswerSlots) {
    PgSaveShelf s;
    REQUIRE_PG(s);
    const auto &ids = s.shelf.ids;
    auto c = s.shelf.connect();
    // The problem links table of a generated book (its references left out).
    c->run("CREATE TABLE " + s.t("book_problem_links") +
           " (book_id INTEGER NOT NULL, problem_id BIGINT NOT NULL, sequence_number INTEGER NOT NULL, "
           "task_page INTEGER NOT NULL, answer_pages INTEGER[] NOT NULL DEFAULT '{}', source_tree_sha256 TEXT, "
           "problem_snapshot JSONB, layout_options JSONB NOT NULL DEFAULT '{}'::jsonb)");
    // Problem 77 is number 1 of the book and 78 is number 2. Both start with a language option,
    // which later shows that the save merges its keys into layout_options instead of replacing the
    // object.
    c->run("INSERT INTO " + s.t("book_problem_links") +
               " (book_id, problem_id, sequence_number, task_page, layout_options) VALUES "
               "(?, 77, 1, 1, '{\"language\": \"ru\"}'::jsonb), (?, 78, 2, 1, '{\"language\": \"ru\"}'::jsonb)",
           {ids.book_en, ids.book_en});
    // Adds a solution diagram and its link on page3, and returns the new diagram id. The name
    // carries the problem number that ties a diagram to its family.
    const auto add_answer = [&](const char *name, int position, int variant) {
        const qint64 d = bt::insert_returning_key(
            c,
            "INSERT INTO " + s.t("book_diagrams") +
                " (book_id, dia_name, sgf, diagram_type) VALUES (?, ?, '(;SZ[19])', 'solution')",
            {ids.book_en, QString::fromLatin1(name)}, "diagram_id");
        c->run("INSERT INTO " + s.t("page_diagram_links") +
                   " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, ?)",
               {ids.page3, d, position, variant});
        return d;
    };
    // Solution 2 is inserted before solution 1, so ordering by diagram id would give variants 2,
    // 1, while ordering by position gives 1, 2.
    const qint64 answer2 = add_answer("Problem 1 - solution 2", 2, 2);
    const qint64 answer1 = add_answer("Problem 1 - solution 1", 1, 0);
    // Its name also begins with "Problem 1", so a match on the bare prefix would wrongly draw it
    // into the family of problem 1.
    const qint64 other = add_answer("Problem 11 - solution 1", 3, 1);
    // The saver below has a connection of its own and would not see these rows before the commit.
    c->commit();

    // Saving the answer diagram writes the whole family.
    BookSaveContext context;
    context.book_id = ids.book_en;
    context.page_num = 3;
    context.dia_position = 2;
    context.n_var = 2;
    context.dia_id = context.loaded_dia_id = answer2;
    context.confirm_updates = false;
    BookSaveParameters p;
    p.variant = 2;
    p.symmetry = 3;
    p.board_width = p.board_height = 19;
    const QString sgf = "(;SZ[19]AB[pd](;B[qc])(;B[qd]))";
    NoQuestions answers;
    BookDiagramSave saver(s.shelf.connect(), s.shelf.schema, ids.book_en);
    ASSERT_TRUE(saver
                    .write(
                        context, p, [&](int, bool, int) { return sgf; }, answers)
                    .saved);
    saver.close();

    // diagram19 comes from the shared shelf and is the task of problem 1. It and solution 1 were
    // not the target of the save, yet must carry the same SGF and symmetry as solution 2.
    for (const qint64 member : {ids.diagram19, answer1, answer2}) {
        const auto row = c->execute("SELECT sgf, symmetry FROM " + s.t("book_diagrams") + " WHERE diagram_id = ?",
                                    {member})
                             .fetchone();
        EXPECT_EQ((*row)[0].toString(), sgf) << member;
        EXPECT_EQ((*row)[1].toInt(), 3) << member;
    }
    const auto untouched = c->execute("SELECT sgf FROM " + s.t("book_diagrams") + " WHERE diagram_id = ?", {other})
                               .fetchone();
    EXPECT_EQ((*untouched)[0].toString(), "(;SZ[19])");
    // Answer slots in page and position order, a 0 variant counting as 1; on every row of the book.
    for (const auto &row :
         c->execute("SELECT layout_options::text FROM " + s.t("book_problem_links") + " ORDER BY sequence_number")
             .fetchall()) {
        const QJsonObject options = QJsonDocument::fromJson(row[0].toString().toUtf8()).object();
        EXPECT_EQ(options.value("solution_policy").toString(), "selected");
        EXPECT_EQ(options.value("language").toString(), "ru");
        // The key is the problem id and the list holds the variants of its answer slots: position
        // 1 has variant 0, read as 1, and position 2 has variant 2, giving [1,2]. Problem 78 has
        // no answers here and so no key, though its row stores the same object.
        EXPECT_EQ(
            QJsonDocument(options.value("selected_solution_variations").toObject()).toJson(QJsonDocument::Compact),
            R"({"77":[1,2]})");
    }
    c->commit();

    // A family whose row is missing keeps its other diagrams.
    c->run("DELETE FROM " + s.t("book_problem_links") + " WHERE sequence_number = 1");
    c->commit();
    // The context is reused, so this save again targets solution 2, now without a links row for
    // problem 1.
    BookDiagramSave orphan(s.shelf.connect(), s.shelf.schema, ids.book_en);
    p.symmetry = 0;
    ASSERT_TRUE(orphan
                    .write(
                        context, p, [](int, bool, int) { return QString("(;SZ[19]AB[aa](;B[ba])(;B[ca]))"); }, answers)
                    .saved);
    orphan.close();
    const auto task = c->execute("SELECT sgf FROM " + s.t("book_diagrams") + " WHERE diagram_id = ?", {ids.diagram19})
                          .fetchone();
    // The second save wrote a different SGF, so finding the first one here proves that it did not
    // spread to the task.
    EXPECT_EQ((*task)[0].toString(), sgf);
    c->commit();
    c->close();
}
