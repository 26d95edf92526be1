/*
 * Checks how a batch of recognised diagrams is written into a book's database. Each check fills a
 * small book through a `RecognitionShelf`, calls `_replace_batch_recognized_diagrams_in_book`,
 * then reads the slots back over a fresh connection, so what it sees is what was committed. The
 * shelf supplies the connection and table names, which lets the same checks run on different
 * databases. A slot is a page and a position; its link names a diagram row and a variant, so
 * several slots can share one row. Much of the checking is about which row a link ends up on and
 * what happens to the other slots that show it.
 */
#include "eklo_book/editor/recognition/tests/recognition_book_update_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/slots/book_slots.h"

#include "eklo_core/logging.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace eklo::book::testing {

namespace {

// Table names go through the shelf's configuration, so no check may write a bare table name into
// its SQL.
QString T(const RecognitionShelf &s, const QString &name) { return _dgr_table_name(s.config, name); }

// Lesson 1: task 1 on page 1 with its answer on page 2, a plain diagram on page 1 also shown on
// page 4; lesson 2 on page 3: task 2 without SGF and task 3 with a damaged one, answers on page 4.
struct Book {
    qint64 id = 0;
    qint64 task1 = 0, answer1 = 0, plain = 0, task2 = 0, answer2 = 0, task3 = 0, answer3 = 0;
};

Book fill(const RecognitionShelf &s) {
    ConnectionPtr c = s.connect();
    // A schema name is passed only for PostgreSQL; otherwise it stays empty.
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    Book b;
    b.id = insert_returning_key(
        c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES ('Book', 'uk')", {}, "book_id");
    // Entry n - 1 is the text of page n. The number in each DIAGRAM marker equals the link
    // position given below, and the headings and captions are what allow an answer to be matched
    // with its task within a lesson.
    const QStringList texts{"# Урок 1\n@DIAGRAM1:Задача 1@ @DIAGRAM2:Діаграма 1@", "@DIAGRAM1:Відповідь 1@",
                            "# Урок 2\n@DIAGRAM1:Задача 2@ @DIAGRAM2:Задача 3@",
                            "@DIAGRAM1:Відповідь 2-б@ @DIAGRAM2:Відповідь 3@"};
    QList<qint64> pages;
    for (int n = 1; n <= 4; ++n) {
        pages.append(insert_returning_key(
            c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)", {b.id, n}, "page_id"));
        c->execute("INSERT INTO " + T(s, "page_translations") + " (page_id, language, content) VALUES (?, 'uk', ?)",
                   {pages.last(), texts[n - 1]});
    }
    // New rows carry the name 'old' and a placeholder type, so a rewritten row can be told from an
    // untouched one by name and type as well as by SGF.
    const auto diagram = [&](const QString &sgf) {
        return insert_returning_key(c,
                                    "INSERT INTO " + T(s, "book_diagrams") +
                                        " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                        " VALUES (?, ?, 'uk', 'old', 'arbitrary', 19, 19, 'markup_placeholder')",
                                    {b.id, sgf}, "diagram_id");
    };
    // Pages are numbered from 1 here, while the list of page ids starts at 0.
    const auto link = [&](int page, int position, qint64 dia) {
        c->execute("INSERT INTO " + T(s, "page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, 0)",
                   {pages[page - 1], dia, position});
    };
    b.task1 = diagram("(;GM[1]SZ[19]AB[aa])");
    b.answer1 = diagram("(;GM[1]SZ[19])");
    b.plain = diagram("(;GM[1]SZ[19]C[old])");
    // An empty task SGF and the damaged one below take different paths: the first makes its answer
    // be skipped, the second fails the whole call.
    b.task2 = diagram("");
    b.answer2 = diagram("(;GM[1]SZ[19])");
    b.task3 = diagram("(garbage)");
    b.answer3 = diagram("(;GM[1]SZ[19])");
    link(1, 1, b.task1);
    link(1, 2, b.plain);
    link(2, 1, b.answer1);
    link(3, 1, b.task2);
    link(3, 2, b.task3);
    link(4, 1, b.answer2);
    link(4, 2, b.answer3);
    // The second link to the plain row makes it shared, which is what forces a copy when the slot
    // on page 1 is replaced.
    link(4, 3, b.plain);
    // The code under test and `slot` open connections of their own, so the rows must be committed
    // before this one closes.
    c->commit();
    c->close();
    return b;
}

RecognitionBookTarget target_of(const RecognitionShelf &s, qint64 book) {
    RecognitionBookTarget t;
    t.book_id = book;
    // The lambda holds the shelf by reference, so the shelf must outlive the target. Each call
    // opens a new connection.
    t.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    return t;
}

// (diagram id, n_var) of the slot's link and that diagram's SGF and type.
struct Slot {
    qint64 diagram = 0;
    // -1 marks a slot without a link, since 0 is a real variant.
    int n_var = -1;
    QString sgf, type, name;
};

// Joins link, page and diagram to find what the slot shows now. Should a position have several
// links, the one with the lowest link id is read. A slot with no link gives the default values.
Slot slot(const RecognitionShelf &s, qint64 book, int page, int position) {
    ConnectionPtr c = s.connect();
    const auto row = c->execute("SELECT pdl.diagram_id, pdl.n_var, d.sgf, d.diagram_type, d.dia_name FROM " +
                                    T(s, "page_diagram_links") + " pdl JOIN " + T(s, "book_pages") +
                                    " bp ON bp.page_id = pdl.page_id JOIN " + T(s, "book_diagrams") +
                                    " d ON d.diagram_id = pdl.diagram_id WHERE bp.book_id = ? AND bp.page_number = ?"
                                    " AND pdl.position_on_page = ? ORDER BY pdl.link_id",
                                {book, page, position})
                         .fetchone();
    c->close();
    if (!row) return {};
    return {(*row)[0].toLongLong(), (*row)[1].toInt(), (*row)[2].toString(), (*row)[3].toString(),
            (*row)[4].toString()};
}

} // namespace

// The steps build on one another: the second needs the branch made by the first, and the fourth
// needs the row split off by the third. Reordering them changes the expected counts.
void check_answers_tasks_and_shared_rows(const RecognitionShelf &s) {
    const Book b = fill(s);
    const RecognitionBookTarget target = target_of(s, b.id);

    // The answer becomes branch 1 of its task's SGF and its link moves onto the task's row.
    auto r = _replace_batch_recognized_diagrams_in_book(
        target, {{"ans", 2, 1, "(;GM[1]SZ[19]AB[aa]C[answer root];B[bb];W[cc])"}});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.linked_tasks, 1);
    EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join("|").toStdString();
    Slot answer = slot(s, b.id, 2, 1);
    EXPECT_EQ(answer.diagram, b.task1);
    EXPECT_EQ(answer.n_var, 1);
    // The task keeps its own root, the answer's root with its comment is left out, and the
    // answer's moves are wrapped as a branch.
    EXPECT_EQ(answer.sgf, "(;GM[1]SZ[19]AB[aa]\n(;B[bb];W[cc]))\n");
    EXPECT_EQ(answer.type, "recognized_sgf");

    // Recognising the task again replaces only the root its answer shares.
    r = _replace_batch_recognized_diagrams_in_book(target, {{"", 1, 1, "(;GM[1]SZ[19]AB[dd];B[ee])"}});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.linked_tasks, 1);
    const Slot task = slot(s, b.id, 1, 1);
    EXPECT_EQ(task.diagram, b.task1);
    EXPECT_EQ(task.n_var, 0);
    EXPECT_EQ(task.sgf, "(;GM[1]SZ[19]AB[dd]\n(;B[bb];W[cc]))\n");
    // The name is built from the book id, the page padded to three digits and the position padded
    // to two.
    EXPECT_EQ(task.name, QString("book_%1_p001_01").arg(b.id));
    EXPECT_EQ(slot(s, b.id, 2, 1).n_var, 1);

    // A plain slot whose row another slot shows gets a copy; a second answer without a task SGF,
    // and a slot without a link, are skipped and the rest of the call is written.
    r = _replace_batch_recognized_diagrams_in_book(
        target, {{"plain", 1, 2, "(;GM[1]SZ[19];B[aa];W[])"}, {"a2", 4, 1, "(;GM[1];B[aa])"}, {"", 4, 9, "(;GM[1])"}});
    EXPECT_EQ(r.updated, 1);
    // The copy belongs to the slot on page 1; the slot at page 4, position 3 keeps the old row and
    // its SGF.
    EXPECT_EQ(r.detached, 1);
    // A skipped item is reported under its given name, or as "diagram" when the name is empty.
    EXPECT_EQ(r.skipped, QStringList({"a2: matching task SGF is unavailable; answer was not detached",
                                      "diagram: page 4, position 9 has no markup link"}));
    const Slot plain = slot(s, b.id, 1, 2);
    EXPECT_NE(plain.diagram, b.plain);
    // The new SGF contains a real move, so the link goes from variant 0 to 1.
    EXPECT_EQ(plain.n_var, 1);
    EXPECT_EQ(plain.sgf, "(;GM[1]SZ[19];B[aa];W[])");
    EXPECT_EQ(slot(s, b.id, 4, 3).sgf, "(;GM[1]SZ[19]C[old])");
    EXPECT_EQ(slot(s, b.id, 4, 1).sgf, "(;GM[1]SZ[19])");

    // A static position (or passes only) on a plain slot is variant 0.
    r = _replace_batch_recognized_diagrams_in_book(target, {{"plain", 1, 2, "(;GM[1]SZ[19]AB[aa];B[])"}});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.detached, 0);
    EXPECT_EQ(slot(s, b.id, 1, 2).n_var, 0);

    // This target has no connection opener either, so the missing book has to be noticed before a
    // connection is needed.
    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(RecognitionBookTarget{std::nullopt, {}}, {{"x", 1, 1, "(;)"}})
                  .skipped,
              QStringList({"no current book"}));
    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(target, {}).updated, 0);
}

// The first item would succeed alone, but the second is the answer to the task with the damaged
// SGF. One transaction covers the call, so the earlier write is undone and both counters go back
// to 0.
void check_a_failing_pair_writes_nothing(const RecognitionShelf &s) {
    const Book b = fill(s);
    const RecognitionBookTarget target = target_of(s, b.id);
    const auto r = _replace_batch_recognized_diagrams_in_book(
        target, {{"plain", 1, 2, "(;GM[1]SZ[19];B[aa])"}, {"a3", 4, 2, "(;GM[1];B[aa])"}});
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.detached, 0);
    EXPECT_EQ(r.skipped, QStringList({"database update failed: task or answer SGF has no root node"}));
    const Slot plain = slot(s, b.id, 1, 2);
    // The link must still point at the shared row: undoing the SGF but leaving the copied row
    // linked would also be a partial write.
    EXPECT_EQ(plain.diagram, b.plain);
    EXPECT_EQ(plain.sgf, "(;GM[1]SZ[19]C[old])");
    EXPECT_EQ(slot(s, b.id, 4, 2).diagram, b.answer3);

    // Without the book tables nothing is written either.
    {
        ConnectionPtr c = s.connect();
        c->execute("DROP TABLE " + T(s, "page_diagram_links"));
        // Commits only if the DROP left a transaction open, so the code does not depend on how a
        // driver treats such statements.
        if (c->in_transaction()) c->commit();
        c->close();
    }
    // Missing tables are reported through `skipped` like other database failures, so the caller
    // gets a result and no exception.
    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(target, {{"x", 1, 1, "(;)"}}).skipped,
              QStringList({"database update failed: book diagram tables are unavailable"}));
}

// Losing the contents look-up must cost only the matching of tasks with answers; writing SGF and
// copying shared rows must go on.
void check_a_failing_toc_lookup_is_harmless(const RecognitionShelf &s) {
    const Book b = fill(s);
    {
        ConnectionPtr c = s.connect();
        c->execute("DROP TABLE " + T(s, "page_translations"));
        if (c->in_transaction()) c->commit();
        c->close();
    }
    // Without the page texts every TOC look-up fails; on PostgreSQL a failed statement would spoil
    // the rest of the transaction, so the look-ups stand aside and the slots' own links decide.
    const auto r = _replace_batch_recognized_diagrams_in_book(
        target_of(s, b.id), {{"plain", 1, 2, "(;GM[1]SZ[19];B[aa])"}, {"task", 1, 1, "(;GM[1]SZ[19]AB[bb])"}});
    EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join("|").toStdString();
    EXPECT_EQ(r.updated, 2);
    // The plain row is still linked from page 4, so it is copied even without page texts; the task
    // row has one link and is updated in place.
    EXPECT_EQ(r.detached, 1);
    EXPECT_EQ(slot(s, b.id, 1, 2).sgf, "(;GM[1]SZ[19];B[aa])");
    EXPECT_EQ(slot(s, b.id, 4, 3).sgf, "(;GM[1]SZ[19]C[old])");
    const Slot task = slot(s, b.id, 1, 1);
    EXPECT_EQ(task.diagram, b.task1);
    // No answer has joined this row, so the SGF is stored exactly as recognised, with no branch
    // and no added line break.
    EXPECT_EQ(task.sgf, "(;GM[1]SZ[19]AB[bb])");
}

} // namespace eklo::book::testing

namespace eklo::book::testing {

namespace {

// A book of two pages without headings (so no contents groups): the task at page 1 / 1 and its
// answer at page 2 / 1 on rows of their own, the answer's link already of variant 1.
struct PairedBook {
    qint64 id = 0, task = 0, answer = 0;
};

// No page texts are stored, unlike in `fill`, so pairing has to rely on page numbers and
// positions. Each call makes a new book, and a shelf may hold several of them.
PairedBook fill_paired(const RecognitionShelf &s, const QString &task_sgf, const QString &answer_sgf) {
    ConnectionPtr c = s.connect();
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    PairedBook b;
    b.id = insert_returning_key(
        c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES ('Pairs', 'uk')", {}, "book_id");
    const auto diagram = [&](const QString &sgf) {
        return insert_returning_key(c,
                                    "INSERT INTO " + T(s, "book_diagrams") +
                                        " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                        " VALUES (?, ?, 'uk', 'old', 'arbitrary', 19, 19, 'markup_placeholder')",
                                    {b.id, sgf}, "diagram_id");
    };
    b.task = diagram(task_sgf);
    b.answer = diagram(answer_sgf);
    // Each tuple is page, diagram row and variant: the task is variant 0 on page 1, the answer
    // variant 1 on page 2, both at position 1.
    for (const auto &[page, dia, n_var] : {std::tuple{1, b.task, 0}, std::tuple{2, b.answer, 1}}) {
        const qint64 page_id = insert_returning_key(
            c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)", {b.id, page}, "page_id");
        c->execute("INSERT INTO " + T(s, "page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, 1, ?)",
                   {page_id, dia, n_var});
    }
    c->commit();
    c->close();
    return b;
}

} // namespace

// With no contents groups, a task on an odd page is paired with the answer at the same position on
// the next page. Either side may be recognised first, and the last argument of the call turns the
// pairing off.
void check_odd_task_pages_pair_with_even_answer_pages(const RecognitionShelf &s) {
    // Names a row by the slot that owned it at the start, because the real ids are known only
    // after each case has filled its book.
    enum Owner { TASK, ANSWER };
    struct Case {
        const char *name;
        const char *task_sgf, *answer_sgf;
        int page; // the page recognised, position 1
        const char *recognised;
        bool pairing; // link_answers_to_tasks
        int linked_tasks;
        Owner task_row, answer_row; // whose row each slot's link points at afterwards
        int answer_n_var;
        const char *sgf_task, *sgf_answer; // the two slots' SGF afterwards
    };
    // When the answer arrives, its move B[bb] joins the task's row and both links show that row.
    // When the task arrives, the answer's row survives, because it already holds the branch B[dd],
    // and only its root changes from AB[cc] to AB[ee]. The EKFR mark in the third case keeps the
    // two rows apart even with pairing on.
    const Case cases[] = {
        {"the answer on the even page joins the task before it", "(;GM[1]SZ[19]AB[aa])", "(;GM[1]SZ[19])", 2,
         "(;GM[1]SZ[19]AB[aa];B[bb])", true, 1, TASK, TASK, 1, "(;GM[1]SZ[19]AB[aa]\n(;B[bb]))\n",
         "(;GM[1]SZ[19]AB[aa]\n(;B[bb]))\n"},
        {"without pairing the answer keeps its own row", "(;GM[1]SZ[19]AB[aa])", "(;GM[1]SZ[19])", 2,
         "(;GM[1]SZ[19]AB[aa];B[bb])", false, 0, TASK, ANSWER, 1, "(;GM[1]SZ[19]AB[aa])", "(;GM[1]SZ[19]AB[aa];B[bb])"},
        {"a framed task before it is not joined", "(;GM[1]SZ[19]AB[aa]EKFR[1])", "(;GM[1]SZ[19])", 2,
         "(;GM[1]SZ[19]AB[aa];B[bb])", true, 0, TASK, ANSWER, 1, "(;GM[1]SZ[19]AB[aa]EKFR[1])",
         "(;GM[1]SZ[19]AB[aa];B[bb])"},
        // the task on the odd page takes the answer's row, keeping the answer's branches
        {"the task on the odd page gathers the answer after it", "(;GM[1]SZ[19]AB[aa])",
         "(;GM[1]SZ[19]AB[cc]\n(;B[dd]))", 1, "(;GM[1]SZ[19]AB[ee])", true, 1, ANSWER, ANSWER, 1,
         "(;GM[1]SZ[19]AB[ee]\n(;B[dd]))\n", "(;GM[1]SZ[19]AB[ee]\n(;B[dd]))\n"},
        {"without pairing the task stays a plain slot", "(;GM[1]SZ[19]AB[aa])", "(;GM[1]SZ[19]AB[cc]\n(;B[dd]))", 1,
         "(;GM[1]SZ[19]AB[ee])", false, 0, TASK, ANSWER, 1, "(;GM[1]SZ[19]AB[ee])", "(;GM[1]SZ[19]AB[cc]\n(;B[dd]))"},
    };
    for (const Case &c : cases) {
        // Adds the case name to each failure below, since the checks in the loop body are the same
        // for each case.
        SCOPED_TRACE(c.name);
        const PairedBook b = fill_paired(s, c.task_sgf, c.answer_sgf);
        const auto r = _replace_batch_recognized_diagrams_in_book(target_of(s, b.id), {{"", c.page, 1, c.recognised}},
                                                                  c.pairing);
        EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join("|").toStdString();
        EXPECT_EQ(r.updated, 1);
        EXPECT_EQ(r.linked_tasks, c.linked_tasks);
        // Joining moves a link to an existing row, which is counted under `linked_tasks` and not
        // as a detached copy.
        EXPECT_EQ(r.detached, 0);
        const Slot task = slot(s, b.id, 1, 1), answer = slot(s, b.id, 2, 1);
        EXPECT_EQ(task.diagram, c.task_row == TASK ? b.task : b.answer);
        EXPECT_EQ(task.n_var, 0);
        EXPECT_EQ(answer.diagram, c.answer_row == TASK ? b.task : b.answer);
        EXPECT_EQ(answer.n_var, c.answer_n_var);
        EXPECT_EQ(task.sgf, c.sgf_task);
        EXPECT_EQ(answer.sgf, c.sgf_answer);
    }
}

// The row update looks for the diagram within the current book, so a link that leads to another
// book's row makes the call fail instead of changing that book.
void check_a_row_of_another_book_is_refused(const RecognitionShelf &s) {
    const PairedBook mine = fill_paired(s, "(;GM[1]SZ[19]AB[aa])", "(;GM[1]SZ[19])");
    const PairedBook other = fill_paired(s, "(;GM[1]SZ[19]AB[ss])", "(;GM[1]SZ[19])");
    {
        // the task slot of this book shows a row of the other book
        ConnectionPtr c = s.connect();
        // Repoints the task's link and leaves both diagram rows as they were. It is committed, so
        // it is still in force after the later rollback.
        c->execute("UPDATE " + T(s, "page_diagram_links") + " SET diagram_id = ? WHERE diagram_id = ?",
                   {other.task, mine.task});
        c->commit();
        c->close();
    }
    QTemporaryDir logs;
    const QString log_file = logs.filePath("editor.log");
    core::configure_logging({core::LogLevel::Info, log_file, false});
    // The answer goes first so that there is already a write to undo when the task slot is
    // refused.
    const auto r = _replace_batch_recognized_diagrams_in_book(
        target_of(s, mine.id), {{"", 2, 1, "(;GM[1]SZ[19]C[answer])"}, {"", 1, 1, "(;GM[1]SZ[19]AB[bb])"}});
    // Puts logging back to its defaults before the file is read, so later messages do not go to a
    // file that is deleted along with the temporary directory.
    core::configure_logging({});
    QFile log(log_file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // the program log names the failure and the way it took, down to the row update that refused
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QString("[BATCH_RECOGNITION] Failed to replace diagrams in current book: Existing "
                                        "diagram %1 was not found in this book.\n  at ")
                                    .arg(other.task)))
        << logged.toStdString();
    // The source line is matched by a pattern, so edits in book_slots.cpp do not break the check;
    // the function and file names are fixed and must follow a rename.
    EXPECT_TRUE(logged.contains(QRegularExpression("  at _dgr_update_diagram_row \\(book_slots\\.cpp:\\d+\\)")))
        << logged.toStdString();
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(
        r.skipped,
        QStringList(
            {QString("database update failed: Existing diagram %1 was not found in this book.").arg(other.task)}));
    EXPECT_EQ(slot(s, mine.id, 2, 1).sgf, "(;GM[1]SZ[19])") << "the answer written first is rolled back";
    // The slot still shows the other book's row, because the test linked it there, and that row's
    // SGF is unchanged.
    EXPECT_EQ(slot(s, mine.id, 1, 1).sgf, "(;GM[1]SZ[19]AB[ss])");
}

} // namespace eklo::book::testing
