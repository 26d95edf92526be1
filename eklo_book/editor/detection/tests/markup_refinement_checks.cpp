/*
 * Runs the refinement engine's page listing, apply, delete and undo against a real bookshelf
 * database and compares the rows before and after. fill_refinement_shelf creates the schema and
 * stores the ids in the shelf, so it comes before every check. A check works on the engine through
 * the connection of one RefinementStore and reads the outcome through connections opened
 * separately, so that it sees what was committed. The apply check ends with links a and b edited,
 * so the other checks need a freshly filled shelf and cannot follow it on the same one.
 */
#include "eklo_book/editor/detection/tests/markup_refinement_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

QString T(const RefinementShelf &s, const char *name) { return _dgr_table_name(s.config, QString::fromLatin1(name)); }

// PostgreSQL gives the new id back through RETURNING, the other database through lastrowid, so key
// has to name the integer primary key of the table in sql. The caller commits.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return c->execute(sql, values).lastrowid().toLongLong();
}

RefinementStore store(const RefinementShelf &s) { return {s.connect(), s.config, s.book_id}; }

// link id, position, n_var, box, board range of every link of the book, by page then link id.
QStringList links(const RefinementShelf &s) {
    // The order by page and link id gives each link a fixed index. After filling it is 0 for c, 1
    // for a, 2 for b and 3 for the link without a box, and a link added later on page 1 follows as
    // 4. The checks below rely on these indexes.
    ConnectionPtr c = s.connect();
    QStringList out;
    for (const Row &r : c->execute("SELECT p.page_number, l.link_id, l.position_on_page, l.n_var, l.x0, l.y0, l.x1, "
                                   "l.y1, l.col_from, l.row_to, l.diagram_id FROM " +
                                   T(s, "page_diagram_links") + " l JOIN " + T(s, "book_pages") +
                                   " p ON p.page_id = l.page_id ORDER BY p.page_number, l.link_id")
                            .fetchall()) {
        QStringList cells;
        // NULL becomes "-" so that an unset box or board range differs from 0. Link c as filled
        // reads "1 <link id> 1 0 400 10 500 110 - - <diagram id>".
        for (int i = 0; i < 11; ++i) cells.append(r[i].isNull() ? QStringLiteral("-") : r[i].toString());
        out.append(cells.join(u' '));
    }
    c->close();
    return out;
}

// Meant for queries that give exactly one row, such as COUNT(*), since the first row is read
// without a test.
int scalar(const RefinementShelf &s, const QString &sql) {
    ConnectionPtr c = s.connect();
    const int n = c->execute(sql).fetchone().value()[0].toInt();
    c->close();
    return n;
}

// stored is the box the preview claims to have seen. The engine compares it with the row, so a
// test provokes a refusal by passing another box here or by changing the row afterwards.
PreviewItem stored_item(qint64 link, int page, WholeBox stored, WholeBox proposed) {
    PreviewItem item;
    item.link_id = link;
    item.page = page;
    item.stored = stored;
    item.proposed = proposed;
    item.changed = stored != proposed;
    item.kind = QStringLiteral("existing");
    return item;
}

// The link id is text, not a number, because no row exists yet, and stored is left unset.
PreviewItem new_item(const QString &id, int page, WholeBox box, const QString &kind = QStringLiteral("missing")) {
    PreviewItem item;
    item.link_id = id;
    item.page = page;
    item.proposed = box;
    item.changed = true;
    item.kind = kind;
    return item;
}

// An empty result means that nothing was thrown, so comparing with the expected text also fails
// when the engine accepts the batch.
QString message(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Three boxes of 100 by 100 in one row with gaps of 90 and 100, so none overlaps another and the
// reading order is a, b, c.
const WholeBox A{10, 10, 110, 110}, B{200, 10, 300, 110}, C{400, 10, 500, 110};

} // namespace

// connect and config must be set by the caller; the ids are filled in here.
void fill_refinement_shelf(RefinementShelf &s) {
    ConnectionPtr c = s.connect();
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    s.book_id = insert(c, "INSERT INTO " + T(s, "books") + " (book_name) VALUES ('Book')", {}, "book_id");
    s.page1 = insert(c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, 1)", {s.book_id},
                     "page_id");
    insert(c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, 2)", {s.book_id}, "page_id");
    // The type differs from the placeholder type, so a later query by 'markup_placeholder' finds
    // only rows made by the engine.
    const auto diagram = [&](const QString &name) {
        return insert(c,
                      "INSERT INTO " + T(s, "book_diagrams") +
                          " (book_id, sgf, dia_name, diagram_type) VALUES (?, '(;SZ[19]AB[aa])', ?, 'recognized_sgf')",
                      {s.book_id, name}, "diagram_id");
    };
    const auto link = [&](qint64 dia, int position, int n_var, const WholeBox &b) {
        return insert(
            c,
            "INSERT INTO " + T(s, "page_diagram_links") +
                " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {s.page1, dia, position, n_var, b[0], b[1], b[2], b[3]}, "link_id");
    };
    s.diagram_b = diagram("b");
    // Stored out of reading order on purpose: c first, a with no position.
    s.link_c = link(diagram("c"), 1, 0, C);
    // Position 0 stands for no position. Link ids rise in the order c, a, b, while positions are
    // 1, 0 and 3, so neither order matches the reading order.
    s.link_a = link(diagram("a"), 0, 0, A);
    s.link_b = link(s.diagram_b, 3, 2, B);
    // Gives b values beyond its box, so that the undo of a deletion has a board range and a flag
    // to bring back.
    c->execute("UPDATE " + T(s, "page_diagram_links") +
                   " SET col_from = 3, col_to = 9, row_from = 1, row_to = 7, is_arbitrary = ? WHERE link_id = ?",
               {true, s.link_b});
    c->execute("INSERT INTO " + T(s, "page_diagram_links") +
                   " (page_id, diagram_id, position_on_page) VALUES (?, ?, 4)",
               {s.page1, s.diagram_b}); // a link without a box
    // The checks read through other connections, which see these rows only once they are
    // committed.
    c->commit();
    c->close();
}

void check_pages_and_rows(const RefinementShelf &s) {
    const RefinementStore st = store(s);
    // The range 0 to 9 is held to the pages 1 to 3 given by the last number. Page 2 has no links
    // and is left out.
    EXPECT_EQ(markup_refinement_pages(st, 0, 9, 3), QList<int>{1});
    EXPECT_EQ(markup_refinement_pages(st, 2, 9, 3), QList<int>());
    // With unmarked pages included, page 3 is listed although book_pages has no row for it.
    EXPECT_EQ(markup_refinement_pages(st, 0, 9, 3, true), QList<int>({1, 2, 3}));
    // A page count of 0 leaves no page, even with unmarked pages included.
    EXPECT_EQ(markup_refinement_pages(st, 1, 9, 0, true), QList<int>());
    const QList<StoredRow> rows = markup_refinement_rows(st, 1);
    // Four links are stored on the page, but the one without a box is not listed.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].link_id, s.link_a);
    EXPECT_EQ(rows[0].position, 1); // position 0 reads as its place in the list
    EXPECT_EQ(rows[1].link_id, s.link_c);
    EXPECT_EQ(rows[2].position, 3);
    EXPECT_EQ(rows[2].stored, point_box(B));
    st.connection->close();
}

void check_apply_is_optimistic_and_undone(const RefinementShelf &s) {
    MarkupUndoHistory history;
    const QStringList before = links(s);
    const RefinementStore st = store(s);
    EXPECT_EQ(apply_markup_refinement(st, {}, history), 0);
    EXPECT_EQ(apply_markup_refinement(st, {stored_item(s.link_a, 1, A, {12, 12, 108, 108})}, history), 1);
    ASSERT_EQ(history.size(), 1);
    // Moving a stored box does not renumber the page, so the batch keeps no earlier positions.
    EXPECT_TRUE(history[0].positions_before.isEmpty());

    // Another connection moves link b after the preview: the whole apply is refused.
    {
        ConnectionPtr other = s.connect();
        // The preview below still claims x0 = 200 for b, so the row no longer matches it.
        other->execute("UPDATE " + T(s, "page_diagram_links") + " SET x0 = 205 WHERE link_id = ?", {s.link_b});
        other->commit();
        other->close();
    }
    // Taken after both the applied change to a and the foreign edit of b, so it is the state the
    // refused batch must leave.
    const QStringList moved = links(s);
    EXPECT_EQ(message([&] {
                  // The valid change to c stands before the stale one to b, which shows that a
                  // refusal also holds back the items ahead of it.
                  apply_markup_refinement(st,
                                          {stored_item(s.link_c, 1, C, {402, 12, 498, 108}),
                                           stored_item(s.link_b, 1, B, {202, 12, 298, 108})},
                                          history);
              }),
              QStringLiteral("Diagram link %1 changed after preview; reload the page.").arg(s.link_b));
    EXPECT_EQ(links(s), moved); // link c unchanged too
    EXPECT_EQ(history.size(), 1);

    // The pair is the number of restored boxes and their page. Only links of the batch are
    // compared and restored, so the foreign edit of b neither stops the undo nor is lost.
    EXPECT_EQ(undo_markup_refinement(st, history), std::make_pair(1, std::optional<int>(1)));
    EXPECT_TRUE(history.isEmpty());
    EXPECT_EQ(undo_markup_refinement(st, history), std::make_pair(0, std::optional<int>()));
    const QStringList undone = links(s); // a as before, b with the edit made elsewhere
    EXPECT_EQ(undone[1], before[1]);
    EXPECT_EQ(undone[2], moved[2]);
    EXPECT_NE(moved[2], before[2]);

    // Undo after the link was edited elsewhere stops, changes nothing and keeps the batch.
    apply_markup_refinement(st, {stored_item(s.link_a, 1, A, {12, 12, 108, 108})}, history);
    {
        ConnectionPtr other = s.connect();
        // The batch wrote y1 = 108. With 100 in the row, undo would overwrite someone else's edit,
        // so it has to stop.
        other->execute("UPDATE " + T(s, "page_diagram_links") + " SET y1 = 100 WHERE link_id = ?", {s.link_a});
        other->commit();
        other->close();
    }
    const QStringList edited = links(s);
    EXPECT_EQ(message([&] { undo_markup_refinement(st, history); }),
              QStringLiteral("Diagram link %1 changed after refinement; undo stopped.").arg(s.link_a));
    EXPECT_EQ(links(s), edited);
    EXPECT_EQ(history.size(), 1);
    st.connection->close();
}

void check_new_boxes_splits_and_undo(const RefinementShelf &s) {
    MarkupUndoHistory history;
    const QStringList before = links(s);
    const int diagrams = scalar(s, "SELECT COUNT(*) FROM " + T(s, "book_diagrams"));
    const RefinementStore st = store(s);
    // Link a is split in two: its first box is written into it, the second gets a placeholder.
    PreviewItem first = stored_item(s.link_a, 1, A, {10, 10, 60, 110});
    first.kind = QStringLiteral("split_existing");
    PreviewItem second = new_item(QStringLiteral("split:1:%1:2").arg(s.link_a), 1, {62, 10, 110, 110},
                                  QStringLiteral("split_missing"));
    second.position = 2;
    EXPECT_EQ(apply_markup_refinement(st, {first, second}, history), 2);
    const QStringList split = links(s);
    ASSERT_EQ(split.size(), 5);
    // Renumbered in reading order: a, the new box, b, c; the boxless link last.
    EXPECT_TRUE(split[0].startsWith(QStringLiteral("1 %1 4 ").arg(s.link_c))) << split[0].toStdString();
    EXPECT_TRUE(split[1].startsWith(QStringLiteral("1 %1 1 0 10 10 60 110").arg(s.link_a))) << split[1].toStdString();
    EXPECT_TRUE(split[2].startsWith(QStringLiteral("1 %1 3 2 200").arg(s.link_b))) << split[2].toStdString();
    EXPECT_TRUE(split[3].contains(" 5 0 - - - - - - ")) << split[3].toStdString();
    EXPECT_TRUE(split[4].contains(" 2 0 62 10 110 110 - - ")) << split[4].toStdString();
    ConnectionPtr c = s.connect();
    const Row placeholder = c->execute("SELECT dia_name, w, h, sgf, diagram_type, base_language, board_part FROM " +
                                       T(s, "book_diagrams") + " WHERE diagram_type = 'markup_placeholder'")
                                .fetchone()
                                .value();
    c->close();
    EXPECT_EQ(placeholder[0].toString(), "Markup p1 #2");
    // The size comes from the box: 110 - 62 = 48 wide and 110 - 10 = 100 high.
    EXPECT_EQ(placeholder[1].toInt(), 48);
    EXPECT_EQ(placeholder[2].toInt(), 100);
    EXPECT_EQ(placeholder[3].toString(), "(;GM[1]FF[4]SZ[19])");
    EXPECT_EQ(placeholder[5].toString(), "en");
    EXPECT_EQ(placeholder[6].toString(), "arbitrary");

    // The same new box again writes nothing; one that overlaps a link now refuses the whole batch.
    EXPECT_EQ(apply_markup_refinement(st, {second}, history), 0);
    EXPECT_EQ(history.size(), 1);
    EXPECT_EQ(message([&] {
                  apply_markup_refinement(st,
                                          {stored_item(s.link_c, 1, C, {402, 12, 498, 108}),
                                           new_item("missing:1:1", 1, {205, 12, 305, 112})},
                                          history);
              }),
              "A diagram now overlaps this NEW proposal; reload the page before accepting it.");
    EXPECT_EQ(links(s), split);
    EXPECT_EQ(message([&] {
                  apply_markup_refinement(st, {new_item("m", 1, A), new_item("n", 2, A)}, history);
              }),
              "Missing diagram proposals must be accepted one page at a time.");

    // Undo: the stored box, no new link or placeholder, every position as it was.
    EXPECT_EQ(undo_markup_refinement(st, history), std::make_pair(2, std::optional<int>(1)));
    EXPECT_EQ(links(s), before);
    EXPECT_EQ(scalar(s, "SELECT COUNT(*) FROM " + T(s, "book_diagrams")), diagrams);

    // A new box on page 3 creates the page row; its undo removes the row again.
    const int pages = scalar(s, "SELECT COUNT(*) FROM " + T(s, "book_pages"));
    EXPECT_EQ(apply_markup_refinement(st, {new_item("missing:3:1", 3, {10, 10, 90, 90})}, history), 1);
    // The batch remembers that it made the page row, which tells undo to remove that row and not
    // only the link.
    EXPECT_TRUE(history.last().page_created);
    EXPECT_EQ(scalar(s, "SELECT COUNT(*) FROM " + T(s, "book_pages")), pages + 1);
    EXPECT_EQ(undo_markup_refinement(st, history), std::make_pair(1, std::optional<int>(3)));
    EXPECT_EQ(scalar(s, "SELECT COUNT(*) FROM " + T(s, "book_pages")), pages);
    st.connection->close();
}

void check_delete_and_undo(const RefinementShelf &s) {
    MarkupUndoHistory history;
    const QStringList before = links(s);
    const RefinementStore st = store(s);
    // A proposal that was never stored has no row to delete, so it counts as 0.
    EXPECT_EQ(delete_markup_refinement_items(st, {new_item("missing:1:1", 1, A)}, history), 0);
    EXPECT_EQ(message([&] {
                  delete_markup_refinement_items(st, {stored_item(s.link_a, 1, A, A), stored_item(s.link_b, 2, B, B)},
                                                 history);
              }),
              "Diagram links must be deleted one page at a time.");
    EXPECT_EQ(message([&] {
                  // The claimed box is not the one in the row, so deletion refuses just as apply
                  // does.
                  delete_markup_refinement_items(st, {stored_item(s.link_b, 1, {1, 1, 2, 2}, B)}, history);
              }),
              QStringLiteral("Diagram link %1 changed after preview; reload the page.").arg(s.link_b));
    EXPECT_EQ(delete_markup_refinement_items(st, {stored_item(s.link_b, 1, B, B)}, history), 1);
    const QStringList after = links(s);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(scalar(s, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE diagram_id = %2")
                            .arg(T(s, "book_diagrams"))
                            .arg(s.diagram_b)),
              1); // the diagram row stays
    EXPECT_EQ(undo_markup_refinement(st, history), std::make_pair(1, std::optional<int>(1)));
    EXPECT_EQ(links(s), before); // same id, position, variation, box and board range
    ConnectionPtr c = s.connect();
    // links() does not read this column, so the flag is checked on its own.
    EXPECT_TRUE(c->execute("SELECT is_arbitrary FROM " + T(s, "page_diagram_links") + " WHERE link_id = ?", {s.link_b})
                    .fetchone()
                    .value()[0]
                    .toBool());
    c->close();
    st.connection->close();
}

} // namespace eklo::book::testing
