/*
 * Checks how assigning a diagram placement to a whole book, a page range or a set of styles
 * changes the four stored placement maps. A test builds a Settings fixture, which seeds a JSON
 * file in a temporary directory with entries for books 7 and 8, and then calls assign_group or
 * assign_styles for book 7. Whole maps are compared, so an unwanted change to book 8 fails too.
 * Results are mostly read through a second settings object on the same file, which proves that
 * they were written and not just held in memory.
 */
#include "eklo_book/editor/profiles/inline_placement_batch.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ip = eklo::book::editor::inline_placements;
using eklo::book::BookEditorSettings;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

struct Settings {
    QTemporaryDir dir;
    // dir has to be declared before settings: members are built in declaration order and the path
    // comes from dir. Destruction runs the other way, so the directory goes last.
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    Settings() {
        settings.set(ip::STYLE_PLACEMENTS_KEY, json(R"({"7": {"D1": "Block"}, "8": {"D2": "Left"}})"));
        settings.set(ip::BOOK_PLACEMENTS_KEY, json(R"({"7": "Left", "8": "Row of 2"})"));
        // The key "7:x" has no page number. It must survive a range assignment but go when the
        // whole of book 7 is assigned.
        settings.set(ip::PAGE_PLACEMENTS_KEY,
                     json(R"({"7:3": "Right", "7:6": "Left", "8:4": "Block", "7:x": "Left"})"));
        // Diagram keys begin with book and page and come in a long form (7:4:0:501:0) and a short
        // one (7:5:1), so clearing pages has to match both.
        settings.set(ip::DIAGRAM_PLACEMENTS_KEY,
                     json(R"({"7:4:0:501:0": "Row of 3", "7:5:1": "Right", "7:6:0": "Block", "8:4:0": "Left"})"));
    }
    QJsonObject get(const char *key) const { return settings.get(key).toObject(); }
    // What a second settings object on the same file reads: every change is saved at once.
    QJsonObject saved(const char *key) const { return BookEditorSettings(settings.config_file()).get(key).toObject(); }
};

// A whole-book assignment sets "7" and drops the page and diagram entries of book 7. Pages 3 to 5
// get one key per page, both ends included, and lose 7:4:0:501:0 and 7:5:1, while 7:6:0 and the
// book's own "Left" stay.
TEST(InlinePlacements, BookAndRangePlacementsReplaceTheirPagesOnly) {
    const struct {
        const char *name;
        std::optional<int> first, last;
        const char *placement;
        const char *books, *pages, *diagrams;
    } cases[] = {
        {"whole book", std::nullopt, std::nullopt, "Right", R"({"7": "Right", "8": "Row of 2"})", R"({"8:4": "Block"})",
         R"({"8:4:0": "Left"})"},
        {"pages 3 to 5", 3, 5, "Row of 4", R"({"7": "Left", "8": "Row of 2"})",
         R"({"7:3": "Row of 4", "7:4": "Row of 4", "7:5": "Row of 4", "7:6": "Left", "8:4": "Block", "7:x": "Left"})",
         R"({"7:6:0": "Block", "8:4:0": "Left"})"},
    };
    for (const auto &c : cases) {
        Settings s;
        ip::assign_group(s.settings, 7, QString::fromLatin1(c.placement), c.first, c.last);
        EXPECT_EQ(s.saved(ip::BOOK_PLACEMENTS_KEY), json(c.books)) << c.name;
        EXPECT_EQ(s.saved(ip::PAGE_PLACEMENTS_KEY), json(c.pages)) << c.name;
        EXPECT_EQ(s.saved(ip::DIAGRAM_PLACEMENTS_KEY), json(c.diagrams)) << c.name;
        EXPECT_EQ(s.saved(ip::STYLE_PLACEMENTS_KEY), json(R"({"7": {"D1": "Block"}, "8": {"D2": "Left"}})")) << c.name;
    }
}

// No first and no last page means the whole book, so a first page without a last one is refused
// instead of being read as either scope. Page 0 is refused because pages count from 1.
TEST(InlinePlacements, RefusalsChangeNothing) {
    const struct {
        const char *placement;
        std::optional<int> first, last;
        const char *message;
    } cases[] = {
        {"Top", std::nullopt, std::nullopt, "Choose Block, Left, Right or Row of 2 to 5."},
        {"Left", 5, 3, "Enter a valid page range."},
        {"Left", 0, 3, "Enter a valid page range."},
        {"Left", 2, std::nullopt, "Enter a valid page range."},
    };
    for (const auto &c : cases) {
        Settings s;
        const QJsonObject before = s.get(ip::PAGE_PLACEMENTS_KEY);
        try {
            ip::assign_group(s.settings, 7, QString::fromLatin1(c.placement), c.first, c.last);
            // Reached only if assign_group returns, since a refusal jumps to the catch block.
            ADD_FAILURE() << c.placement;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(s.saved(ip::PAGE_PLACEMENTS_KEY), before);
    }
}

TEST(InlinePlacements, StyleRules) {
    Settings s;
    // assign_styles replaces the book's whole set of rules, so the call passes D1 again along with
    // the new D2.
    ip::assign_styles(s.settings, 7, {{"D1", "Block"}, {"D2", "Left"}});
    EXPECT_EQ(s.saved(ip::STYLE_PLACEMENTS_KEY), json(R"({"7": {"D1": "Block", "D2": "Left"}, "8": {"D2": "Left"}})"));
    EXPECT_EQ(ip::style_rules(s.settings, 7), (QMap<QString, QString>{{"D1", "Block"}, {"D2", "Left"}}));
    // An empty map removes the key "7" itself instead of leaving an empty object behind.
    ip::assign_styles(s.settings, 7, {});
    EXPECT_EQ(s.saved(ip::STYLE_PLACEMENTS_KEY), json(R"({"8": {"D2": "Left"}})"));
    // Each map breaks one half of the check: D4 is no diagram style, and Top is no placement.
    for (const QMap<QString, QString> &bad : {QMap<QString, QString>{{"D4", "Block"}}, {{"D1", "Top"}}}) {
        try {
            ip::assign_styles(s.settings, 7, bad);
            ADD_FAILURE();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Choose D0–D3 and Block, Left, Right or Row of 2 to 5."));
        }
    }
    // Stored values of the wrong JSON types count as none.
    s.settings.set(ip::STYLE_PLACEMENTS_KEY, QJsonValue(3));
    s.settings.set(ip::PAGE_PLACEMENTS_KEY, QJsonValue("x"));
    EXPECT_TRUE(ip::style_rules(s.settings, 7).isEmpty());
    // The page map holds a string here, so the assignment starts from an empty map. Equal first
    // and last pages are a valid range of one page.
    ip::assign_group(s.settings, 7, "Left", 1, 1);
    EXPECT_EQ(s.saved(ip::PAGE_PLACEMENTS_KEY), json(R"({"7:1": "Left"})"));
}

} // namespace
