// Caption trim, duplicate frames, the markup audit and the calibration profile: small hand-made
// page boxes and regions.
#include "eklo_recognition/geometry_calibration.h"
#include "eklo_recognition/markup_bounds.h"
#include "eklo_recognition/markup_duplicates.h"
#include "eklo_recognition/markup_quality.h"
#include "test_support.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace eklo::recognition;

namespace {

// Builds one entry in the shape the audit reads. The link doubles as the position, and "changed"
// follows from the two boxes, so an entry with an empty stored box and a proposed one counts as
// changed.
QVariantMap item(QVariant link, QVariantList stored, QVariantList proposed, const QString &kind = "existing") {
    return {{"link_id", link},      {"position", link}, {"stored", stored},
            {"proposed", proposed}, {"kind", kind},     {"changed", stored != proposed}};
}

TEST(CaptionTrim, CaptionInTheLowerHalfIsCutOff) {
    // The box spans y 100 to 320, so its middle is at 210. The caption starts at 300, and the kept
    // height of 199 ends the box at 299, one unit above the text.
    const QRectF box(100, 100, 200, 220);
    EXPECT_EQ(trim_bottom_caption({}, box, 2.0, {QRectF(120, 300, 80, 12)}), QRectF(100, 100, 200, 199));
    // Text above the middle, or beside the box, is not a caption of it.
    EXPECT_EQ(trim_bottom_caption({}, box, 2.0, {QRectF(120, 150, 80, 12), QRectF(400, 300, 50, 12)}), box);
}

TEST(DuplicateFrames, SmallerFrameOfTheSameBoardIsRedundant) {
    // Boxes 7 and 8 lie around the same board, 200 and 180 units wide. Box 9 stands apart and must
    // stay unmarked.
    QVariantList items{item(7, {100, 100, 300, 300}, {100, 100, 300, 300}),
                       item(8, {110, 110, 290, 290}, {110, 110, 290, 290}),
                       item(9, {400, 100, 600, 300}, {400, 100, 600, 300})};
    // The list is changed in place and the return value counts the new marks, which is why the
    // same call further down gives 0.
    EXPECT_EQ(mark_redundant_frames(items, {QRectF(QPointF(105, 105), QPointF(295, 295))}), 1);
    EXPECT_EQ(items[1].toMap().value("duplicate_of").toInt(), 7);
    EXPECT_FALSE(items[0].toMap().contains("duplicate_of"));
    EXPECT_FALSE(items[2].toMap().contains("duplicate_of"));
    // Marked once only.
    EXPECT_EQ(mark_redundant_frames(items, {QRectF(QPointF(105, 105), QPointF(295, 295))}), 0);
}

TEST(MarkupAudit, BoxesAgainstMeasuredRegions) {
    // Boxes are in page units and the regions below in pixels at scale 2, so a region's
    // coordinates are halved before they compare with a box.
    QVariantList items{item(1, {100, 100, 300, 300}, {100, 100, 300, 300}), // holds board A
                       item(2, {400, 100, 500, 300}, {400, 100, 500, 300}), // cuts board B
                       item(3, {}, {100, 400, 200, 500}, "missing")};       // holds nothing
    // Halved, the first region spans 110 to 290 and fits in box 1. The second spans x 380 to 530
    // and sticks out of box 2 (400 to 500) on both sides. The third starts at (650, 650), the
    // corner its warning names.
    const std::vector<GridRegion> regions{{QRectF(220, 220, 360, 360), 9, 9, 40, "raster", {}, 0},
                                          {QRectF(760, 220, 300, 300), 9, 9, 35, "raster", {}, 0},
                                          {QRectF(1300, 1300, 200, 200), 5, 5, 40, "raster", {}, 0}};
    // The audit also writes "grid_verified" into the items, so it has to run before they are read
    // or copied below.
    const QStringList warnings = audit_markup({}, items, 2.0, regions);
    EXPECT_TRUE(items[0].toMap().value("grid_verified").toBool());
    EXPECT_FALSE(items[1].toMap().value("grid_verified").toBool());
    EXPECT_TRUE(warnings.contains("Box 2: box cuts a board grid"));
    EXPECT_TRUE(warnings.contains("Box 3: no board grid inside the box"));
    EXPECT_TRUE(warnings.contains("Board at (650, 650) has no box"));

    QVariantMap preview{{"items", items}, {"quality_issues", QVariantList()}};
    QVariantMap fresh = item("missing:1:1", {}, {600, 600, 700, 700}, "missing");
    fresh.insert("grid_verified", true);
    // Copied after the audit, so it already carries "grid_verified"; only "changed" has to be set
    // by hand.
    QVariantMap corrected = items[0].toMap();
    corrected.insert("changed", true);
    // The first two entries are verified and changed, the third is neither. The optional flag
    // raises the count from one to two.
    preview["items"] = QVariantList{fresh, corrected, items[1]};
    EXPECT_EQ(automatic_safe_items(preview).size(), 1);
    EXPECT_EQ(automatic_safe_items(preview, true).size(), 2);
    // The issue names box 2, yet nothing at all is left: one quality issue holds back the whole
    // preview.
    preview["quality_issues"] = QVariantList{"Box 2: box cuts a board grid"};
    EXPECT_EQ(automatic_safe_items(preview).size(), 0);
}

TEST(Calibration, ProfileRoundTripAndModes) {
    QTemporaryDir dir;
    // Set before the path is made, so that the profile is written under the temporary directory.
    qputenv("EKLO_DATA_HOME", dir.path().toUtf8());
    const QString path = profile_path(12, "/books/Go Problems 1.pdf");
    EXPECT_TRUE(path.endsWith("geometry/book_12_Go_Problems_1.json"));
    // Must come before the save, while there is no file at the path.
    EXPECT_THROW(load_profile(path), eklo::core::FileNotFoundError);
    save_profile(path, {36.5, 52}, {{40, 40.5}});
    EXPECT_EQ(load_profile(path), (std::vector<double>{36.5, 52}));
    EXPECT_EQ(load_grid_steps(path), (std::vector<std::pair<double, double>>{{40, 40.5}}));
    EXPECT_THROW(save_profile(path, {-1}), eklo::core::ValueError);
    qunsetenv("EKLO_DATA_HOME");
    // The values 36, 36.2, 36.5 and 37 form the first mode near 36.4, and 51 and 52 the second.
    // The single 90 gives no mode.
    const auto modes = diameter_modes({36, 37, 36.5, 52, 51, 36.2, 90});
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(modes);
    EXPECT_NEAR(modes->front(), 36.4, 0.2);
    EXPECT_EQ(modes->size(), 2u);
    EXPECT_FALSE(diameter_modes({}));
}

} // namespace
