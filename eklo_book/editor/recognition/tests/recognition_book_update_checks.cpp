#include "eklo_book/editor/recognition/tests/recognition_book_update_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

QString T(const RecognitionShelf &s, const QString &name) { return _dgr_table_name(s.config, name); }

// Lesson 1: task 1 on page 1 with its answer on page 2, a plain diagram on page 1 also shown on
// page 4; lesson 2 on page 3: task 2 without SGF and task 3 with a damaged one, answers on page 4.
struct Book {
    qint64 id = 0;
    qint64 task1 = 0, answer1 = 0, plain = 0, task2 = 0, answer2 = 0, task3 = 0, answer3 = 0;
};

Book fill(const RecognitionShelf &s) {
    ConnectionPtr c = s.connect();
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    Book b;
    b.id = insert_returning_key(
        c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES ('Book', 'uk')", {}, "book_id");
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
    const auto diagram = [&](const QString &sgf) {
        return insert_returning_key(c,
                                    "INSERT INTO " + T(s, "book_diagrams") +
                                        " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                        " VALUES (?, ?, 'uk', 'old', 'arbitrary', 19, 19, 'markup_placeholder')",
                                    {b.id, sgf}, "diagram_id");
    };
    const auto link = [&](int page, int position, qint64 dia) {
        c->execute("INSERT INTO " + T(s, "page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, 0)",
                   {pages[page - 1], dia, position});
    };
    b.task1 = diagram("(;GM[1]SZ[19]AB[aa])");
    b.answer1 = diagram("(;GM[1]SZ[19])");
    b.plain = diagram("(;GM[1]SZ[19]C[old])");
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
    link(4, 3, b.plain);
    c->commit();
    c->close();
    return b;
}

RecognitionBookTarget target_of(const RecognitionShelf &s, qint64 book) {
    RecognitionBookTarget t;
    t.book_id = book;
    t.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    return t;
}

// (diagram id, n_var) of the slot's link and that diagram's SGF and type.
struct Slot {
    qint64 diagram = 0;
    int n_var = -1;
    QString sgf, type, name;
};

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
    EXPECT_EQ(task.name, QString("book_%1_p001_01").arg(b.id));
    EXPECT_EQ(slot(s, b.id, 2, 1).n_var, 1);

    // A plain slot whose row another slot shows gets a copy; a second answer without a task SGF,
    // and a slot without a link, are skipped and the rest of the call is written.
    r = _replace_batch_recognized_diagrams_in_book(
        target, {{"plain", 1, 2, "(;GM[1]SZ[19];B[aa];W[])"}, {"a2", 4, 1, "(;GM[1];B[aa])"}, {"", 4, 9, "(;GM[1])"}});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.detached, 1);
    EXPECT_EQ(r.skipped, QStringList({"a2: matching task SGF is unavailable; answer was not detached",
                                      "diagram: page 4, position 9 has no markup link"}));
    const Slot plain = slot(s, b.id, 1, 2);
    EXPECT_NE(plain.diagram, b.plain);
    EXPECT_EQ(plain.n_var, 1);
    EXPECT_EQ(plain.sgf, "(;GM[1]SZ[19];B[aa];W[])");
    EXPECT_EQ(slot(s, b.id, 4, 3).sgf, "(;GM[1]SZ[19]C[old])");
    EXPECT_EQ(slot(s, b.id, 4, 1).sgf, "(;GM[1]SZ[19])");

    // A static position (or passes only) on a plain slot is variant 0.
    r = _replace_batch_recognized_diagrams_in_book(target, {{"plain", 1, 2, "(;GM[1]SZ[19]AB[aa];B[])"}});
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.detached, 0);
    EXPECT_EQ(slot(s, b.id, 1, 2).n_var, 0);

    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(RecognitionBookTarget{std::nullopt, {}}, {{"x", 1, 1, "(;)"}})
                  .skipped,
              QStringList({"no current book"}));
    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(target, {}).updated, 0);
}

void check_a_failing_pair_writes_nothing(const RecognitionShelf &s) {
    const Book b = fill(s);
    const RecognitionBookTarget target = target_of(s, b.id);
    const auto r = _replace_batch_recognized_diagrams_in_book(
        target, {{"plain", 1, 2, "(;GM[1]SZ[19];B[aa])"}, {"a3", 4, 2, "(;GM[1];B[aa])"}});
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.detached, 0);
    EXPECT_EQ(r.skipped, QStringList({"database update failed: task or answer SGF has no root node"}));
    const Slot plain = slot(s, b.id, 1, 2);
    EXPECT_EQ(plain.diagram, b.plain);
    EXPECT_EQ(plain.sgf, "(;GM[1]SZ[19]C[old])");
    EXPECT_EQ(slot(s, b.id, 4, 2).diagram, b.answer3);

    // Without the book tables nothing is written either.
    {
        ConnectionPtr c = s.connect();
        c->execute("DROP TABLE " + T(s, "page_diagram_links"));
        if (c->in_transaction()) c->commit();
        c->close();
    }
    EXPECT_EQ(_replace_batch_recognized_diagrams_in_book(target, {{"x", 1, 1, "(;)"}}).skipped,
              QStringList({"database update failed: book diagram tables are unavailable"}));
}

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
    EXPECT_EQ(r.detached, 1);
    EXPECT_EQ(slot(s, b.id, 1, 2).sgf, "(;GM[1]SZ[19];B[aa])");
    EXPECT_EQ(slot(s, b.id, 4, 3).sgf, "(;GM[1]SZ[19]C[old])");
    const Slot task = slot(s, b.id, 1, 1);
    EXPECT_EQ(task.diagram, b.task1);
    EXPECT_EQ(task.sgf, "(;GM[1]SZ[19]AB[bb])");
}

} // namespace eklo::book::testing
