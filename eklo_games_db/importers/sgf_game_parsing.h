#pragma once
// How the games importer reads one SGF game: the property map, the main line as a compact record,
// komi, handicap, result, date, rules, round and event texts, and the board-size check. The main
// line and the property values are read by the SGF reading core.
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::games {

// Property name (one or two capital letters) to its trimmed first value, read by the SGF reading
// core from every node of every game tree in file order; a later occurrence of a name replaces an
// earlier one.
using PropertyMap = QMap<QString, QString>;

class SgfGameParsing {
    friend class SgfGameParsingTestPeer;

public:
    static PropertyMap parse_sgf_metadata(const QString &sgf_text);
    // The compact record of the main line (the root sequence, then the first variation at every
    // branching); a pass ("", "tt" or any value off the board) is "00", and so is the missing turn
    // before a move of the colour that played last (colours alternate from Black); passes after the
    // last board move are left out.
    static QString extract_moves(const QString &sgf_text);

protected: // the importer reads its games with them
    static QStringList _extract_main_line_moves(const QString &sgf_text);
    static QChar _sgf_to_20(QChar letter);

    static QString _normalize_result(const QString &text);
    // "YYYY-MM-DD", or nullopt.
    static std::optional<QString> _parse_date(const QString &text);
    static QString _parse_rules(const QString &text);
    static std::optional<int> _parse_round_number(const QString &text);
    static std::optional<int> _parse_game_number(const QString &text);
    static QString _event_from_meta(const PropertyMap &properties, const QString &source_name);
    static std::pair<QString, std::optional<QString>> _parse_tournament_name_and_season(const QString &event_text);
    // True, or ValueError with the reason. A whole-number SZ other than 19 is refused.
    static bool _validate_board_size(const QString &sgf_text, const PropertyMap &properties);
    static bool _has_comments_or_variations(const QString &sgf_text);
};

// A side without a name is the player "Unknown"; a game of two such sides has the two players
// "Unknown Black" and "Unknown White" (two unknown players are not one player).
inline constexpr const char *UNKNOWN_PLAYER = "Unknown";
inline constexpr const char *UNKNOWN_BLACK_PLAYER = "Unknown Black";
inline constexpr const char *UNKNOWN_WHITE_PLAYER = "Unknown White";
// Empty, or one of those names (any letter case, blanks around ignored).
bool is_unknown_player_name(const QString &name);
// The names (PB, PW) a game's players are stored under.
std::pair<QString, QString> stored_player_names(const PropertyMap &properties);

double parse_komi_value(const std::optional<QString> &value, double fallback = 6.5);
int parse_handicap_value(const std::optional<QString> &value);

} // namespace eklo::games
