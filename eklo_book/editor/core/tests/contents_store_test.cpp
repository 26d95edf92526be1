/*
 * Covers the contents tree of a book: how a row finds its parent from its level, how entries are
 * loaded with a title and a usable level, and how levels are changed. shelf() makes a small SQLite
 * book with gaps in pages, levels and titles. The level change relies on what the caller was
 * shown, so its test uses a second connection to alter an entry in between.
 */
#include "eklo_book/editor/core/contents_store.h"
#include "eklo_book/editor/core/toc_hierarchy.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace cs = eklo::book::editor::contents_store;
namespace fx = eklo::book::testing;

namespace {

TEST(ContentsTree, ParentsFollowLevelsAndMaySkipSome) {
    // (level, expected parent) in order; row i is named by its index, -1 is the top.
    const struct { int level, parent; } rows[] = {{1, -1}, {3, 0}, {2, 0}, {3, 2}, {1, -1}, {1, -1}, {6, 5}, {2, 5}};
    std::map<int, int> parents;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        // Row 6, at level 6, belongs to row 5 and not to row 3, which was stored at level 3 in an
        // earlier branch. The test only adds to the map, so parent_for_level itself must forget
        // rows as deep as the current one or deeper.
        EXPECT_EQ(eklo::book::editor::toc_hierarchy::parent_for_level(parents, rows[i].level, -1), rows[i].parent) << i;
        parents[rows[i].level] = i;
    }
}

// A null primary stores NULL, a book without a primary language.
ConnectionPtr shelf(const QString &path, const char *primary) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name, pdf_path, primary_language) VALUES (5, 'b', 'b.pdf', ?)",
               {primary ? QVariant(primary) : QVariant()});
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, 5, 1), (2, 5, 5, 3), "
               "(3, 5, 9, 2), (4, 5, NULL, 0)");
    // Entry 4 gets no title in any language, and entry 3 has its usable one in Ukrainian.
    c->execute(QString::fromUtf8("INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', "
                                 "'Один'), (2, 'ru', 'Два'), (3, 'uk', 'Три'), (3, 'ru', '')"));
    c->commit();
    return c;
}

TEST(ContentsStore, TheContentsLanguageAndTheTitlesShown) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = shelf(home.path("a.sqlite"), "en");
    EXPECT_EQ(cs::resolve_content_language(*c, {}, 5), "ru"); // no English title: the most titled
    QStringList shown;
    for (const cs::ContentEntry &e : cs::load_contents(*c, {}, 5, "ru"))
        shown << QStringLiteral("%1 p%2 L%3 %4")
                     .arg(e.content_id)
                     .arg(e.page ? QString::number(*e.page) : QStringLiteral("-"))
                     .arg(e.level)
                     .arg(e.title);
    // The entry without a page comes first, then the pages in order. Level 0 is shown as 1, a
    // missing title as "Unnamed", and entry 3 borrows its Ukrainian title because Russian has none
    // to show.
    EXPECT_EQ(shown, QStringList({QString::fromUtf8("4 p- L1 Unnamed"), QString::fromUtf8("1 p5 L1 Один"),
                                  QString::fromUtf8("2 p5 L3 Два"), QString::fromUtf8("3 p9 L2 Три")}));
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (3, 'en', 'Three')");
    c->commit();
    // A single English title is enough for the primary language to win over the more numerous
    // Russian ones.
    EXPECT_EQ(cs::resolve_content_language(*c, {}, 5), "en");
    // Index 1 is entry 1, which has no English title and falls back to its Russian one.
    EXPECT_EQ(cs::load_contents(*c, {}, 5, "en")[1].title, QString::fromUtf8("Один"));
    c->close();
    ConnectionPtr d = shelf(home.path("b.sqlite"), nullptr);
    d->execute("DELETE FROM content_translations");
    d->commit();
    // With neither a primary language nor a title to go by, the answer is en.
    EXPECT_EQ(cs::resolve_content_language(*d, {}, 5), "en");
    d->close();
}

TEST(ContentsStore, DamagedPagesAndLevelsReadWithoutFailing) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = shelf(home.path("a.sqlite"), "ru");
    c->execute("DELETE FROM book_contents");
    // A SQLite column keeps whatever was written into it.
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, ' 12 ', 2), (2, 5, "
               "'7.5', 0), (3, 5, 'x', -2), (4, 5, 3, '3a')");
    c->commit();
    QStringList shown;
    for (const cs::ContentEntry &e : cs::load_contents(*c, {}, 5, "ru"))
        shown << QStringLiteral("%1 p%2 L%3")
                     .arg(e.content_id)
                     .arg(e.page ? QString::number(*e.page) : QStringLiteral("-"))
                     .arg(e.level);
    // Sorted as text, so this test does not depend on the order in which entries are loaded.
    shown.sort();
    // A page has to be a whole number: ' 12 ' reads as 12, while '7.5' and 'x' count as no page.
    // Level 0 and the unreadable '3a' become 1, but -2 is passed on as it is.
    EXPECT_EQ(shown, QStringList({"1 p12 L2", "2 p- L1", "3 p- L-2", "4 p3 L1"}));
    // A level below 1 makes its entry a top row, whatever came before.
    std::map<int, int> parents{{1, 10}, {2, 11}};
    EXPECT_EQ(eklo::book::editor::toc_hierarchy::parent_for_level(parents, -2, -1), -1);
    c->close();
}

TEST(ContentsStore, LevelsChangeOnlyWhenNoEntryChangedSinceLoading) {
    fx::TemporaryDataHome home;
    const QString path = home.path("a.sqlite");
    ConnectionPtr c = shelf(path, "ru");
    // Pairs of entry id and the level shown for it. Entry 4 is stored with 0 but shown as 1, and
    // entry 3 is not part of the change.
    const QList<cs::ShownLevel> shown = {{1, 1}, {2, 3}, {4, 1}};
    ConnectionPtr other = Connection::open_sqlite(path);
    other->execute("UPDATE book_contents SET level = 4 WHERE content_id = 2");
    other->commit();
    try {
        cs::set_levels(*c, {}, 5, shown, 2);
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Contents changed since loading. Refresh and try again.");
    }
    // Reads through the second connection, so it sees committed levels only. The rollback ends
    // that read, so that no open transaction stands in the way of the next write.
    const auto levels = [&] {
        QList<int> out;
        for (const Row &r : other->execute("SELECT level FROM book_contents ORDER BY content_id").fetchall())
            out << r[0].toInt();
        other->rollback();
        return out;
    };
    EXPECT_EQ(levels(), QList<int>({1, 4, 2, 0})) << "none of the three changed";
    cs::set_levels(*c, {}, 5, {{1, 1}, {2, 4}, {4, 1}}, 2); // the level shown 1 of an empty level
    EXPECT_EQ(levels(), QList<int>({2, 2, 2, 2}));
    // The level shown for entry 1 is up to date, so it is the new level 7 alone that stops this
    // change, and it does so without an exception.
    cs::set_levels(*c, {}, 5, {{1, 2}}, 7); // outside 1..6: nothing
    EXPECT_EQ(levels(), QList<int>({2, 2, 2, 2}));
    other->close();
    c->close();
}

} // namespace
