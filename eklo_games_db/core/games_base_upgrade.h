#pragma once
// The rules a games base's records were made by, and the one-time upgrade of a base made by earlier
// ones. Version 1 (a base without the version table) kept no passes in its records and mirrored a
// game's continuation when the stones were symmetric in the anti-diagonal whatever their colours;
// version 2 keeps passes as "00" and mirrors only a position that is its own image, colours included,
// in the main games table; version 3 has the sub-bases' games tables by those rules too.
#include "eklo_games_db/core/games_base.h"

#include <functional>
#include <optional>

namespace eklo::games {

inline constexpr int GAMES_BASE_VERSION = 3;

struct GamesBaseState {
    int version = GAMES_BASE_VERSION;
    // The last game stored by the first rules: its record may lack passes the game had.
    std::optional<qint64> legacy_last_game_id;
};

// Brings a base to GAMES_BASE_VERSION, once and in one transaction of its own on the connection
// (nothing may be open on it): every record is made anew from its stored moves by the game
// normaliser (a mirrored continuation taken back first, by its Symmetry code), and when a record
// changed the fuseki tree is rebuilt from the games in id order. The same is done for every
// sub-base's games table and tree (the tables prefix + "gogames" beside `gogames`; a base of
// version 2 has only those upgraded). Importers that upgrade at once wait for each other. Passes a
// stored record never held cannot be recovered: the state tells which games were stored before
// passes were kept, for a look-up under both forms; a sub-base's copies of them keep that form too.
// The tables are read and made anew a page of games at a time; a tree is built in memory from its
// pages (about a node and a game link per game, no records) and written at the end of its stage with a
// few statements per table. `progress` hears (stage, games done, games in
// it) at the start of each stage ("gogames", "fuseki", a sub-base's "<prefix>gogames", ...) and
// after each page.
using UpgradeProgress = std::function<void(const QString &stage, qint64 done, qint64 total)>;
GamesBaseState upgrade_games_base(book::Connection &connection, const ConnParams &conn_params,
                                  const UpgradeProgress &progress = {});

// The record a game without its passes has under the current rules: the form under which a game
// stored by the first rules was kept after the upgrade. Nullopt when the record holds no pass.
std::optional<QString> record_without_passes(const QString &moves);

} // namespace eklo::games
