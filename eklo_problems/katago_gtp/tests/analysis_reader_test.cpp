/*
 * Pins down how kata-analyze output becomes candidate records and how the request for it is
 * worded. parse_analysis_line cuts one line into a record for each readable segment, in line
 * order. AnalysisCollector takes such lines one after another, keeps one record for a point and
 * hands them out by visits. Any change to defaults, skipping or tie handling shows up here as a
 * differing list.
 */
#include "eklo_problems/katago_gtp/analysis_reader.h"

#include <gtest/gtest.h>

namespace eklo::problems::katago {
namespace {

// Score and pv stay nullopt unless given, so a test that leaves them out asserts that they are
// absent; an empty pv is a different value.
CandidateRecord record(go::Point p, int visits, double winrate, std::optional<double> score = std::nullopt,
                       std::optional<QString> pv = std::nullopt) {
    return CandidateRecord{p, visits, winrate, score, std::move(pv)};
}

TEST(AnalysisLine, ThreeSegmentsOnOneLineGiveThreeRecords) {
    const auto records = parse_analysis_line("info move D4 visits 120 winrate 0.61 scoreMean 2.5 order 0 pv D4 C3 "
                                             "info move C3 visits 40 winrate 0.55 pv C3 "
                                             "INFO MOVE q16 VISITS 7 WINRATE 0.4",
                                             19, 19);
    EXPECT_EQ(records,
              (std::vector<CandidateRecord>{record({4, 16}, 120, 0.61, 2.5, "D4 C3"),
                                            record({3, 17}, 40, 0.55, std::nullopt, "C3"), record({16, 4}, 7, 0.4)}));
}

struct SegmentCase {
    // Becomes the gtest parameter name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *line;
    std::vector<CandidateRecord> expected;
};

class AnalysisSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(AnalysisSegments, ReadAsTheEngineMeantThem) {
    EXPECT_EQ(parse_analysis_line(GetParam().line, 19, 19), GetParam().expected);
}

// Missing visits read as 0 and a missing winrate as 0.5. In the nan case the bad word is used up
// as winrate's value, so "visits 9" after it is still read. U is column 20, just past a board of
// 19, while T1 is its last column and row.
INSTANTIATE_TEST_SUITE_P(
    Segments, AnalysisSegments,
    ::testing::Values(
        SegmentCase{"PassIsSkipped", "info move pass visits 10 info move D4 visits 3", {record({4, 16}, 3, 0.5)}},
        SegmentCase{"PvAsLastWordIsEmpty", "info move D4 visits 3 pv", {record({4, 16}, 3, 0.5, std::nullopt, "")}},
        SegmentCase{"MissingValuesTakeTheDefaults", "info move D4 order 0", {record({4, 16}, 0, 0.5)}},
        SegmentCase{"UnreadableValueStillUsesItsWord",
                    "info move D4 winrate nan visits 9 scoreMean x",
                    {record({4, 16}, 9, 0.5)}},
        SegmentCase{"ShortSegmentIsSkipped", "info move D4", {}},
        SegmentCase{"UnreadableVertexIsSkipped", "info move I9 visits 5 info move Z0Z visits 5", {}},
        SegmentCase{"BareStatusLine", "=", {}},
        SegmentCase{"VertexOffTheBoardIsSkipped",
                    "info move Z9 visits 50 info move U19 visits 40 info move T1 visits 3",
                    {record({19, 19}, 3, 0.5)}},
        SegmentCase{"TabsSeparateWordsAsWell", "info\tmove D4\tvisits 2", {record({4, 16}, 2, 0.5)}}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

TEST(AnalysisCollector, KeepsTheMostVisitedRecordPerPointInFirstSeenOrder) {
    AnalysisCollector collector;
    collector.add_line("info move D4 visits 10 winrate 0.5 info move C3 visits 10 winrate 0.7", 19, 19);
    collector.add_line("info move C3 visits 10 winrate 0.1 info move E5 visits 30 winrate 0.2", 19, 19); // equal: kept
    // 12 visits beat the 10 held for D4, so the whole record is replaced and its winrate goes from
    // 0.5 to 0.6.
    collector.add_line("info move D4 visits 12 winrate 0.6", 19, 19);
    EXPECT_EQ(collector.highest_visits(), 30);
    EXPECT_EQ(collector.point_count(), 3);
    // Sorted by visits: 30, 12, 10. C3 still has winrate 0.7, as the second report with 10 visits
    // did not displace the first.
    EXPECT_EQ(collector.best(10), (std::vector<CandidateRecord>{record({5, 15}, 30, 0.2), record({4, 16}, 12, 0.6),
                                                                record({3, 17}, 10, 0.7)}));
    EXPECT_EQ(collector.best(1).size(), 1u);
}

TEST(KataAnalyzeCommand, PlainAndWithTheAllowedMoveObject) {
    // Without allowed moves the limit of 8 does not appear in the command at all.
    EXPECT_EQ(kata_analyze_command("B", {}, 8), "kata-analyze B 1");
    EXPECT_EQ(kata_analyze_command("W", {"A1", "B2"}, 8),
              R"(kata-analyze W 1 {"allowMoves": ["A1", "B2"], "maxMoves": 8})");
    EXPECT_EQ(kata_analyze_command("B", {"T19"}, 12), R"(kata-analyze B 1 {"allowMoves": ["T19"], "maxMoves": 12})");
}

} // namespace
} // namespace eklo::problems::katago
