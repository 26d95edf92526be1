#pragma once
// A small fuseki tree in a test games base:
// root ─ 1 "44" (6 games, 3 B+) ─ 4 "G4" (4, 2) ┬ 5 "4G" (1, 1)
//      ├ 2 "GG" (6, 5)                          └ 7 "H4" (1, 0)
//      ├ 6 "ZZ" (0, 0)
//      └ 3 "FF" (2, 0)
// Games: a pro game linked at 5, an AI game at 4, an amateur game at 1, a pro game (White 11) at 2;
// node 5 is also reached from 3 and 2.
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

namespace eklo::study::testing {

inline void fill_sample_fuseki_tree(const games::testing::TestGamesBase &base) {
    games::recreate_fuseki_tree(base.conn_params());
    auto c = base.connect();
    c->run("INSERT INTO players (Player_ID, Player_Name) VALUES (1, 'Ann'), (2, 'Bo')");
    c->run("INSERT INTO fuseki (move_id, parent_id, move_coord, position_hash, n_games, n_win) VALUES "
           "(1, 0, '44', 11, 6, 3), (2, 0, 'GG', 12, 6, 5), (3, 0, 'FF', 13, 2, 0), (6, 0, 'ZZ', 16, 0, 0), "
           "(4, 1, 'G4', 14, 4, 2), (5, 4, '4G', 15, 1, 1), (7, 4, 'H4', 17, 1, 0)");
    c->run("UPDATE fuseki SET first_child_id = 1 WHERE move_id = 0");
    c->run("UPDATE fuseki SET next_sibling_id = 2, first_child_id = 4 WHERE move_id = 1");
    c->run("UPDATE fuseki SET next_sibling_id = 6 WHERE move_id = 2");
    c->run("UPDATE fuseki SET next_sibling_id = 3 WHERE move_id = 6");
    c->run("UPDATE fuseki SET first_child_id = 5 WHERE move_id = 4");
    c->run("UPDATE fuseki SET next_sibling_id = 7 WHERE move_id = 5");
    c->run("INSERT INTO gogames (Game_ID, Black_Player_ID, White_Player_ID, Black_Rank, White_Rank, Num_Moves, "
           "Result, Game_Date, Game_Record) VALUES "
           "(1, 1, 2, 12, 3, 3, 'B+R', '2020-01-02', '44G44G'), (2, 2, 1, 100, 5, 2, 'W+3.5', NULL, '44G4'), "
           "(3, 1, 2, 5, 5, 1, 'B+2', '2019-05-05', '44'), (4, 2, 1, 100, 11, 1, 'B+T', '2021-03-03', 'GG')");
    c->run("INSERT INTO fusekiingames (fuseki_id, game_id) VALUES (5, 1), (4, 2), (1, 3), (2, 4)");
    c->run("INSERT INTO fusekitranspositions (fuseki_id, alt_path_id) VALUES (5, 3), (5, 2)");
    c->commit();
}

} // namespace eklo::study::testing
