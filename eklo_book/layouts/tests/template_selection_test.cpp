/*
 * Checks how a page template is chosen for a batch of content: reading and validating rules,
 * matching them against counts and page side, counting text and diagrams, and the order in which
 * the sources of a choice are asked. A rule starts as JSON, becomes a TemplateSelectionRule, and
 * is matched against a context that TemplateSelector derives from the batch and page number. The
 * tests of the full choice run against one shared, unchanging layout and a book of their own,
 * which they edit step by step, so the order of statements in them matters.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

// Parsed once and shared. The templates differ in what they accept: problems default to grid,
// answers_two_wide refuses them, and sec takes both kinds so that it can serve as a section's
// template.
const LayoutDefinition &layout() {
    static const LayoutDefinition d = LayoutDefinition::from_mapping(json(R"({"id": "L", "name": "L",
      "page_templates": [
        {"id": "grid", "name": "G", "accepts": ["problems"], "mode": "grid"},
        {"id": "compact_problems_3x3", "name": "C", "accepts": ["problems"], "mode": "grid"},
        {"id": "ten", "name": "T", "accepts": ["problems"], "mode": "grid"},
        {"id": "answers_two_wide", "name": "A", "accepts": ["problem_answers"]},
        {"id": "sec", "name": "S", "accepts": ["problems", "problem_answers"]}],
      "defaults": {"problems": "grid", "problem_answers": "sec"}})"));
    return d;
}

// Each title is one character long, so n items also count as n characters of text.
QVariantList items(int n) {
    QVariantList out;
    for (int i = 0; i < n; ++i) out << QVariantMap{{"title", "x"}};
    return out;
}

// Holds the book that a test edits between calls. unit() hands out a reference into that book, so
// changes made through it are seen by the next select().
struct Selection {
    BookPlan book = one_unit_book(ContentKind::PROBLEMS);
    ContentUnit &unit() { return book.chapters[0].sections[0].units[0]; }
    TemplateSelectionResult select(const ContentBatch &batch, int page = 1) {
        return TemplateSelector().select_result(book, layout(), book.chapters[0], book.chapters[0].sections[0], unit(),
                                                batch, page);
    }
};

} // namespace

TEST(TemplateSelection, RulesReadAndValidate) {
    // The message names the rule by its id, or "rule" when it has none. Side names are
    // case-sensitive, so "Recto" fails. When two limits are negative, the items limit is reported
    // ahead of the text limit.
    const std::vector<std::pair<const char *, QString>> failures = {
        {R"({"id": "r"})", "ValueError: Selection rule 'r' has no target template"},
        {R"({"template_id": "t", "page_side": "Recto"})", "ValueError: Selection rule 'rule' has an invalid page side"},
        {R"({"id": "r", "template_id": "t", "min_diagrams": -1})",
         "ValueError: Selection rule 'r' has a negative diagrams limit"},
        {R"({"id": "r", "template_id": "t", "min_items": 5, "max_items": 3})",
         "ValueError: Selection rule 'r' has reversed items limits"},
        {R"({"id": "r", "template_id": "t", "min_items": -1, "max_text_chars": -2})",
         "ValueError: Selection rule 'r' has a negative items limit"},
        {R"({"id": "r", "template_id": "t", "content_kind": "novel"})",
         "ValueError: 'novel' is not a valid ContentKind"},
    };
    for (const auto &entry : failures) {
        const char *text = entry.first;
        EXPECT_EQ(failure([&] { TemplateSelectionRule::from_mapping(json(text)); }), entry.second) << text;
    }
    // Reading is lenient where a default exists: an empty id becomes "rule", spaces around the
    // template are trimmed, a null priority becomes 100, an empty limit means no limit, and "4" is
    // read as a number. The string "no" does not disable a rule.
    const TemplateSelectionRule r = TemplateSelectionRule::from_mapping(json(
        R"({"id": "", "template_id": " t ", "priority": null, "enabled": "no", "min_text_chars": "", "max_items": "4"})"));
    EXPECT_EQ(r.id, "rule");
    EXPECT_EQ(r.template_id, "t");
    EXPECT_EQ(r.priority, 100);
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.min_text_chars);
    EXPECT_EQ(r.max_items, 4);
}

TEST(TemplateSelection, MatchingBoundsAndPageSides) {
    const TemplateSelectionRule min7 = TemplateSelectionRule::from_mapping(
        json(R"({"template_id": "t", "min_items": 7})"));
    const TemplateSelectionRule max1 = TemplateSelectionRule::from_mapping(
        json(R"({"template_id": "t", "max_items": 1})"));
    const TemplateSelectionRule verso = TemplateSelectionRule::from_mapping(
        json(R"({"template_id": "t", "page_side": "verso", "content_kind": "problems"})"));
    // Limits are inclusive: seven items satisfy a minimum of seven, six do not.
    EXPECT_TRUE(min7.matches(ContentKind::TEXT, {.item_count = 7}));
    EXPECT_FALSE(min7.matches(ContentKind::TEXT, {.item_count = 6}));
    // An empty batch still satisfies a rule that has only a maximum.
    EXPECT_TRUE(max1.matches(ContentKind::TEXT, {.item_count = 0}));
    EXPECT_FALSE(max1.matches(ContentKind::TEXT, {.item_count = 2}));
    // An even page number is verso only when it is positive: -4 does not match, 2 does.
    EXPECT_FALSE(verso.matches(ContentKind::PROBLEMS, TemplateSelector::context(ContentBatch(3), -4)));
    EXPECT_TRUE(verso.matches(ContentKind::PROBLEMS, TemplateSelector::context(ContentBatch(3), 2)));
    // The side fits here, but the content kind does not; both have to.
    EXPECT_FALSE(verso.matches(ContentKind::TEXT, TemplateSelector::context(ContentBatch(3), 2)));
}

TEST(TemplateSelection, ContextCountsCharactersAndDiagrams) {
    // Text is counted in characters, not bytes: 5 for the first title, 1200 for the explanation
    // and 2 for "ab". Diagrams are one sgf plus a list of three. The last item adds none, since
    // its diagrams value is a plain string and its canonical_sgf is empty.
    const ContentBatch answers = ContentBatch::of_items(
        {QVariantMap{{"title", "Ответ"}, {"explanation", QString(1200, QChar(0x4E2D))}, {"sgf", "(;)"}},
         QVariantMap{{"text", "ab"}, {"diagrams", QVariantList{"(;)", "(;)", "(;)"}}},
         QVariantMap{{"diagrams", "(;)"}, {"canonical_sgf", ""}}});
    const TemplateSelectionContext c = TemplateSelector::context(answers, 3);
    EXPECT_EQ(c.text_chars, 5 + 1200 + 2);
    EXPECT_EQ(c.diagram_count, 4);
    EXPECT_EQ(c.page_side(), "recto");
    // A batch that is only a number of items has nothing to count, so text and diagrams are zero.
    const TemplateSelectionContext lazy = TemplateSelector::context(ContentBatch(9), 1);
    EXPECT_EQ(lazy.text_chars, 0);
    EXPECT_EQ(lazy.diagram_count, 0);
}

TEST(TemplateSelection, OrderOfChoice) {
    Selection s;
    const ContentBatch seven = ContentBatch::of_items(items(7));
    // Both a and b match seven items with priority 20, and a wins by its id although b is listed
    // first. The bare 5 is no rule object and is passed over.
    s.book.metadata = json(R"({"template_selection_rules": [
        {"id": "b", "template_id": "ten", "priority": 20},
        {"id": "a", "template_id": "compact_problems_3x3", "priority": 20, "min_items": 7},
        5]})");
    // The lower number goes first, so z would beat both, but it needs eight items.
    s.unit().options = json(
        R"({"template_selection_rules": [{"id": "z", "template_id": "ten", "priority": 10, "min_items": 8}]})");
    TemplateSelectionResult r = s.select(seven);
    EXPECT_EQ(r.rule_id, "a");
    EXPECT_EQ(r.page_template->id, "compact_problems_3x3");
    // The reason records the measured context: seven titles of one character, and recto because
    // select() defaults to page 1.
    EXPECT_EQ(r.reason, "Rule a: items=7, text=7, diagrams=0, side=recto");
    // With one more item z matches, and its priority of 10 comes ahead of 20.
    EXPECT_EQ(s.select(ContentBatch::of_items(items(8))).rule_id, "z");

    // equal priority and id: the book-wide rule first
    s.unit().options = json(R"({"template_selection_rules": [{"id": "a", "template_id": "ten", "priority": 20}]})");
    EXPECT_EQ(s.select(seven).page_template->id, "compact_problems_3x3");

    // an explicit template ignores every rule, even invalid ones
    s.book.metadata = json(
        R"({"template_selection_rules": [{"id": "bad", "template_id": "ten", "min_items": 5, "max_items": 1, "enabled": false}]})");
    // Naming a template on the unit skips the reading of rules, so the reversed limits of bad
    // raise nothing yet.
    s.unit().template_id = "ten";
    r = s.select(seven);
    EXPECT_EQ(r.reason, "Explicit template on content unit: ten");
    // "auto" counts as no explicit template, so the rules are read again. They are validated
    // before matching, and even a disabled rule with reversed limits raises.
    s.unit().template_id = "auto";
    EXPECT_EQ(failure([&] { s.select(seven); }), "ValueError: Selection rule 'bad' has reversed items limits");

    s.unit().options = {};
    // A single object in place of a list yields no rules, which leaves the inherited templates.
    // The steps below add them from the weakest to the strongest: layout default, chapter,
    // section.
    s.book.metadata = json(R"({"template_selection_rules": {"id": "x", "template_id": "ten"}})");
    EXPECT_EQ(s.select(seven).reason, "Inherited from layout default: grid");
    s.book.chapters[0].template_id = "ten";
    EXPECT_EQ(s.select(seven).reason, "Inherited from chapter: ten");
    s.book.chapters[0].sections[0].template_id = "sec";
    EXPECT_EQ(s.select(seven).reason, "Inherited from section: sec");

    // A rule without limits matches and overrides the section's template, which is still set. A
    // chosen template that does not accept the content is an error and does not fall back to the
    // inherited one.
    s.book.metadata = json(R"({"template_selection_rules": [{"id": "w", "template_id": "answers_two_wide"}]})");
    EXPECT_EQ(failure([&] { s.select(seven); }),
              "ValueError: Selection rule 'w' chose template 'answers_two_wide', which does not accept problems");
    s.book.metadata = json(R"({"template_selection_rules": [{"id": "m", "template_id": "missing"}]})");
    EXPECT_EQ(failure([&] { s.select(seven); }), "KeyError: Unknown page template: missing");
}

TEST(TemplateSelection, PresetsHoldTheirRules) {
    const auto presets = builtin_rule_presets();
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0].first, "Compact 3x3 problem pages");
    // The whole object is compared, so an added or dropped key fails the test; the order of keys
    // does not matter.
    EXPECT_EQ(presets[0].second[0].toObject(),
              json(R"({"id": "compact-problems-3x3", "enabled": true, "priority": 20, "content_kind": "problems",
                       "min_items": 7, "template_id": "compact_problems_3x3", "page_side": "any"})"));
    EXPECT_EQ(presets[3].first, "Starter adaptive Go book");
    EXPECT_EQ(presets[3].second.size(), 3);
    // No expectation is needed in the loop: from_mapping throws on an invalid rule, and an
    // uncaught exception fails the test.
    for (const auto &[name, rules] : presets)
        for (const QJsonValue &rule : rules) TemplateSelectionRule::from_mapping(rule.toObject());
}
