/*
 * Checks how a unit's JSON source description becomes a batch of items. The tests build units with
 * unit_of, resolve them through a registry against a context map, and compare counts, items or the
 * text of the failure. The context carries the data the adapters pick from: problems, named
 * collections, answer options and extra loaders. The last test puts a provider in front of a
 * registry, which adds fallback counts by unit id and a cache of resolved batches.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

// The id is fixed to "u" because the fallback counts further down are keyed by unit id: {"u", 12}
// only applies to units built here.
ContentUnit unit_of(const char *source, ContentKind kind = ContentKind::TEXT, const char *options = "{}") {
    return ContentUnit{.id = "u", .kind = kind, .source = json(source), .options = json(options)};
}

QVariantMap problem(int id, const QString &sgf, const QString &title = {}) {
    return {{"problem_id", id}, {"canonical_sgf", sgf}, {"title", title}, {"explanation", "why"}};
}

// A 9x9 position with two variations: black bb answered by white cc, and the single move black dd.
// The answer cases rely on there being exactly two.
const QString TWO_LINES = "(;SZ[9]AB[aa](;B[bb];W[cc])(;B[dd]))";

std::vector<std::pair<int, int>> answers(const ContentBatch &batch) {
    std::vector<std::pair<int, int>> out; // (variation number, solution number)
    for (const QVariant &item : batch.items())
        out.emplace_back(item.toMap().value("variation_number").toInt(), item.toMap().value("solution_number").toInt());
    return out;
}

} // namespace

TEST(ContentSources, InlineSources) {
    const SourceRegistry registry = default_source_registry();
    // An empty source object, without a type, still resolves to one item. toString() and toList()
    // give empty results for absent keys as well, so the checks hold whether the item carries
    // these keys empty or leaves them out.
    const ContentBatch bare = registry.resolve(unit_of("{}"), {});
    ASSERT_EQ(bare.count(), 1);
    const QVariantMap item = bare.items()[0].toMap();
    EXPECT_EQ(item.value("title").toString(), "");
    EXPECT_EQ(item.value("text").toString(), "");
    EXPECT_EQ(item.value("diagrams").toList().size(), 0);
    // A text is no list of items.
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "article", "items": "abc", "title": "T"})"), {}).count(), 1);
    // Items need not be objects: the map, the string and the number count as one item each, and
    // the string keeps its value.
    const ContentBatch listed = registry.resolve(unit_of(R"({"type": "sgf", "items": [{"a": 1}, "b", 3]})"), {});
    ASSERT_EQ(listed.count(), 3);
    EXPECT_EQ(listed.items()[1].toString(), "b");
}

TEST(ContentSources, ProblemsInContextOrderAndAnswersByPolicy) {
    const SourceRegistry registry = default_source_registry();
    QVariantMap context{
        {"problems", QVariantList{problem(3, TWO_LINES), problem(5, "(;SZ[9])"), problem(7, TWO_LINES)}}};
    // The ids only select, the context sets the order: 7 is asked for first, yet the batch holds
    // 3, then 7. The text "3" matches the integer id 3.
    const ContentBatch picked = registry.resolve(
        unit_of(R"({"type": "problem_snapshots", "problem_ids": [7, "3"]})", ContentKind::PROBLEMS), context);
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.items()[0].toMap().value("problem_id").toInt(), 3);
    EXPECT_EQ(picked.items()[1].toMap().value("problem_id").toInt(), 7);
    // Without problem_ids nothing is filtered and all three problems come back. A context without
    // problems gives an empty batch, not a failure.
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "problem_snapshots"})", ContentKind::PROBLEMS), context).count(), 3);
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "problem_snapshots"})", ContentKind::PROBLEMS), {}).count(), 0);

    // options goes into the context, unit_options into the unit itself, so a case can set the two
    // against each other.
    struct Case {
        const char *name;
        QVariantMap options;
        const char *unit_options;
        std::vector<std::pair<int, int>> answers;
    };
    // TWO_LINES has two variations, so a fixed count of 3 ends at 2. For the selection [5, 1],
    // variation 5 does not exist but still uses up solution number 1, so variation 1 comes out as
    // solution 2, the pair {1, 2}. The key "3" there is the problem id as text.
    const std::vector<Case> cases = {
        {"selected without variations: the first", {}, "{}", {{1, 1}}},
        {"fixed three of two", {{"solution_policy", "fixed"}, {"fixed_solutions", 3}}, "{}", {{1, 1}, {2, 2}}},
        {"selected 5 and 1: the number is used up",
         {{"selected_solution_variations", QVariantMap{{"3", QVariantList{5, 1}}}}},
         "{}",
         {{1, 2}}},
        {"variable: every path", {{"solution_policy", "variable"}}, "{}", {{1, 1}, {2, 2}}},
        {"the unit's policy wins", {{"solution_policy", "variable"}}, R"({"solution_policy": "selected"})", {{1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap with = {{"problems", QVariantList{problem(3, TWO_LINES, "Ladder")}}, {"options", c.options}};
        const ContentBatch batch = registry.resolve(
            unit_of(R"({"type": "problem_snapshots"})", ContentKind::PROBLEM_ANSWERS, c.unit_options), with);
        EXPECT_EQ(answers(batch), c.answers);
    }
    // No policy is given in the context or the unit, so the answer comes from the first variation
    // alone.
    const ContentBatch one = registry.resolve(unit_of(R"({"type": "problem_snapshots"})", ContentKind::PROBLEM_ANSWERS),
                                              {{"problems", QVariantList{problem(3, TWO_LINES, "Ladder")}}});
    const QVariantMap answer = one.items()[0].toMap();
    EXPECT_EQ(answer.value("title").toString(), "Ladder");
    EXPECT_EQ(answer.value("sgf").toString(), TWO_LINES);
    // One child index per move: black bb is child 0 of the root and white cc is child 0 of that
    // move. The sgf above stays the whole tree, so the path is what singles out the line.
    EXPECT_EQ(answer.value("variation_path").toList(), (QVariantList{0, 0}));
    EXPECT_EQ(answer.value("problem").toMap().value("problem_id").toInt(), 3);
    // One unreadable record fails the whole resolve; it is not skipped.
    EXPECT_EQ(failure([&] {
                  registry.resolve(unit_of(R"({"type": "problem_snapshots"})", ContentKind::PROBLEM_ANSWERS),
                                   {{"problems", QVariantList{problem(1, "not sgf")}}});
              }),
              "ValueError: Invalid SGF");
}

TEST(ContentSources, CollectionsOfTheContext) {
    const SourceRegistry registry = default_source_registry();
    // The three shapes a collection can have here: a map keyed by id, a list, and a single value.
    const QVariantMap context{
        {"mine", QVariantMap{{"a", "A"}, {"b", "B"}}}, {"games", QVariantList{"g1", "g2"}}, {"one", "x"}};
    // Ids the collection does not know are dropped without a failure: "x" has no entry, so only
    // "B" remains.
    const ContentBatch picked = registry.resolve(
        unit_of(R"({"type": "game_collection", "collection": "mine", "ids": ["b", "x"]})"), context);
    EXPECT_EQ(picked.items(), (QVariantList{"B"}));
    // Without ids the whole map is taken, in the key order of QVariantMap.
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "sgf_collection", "collection": "mine"})"), context).items(),
              (QVariantList{"A", "B"}));
    // With no collection named, this type reads the context entry "games".
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "games"})"), context).count(), 2);
    // A single value counts as a list of one, while an unknown collection name gives an empty
    // batch.
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "games", "collection": "one"})"), context).items(),
              (QVariantList{"x"}));
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "games", "collection": "none"})"), context).count(), 0);
}

TEST(ContentSources, RegistrationsLoadersAndFallbacks) {
    SourceRegistry registry = default_source_registry();
    EXPECT_EQ(failure([&] { registry.register_source("  ", {}); }), "ValueError: Content source type is required");
    // Names are trimmed before they are stored, so both calls use the key "mine". The later
    // registration replaces the earlier one without a failure, hence the count 2.
    registry.register_source(" mine ", [](const ContentUnit &, const QVariantMap &) { return ContentBatch(1); });
    registry.register_source("mine", [](const ContentUnit &, const QVariantMap &) { return ContentBatch(2); });
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "mine"})"), {}).count(), 2);
    // Declared as SourceAdapter, not auto, so that the QVariant below holds that type and not the
    // lambda's own.
    const SourceAdapter loader = [](const ContentUnit &, const QVariantMap &) { return ContentBatch(4); };
    const QVariantMap with_loader{{"source_loaders", QVariantMap{{"loaded", QVariant::fromValue(loader)}}}};
    EXPECT_EQ(registry.resolve(unit_of(R"({"type": "loaded"})"), with_loader).count(), 4);
    EXPECT_EQ(failure([&] { registry.resolve(unit_of(R"({"type": "games_pg"})"), {}); }),
              "KeyError: No adapter is registered for content source 'games_pg'");

    // The registry has no adapter for games_pg, so the count configured for "u" stands in. Only a
    // number is known then, which is why the batch has no items.
    SourceContentProvider fallback({}, std::nullopt, {{"u", 12}});
    const ContentBatch counted = fallback.resolve(unit_of(R"({"type": "games_pg"})"));
    EXPECT_EQ(counted.count(), 12);
    EXPECT_FALSE(counted.has_items());
    SourceContentProvider strict;
    EXPECT_EQ(failure([&] { strict.resolve(unit_of(R"({"type": "games_pg"})")); }),
              "KeyError: No adapter is registered for content source 'games_pg'");
    // Value errors are never replaced, and nothing failed is cached.
    int calls = 0;
    SourceRegistry flaky;
    // The adapter fails on its first call and succeeds afterwards. Counting the calls tells a real
    // resolve from a cached one.
    flaky.register_source("flaky", [&](const ContentUnit &, const QVariantMap &) -> ContentBatch {
        if (++calls == 1) throw eklo::core::ValueError("bad source");
        return ContentBatch(5);
    });
    SourceContentProvider provider({}, flaky, {{"u", 12}});
    EXPECT_EQ(failure([&] { provider.resolve(unit_of(R"({"type": "flaky"})")); }), "ValueError: bad source");
    // The failure above left nothing in the cache, so this is the adapter's second call.
    EXPECT_EQ(provider.resolve(unit_of(R"({"type": "flaky"})")).count(), 5);
    EXPECT_EQ(provider.resolve(unit_of(R"({"type": "flaky"})")).count(), 5);
    EXPECT_EQ(calls, 2); // the second batch came from the cache
}
