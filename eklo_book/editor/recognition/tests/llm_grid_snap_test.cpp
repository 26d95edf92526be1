/*
 * Checks the free functions that correct a model's answer before it is used. Stone lists parsed
 * from JSON are edited in place against locally found candidates, with the counts before and after
 * returned. Grid shifts are derived from pairs of claimed and snapped points, or from how many
 * labels would land on stones, and are refused when the evidence is thin or tied. The remaining
 * cases cover the model-dependent switches, the repair of a line series at the far edge, and the
 * refusal of contradictory answers by exception.
 */
#include "eklo_book/editor/recognition/llm_grid_snap.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

using recognition::GridPoint;

// Malformed text parses to an empty object without an error, so a typo in a fixture shows up as
// missing stones, not as a parse failure.
QJsonObject diagram(const char *json) { return QJsonDocument::fromJson(json).object(); }

// QJsonObject keeps its keys in alphabetical order, so expected strings must list color before x
// and y whatever order the input used.
QString compact(const QJsonValue &v) {
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

TEST(LlmStoneCandidates, FilterKeepsConfirmedPointsWithTheLocalColour) {
    QJsonObject d = diagram(R"({"stones":[{"x":"C","y":16,"color":"W"},{"x":"d","y":"16","color":"W"},
                                           {"x":"E","y":10,"color":"B"},{"x":"C","y":16,"color":"B"},
                                           {"x":"?","y":3},{"x":"F"}]})");
    const LlmCandidates candidates{{{"C", 16}, "B"}, {{"D", 16}, "W"}, {{"A", 1}, "W"}};
    // Six entries come in and two stay. C16 takes the candidate's B over the answer's W, its
    // repeat is dropped, and "d" with "16" as a string still matches D16. E10 is no candidate, the
    // last two entries name no full point, and the unmatched candidate A1 is not added.
    EXPECT_EQ(_filter_llm_position_stones_to_candidates(d, candidates), (LlmStoneCounts{6, 2}));
    EXPECT_EQ(compact(d["stones"]), R"([{"color":"B","x":"C","y":16},{"color":"W","x":"D","y":16}])");
}

TEST(LlmStoneCandidates, FilterLeavesTheAnswerWithoutCandidatesOrList) {
    QJsonObject d = diagram(R"({"stones":[{"x":"C","y":16,"color":"W"}]})");
    const QJsonObject before = d;
    // No candidates means no filtering, not the removal of every stone.
    EXPECT_EQ(_filter_llm_position_stones_to_candidates(d, {}), (LlmStoneCounts{0, 0}));
    EXPECT_EQ(d, before);
    QJsonObject no_list = diagram(R"({"stones":"none"})");
    EXPECT_EQ(_filter_llm_position_stones_to_candidates(no_list, {{{"A", 1}, "B"}}), (LlmStoneCounts{0, 0}));
    EXPECT_EQ(no_list["stones"].toString(), "none");
}

TEST(LlmStoneCandidates, ReplaceSortsByRowThenColumnAndDropsMarkupsOffStones) {
    const LlmCandidates candidates{{{"D", 3}, "W"}, {{"A", 5}, "B"}, {{"B", 3}, "B"}};
    const char *json = R"({"stones":[{"x":"Q","y":4,"color":"B"}],
                            "marks":[{"x":"D","y":3,"type":"triangle"},{"x":"K","y":10,"type":"square"}],
                            "labels":[{"x":"a","y":5,"text":"a"},{"x":"C","y":3,"text":"b"}]})";
    QJsonObject kept = diagram(json);
    // The answer's own stone at Q4 is discarded and the three candidates take its place, row
    // first: B3, D3, then A5. Without the third argument, marks and labels off the stones stay.
    EXPECT_EQ(_replace_llm_position_stones_with_candidates(kept, candidates), (LlmStoneCounts{1, 3}));
    EXPECT_EQ(compact(kept["stones"]),
              R"([{"color":"B","x":"B","y":3},{"color":"W","x":"D","y":3},{"color":"B","x":"A","y":5}])");
    EXPECT_EQ(kept["marks"].toArray().size(), 2);

    // The call edits its argument, so the second variant needs a freshly parsed copy.
    QJsonObject dropped = diagram(json);
    _replace_llm_position_stones_with_candidates(dropped, candidates, true);
    EXPECT_EQ(compact(dropped["marks"]), R"([{"type":"triangle","x":"D","y":3}])");
    // The label at "a", 5 matches the stone at A5 despite its case and keeps its own spelling.
    EXPECT_EQ(compact(dropped["labels"]), R"([{"text":"a","x":"a","y":5}])");

    QJsonObject none = diagram(R"({})");
    EXPECT_EQ(_replace_llm_position_stones_with_candidates(none, candidates), (LlmStoneCounts{0, 3}));
}

TEST(LlmSnapRules, ModelGatesAndLocalSnap) {
    // One line away on both axes at once still counts as local; two lines on either axis does not.
    EXPECT_TRUE(_llm_grid_snap_is_local(3, 3, 4, 2));
    EXPECT_FALSE(_llm_grid_snap_is_local(3, 3, 5, 3));
    EXPECT_FALSE(_llm_grid_snap_is_local(3, 3, 3, 1));
    EXPECT_FALSE(_llm_pixel_snap_allowed("Google/Gemini-3.6-Flash"));
    EXPECT_TRUE(_llm_pixel_snap_allowed("openai/gpt-5"));
    // The two corrections exclude each other for these models: the one refused the per-label snap
    // gets the common shift, and the other way round. A recorded edge repair such as "H" switches
    // the shift off.
    EXPECT_TRUE(_llm_global_shift_allowed("google/gemini-3.6-flash", QVariantMap{}));
    EXPECT_TRUE(_llm_global_shift_allowed("google/gemini-3.6-flash", QVariantMap{{"_llm_grid_edge_repair", ""}}));
    EXPECT_FALSE(_llm_global_shift_allowed("google/gemini-3.6-flash", QVariantMap{{"_llm_grid_edge_repair", "H"}}));
    EXPECT_FALSE(_llm_global_shift_allowed("openai/gpt-5", QVariantMap{}));
}

TEST(LlmSnapRules, ConsistentShiftNeedsTwoEqualNonZeroShiftsOffTrustedPoints) {
    struct Case {
        const char *what;
        SnapPairs pairs;
        std::set<GridPoint> trusted;
        std::optional<GridShift> expected;
    };
    // Each pair holds the claimed point and the snapped one. (2, 2) to (3, 2) and (5, 4) to (6, 4)
    // both give (1, 0), but the same pairs are refused once (6, 4), a target, is trusted.
    const std::vector<Case> cases = {
        {"two alike", {{{2, 2}, {3, 2}}, {{5, 4}, {6, 4}}}, {}, GridShift{1, 0}},
        {"one differs", {{{2, 2}, {3, 2}}, {{5, 4}, {5, 5}}}, {}, std::nullopt},
        {"single", {{{2, 2}, {3, 2}}}, {}, std::nullopt},
        {"no shift", {{{2, 2}, {2, 2}}, {{5, 4}, {5, 4}}}, {}, std::nullopt},
        {"onto a trusted point", {{{2, 2}, {3, 2}}, {{5, 4}, {6, 4}}}, {{6, 4}}, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(_consistent_llm_grid_shift(c.pairs, c.trusted), c.expected) << c.what;
}

TEST(LlmSnapRules, BestCandidateShiftByStoneSupport) {
    const std::set<GridPoint> stones{{3, 3}, {5, 5}, {7, 5}};
    // Moving right by one puts the labels on (3, 3), (5, 5) and (7, 5), three stones against none
    // before.
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}, {4, 5}, {6, 5}}, stones, {}, QSize(7, 7)), GridShift(1, 0));
    // (+1, 0) would move (7, 5) off the grid: no score, and nothing else reaches two.
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}, {4, 5}, {7, 5}}, stones, {}, QSize(7, 7)), std::nullopt);
    // A trusted point under the shifted labels forbids the shift.
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}, {4, 5}, {6, 5}}, stones, {{5, 5}}, QSize(7, 7)), std::nullopt);
    // The labels already sit on stones: the shift must beat that baseline by two.
    const std::set<GridPoint> both{{2, 3}, {4, 5}, {3, 3}, {5, 5}};
    // Two labels are on stones unshifted, and (+1, 0) also scores two, so nothing is gained.
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}, {4, 5}}, both, {}, QSize(7, 7)), std::nullopt);
    // Two shifts with the same best score: no choice.
    const std::set<GridPoint> two_ways{{3, 3}, {5, 5}, {1, 3}, {3, 5}};
    // (+1, 0) reaches (3, 3) and (5, 5), while (-1, 0) reaches (1, 3) and (3, 5).
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}, {4, 5}}, two_ways, {}, QSize(7, 7)), std::nullopt);
    // One label can support a shift by one stone at most, which is too little.
    EXPECT_EQ(_best_llm_candidate_grid_shift({{2, 3}}, stones, {}, QSize(7, 7)), std::nullopt);
}

TEST(LlmSnapRules, FarEdgeRepairOfALineSeries) {
    struct Case {
        std::vector<double> lines;
        double extent;
        std::vector<double> expected;
        bool repaired;
    };
    // Lines are sorted first: 30 to 90 at spacing 20 leave 8 pixels to an extent of 98, so 90 is
    // dropped and 30 - 20 = 10 is added in front. A gap of 9 is left alone, as is a series whose
    // new first line would fall on 0, and one of just two lines.
    const std::vector<Case> cases = {
        {{90, 30, 70, 50}, 98, {10, 30, 50, 70}, true},  {{30, 50, 70, 90}, 99, {30, 50, 70, 90}, false},
        {{20, 40, 60, 80}, 81, {20, 40, 60, 80}, false}, {{30, 50}, 52, {30, 50}, false},
        {{30, 30.5, 31}, 32, {30, 30.5, 31}, false},
    };
    for (const Case &c : cases) {
        const RepairedSeries r = _repair_llm_grid_series_at_far_edge(c.lines, c.extent);
        EXPECT_EQ(r.lines, c.expected) << c.extent;
        EXPECT_EQ(r.repaired, c.repaired) << c.extent;
    }
}

TEST(LlmSnapRules, LabelPasses) {
    const QVariantMap split{{"llm_split_label_passes", true}};
    const QStringList two{"letters", "digits"};
    const QStringList one{"all"};
    // Two passes need the setting, full content in any case, and a model other than the fixed-grid
    // one; the checks below remove one condition at a time.
    EXPECT_EQ(_llm_label_focuses("openai/gpt-5", "Full", split), two);
    EXPECT_EQ(_llm_label_focuses("google/gemini-3.6-flash", "full", split), one);
    EXPECT_EQ(_llm_label_focuses("openai/gpt-5", "full", {}), one);
    EXPECT_EQ(_llm_label_focuses("openai/gpt-5", "numbered", split), one);
}

TEST(LlmAnswerConsistency, RefusesImpossibleAnswers) {
    struct Case {
        const char *json;
        const char *error; // empty: accepted
    };
    // Points and colours are compared after normalising, so "c" with "w" clashes with "C" with
    // "B". Move numbers 1 and "1" are duplicates, while a number that cannot be read, such as "x",
    // may repeat.
    const std::vector<Case> cases = {
        {R"({"stones":[{"x":"C","y":16,"color":"B"},{"x":"c","y":16,"color":"w"}]})",
         "LLM returned both stone colours at C16"},
        {R"({"stones":[{"x":"C","y":16,"color":""},{"x":"C","y":16,"color":"W"},{"x":"C","y":16,"color":"w"}]})", ""},
        {R"({"stones":[{"x":"D","y":4,"color":"B"}],"moves":[{"x":"D","y":4,"number":3,"color":"W"}]})",
         "LLM move 3 overlaps a static stone at D4"},
        {R"({"moves":[{"x":"D","y":4,"number":1},{"x":"E","y":4,"number":"1"}]})",
         "LLM returned duplicate move number 1"},
        {R"({"moves":[{"x":"D","y":4,"number":"x"},{"x":"E","y":4,"number":"x"},{"x":"","y":4,"number":2},
                      {"x":"F","y":4,"number":2}]})",
         ""},
    };
    for (const Case &c : cases) {
        const QJsonObject d = diagram(c.json);
        if (*c.error == '\0') {
            EXPECT_NO_THROW(_validate_llm_diagram_consistency(d)) << c.json;
            continue;
        }
        // The message is compared as well as the type, hence the explicit try; ADD_FAILURE is
        // reached when nothing is thrown.
        try {
            _validate_llm_diagram_consistency(d);
            ADD_FAILURE() << c.json;
        } catch (const core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
    }
}

} // namespace
} // namespace eklo::book
