/*
 * Checks which SGF board sizes call for a question before an import, how that question counts
 * them, and that a refusal or an unreadable text ends in ValueError. ScriptedDialogs takes the
 * place of real boxes and records the calls.
 */
#include "eklo_book/editor/slots/board_size_confirmation.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

TEST(BoardSizeConfirmation, StandardBoardsAskNothing) {
    ScriptedDialogs boxes; // fails on any box
    // A text without SZ and one with 19:19 both pass as 19 × 19.
    confirm_board_sizes({"(;SZ[19])", "(;GM[1]SZ[13]AB[aa])", "(;SZ[9])", "(;AB[dd])", "(;SZ[19:19])"});
    confirm_board_sizes({});
    EXPECT_TRUE(boxes.calls().empty());
}

TEST(BoardSizeConfirmation, NonstandardBoardsAreConfirmedOnce) {
    // SZ[7:7] counts with the two SZ[7], which makes three; sizes come out in ascending order and
    // the 19 is left out.
    const QList<QString> texts{"(;SZ[21])", "(;SZ[7])", "(;SZ[19:13])", "(;SZ[7])", "(;SZ[7:7])", "(;SZ[19])"};
    EXPECT_EQ(nonstandard_board_question(nonstandard_board_sizes(texts)),
              "The import contains nonstandard board sizes:\n\n7 × 7: 3 SGF\n19 × 13: 1 SGF\n21 × 21: 1 SGF\n\n"
              "Standard sizes: 9 × 9, 13 × 13, 19 × 19.\nImport these boards?");
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Nonstandard board size").answer_with(true);
        confirm_board_sizes(texts);
        EXPECT_EQ(boxes.remaining(), 0);
    }
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Nonstandard board size"); // declined
    try {
        confirm_board_sizes(texts);
        // Reached only when the refusal did not throw.
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_STREQ(e.what(), "Import cancelled: nonstandard board sizes were not confirmed.");
    }
}

TEST(BoardSizeConfirmation, UnreadableTextsFailBeforeAsking) {
    ScriptedDialogs boxes;
    for (const QString &text :
         {QString(), QStringLiteral("(;SZ[x])"), QStringLiteral("(;SZ[19:a])"), QStringLiteral("not sgf")}) {
        // The readable 7 × 7 text comes first and would call for a question by itself, so all
        // texts must be read before any box opens.
        EXPECT_THROW(confirm_board_sizes({QStringLiteral("(;SZ[7])"), text}), eklo::core::ValueError)
            << text.toStdString();
    }
    EXPECT_TRUE(boxes.calls().empty());
}
