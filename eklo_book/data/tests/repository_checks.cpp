/*
 * Runs a BooksRepository against the fixture's rows and asserts what it reads back, with a single
 * question about the back end. Writes are confirmed through a second repository that the factory
 * builds on another connection, where uncommitted data would not show. The checks share one
 * database and leave changes behind: added diagrams and books, a range on a link, a renamed
 * diagram. So their order matters: check_books_catalogue expects exactly two books and has to run
 * before check_new_book, and check_batch_mode needs the fixture's diagram name still in place.
 */
#include "eklo_book/data/tests/repository_checks.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace core = eklo::core;

// Counts the books first and compares with that baseline, so the check holds however many books
// are already there.
void check_new_book(BooksRepository &repo, const ConnectionPtr &other, const RepositoryFactory &factory) {
    const qint64 before = repo.get_all_books().size();
    const qint64 id = repo.add_book({"Трактат о го", "RU", "/books/новая книга.pdf", "s3cret"});
    // The second book covers the empty inputs: its missing language is read back as "en" and its
    // missing password as null. The first covers letter case, as "RU" comes back as "ru".
    const qint64 open = repo.add_book({"Open", "", "/books/open.pdf", std::nullopt});
    EXPECT_NE(id, open);
    auto seen = factory(other);
    const auto books = seen->get_all_books("ru");
    // The Russian catalogue still counts both new books, though one is English: the argument
    // chooses the texts and does not filter the list.
    ASSERT_EQ(books.size(), before + 2) << "committed";
    const auto mine = seen->get_book_by_id(id);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value("book_name").toString(), QString("Трактат о го")) << "its title in its own language";
    EXPECT_EQ(mine->value("primary_language").toString(), QString("ru"));
    EXPECT_EQ(mine->value("pdf_path").toString(), QString("/books/новая книга.pdf"));
    EXPECT_EQ(mine->value("password").toString(), QString("s3cret"));
    const auto plain = seen->get_book_by_id(open);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->value("primary_language").toString(), QString("en"));
    EXPECT_TRUE(plain->value("password").isNull()) << "no password is stored as none, not as an empty text";
    // Only reads went through `other`, so the rollback loses nothing.
    if (other->is_postgresql()) other->rollback();
}

void check_books_catalogue(BooksRepository &repo, const FixtureIds &ids) {
    const auto en = repo.get_all_books("en");
    ASSERT_EQ(en.size(), 2);
    EXPECT_EQ(en[0].value("book_id").toLongLong(), ids.book_en);
    EXPECT_EQ(en[0].value("book_name").toString(), QString("Life and Death"));
    EXPECT_EQ(en[0].value("author").toString(), QString("Go Seigen"));
    EXPECT_EQ(en[0].value("publisher").toString(), QString("Go Press"));
    EXPECT_EQ(en[0].value("year").toInt(), 1999);
    EXPECT_EQ(en[0].value("isbn").toString(), QString("978-0"));
    EXPECT_EQ(en[0].value("pdf_path").toString(), QString("/books/ld.pdf"));
    // Asks only that the key is present; the value may be anything, null included.
    EXPECT_TRUE(en[0].contains("password"));
    // No translation at all: the book's own name is empty here, so the placeholders.
    EXPECT_EQ(en[1].value("book_name").toString(), QString("No Title"));
    EXPECT_EQ(en[1].value("author").toString(), QString("Unknown"));
    EXPECT_EQ(en[1].value("primary_language").toString(), QString("en"));

    // The fallback to another language works by row and not by field. A Russian row exists, so its
    // missing author becomes the placeholder and not the English "Go Seigen"; only German, with no
    // row at all, falls back to the English title.
    const auto ru = repo.get_all_books("ru");
    EXPECT_EQ(ru[0].value("book_name").toString(), QString("Жизнь и смерть"));
    EXPECT_EQ(ru[0].value("author").toString(), QString("Unknown")); // the Russian row has no author
    const auto de = repo.get_all_books("de");                        // no German row: the primary language's
    EXPECT_EQ(de[0].value("book_name").toString(), QString("Life and Death"));

    const auto one = repo.get_book_by_id(ids.book_en);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value("book_name").toString(), QString("Life and Death"));
    // An unknown id gives an empty optional, not an exception.
    EXPECT_FALSE(repo.get_book_by_id(999999).has_value());
}

// Reads a fixture diagram, then adds one, reads it back, changes it and reads it again. The added
// diagram stays in the database.
void check_diagram_round_trip(BooksRepository &repo, const FixtureIds &ids) {
    const auto d = repo.get_diagram_by_id(ids.diagram9);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dia_id, ids.diagram9);
    EXPECT_EQ(d->book_id, ids.book_en);
    EXPECT_EQ(d->diagram_name, QString("Problem 2"));
    EXPECT_EQ(d->sgf, QString(SGF_9));
    EXPECT_EQ(d->board_part, QString("Bottom Left"));
    EXPECT_EQ(d->width, 9);
    EXPECT_EQ(d->height, 9);
    EXPECT_FALSE(repo.get_diagram_by_id(999999).has_value());

    Diagram fresh;
    fresh.book_id = ids.book_en;
    fresh.diagram_name = "New";
    fresh.sgf = "(;SZ[13])";
    fresh.board_part = "corner";
    fresh.symmetry = 2;
    fresh.width = 13;
    fresh.height = 13;
    const qint64 id = repo.add_diagram(fresh);
    // An id above that of an existing diagram shows that the insert made a new row and did not
    // hand back an old one.
    EXPECT_GT(id, ids.diagram_no_sgf);
    // The id exists only after the insert, so it is copied in here: the comparison needs it, and
    // so does the update to find its row.
    fresh.dia_id = id;
    EXPECT_EQ(repo.get_diagram_by_id(id), fresh);
    fresh.sgf = "(;SZ[13]AB[aa])";
    // Clearing a field that was stored as 2 shows that an update writes the empty value too, and
    // does not skip it.
    fresh.symmetry.reset();
    repo.update_diagram(fresh);
    EXPECT_EQ(repo.get_diagram_by_id(id), fresh);
}

void check_pages_and_links(BooksRepository &repo, const FixtureIds &ids) {
    const auto pages = repo.get_pages_by_book(ids.book_en);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], (Page{ids.page1, ids.book_en, 1}));
    EXPECT_EQ(pages[1], (Page{ids.page2, ids.book_en, 2}));
    EXPECT_EQ(pages[2], (Page{ids.page3, ids.book_en, 3}));

    // check_link_update relies on this order as well: it takes the link at index 1 as the one on
    // the 9x9 diagram.
    const auto links = repo.get_page_diagram_links(ids.page1);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].link_id, ids.link_b); // position 1 first
    EXPECT_EQ(links[0].variation_number, 1);
    EXPECT_EQ(links[0].y0, 20);
    EXPECT_EQ(links[1].link_id, ids.link_a);
    EXPECT_EQ(links[1].variation_number, 0); // NULL n_var
    EXPECT_EQ(links[1].diagram_id, ids.diagram9);
    EXPECT_FALSE(links[1].col_from.has_value());
    EXPECT_FALSE(links[1].is_arbitrary);
    // A page without links gives an empty list, not an error.
    EXPECT_TRUE(repo.get_page_diagram_links(ids.page3).isEmpty());
}

// Stores one valid range, then tries four updates that must be refused: no SGF, no diagram, a
// range wider than the board and an unknown link.
void check_link_update(BooksRepository &repo, const FixtureIds &ids, const ConnectionPtr &other,
                       const RepositoryFactory &factory) {
    auto link = repo.get_page_diagram_links(ids.page1).at(1);
    // Columns 1 to 9 use the full width of the 9x9 board, which makes 10 the first value that has
    // to be refused further down.
    link.col_from = 1;
    link.col_to = 9;
    link.row_from = 1;
    link.row_to = 5;
    link.variation_number = 3;
    link.x1 = 222;
    repo.update_page_diagram_link(link);
    // With commits left on, the update ends its own transaction.
    EXPECT_FALSE(repo.connection()->in_transaction());
    // The repository made here lives only until the end of the statement; `seen` is a copy and
    // stays valid after it and after the rollback.
    auto seen = factory(other)->get_page_diagram_links(ids.page1).at(1);
    other->rollback();
    EXPECT_EQ(seen, link);

    // A range on a diagram without SGF, or without a diagram, is refused and nothing changes.
    auto orphan = repo.get_page_diagram_links(ids.page2).at(0);
    orphan.col_from = 1;
    orphan.col_to = 5;
    orphan.row_from = 1;
    orphan.row_to = 5;
    for (const std::optional<qint64> diagram : {std::optional<qint64>(ids.diagram_no_sgf), std::optional<qint64>()}) {
        orphan.diagram_id = diagram;
        try {
            repo.update_page_diagram_link(orphan);
            ADD_FAILURE() << "range stored without an SGF";
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), QString("A diagram SGF is required for board ranges"));
        }
        // A refusal must also end the transaction, or later statements would run inside it.
        EXPECT_FALSE(repo.connection()->in_transaction());
    }
    EXPECT_FALSE(repo.get_page_diagram_links(ids.page2).at(0).col_from.has_value());

    // The range must fit the diagram's board (9x9 here).
    auto too_wide = link;
    too_wide.col_to = 10;
    EXPECT_THROW(repo.update_page_diagram_link(too_wide), core::ValueError);
    EXPECT_EQ(repo.get_page_diagram_links(ids.page1).at(1).col_to, 9);

    // The copy keeps the valid range, so the unknown id is the only reason left for a refusal.
    PageDiagramLink missing = link;
    missing.link_id = 999999;
    EXPECT_THROW(repo.update_page_diagram_link(missing), core::KeyError);
}

// With commits off, writes gather in one transaction that the caller ends: first by a rollback,
// which must undo the update and the insert together, then by a commit.
void check_batch_mode(BooksRepository &repo, const FixtureIds &ids, const ConnectionPtr &other,
                      const RepositoryFactory &factory) {
    repo.set_commit_writes(false);
    Diagram d = *repo.get_diagram_by_id(ids.diagram19);
    d.diagram_name = "renamed in a batch";
    repo.update_diagram(d);
    Diagram extra = d;
    // Without an id the copy goes in as a new diagram beside the one it was taken from.
    extra.dia_id.reset();
    const qint64 extra_id = repo.add_diagram(extra);
    EXPECT_TRUE(repo.connection()->in_transaction());
    // The same connection sees its own uncommitted change, so this read proves nothing about a
    // commit.
    EXPECT_EQ(repo.get_diagram_by_id(ids.diagram19)->diagram_name, QString("renamed in a batch"));
    repo.connection()->rollback();
    EXPECT_EQ(repo.get_diagram_by_id(ids.diagram19)->diagram_name, QString("Problem 1"));
    EXPECT_FALSE(repo.get_diagram_by_id(extra_id).has_value());
    repo.update_diagram(d);
    repo.connection()->commit();
    EXPECT_EQ(factory(other)->get_diagram_by_id(ids.diagram19)->diagram_name, QString("renamed in a batch"));
    other->rollback();
    // Commits are switched back on for the checks that follow on the same repository;
    // check_new_book looks for its books through another connection.
    repo.set_commit_writes(true);
}

} // namespace eklo::book::testing
