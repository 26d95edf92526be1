#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace eklo::problems::problem_book {
namespace {

TEST(DraftSettings, TheRecordHasThirtySevenKeysWithTheirDefaults) {
    const QVariantMap d = default_draft_settings();
    EXPECT_EQ(d.size(), 37);
    for (const QString &key : DRAFT_OPTION_KEYS()) EXPECT_TRUE(d.contains(key)) << key.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(d.value("output_dir").toString()));
    EXPECT_TRUE(d.value("output_dir").toString().endsWith("output/pdf"));
    EXPECT_EQ(default_grids("A6"), (std::array<int, 4>{3, 1, 2, 1}));
    EXPECT_EQ(default_grids("A5"), (std::array<int, 4>{4, 2, 3, 2}));
}

TEST(DraftSettings, AStoredRecordIsTakenWhereItsControlsCanTakeIt) {
    const QVariantMap defaults = default_draft_settings();
    const AppliedDraft a = apply_draft_record(
        defaults, QVariantMap{{"solution_policy", "fixed"},
                              {"task_diagram_area", "Full board"},
                              {"task_diagram_width", 13},
                              {"task_diagram_height", 9},
                              {"task_rows", 12},                  // beyond the spin box: skipped
                              {"bilingual", "yes"},               // not a truth value: skipped
                              {"answer_placement", "after_book"}, // a code where a label belongs
                              {"selected_solution_variations", QVariantMap{{"7", QVariantList{3, "1"}}, {"8", 2}}},
                              {"solution_viewport_overrides",
                               QVariantMap{{"7:3", QVariantMap{{"area", "side"}}}, {"7:4", "bad"}}}});
    EXPECT_EQ(a.values.value("solution_policy"), "Same number for every problem");
    EXPECT_EQ(a.values.value("task_diagram_area"), "Full board");
    EXPECT_EQ(a.values.value("task_diagram_width"), 13);
    EXPECT_EQ(a.values.value("task_rows"), 5);
    EXPECT_EQ(a.values.value("bilingual"), false);
    EXPECT_EQ(a.values.value("answer_placement"), "All problems, then all answers");
    EXPECT_EQ(a.warnings, QStringList{"answer_placement: after_book"});
    EXPECT_EQ(a.values.value("selected_solution_variations").toMap(), (QVariantMap{{"7", QVariantList{3, 1}}}));
    EXPECT_EQ(a.values.value("solution_viewport_overrides").toMap().keys(), QStringList{"7:3"});
    EXPECT_EQ(apply_draft_record(defaults, QVariant(5)).values, defaults);
}

TEST(DraftSettings, TheGeneratorsOptionsFollowTheRecord) {
    QVariantMap r = default_draft_settings();
    r["title"] = "  Ladders ";
    r["secondary_language"] = "en";
    r["secondary_title"] = "Second";
    r["task_diagram_area"] = "Side - bottom";
    r["solution_policy"] = "Variable count (start with one answer)";
    r["selected_solution_variations"] = QVariantMap{{"7", QVariantList{2}}};
    r["solution_viewport_overrides"] = QVariantMap{
        {"7:2", QVariantMap{{"area", "side"}, {"width", 19}, {"height", 6}}}};
    r["answer_placement"] = "Answers after each problem page";
    r["output_dir"] = "~/books";
    auto o = book_options_from_record(r);
    EXPECT_EQ(o.title, "Ladders");
    EXPECT_EQ(o.secondary_language, std::nullopt); // not bilingual
    EXPECT_EQ(o.secondary_title, "");
    EXPECT_EQ(o.task_diagram_area, "side");
    EXPECT_EQ(o.solution_policy, "variable");
    EXPECT_TRUE(o.selected_solution_variations.isEmpty()); // only under the selected policy
    EXPECT_EQ(o.solution_viewport_overrides.value("7:2").width, 19);
    EXPECT_EQ(o.answer_placement, "after_task_page");
    EXPECT_EQ(o.problem_page_template, "standard_problems");
    EXPECT_EQ(o.output_dir, QDir::homePath() + "/books");
    EXPECT_EQ(o.source_language, "en");

    r["bilingual"] = true;
    r["solution_policy"] = "Selected answers per problem";
    o = book_options_from_record(r);
    EXPECT_EQ(o.secondary_language, "en");
    EXPECT_EQ(o.secondary_title, "Second");
    EXPECT_EQ(o.selected_solution_variations.value("7"), QList<int>{2});
    r["answer_template"] = "Nowhere";
    EXPECT_THROW(book_options_from_record(r), core::ValueError);
}

} // namespace
} // namespace eklo::problems::problem_book
