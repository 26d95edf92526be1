/*
 * Checks how the reply to one numbered command is picked out of a mixed stream of engine lines. A
 * GtpReplyReader is made for an id and fed line by line until feed returns true; lines() then
 * holds the reply, with the id removed from its status line. What comes before the matching status
 * line, whole replies to other ids included, is dropped.
 */
#include "eklo_problems/katago_gtp/gtp_reply_reader.h"

#include <gtest/gtest.h>

namespace eklo::problems::katago {
namespace {

struct ReplyCase {
    const char *name;
    int id;
    QStringList output;   // the engine's lines as they come
    QStringList expected; // the reply
    bool complete;        // a blank line ended it
};

class ReplyReading : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReading, PicksTheReplyOfItsOwnCommand) {
    const ReplyCase &c = GetParam();
    GtpReplyReader reader(c.id);
    bool complete = false;
    // Feeding stops at the line that completes the reply, so in the multi-line case "=3 late"
    // never reaches the reader. Where no line completes it, the flag stays false and lines() shows
    // the part collected so far.
    for (const QString &line : c.output)
        if ((complete = reader.feed(line))) break;
    EXPECT_EQ(reader.lines(), c.expected);
    EXPECT_EQ(complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReading,
    ::testing::Values(
        ReplyCase{"Plain", 7, {"=7 D4", ""}, {"=D4"}, true}, ReplyCase{"BareStatus", 7, {"=7", ""}, {"="}, true},
        ReplyCase{"TrailingBlankOfGnuGo", 7, {"=7 ", ""}, {"="}, true},
        ReplyCase{"ErrorWithMessage", 13, {"?13 illegal move", ""}, {"?illegal move"}, true},
        ReplyCase{"LateReplyOfAnEarlierCommandIsSkipped", 13, {"=12 C3", "continued", "", "=13 D4", ""}, {"=D4"}, true},
        ReplyCase{
            "LogLinesBeforeTheStatusAreDropped", 3, {"KataGo v1", "info move D4 visits 1", "=3", ""}, {"="}, true},
        ReplyCase{"StatusWithoutIdIsAnotherCommandsReply", 3, {"= D4", "", "=3 Q16", ""}, {"=Q16"}, true},
        ReplyCase{"StatusWithoutIdAloneIsNoReply", 3, {"=", "info move D4 visits 1", ""}, {}, false},
        ReplyCase{"MultiLineReplyEndsAtAWhiteSpaceLine",
                  2,
                  {"=2", "   A B", " 2 . .", " \t", "=3 late"},
                  {"=", "   A B", " 2 . ."},
                  true},
        ReplyCase{"CutShortAtTheDeadline", 5, {"=5 D4", "more"}, {"=D4", "more"}, false},
        ReplyCase{"NothingYet", 5, {"=4", ""}, {}, false}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

TEST(GtpReplyReader, StripReplyIdKeepsTheTextAfterTheIdAndItsBlank) {
    EXPECT_EQ(strip_reply_id("=12 Q16"), "=Q16");
    EXPECT_EQ(strip_reply_id("?3 unknown command"), "?unknown command");
    // No digits follow the status character, so there is no id to cut and even the blank stays.
    EXPECT_EQ(strip_reply_id("= pass"), "= pass");
    EXPECT_EQ(strip_reply_id("info"), "info");
}

} // namespace
} // namespace eklo::problems::katago
