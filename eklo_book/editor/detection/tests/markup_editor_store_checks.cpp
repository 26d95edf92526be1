/*
 * Checks the page store against a real database reached through an EditorShelf, so that the same
 * assertions run on SQLite and PostgreSQL. Each check opens its own connection, lets fill() write
 * the box shelf, calls the store functions and compares the records in memory with rows read
 * straight from the tables. Later steps of a check build on the rows left by earlier ones, so
 * their order matters. The steps with a refused write rely on an SQLite trigger and are passed
 * over on PostgreSQL.
 */
#include "eklo_book/editor/detection/tests/markup_editor_store_checks.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/markup_editor_store.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

// An empty schema gives the bare table name; otherwise the name is qualified, so schema "s" and
// "book_pages" give "s.book_pages".
QString t(const EditorShelf &s, const char *name) {
    return s.schema.isEmpty() ? QString::fromLatin1(name) : s.schema + "." + QString::fromLatin1(name);
}

// A box without a link row shows up as 0.
QList<qint64> ids(const QList<MarkupBox> &boxes) {
    QList<qint64> out;
    for (const MarkupBox &b : boxes) out << b.page_dia_id.value_or(0);
    return out;
}

// Reads the link rows past the store, as "link|diagram|place|variant|x0|y0|x1|y1". The fixed order
// by link id lets two snapshots be compared with ==.
QStringList page_rows(const EditorShelf &s, ConnectionPtr &c, int page) {
    QStringList rows;
    // The shelf's page ids are 1000 plus the page number, 1002 for page 2, so this query fits only
    // the rows written by fill().
    for (const Row &r : c->execute(QStringLiteral("SELECT l.link_id, l.diagram_id, l.position_on_page, l.n_var, l.x0, "
                                                  "l.y0, l.x1, l.y1 FROM %1 l WHERE l.page_id = %2 ORDER BY l.link_id")
                                       .arg(t(s, "page_diagram_links"))
                                       .arg(1000 + page))
                            .fetchall()) {
        QStringList cells;
        for (const QVariant &v : r.values()) cells << v.toString();
        rows << cells.join('|');
    }
    return rows;
}

// The box shelf writes its ids by hand; PostgreSQL's sequences then start past them.
BoxShelf fill(const EditorShelf &s, ConnectionPtr &c) {
    const BoxShelf shelf = fill_box_shelf(c, s.schema);
    // setval to 5000 makes 5001 the next generated id. Without it a sequence could hand out an id
    // that a row written by hand already has, and the insert would break the primary key.
    if (c->is_postgresql()) {
        for (const auto &[table, key] : {std::pair{"page_diagram_links", "link_id"},
                                         std::pair{"book_diagrams", "diagram_id"}, std::pair{"book_pages", "page_id"}})
            c->execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), 5000)").arg(t(s, table), key));
        c->commit();
    }
    return shelf;
}

// Placeholders are diagrams too, so the difference between two counts tells how many a save or a
// swap has made.
int diagram_count(const EditorShelf &s, ConnectionPtr &c) {
    return c->execute("SELECT COUNT(*) FROM " + t(s, "book_diagrams")).fetchone().value()[0].toInt();
}

} // namespace

void check_editor_load_order(const EditorShelf &s) {
    ConnectionPtr c = s.connect();
    const BoxShelf shelf = fill(s, c);
    // A link whose variant is null loads as variation 1.
    c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                              "VALUES (20, 1006, %2, 2, NULL, 5, 5, 50, 50)")
                   .arg(t(s, "page_diagram_links"))
                   .arg(shelf.dia_b));
    c->commit();
    const QList<MarkupBox> two = load_page_markup({*c, s.config, shelf.book_id, 2});
    // The order follows the place on the page and not the link id: link 2 stands at place 1 and
    // link 1 at place 2.
    EXPECT_EQ(ids(two), (QList<qint64>{2, 1, 3, 4, 5, 6}));
    QList<int> positions, vars;
    for (const MarkupBox &b : two) positions << b.n_position, vars << b.n_var;
    EXPECT_EQ(positions, (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(vars, (QList<int>{0, 0, 0, 0, 1, 0}));
    // The table stores two corners and the record a corner with width and height: 200 to 400
    // becomes a width of 200.
    EXPECT_EQ(two[0], (MarkupBox{2, shelf.dia_a, 1, 0, 200, 200, 200, 200}));
    // A link without a diagram loads with an empty id, not with 0.
    EXPECT_FALSE(two[2].dia_id.has_value());
    const QList<MarkupBox> six = load_page_markup({*c, s.config, shelf.book_id, 6});
    ASSERT_EQ(six.size(), 2);
    EXPECT_EQ(six[1].n_var, 1);
    EXPECT_TRUE(load_page_markup({*c, s.config, shelf.book_id, 3}).isEmpty());
    c->close();
}

void check_editor_save_keeps_link_rows(const EditorShelf &s) {
    ConnectionPtr c = s.connect();
    const BoxShelf shelf = fill(s, c);
    const MarkupPage page{*c, s.config, shelf.book_id, 2};
    QList<MarkupBox> boxes = load_page_markup(page);
    const int diagrams = diagram_count(s, c);

    // An empty list throws; it is not taken as a wish to delete the page's links.
    QList<MarkupBox> none;
    EXPECT_THROW(save_page_markup(page, none), core::ValueError);

    boxes[0].x = 210;  // moved
    boxes.removeAt(2); // the detected box of position 3 goes
    MarkupBox added;   // a new box: variation 1, a placeholder of 150 x 152
    added.x = 20, added.y = 30, added.w = 150.5, added.h = 151.5;
    // The place is worked out from the list order when saving: five boxes remain after the
    // removal, so this one becomes number 6.
    added.n_position = 0;
    boxes << added;
    save_page_markup(page, boxes);
    EXPECT_EQ(ids(boxes).mid(0, 5), (QList<qint64>{2, 1, 4, 5, 6})) << "loaded boxes keep their link rows";
    // The save writes the new ids back into the list it was given. The assertion has to stop the
    // check here, because the ids are dereferenced below.
    ASSERT_TRUE(boxes[5].page_dia_id && boxes[5].dia_id);
    EXPECT_EQ(boxes[5].n_position, 6);
    EXPECT_EQ(boxes[5].n_var, 1);
    EXPECT_EQ(diagram_count(s, c), diagrams + 2)
        << "the placeholders of the new box and of the former detected box at 3";
    const auto placeholder =
        c->execute(QStringLiteral("SELECT dia_name, w, h, board_part, diagram_type, sgf FROM %1 WHERE diagram_id = %2")
                       .arg(t(s, "book_diagrams"))
                       .arg(*boxes[5].dia_id))
            .fetchone();
    ASSERT_TRUE(placeholder);
    // The name is built from the page and the place given by the save, not from the 0 set above.
    EXPECT_EQ((*placeholder)[0].toString(), "Markup p2 #6");
    EXPECT_EQ((*placeholder)[1].toInt(), 150);
    EXPECT_EQ((*placeholder)[2].toInt(), 152);
    EXPECT_EQ((*placeholder)[4].toString(), "markup_placeholder");
    const QStringList rows = page_rows(s, c, 2);
    EXPECT_EQ(rows.size(), 6);
    // Rows are sorted by link id, so index 1 is link 2. Moving x to 210 moves the right edge
    // along: 210 + 200 = 410.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2|%1|1|0|210|200|410|400").arg(shelf.dia_a)))
        << rows[1].toStdString();
    EXPECT_FALSE(rows.join(',').startsWith("3|")) << "the removed box's row is gone";

    const QStringList saved = page_rows(s, c, 2);
    save_page_markup(page, boxes);
    EXPECT_EQ(page_rows(s, c, 2), saved) << "a second save rewrites the same rows";
    EXPECT_EQ(diagram_count(s, c), diagrams + 2) << "and makes no more placeholders";

    // The trigger is written in SQLite's dialect. The extra box makes sure there is an INSERT to
    // refuse, and any placeholder made for it must be rolled back as well, hence the unchanged
    // diagram count.
    if (!c->is_postgresql()) {
        // A refused write leaves the rows and the records as they were.
        c->execute(
            "CREATE TRIGGER refuse BEFORE INSERT ON page_diagram_links BEGIN SELECT RAISE(ABORT, 'refused'); END");
        c->commit();
        QList<MarkupBox> more = boxes;
        MarkupBox extra;
        extra.x = 300, extra.y = 300, extra.w = 40, extra.h = 40;
        more << extra;
        // The copy is taken before the save, which fills ids into the list. After a rollback those
        // ids would point to rows that do not exist, so the list must equal this copy again.
        const QList<MarkupBox> before = more;
        EXPECT_THROW(save_page_markup(page, more), core::Error);
        EXPECT_EQ(more, before);
        EXPECT_EQ(page_rows(s, c, 2), saved);
        EXPECT_EQ(diagram_count(s, c), diagrams + 2);
        c->execute("DROP TRIGGER refuse");
        c->commit();
    }
    c->close();
}

void check_editor_swap(const EditorShelf &s) {
    ConnectionPtr c = s.connect();
    const BoxShelf shelf = fill(s, c);
    const MarkupPage page{*c, s.config, shelf.book_id, 2};
    QList<MarkupBox> boxes = load_page_markup(page);
    const QList<MarkupBox> loaded = boxes;
    // The call exchanges the box at the index with the one after it and returns the number of link
    // rows written, here both. Link id and place stay with the slot; diagram and rectangle change
    // sides.
    EXPECT_EQ(swap_markup_records(page, boxes, 0), 2);
    EXPECT_EQ(boxes[0].page_dia_id, loaded[0].page_dia_id);
    EXPECT_EQ(boxes[0].dia_id, loaded[1].dia_id);
    EXPECT_EQ(boxes[0].x, loaded[1].x);
    EXPECT_EQ(boxes[0].n_position, 1);
    const QList<MarkupBox> reread = load_page_markup(page);
    EXPECT_EQ(reread[0].dia_id, loaded[1].dia_id);
    EXPECT_EQ(reread[0].page_dia_id, loaded[0].page_dia_id) << "each row keeps its id and its place";

    // A saved box and an unsaved neighbour: one row written, with a placeholder for the new box.
    MarkupBox fresh;
    fresh.x = 400, fresh.y = 700, fresh.w = 60, fresh.h = 60;
    boxes << fresh;
    const int diagrams = diagram_count(s, c);
    // Slot 5 has a link row and takes over the new box's rectangle, so that box needs a diagram
    // first. Slot 6 has no row and nothing is written for it.
    EXPECT_EQ(swap_markup_records(page, boxes, 5), 1);
    EXPECT_EQ(diagram_count(s, c), diagrams + 1);
    ASSERT_TRUE(boxes[5].dia_id);
    EXPECT_EQ(boxes[5].x, 400);
    EXPECT_FALSE(boxes[6].page_dia_id);

    // Two boxes without link rows are exchanged in memory alone, hence 0 rows. Index 1 is the last
    // one and has no neighbour to exchange with.
    QList<MarkupBox> unsaved(2);
    EXPECT_EQ(swap_markup_records(page, unsaved, 0), 0);
    EXPECT_THROW(swap_markup_records(page, unsaved, 1), core::IndexError);

    if (!c->is_postgresql()) {
        c->execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON page_diagram_links BEGIN SELECT RAISE(ABORT, 'refused'); END");
        c->commit();
        const QStringList rows = page_rows(s, c, 2);
        QList<MarkupBox> again = load_page_markup(page);
        MarkupBox other;
        other.x = 1, other.y = 1, other.w = 30, other.h = 30;
        // The unsaved box goes between the loaded ones, so slot 0 receives a box without a diagram
        // while its own link row has to be updated. That update is refused, and a placeholder id
        // from the attempt must not stay in the record.
        again.insert(1, other);
        EXPECT_THROW(swap_markup_records(page, again, 0), core::Error);
        EXPECT_EQ(page_rows(s, c, 2), rows);
        EXPECT_FALSE(again[0].dia_id.has_value()) << "no diagram id of the failed attempt stays";
        EXPECT_EQ(again[0].x, 1) << "the exchange stays on screen";
        c->execute("DROP TRIGGER refuse");
        c->commit();
    }
    c->close();
}

void check_editor_answer_link(const EditorShelf &s) {
    ConnectionPtr c = s.connect();
    const BoxShelf shelf = fill(s, c);
    const MarkupPage page{*c, s.config, shelf.book_id, 2};
    // Reads the columns directly, because read_answer_diagram() puts default values in place of
    // empty ones.
    const auto board = [&](qint64 dia) {
        const Row r = c->execute(QStringLiteral("SELECT board_part, w, h FROM %1 WHERE diagram_id = %2")
                                     .arg(t(s, "book_diagrams"))
                                     .arg(dia))
                          .fetchone()
                          .value();
        return QStringLiteral("%1 %2 %3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
    };
    const auto variant = [&](int link) {
        return c
            ->execute(
                QStringLiteral("SELECT n_var FROM %1 WHERE link_id = %2").arg(t(s, "page_diagram_links")).arg(link))
            .fetchone()
            .value()[0]
            .toInt();
    };

    const AnswerDiagram stored = read_answer_diagram(page, shelf.dia_c);
    EXPECT_EQ(stored.sgf, "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])");
    EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(stored.board_part).arg(stored.width).arg(stored.height), "full 19 19");
    // An empty diagram reads as the placeholder's board, a corner of 8 x 8.
    c->execute(QStringLiteral("UPDATE %1 SET sgf = '', board_part = NULL, w = 0, h = NULL WHERE diagram_id = %2")
                   .arg(t(s, "book_diagrams"))
                   .arg(shelf.dia_b));
    c->commit();
    const AnswerDiagram empty = read_answer_diagram(page, shelf.dia_b);
    EXPECT_EQ(empty.sgf, QString::fromLatin1(PLACEHOLDER_SGF));
    EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(empty.board_part).arg(empty.width).arg(empty.height), "corner 8 8");
    // Written as try and catch because the message is compared as well as the type.
    try {
        read_answer_diagram(page, 999);
        ADD_FAILURE() << "a missing diagram was read";
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), "Diagram #999 was not found");
    }
    // Reading may have left a transaction open on this connection; it is ended so that the writes
    // below start their own.
    if (c->in_transaction()) c->rollback();

    // Without an AnswerBoard only the link's variant is written.
    save_answer_link(page, 5, 3, shelf.dia_c, std::nullopt);
    EXPECT_EQ(variant(5), 3);
    EXPECT_EQ(board(shelf.dia_c), "full 19 19") << "the board untouched when it did not change";
    save_answer_link(page, 5, 2, shelf.dia_c, AnswerBoard{"half", 19, 6});
    EXPECT_EQ(variant(5), 2);
    EXPECT_EQ(board(shelf.dia_c), "half 19 6");
    // A missing link or diagram row refuses the whole write.
    EXPECT_THROW(save_answer_link(page, 77, 1, shelf.dia_c, AnswerBoard{"corner", 5, 5}), core::ValueError);
    // Link 5 exists here, so its variant could be written before diagram 999 turns out to be
    // missing. The variant still being 2 shows that the two updates stand or fall together.
    EXPECT_THROW(save_answer_link(page, 5, 1, 999, AnswerBoard{"corner", 5, 5}), core::ValueError);
    EXPECT_EQ(variant(5), 2);
    EXPECT_EQ(board(shelf.dia_c), "half 19 6");
    c->close();
}

} // namespace eklo::book::testing
