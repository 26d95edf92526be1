/*
 * Converts between SGF text and the compact game record, which spends two characters on a move,
 * column then row, with "00" for a pass. The record stores no colours, so writing SGF alternates
 * them from Black. Reading SGF picks out the moves and drops the other properties.
 */
#include "eklo_games_db/utils/game_record_converter.h"

#include "eklo_core/errors.h"

#include <cstdio>

namespace eklo::games {

namespace {

// The text of a number as a decimal: 6.5 stays "6.5", 7 becomes "7.0".
QString decimal_text(double v) {
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3.
    QString s = QString::number(v, 'g', 15);
    // Exponents, infinities and NaN contain one of these letters and must not get ".0" added.
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
    return s;
}

// A bare "]" would end the SGF value early, so it and the backslash get a backslash in front.
QString escaped(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u']' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

// The inverse of _decode_digit for 1 to 19. Zero is refused here, although decoding accepts it.
QChar GameRecordConverter::_encode_digit(int value) {
    if (value < 1 || value > 19) throw core::ValueError(QStringLiteral("Value must be 1-19, got %1").arg(value));
    return QChar(RECORD_DIGITS[value - 1]);
}

int GameRecordConverter::_decode_digit(QChar c) {
    if (c == u'0') return 0;
    const QChar up = c.toUpper();
    for (int i = 0; i < 19; ++i) {
        if (RECORD_DIGITS[i] == up.unicode()) return i + 1;
    }
    throw core::ValueError(QStringLiteral("Invalid digit character: %1").arg(c));
}

QString GameRecordConverter::game_record_to_sgf(const QString &record, const RecordGameInfo &info) {
    QString out = QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[Eklo Games DB]ST[2]\n");
    out += QStringLiteral("RU[Japanese]SZ[%1]KM[%2]\n").arg(info.board_size).arg(decimal_text(info.komi));
    // An empty value writes no property at all.
    const auto line = [&out](const char *name, const QString &value) {
        if (!value.isEmpty()) out += QString::fromLatin1(name) + u'[' + escaped(value) + QStringLiteral("]\n");
    };
    line("PB", info.black_player);
    line("PW", info.white_player);
    line("RE", info.result);
    line("DT", info.game_date);
    line("EV", info.event);
    if (info.handicap > 0) out += QStringLiteral("HA[%1]\n").arg(info.handicap);
    bool black = true;
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) {
        const QString pair = record.mid(i, 2);
        int x = 0, y = 0;
        try {
            x = _decode_digit(pair[0]);
            y = _decode_digit(pair[1]);
        } catch (const core::Error &e) {
            std::printf("Warning: Invalid move at position %lld: %s - %s\n", static_cast<long long>(i),
                        pair.toUtf8().constData(), e.what());
            // The skipped pair does not use up a turn: the next valid move gets the colour this
            // one would have had.
            continue;
        }
        out += black ? QStringLiteral(";B[") : QStringLiteral(";W[");
        // A zero in either place leaves the brackets empty, which is a pass in SGF. Otherwise 1
        // becomes "a" and 19 becomes "s".
        if (x != 0 && y != 0) {
            out += QChar(u'a' + x - 1);
            out += QChar(u'a' + y - 1);
        }
        out += u']';
        black = !black;
    }
    out += u')';
    return out;
}

// Looks for ";B[" or ";W[" in the text rather than parsing the tree.
QString GameRecordConverter::sgf_to_game_record(const QString &sgf) {
    QString out;
    const qsizetype n = sgf.size();
    const auto letter = [](QChar c) { return c >= u'a' && c <= u's'; };
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (sgf[i] != u';' || (sgf[i + 1] != u'B' && sgf[i + 1] != u'W') || sgf[i + 2] != u'[') continue;
        if (sgf[i + 3] == u']') {
            // Accepts exactly two letters from a to s and a closing bracket; other contents add
            // nothing to the record. The length test comes first so that the reads stay inside the
            // text.
            out += QStringLiteral("00");
        } else if (i + 5 < n && letter(sgf[i + 3]) && letter(sgf[i + 4]) && sgf[i + 5] == u']') {
            // The letter's distance from "a" is the index, so "dd" takes the digit at index 3
            // twice.
            out += QChar(RECORD_DIGITS[sgf[i + 3].unicode() - u'a']);
            out += QChar(RECORD_DIGITS[sgf[i + 4].unicode() - u'a']);
        }
    }
    return out;
}

} // namespace eklo::games
