/*
 * Checks the stored style source against SQLite files written to a temporary directory, and its
 * link test against single lines. One helper changes the default profile in map form and another
 * writes such maps as JSON into a small bookshelf file. The source then opens that file by its
 * path, as it would a real one.
 */
#include "eklo_reader/ui/layout/stored_paragraph_styles.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::reader;
namespace styles = eklo::book::book_text_styles;

namespace {

// toMap() gives copies, so the changed Body record has to be put back into records, and records
// into profile. Without those inserts the profile would keep its default size.
QVariantMap with_body_size(double size, bool links_as_text) {
    QVariantMap profile = styles::defaults();
    QVariantMap records = profile.value(QStringLiteral("styles")).toMap();
    QVariantMap body = records.value(QStringLiteral("Body")).toMap();
    body.insert(QStringLiteral("size"), size);
    records.insert(QStringLiteral("Body"), body);
    profile.insert(QStringLiteral("styles"), records);
    profile.insert(QStringLiteral("inline_diagram_links_as_text"), links_as_text);
    return profile;
}

// A bookshelf file whose style table holds book 1's profile at revision 4 and a damaged one for
// book 3; book 2 has no row.
QString write_shelf(const QString &path, bool with_table = true) {
    auto c = eklo::book::Connection::open_sqlite(path, {5.0, false, true});
    eklo::book::Cursor cur(c);
    cur.execute(QStringLiteral("CREATE TABLE books (book_id INTEGER PRIMARY KEY)"));
    if (with_table) {
        cur.execute(QStringLiteral("CREATE TABLE book_text_styles (book_id INTEGER PRIMARY KEY, profile TEXT, "
                                   "revision INTEGER)"));
        // The profile column holds compact JSON text, the form that the load has to turn back into
        // a map.
        const auto json = [](const QVariantMap &m) {
            return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
        };
        cur.execute(QStringLiteral("INSERT INTO book_text_styles VALUES (1, ?, 4)"), {json(with_body_size(14, true))});
        // A size of 200 is above the limit of 96 pt, so this row is well-formed JSON that still
        // fails the style check.
        cur.execute(QStringLiteral("INSERT INTO book_text_styles VALUES (3, ?, 1)"),
                    {json(with_body_size(200, false))});
    }
    // The rows have to be committed before the source reads the file, since it uses another
    // connection, which sees only committed data.
    c->commit();
    c->close();
    return path;
}

} // namespace

TEST(StoredParagraphStyles, ProfilesOfTheBookshelfFile) {
    QTemporaryDir dir;
    const QString shelf = write_shelf(dir.filePath(QStringLiteral("shelf.db")));
    const StoredParagraphStyleSource source;

    const ParagraphStyleProfile stored = source.load_for_book(shelf, 1);
    ASSERT_TRUE(stored.has_revision());
    EXPECT_EQ(*stored.revision, 4);
    EXPECT_EQ(stored.style(QStringLiteral("Body")).size, 14);
    EXPECT_TRUE(stored.inline_diagram_links_as_text);
    // The helper did not touch Note, so this shows that unchanged styles survive the way through
    // JSON as well.
    EXPECT_EQ(stored.style(QStringLiteral("Note")).color, QStringLiteral("#44546A"));

    // No row, or no table at all: the built-in defaults, without a revision.
    const ParagraphStyleProfile none = source.load_for_book(shelf, 2);
    EXPECT_FALSE(none.has_revision());
    // Compares the complete style maps, field by field, through the defaulted operator==.
    EXPECT_EQ(none.styles, default_paragraph_profile().styles);
    const QString bare = write_shelf(dir.filePath(QStringLiteral("bare.db")), false);
    EXPECT_FALSE(source.load_for_book(bare, 1).has_revision());

    // A stored profile that fails its check makes the load fail with the check's message.
    try {
        source.load_for_book(shelf, 3);
        // Reached only if the load did not throw; without it the test would pass when nothing is
        // raised.
        ADD_FAILURE() << "a damaged profile was accepted";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Font size must be between 6 and 96 pt."));
    }
    // A path without a file has to raise an error, not give the defaults as a file without the
    // table does.
    EXPECT_THROW(source.load_for_book(dir.filePath(QStringLiteral("missing.db")), 1), eklo::core::FileNotFoundError);
}

TEST(StoredParagraphStyles, DiagramLinksAsTextFollowTheProfileAndTheLine) {
    const StoredParagraphStyleSource source;
    ParagraphStyleProfile on = default_paragraph_profile();
    on.inline_diagram_links_as_text = true;
    const QString link = QStringLiteral("[\U0001F532 1]");
    // With the setting on, links in a sentence and in a "> " note count as text, but those in a
    // "## " heading do not. With the setting off, the same kind of sentence gives false.
    EXPECT_TRUE(
        source.inline_links_as_text(on, QStringLiteral("Black cuts at ") + link + QStringLiteral(" the point")));
    EXPECT_TRUE(source.inline_links_as_text(on, QStringLiteral("> A note on ") + link));
    EXPECT_FALSE(source.inline_links_as_text(on, QStringLiteral("## Cuts ") + link));
    EXPECT_FALSE(source.inline_links_as_text(default_paragraph_profile(), QStringLiteral("Black cuts ") + link));

    // The two forms of a profile carry the same styles.
    const ParagraphStyleProfile back = paragraph_profile_from_map(paragraph_profile_to_map(on));
    EXPECT_EQ(back.styles, on.styles);
    EXPECT_TRUE(back.inline_diagram_links_as_text);
    EXPECT_NO_THROW(styles::validate(paragraph_profile_to_map(on)));
}
