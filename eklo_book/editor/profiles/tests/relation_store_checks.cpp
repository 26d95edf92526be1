/*
 * Runs the relation store against a real database, SQLite or PostgreSQL, through its cursor
 * functions and through the viewer functions that open their own connections. The shelf is filled
 * once, and the blocks then run in order on the same rows: what one block commits is the starting
 * state of the next. Blocks that expect a refusal or a rollback compare the stored rows before and
 * after. Moving or removing a block therefore changes what the later ones find.
 */
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor::diagram_relation_store;

namespace {

QString t(const QString &schema, const char *table) { return qualified_table(schema, QString::fromLatin1(table)); }

// Only core::Error is turned into text; another kind of exception passes through and fails the
// test. The marker returned when nothing is thrown matches none of the expected messages, so a
// missing refusal shows up as a difference.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Position 1 and this box are the ones the shelf is filled with, so a record with a matching link
// and page (51 with 5, up to 54 with 8) passes the store's frame check. Tests that want a refusal
// change one thing afterwards.
RelationRecord record(qint64 link, int page, qint64 task, int n_var, const char *role) {
    RelationRecord r;
    r.link_id = link;
    r.page = page;
    r.position = 1;
    r.box = Box{10, 20, 110, 120};
    r.task = task;
    r.n_var = std::optional<int>(n_var);
    r.role = QString::fromLatin1(role);
    r.task_link_id = task;
    return r;
}

// "link: payload" of every stored row of book 5, read from a connection of its own.
QStringList stored(const ShelfAccess &shelf, const QString &schema) {
    // A separate connection sees only committed rows, so the result shows whether a write was
    // really committed or rolled back.
    ConnectionPtr c = shelf.connect();
    // Each payload is parsed and written again in compact form. Qt keeps the keys of a JSON object
    // sorted, so the string is the same whatever key order and spacing the database gives back.
    QStringList out;
    Cursor probe = c->cursor();
    const QString table = t(schema, TABLE);
    // The store's cursor functions need the placeholder of the database in use, while statements
    // run directly on the connection are written with a question mark for both.
    const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
    // The table comes into being only with the first real write, so before that the list is simply
    // empty.
    if (exists(probe, table, ph))
        for (const Row &row :
             c->execute(
                  QStringLiteral("SELECT link_id, CAST(payload AS TEXT) FROM %1 WHERE book_id = 5 ORDER BY link_id")
                      .arg(table))
                 .fetchall())
            out << row[0].toString() + ": " +
                       QString::fromUtf8(
                           QJsonDocument::fromJson(row[1].toString().toUtf8()).toJson(QJsonDocument::Compact));
    // Ends the transaction the reads may have opened before the connection is closed; nothing was
    // written here.
    c->rollback();
    c->close();
    return out;
}

} // namespace

void fill_relation_shelf(const ConnectionPtr &connection, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(connection, options);
    // The table name goes into the statement text as %1, since a name cannot be a bound parameter;
    // the values stay bound.
    const auto run = [&](const char *sql, const char *table, const QVariantList &params) {
        connection->execute(QString::fromLatin1(sql).arg(t(schema, table)), params);
    };
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {5, "Relations", "r.pdf"});
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {6, "Other", "o.pdf"});
    // The ids follow from the page number: page 5 gets page id 55 and link 51, page 8 gets page id
    // 58 and link 54. The checks below rely on these numbers.
    for (int page = 5; page <= 8; ++page) {
        run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {50 + page, 5, page});
        run("INSERT INTO %1 (link_id, page_id, position_on_page, x0, y0, x1, y1) VALUES (?, ?, 1, 10, 20, 110, 120)",
            "page_diagram_links", {46 + page, 50 + page});
    }
    // Frame 61 has the same page number, position and box as frame 51 and differs only in its
    // book. A frame check that left out the book would accept it for book 5.
    run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {65, 6, 5});
    run("INSERT INTO %1 (link_id, page_id, position_on_page, x0, y0, x1, y1) VALUES (?, ?, 1, 10, 20, 110, 120)",
        "page_diagram_links", {61, 65});
    // Without the commit the connections opened later would not see the shelf.
    connection->commit();
}

// Needs a schema without the shelf in it, because it creates the tables and inserts rows under
// fixed ids.
void check_relation_store(const ShelfAccess &shelf, const QString &schema) {
    {
        ConnectionPtr c = shelf.connect();
        fill_relation_shelf(c, schema);
        c->close();
    }
    const QString table = t(schema, TABLE);
    // The viewer holds the book and a function that opens a connection on demand, so the saves and
    // reads made through it do not share the connections opened by hand below. The function refers
    // to shelf, which has to outlive it.
    const RelationViewer viewer{5, [&] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; }};
    const QString tasks = MODES()[2];

    {
        SCOPED_TRACE("an empty page set writes nothing and creates no table");
        ConnectionPtr c = shelf.connect();
        Cursor cursor = c->cursor();
        const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
        EXPECT_TRUE(read_records(cursor, table, ph, 5).isEmpty()) << "a missing table reads as no records";
        // A record is passed, but the page set is empty, and the page set decides what is written.
        // Even with replacing switched on, neither a row nor the table may appear.
        write_records(cursor, table, ph, 5, tasks, {record(51, 5, 51, 0, "task")}, {}, std::nullopt, true);
        c->commit();
        EXPECT_FALSE(exists(cursor, table, ph));
        c->close();
        save_for_viewer(viewer, tasks, {});
        EXPECT_TRUE(read_for_viewer(viewer).isEmpty());
    }
    {
        SCOPED_TRACE("the payload holds the record's own fields, the mode, the scope key and the number rule");
        RelationRecord task = record(51, 5, 51, 0, "task");
        // An optional field reaches the payload only when it is set: the task's row shows
        // stored_position and the profile fields, the answer's row has none of them.
        task.stored_position = 1;
        task.profile_type_id = QStringLiteral("task");
        task.profile_number = QString::fromUtf8("12а");
        task.profile_source = QStringLiteral("manual");
        task.structure_source = QStringLiteral("saved_text");
        // The mode passed to the write wins over the one in the record, so this word must not turn
        // up in the stored row.
        task.mode = QStringLiteral("overwritten");
        // This extra entry is not one of the record's own fields and has to be left out of the
        // payload; the last check of the block looks for it.
        task.extra.insert("diagram_id", 900);
        RelationRecord answer = record(53, 7, 51, 1, "answer");
        answer.box = Box{10.0, 20.0, 110.0, 120.0}; // compared as numbers with the stored integers
        RelationRecord elsewhere = record(54, 8, 51, 2, "answer");
        elsewhere.position = 9; // off its page set: neither validated nor written
        save_for_viewer(viewer, tasks, {task, answer}, true);
        ConnectionPtr c = shelf.connect();
        Cursor cursor = c->cursor();
        const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
        // Writes the same two links again over the rows just saved, this time with an explicit
        // page set and the number rule false. Each link must still have one row, and the scope key
        // becomes the mode followed by the first and last page, 5-7.
        write_records(cursor, table, ph, 5, tasks, {task, answer, elsewhere}, {5, 6, 7}, false, true);
        c->commit();
        c->close();
        const QString mode = QString::fromUtf8("\"mode\":\"Задачи — Ответы по очереди\"");
        EXPECT_EQ(
            stored(shelf, schema),
            QStringList(
                {QString::fromUtf8("51: {\"box\":[10,20,110,120],\"link_by_number\":false,\"link_id\":51,") + mode +
                     QString::fromUtf8(",\"n_var\":0,\"page\":5,\"position\":1,\"profile_number\":\"12а\","
                                       "\"profile_source\":\"manual\",\"profile_type_id\":\"task\",\"role\":"
                                       "\"task\",\"scope_key\":\"Задачи — Ответы по очереди:5-7\","
                                       "\"stored_position\":1,\"structure_source\":\"saved_text\","
                                       "\"task\":51,\"task_link_id\":51}"),
                 QString::fromUtf8("53: {\"box\":[10,20,110,120],\"link_by_number\":false,\"link_id\":53,") + mode +
                     QString::fromUtf8(",\"n_var\":1,\"page\":7,\"position\":1,\"role\":\"answer\","
                                       "\"scope_key\":\"Задачи — Ответы по очереди:5-7\",\"task\":51,"
                                       "\"task_link_id\":51}")}));
        const QList<RelationRecord> back = read_for_viewer(viewer);
        ASSERT_EQ(back.size(), 2);
        // The outer optional tells whether the field was stored at all, the inner one holds its
        // value, which may be null.
        EXPECT_EQ(back[0].link_by_number, std::optional<std::optional<bool>>(false));
        EXPECT_FALSE(back[0].extra.contains("diagram_id"));
    }
    {
        SCOPED_TRACE("replacing pages removes their earlier rows and leaves other pages alone");
        save_for_viewer(viewer, tasks, {record(54, 8, 54, 0, "task")}); // page 8 only
        RelationRecord base = record(52, 6, 52, 0, "base");
        // Pages 6 and 7 are replaced under another mode: link 53 turns from an answer of task 51
        // into a diagram of base 52, and its key becomes 6-7. Link 51 on page 5 and link 54 on
        // page 8 keep their old mode and key.
        save_for_viewer(viewer, MODES()[0], {base, record(53, 7, 52, 1, "diagram")}, true, std::nullopt);
        QStringList links;
        for (const RelationRecord &r : read_for_viewer(viewer))
            links << QStringLiteral("%1 %2 %3").arg(r.link_id).arg(r.role.value_or("?"), r.scope_key.value_or("?"));
        EXPECT_EQ(links, QStringList({QString::fromUtf8("51 task Задачи — Ответы по очереди:5-7"),
                                      QString::fromUtf8("52 base Позиции — Варианты:6-7"),
                                      QString::fromUtf8("53 diagram Позиции — Варианты:6-7"),
                                      QString::fromUtf8("54 task Задачи — Ответы по очереди:8-8")}));
        // Index 1 is link 52. An outer optional with a value around an empty inner one means the
        // key is present and null, which differs from a missing key.
        EXPECT_EQ(read_for_viewer(viewer)[1].link_by_number, std::optional<std::optional<bool>>(std::optional<bool>()))
            << "the number rule is written also when null";
        // Without replacing, only the written links change: link 51 of page 5 stays.
        save_for_viewer(viewer, MODES()[0], {record(52, 6, 52, 0, "base")}, false);
        // Link 52 is written over its own row and not added beside it, so the count stays at 4.
        EXPECT_EQ(read_for_viewer(viewer).size(), 4);
    }
    {
        SCOPED_TRACE("a moved, reshaped or vanished frame stops the whole write");
        const QStringList before = stored(shelf, schema);
        // The position itself still matches the table; only stored_position says 2 where the table
        // has 1, so the refusal must come from that field.
        RelationRecord moved = record(51, 5, 51, 0, "task");
        moved.stored_position = 2;
        RelationRecord reshaped = record(52, 6, 51, 1, "answer");
        // The box differs by a single unit, 121 against 120, and that is enough for a refusal.
        reshaped.box = Box{10, 20, 110, 121};
        RelationRecord vanished = record(99, 7, 51, 1, "answer");
        RelationRecord foreign = record(61, 5, 61, 0, "task"); // another book's frame
        RelationRecord no_box = record(53, 7, 51, 1, "answer");
        no_box.box.reset();
        // Each bad record comes after a valid one for link 54. If the valid one were written
        // before the refusal, its scope key would no longer read 8-8 and the comparison with the
        // earlier rows would fail.
        for (const RelationRecord &bad : {moved, reshaped, vanished, foreign, no_box}) {
            EXPECT_EQ(message_of([&] {
                          save_for_viewer(viewer, tasks, {record(54, 8, 54, 0, "task"), bad});
                      }),
                      QString::fromUtf8(MOVED_FRAMES))
                << bad.link_id;
            EXPECT_EQ(stored(shelf, schema), before) << "rolled back whole";
        }
        // A mode has to be given by its full name; the first word of a known one is refused.
        EXPECT_EQ(message_of([&] { save_for_viewer(viewer, "Задачи", {record(54, 8, 54, 0, "task")}); }),
                  QStringLiteral("Unknown structure mode: Задачи"));
    }
    {
        SCOPED_TRACE("the write joins the caller's transaction and leaves the decision to it");
        const QStringList before = stored(shelf, schema);
        ConnectionPtr c = shelf.connect();
        {
            // On SQLite the immediate lock takes the right to write at the start, not at the first
            // write inside the transaction.
            Transaction outer(*c, c->is_postgresql() ? TransactionLock::Deferred : TransactionLock::Immediate);
            Cursor cursor = c->cursor();
            // This record differs from the stored row of link 54, which is a task of its own. If
            // the write committed by itself, the rollback below could not bring the old row back.
            write_records(cursor, table, c->is_postgresql() ? "%s" : "?", 5, tasks, {record(54, 8, 51, 3, "answer")},
                          {8}, std::nullopt, true);
            outer.rollback();
        }
        // The inner block has ended by now, so the transaction object is gone before its
        // connection closes.
        c->close();
        EXPECT_EQ(stored(shelf, schema), before);
    }
    {
        SCOPED_TRACE("damaged payloads are refused by name, never read as records");
        // Values are not converted to fit: the string 5 is no page, 1.5 is no position, 1 is no
        // truth value, and a box needs four numbers. The message names the field that failed.
        const QList<std::pair<const char *, const char *>> damaged = {
            {"[1, 2]", "Stored relation is not a JSON object"},
            {"{\"page\": 5, \"position\": 1}", "Relation record is not valid: link_id"},
            {"{\"link_id\": 51, \"page\": \"5\", \"position\": 1}", "Relation record is not valid: page"},
            {"{\"link_id\": 51, \"page\": 5, \"position\": 1.5}", "Relation record is not valid: position"},
            {"{\"link_id\": 51, \"page\": 5, \"position\": 1, \"box\": [1, 2, 3]}",
             "Relation record is not valid: box"},
            {"{\"link_id\": 51, \"page\": 5, \"position\": 1, \"n_var\": \"1\"}",
             "Relation record is not valid: n_var"},
            {"{\"link_id\": 51, \"page\": 5, \"position\": 1, \"role\": 3}", "Relation record is not valid: role"},
            {"{\"link_id\": 51, \"page\": 5, \"position\": 1, \"link_by_number\": 1}",
             "Relation record is not valid: link_by_number"},
        };
        for (const auto &[payload, message] : damaged) {
            ConnectionPtr c = shelf.connect();
            // The row goes in by plain SQL because the store's own writer builds its payloads from
            // records. PostgreSQL needs the bound text cast to JSONB, SQLite takes it as it is.
            // Book 7 keeps the row apart from those of book 5.
            c->execute(QStringLiteral("INSERT INTO %1 (book_id, link_id, payload) VALUES (7, 1, %2)")
                           .arg(table, c->is_postgresql() ? "CAST(? AS JSONB)" : "?"),
                       {QString::fromLatin1(payload)});
            Cursor cursor = c->cursor();
            EXPECT_EQ(message_of([&] { read_records(cursor, table, c->is_postgresql() ? "%s" : "?", 7); }),
                      QString::fromLatin1(message))
                << payload;
            // Discards the damaged row, so the next payload can use the same book and link again.
            c->rollback();
            c->close();
        }
    }
}

} // namespace eklo::book::testing
