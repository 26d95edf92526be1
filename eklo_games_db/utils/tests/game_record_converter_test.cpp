/*
 * Checks the conversion between compact game records and SGF text, each direction by itself
 * against exact output and then both in a row. The private digit functions are reached through
 * GameRecordConverterTestPeer, which must stand in eklo::games, outside the unnamed namespace, to
 * be the class that GameRecordConverter declares as its friend.
 */
#include "eklo_games_db/utils/game_record_converter.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::games {

// What tests reach of the record converter beyond its public face: the digit codes.
class GameRecordConverterTestPeer {
public:
    static int decode_digit(QChar c) { return GameRecordConverter::_decode_digit(c); }
    static QChar encode_digit(int value) { return GameRecordConverter::_encode_digit(value); }
};

} // namespace eklo::games

using eklo::games::GameRecordConverterTestPeer;

using eklo::games::GameRecordConverter;
using eklo::games::RecordGameInfo;

namespace {

// The expected text before the first move when the game information is left at its defaults: unset
// names, result, date and event and a zero handicap add no lines.
const QString HEADER = QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[Eklo Games DB]ST[2]\nRU[Japanese]SZ[19]KM[6.5]\n");

// "G4" is column 16, row 4, the letters "p" and "d", hence B[pd]. One zero in a pair is enough for
// a pass ("0A"), lower case reads like upper case ("g4"), and the odd last character of "G44" is
// dropped.
TEST(GameRecordToSgf, MovesPassesAndBadGroups) {
    struct Case {
        const char *record;
        const char *moves;
    } cases[] = {
        {"G444", ";B[pd];W[dd])"}, {"G400", ";B[pd];W[])"}, {"0A", ";B[])"}, {"G4Z1", ";B[pd])"},
        {"G44", ";B[pd])"},        {"g4", ";B[pd])"},       {"", ")"},       {"AAJJ11", ";B[jj];W[ss];B[aa])"},
        {"Z1G4", ";B[pd])"}, // the bad group is skipped, so G4 is played by Black
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GameRecordConverter::game_record_to_sgf(QString::fromLatin1(c.record)),
                  HEADER + QString::fromLatin1(c.moves))
            << c.record;
    }
}

TEST(GameRecordToSgf, GameInformationLinesAndEscaping) {
    RecordGameInfo info;
    info.black_player = QStringLiteral("Black]Name");
    // "]" would end an SGF value and a backslash starts an escape, so both must come out with a
    // backslash in front.
    info.white_player = QStringLiteral("W\\hite");
    info.result = QStringLiteral("B+R");
    // A whole number still prints with one decimal, as KM[7.0].
    info.komi = 7;
    info.board_size = 19;
    info.game_date = QStringLiteral("2020-01-02");
    info.event = QStringLiteral("Cup");
    info.handicap = 2;
    EXPECT_EQ(GameRecordConverter::game_record_to_sgf(QStringLiteral("G4"), info),
              QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[Eklo Games DB]ST[2]\nRU[Japanese]SZ[19]KM[7.0]\n"
                             "PB[Black\\]Name]\nPW[W\\\\hite]\nRE[B+R]\nDT[2020-01-02]\nEV[Cup]\nHA[2]\n;B[pd])"));
    // Going back to the defaults shows that the optional lines disappear again; the null record
    // adds no moves, just the closing bracket.
    info = {};
    info.komi = 0.5;
    info.board_size = 13;
    EXPECT_EQ(GameRecordConverter::game_record_to_sgf(QString(), info),
              QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[Eklo Games DB]ST[2]\nRU[Japanese]SZ[13]KM[0.5]\n)"));
}

// Both variations of the second case are read one after the other, giving "44" and "4G". "tt" lies
// beyond "s" and is left out, not taken as a pass. A move counts only when its letter directly
// follows ";", so C[x]W[dd] and "; B[qq]" add nothing, and neither does a value with no closing
// bracket.
TEST(SgfToGameRecord, TextScanCases) {
    struct Case {
        const char *sgf;
        const char *record;
    } cases[] = {
        {"(;SZ[19];B[pd];W[];B[dd])", "G40044"},
        {"(;B[pd](;W[dd])(;W[dp]))", "G4444G"},
        {"(;B[tt])", ""},
        {"(;B[pd];C[x]W[dd]; B[qq])", "G4"},
        {"(;B[aa];W[ss];B[jj])", "11JJAA"},
        {"(;B[pd];W[dd", "G4"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GameRecordConverter::sgf_to_game_record(QString::fromLatin1(c.sgf)), QString::fromLatin1(c.record))
            << c.sgf;
    }
}

TEST(RecordDigits, EncodeAndDecode) {
    EXPECT_EQ(GameRecordConverterTestPeer::encode_digit(1), u'1');
    EXPECT_EQ(GameRecordConverterTestPeer::encode_digit(19), u'J');
    EXPECT_EQ(GameRecordConverterTestPeer::decode_digit(u'a'), 10);
    EXPECT_EQ(GameRecordConverterTestPeer::decode_digit(u'0'), 0);
    using eklo::testing::error_message;
    // The values just outside the range on both sides. 0 is refused here although decoding "0"
    // returns it, so a pass cannot be written through encode_digit.
    for (int bad : {0, 20, -1}) {
        EXPECT_EQ(error_message<eklo::core::ValueError>([&] { GameRecordConverterTestPeer::encode_digit(bad); }),
                  QStringLiteral("Value must be 1-19, got %1").arg(bad));
    }
    EXPECT_EQ(error_message<eklo::core::ValueError>([] { GameRecordConverterTestPeer::decode_digit(u'Z'); }),
              QStringLiteral("Invalid digit character: Z"));
}

TEST(GameRecordRoundTrip, RecordToSgfAndBack) {
    // Includes the corners, a pass and "1J" (column 1, row 19). It holds only upper-case, complete
    // groups, because others do not return unchanged: "0A" would come back as "00".
    const QString record = QStringLiteral("G444AA11JJ1J00GD");
    EXPECT_EQ(GameRecordConverter::sgf_to_game_record(GameRecordConverter::game_record_to_sgf(record)), record);
}

} // namespace
