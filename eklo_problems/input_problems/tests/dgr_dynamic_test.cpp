// The dynamic DGR reading: numbered stones as one line of moves, the whole stored grid, the mark
// table, escaped labels and the open's own error texts, on diagrams built as bytes.
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_problems/input_problems/dgr_dynamic.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using dgr::testing::dgr_header;
using dgr::testing::DgrBuilder;

// Returns an empty text when nothing is thrown. The expected messages are all non-empty, so a
// damaged file that is accepted shows up as a mismatch.
QString message_of(const QByteArray &bytes) {
    try {
        dgr_dynamic_sgf_text(bytes);
    } catch (const core::Error &error) {
        return error.message();
    }
    return {};
}

TEST(DgrDynamicTest, PointsAreWrittenInBijectiveBase26) {
    // There is no zero digit, so the carry differs from plain base 26: 25 is "z", 26 starts the
    // two-letter names with "aa", and 52 = 2 * 26 + 0 gives "ba".
    const std::pair<int, const char *> cases[] = {{0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"}, {52, "ba"}};
    for (const auto &[n, letters] : cases) EXPECT_EQ(dgr_dynamic_letters(n), letters) << n;
}

TEST(DgrDynamicTest, NumberedStonesBecomeOneLineOfMovesAndTheRestSetupAndMarks) {
    DgrBuilder diagram(19, 19);
    // Added out of order on purpose: sorted by number, 1, 2, 3, 7 become dd, ee, cc, ff, each
    // keeping its own colour.
    diagram.stone("cc", 'B', 3).stone("dd", 'B', 1).stone("ee", 'W', 2).stone("ff", 'W', 7); // 4..6 missing
    // "]" would end an SGF value, so as a label it must come out as "\]", while the letter A needs
    // no escape.
    diagram.stone("aa", 'B').stone("ba", 'W').character("ca", u']').character("da", u'A');
    diagram.character("ea", QChar(u'\u00B0')).character("fa", QChar(u'\u00B1'));
    diagram.character("ga", QChar(dgr::DGR_CROSS)).character("ha", QChar(dgr::DGR_CIRCLE));
    // Properties are grouped by kind, not by the order of adding: the sign at ea becomes SQ, yet
    // it is written after the TR of fa.
    const QString text = dgr_dynamic_sgf_text(diagram.bytes());
    EXPECT_EQ(text, "(;FF[4]GM[1]SZ[19]CA[UTF-8]\nAB[aa]\nAW[ba]\nLB[ca:\\]]\nLB[da:A]\nTR[fa]\nSQ[ea]\nMA[ga]\n"
                    "CR[ha]\n;B[dd];W[ee];B[cc];W[ff])\n");
    const ImportedProblem problem = import_problem_sgf(text);
    const ProblemNode *first = problem.root->children.at(0).get();
    EXPECT_EQ(first->move_pt, QString("dd"));
    // The path is dd, ee, cc, ff, so the fourth move is White's number 7, directly after Black's
    // 3.
    EXPECT_EQ(first->children.at(0)->children.at(0)->children.at(0)->move_color, QString("W")); // no pass for the gap
    EXPECT_EQ(problem.root->board_state.mark_at({3, 1}), "Label:]");
    // A numbered stone is never a setup stone as well.
    EXPECT_EQ(problem.root->board_state.stones.color_at({4, 4}), go::Color::Empty);
}

TEST(DgrDynamicTest, TheWholeStoredGridIsTheBoard) {
    DgrBuilder diagram(21, 21);
    // The corners name a 19 x 19 part of a 21 x 21 grid; SZ must still say 21.
    diagram.corners(19, 19).stone("bb", 'B');
    EXPECT_TRUE(dgr_dynamic_sgf_text(diagram.bytes()).startsWith("(;FF[4]GM[1]SZ[21]CA[UTF-8]\nAB[bb]\n"));
    // The older form: 48 x 75.
    DgrBuilder legacy(48, 75);
    legacy.stone("bb", 'W');
    // A board that is not square is written with both sizes, columns before rows.
    EXPECT_TRUE(dgr_dynamic_sgf_text(legacy.legacy_bytes()).startsWith("(;FF[4]GM[1]SZ[48:75]CA[UTF-8]\nAW[bb]\n"));
    // Elements shorter than six bytes give an empty board.
    QByteArray short_elements = dgr_header(dgr::DGR_CHECKCODE, 3, 3, 4) + QByteArray(36, '\x01');
    // The header promises 3 x 3 elements of 4 bytes and the data holds exactly those 36, so the
    // length is not the reason for the empty board. The size still reaches SZ.
    EXPECT_EQ(dgr_dynamic_sgf_text(short_elements), "(;FF[4]GM[1]SZ[3]CA[UTF-8]\n)\n");
}

TEST(DgrDynamicTest, DamagedFilesGetTheOpensOwnMessages) {
    // Apart from the first, each case spoils one header value. The 24 data bytes suit a 2 x 2 grid
    // of 6-byte elements, so the first two headers are refused for the checkcode and the element
    // size, not for a lack of data.
    const std::pair<QByteArray, const char *> cases[] = {
        {QByteArray("short"), "Файл DGR слишком короткий"},
        {dgr_header(0x12345678u, 2, 2, 6) + QByteArray(24, 0), "Неверный формат DGR (checkcode)"},
        {dgr_header(dgr::DGR_CHECKCODE, 2, 2, 0) + QByteArray(24, 0), "Неверный размер элемента в DGR"},
        {dgr_header(dgr::DGR_CHECKCODE, 0, 2, 6) + QByteArray(24, 0), "Некорректные размеры в заголовке DGR"},
        {dgr_header(dgr::DGR_CHECKCODE, 50, 50, 6) + QByteArray(24, 0), "Некорректные размеры в заголовке DGR"},
    };
    for (const auto &[bytes, message] : cases) EXPECT_EQ(message_of(bytes), QString::fromUtf8(message));
}

} // namespace
} // namespace eklo::problems::input
