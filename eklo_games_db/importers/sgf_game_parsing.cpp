/*
 * Turns the text of one SGF game into the values a games database row is built from: a property
 * map, a compact move record and cleaned-up komi, handicap, result, date, rules, round and event.
 * A caller first reads the map with parse_sgf_metadata and then hands single values from it to the
 * text helpers, while the move methods go back to the whole text and follow the main line. Nothing
 * is shared between calls except compiled patterns held in function statics. Text the helpers
 * can't read becomes a default or nullopt; the board-size check is the one that throws.
 */
#include "eklo_games_db/importers/sgf_game_parsing.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_games_db/utils/game_record_converter.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_main_line.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

#include <vector>

namespace eklo::games {

namespace {

const auto log = core::get_logger(QStringLiteral("eklo.games.importer"));

bool is_capital(QChar c) { return c >= u'A' && c <= u'Z'; }
// The nineteen column and row letters of a 19x19 board. 't' is left out, so "tt" counts as a pass
// and not as a point.
bool is_move_letter(QChar c) { return c >= u'a' && c <= u's'; }

// Letter case is ignored in matching, but a captured group keeps the case of the text, which is
// why _normalize_result puts the colour letter through toUpper.
QRegularExpression icase(const QString &pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
}

// Whole-number text of at most nine digits (longer runs are read as their first nine).
int digits_value(QStringView digits) { return digits.left(9).toInt(); }

bool is_decimal_number(const QString &t) {
    static const QRegularExpression number(QStringLiteral("^[-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    return number.match(t).hasMatch();
}

} // namespace

// Walks the trees with its own stack instead of recursion: each move is a child of the one before,
// so the depth grows with the length of the game.
PropertyMap SgfGameParsing::parse_sgf_metadata(const QString &sgf_text) {
    PropertyMap out;
    // Every node of every game tree in file order, so a later occurrence of a name replaces an
    // earlier one; values as the reading core reads them (escaped brackets, soft line breaks).
    std::vector<const shared::SGFNode *> stack;
    // Owns the nodes. The stack holds plain pointers into these trees, so this must live until the
    // walk ends.
    const auto roots = shared::read_sgf_trees(sgf_text);
    // Pushed last to first, so that the first tree is popped first. The children below are pushed
    // the same way, which gives file order, and that order decides which occurrence of a property
    // wins.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back(root->get());
    while (!stack.empty()) {
        const shared::SGFNode *node = stack.back();
        stack.pop_back();
        for (const shared::SgfProperty &property : node->properties) {
            // Longer names are skipped. Of several values only the first is kept: AB[dd][pp] is
            // stored as "dd", so the map can't be used to list setup stones.
            if (property.name.size() <= 2 && !property.values.isEmpty())
                out.insert(property.name, property.values.front().trimmed());
        }
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.push_back(child->get());
    }
    return out;
}

// The points as the file gives them, one entry per move. Unlike extract_moves it drops the
// colours, fills in no missing turn and keeps the passes at the end.
QStringList SgfGameParsing::_extract_main_line_moves(const QString &sgf_text) {
    QStringList moves;
    for (const shared::SgfMove &move : shared::read_sgf_main_line(sgf_text).moves) moves << move.point;
    return moves;
}

// 'd' becomes '4' and 'r' becomes 'I'. A letter off the board becomes '0', the digit that passes
// are made of.
QChar SgfGameParsing::_sgf_to_20(QChar letter) {
    return is_move_letter(letter) ? QChar(RECORD_DIGITS[letter.unicode() - u'a']) : QChar(u'0');
}

// Each turn adds exactly two characters, so turn n starts at position 2n, counted from zero. B[pd]
// followed by B[dd] gives "G4", "00", "44": White's missing turn is written as a pass.
QString SgfGameParsing::extract_moves(const QString &sgf_text) {
    static const QString PASS = QStringLiteral("00");
    QString out;
    bool black_to_play = true;
    for (const shared::SgfMove &move : shared::read_sgf_main_line(sgf_text).moves) {
        // The record's colours alternate from Black: a move of the colour that has just played
        // follows a pass of the other, or every later stone would replay in the wrong colour.
        if ((move.color == u"B") != black_to_play) out += PASS;
        else black_to_play = !black_to_play;
        const QString &point = move.point;
        // The size test comes first because a pass has an empty point, and indexing it would read
        // past its end.
        if (point.size() == 2 && is_move_letter(point[0]) && is_move_letter(point[1])) {
            out += _sgf_to_20(point[0]);
            out += _sgf_to_20(point[1]);
        } else {
            // A pass ("", "tt") takes its turn, or every later move would change colour.
            out += PASS;
        }
    }
    // Passes after the last board move change no position; records stored before passes were kept
    // end without them, so a game ending in passes still finds its stored copy.
    while (out.endsWith(PASS)) out.chop(2);
    // Empty when the main line has no moves or only passes.
    return out;
}

// Exact words are tried first, then patterns from the most to the least specific. The patterns are
// tied to the start of the text only, so trailing words are dropped: "b+2.5 points" gives "B+2.5"
// and "W+Resign" gives "W+R".
QString SgfGameParsing::_normalize_result(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("Unknown");
    // These words are compared with their letter case, unlike the patterns below.
    if (t == QLatin1String("Jigo") || t == QLatin1String("Draw") || t == QLatin1String("0"))
        return QStringLiteral("Jigo");
    if (t == QLatin1String("Unknown") || t == QLatin1String("Void")) return t;
    static const QRegularExpression margin = icase(QStringLiteral("^([BW])\\+(\\d+(?:\\.\\d+)?)"));
    static const QRegularExpression resign = icase(QStringLiteral("^([BW])\\+(?:R|Resign)"));
    static const QRegularExpression time = icase(QStringLiteral("^([BW])\\+(?:T|Time)"));
    static const QRegularExpression plus = icase(QStringLiteral("^([BW])\\+"));
    if (const auto m = margin.match(t); m.hasMatch()) return m.captured(1).toUpper() + u'+' + m.captured(2);
    if (const auto m = resign.match(t); m.hasMatch()) return m.captured(1).toUpper() + QStringLiteral("+R");
    if (const auto m = time.match(t); m.hasMatch()) return m.captured(1).toUpper() + QStringLiteral("+T");
    // Must stay after the three patterns above, since it matches whatever they match. It keeps the
    // winner when the reason isn't known: "B+F" gives "B+".
    if (const auto m = plus.match(t); m.hasMatch()) return m.captured(1).toUpper() + u'+';
    // Other text is cut to its first word, kept up to ten characters: "Suspended at move 90" gives
    // "Suspended".
    const QString word = t.section(u' ', 0, 0);
    return word.size() <= 10 ? word : QStringLiteral("Unknown");
}

// Reduces the text to digits and hyphens, splits it at the hyphens and decides by the number and
// length of the parts which one is the year. Text that fits no form gives nullopt.
std::optional<QString> SgfGameParsing::_parse_date(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Of a list of days only the first counts: "2014-01-26,27" is read as "2014-01-26".
    if (t.contains(u',')) t = t.section(u',', 0, 0).trimmed();
    // A time of day written after the date (servers write "2016-12-29 19:01:34", "2017.08.09 05:50"
    // or "2017-04-04T09:59:32.868979037+00:00") is no part of it: its digits would join the day.
    static const QRegularExpression time_of_day(QStringLiteral("[ T]\\d{1,2}:\\d{2}.*$"));
    t.remove(time_of_day);
    // Must be noted before the loop turns slashes into hyphens, because it decides the order of
    // day and month further down.
    const bool slashed = t.contains(u'/');
    QString cleaned;
    for (QChar c : t) {
        if (c == u'.' || c == u'/') c = u'-';
        if ((c >= u'0' && c <= u'9') || c == u'-') cleaned += c;
    }
    const QStringList parts = cleaned.split(u'-');
    for (const QString &p : parts) {
        // An empty part comes from a leading, trailing or doubled separator, as in "2014--26".
        if (p.isEmpty()) return std::nullopt;
    }
    // Takes year, month and day in that order, whatever order the text had. The lengths are
    // checked before the conversion, and QDate refuses days a month doesn't have, such as 30
    // February.
    const auto date_text = [](const QString &y, const QString &m, const QString &d) -> std::optional<QString> {
        if (y.size() != 4 || m.isEmpty() || m.size() > 2 || d.isEmpty() || d.size() > 2) return std::nullopt;
        const int year = y.toInt(), month = m.toInt(), day = d.toInt();
        if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
        if (!QDate::isValid(year, month, day)) return std::nullopt;
        return QDate(year, month, day).toString(QStringLiteral("yyyy-MM-dd"));
    };
    if (parts.size() == 3) {
        if (parts[0].size() == 4) return date_text(parts[0], parts[1], parts[2]);
        if (parts[2].size() == 4) {
            // With the year last, slashes mean month first and the other separators day first:
            // "01/26/2014" and "26.01.2014" both give "2014-01-26".
            return slashed ? date_text(parts[2], parts[0], parts[1]) : date_text(parts[2], parts[1], parts[0]);
        }
        return std::nullopt;
    }
    if (parts.size() == 2) {
        if (parts[0].size() != 4 || parts[1].size() > 2) return std::nullopt;
        const int month = parts[1].toInt();
        if (month < 1 || month > 12) return std::nullopt;
        // A missing day is stored as the first of the month: "2014-5" gives "2014-05-01".
        return QStringLiteral("%1-%2-01").arg(parts[0]).arg(month, 2, 10, QChar(u'0'));
    }
    if (parts.size() == 1 && parts[0].size() == 4) {
        const int year = parts[0].toInt();
        if (year < 1900 || year > 2100) return std::nullopt;
        // A year alone is stored as its first of January, so the result doesn't show how precise
        // the text was.
        return parts[0] + QStringLiteral("-01-01");
    }
    return std::nullopt;
}

// Looks for parts of words in lower case, and the first hit wins, so the order of the tests
// matters. Empty and unrecognised text both count as Japanese.
QString SgfGameParsing::_parse_rules(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return QStringLiteral("Japanese");
    if (t.contains(QLatin1String("chin"))) return QStringLiteral("Chinese");
    if (t.contains(QLatin1String("ing")) || t.contains(QLatin1String("goe"))) return QStringLiteral("Ing");
    if (t.contains(QLatin1String("aga"))) return QStringLiteral("AGA");
    if (t.contains(QLatin1String("new zealand")) || t.contains(QLatin1String("nz")))
        return QStringLiteral("New Zealand");
    return QStringLiteral("Japanese");
}

// Finals get fixed high numbers so that they sort after numbered rounds: "Quarterfinal" 98,
// "Semifinal" 99, "Final" 100. A digit beside those words is ignored here, so "Final 2" gives 100
// and its 2 is left to _parse_game_number. "Round 3" gives 3, and text without a digit gives 1.
std::optional<int> SgfGameParsing::_parse_round_number(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    const QString t = text.toLower();
    const bool semi = t.contains(QLatin1String("semi")), quarter = t.contains(QLatin1String("quarter"));
    // "Semifinal" and "quarterfinal" contain "final" too, so both must be ruled out before 100 is
    // given.
    if (t.contains(QLatin1String("final")) && !semi && !quarter) return 100;
    if (semi) return 99;
    if (quarter) return 98;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    if (const auto m = digits.match(t); m.hasMatch()) return digits_value(m.capturedView(0));
    return 1;
}

// The number must end the text and follow one of the three words and a blank: "Final 2" gives 2,
// "Round 3" gives nullopt.
std::optional<int> SgfGameParsing::_parse_game_number(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression ending = icase(QStringLiteral("(?:final|match|game)\\s+(\\d+)\\s*$"));
    if (const auto m = ending.match(text); m.hasMatch()) return digits_value(m.capturedView(1));
    return std::nullopt;
}

QString SgfGameParsing::_event_from_meta(const PropertyMap &properties, const QString &source_name) {
    const QString event = properties.value(QStringLiteral("EV")).trimmed();
    if (!event.isEmpty()) return event;
    // For this one source the game name stands in for a missing event; for the others the event
    // stays empty.
    if (source_name.toLower() == QLatin1String("kifudepot")) return properties.value(QStringLiteral("GN")).trimmed();
    return {};
}

std::pair<QString, std::optional<QString>>
SgfGameParsing::_parse_tournament_name_and_season(const QString &event_text) {
    // Splits off the season by the first pattern that fits: "8th Mingren" gives {"Mingren",
    // "8th"}, "1999 Meijin" gives {"Meijin", "1999"} and "Cup 2015" gives {"Cup", "2015"}. A
    // single digit at the end stays in the name, so "Cup 7" has no season.
    if (event_text.isEmpty()) return {event_text, std::nullopt};
    const QString t = event_text.trimmed();
    static const QRegularExpression ordinal = icase(QStringLiteral("^(\\d+(?:st|nd|rd|th))\\s+(.+)$"));
    static const QRegularExpression year(QStringLiteral("^((?:18|19|20)\\d{2})\\s+(.+)$"));
    static const QRegularExpression trailing(QStringLiteral("^(.+?)\\s+(\\d{2,4})$"));
    if (const auto m = ordinal.match(t); m.hasMatch()) return {m.captured(2), m.captured(1)};
    // Tried before the trailing number, so "2015 Cup 12" gives the season 2015 and the name "Cup
    // 12".
    if (const auto m = year.match(t); m.hasMatch()) return {m.captured(2), m.captured(1)};
    if (const auto m = trailing.match(t); m.hasMatch()) return {m.captured(1), m.captured(2)};
    return {t, std::nullopt};
}

bool SgfGameParsing::_validate_board_size(const QString &sgf_text, const PropertyMap &properties) {
    const QString size = properties.value(QStringLiteral("SZ"));
    static const QRegularExpression whole(QStringLiteral("^\\d+(:\\d+)?$"));
    // True for "19" and for "19:19". A missing or unreadable size is not an error yet: it leads to
    // the check of the quadrants below.
    const bool written = whole.match(size).hasMatch();
    if (written && shared::square_sgf_size(size) == 19) return true;
    // A game that says it is played on another board is not compared with 19x19 games: its moves
    // could reach every quadrant and it would be normalised as if it were one.
    if (written) {
        throw core::ValueError(QStringLiteral("Board size validation failed: SZ tag: '%1'").arg(size));
    }
    // Without a usable size the board is judged by its moves: a game counts as 19x19 when there is
    // a move in each quarter of that board.
    bool nw = false, ne = false, sw = false, se = false, any = false;
    const qsizetype n = sgf_text.size();
    // A move such as ";B[dd]" takes six characters, hence the bound i + 5. The raw text is
    // scanned, so moves in variations count as well.
    for (qsizetype i = 0; i + 5 < n; ++i) {
        if (sgf_text[i] != u';' || (sgf_text[i + 1] != u'B' && sgf_text[i + 1] != u'W') || sgf_text[i + 2] != u'[')
            continue;
        if (!is_move_letter(sgf_text[i + 3]) || !is_move_letter(sgf_text[i + 4]) || sgf_text[i + 5] != u']') continue;
        any = true;
        const int x = sgf_text[i + 3].unicode() - u'a' + 1, y = sgf_text[i + 4].unicode() - u'a' + 1;
        const bool left = x <= 10, right = x >= 10, top = y <= 10, bottom = y >= 10;
        nw = nw || (left && top);
        ne = ne || (right && top);
        sw = sw || (left && bottom);
        se = se || (right && bottom);
    }
    if (!any) throw core::ValueError(QStringLiteral("No moves found for board size validation"));
    QStringList missing;
    if (!nw) missing << QStringLiteral("'NW'");
    if (!ne) missing << QStringLiteral("'NE'");
    if (!sw) missing << QStringLiteral("'SW'");
    if (!se) missing << QStringLiteral("'SE'");
    // With B[dd], W[cc] and B[dp], x is never above 4, so NE and SE are reported as missing.
    if (!missing.isEmpty()) {
        throw core::ValueError(QStringLiteral("Board size validation failed: no moves in quadrants [%1]. SZ tag: '%2'")
                                   .arg(missing.join(QStringLiteral(", ")), size));
    }
    return true;
}

bool SgfGameParsing::_has_comments_or_variations(const QString &sgf_text) {
    return sgf_text.contains(QLatin1String("C[")) || sgf_text.contains(QLatin1String(")("));
}

bool is_unknown_player_name(const QString &name) {
    const QString t = name.trimmed();
    return t.isEmpty() || t.compare(QLatin1String(UNKNOWN_PLAYER), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String(UNKNOWN_BLACK_PLAYER), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String(UNKNOWN_WHITE_PLAYER), Qt::CaseInsensitive) == 0;
}

std::pair<QString, QString> stored_player_names(const PropertyMap &properties) {
    const QString unknown = QLatin1String(UNKNOWN_PLAYER);
    const QString black = properties.value(QStringLiteral("PB"), unknown);
    const QString white = properties.value(QStringLiteral("PW"), unknown);
    // Any mix of missing and placeholder names on both sides becomes the two distinct names. With
    // one unknown side the names are returned as found, so a game without PB has "Unknown" as
    // Black.
    if (is_unknown_player_name(black) && is_unknown_player_name(white))
        return {QLatin1String(UNKNOWN_BLACK_PLAYER), QLatin1String(UNKNOWN_WHITE_PLAYER)};
    return {black, white};
}

// Tries the forms from the most specific to the loosest, because the last pattern takes the first
// number it finds and would lose a half point written in words.
double parse_komi_value(const std::optional<QString> &value, double fallback) {
    if (!value) return fallback;
    // A decimal comma becomes a point, so "6,5" is read as 6.5.
    QString t = value->trimmed().replace(u',', u'.');
    if (t.isEmpty()) return fallback;
    // Komi in hundredths (650 is 6.5). A komi of quarter points is Chinese komi counted in stones,
    // each stone two points (3 3/4 stones, stored as 375 or written 3¾, is 7.5 points): no rule
    // gives a komi of quarter points.
    const auto hundredths = [](double v) {
        // 375 becomes 3.75, which is 15 quarters; 15 is odd, so the result is 7.5. 650 becomes
        // 6.5, which is 26 quarters, and stays. 6.6 is no whole number of quarters and stays too.
        const double points = v >= 100 ? v / 100 : v;
        const double quarters = points * 4;
        const bool quarter = quarters == std::floor(quarters) && static_cast<long long>(quarters) % 2 != 0;
        return quarter ? points * 2 : points;
    };
    static const QRegularExpression half(QStringLiteral("(\\d+(?:\\.\\d+)?)(?:집반|目半)"));
    // The words matched here say "and a half" after the number, so "6집반" is 6.5.
    if (const auto m = half.match(t); m.hasMatch()) return hundredths(m.captured(1).toDouble() + 0.5);
    // Fraction signs become decimals before the number patterns run: "3¾" turns into "3.75" and
    // ends as 7.5.
    t.replace(QStringLiteral("¾"), QStringLiteral(".75"))
        .replace(QStringLiteral("½"), QStringLiteral(".5"))
        .replace(QStringLiteral("¼"), QStringLiteral(".25"))
        .replace(QStringLiteral("点"), QStringLiteral("點"));
    // These words name an even or no-komi game, so the result is 0 and not the fallback.
    if (t == QStringLiteral("정선") || t == QStringLiteral("互先") || t == QStringLiteral("分先")) return 0.0;
    static const QRegularExpression dum(QStringLiteral("덤\\s*(\\d+(?:\\.\\d+)?)\\s*집"));
    if (const auto m = dum.match(t); m.hasMatch()) {
        // Reached when a blank parts the half from the number, as in "덤 6집 반", which the pattern
        // above doesn't match.
        return hundredths(m.captured(1).toDouble() + (t.contains(QStringLiteral("반")) ? 0.5 : 0.0));
    }
    if (is_decimal_number(t)) return hundredths(t.toDouble());
    static const QRegularExpression first(QStringLiteral("[-+]?\\d+(?:\\.\\d+)?"));
    if (const auto m = first.match(t); m.hasMatch()) return hundredths(m.captured(0).toDouble());
    // Logged only for text that was there but held no number; an absent or empty komi takes the
    // fallback silently.
    log.warning(QStringLiteral("Unrecognized komi '%1'; using %2").arg(*value).arg(fallback));
    return fallback;
}

int parse_handicap_value(const std::optional<QString> &value) {
    const QString t = value ? value->trimmed() : QString();
    if (t.isEmpty() || t == QStringLiteral("分先") || t == QStringLiteral("互先") || t == QStringLiteral("정선"))
        return 0;
    if (is_decimal_number(t)) {
        const double v = t.toDouble();
        // A number with a fraction ("7.5") is a komi written in the wrong property, no handicap.
        if (v != std::floor(v)) return 0;
        // Bounded before the cast, since converting a double outside the range of int is
        // undefined. The cap has nine digits, like the limit in digits_value.
        return v <= 0 ? 0 : v >= 1e9 ? 999999999 : static_cast<int>(v);
    }
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // Takes the first number inside other text, so "3 stones" gives 3.
    if (const auto m = digits.match(t); m.hasMatch()) return digits_value(m.capturedView(0));
    log.warning(QStringLiteral("Unrecognized handicap '%1'; treating it as an even game").arg(t));
    return 0;
}

} // namespace eklo::games
