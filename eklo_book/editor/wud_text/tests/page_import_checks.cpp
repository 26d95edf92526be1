/*
 * Checks, for any database the caller supplies, that a batch of page texts is written as a whole
 * or not at all. fill_import_shelf has to run first, because it creates the book and stores the
 * ids that the check functions use. Each check imports through one connection, closes it and then
 * reads the result back with stored() on a new one, so only committed rows are seen. The cases
 * cover diagram links, headings taken from the contents, a failure on the last page of a batch and
 * boards without captions.
 */
#include "eklo_book/editor/wud_text/tests/page_import_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace eklo::book::testing {

namespace {

// Only PostgreSQL with a configuration gets the schema in front of the name. The result is joined
// into SQL text, so callers pass fixed table names.
QString table(const ImportShelf &shelf, const char *name) {
    if (shelf.config && shelf.config->db_type == DatabaseType::POSTGRESQL)
        return qualified_table(shelf.config->pg_schema, QString::fromLatin1(name));
    return QString::fromLatin1(name);
}

// Maps page numbers of the English book to their text in one language. Pages without a text in
// that language are absent, and value() then gives an empty string.
QMap<int, QString> stored(const ImportShelf &shelf, const QString &language) {
    ConnectionPtr c = shelf.connect();
    Cursor cursor(c);
    cursor.execute("SELECT p.page_number, t.content FROM " + table(shelf, "book_pages") + " p JOIN " +
                       table(shelf, "page_translations") +
                       " t ON t.page_id = p.page_id WHERE p.book_id = ? AND t.language = ?",
                   {shelf.ids.book_en, language});
    QMap<int, QString> out;
    for (const Row &row : cursor.fetchall()) out.insert(row[0].toInt(), row[1].toString());
    c->close();
    return out;
}

ImportWindow window_of(const ImportShelf &shelf) {
    ImportWindow window;
    window.book_id = shelf.ids.book_en;
    // A stored profile that is switched off: mentions are linked by their printed numbers.
    window.style_profile = QJsonObject{{"enabled", false}, {"types", QJsonArray()}};
    return window;
}

ImportOptions regular_options() {
    ImportOptions options;
    options.link_diagram_titles = true;
    options.normalize_stone_references = true;
    return options;
}

} // namespace

// Adds to the shelf a level 2 section that starts on page 2. Its committed name is what the
// heading check later finds in the imported text.
void fill_import_shelf(ImportShelf &shelf, const QString &schema) {
    ConnectionPtr c = shelf.connect();
    shelf.ids = make_current_bookshelf(c, {.schema = schema});
    const QString contents = table(shelf, "book_contents");
    const QString names = table(shelf, "content_translations");
    Cursor cursor(c);
    if (c->is_postgresql()) {
        // The new key comes from RETURNING on PostgreSQL and from lastrowid on the other database,
        // so the two branches insert the same data in different ways.
        cursor.execute("INSERT INTO " + contents + " (book_id, num_page, level) VALUES (?, 2, 2) RETURNING content_id",
                       {shelf.ids.book_en});
        const QVariant id = (*cursor.fetchone())[0];
        cursor.execute("INSERT INTO " + names + " (content_id, language, name) VALUES (?, 'ru', ?)",
                       {id, "Глава  первая"});
    } else {
        // The section name below has two spaces between its words, while the imported line has
        // one. The match therefore has to ignore differences in spacing.
        cursor.execute("INSERT INTO " + contents + " (book_id, num_page, level) VALUES (?, 2, 2)", {shelf.ids.book_en});
        cursor.execute("INSERT INTO " + names + " (content_id, language, name) VALUES (?, 'ru', ?)",
                       {cursor.lastrowid(), "Глава  первая"});
    }
    c->commit();
    c->close();
}

void check_batch_is_written_with_links_and_headings(const ImportShelf &shelf) {
    ConnectionPtr c = shelf.connect();
    EXPECT_EQ(get_book_primary_language(c, shelf.config, shelf.ids.book_en), "en");
    EXPECT_EQ(get_book_primary_language(c, shelf.config, shelf.ids.book_bare), "ru");
    // Page 7 comes twice on purpose: both entries are counted and handed on, which makes 4, but
    // the later text is the one that stays stored.
    const QList<std::pair<int, QString>> entries{
        {1, "См. Диа. 2 и Диа. 2 снова, ход б.5."},
        {2, "Глава первая\nТекст главы."},
        {7, "Черновик"},
        {7, "Новая страница"},
    };
    ImportWindow window = window_of(shelf);
    QList<std::pair<int, QString>> handed;
    window.update_working = [&](const QList<std::pair<int, QString>> &pages) { handed = pages; };
    const ImportCounts counts = write_extra_text_blocks_to_db(c, shelf.config, entries, "ru", regular_options(),
                                                              window);
    c->close();
    EXPECT_EQ(counts.pages, 4);
    EXPECT_EQ(counts.diagram_links, 1);
    const QMap<int, QString> texts = stored(shelf, "ru");
    // Only the first mention of diagram 2 becomes a link, hence the count of 1. "б.5" is rewritten
    // as the white stone 5, and the stored text ends with a newline.
    EXPECT_EQ(texts.value(1), "См. @DIAGRAM2:Диа. 2@ и Диа. 2 снова, ход ○5.\n");
    // The line matches the name of the level 2 section on this page and so becomes an H2 heading.
    EXPECT_EQ(texts.value(2), "## Глава первая\nТекст главы.\n");
    EXPECT_EQ(texts.value(7), "Новая страница\n");
    EXPECT_EQ(handed.size(), 4);
    // The other language stays as it was.
    EXPECT_EQ(stored(shelf, "en").value(2), "[H1] Chapter");

    // A second run over page 1 with every diagram linked appends the missing position.
    ImportOptions all = regular_options();
    all.extra_text_diagram_links = true;
    c = shelf.connect();
    const ImportCounts again = write_extra_text_blocks_to_db(c, shelf.config, {{1, "См. Диа. 2."}}, "ru", all, window);
    c->close();
    // One link comes from the mention of diagram 2. The other is for diagram 1, which the text
    // does not mention and which is therefore added at the end.
    EXPECT_EQ(again.diagram_links, 2);
    EXPECT_EQ(stored(shelf, "ru").value(1), "См. @DIAGRAM2:Диа. 2@.\n\n@DIAGRAM1:Диаграмма 1@\n");
}

void check_failure_on_the_last_page_keeps_every_page(const ImportShelf &shelf) {
    const QMap<int, QString> before = stored(shelf, "en");
    // The built-in profile links the captions, reading each printed page.
    ImportWindow window = window_of(shelf);
    // Without a profile in the window the built-in one applies, and that one asks open_page for
    // the printed page.
    window.style_profile.reset();
    ImportOptions profile_links = regular_options();
    profile_links.extra_text_diagram_links = true;
    // Other pages return no page and the import goes on. Page 3 is last in the batch, so it throws
    // when pages 1, 2 and 9 have already been handled.
    window.open_page = [](int page) -> std::unique_ptr<eklo::book::editor::caption_ocr::CaptionPage> {
        if (page == 3) throw eklo::core::RuntimeError("page 3 cannot be read");
        return nullptr;
    };
    ConnectionPtr c = shelf.connect();
    // Page 9 does not exist yet, so importing it would create a page row as well as a text. Both
    // have to vanish when page 3 throws.
    EXPECT_THROW(write_extra_text_blocks_to_db(c, shelf.config, {{1, "новый"}, {2, "новый"}, {9, "новый"}, {3, "x"}},
                                               "en", profile_links, window),
                 eklo::core::RuntimeError);
    c->close();
    EXPECT_EQ(stored(shelf, "en"), before);
    // No page row was left behind either.
    c = shelf.connect();
    Cursor cursor(c);
    // stored() sees only pages that have a text, so a leftover page row has to be looked for
    // directly.
    cursor.execute("SELECT COUNT(*) FROM " + table(shelf, "book_pages") + " WHERE book_id = ? AND page_number = 9",
                   {shelf.ids.book_en});
    EXPECT_EQ((*cursor.fetchone())[0].toInt(), 0);
    c->close();
    // A page whose headings outnumber its boards is refused, and the batch with it.
    ImportOptions uncaptioned = regular_options();
    uncaptioned.uncaptioned_diagrams = true;
    c = shelf.connect();
    // Page 1 has two boards but the text has three headings, so they cannot be paired. Page 2
    // comes first in the batch, and its new text must not survive either.
    EXPECT_THROW(write_extra_text_blocks_to_db(c, shelf.config, {{2, "новый"}, {1, "Диа. 1\nДиа. 2\nДиа. 3\n"}}, "en",
                                               uncaptioned, window_of(shelf)),
                 eklo::core::ValueError);
    c->close();
    EXPECT_EQ(stored(shelf, "en"), before);
}

void check_uncaptioned_boards_are_linked_to_their_headings(const ImportShelf &shelf) {
    ImportOptions uncaptioned = regular_options();
    uncaptioned.uncaptioned_diagrams = true;
    ConnectionPtr c = shelf.connect();
    const ImportCounts counts = write_extra_text_blocks_to_db(
        c, shelf.config, {{1, "Вступление.\nДиа. 1\nЧёрные начинают.\nДиа. 2\nБелые отвечают."}}, "uk", uncaptioned,
        window_of(shelf));
    c->close();
    EXPECT_EQ(counts.diagram_links, 2);
    // Headings and boards are paired in order. Each marker has an empty title after the colon,
    // because the heading itself stays in the text right behind it.
    EXPECT_EQ(stored(shelf, "uk").value(1),
              "Вступление.\n@DIAGRAM1:@Диа. 1\nЧёрные начинают.\n@DIAGRAM2:@Диа. 2\nБелые отвечают.\n");
}

} // namespace eklo::book::testing
