/*
 * Exercises the text style store and the presentation reader on a SQLite file. SetUp makes that
 * file the active profile's database, so store::load and store::save work on the same data that
 * open() and store_raw reach directly. The tests follow the revision through inserts, updates and
 * refused stale saves, and put malformed rows into the table to see which error a load gives. Rows
 * written past the store have to be committed before the store, on its own connection, can see
 * them.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/styles/presentation.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <functional>
#include <future>

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::TemporaryDataHome;
namespace store = eklo::book::book_text_style_store;
namespace styles = eklo::book::book_text_styles;
namespace core = eklo::core;

namespace {

// Spelled out here so that new wording in the store makes these tests fail. message_of puts the
// error kind in front of it; the background saves return the bare message.
const char *const CONFLICT = "Styles changed in another window. Reload before saving.";

// A bookshelf file that is the active profile's database.
class StyleStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelf = home.path("shelf.sqlite");
        Connection::open_sqlite(shelf, {5.0, false, true})->close();
        home.write_config_file("db_profiles.json",
                               QString(R"({"profiles": {"s": {"db_type": "sqlite", "sqlite_path": "%1"}},
                                           "active_profile": "s"})")
                                   .arg(shelf)
                                   .toUtf8());
    }
    ConnectionPtr open() const { return Connection::open_sqlite(shelf); }
    // Writes the text as it is, without the validation that store::save does, so that broken
    // profiles can be stored. It creates the table when no save has done so yet, and OR REPLACE
    // lets one test store several texts for the same book in turn.
    void store_raw(qint64 book_id, const QString &profile_text, int revision = 1) const {
        auto c = open();
        c->run("CREATE TABLE IF NOT EXISTS book_text_styles (book_id INTEGER PRIMARY KEY, profile TEXT, revision "
               "INTEGER)");
        c->run("INSERT OR REPLACE INTO book_text_styles VALUES (?, ?, ?)", {book_id, profile_text, revision});
        c->commit();
    }
    // Gives "kind: message", so one comparison checks both the error class and its text. A call
    // that raises nothing yields "no error", which differs from the errors expected here and makes
    // the failure readable.
    static QString message_of(const std::function<void()> &fn) {
        try {
            fn();
        } catch (const core::Error &e) {
            return QString(e.kind()) + ": " + e.message();
        }
        return "no error";
    }

    TemporaryDataHome home;
    QString shelf;
};

TEST_F(StyleStoreTest, DefaultsUntilSavedThenRevisionsMoveOneByOne) {
    // No table yet: the defaults, without a revision.
    QVariantMap first = store::load(7);
    EXPECT_EQ(first, styles::defaults());

    // The first save creates the table and inserts revision 1.
    QVariantMap changed = first;
    // toMap() returns a copy, so the edited record has to be put back into st and st back into the
    // profile. Leaving out either step would save the old font.
    QVariantMap st = changed["styles"].toMap();
    QVariantMap body = st["Body"].toMap();
    body["family"] = "Noto Serif";
    body["size"] = 13.5;
    st["Body"] = body;
    changed["styles"] = st;
    changed["inline_diagram_links_as_text"] = true;
    const QVariantMap saved = store::save(7, changed);
    EXPECT_EQ(styles::profile_revision(saved), 1);

    QVariantMap loaded = store::load(7);
    EXPECT_EQ(styles::profile_revision(loaded), 1);
    // The record is looked up by style name in the reloaded profile, which shows that nested
    // values survive the way through JSON and back.
    EXPECT_EQ(styles::style_record(loaded, "Body")["family"].toString(), QString("Noto Serif"));
    EXPECT_DOUBLE_EQ(styles::style_record(loaded, "Body")["size"].toDouble(), 13.5);
    EXPECT_TRUE(loaded["inline_diagram_links_as_text"].toBool());
    // Other books are not touched.
    EXPECT_EQ(store::load(8), styles::defaults());

    // The stored JSON never carries the revision.
    auto c = open();
    const auto row = c->run("SELECT profile, revision FROM book_text_styles WHERE book_id = 7").rows.at(0);
    EXPECT_FALSE(row[0].toString().contains("_revision"));
    EXPECT_EQ(row[1].toInt(), 1);
    c->close();

    // This save takes the row from 1 to 2 and leaves the loaded copy at 1, so the next save needs
    // a fresh load to reach 3.
    EXPECT_EQ(styles::profile_revision(store::save(7, loaded)), 2);
    EXPECT_EQ(styles::profile_revision(store::save(7, store::load(7))), 3);
}

TEST_F(StyleStoreTest, StaleCopiesAreRefusedAndChangeNothing) {
    // No row exists yet, so both copies are defaults without a revision. The first save inserts;
    // the second also tries to insert, finds the book taken and is refused.
    const QVariantMap window_a = store::load(3), window_b = store::load(3);
    store::save(3, window_a);
    // B never saw A's row: inserting again is a conflict.
    EXPECT_EQ(message_of([&] { store::save(3, window_b); }), QString("ValueError: ") + CONFLICT);

    // Both copies carry revision 1. Saving a_change moves the row to 2, after which b1 asks for a
    // revision that is gone.
    const QVariantMap a1 = store::load(3), b1 = store::load(3);
    QVariantMap a_change = a1;
    a_change["inline_diagram_links_as_text"] = true;
    store::save(3, a_change);
    EXPECT_EQ(message_of([&] { store::save(3, b1); }), QString("ValueError: ") + CONFLICT);
    // A revision the row never had, and one the book has no row for.
    QVariantMap future = a1;
    // Only the number differs from a1. The update looks for revision 99 of book 3 and matches
    // nothing, although the book has a row.
    future[styles::REVISION_KEY] = 99;
    EXPECT_EQ(message_of([&] { store::save(3, future); }), QString("ValueError: ") + CONFLICT);
    // A profile with a revision is updated, not inserted. Book 4 has no row to update, so this is
    // a conflict and not a first save.
    EXPECT_EQ(message_of([&] { store::save(4, a1); }), QString("ValueError: ") + CONFLICT);

    const QVariantMap now = store::load(3);
    EXPECT_EQ(styles::profile_revision(now), 2);
    EXPECT_TRUE(now["inline_diagram_links_as_text"].toBool());
    // One row in the whole table shows that neither the refused insert for book 3 nor the refused
    // update for book 4 left anything behind.
    EXPECT_EQ(open()->run("SELECT count(*) FROM book_text_styles").rows[0][0].toInt(), 1);
}

TEST_F(StyleStoreTest, TwoWindowsSavingAtOnceOneWinsTheOtherIsRefused) {
    const auto save_in_background = [](const QVariantMap &profile) {
        // The profile is copied into the lambda, and the save opens its own connection on the new
        // thread, so the two saves meet in the database file and not in shared objects.
        return std::async(std::launch::async, [profile] {
            try {
                return QString::number(styles::profile_revision(store::save(9, profile)));
            } catch (const core::Error &e) {
                return e.message();
            }
        });
    };
    // The first saves race to create the table and insert the row; later ones race on a revision.
    for (int round = 0; round < 4; ++round) {
        const QVariantMap seen = store::load(9);
        // Both futures are kept before either get(). The destructor of a future from std::async
        // waits for its thread, so a dropped one would make the saves run one after the other.
        auto a = save_in_background(seen), b = save_in_background(seen);
        QStringList outcomes = {a.get(), b.get()};
        outcomes.sort();
        // Round 0 must give revision 1 and round 3 revision 4. Sorting puts the digit before the
        // message, whichever thread won.
        EXPECT_EQ(outcomes, (QStringList{QString::number(round + 1), CONFLICT})) << round;
    }
    EXPECT_EQ(styles::profile_revision(store::load(9)), 4);
}

TEST_F(StyleStoreTest, ProfilesFromTheDatabaseAreCheckedNeverTrusted) {
    // Differs from the valid defaults in the colour of one style alone, so the error can only come
    // from the colour check.
    QVariantMap bad_colour = styles::defaults();
    QVariantMap st = bad_colour["styles"].toMap();
    QVariantMap note = st["Note"].toMap();
    note["color"] = "javascript:alert(1)";
    st["Note"] = note;
    bad_colour["styles"] = st;

    // The first three texts are refused because they do not parse to a JSON object. The other
    // three are objects and fail in validation, where a missing key gives a KeyError and a bad
    // value a ValueError.
    const struct {
        const char *what;
        QString text;
        const char *error;
    } cases[] = {
        {"not JSON", "{\"version\": 1,", "ValueError: Stored text style profile is not a JSON object."},
        {"array", "[1, 2]", "ValueError: Stored text style profile is not a JSON object."},
        {"empty", "", "ValueError: Stored text style profile is not a JSON object."},
        {"version 3", "{\"version\": 3}", "ValueError: Unsupported text style profile version."},
        {"no styles", "{\"version\": 1, \"inline_diagram_links_as_text\": false}",
         "KeyError: Missing text style setting: styles"},
        {"bad colour", QJsonDocument::fromVariant(bad_colour).toJson(), "ValueError: Use a color such as #000000."},
    };
    for (const auto &c : cases) {
        // Each round replaces the row of book 5, so a load sees the text of the current case
        // alone.
        store_raw(5, c.text);
        EXPECT_EQ(message_of([] { store::load(5); }), QString(c.error)) << c.what;
    }
    // A TEXT column holds the profile's JSON itself: a JSON string there is not a profile.
    const QString inner = QJsonDocument::fromVariant(styles::defaults()).toJson(QJsonDocument::Compact);
    // Encodes the profile text once more, as a quoted JSON string. load_connection tells the
    // parser whether the value comes from PostgreSQL; there such a string is unpacked, here it is
    // refused.
    store_raw(5, QString::fromUtf8(core::to_json_text(QJsonValue(inner), -1)), 4);
    EXPECT_EQ(message_of([] { store::load(5); }),
              QString("ValueError: Stored text style profile is not a JSON object."));

    // An invalid profile is never saved.
    EXPECT_EQ(message_of([&] { store::save(6, bad_colour); }), QString("ValueError: Use a color such as #000000."));
    // Validation comes before the store opens a connection, so the refused save leaves no row and
    // book 6 still reads as the defaults.
    EXPECT_EQ(store::load(6), styles::defaults());
}

TEST_F(StyleStoreTest, LoadOnAnOpenConnection) {
    auto c = open();
    create_bookshelf_schema(c);
    EXPECT_EQ(store::load_connection(c, 1), styles::defaults());
    c->close();
    store_raw(1, QJsonDocument::fromVariant(styles::defaults()).toJson(), 2);
    c = open();
    // The placeholder does not depend on the database: "%s" is accepted on a SQLite connection as
    // well.
    EXPECT_EQ(styles::profile_revision(store::load_connection(c, 1, "", "%s")), 2);
    // The prefix and the placeholder are written into the statement: only the plain forms pass.
    for (const char *prefix : {"main", "x; DROP TABLE books; --.", "a.b."})
        EXPECT_THROW(store::load_connection(c, 1, prefix), core::ValueError) << prefix;
    // load_connection checks the prefix and the placeholder before it looks for the table, so a
    // refused value is not built into a statement.
    EXPECT_THROW(store::load_connection(c, 1, "", "1 OR 1=1"), core::ValueError);
    // A table spelled in capitals is the same table on SQLite.
    c->run("DROP TABLE book_text_styles");
    c->run("CREATE TABLE Book_Text_Styles (book_id INTEGER PRIMARY KEY, profile TEXT, revision INTEGER)");
    c->run("INSERT INTO Book_Text_Styles VALUES (1, ?, 9)",
           {QString(QJsonDocument::fromVariant(styles::defaults()).toJson())});
    // Revision 9 can only come from the row of the new table. A lookup that minded the case would
    // report the table missing and return the defaults.
    EXPECT_EQ(styles::profile_revision(store::load_connection(c, 1)), 9);
}

TEST_F(StyleStoreTest, PresentationSettingsOfABook) {
    auto c = open();
    EXPECT_TRUE(read_presentation(c, 1).isEmpty()); // no table
    create_bookshelf_schema(c);
    c->run("INSERT INTO books (book_id) VALUES (1), (2), (3)");
    // Book 1 gets a JSON object, book 2 a text that is not JSON and book 3 a NULL; book 4 has no
    // row. The last three all read as an empty map below, the same as a missing table.
    c->run(
        "INSERT INTO book_presentation (book_id, settings) VALUES (1, ?), (2, ?), (3, NULL)",
        {R"({"text_inline_placements": {"1:4:2": "Left"}, "book_material_structure_1": {"pages": {}}})", "not json"});
    c->commit();
    const QVariantMap one = read_presentation(c, 1);
    const PresentationSettings settings(one);
    EXPECT_TRUE(bool(settings));
    EXPECT_EQ(settings.get(TEXT_INLINE_PLACEMENTS).toMap().value("1:4:2").toString(), QString("Left"));
    // material_structure_key(1) has to produce the key "book_material_structure_1" stored above.
    // Its value holds an empty object under "pages" and still counts as present.
    EXPECT_TRUE(settings.get(material_structure_key(1)).isValid());
    // This key is not among the stored settings, so the caller's fallback of 5 comes back.
    EXPECT_EQ(settings.get(TEXT_INLINE_BOOK_PLACEMENTS, 5).toInt(), 5);
    EXPECT_TRUE(read_presentation(c, 2).isEmpty());
    EXPECT_TRUE(read_presentation(c, 3).isEmpty());
    EXPECT_TRUE(read_presentation(c, 4).isEmpty());
    EXPECT_FALSE(bool(PresentationSettings(read_presentation(c, 2))));
    // Unusable data gives an empty map, but a malformed prefix is an error of the caller and
    // raises.
    EXPECT_THROW(read_presentation(c, 1, "x'."), core::ValueError);
}

} // namespace
