/*
 * Forwards calls to underscore-named functions of the importer and of the SGF parsing, adding no
 * logic of its own. One class wraps an existing importer, so its calls work on that importer's
 * connection and state; the other has only static functions and needs no object.
 */
#pragma once
// What tests and benchmarks reach of the games importer and its SGF reading beyond their public face: one game's import, the player updates and the text scans.
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/importers/sgf_game_parsing.h"

namespace eklo::games {

class PostgreSQLGamesImporterTestPeer {
public:
    // Keeps a reference and owns nothing: the importer must outlive the peer. Tests usually build
    // a temporary peer for a single call.
    explicit PostgreSQLGamesImporterTestPeer(PostgreSQLGamesImporter &window) : w_(window) {}

    // An empty result also stands for a game that is already stored: of several imports of one new
    // game, just one returns an id.
    std::optional<qint64> import_single_game(const QString &sgf_text, const ImportOptions &options = {}) {
        return w_._import_single_game(sgf_text, options);
    }
    static QStringList split_sgf_games(const QString &text) { return PostgreSQLGamesImporter::_split_sgf_games(text); }
    void update_player_all_names(qint64 player_id, const NameVariants &variants) {
        w_._update_player_all_names(player_id, variants);
    }
    void update_player_name_field(qint64 player_id, const QString &field_name, const QString &name) {
        w_._update_player_name_field(player_id, field_name, name);
    }
    // Leaving out the date makes the observation undated, which the importer treats differently
    // from a dated one when it sets the current rank.
    void update_player_rank(qint64 player_id, std::optional<int> rank_code,
                            const std::optional<QString> &observed_date = std::nullopt) {
        w_._update_player_rank(player_id, rank_code, observed_date);
    }

private:
    PostgreSQLGamesImporter &w_;
};

class SgfGameParsingTestPeer {
public:
    static QString event_from_meta(const PropertyMap &properties, const QString &source_name) {
        return SgfGameParsing::_event_from_meta(properties, source_name);
    }
    static bool has_comments_or_variations(const QString &sgf_text) {
        return SgfGameParsing::_has_comments_or_variations(sgf_text);
    }
    static QString normalize_result(const QString &text) { return SgfGameParsing::_normalize_result(text); }
    static std::optional<QString> parse_date(const QString &text) { return SgfGameParsing::_parse_date(text); }
    static std::optional<int> parse_game_number(const QString &text) {
        return SgfGameParsing::_parse_game_number(text);
    }
    static std::optional<int> parse_round_number(const QString &text) {
        return SgfGameParsing::_parse_round_number(text);
    }
    static QString parse_rules(const QString &text) { return SgfGameParsing::_parse_rules(text); }
    // The name is a plain string, but the season may be missing, so callers check the second half
    // before using it.
    static std::pair<QString, std::optional<QString>> parse_tournament_name_and_season(const QString &event_text) {
        return SgfGameParsing::_parse_tournament_name_and_season(event_text);
    }
    static QChar sgf_to_20(QChar letter) { return SgfGameParsing::_sgf_to_20(letter); }
    // Takes the raw text as well as its parsed properties; both must come from the same game.
    static bool validate_board_size(const QString &sgf_text, const PropertyMap &properties) {
        return SgfGameParsing::_validate_board_size(sgf_text, properties);
    }
};

} // namespace eklo::games
