#pragma once
// The three tables of one fuseki (opening) tree, named by a table prefix (empty for the main base,
// a sub-base's prefix otherwise): the tree (prefix + "fuseki"), the games in it (+ "fusekiingames")
// and the transpositions (+ "fusekitranspositions"); the games table read and flagged is prefix +
// "gogames".
#include "eklo_games_db/core/games_base.h"

#include <QString>

namespace eklo::games {

struct FusekiTableNames {
    QString tree;
    QString in_games;
    QString transpositions;
    QString games;

    // ValueError "Invalid table prefix: {prefix}" unless every name (indexes included) is a plain
    // identifier: prefixes come from files and settings and are put into statements.
    static FusekiTableNames for_prefix(const QString &table_prefix);
};

// The statements that create the tree tables with their indexes, the root row (move_id 0) and the
// node sequence set to give 1 next; `create_transpositions` alone for a sub-base.
QStringList fuseki_tree_ddl(const FusekiTableNames &names);
QString transpositions_ddl(const FusekiTableNames &names);

// Drops and creates the tree of a base or sub-base and clears bit 0 of pattern_flags in its games
// table, all in one transaction on a connection of its own: a failure leaves the old tree as it was.
// A games table without room on its pages is given it first (keep_room_in_games_table).
void recreate_fuseki_tree(const ConnParams &conn_params, const QString &table_prefix = {});
// The same in the caller's transaction on its connection.
void recreate_fuseki_tree(book::Connection &connection, const QString &table_prefix = {});

} // namespace eklo::games
