#pragma once
// The compact game record: two characters per move, column then row, each from
// "123456789ABCDEFGHIJ" (the SGF letters "a" to "s"), "00" for a pass; the main line only, moves
// alternating from Black. Conversions between it and SGF text.
#include <QString>

namespace eklo::games {

inline constexpr char16_t RECORD_DIGITS[] = u"123456789ABCDEFGHIJ";

struct RecordGameInfo {
    QString black_player;
    QString white_player;
    QString result;
    double komi = 6.5;
    int board_size = 19;
    QString game_date;
    QString event;
    int handicap = 0;
};

class GameRecordConverter {
    friend class GameRecordConverterTestPeer;

public:
    // SGF text of one game. Unreadable groups are skipped with a printed warning (the later moves
    // then change colour); a single last character is dropped.
    static QString game_record_to_sgf(const QString &record, const RecordGameInfo &info = {});
    // Every ";B[..]" / ";W[..]" with two letters "a".."s" or an empty value, in text order; the
    // scan does not follow the tree.
    static QString sgf_to_game_record(const QString &sgf);

private:
    // ValueError "Value must be 1-19, got {value}".
    static QChar _encode_digit(int value);
    // 1..19 (case-blind), 0 for "0"; ValueError "Invalid digit character: {char}".
    static int _decode_digit(QChar c);
};

} // namespace eklo::games
