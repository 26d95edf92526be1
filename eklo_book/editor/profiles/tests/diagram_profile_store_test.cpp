/*
 * Checks the profile store on SQLite books, where the profile lives in the editor settings under a
 * key made from the shelf path and book id, and checks how sections are derived from Contents.
 * Each test fills a shelf, activates it, then calls the store through a ProfileViewer that points
 * to the settings. Applying a heading preset also saves it, unless the book has no headings of
 * that level.
 */
#include "eklo_book/editor/profiles/diagram_profile_store.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/tests/diagram_profile_store_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace store = eklo::book::editor::diagram_profile_store;
namespace dp = eklo::book::editor::diagram_profiles;
namespace fx = eklo::book::testing;

TEST(DiagramProfileStore, SqliteBooksKeepTheProfileInTheEditorSettings) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    fx::fill_contents_shelf(Connection::open_sqlite(shelf, {.create = true}));
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    BookEditorSettings settings(home.path("editor.json"));
    store::ProfileViewer viewer{.book_id = 7, .settings_manager = &settings};

    EXPECT_FALSE(store::load(viewer));
    QJsonObject profile = dp::defaults();
    profile["enabled"] = false;
    const QJsonObject saved = store::save(viewer, profile);
    EXPECT_FALSE(saved.contains("_revision"));
    EXPECT_TRUE(settings.get(store::settings_key(shelf, 7)).isObject());
    // A second settings object reads the same file, which shows that the profile was written to
    // disk and not just kept in the first object's memory.
    BookEditorSettings reread(home.path("editor.json"));
    store::ProfileViewer other{.book_id = 7, .settings_manager = &reread};
    EXPECT_EQ(store::load(other), saved);

    QJsonObject broken = dp::defaults();
    broken["version"] = 3;
    EXPECT_THROW(store::save(viewer, broken), eklo::core::ValueError);
    store::ProfileViewer no_settings{.book_id = 7};
    try {
        store::save(no_settings, profile);
        FAIL();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), "Application settings are unavailable for this SQLite book");
    }
    // Reading without settings yields no profile, whereas saving without them is an error, because
    // the edit would otherwise vanish unnoticed.
    EXPECT_FALSE(store::load(no_settings));
    store::ProfileViewer no_book{.book_id = 0, .settings_manager = &settings};
    EXPECT_FALSE(store::load(no_book));

    // Letter case in the path does not change the key, and the shelf file need not exist for a key
    // to be made.
    EXPECT_EQ(store::settings_key("/no/such/Shelf.SQLITE", 7), store::settings_key("/no/such/shelf.sqlite", 7));
    EXPECT_NE(store::settings_key("/no/such/shelf.sqlite", 7), store::settings_key("/no/such/other.sqlite", 7));
    EXPECT_TRUE(store::settings_key(shelf, 7).startsWith("diagram_profile_"));
    // The prefix takes 16 characters, which leaves 20 for the part that tells shelves and books
    // apart.
    EXPECT_EQ(store::settings_key(shelf, 7).size(), 16 + 20);
}

TEST(DiagramProfileStore, SectionsComeFromTheContents) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    fx::fill_contents_shelf(Connection::open_sqlite(shelf, {.create = true}));
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    BookEditorSettings settings(home.path("editor.json"));
    store::ProfileViewer viewer{.book_id = 7, .settings_manager = &settings, .document_pages = 200};

    // A section ends on the page before the next one starts: 12 - 1 = 11, 30 - 1 = 29, and the
    // last runs to document_pages. Of the two entries on page 12 the one with a name is kept. Page
    // 5 has an English and a Russian name and shows the Russian one; the blank name on page 30
    // becomes H1.
    EXPECT_EQ(store::chapters(viewer),
              (QList<store::Section>{{"1", "Первая", 5, 11}, {"3", "Drei", 12, 29}, {"4", "H1", 30, 200}}));
    // With no document length given, the highest page number stored for the book, 180, closes the
    // last section.
    viewer.document_pages = 0;
    EXPECT_EQ(store::chapters(viewer, 1).last().last, 180);
    EXPECT_EQ(store::chapters(viewer, 2), (QList<store::Section>{{"5", "H2", 40, 180}}));
    EXPECT_THROW(store::chapters(viewer, 3), eklo::core::ValueError);

    const QJsonObject preset = store::apply_heading_preset(viewer, 2);
    EXPECT_EQ(preset["section_heading_level"].toInt(), 2);
    EXPECT_EQ(preset["chapter_ranges"].toArray().size(), 1);
    for (const auto &type : preset["types"].toArray()) EXPECT_EQ(type.toObject()["numbering"].toString(), "chapter");
    // Loading returns the same object, so the preset was stored by the call itself and needs no
    // separate save.
    EXPECT_EQ(store::load(viewer, true), preset);
}

TEST(DiagramProfileStore, APresetWithoutHeadingsStoresNothing) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    fx::fill_contents_shelf(c);
    // Removes the only H2 entry, so the preset has no section to build and must throw before it
    // writes anything.
    c->execute("DELETE FROM book_contents WHERE level = 2");
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    BookEditorSettings settings(home.path("editor.json"));
    store::ProfileViewer viewer{.book_id = 7, .settings_manager = &settings};
    try {
        store::apply_heading_preset(viewer, 2);
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "No H2 entries found in Contents. Add them before applying this profile.");
    }
    EXPECT_FALSE(store::load(viewer, true));
}
