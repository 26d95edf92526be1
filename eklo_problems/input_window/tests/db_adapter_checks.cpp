/*
 * Runs the book database adapter through diagram records, slot reads, position counting, link
 * repointing and variant changes on whatever connection it is handed, so both database kinds must
 * give the same answers. Each check builds its own DatabaseAdapter over the caller's connection
 * and compares with a fixture bookshelf whose ids arrive in `ids`. Extra links are written by raw
 * SQL through helpers that commit at once; writes made through the adapter are committed by the
 * check itself. The checks leave changed rows behind and count on the fixture as first built, so
 * each needs a bookshelf of its own.
 */
#include "eklo_problems/input_window/tests/db_adapter_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_window/book_slot_list.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <gtest/gtest.h>

namespace eklo::problems::input_window::testing {

namespace {

// Raw statements take their table names from here to reach the fixture on either database.
// PostgreSQL gets the name qualified by `schema`; otherwise the bare name is used and `schema` is
// ignored, so it may be empty there.
QString table(const book::ConnectionPtr &c, const QString &schema, const char *name) {
    return c->is_postgresql() ? book::qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
}

// A missing row gives an empty string, which makes a comparison with an expected type fail instead
// of dereferencing nothing. The text is copied out before the commit that ends the read.
QString diagram_type(const book::ConnectionPtr &c, const QString &schema, qint64 id) {
    const auto row = c->execute("SELECT diagram_type FROM " + table(c, schema, "book_diagrams") +
                                    " WHERE diagram_id = ?",
                                {id})
                         .fetchone();
    const QString type = row ? (*row)[0].toString() : QString();
    c->commit();
    return type;
}

// A `diagram` of 0 is stored as NULL, which makes a link that shows no diagram. The same slot and
// variant may be inserted twice; the slot checks depend on that.
qint64 add_link(const book::ConnectionPtr &c, const QString &schema, qint64 page, qint64 diagram, int position,
                int variant) {
    const qint64 id = book::testing::insert_returning_key(
        c,
        "INSERT INTO " + table(c, schema, "page_diagram_links") +
            " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, ?)",
        {page, diagram ? QVariant(diagram) : QVariant(), position, variant}, "link_id");
    c->commit();
    return id;
}

} // namespace

void check_diagram_records(const book::ConnectionPtr &c, const QString &schema, const book::testing::FixtureIds &ids) {
    DatabaseAdapter db(c, schema);
    // ASSERT rather than EXPECT: without a repository the reads below throw, which would hide the
    // real cause.
    ASSERT_TRUE(db.is_new_schema);
    ASSERT_TRUE(db.repository);
    EXPECT_TRUE(db.check_diagram_exists(ids.diagram19));
    EXPECT_FALSE(db.check_diagram_exists(999999));
    // A diagram without SGF is still a record, with "" as its text and 0 as its symmetry. An
    // unknown id gives no value at all, so callers can tell the two apart.
    const auto placeholder = db.get_diagram(ids.diagram_no_sgf);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->name, "Placeholder");
    EXPECT_EQ(placeholder->sgf, "");
    EXPECT_EQ(placeholder->symmetry, 0);
    EXPECT_FALSE(db.get_diagram(999999));

    db.update_diagram(999999, "(;SZ[9])", 0, 9, 9); // no row: nothing happens
    // Saving real SGF over a markup placeholder makes it a real diagram; other types stay.
    c->run("UPDATE " + table(c, schema, "book_diagrams") + " SET diagram_type = ? WHERE diagram_id = ?",
           {"Markup_Placeholder", ids.diagram_no_sgf});
    c->commit();
    db.update_diagram(ids.diagram_no_sgf, "(;SZ[9]AB[aa])", std::nullopt, 9, 9);
    db.update_diagram(ids.diagram9, "(;SZ[9]AB[bb])", 1, 9, 9);
    db.commit();
    EXPECT_EQ(diagram_type(c, schema, ids.diagram_no_sgf), "manual");
    EXPECT_EQ(diagram_type(c, schema, ids.diagram9), "problem");
    const auto updated = db.get_diagram(ids.diagram_no_sgf);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->name, "Placeholder") << "the name is kept";
    EXPECT_EQ(updated->sgf, "(;SZ[9]AB[aa])");

    // The returned key has to be the new row's own id: reading by it must give back the name and
    // SGF just stored.
    const qint64 created = db.create_diagram(ids.book_en, "New one", "(;SZ[19])", 0, 19, 19);
    db.commit();
    const auto fresh = db.get_diagram(created);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name, "New one");
    EXPECT_EQ(fresh->sgf, "(;SZ[19])");
}

void check_slot_reads(const book::ConnectionPtr &c, const QString &schema, const book::testing::FixtureIds &ids) {
    DatabaseAdapter db(c, schema);
    ASSERT_TRUE(db.is_new_schema);
    // Page 1: position 1 shows the 19x19 diagram as variant 1, position 2 the 9x9 one (n_var empty).
    const auto b = db.get_existing_link(ids.book_en, 1, 1, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->link_id, ids.link_b);
    // The lookup with a variant is exact. The slot holds one link, variant 1, and asking for 0
    // finds nothing instead of falling back to that link.
    EXPECT_FALSE(db.get_existing_link(ids.book_en, 1, 1, 0));
    EXPECT_EQ(db.get_existing_link(ids.book_en, 1, 2, 0)->link_id, ids.link_a) << "an empty variant reads as 0";
    EXPECT_FALSE(db.get_existing_link(ids.book_en, 7, 1, 0)) << "no such page";
    EXPECT_FALSE(db.get_existing_link_for_slot(ids.book_en, 3, 1)) << "a page without links";

    // Variants 2, 0, 2 at one slot of page 3.
    for (int variant : {2, 0, 2}) add_link(c, schema, ids.page3, ids.diagram9, 4, variant);
    // Stored as 2, 0, 2 and expected as 0, 2: the variants come back sorted and without
    // duplicates.
    EXPECT_EQ(db.existing_variants_for_slot(ids.book_en, 3, 4), (QList<int>{0, 2}));
    EXPECT_TRUE(db.existing_variants_for_slot(ids.book_en, 9, 4).isEmpty());
    // Without a variant the lookup can answer only for a slot with at most one link; with three it
    // must throw instead of picking one. The exception is caught by hand because its text, naming
    // book, page and position, is compared too.
    try {
        db.get_existing_link_for_slot(ids.book_en, 3, 4);
        ADD_FAILURE() << "a slot of three links was guessed";
    } catch (const core::RuntimeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Multiple links exist for the same markup rectangle: book=%1, page=3, "
                                              "position=4")
                                   .arg(ids.book_en));
    }

    // The 9x9 diagram is shown at page 1 position 2 (variant 0), page 2 position 3 (variant 2) and
    // at page 3 position 4 (three links).
    add_link(c, schema, ids.page2, ids.diagram9, 3, 2);
    // The slot passed in, page 1 position 2, is left out. The page 2 link was added last yet comes
    // first, so the list goes by page; within page 3 the links stay in the order they were added,
    // 2, 0, 2, duplicate included.
    const QList<SlotRef> elsewhere = db.diagram_links_elsewhere(ids.book_en, ids.diagram9, 1, 2);
    EXPECT_EQ(elsewhere, (QList<SlotRef>{{2, 3, 2}, {3, 4, 2}, {3, 4, 0}, {3, 4, 2}}));
    EXPECT_TRUE(db.diagram_is_linked_elsewhere(ids.book_en, ids.diagram9, 1, 2));
    EXPECT_FALSE(db.diagram_is_linked_elsewhere(ids.book_en, ids.diagram19, 1, 1));
    EXPECT_FALSE(db.diagram_is_linked_elsewhere(ids.book_bare, ids.diagram9, 1, 2)) << "another book";
}

// The answer is the number of links on the page plus one, not the highest position plus one. Page
// 3 gets two links, both at position 5, and must give 3: not 6 from the position, and not 2 from
// counting distinct slots.
void check_next_free_position(const book::ConnectionPtr &c, const QString &schema,
                              const book::testing::FixtureIds &ids) {
    DatabaseAdapter db(c, schema);
    ASSERT_TRUE(db.is_new_schema);
    add_link(c, schema, ids.page3, 0, 5, 0);
    add_link(c, schema, ids.page3, 0, 5, 1);
    struct Case {
        const char *name;
        qint64 book;
        int page;
        int expected;
    };
    const Case cases[] = {
        {"two slots", ids.book_en, 1, 3},
        {"one slot", ids.book_en, 2, 2},
        {"every link of the page counts, empty ones and variants too", ids.book_en, 3, 3},
        {"a page the book lacks", ids.book_en, 9, 1},
        {"another book's pages do not count", ids.book_bare, 1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(db.next_free_position(k.book, k.page), k.expected);
    }
    EXPECT_FALSE(c->in_transaction()) << "the count leaves no transaction open";
}

// The repointing call takes book, page, diagram, position, variant, with the diagram between page
// and position. All are integers, so swapped arguments would still compile. It returns true when a
// link was changed, false when the slot has none, and throws when several links exist and the
// variant matches none.
void check_link_repointing(const book::ConnectionPtr &c, const QString &schema, const book::testing::FixtureIds &ids) {
    DatabaseAdapter db(c, schema);
    ASSERT_TRUE(db.is_new_schema);
    // The slot's only link has variant 1; asking for variant 0 corrects it instead of adding one.
    EXPECT_TRUE(db.replace_existing_link_diagram(ids.book_en, 1, ids.diagram9, 1, 0));
    db.commit();
    const auto b = db.get_existing_link_for_slot(ids.book_en, 1, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->link_id, ids.link_b);
    EXPECT_EQ(b->diagram_id, ids.diagram9);
    EXPECT_EQ(b->variation_number, 0);
    EXPECT_EQ(b->x0, 10) << "the rectangle stays";

    // Two links at page 1 position 2 (variants 0 and 1).
    const qint64 second = add_link(c, schema, ids.page1, ids.diagram19, 2, 1);
    // With two links in the slot the variant decides which one changes: 1 picks `second`, which
    // keeps its link id and moves from diagram19 to diagram9.
    EXPECT_TRUE(db.replace_existing_link_diagram(ids.book_en, 1, ids.diagram9, 2, 1));
    db.commit();
    EXPECT_EQ(db.get_existing_link(ids.book_en, 1, 2, 1)->link_id, second);
    EXPECT_EQ(db.get_existing_link(ids.book_en, 1, 2, 1)->diagram_id, ids.diagram9);
    // Variant 3 matches neither link. A single link would have had its variant corrected, as
    // above, but between two there is no telling which one is meant.
    EXPECT_THROW(db.replace_existing_link_diagram(ids.book_en, 1, ids.diagram9, 2, 3), core::RuntimeError);

    // No link at the slot: nothing is inserted.
    const auto count = [&] {
        // COUNT(*) yields a row even for an empty table, so the row is dereferenced without a
        // test.
        const auto row = c->execute("SELECT COUNT(*) FROM " + table(c, schema, "page_diagram_links")).fetchone();
        c->commit();
        return (*row)[0].toInt();
    };
    const int before = count();
    // Page 3 exists but has no links, page 8 is not in the book; both answer false and the row
    // count must stay the same.
    EXPECT_FALSE(db.replace_existing_link_diagram(ids.book_en, 3, ids.diagram9, 1, 0));
    EXPECT_FALSE(db.replace_existing_link_diagram(ids.book_en, 8, ids.diagram9, 1, 0));
    db.commit();
    EXPECT_EQ(count(), before);
}

void check_slot_list_and_variant_change(const book::ConnectionPtr &c, const QString &schema,
                                        const book::testing::FixtureIds &ids) {
    // A link without a diagram is not listed.
    add_link(c, schema, ids.page3, 0, 1, 0);
    const QList<BookSlotRow> rows = read_book_slot_rows(c, ids.book_en, schema);
    // Rows run by page and then position, each with variant, diagram id and diagram name. The link
    // with an empty n_var is listed as variant 0.
    EXPECT_EQ(rows, (QList<BookSlotRow>{{1, 1, 1, ids.diagram19, "Problem 1"},
                                        {1, 2, 0, ids.diagram9, "Problem 2"},
                                        {2, 1, 0, ids.diagram_no_sgf, "Placeholder"}}));
    EXPECT_FALSE(c->in_transaction());

    // Frames 1, 2 and 5: variant 3 is refused and the slot keeps its variant; 5 is written.
    DatabaseAdapter db(c, schema);
    db.update_diagram(ids.diagram19, "(;SZ[19](;B[aa]EKFR[1])(;B[bb]EKFR[2])(;B[cc]EKFR[5]))", 0, 19, 19);
    db.commit();
    try {
        // A variant is accepted when some EKFR carries that number, not when it lies in a range: 3
        // is refused although it falls between 1 and 5, and 5 is accepted although there are only
        // three frames.
        set_book_slot_variation(c, schema, ids.book_en, 1, 1, ids.diagram19, 3);
        ADD_FAILURE() << "variant 3 was written";
    } catch (const core::ValueError &e) {
        EXPECT_TRUE(e.message().contains("Available display frames: 1, 2, 5.")) << e.message().toStdString();
    }
    EXPECT_FALSE(c->in_transaction()) << "the refused change is rolled back";
    EXPECT_EQ(db.get_existing_link_for_slot(ids.book_en, 1, 1)->variation_number, 1);
    set_book_slot_variation(c, schema, ids.book_en, 1, 1, ids.diagram19, 5);
    EXPECT_EQ(db.get_existing_link_for_slot(ids.book_en, 1, 1)->variation_number, 5);
    // The list is stale: the slot now shows another diagram than the row says.
    EXPECT_THROW(set_book_slot_variation(c, schema, ids.book_en, 1, 1, ids.diagram9, 0), core::RuntimeError);
    // Nothing is linked at page 6. A slot that has gone is reported with the same error type as
    // one whose diagram changed, apart from the ValueError for an unavailable frame.
    EXPECT_THROW(set_book_slot_variation(c, schema, ids.book_en, 6, 1, ids.diagram9, 0), core::RuntimeError);
}

} // namespace eklo::problems::input_window::testing
