// Sections of a page text around its diagram tokens, diagram heading styles, and placements read
// from a settings store, without a window.
#include "eklo_book/editor/profiles/inline_sections.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace eklo::book::inline_page;

namespace {

// A section without an index stands beside no diagram.
TextSection text_only(const QString &text) { return {std::nullopt, QString(), text}; }
// The index counts from 0 while tokens count from 1, so DIAGRAM1 gives index 0.
TextSection dia(int index, const QString &caption, const QString &text) { return {index, caption, text}; }

} // namespace

namespace eklo::book::inline_page {
// Google Test finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// TextSection and not in the anonymous one. Without it a failed comparison would show raw bytes
// instead of the section.
void PrintTo(const TextSection &s, std::ostream *os) {
    *os << "(" << (s.index ? std::to_string(*s.index) : "none") << ", " << s.caption.toStdString() << ", "
        << s.text.toStdString() << ")";
}
} // namespace eklo::book::inline_page

// Text before the first taken token becomes a section without an index. Text after a token belongs
// to that diagram until the next taken token or a heading line. For "@DIAGRAM1:A@ mid
// @DIAGRAM2:B@" this gives diagram 0 with " mid " and diagram 1 with an empty text.
TEST(InlineSections, CutsTheTextAroundTakenTokens) {
    struct Case {
        const char *name;
        QString text;
        // Number of diagrams on the page. A token is taken if its number is from 1 to count and it
        // was not taken before; otherwise it stays as plain text. With count 2, DIAGRAM0 and
        // DIAGRAM3 stay and DIAGRAM2 becomes index 1.
        int count;
        // Diagrams are appended without a caption only when no token was taken. Once one is taken,
        // a diagram without a token gets no section, as in the case with count 2 where index 0 is
        // absent.
        QList<TextSection> expected;
    };
    // Whitespace is part of the expected result. In "Text\n\n[D1] @DIAGRAM1:…" the prefix and the
    // blank line go but one line break stays, giving "Text\n", while the text after the token
    // keeps its leading breaks. A blank text on its own gives no section.
    const QList<Case> cases{
        {"no tokens: the text, then every diagram",
         "Intro\n",
         3,
         {text_only("Intro\n"), dia(0, "", ""), dia(1, "", ""), dia(2, "", "")}},
        {"no tokens and a blank text", "  \n", 2, {dia(0, "", ""), dia(1, "", "")}},
        {"a repeated token stays in the text",
         "A @DIAGRAM1:One@ b @DIAGRAM1:Again@ c",
         1,
         {text_only("A "), dia(0, "One", " b @DIAGRAM1:Again@ c")}},
        {"token 0 and a number above the count stay",
         "@DIAGRAM0:x@ @DIAGRAM3:y@ @DIAGRAM2:Two@ end",
         2,
         {text_only("@DIAGRAM0:x@ @DIAGRAM3:y@ "), dia(1, "Two", " end")}},
        {"the D1 prefix of the token's line goes, with the blank lines before it",
         "Text\n\n[D1] @DIAGRAM1:Diagram 1. Start@\n\nAfter",
         1,
         {text_only("Text\n"), dia(0, "Diagram 1. Start", "\n\nAfter")}},
        {"a caption may be empty or span lines",
         "@DIAGRAM1:@@DIAGRAM2:Two\nlines@x",
         2,
         {dia(0, "", ""), dia(1, "Two\nlines", "x")}},
        {"a heading mark left at the end of a piece goes",
         "Text\n## @DIAGRAM1:D@",
         1,
         {text_only("Text\n"), dia(0, "D", "")}},
        {"a heading line after a diagram starts a full-width section; H0 does not cut",
         "@DIAGRAM1:D@ beside\n[H0] Still beside\n## Next chapter\nmore",
         1,
         {dia(0, "D", " beside\n[H0] Still beside\n"), text_only("## Next chapter\nmore")}},
        {"an H2 prefix cuts too", "@DIAGRAM1:D@ x\n[H2] Part\ny", 1, {dia(0, "D", " x\n"), text_only("[H2] Part\ny")}},
        {"text between two diagrams flows with the first",
         "@DIAGRAM1:A@ mid @DIAGRAM2:B@",
         2,
         {dia(0, "A", " mid "), dia(1, "B", "")}},
    };
    for (const Case &c : cases) EXPECT_EQ(sections(c.text, c.count), c.expected) << c.name;
}

TEST(InlineSections, DiagramStylesReadTheTokenLinePrefix) {
    // The second line is indented and holds two tokens: DIAGRAM2 takes D3, and the repeated
    // DIAGRAM1 must not overwrite its D1 from the first line.
    const QString text = "[D1] @DIAGRAM1:a@\n  [D3] @DIAGRAM2:b@ @DIAGRAM1:again@\n[H2] @DIAGRAM3:c@\n@DIAGRAM4:d@\n"
                         "[D0] @DIAGRAM9:out of range@";
    // Indexes 2 and 3 are absent because an H2 prefix or no prefix gives no diagram style.
    // DIAGRAM9 is above the count of 4, so its D0 is ignored.
    const QMap<int, QString> expected{{0, "D1"}, {1, "D3"}};
    EXPECT_EQ(diagram_styles(text, 4), expected);
}

namespace {

class MemoryStore : public InlineSettingsStore {
public:
    // The fallback is used only for a missing key. A stored value of a wrong type is returned as
    // it is, which lets the tests check how the caller copes with it.
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override {
        return data.contains(key) ? data.value(key) : fallback;
    }
    void set(const QString &key, const QJsonValue &value) override { data.insert(key, value); }
    // Counts calls, so a test can tell a saved change from one that was merely set.
    void save() override { ++saves; }
    QJsonObject data;
    int saves = 0;
};

// Stands in for a window with two separate stores. The flags choose whether it acts as a reader
// and whether either store is available.
class Owner : public InlinePlacementSource {
public:
    // Returns the own store even for a reader; save_placement writes here in both modes.
    InlineSettingsStore *settings_manager() override { return own ? &store : nullptr; }
    bool has_book_presentation() const override { return reader; }
    // Kept apart from the reader flag, so a reader without a presentation can be tested.
    const InlineSettingsStore *book_presentation() const override { return presentation_set ? &presentation : nullptr; }
    QString diagram_layout() const override { return layout; }
    // Book 12 and page 34 produce the keys used throughout: "12" for the book, "12:34" for the
    // page and "12:34:0" for the first diagram.
    std::optional<int> book_id() const override { return 12; }
    std::optional<int> current_page() const override { return 34; }
    MemoryStore store;
    MemoryStore presentation;
    bool own = true;
    bool reader = false;
    bool presentation_set = false;
    QString layout = "book";
};

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// Together with the owner's book and page this gives the long key 12:34:0:567:1 and the short key
// 12:34:0. The last field selects the style rule.
const PlacedDiagram D1{0, 567, 1, QString("D1")};

} // namespace

// The order is long diagram key, short diagram key, page, material template, style rule, book, and
// finally Block. Most cases store two neighbouring levels with different values, so the result
// shows which one won.
TEST(InlinePlacement, PrecedenceFromDiagramToBook) {
    struct Case {
        const char *name;
        const char *settings;
        QString expected;
    };
    // The material template takes several steps: page 34 names the layout "wide", templates.wide
    // holds the placements, and D1 is looked up there. Inherit at the end of that path counts as
    // no answer, so the lookup goes on to the style rule. A level with a wrong JSON type is
    // likewise passed over and does not end the search.
    const QList<Case> cases{
        {"nothing stored", "{}", "Block"},
        {"the book", R"({"text_inline_book_placements": {"12": "Left"}})", "Left"},
        {"the style rule over the book",
         R"({"text_inline_book_placements": {"12": "Left"}, "text_inline_style_placements": {"12": {"D1": "Right"}}})",
         "Right"},
        {"the page over the style rule",
         R"({"text_inline_book_placements": {"12": "Left"}, "text_inline_style_placements": {"12": {"D1": "Right"}},
             "text_inline_page_placements": {"12:34": "Row of 3"}})",
         "Row of 3"},
        {"the long key over everything",
         R"({"text_inline_page_placements": {"12:34": "Row of 3"}, "text_inline_placements": {"12:34:0:567:1": "Block",
             "12:34:0": "Right"}})",
         "Block"},
        {"the short key when there is no long one",
         R"({"text_inline_page_placements": {"12:34": "Row of 3"}, "text_inline_placements": {"12:34:0": "Right"}})",
         "Right"},
        {"the material template over the style rule",
         R"({"text_inline_style_placements": {"12": {"D1": "Right"}}, "book_material_structure_12":
             {"pages": {"34": {"layout": "wide"}}, "templates": {"wide": {"placements": {"D1": "Left"}}}}})",
         "Left"},
        {"the page over the material template",
         R"({"text_inline_page_placements": {"12:34": "Row of 2"}, "book_material_structure_12":
             {"pages": {"34": {"layout": "wide"}}, "templates": {"wide": {"placements": {"D1": "Left"}}}}})",
         "Row of 2"},
        {"an Inherit template leaves the style rule",
         R"({"text_inline_style_placements": {"12": {"D1": "Right"}}, "book_material_structure_12":
             {"pages": {"34": {"layout": "wide"}}, "templates": {"wide": {"placements": {"D1": "Inherit"}}}}})",
         "Right"},
        {"a stored Russian name", R"({"text_inline_book_placements": {"12": "Слева"}})", "Left"},
        {"an unknown value", R"({"text_inline_book_placements": {"12": "Sideways"}})", "Block"},
        {"values of wrong types are absent",
         R"({"text_inline_placements": [1, 2], "text_inline_page_placements": {"12:34": 7},
             "text_inline_style_placements": {"12": "D1"}, "text_inline_book_placements": {"12": "Right"},
             "book_material_structure_12": {"pages": [], "templates": null}})",
         "Right"},
        {"a style rule of a wrong type falls to the book",
         R"({"text_inline_style_placements": {"12": {"D1": true}}, "text_inline_book_placements": {"12": "Left"}})",
         "Left"},
        {"a per-diagram mapping of the wrong type falls to the default",
         R"({"text_inline_placements": "Left", "text_inline_book_placements": {"12": "Right"}})", "Right"},
    };
    for (const Case &c : cases) {
        Owner owner;
        owner.store.data = json(c.settings);
        EXPECT_EQ(placement(owner, D1), c.expected) << c.name;
    }
}

TEST(InlinePlacement, TheReaderReadsThePresentationAndStackedMeansBlock) {
    Owner owner;
    owner.reader = true;
    // The own store says Right so that any use of it in reader mode would show. Without a
    // presentation the answer is Block, not a fall back to this value.
    owner.store.data = json(R"({"text_inline_book_placements": {"12": "Right"}})");
    owner.presentation.data = json(R"({"text_inline_book_placements": {"12": "Left"}})");
    EXPECT_EQ(placement(owner, D1), "Block") << "no presentation: nothing";
    owner.presentation_set = true;
    EXPECT_EQ(placement(owner, D1), "Left");
    // The stacked layout wins over the stored Left, which itself stays untouched.
    owner.layout = "stacked";
    EXPECT_EQ(placement(owner, D1), "Block");
}

TEST(InlinePlacement, SavingWritesTheLongKeyOnlyIntoTheOwnStore) {
    Owner owner;
    // Neither the short key nor the unrelated one may be rewritten or dropped when the long key is
    // added.
    owner.store.data = json(R"({"text_inline_placements": {"12:34:0": "Right", "other": "Left"}})");
    save_placement(owner, D1, "Row of 4");
    EXPECT_EQ(owner.store.data.value("text_inline_placements").toObject(),
              json(R"({"12:34:0": "Right", "other": "Left", "12:34:0:567:1": "Row of 4"})"));
    EXPECT_EQ(owner.store.saves, 1);
    EXPECT_EQ(placement(owner, D1), "Row of 4") << "the long key hides the short one";

    // A value that is no object cannot be extended, so saving replaces it with a new map.
    owner.store.data = json(R"({"text_inline_placements": 5})");
    save_placement(owner, D1, "Left");
    EXPECT_EQ(owner.store.data.value("text_inline_placements").toObject(), json(R"({"12:34:0:567:1": "Left"})"));

    // A reader takes placements from the presentation but saves to its own store, so the
    // presentation has to stay empty.
    Owner reader;
    reader.reader = true;
    reader.presentation_set = true;
    save_placement(reader, D1, "Left");
    EXPECT_TRUE(reader.presentation.data.isEmpty());
    EXPECT_EQ(reader.store.saves, 1) << "the owner's own store, never the presentation";
    reader.own = false;
    save_placement(reader, D1, "Right"); // no store: nothing happens
    EXPECT_EQ(reader.store.saves, 1);
}
