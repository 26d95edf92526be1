/*
 * Turns a table prefix into checked table names and lays out the PostgreSQL tables of a fuseki
 * tree. The names come first, the statements are built from them, and recreate_fuseki_tree runs
 * those after dropping the old tables and clearing the flags of the games. Dropping and clearing
 * belong together: a game still flagged would be skipped when the new tree is filled.
 */
#include "eklo_games_db/core/fuseki_tables.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

namespace eklo::games {

namespace {
// The longest index name formed from a table name.
const QString LONGEST_INDEX_SUFFIX = QStringLiteral("_next_sibling");
} // namespace

// For "sb1_" the names are sb1_fuseki, sb1_fusekiingames, sb1_fusekitranspositions and
// sb1_gogames.
FusekiTableNames FusekiTableNames::for_prefix(const QString &table_prefix) {
    FusekiTableNames n{table_prefix + QStringLiteral("fuseki"), table_prefix + QStringLiteral("fusekiingames"),
                       table_prefix + QStringLiteral("fusekitranspositions"), table_prefix + QStringLiteral("gogames")};
    // Two index names are checked as well. No other index name built here is longer than the
    // longer of them, so a longer table or index suffix must be added to this list.
    for (const QString &name :
         {n.tree, n.in_games, n.transpositions, n.games, QStringLiteral("idx_") + n.tree + LONGEST_INDEX_SUFFIX,
          QStringLiteral("idx_") + n.transpositions + QStringLiteral("_fuseki")}) {
        if (!book::is_identifier(name)) {
            throw core::ValueError(QStringLiteral("Invalid table prefix: %1").arg(table_prefix));
        }
    }
    return n;
}

// Has to run after the tree exists, as both ids refer to it. The unique pair is what the builder's
// ON CONFLICT relies on.
QString transpositions_ddl(const FusekiTableNames &n) {
    return QStringLiteral("CREATE TABLE %1 ("
                          "transposition_id SERIAL PRIMARY KEY, "
                          "fuseki_id INTEGER NOT NULL REFERENCES %2 (move_id) ON DELETE CASCADE, "
                          "alt_path_id INTEGER NOT NULL REFERENCES %2 (move_id) ON DELETE CASCADE, "
                          "CHECK (fuseki_id <> alt_path_id), UNIQUE (fuseki_id, alt_path_id))")
        .arg(n.transpositions, n.tree);
}

// The order of the list matters: the tree comes before the tables that refer to it, and the root
// before any node that names it as parent.
QStringList fuseki_tree_ddl(const FusekiTableNames &n) {
    const QString &t = n.tree;
    QStringList out;
    // Deleting a node takes its whole subtree along through parent_id, while first_child_id and
    // next_sibling_id links to it merely become null.
    out << QStringLiteral("CREATE TABLE %1 ("
                          "move_id SERIAL PRIMARY KEY, "
                          "parent_id INTEGER REFERENCES %1 (move_id) ON DELETE CASCADE, "
                          "first_child_id INTEGER REFERENCES %1 (move_id) ON DELETE SET NULL, "
                          "next_sibling_id INTEGER REFERENCES %1 (move_id) ON DELETE SET NULL, "
                          "move_coord CHAR(2) NOT NULL, "
                          "position_hash BIGINT NOT NULL, "
                          "n_games INTEGER DEFAULT 0, "
                          "n_win INTEGER DEFAULT 0, "
                          "ishuman BOOLEAN DEFAULT false, "
                          "isai BOOLEAN DEFAULT false, "
                          "lastupdated_at TIMESTAMP DEFAULT now())")
               .arg(t);
    // PostgreSQL does not index referencing columns by itself. These serve the lookups by parent
    // and by hash and keep deletions from scanning the tree for links.
    out << QStringLiteral("CREATE INDEX idx_%1_parent ON %1 (parent_id)").arg(t)
        << QStringLiteral("CREATE INDEX idx_%1_hash ON %1 (position_hash)").arg(t)
        << QStringLiteral("CREATE INDEX idx_%1_first_child ON %1 (first_child_id)").arg(t)
        << QStringLiteral("CREATE INDEX idx_%1_next_sibling ON %1 (next_sibling_id)").arg(t)
        << QStringLiteral("CREATE INDEX idx_%1_n_games ON %1 (n_games DESC)").arg(t);
    // A game belongs to the main base's games table, in a sub-base's tree too.
    out << QStringLiteral("CREATE TABLE %1 ("
                          "id SERIAL PRIMARY KEY, "
                          "fuseki_id INTEGER NOT NULL REFERENCES %2 (move_id) ON DELETE CASCADE, "
                          "game_id INTEGER NOT NULL UNIQUE REFERENCES gogames (game_id) ON DELETE CASCADE)")
               .arg(n.in_games, t)
        << QStringLiteral("CREATE INDEX idx_%1_fuseki ON %1 (fuseki_id)").arg(n.in_games)
        << QStringLiteral("CREATE INDEX idx_%1_game ON %1 (game_id)").arg(n.in_games);
    out << transpositions_ddl(n) << QStringLiteral("CREATE INDEX idx_%1_fuseki ON %1 (fuseki_id)").arg(n.transpositions)
        << QStringLiteral("CREATE INDEX idx_%1_alt ON %1 (alt_path_id)").arg(n.transpositions);
    // The root gets its id explicitly, without using the sequence. The `false` marks 1 as not yet
    // handed out, so the first node is 1.
    out << QStringLiteral("INSERT INTO %1 (move_id, parent_id, move_coord, position_hash, n_games, n_win) "
                          "VALUES (0, NULL, '00', 0, 0, 0)")
               .arg(t)
        << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'move_id'), 1, false)").arg(t);
    return out;
}

void recreate_fuseki_tree(book::Connection &connection, const QString &table_prefix) {
    const FusekiTableNames n = FusekiTableNames::for_prefix(table_prefix);
    // Silences the notices of DROP IF EXISTS, and lasts until the caller's transaction ends.
    connection.run(QStringLiteral("SET LOCAL client_min_messages = warning"));
    for (const QString &table : {n.transpositions, n.in_games, n.tree}) {
        connection.run(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(table));
    }
    // A base made without room on its pages gets it here: this update then lays the flagged rows
    // out anew, and the next recreation updates them in place.
    keep_room_in_games_table(connection, n.games);
    // Flags 5 become 4, so other bits survive. In PostgreSQL & binds tighter than =, so the
    // condition tests the masked bit; rows with null flags do not match and stay untouched.
    connection.run(
        QStringLiteral("UPDATE %1 SET pattern_flags = pattern_flags & ~1 WHERE pattern_flags & 1 = 1").arg(n.games));
    for (const QString &statement : fuseki_tree_ddl(n)) connection.run(statement);
}

void recreate_fuseki_tree(const ConnParams &conn_params, const QString &table_prefix) {
    // Called for its check alone: a bad prefix throws before a connection is opened.
    FusekiTableNames::for_prefix(table_prefix);
    auto connection = open_games_connection(conn_params);
    try {
        book::Transaction t(*connection);
        recreate_fuseki_tree(*connection, table_prefix);
    } catch (...) {
        // The transaction object has already been destroyed here, so it never outlives an open
        // connection.
        connection->close();
        throw;
    }
    connection->close();
}

} // namespace eklo::games
