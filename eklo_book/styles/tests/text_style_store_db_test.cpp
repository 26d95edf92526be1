/*
 * Exercises the text style store against a PostgreSQL schema that is made the active profile
 * before each test. Calls to store::load and store::save open their own connections through that
 * profile, while connections from pg.connect() look at the rows directly or hold an uncommitted
 * change. The concurrent tests run a save on another thread and compare its outcome as text,
 * either the new revision or the error message. A save that has to wait is released by the commit
 * or rollback of the test's own connection. The last test reads presentation settings from the
 * same schema.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/styles/presentation.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace store = eklo::book::book_text_style_store;
namespace styles = eklo::book::book_text_styles;
namespace core = eklo::core;
using namespace std::chrono_literals;

namespace {

// Written out again instead of shared with the store, so a change of the message there shows up as
// a failure here.
const QString CONFLICT = "Styles changed in another window. Reload before saving.";

// Two racing saves finish in no fixed order, so their outcomes are compared sorted. A digit sorts
// before the "S" of the conflict message, which puts the winner's revision first.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The active profile is a PostgreSQL schema of its own on the test server.
class PgStyleStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp also keeps the test body from running, so no test goes on
        // without the schema and the profile that points at it.
        ASSERT_TRUE(pg.ok());
        const DatabaseConfig config = pg.config();
        const QJsonObject profile{{"db_type", "postgresql"},   {"pg_host", config.pg_host},
                                  {"pg_port", config.pg_port}, {"pg_database", config.pg_database},
                                  {"pg_user", config.pg_user}, {"pg_password", config.pg_password},
                                  {"pg_schema", pg.schema()}};
        write_profiles({{"profiles", QJsonObject{{"pg", profile}}}, {"active_profile", "pg"}});
        // The raw statements put this before the table name; it has the same "schema." form that
        // load_connection expects as its prefix.
        prefix = pg.schema() + ".";
    }
    // Runs a save on a thread of its own (it opens its own connection there).
    static std::future<QString> save_in_background(qint64 book_id, QVariantMap profile) {
        // The async policy starts the thread at once. With a deferred start, wait_for would report
        // deferred instead of timeout, and the save would not run before get(). Both outcomes come
        // back as a QString, so one future type carries success and refusal.
        return std::async(std::launch::async, [book_id, profile] {
            try {
                return QString::number(styles::profile_revision(store::save(book_id, profile)));
            } catch (const core::Error &e) {
                return e.message();
            }
        });
    }

    TemporaryDataHome home;
    PgTestSchema pg;
    QString prefix;
};

TEST_F(PgStyleStoreTest, SavesAsJsonbInTheBooksSchema) {
    // With nothing stored, the defaults come back without a revision; the save below therefore
    // takes the insert branch and returns 1.
    EXPECT_EQ(store::load(1), styles::defaults());
    QVariantMap p = styles::defaults();
    p["inline_diagram_links_as_text"] = true;
    EXPECT_EQ(styles::profile_revision(store::save(1, p)), 1);

    auto c = pg.connect();
    EXPECT_EQ(c->run("SELECT data_type FROM information_schema.columns WHERE table_schema = ? "
                     "AND table_name = 'book_text_styles' AND column_name = 'profile'",
                     {pg.schema()})
                  .rows.value(0)
                  .value(0)
                  .toString(),
              QString("jsonb"));
    // The revision belongs in its own column. strpos gives 0 when the text is absent, so the
    // comparison is false for a profile stored without the key.
    EXPECT_FALSE(c->run("SELECT strpos(profile::text, '_revision') > 0 FROM " + prefix + "book_text_styles")
                     .rows[0][0]
                     .toBool());
    c->commit();

    const QVariantMap loaded = store::load(1);
    EXPECT_EQ(styles::profile_revision(loaded), 1);
    EXPECT_TRUE(loaded["inline_diagram_links_as_text"].toBool());
    // "%s" is the placeholder that store::load itself passes on PostgreSQL. Book 2 has no row, so
    // the same call for it gives the defaults.
    EXPECT_EQ(styles::profile_revision(store::load_connection(c, 1, prefix, "%s")), 1);
    EXPECT_EQ(store::load_connection(c, 2, prefix, "%s"), styles::defaults());
    EXPECT_EQ(styles::profile_revision(store::save(1, loaded)), 2);

    // A JSONB string that holds the profile's JSON text is read as that text.
    c->run("UPDATE " + prefix + "book_text_styles SET profile = to_jsonb(CAST(? AS TEXT)), revision = 5",
           {QString(QJsonDocument::fromVariant(styles::defaults()).toJson(QJsonDocument::Compact))});
    // store::load reads on another connection and would still see revision 2 without this commit.
    c->commit();
    EXPECT_EQ(styles::profile_revision(store::load(1)), 5);

    // A stored profile that fails validation gives its message.
    c->run("UPDATE " + prefix + "book_text_styles SET profile = '{\"version\": 2}'::jsonb");
    c->commit();
    // The stored value is a proper JSON object, so it passes the object check and is refused by
    // validation. The handler is spelled out because the message is compared as well as the type.
    try {
        store::load(1);
        ADD_FAILURE();
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), QString("Unsupported text style profile version."));
    }
}

TEST_F(PgStyleStoreTest, OfTwoWritersOfOneRevisionTheSecondGetsTheConflict) {
    store::save(1, styles::defaults());
    // Both windows hold revision 1, the value the first save has just inserted.
    const QVariantMap window_a = store::load(1), window_b = store::load(1);

    // A's save holds the row when B's arrives: B waits for A, then finds the revision moved on.
    auto a = pg.connect();
    // Moves the revision from 1 to 2 without committing, which keeps the row locked. B's update
    // asks for revision 1; after A's commit PostgreSQL checks that condition against the new row,
    // finds 2 and changes nothing.
    a->run("UPDATE " + prefix + "book_text_styles SET revision = revision + 1 WHERE book_id = 1 AND revision = 1");
    auto b = save_in_background(1, window_b);
    // The timeout is the wanted result: the save is still blocked after 300 ms. The commit has to
    // come before b.get(), or the test would wait for a save that cannot finish.
    EXPECT_EQ(b.wait_for(300ms), std::future_status::timeout);
    a->commit();
    EXPECT_EQ(b.get(), CONFLICT);

    // Sequentially: the first save wins, the stale one is refused.
    const QVariantMap now_a = store::load(1), now_b = store::load(1);
    // The row stands at 2 here, so the save with now_a gives 3. After that now_b, with 2, and
    // window_a, with 1, are both out of date.
    EXPECT_EQ(styles::profile_revision(store::save(1, now_a)), 3);
    EXPECT_EQ(save_in_background(1, now_b).get(), CONFLICT);
    EXPECT_EQ(save_in_background(1, window_a).get(), CONFLICT);
    EXPECT_EQ(styles::profile_revision(store::load(1)), 3);
}

TEST_F(PgStyleStoreTest, TwoWindowsSavingAtOnceOneWinsTheOtherIsRefused) {
    // Two saves of one revision, each on its own connection and thread: whatever the timing,
    // exactly one of them moves the revision on.
    for (const qint64 book_id : {11, 12}) {
        // Neither profile carries a revision, so both saves try to insert. For book 11 the table
        // may not exist yet and the two can also meet while creating it; for book 12 it is already
        // there.
        QVariantMap first_a = styles::defaults(), first_b = styles::defaults();
        first_b["inline_diagram_links_as_text"] = true;
        auto a = save_in_background(book_id, first_a), b = save_in_background(book_id, first_b);
        EXPECT_EQ(sorted({a.get(), b.get()}), (QStringList{"1", CONFLICT})) << book_id;
        // Round 0 starts from revision 1 and its winner reaches 2, so the three rounds end at 4.
        for (int round = 0; round < 3; ++round) {
            const QVariantMap seen = store::load(book_id);
            auto x = save_in_background(book_id, seen), y = save_in_background(book_id, seen);
            EXPECT_EQ(sorted({x.get(), y.get()}), (QStringList{QString::number(round + 2), CONFLICT}))
                << book_id << " round " << round;
        }
        EXPECT_EQ(styles::profile_revision(store::load(book_id)), 4);
    }
    auto c = pg.connect();
    EXPECT_EQ(
        c->run("SELECT count(*) FROM " + prefix + "book_text_styles WHERE book_id IN (11, 12)").rows[0][0].toInt(), 2);
}

TEST_F(PgStyleStoreTest, TwoFirstSavesOfOneBookInsertOneRow) {
    store::save(1, styles::defaults()); // the table exists
    auto a = pg.connect();
    // B cannot see this uncommitted row in its NOT EXISTS test, so its insert goes ahead and waits
    // on the unique book_id. Once the row is committed, ON CONFLICT DO NOTHING leaves zero changed
    // rows, and the store reports that as the conflict.
    a->run("INSERT INTO " + prefix + "book_text_styles (book_id, profile, revision) VALUES (2, '{}'::jsonb, 1)");
    auto b = save_in_background(2, styles::defaults());
    EXPECT_EQ(b.wait_for(300ms), std::future_status::timeout);
    a->commit();
    EXPECT_EQ(b.get(), CONFLICT);
    EXPECT_EQ(a->run("SELECT count(*) FROM " + prefix + "book_text_styles WHERE book_id = 2").rows[0][0].toInt(), 1);
    a->commit();

    // When the first writer gives up, the second one's insert goes through.
    a->run("INSERT INTO " + prefix + "book_text_styles (book_id, profile, revision) VALUES (3, '{}'::jsonb, 1)");
    auto c = save_in_background(3, styles::defaults());
    EXPECT_EQ(c.wait_for(300ms), std::future_status::timeout);
    a->rollback();
    EXPECT_EQ(c.get(), QString("1"));
}

TEST_F(PgStyleStoreTest, PresentationInTheBooksSchema) {
    auto c = pg.connect();
    // A missing table reads as an empty map, not as an error. Book 2, which has no row once the
    // table exists, gives the same result at the end.
    EXPECT_TRUE(read_presentation(c, 1, prefix).isEmpty());
    create_bookshelf_schema(c, {pg.schema()});
    c->run("INSERT INTO " + prefix + "books (book_id) VALUES (1)");
    c->run("INSERT INTO " + prefix + "book_presentation (book_id, settings) VALUES (1, ?)",
           {R"({"text_inline_style_placements": {"D1": "Block"}})"});
    c->commit();
    const PresentationSettings settings(read_presentation(c, 1, prefix));
    EXPECT_EQ(settings.get(TEXT_INLINE_STYLE_PLACEMENTS).toMap().value("D1").toString(), QString("Block"));
    EXPECT_TRUE(read_presentation(c, 2, prefix).isEmpty());
}

} // namespace
