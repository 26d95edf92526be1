/*
 * Runs the structured series planner and importer against a database supplied by the caller as a
 * SeriesShelf and a temporary folder of generated DGR files. Each check fills the shelf with one
 * fixed book, writes one fixed set of files, then builds plans and compares them with literal
 * lists, so page texts, slot counts, file names and expected strings have to change together. The
 * book's map from (page, position) to link id lets a check address a slot without knowing its
 * database id. Snapshots of the diagram and link tables show whether a plan or a refused import
 * wrote anything.
 */
#include "eklo_book/editor/dgr/planning/tests/structured_series_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using namespace editor::structured_series;
using problems::dgr::testing::DgrBuilder;

// Table names in the SQL below go through the shelf's config, which lets the same statements run
// on both databases.
QString T(const SeriesShelf &s, const char *name) { return _dgr_table_name(s.config, QString::fromLatin1(name)); }

// Returns the new row's id. PostgreSQL hands it back through RETURNING, so `key` must name the
// table's id column; the other branch takes the cursor's last row id and ignores `key`.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return c->execute(sql, values).lastrowid().toLongLong();
}

using Book = SeriesBook;

// Chapters start on pages 1, 2, 3 and 5 of six pages. Page 1: two positions; page 2: a token and a
// figure line over an unnamed slot; page 3: task 101 with an answer and a continuation; page 4:
// task 102 (two slots) and task 103 (variants 0, 1, 3); pages 5 and 6: the games' diagram and figures.
Book fill_book(const SeriesShelf &s) {
    ConnectionPtr c = s.connect();
    BookshelfSchemaOptions options;
    options.schema = s.schema;
    create_bookshelf_schema(c, options);
    Book book;
    book.id = insert(c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES ('Series', 'ru')", {},
                     "book_id");
    // The four level-1 rows define the chapters. The level-2 row at page 4 below must not split
    // the third one, which is why the expected range there is 3 to 4.
    for (int start : {1, 2, 3, 5})
        c->execute("INSERT INTO " + T(s, "book_contents") + " (book_id, num_page, level) VALUES (?, ?, 1)",
                   {book.id, start});
    c->execute("INSERT INTO " + T(s, "book_contents") + " (book_id, num_page, level) VALUES (?, 4, 2)", {book.id});
    const QMap<int, QString> texts = {
        {1, "Глава 1\n@DIAGRAM1:Позиция 1@\n@DIAGRAM2:Позиция 2@"},
        {2, "### Фигура 9 (1-5)\n@DIAGRAM1:Позиция@"},
        {3, "## Задача 101\n@DIAGRAM1:Задача 101@\n@DIAGRAM2:Ответ@\n@DIAGRAM3:Продолжение с хода 25@"},
        {4, "**Задача 102**\n@DIAGRAM1:Задача 102@ @DIAGRAM2:Ответ@\n@DIAGRAM3:Задача 103@\n"
            "@DIAGRAM4:Задача 103-1@\n@DIAGRAM5:Задача 103-3@"},
        {5, "@DIAGRAM1:Диаграмма 1@\n@DIAGRAM2:Фигура 3 (41–60)@"},
        {6, "@DIAGRAM1:Фигура 3 (1-20)@"},
    };
    // Slots are counted apart from the @DIAGRAM tokens because page 2 has two slots and one token.
    // Its second slot therefore has to take its title from the figure heading.
    const QMap<int, int> slot_counts = {{1, 2}, {2, 2}, {3, 3}, {4, 5}, {5, 2}, {6, 1}};
    for (int page = 1; page <= 6; ++page) {
        const qint64 page_id = insert(c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                      {book.id, page}, "page_id");
        c->execute("INSERT INTO " + T(s, "page_translations") + " (page_id, language, content) VALUES (?, 'ru', ?)",
                   {page_id, texts.value(page)});
        for (int position = 1; position <= slot_counts.value(page); ++position) {
            // Each slot gets a placeholder diagram of its own, named after its place, such as "p3
            // #2". Diagrams and links are inserted in step, so in a freshly created schema a link
            // and its diagram carry the same number; the import check relies on that when it
            // restores a link.
            const qint64 diagram = insert(
                c,
                "INSERT INTO " + T(s, "book_diagrams") +
                    " (book_id, sgf, dia_name, board_part, w, h, diagram_type) VALUES (?, '(;SZ[19])', ?, "
                    "'arbitrary', 5, 5, 'markup_placeholder')",
                {book.id, QStringLiteral("p%1 #%2").arg(page).arg(position)}, "diagram_id");
            book.links[{page, position}] = insert(
                c,
                "INSERT INTO " + T(s, "page_diagram_links") +
                    " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, 0)",
                {page_id, diagram, position}, "link_id");
        }
    }
    // Later steps take their own connections from the shelf, so the book has to be committed
    // before this one closes.
    c->commit();
    c->close();
    return book;
}

using eklo::testing::write_file;

// Each file a 9 x 9 corner with its own stones; `same_as` repeats another's bytes.
void write_files(const QString &folder) {
    // The name decides where a file belongs: S-1-2 is the second of chapter 1, S-p101-2 is variant
    // 2 of task 101, and S-4-2-f3 is figure 3 of game 2 in chapter 4. Changing a name changes the
    // expected labels and errors.
    const QStringList names = {"S-1-1",    "S-1-2",    "S-2-1",   "S-2-2",    "S-2-3",    "S-p101",
                               "S-p101-1", "S-p101-2", "S-p102",  "S-p102-1", "S-p102-2", "S-p103",
                               "S-p103-1", "S-p103-3", "S-4-1-1", "S-4-1-f3", "S-4-2-f3", "S-4-2-f5"};
    for (int i = 0; i < names.size(); ++i) {
        DgrBuilder b(9, 9);
        // The black stone's column repeats after nine files, so S-1-1 and S-p102-1 (indexes 0 and
        // 9) hold the same bytes. They lie in different chapters, and the plan check expects no
        // duplicate warning for them.
        b.corners(9, 9).stone(QString(QChar('a' + i % 9)) + "i", 'B', 0).stone("ea", 'W', 0);
        // This file fills the slot titled as a continuation from move 25; the plan label is
        // expected to report it as (2, 25), variant 2 and move 25.
        if (names[i] == "S-p101-2") b.stone("ee", 'B', 30);
        write_file(QDir(folder).filePath(names[i] + ".dgr"), b.bytes());
    }
    // Chapter 1 now has three files for two slots. Since the copy is dropped as a duplicate, the
    // chapter yields a warning and no count error.
    QFile::copy(QDir(folder).filePath("S-1-1.dgr"), QDir(folder).filePath("S-1-3.dgr"));
    write_file(QDir(folder).filePath("notes.txt"), "not a diagram");
}

// The lambda holds a copy of the shelf, so the returned function stays usable after the reference
// passed in is gone.
std::function<BooksConnection()> opener(const SeriesShelf &s) {
    return [s] {
        BooksConnection books;
        books.connection = s.connect();
        books.config = s.config;
        return books;
    };
}

// Snapshot of diagrams and links, one string per row in id order, so two snapshots can be compared
// directly. It reads through a connection taken from the shelf, hence callers commit their own
// changes first. Pages and contents are not covered.
QStringList rows(const SeriesShelf &s) {
    ConnectionPtr c = s.connect();
    QStringList out;
    for (const QString &sql :
         {"SELECT diagram_id, sgf, dia_name, diagram_type FROM " + T(s, "book_diagrams") + " ORDER BY diagram_id",
          "SELECT link_id, diagram_id, n_var FROM " + T(s, "page_diagram_links") + " ORDER BY link_id"})
        for (const Row &r : c->execute(sql).fetchall()) {
            QStringList cells;
            for (const QVariant &v : r.values()) cells << v.toString();
            out << cells.join('|');
        }
    c->close();
    return out;
}

// A call that doesn't throw yields "<no error>", so a missing refusal shows up as a readable
// mismatch. Exceptions other than core::Error pass through and fail the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return "<no error>";
}

// Writes a target as "page/position title task-variant". A missing task number and a missing
// variant each print "-", so a slot outside a task ends in "---", while the first answer of task
// 101 ends in "101-1".
QStringList titles(const QList<TextTarget> &targets) {
    QStringList out;
    for (const TextTarget &t : targets)
        out << QStringLiteral("%1/%2 %3 %4-%5")
                   .arg(t.page)
                   .arg(t.position)
                   .arg(t.title)
                   .arg(t.task_number ? QString::number(*t.task_number) : "-")
                   .arg(t.task_variant ? QString::number(*t.task_variant) : "-");
    return out;
}

} // namespace

SeriesBook fill_series_book(const SeriesShelf &shelf) { return fill_book(shelf); }
void write_series_files(const QString &folder) { write_files(folder); }

void check_series_targets_and_plan(const SeriesShelf &s) {
    const Book book = fill_book(s);
    QTemporaryDir dir;
    write_files(dir.path());
    const QStringList before = rows(s);

    ConnectionPtr c = s.connect();
    Cursor cursor = c->cursor();
    // A chapter runs to the page before the next level-1 start, and the last one to the book's
    // final page: starts 1, 2, 3, 5 over six pages give 1-1, 2-2, 3-4, 5-6.
    EXPECT_EQ(_structured_dgr_chapter_ranges(cursor, s.config, book.id),
              (QList<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 4}, {5, 6}}));
    // An untitled answer or continuation belongs to the task before it and takes the next variant,
    // as with 101-1 and 101-2. An explicit suffix wins over counting, so "103-3" stays variant 3
    // although it is the third slot of its task.
    EXPECT_EQ(titles(_structured_dgr_text_targets(cursor, s.config, book.id, 2, 4)),
              (QStringList{"2/1 Позиция ---", "2/2 Фигура 9 (1-5) ---", "3/1 Задача 101 101-0", "3/2 Ответ 101-1",
                           "3/3 Продолжение с хода 25 101-2", "4/1 Задача 102 102-0", "4/2 Ответ 102-1",
                           "4/3 Задача 103 103-0", "4/4 Задача 103-1 103-1", "4/5 Задача 103-3 103-3"}));
    c->close();

    const SeriesPlan plan = _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "all");
    // One error per kind of mismatch: three files for two slots in chapter 2, variant 2 of task
    // 102 without a slot, variants 0, 1, 3 of task 103 with a gap, and figure 5 without a slot.
    // The faulty groups give no records, while the sound ones are still planned.
    EXPECT_EQ(plan.errors, (QStringList{"Chapter 2: 3 DGR files but 2 marked text slots.",
                                        "Task 102: no marked slots for DGR variants [2].",
                                        "Task 103: answer variants must run 0, 1, 2 … without a gap.",
                                        "S-4-2-f5.dgr: matching figure 5 slot in game 2 is missing."}));
    EXPECT_EQ(plan.warnings, (QStringList{"Chapter 1: ignored exact duplicate S-1-3.dgr (same as S-1-1.dgr)."}));
    QStringList labels;
    for (const SeriesRecord &r : plan.records) labels << r.label;
    EXPECT_EQ(labels, (QStringList{"S-1-1.dgr -> p1 #1 Позиция 1", "S-1-2.dgr -> p1 #2 Позиция 2",
                                   "Task 101: S-p101.dgr, S-p101-1.dgr, S-p101-2.dgr -> Vars [0, 1, 2]; "
                                   "continuations [(2, 25)]",
                                   "S-4-1-1.dgr -> game 1 diagram 1, p5 #1", "S-4-1-f3.dgr -> game 1 figure 3, p5 #2",
                                   "S-4-2-f3.dgr -> game 2 figure 3, p6 #1"}));
    // Two positions, three variants of task 101 in a single record, and three game diagrams: 2 + 3
    // + 3 links from six records.
    EXPECT_EQ(plan.link_count, 8);
    ASSERT_EQ(plan.records.size(), 6);
    // The start comes from the range in the slot's title: "(41–60)", written with an en dash,
    // gives 41, and "(1-20)", with a hyphen, gives 1.
    EXPECT_EQ(plan.records[4].move_number_start, 41);
    EXPECT_EQ(plan.records[5].move_number_start, 1);
    EXPECT_EQ(plan.records[2].targets[2].text.link_id, book.links.value({3, 3}));
    EXPECT_EQ(rows(s), before) << "a plan writes nothing";

    // The scope and the filter choose the chapters.
    EXPECT_EQ(series_chapters("positions", std::nullopt), (QList<int>{1, 2}));
    EXPECT_EQ(series_chapters("other", QSet<int>{2, 4}), (QList<int>{2, 4}));
    // The chapter filter narrows the "all" scope, leaving the three game records and none of the
    // tasks.
    const SeriesPlan games = _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "all", QSet<int>{4});
    EXPECT_EQ(games.records.size(), 3);
    EXPECT_EQ(games.preview().records[0].targets[0].value("title").toString(), QString("Диаграмма 1"));

    // Refusals before anything is planned.
    QTemporaryDir empty;
    EXPECT_EQ(message_of([&] { _build_structured_series_dgr_plan(opener(s), book.id, empty.path(), "all"); }),
              "No DGR files were found in the selected folder.");
    // A DGR file is present now, but its name has no pNNN part to read the series prefix from.
    write_file(QDir(empty.path()).filePath("a-1-1.dgr"), DgrBuilder(9, 9).bytes());
    EXPECT_EQ(message_of([&] { _build_structured_series_dgr_plan(opener(s), book.id, empty.path(), "all"); }),
              "Could not detect the series file prefix from pNNN DGR names.");
    // Removing the start at page 5 leaves three level-1 entries. This alters the shelf for good,
    // so it comes last in the check.
    c = s.connect();
    c->execute("DELETE FROM " + T(s, "book_contents") + " WHERE num_page = 5");
    c->commit();
    c->close();
    EXPECT_EQ(message_of([&] { _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "all"); }),
              "Contents must contain at least four level-1 chapter entries.");
}

void check_series_import(const SeriesShelf &s) {
    const Book book = fill_book(s);
    QTemporaryDir dir, out;
    write_files(dir.path());
    // A fixed time makes the report's file name predictable, and sharing it between two imports
    // forces the name clash tested at the end.
    const QDateTime now(QDate(2027, 1, 1), QTime(1, 2, 3));
    SeriesImportRequest request{book.id, out.filePath("sgf"), opener(s), {}, now};
    QList<QString> asked;
    // Records the list handed over for confirmation; a later call replaces it.
    request.confirm_board_sizes = [&](const QList<QString> &sgfs) { asked = sgfs; };

    SeriesPlan all = _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "all");
    const QStringList before = rows(s);
    EXPECT_EQ(message_of([&] { _import_structured_series_dgr_plan(all, request); }),
              "The mapping plan contains validation errors.");

    // A link repointed after the plan was built refuses the whole import.
    SeriesPlan games = _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "games");
    // The unmatched figure 5 file leaves an error in this plan, and a plan with errors is refused
    // outright. Clearing it by hand lets the import get as far as comparing the links.
    games.errors.clear();
    games.records.removeIf([](const SeriesRecord &r) { return r.source.endsWith("f5.dgr"); });
    ConnectionPtr c = s.connect();
    c->execute("UPDATE " + T(s, "page_diagram_links") + " SET diagram_id = NULL WHERE link_id = ?",
               {book.links.value({6, 1})});
    c->commit();
    // Taken after the manual change, so the comparison below shows that the refusal wrote nothing,
    // not even to the page 5 links, which were still as planned.
    const QStringList changed = rows(s);
    EXPECT_EQ(message_of([&] { _import_structured_series_dgr_plan(games, request); }),
              "Page 6, position 1 changed since the plan was built; build the plan again.");
    EXPECT_EQ(rows(s), changed);
    // Link and placeholder ids were handed out in step, so the link's own id is the diagram it had
    // before. The comparison with `before` confirms it, and the earlier "all" plan matches the
    // tables again.
    c->execute("UPDATE " + T(s, "page_diagram_links") + " SET diagram_id = link_id WHERE link_id = ?",
               {book.links.value({6, 1})});
    c->commit();
    EXPECT_EQ(rows(s), before);

    // A narrowed plan of the task family and the games.
    SeriesPlan chosen = all;
    chosen.errors.clear();
    // What remains is the task 101 record and three game records: four SGFs, but six links,
    // because the task's three variants share one diagram.
    chosen.records.removeIf([](const SeriesRecord &r) { return r.chapter < 3; });
    const SeriesImportResult result = _import_structured_series_dgr_plan(chosen, request);
    EXPECT_EQ(asked.size(), 4);
    EXPECT_EQ(asked.first(), QString("(;SZ[9:9])"));
    EXPECT_EQ(result.converted, 4);
    EXPECT_EQ(result.diagrams_updated, 4);
    EXPECT_EQ(result.links_updated, 6);
    // Reads a slot's diagram through its link, so it shows what the page now points to. It uses
    // `c`, which has to stay open until the last call.
    const auto diagram_of = [&](int page, int position) {
        return c
            ->execute("SELECT d.dia_name, d.diagram_type, l.n_var, d.sgf FROM " + T(s, "page_diagram_links") +
                          " l JOIN " + T(s, "book_diagrams") + " d ON d.diagram_id = l.diagram_id WHERE l.link_id = ?",
                      {book.links.value({page, position})})
            .fetchone()
            .value();
    };
    // All three slots lead to one tree diagram, and n_var picks the variant: positions 1, 2, 3
    // hold 0, 1, 2.
    for (int position = 1; position <= 3; ++position) {
        const Row r = diagram_of(3, position);
        EXPECT_EQ(r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString(),
                  QString("S-p101|dgr_tree|%1").arg(position - 1));
    }
    // A figure starting at move 41 needs the MN property to number its moves; the one on page 6
    // starts at 1 and gets none.
    EXPECT_TRUE(diagram_of(5, 2)[3].toString().contains("MN[41]"));
    EXPECT_EQ(diagram_of(5, 2)[1].toString(), QString("dgr_dynamic"));
    EXPECT_FALSE(diagram_of(6, 1)[3].toString().contains("MN["));
    EXPECT_TRUE(QFile::exists(out.filePath("sgf/S-p101.sgf")));
    // The answers' own placeholders lost their last link and are gone.
    EXPECT_FALSE(c->execute("SELECT 1 FROM " + T(s, "book_diagrams") + " WHERE dia_name = 'p3 #2'").fetchone());
    c->close();

    QFile report(result.report_path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n');
    EXPECT_EQ(QFileInfo(result.report_path).fileName(),
              QStringLiteral("structured_dgr_import_book_%1_20270101_010203.txt").arg(book.id));
    EXPECT_EQ(lines.mid(0, 8), (QStringList{"Structured DGR series import", "============================",
                                            QStringLiteral("Book ID: %1").arg(book.id), "Source: " + dir.path(),
                                            "Scope: all", "SGF diagrams: 4", "Updated links: 6", ""}));
    // Only the errors and records of the copied plan were narrowed. Its warnings stay, so the
    // report mentions chapter 1 although nothing of that chapter was imported.
    EXPECT_TRUE(lines.contains("Warnings:"));
    EXPECT_TRUE(lines.contains("- Chapter 1: ignored exact duplicate S-1-3.dgr (same as S-1-1.dgr)."));
    // The links moved, so the plan is built again; its report, named to the same second, gets a suffix.
    SeriesPlan fresh = _build_structured_series_dgr_plan(opener(s), book.id, dir.path(), "games");
    // The figure 5 file still has no slot, and a plan that carries errors is refused.
    fresh.errors.clear();
    const SeriesImportResult again = _import_structured_series_dgr_plan(fresh, request);
    EXPECT_TRUE(again.report_path.endsWith(QStringLiteral("_20270101_010203_2.txt")))
        << again.report_path.toStdString();
}

} // namespace eklo::book::testing
