/*
 * Fills a small two-page book and checks what the recognition look-ups read back from it. Each
 * check starts with fill_context_book and then wraps the shelf in a RecognitionContextHost, whose
 * look-ups open connections of their own. Positions found are turned into short strings by
 * describe, so that one table row can state stones, page and slot together.
 */
#include "eklo_book/editor/recognition/tests/recognition_context_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using recognition::StaticPosition;

QString T(const ContextShelf &s, const QString &name) { return _dgr_table_name(s.config, name); }

// Lesson 1. Page 1: task 1 (#1) with set-up stones, a diagram with stones (#2), a converted
// start without stones (#3), an empty board (#4). Page 2: answer 1 as variation 1 of the task's
// diagram (#1), a plain diagram (#2), and an answer whose caption names task 1 (#3).
} // namespace

qint64 fill_context_book(const ContextShelf &s) {
    ConnectionPtr c = s.connect();
    // The schema name is set only for a PostgreSQL config; with no config or another type it stays
    // a null QString.
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    const qint64 book = insert_returning_key(
        c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES ('B', 'uk')", {}, "book_id");
    // The number in each marker matches position_on_page in the links below. Only the first marker
    // of page 2 has text of its own after it, padded with blanks so that trimming shows.
    const QStringList texts{
        "# Урок 1\n@DIAGRAM1:Задача 1@ @DIAGRAM2:Діаграма 1@ @DIAGRAM3:Діаграма 2@",
        "@DIAGRAM1:Відповідь 1@\n  Білі 1 в точці A.  \n@DIAGRAM2:Діаграма 3@ @DIAGRAM3:Відповідь 1@"};
    QList<qint64> pages;
    for (int n = 1; n <= 2; ++n) {
        pages.append(insert_returning_key(
            c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)", {book, n}, "page_id"));
        c->execute("INSERT INTO " + T(s, "page_translations") + " (page_id, language, content) VALUES (?, 'uk', ?)",
                   {pages.last(), texts[n - 1]});
    }
    const auto diagram = [&](const QString &sgf) {
        return insert_returning_key(c,
                                    "INSERT INTO " + T(s, "book_diagrams") +
                                        " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                        " VALUES (?, ?, 'uk', 'd', 'arbitrary', 19, 19, 'dgr_sgf')",
                                    {book, sgf}, "diagram_id");
    };
    const auto link = [&](int page, int position, qint64 dia, int n_var) {
        c->execute("INSERT INTO " + T(s, "page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, ?)",
                   {pages[page - 1], dia, position, n_var});
    };
    const qint64 task = diagram("(;GM[1]SZ[19]AB[dd][pd]AW[dp](;B[qq]))");
    link(1, 1, task, 0);
    link(1, 2, diagram("(;GM[1]SZ[19]AB[cc])"), 0);
    link(1, 3, diagram("(;GM[1]SZ[19]GC[Eklo start: recognise])"), 0);
    link(1, 4, diagram("(;GM[1]SZ[19])"), 0);
    // The same diagram row as on page 1, now with n_var 1: slot 1 of page 2 has no link with n_var
    // 0.
    link(2, 1, task, 1);
    link(2, 2, diagram("(;GM[1]SZ[19])"), 0);
    link(2, 3, diagram("(;GM[1]SZ[19])"), 0);
    // The look-ups use other connections, which see these rows only once they are committed.
    c->commit();
    c->close();
    return book;
}

namespace {

// The lambda keeps a reference to the shelf, so the shelf must outlive the host and its copies.
RecognitionContextHost host_of(const ContextShelf &s, qint64 book) {
    RecognitionContextHost h;
    h.book_id = book;
    h.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    h.links.book_id = book; // no settings: no explicit links
    return h;
}

// One black stone in slot 2 of page 1 gives "Bcc W p1#2". A position without stones gives "B W
// p1#3", which keeps it apart from "none", no position at all.
QString describe(const std::optional<StaticPosition> &p) {
    if (!p) return "none";
    return QString("B%1 W%2 p%3#%4")
        .arg(p->black.join(","), p->white.join(","), p->page.toString(), p->position.toString());
}

} // namespace

void check_variant0_lookups(const ContextShelf &shelf) {
    const qint64 book = fill_context_book(shelf);
    RecognitionContextHost h = host_of(shelf, book);
    const struct {
        int page, position;
        const char *expected;
    } cases[] = {
        {1, 1, "Bdd,pd Wdp p1#1"},
        {1, 2, "Bcc W p1#2"},
        {1, 3, "B W p1#3"}, // a start without stones counts
        {1, 4, "none"},
        {2, 1, "Bdd,pd Wdp p2#1"}, // only a variation link: it is the slot's first
        {9, 1, "none"},
        {0, 1, "none"},
        {1, 0, "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(_recognition_static_position_from_diagram_variant0(h, c.page, c.position)), c.expected)
            << c.page << "#" << c.position;
    h.book_id.reset();
    EXPECT_EQ(describe(_recognition_static_position_from_diagram_variant0(h, 1, 1)), "none");
}

void check_linked_task_lookups(const ContextShelf &shelf) {
    const qint64 book = fill_context_book(shelf);
    RecognitionContextHost h = host_of(shelf, book);
    // The flag changes one row only: slot 2 of page 2 has a plain caption, so it gets the stones
    // of slot 2 on page 1 when the flag is set and nothing otherwise. Slots 1 and 3 find their
    // task with either value.
    for (const bool previous_page : {false, true}) {
        h.previous_page_task = previous_page;
        const struct {
            int page, position;
            QString expected;
        } cases[] = {
            {2, 1, "Bdd,pd Wdp p2#1"},                     // the slot's own variation of the task
            {2, 2, previous_page ? "Bcc W p1#2" : "none"}, // the book's setting only
            {2, 3, "Bdd,pd Wdp p1#1"},                     // the task its caption names
            {1, 2, "none"},                                // odd page, no answer caption
        };
        for (const auto &c : cases)
            EXPECT_EQ(describe(_recognition_static_position_from_linked_task(h, c.page, c.position)), c.expected)
                << c.page << "#" << c.position << " previous page " << previous_page;
    }
}

void check_slot_text_and_failures(const ContextShelf &shelf) {
    const qint64 book = fill_context_book(shelf);
    RecognitionContextHost h = host_of(shelf, book);
    // Only the line between the two markers comes back, without its outer blanks. The empty
    // results are a marker that ends its page, a page the book lacks and position 0.
    EXPECT_EQ(_recognition_diagram_text(h, 2, 1), "Білі 1 в точці A.");
    EXPECT_EQ(_recognition_diagram_text(h, 2, 3), "");
    EXPECT_EQ(_recognition_diagram_text(h, 3, 1), "");
    EXPECT_EQ(_recognition_diagram_text(h, 2, 0), "");

    // A database that fails, or one without the book tables, gives nothing.
    RecognitionContextHost broken = h;
    // Only the copy gets the throwing opener; h still reaches the real database for the steps
    // below.
    broken.open_connection = []() -> BooksConnection { throw core::RuntimeError("database is gone"); };
    EXPECT_EQ(describe(_recognition_static_position_from_diagram_variant0(broken, 1, 1)), "none");
    EXPECT_EQ(describe(_recognition_static_position_from_linked_task(broken, 2, 1)), "none");
    EXPECT_EQ(_recognition_diagram_text(broken, 2, 1), "");
    ConnectionPtr c = shelf.connect();
    // PostgreSQL refuses to drop a table that other objects depend on unless CASCADE is given;
    // SQLite's DROP TABLE does not accept that word.
    for (const char *table : {"page_translations", "page_diagram_links"})
        c->execute(QString("DROP TABLE ") + T(shelf, table) + (c->is_postgresql() ? " CASCADE" : ""));
    // The look-ups below open new connections: before the commit they could still see the tables
    // or, on PostgreSQL, wait for the lock of the drop.
    c->commit();
    c->close();
    EXPECT_EQ(describe(_recognition_static_position_from_diagram_variant0(h, 1, 1)), "none");
    EXPECT_EQ(describe(_recognition_static_position_from_linked_task(h, 2, 1)), "none");
    EXPECT_EQ(_recognition_diagram_text(h, 2, 1), "");
}

} // namespace eklo::book::testing
