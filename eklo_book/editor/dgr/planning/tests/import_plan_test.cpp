/*
 * Builds a plan from one filled record and one default record, takes it through JSON and back, and
 * checks what makes a plan applicable.
 */
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;

TEST(ImportPlan, RoundTripsThroughJsonKeepingAbsentFieldsAbsent) {
    PlanRecord record;
    record.chapter = 3;
    record.source = "/dgr/A-3-1.DGR";
    record.family = {"/dgr/A-3-1.DGR", "/dgr/A-3-2.DGR"};
    record.sgf = "(;FF[4];B[pd]EKFR[1])";
    record.size = {13, 9};
    record.targets = {QVariantMap{{"page", 4}, {"position", 1}, {"n_var", 1}, {"source_file", "A-3-2.DGR"}}};
    record.source_hashes = {{"/dgr/A-3-1.DGR", "ab"}};
    record.frame_numbers = QList<int>{1, 2};
    record.original_diagram_id = 77;
    ImportPlan plan;
    plan.folder = "/dgr";
    plan.profile = CHAPTER_POSITIONS_PROFILE;
    plan.scope = "chapters 3";
    plan.records = {record, PlanRecord{}};
    plan.warnings = {"check"};
    plan.link_count = 1;
    plan.saved_placements = QJsonValue(QJsonArray{1});

    const QJsonObject json = plan.to_json();
    // Nothing above sets a workflow, nor a validation on the second record, so their keys must be
    // missing altogether.
    EXPECT_FALSE(json.contains("workflow"));
    EXPECT_TRUE(json.contains("_saved_placements"));
    EXPECT_FALSE(json["records"].toArray()[1].toObject().contains("validation"));
    EXPECT_EQ(json["records"].toArray()[0].toObject()["size"].toArray(), (QJsonArray{13, 9}));
    EXPECT_EQ(ImportPlan::from_json(json), plan);
    // One target from the first record and none from the default one.
    EXPECT_EQ(plan.target_count(), 1);
    // The plan already carries a warning here, so a warning alone does not block it; the error
    // added next does.
    EXPECT_TRUE(plan.applicable());
    plan.errors << "Missing display frames";
    EXPECT_FALSE(plan.applicable());
}
