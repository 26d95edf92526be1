/*
 * Checks the functions behind the record dialogs on plain values, without a database or a window:
 * parsing tags, ratings and metadata, working out rank and group, and building the choice lists.
 */
#include "eklo_problems/unified_editor/record_edit_fields.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

// Retired is inactive but covers 2301 to 2700, so a rating such as 2500 shows whether inactive
// groups are really left out.
const QList<QVariantMap> GROUPS{
    {{"name", "Unknown"}, {"min_rating", 0}, {"max_rating", 0}, {"default_rating", 0}, {"is_active", true}},
    {{"name", "Intermediate"},
     {"min_rating", 1801},
     {"max_rating", 2300},
     {"default_rating", 2050},
     {"is_active", true}},
    {{"name", "Retired"}, {"min_rating", 2301}, {"max_rating", 2700}, {"default_rating", 2550}, {"is_active", false}},
};

TEST(RecordEditFields, TagTextsGiveTheirCodes) {
    EXPECT_EQ(parse_tag_codes(" ko , seki,,, "), (QStringList{"ko", "seki"}));
    EXPECT_TRUE(parse_tag_codes(" , ").isEmpty());
}

TEST(RecordEditFields, TypedRatingsShowTheirRankAndGroup) {
    const auto groups = active_difficulty_groups(GROUPS);
    ASSERT_EQ(groups.size(), 2);
    struct Case {
        const char *text, *rank, *group;
    };
    // A rank spans 100 points with its upper end included: 1850 lies in 1801 to 1900, which is
    // 12k, and 2500 is the top of 6k. The 2500 case keeps its rank even though no active group
    // holds it.
    const Case cases[] = {
        {"0", "0 — Undefined", "Unknown"}, {"2050", "10k", "Intermediate"},  {" 1850 ", "12k", "Intermediate"},
        {"2500", "6k", "Invalid rating"},  {"4000", "1d", "Invalid rating"}, {"x", "1d", "Invalid rating"},
        {"", "1d", "Invalid rating"},
    };
    for (const Case &c : cases) {
        // "1d" is the rank shown so far. It comes back unchanged when the text gives no rating on
        // the scale, as with 4000, "x" or an empty box.
        const RatingDisplay shown = rating_display(c.text, "1d", groups);
        EXPECT_EQ(shown.rank, c.rank) << c.text;
        EXPECT_EQ(shown.group, c.group) << c.text;
    }
}

TEST(RecordEditFields, RatingsOutsideTheScaleAndMetadataThatIsNoObjectAreRefused) {
    EXPECT_EQ(checked_rating(" 0 "), 0);
    EXPECT_EQ(checked_rating("3900"), 3900);
    // One step past either end of the scale, no number at all, and a number that is not whole.
    for (const char *bad : {"4000", "-1", "x", "12.5"}) {
        EXPECT_THROW(checked_rating(bad), eklo::core::ValueError) << bad;
    }
    EXPECT_EQ(parse_metadata_text("  "), QJsonObject());
    EXPECT_EQ(parse_metadata_text(R"({"a": "ж"})"), (QJsonObject{{"a", "ж"}}));
    // Broken JSON and valid JSON of another kind must give the same message.
    for (const char *bad : {"[1]", "{broken", "\"text\"", "4"}) {
        try {
            parse_metadata_text(bad);
            ADD_FAILURE() << bad;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), "metadata must be a JSON object");
        }
    }
    EXPECT_EQ(metadata_text(QJsonObject{{"note", "Задача"}}), "{\n  \"note\": \"Задача\"\n}");
}

TEST(RecordEditFields, ChoicesAreActiveRowsPlusTheProblemsOwnInactiveOne) {
    const QList<QVariantMap> types{{{"code", "tesuji"}, {"name", "Tesuji"}, {"is_active", true}},
                                   {{"code", "old"}, {"name", "Old"}, {"is_active", false}}};
    EXPECT_EQ(labelled_classifier_options(types, "Unclassified").labels,
              (QStringList{"Unclassified", "Tesuji [tesuji]"}));
    // Passing the problem's own code keeps its inactive row in the list, so editing the problem
    // does not lose its type.
    const ClassifierOptions kept = labelled_classifier_options(types, "Unclassified", QString("old"));
    EXPECT_EQ(kept.labels, (QStringList{"Unclassified", "Tesuji [tesuji]", "Old [old]"}));
    EXPECT_EQ(label_of_code(kept, QString("old"), "Unclassified"), "Old [old]");
    EXPECT_EQ(label_of_code(kept, std::nullopt, "Unclassified"), "Unclassified");
}

} // namespace
