/*
 * Checks that a profile stored in PostgreSQL carries a revision, and that a save is refused when
 * it starts from an outdated copy. Two viewers of book 7 stand for two windows and save in turn,
 * while each accepted save raises the revision by one. The shelf must be filled and its database
 * profile activated before the store is called.
 */
#include "eklo_book/editor/profiles/diagram_profile_store.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/tests/diagram_profile_store_checks.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace store = eklo::book::editor::diagram_profile_store;
namespace dp = eklo::book::editor::diagram_profiles;
namespace fx = eklo::book::testing;

namespace {

// Returns the message of a refused save, or an empty string if the save went through.
QString save_error(store::ProfileViewer &viewer, const QJsonObject &profile) {
    try {
        store::save(viewer, profile);
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return {};
}

// Looks through a connection of its own, so it sees only what the store has committed. to_regclass
// gives NULL for a missing table instead of raising an error.
bool table_exists(const fx::PgTestSchema &schema) {
    ConnectionPtr c = schema.connect();
    const bool exists = c->execute("SELECT to_regclass(?) IS NOT NULL", {schema.schema() + ".book_diagram_profiles"})
                            .fetchone()
                            .value()[0]
                            .toBool();
    c->close();
    return exists;
}

} // namespace

TEST(DiagramProfileStorePg, RevisionsRefuseStaleCopies) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::fill_contents_shelf(schema.connect(), schema.schema());
    fx::activate_profile(home, schema.config());
    store::ProfileViewer first{.book_id = 7};
    store::ProfileViewer second{.book_id = 7};

    EXPECT_FALSE(store::load(first));
    EXPECT_FALSE(table_exists(schema)) << "reading never creates the table";
    // Both windows start from the defaults: only the first insert wins.
    QJsonObject saved = store::save(first, dp::defaults());
    EXPECT_TRUE(table_exists(schema));
    EXPECT_EQ(saved["_revision"].toInt(), 1);
    // These defaults hold no revision, but a row now exists, so the save counts as stale.
    EXPECT_EQ(save_error(second, dp::defaults()), store::CONFLICT_MESSAGE);

    // Saves the object returned by the previous call, since it carries revision 1; that match lets
    // the store move on to 2.
    saved = store::save(first, saved);
    EXPECT_EQ(saved["_revision"].toInt(), 2);
    QJsonObject mine = *store::load(first, true);
    QJsonObject theirs = *store::load(second, true);
    EXPECT_EQ(theirs["_revision"].toInt(), 2);
    mine["enabled"] = false;
    EXPECT_EQ(store::save(first, mine)["_revision"].toInt(), 3);
    // The two windows changed different fields, yet nothing is merged: the revision alone decides,
    // and 2 is behind the stored 3.
    theirs["section_heading_level"] = 2;
    EXPECT_EQ(save_error(second, theirs), store::CONFLICT_MESSAGE);
    const QJsonObject stored = *store::load(second, true);
    EXPECT_FALSE(stored["enabled"].toBool()) << "the other window's save stays";
    EXPECT_EQ(stored["section_heading_level"].toInt(), 1);
    EXPECT_EQ(stored["_revision"].toInt(), 3);

    store::ProfileViewer other_book{.book_id = 8};
    EXPECT_FALSE(store::load(other_book));
    // Two of the level-1 entries share page 12 and count once, and the one without a page is left
    // out, so 5, 12 and 30 remain.
    EXPECT_EQ(store::chapters(first).size(), 3);
}
