// Glossary articles from page texts, staged onto thesaurus cards, and the sources they record.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/translator/book_glossary.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::thesaurus::ThesaurusEntry;
namespace fx = eklo::book::testing;

namespace {

// Follows glossary articles from page text to thesaurus cards. parse_pages cuts the pages into
// rows, catalog and attach_sources tie their diagram mentions to the book's diagrams, and
// stage_import adds the definitions to copies of the cards or refuses them with a message. Sources
// must be attached before staging, since a row with an unresolved mention is refused. The parsing
// and staging tests work on values in memory, while the catalogue test builds a small SQLite
// shelf. This struct keeps the few fields of a row that the parsing test compares.
struct Article {
    QString term;
    QString definition;
    int page, last_page;
};

QList<Article> articles(const QList<QPair<int, QString>> &pages) {
    QList<Article> out;
    for (const GlossaryRow &row : parse_pages(pages, "ru", 5))
        out.append({row.term, row.definition, row.page, row.last_page});
    return out;
}

// The alias list is set only when names are given, so a card without them has no "ru" entry at all
// instead of an empty one.
ThesaurusEntry card(const QString &ru, const QStringList &aliases = {}) {
    ThesaurusEntry e;
    thesaurus::set_term(e.terms, "ru", ru);
    if (!aliases.isEmpty()) e.aliases = {{"ru", aliases}};
    return e;
}

// A row that stages without complaint unless a test spoils one field: a one-page article on page
// 40 with no diagram mentions.
GlossaryRow row(const QString &term, const QString &definition, const char *action = GLOSSARY_ADD) {
    GlossaryRow r;
    r.term = term;
    r.definition = definition;
    r.language = "ru";
    r.book_id = 5;
    r.page = r.last_page = 40;
    r.action = action;
    return r;
}

// Returns the message of a refusal, or an empty string when the staging succeeds. Another kind of
// exception is not caught and fails the test.
QString stage_error(const QList<ThesaurusEntry> &entries, const QList<GlossaryRow> &rows) {
    try {
        stage_import(entries, rows);
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(BookGlossary, ArticlesStartAtBoldDashedOrColonTerms) {
    // Plain range: dashed and colon terms start articles; headings, page markers and folios are skipped.
    const QList<Article> plain = articles({{40, "# Словарь\n@40\nАтари – угроза взятия\nкамня.\n– 40 –\n"
                                                "Сэки: взаимная жизнь.\nВступительная строка без термина"},
                                           {41, "продолжение сэки.\nКо — повторение позиции"}});
    // The heading, the page marker @40 and the printed page number between dashes leave no trace,
    // neither as articles nor inside the definition of "Атари".
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain[0].term, "Атари");
    EXPECT_EQ(plain[0].definition, "угроза взятия\nкамня.");
    EXPECT_EQ(plain[1].term, "Сэки");
    // A line that starts no article joins the open one, and so does the first line of page 41;
    // that is how the last page becomes 41.
    EXPECT_EQ(plain[1].definition, "взаимная жизнь.\nВступительная строка без термина\nпродолжение сэки.");
    EXPECT_EQ(plain[1].page, 40);
    EXPECT_EQ(plain[1].last_page, 41) << "an article running onto the next page";
    EXPECT_EQ(plain[2].term, "Ко");

    // One bold term anywhere makes the range formatted: only bold terms start articles then.
    const QList<Article> bold = articles({{40, "**Атари:** угроза взятия\nСэки – взаимная жизнь"},
                                          {41, "**Ко** : повторение\n**Гэта**\nсеть из камней\n**Пустой**\n"
                                               "**Дамэ** – нейтральный пункт"}});
    // The dashed line "Сэки – взаимная жизнь" would start an article in a plain range, but here it
    // is only text of "Атари:". With "Пустой" dropped as well, four articles are left.
    ASSERT_EQ(bold.size(), 4);
    EXPECT_EQ(bold[0].term, "Атари:") << "a colon inside the asterisks stays with the term";
    EXPECT_EQ(bold[0].definition, "угроза взятия\nСэки – взаимная жизнь");
    EXPECT_EQ(bold[1].term, "Ко");
    EXPECT_EQ(bold[1].definition, "повторение") << "a colon after the asterisks leaves the definition";
    EXPECT_EQ(bold[2].term, "Гэта");
    EXPECT_EQ(bold[2].definition, "сеть из камней") << "a term alone on its line takes the following lines";
    EXPECT_EQ(bold[3].term, "Дамэ") << "an article without text is dropped";
}

TEST(BookGlossary, JapaneseAliasesAndDiagramMentions) {
    const QList<GlossaryRow> rows = parse_pages(
        {{12, "Тэсудзи – искусный ход @DIAGRAM1:Диа. 1@\n*手筋* по-японски, см. @diagram3 :x@"},
         {13, "ещё @DIAGRAM2:@"}},
        "ru", 5);
    // The text of page 13 has no term of its own, so it continues the article of page 12.
    ASSERT_EQ(rows.size(), 1);
    // Single asterisks around Japanese text mark an alias; they do not make a bold term.
    EXPECT_EQ(rows[0].aliases, QStringList{"手筋"});
    // Each pair is the page where the mention stands and the diagram number, in reading order.
    // Lower case and a space before the colon are accepted, and the mention on page 13 keeps 13
    // although the article starts on 12.
    EXPECT_EQ(rows[0].reference_mentions, (QList<QPair<int, int>>{{12, 1}, {12, 3}, {13, 2}}));
    EXPECT_EQ(rows[0].book_id, 5);
    EXPECT_EQ(rows[0].action, GLOSSARY_ADD);
}

TEST(BookGlossary, StagingAddsVersionsAndNeverMergesOrReplaces) {
    // "ко" is the term of the second card and an alias of the third, which makes it ambiguous on
    // purpose.
    const QList<ThesaurusEntry> existing{card("атари", {"угроза"}), card("ко"), card("кои", {"ко"})};
    // A term known as an alias appends to that card without adding itself again.
    auto [staged, added] = stage_import(existing, {row("Угроза", "Угроза взятия камня.", GLOSSARY_APPEND)});
    // Letter case does not matter in the match: "Угроза" finds the alias "угроза".
    EXPECT_EQ(added, 1);
    ASSERT_EQ(staged.size(), 3);
    EXPECT_EQ(staged[0].aliases, (QList<QPair<QString, QStringList>>{{"ru", {"угроза"}}}));
    const QJsonObject version = staged[0].definitions.value("ru").toArray().at(0).toObject();
    EXPECT_EQ(version.value("text").toString(), "Угроза взятия камня.");
    EXPECT_EQ(version.value("status").toString(), "draft");
    EXPECT_EQ(version.value("source").toObject().value("kind").toString(), "book");
    EXPECT_EQ(version.value("source").toObject().value("last_page").toInt(), 40);
    // The input is the staged list this time, so the same text is already on the card.
    EXPECT_EQ(stage_import(staged, {row("Угроза", "Угроза взятия камня.", GLOSSARY_APPEND)}).second, 0)
        << "staging the same row again adds nothing";

    // Two new articles of one term: the second must append, and then both land on one new card.
    const QList<GlossaryRow> twice{row("Гэта", "Сеть."), row("Гэта", "Ловушка.")};
    // No existing card has this term. The clash is with the card that the first row of the same
    // batch has just made.
    EXPECT_EQ(stage_error(existing, twice), "Гэта: a card already exists. Choose Append definition.");
    QList<GlossaryRow> fixed = twice;
    fixed[1].action = GLOSSARY_APPEND;
    std::tie(staged, added) = stage_import(existing, fixed);
    EXPECT_EQ(added, 2);
    ASSERT_EQ(staged.size(), 4);
    EXPECT_EQ(thesaurus::term_of(staged[3].terms, "ru"), "Гэта");
    // The new card goes to the end of the list and holds both definitions as separate versions.
    EXPECT_EQ(staged[3].definitions.value("ru").toArray().size(), 2);
    EXPECT_TRUE(existing[0].definitions.isEmpty()) << "the given cards are left as they were";

    GlossaryRow unresolved = row("Сэки", "Жизнь.");
    // The row is good apart from these two pairs of page and number, so they alone cause the
    // refusal.
    unresolved.unresolved_references = {{12, 3}, {13, 1}};
    const struct {
        GlossaryRow row;
        QString message;
    } failures[] = {
        {row("Ко", "Повтор."), "Ко: several cards match. Merge them in Thesaurus first, then analyze again."},
        {row(" ", "Текст."), "Term and definition cannot be empty."},
        {row("Сэки", "  "), "Term and definition cannot be empty."},
        {row("Сэки", "Жизнь.", GLOSSARY_APPEND), "Сэки: matching card is missing. Analyze again."},
        {unresolved, "Сэки: unresolved diagram references: [(12, 3), (13, 1)]. Check the book links or skip this "
                     "article."},
    };
    // Each row is staged alone against the same cards, so one refusal cannot hide another. Text
    // made of spaces alone counts as empty.
    for (const auto &f : failures) EXPECT_EQ(stage_error(existing, {f.row}), f.message);
    // The same term fails above as ambiguous, so a skipped row is passed over before its cards are
    // matched.
    EXPECT_EQ(stage_import(existing, {row("Ко", "Повтор.", GLOSSARY_SKIP)}).second, 0) << "Skip is passed over";
}

TEST(BookGlossary, DatabaseIdentityNamesTheLocationOnly) {
    const DatabaseIdentity sqlite = database_identity(DatabaseConfig::create_sqlite("/books/shelf.sqlite"));
    // A literal value pins how the id is derived from the location. Comparing two computed ids
    // would not notice a change that affects both alike.
    EXPECT_EQ(sqlite.id, "b9784c85a5ab6292b630d48de600982725d3e293a6ac6649d6e0552c082afc32");
    EXPECT_EQ(sqlite.label, "SQLite / shelf.sqlite");
    // The letter case of the path makes no difference.
    EXPECT_EQ(database_identity(DatabaseConfig::create_sqlite("/BOOKS/Shelf.sqlite")), sqlite);
    {
        QTemporaryDir dir;
        // The link needs a real file to point to. The temporary QFile closes it at the end of the
        // statement, and an empty file is enough because it is never opened as a database.
        QFile(dir.filePath("shelf.sqlite")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(QFile::link(dir.filePath("shelf.sqlite"), dir.filePath("link.sqlite")));
        EXPECT_EQ(database_identity(DatabaseConfig::create_sqlite(dir.filePath("link.sqlite"))).id,
                  database_identity(DatabaseConfig::create_sqlite(dir.filePath("shelf.sqlite"))).id)
            << "a link to the file names the same database";
    }
    const DatabaseConfig a = DatabaseConfig::create_postgresql("db.local", "shelf", "alice", "secret", 5432, "books");
    const DatabaseConfig b = DatabaseConfig::create_postgresql("db.local", "shelf", "bob", "other", 5432, "books");
    // Differs from the first only in the last argument, the schema, which must therefore be part
    // of the identity.
    const DatabaseConfig c = DatabaseConfig::create_postgresql("db.local", "shelf", "alice", "secret", 5432, "other");
    EXPECT_EQ(database_identity(a), database_identity(b)) << "credentials are not part of the identity";
    EXPECT_NE(database_identity(a).id, database_identity(c).id);
    EXPECT_EQ(database_identity(a).label, "PostgreSQL / shelf / books");
}

TEST(BookGlossary, CatalogueAndSourcesOfTheRows) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name) VALUES (5, 'Glossary')");
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (1, 5, 40), (2, 5, 41), (3, 5, 42)");
    c->execute("INSERT INTO book_diagrams (diagram_id, book_id) VALUES (10, 5), (11, 5), (12, 5)");
    // Diagram 10 is number 2 on page 40 and diagram 11 is number 2 on page 41. Diagram 12 has no
    // position on page 41 and is number 1 on page 42, outside the range asked for below.
    c->execute("INSERT INTO page_diagram_links (page_id, position_on_page, diagram_id, n_var) VALUES "
               "(1, 2, 10, NULL), (2, 2, 11, 1), (2, NULL, 12, 0), (3, 1, 12, 0)");
    // Committed and closed before the profile is activated, because catalog is given no connection
    // and finds the shelf through the active profile.
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    // Both ends of the range count: diagrams of pages 40 and 41 are returned.
    const auto [identity, diagrams] = catalog(5, 40, 41);
    EXPECT_EQ(identity, database_identity(DatabaseConfig::create_sqlite(shelf)));
    EXPECT_EQ(diagrams, (QList<CataloguedDiagram>{{40, 2, 10, 0}, {41, 2, 11, 1}}))
        << "a link without a position is left out; a null variant is 0";

    QList<GlossaryRow> rows = parse_pages({{40, "Атари – угроза @DIAGRAM1:@"}, {41, "см. @DIAGRAM2:@ @DIAGRAM2:@"}},
                                          "ru", 5);
    attach_sources(rows, identity, diagrams);
    ASSERT_EQ(rows.size(), 1);
    // Every diagram of the range is offered on the row, whether the article mentions it or not.
    EXPECT_EQ(rows[0].available_diagrams, diagrams);
    // Number 2 is mentioned twice on page 41 but recorded once. Page 40 also has a number 2, which
    // is not taken because the mention must match page and number together.
    EXPECT_EQ(rows[0].diagrams, (QList<CataloguedDiagram>{{41, 2, 11, 1}})) << "number 2 on page 41 only";
    // Page 40 mentions number 1 and has only number 2, so the pair stays unresolved.
    EXPECT_EQ(rows[0].unresolved_references, (QList<QPair<int, int>>{{40, 1}}));
    EXPECT_EQ(rows[0].original_text, rows[0].definition);
}
