/*
 * Checks when a workflow plan is refused, how a finished plan is limited to a range, and which
 * texts describe its game frames. Plans are built from an input whose callbacks are small lambdas,
 * so a test decides what the sections or the games look like at that moment. A refusal is an
 * exception, and its message is compared with the constant the planner uses. The range and text
 * tests start from hand-made records instead and look only at the returned plan or string.
 */
#include "eklo_book/editor/dgr/planning/dgr_workflow_plans.h"

#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

// The fallback text equals none of the expected messages, so a call that succeeds where a refusal
// is due fails the comparison.
QString message_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "<no error>"); }

TEST(WorkflowPlans, SectionRulePlansNeedTheSectionsOfTheirAnalysis) {
    dgr_structure_rules::RuleAnalysis analysis;
    analysis.context.issues = {"H1 3 has no page"};
    const QString analysed = book_section_structure::context_signature(analysis.context);
    WorkflowPlanInput input;
    input.label = QStringLiteral("Independent diagrams"); // analysed by section rules all the same
    input.structure_analysis = &analysis;
    // Neither another signature nor an empty one may pass for the signature taken at analysis
    // time.
    for (const QString &now : {QStringLiteral("0000"), QString()}) {
        input.section_signature = [now] { return now; };
        EXPECT_EQ(message_of([&] { build_workflow_plan(input); }), SECTIONS_CHANGED);
    }
    // With no callback the sections cannot be compared, and the plan is refused just as if they
    // had changed.
    input.section_signature = {};
    EXPECT_EQ(message_of([&] { build_workflow_plan(input); }), SECTIONS_CHANGED);
    // The matching signature lets the plan through and is carried on in it.
    input.section_signature = [analysed] { return analysed; };
    EXPECT_EQ(build_workflow_plan(input).section_signature, analysed);
}

TEST(WorkflowPlans, GamePlansNeedAValidRangeOfGamePages) {
    // Counts the calls of load_games over all cases, to show that a bad range is refused before
    // any loading.
    int loads = 0;
    WorkflowPlanInput input;
    input.label = QStringLiteral("Link to existing games");
    input.load_games = [&](int, int) {
        ++loads;
        return std::vector<ExistingGame>{};
    };
    // Empty, non-numeric, zero and reversed ranges are invalid. "4" to "4" is a valid range of one
    // page, so it reaches the loader, whose empty result gives NO_GAMES.
    const struct {
        const char *first, *last;
        QString message;
    } cases[] = {{"", "4", GAME_PAGES_INVALID},
                 {"x", "4", GAME_PAGES_INVALID},
                 {"0", "4", GAME_PAGES_INVALID},
                 {"5", "4", GAME_PAGES_INVALID},
                 {"4", "4", NO_GAMES}};
    for (const auto &c : cases) {
        input.form = {{"game_first", c.first}, {"game_last", c.last}};
        EXPECT_EQ(message_of([&] { build_workflow_plan(input); }), c.message) << c.first << "-" << c.last;
    }
    EXPECT_EQ(loads, 1); // only a valid range is read
}

// The range is passed as link ids, not pages: {1} keeps the target with link 1 on page 5, and
// links 2 and 3 on page 9 are outside.
TEST(WorkflowPlans, APageRangeReportsEachOutsideTargetAndKeepsIt) {
    const auto target = [](qint64 link, int page, const char *file) {
        return QVariantMap{{"link_id", link}, {"page", page}, {"source_file", QString("/dgr/") + file}};
    };
    ImportPlan plan;
    PlanRecord family, outside;
    family.targets = {target(1, 5, "a-1.dgr"), target(2, 9, "a-2.dgr")};
    outside.targets = {target(3, 9, "b-1.dgr")};
    plan.records = {family, outside};
    // With false, outside targets are errors and nothing is removed: both records and all three
    // links stay in the plan.
    const ImportPlan pages = limit_to_range(plan, {1}, false);
    EXPECT_EQ(pages.errors, (QStringList{"a-2.dgr: p9 is outside the selected section. Correct Visual mapping.",
                                         "b-1.dgr: p9 is outside the selected section. Correct Visual mapping."}));
    EXPECT_EQ(pages.records.size(), 2);
    EXPECT_EQ(pages.link_count, 3);
    EXPECT_FALSE(pages.partial_links);
    // With true, the same two targets become warnings and are cut. The first record keeps link 1,
    // the second has no target left, and partial_links tells that the plan no longer covers every
    // link.
    const ImportPlan section = limit_to_range(plan, {1}, true);
    EXPECT_TRUE(section.errors.isEmpty());
    EXPECT_EQ(section.warnings.size(), 2);
    ASSERT_EQ(section.records.size(), 1); // the record left without targets is dropped
    EXPECT_EQ(section.link_count, 1);
    EXPECT_TRUE(section.partial_links);
}

TEST(WorkflowPlans, GameStatesAndReferenceTexts) {
    ImportPlan plan;
    PlanRecord game;
    game.game_page = 104;
    game.targets = {QVariantMap{{"n_var", 0}}, QVariantMap{{"n_var", 3}, {"source_file", "/d/g-7.dgr"}}};
    PlanRecord unknown;
    unknown.targets = {QVariantMap{{"n_var", 2}, {"source_file", "h.dgr"}}};
    plan.records = {game, unknown};
    // Keys are bare file names, so "/d/g-7.dgr" becomes "g-7.dgr". The target with frame 0 and no
    // source file gives no entry, and a record without a game page shows "?".
    EXPECT_EQ(game_states_of(plan),
              (QMap<QString, QString>{{"g-7.dgr", "Game p104 / frame 3"}, {"h.dgr", "Game p? / frame 2"}}));
    EXPECT_EQ(game_references_text({}), NO_GAME_REFERENCES);
    // Each reference is a heading and its text, with a blank line between references and no line
    // break at the end.
    EXPECT_EQ(game_references_text({{12, 3, "see Game #3"}, {14, 4, "Game 4."}}),
              QString::fromUtf8("p12 \u2014 Game 3\nsee Game #3\n\np14 \u2014 Game 4\nGame 4."));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
