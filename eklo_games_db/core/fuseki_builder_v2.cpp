/*
 * Adds one game to a PostgreSQL fuseki tree by walking its two-character moves from the root.
 * add_game_to_fuseki supplies the transaction, lock and savepoint, and add_game does the walk:
 * existing children are followed in bulk, then the next move either jumps to a node with the same
 * position hash or ends the walk with a new node. The tree lives wholly in the tables; the walk
 * carries just the current node, the running hash, the index of the next move and, while known,
 * the node's depth. Making a node below a leaf also moves games that ended there, so one call may
 * change other games' rows.
 */
#include "eklo_games_db/core/fuseki_builder_v2.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

namespace eklo::games {

namespace {

// No row and a null first cell give the same answer, so callers cannot tell a missing node from a
// null link.
std::optional<qint64> first_id(const book::StatementResult &r) {
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull()) return std::nullopt;
    return r.rows.first().value(0).toLongLong();
}

// Parent chains of a sound tree end at the root long before this; a damaged one may loop.
constexpr int MAX_DEPTH = 100000;

// A pass of the compact record keeps the stones as they were.
bool is_pass(const QString &move) { return move == QLatin1String("00"); }

} // namespace

// "B+R" and "B+3.5" count, while "W+2.5", a draw and a missing result do not. Hence n_games minus
// n_win is not the number of white wins.
bool black_won(const std::optional<QString> &result) { return result && result->startsWith(QLatin1String("B+")); }

// for_prefix throws on a bad prefix, so an existing builder holds names that may be put into SQL
// text, where table names cannot be bound as parameters.
FusekiTreeBuilderV2::FusekiTreeBuilderV2(ConnParams conn_params, std::shared_ptr<const ZobristHasher> hasher,
                                         const QString &table_prefix)
    : conn_params_(std::move(conn_params)), hasher_(std::move(hasher)), prefix_(table_prefix),
      names_(FusekiTableNames::for_prefix(table_prefix)) {
    // Reads the member, not the parameter, which has been moved from by now.
    if (!hasher_) hasher_ = std::make_shared<const ZobristHasher>(conn_params_);
}

// Cuts the record into pairs: "pdddq" gives "pd" and "dd", and the odd last character is dropped.
QStringList FusekiTreeBuilderV2::_parse_game_record(const QString &record) {
    QStringList moves;
    moves.reserve(record.size() / 2);
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) moves << record.mid(i, 2);
    return moves;
}

std::optional<qint64> FusekiTreeBuilderV2::_find_child_by_coord(book::Connection &c, qint64 parent_id,
                                                                const QString &move, const QString &tree_table) const {
    return first_id(
        c.run(QStringLiteral("SELECT move_id FROM %1 WHERE parent_id = ? AND move_coord = ? LIMIT 1").arg(tree_table),
              {parent_id, move}));
}

// excluded_id is the node the walk stands on. A hit is therefore a different node, which also
// keeps the pair given to _add_transposition within the table's check that its two ids differ.
std::optional<qint64> FusekiTreeBuilderV2::_find_by_hash(book::Connection &c, qint64 hash, qint64 excluded_id,
                                                         const QString &tree_table) const {
    // Of the nodes of one position (a pass keeps its parent's, a lengthened fuseki is not looked up)
    // the one made first, whatever order the rows lie in.
    return first_id(
        c.run(QStringLiteral("SELECT move_id FROM %1 WHERE position_hash = ? AND move_id <> ? ORDER BY move_id LIMIT 1")
                  .arg(tree_table),
              {hash, excluded_id}));
}

// node_id is the node the walk goes on from and alt_path_id the node it left. With a prefix the
// table may not exist yet: to_regclass gives null for an unknown name, and the table is then
// copied from the main base's. INCLUDING ALL brings the unique pair along, which is what lets ON
// CONFLICT pass over a transposition that an earlier game recorded.
void FusekiTreeBuilderV2::_add_transposition(book::Connection &c, qint64 node_id, qint64 alt_path_id) {
    if (!prefix_.isEmpty()) {
        const auto exists = c.run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {names_.transpositions});
        if (!exists.rows.value(0).value(0).toBool()) {
            c.run(
                QStringLiteral("CREATE TABLE %1 (LIKE fusekitranspositions INCLUDING ALL)").arg(names_.transpositions));
        }
    }
    c.run(QStringLiteral("INSERT INTO %1 (fuseki_id, alt_path_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
              .arg(names_.transpositions),
          {node_id, alt_path_id});
}

// Counts the moves from the root to the node by climbing parent_id. The root, id 0, gives 0; a
// child of the root is read once, finds parent 0 and gives 1. The result is also the index, in a
// record that follows this path, of the move played after the node. An id without a row ends the
// climb with the count so far.
int FusekiTreeBuilderV2::_get_node_depth(book::Connection &c, qint64 node_id, const QString &tree_table) const {
    int depth = 0;
    qint64 current = node_id;
    const QString sql = QStringLiteral("SELECT parent_id FROM %1 WHERE move_id = ?").arg(tree_table);
    while (current != 0 && depth < MAX_DEPTH) {
        const auto r = c.run(sql, {current});
        if (r.rows.isEmpty()) break;
        ++depth;
        if (r.rows.first().value(0).isNull()) break;
        current = r.rows.first().value(0).toLongLong();
    }
    return depth;
}

// Hashes the first depth moves from the empty board, whose hash is 0. A pass changes no stone but
// keeps its index, and the index decides the colour: in "pd", "00", "dd" both pd (0) and dd (2)
// are black. A depth beyond the record stops at its last move.
qint64 FusekiTreeBuilderV2::_compute_hash_up_to_depth(const QString &record, int depth) const {
    qint64 hash = 0;
    const QStringList moves = _parse_game_record(record);
    for (int i = 0; i < depth && i < moves.size(); ++i) {
        if (is_pass(moves[i])) continue;
        const auto [x, y] = ZobristHasher::parse_coord(moves[i]);
        hash = hasher_->compute_incremental_hash(hash, x, y, i % 2 == 0 ? u'B' : u'W');
    }
    return hash;
}

// Gives no depth, so create_node climbs the parent links for it if the parent turns out to be a
// leaf.
qint64 FusekiTreeBuilderV2::_create_fuseki_node(book::Connection &c, qint64 parent_id, const QString &move, qint64 hash,
                                                int n_games, int n_win, const QString &tree_table) {
    return create_node(c, parent_id, move, hash, n_games, n_win, tree_table, std::nullopt);
}

QList<qint64> FusekiTreeBuilderV2::follow_children(book::Connection &c, qint64 from, const QStringList &moves,
                                                   qsizetype first, bool won) {
    // A node reached twice (only in a damaged tree whose parent links loop) counts each visit.
    // An array literal of quoted elements, so that whatever a damaged record holds stays one move.
    QStringList quoted;
    quoted.reserve(moves.size() - first);
    for (qsizetype i = first; i < moves.size(); ++i) {
        QString move = moves[i];
        // Backslashes go first: in the other order, those added before the quotes would be doubled
        // and the quotes would end the element early.
        move.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        quoted << u'"' + move + u'"';
    }
    const QString list = u'{' + quoted.join(u',') + u'}';
    // walk starts at `from` with depth 0, and each step joins the child for the next move.
    // PostgreSQL arrays count from 1, so element depth + 1 at depth 0 is moves[first]. It stops at
    // the first move without a child or when the list is used up. The starting node is left out by
    // depth > 0, since it is no new visit. For pd, dp, qq with children for pd and dp only, two
    // ids come back and both nodes gain one game.
    const auto r = c.run(QStringLiteral("WITH RECURSIVE walk (depth, node) AS (SELECT 0, ?::integer UNION ALL "
                                        "SELECT w.depth + 1, child.move_id FROM walk w CROSS JOIN LATERAL "
                                        "(SELECT move_id FROM %1 WHERE parent_id = w.node AND move_coord = "
                                        "(?::bpchar[])[w.depth + 1] LIMIT 1) child WHERE w.depth < ?), "
                                        "visits AS (SELECT node, count(*) AS k FROM walk WHERE depth > 0 "
                                        "GROUP BY node), counted AS (UPDATE %1 t SET n_games = "
                                        "coalesce(t.n_games, 0) + v.k, n_win = coalesce(t.n_win, 0) + v.k * ? "
                                        "FROM visits v WHERE t.move_id = ANY (ARRAY(SELECT node FROM visits)) "
                                        "AND t.move_id = v.node) "
                                        "SELECT node FROM walk WHERE depth > 0 ORDER BY depth")
                             .arg(names_.tree),
                         {from, list, static_cast<qint64>(moves.size() - first), won ? 1 : 0});
    QList<qint64> path;
    path.reserve(r.rows.size());
    // Ordered by depth, so the k-th id belongs to moves[first + k]; add_game relies on this to
    // advance the hash.
    for (const QVariantList &row : r.rows) path << row.value(0).toLongLong();
    return path;
}

// Expects that the parent has no child for this move yet. Under a parent with children the node
// goes to the end of the sibling chain and nothing else changes. Under a leaf it becomes the first
// child, and the games linked to the leaf are moved onto it or onto siblings made for them.
qint64 FusekiTreeBuilderV2::create_node(book::Connection &c, qint64 parent_id, const QString &move, qint64 hash,
                                        int n_games, int n_win, const QString &tree_table,
                                        std::optional<int> parent_depth) {
    const QString insert = QStringLiteral("INSERT INTO %1 (parent_id, move_coord, position_hash, n_games, n_win) "
                                          "VALUES (?, ?, ?, ?, ?) RETURNING move_id")
                               .arg(tree_table);
    // The new node and its parent's first child, in one statement.
    const QVariantList made =
        c.run(QStringLiteral("WITH made AS (INSERT INTO %1 (parent_id, move_coord, position_hash, n_games, n_win) "
                             "VALUES (?, ?, ?, ?, ?) RETURNING move_id) SELECT made.move_id, (SELECT first_child_id "
                             "FROM %1 WHERE move_id = ?) FROM made")
                  .arg(tree_table),
              {parent_id, move, hash, n_games, n_win, parent_id})
            .rows.value(0);
    const qint64 id = made.value(0).toLongLong();
    const QString set_next = QStringLiteral("UPDATE %1 SET next_sibling_id = ? WHERE move_id = ?").arg(tree_table);
    if (!made.value(1).isNull()) {
        // The last node of the parent's child chain, followed in one statement.
        const auto last = first_id(
            c.run(QStringLiteral(
                      "WITH RECURSIVE chain (id, steps) AS (SELECT first_child_id, 0 FROM %1 WHERE move_id = ? "
                      "UNION ALL SELECT n.next_sibling_id, chain.steps + 1 FROM chain JOIN %1 n ON n.move_id = "
                      "chain.id WHERE n.next_sibling_id IS NOT NULL AND n.next_sibling_id <> ? AND chain.steps < ?) "
                      "SELECT id FROM chain ORDER BY steps DESC LIMIT 1")
                      .arg(tree_table),
                  {parent_id, id, MAX_DEPTH}));
        c.run(set_next, {id, *last});
        return id;
    }
    // The parent was a leaf: the games whose fuseki ended there go one move deeper.
    const int depth = parent_depth ? *parent_depth : _get_node_depth(c, parent_id, tree_table);
    qint64 tail = id;
    // Read in the order the games were linked, so the siblings made for them stand in that order
    // too.
    const auto ending_here = c.run(
        QStringLiteral("SELECT i.game_id, g.game_record, g.result FROM %1 i JOIN %2 g ON g.game_id = i.game_id "
                       "WHERE i.fuseki_id = ? ORDER BY i.id")
            .arg(names_.in_games, names_.games),
        {parent_id});
    for (const QVariantList &row : ending_here.rows) {
        const qint64 other_game = row.value(0).toLongLong();
        const QString record = row.value(1).toString();
        const QStringList moves = _parse_game_record(record);
        // The game has no move beyond the parent, so it stays linked there.
        if (moves.size() <= depth) continue;
        const QString m = moves[depth];
        const bool won = black_won(row.value(2).isNull() ? std::nullopt
                                                         : std::optional<QString>(row.value(2).toString()));
        qint64 child = 0;
        // The new node is already in the table, so an earlier game that went on with the same move
        // finds it here and raises its count from 1 to 2. Two waiting games with a common move
        // likewise share one child.
        if (const auto existing = _find_child_by_coord(c, parent_id, m, tree_table)) {
            child = *existing;
            count_visit(c, child, won);
        } else {
            child = c.run(insert, {parent_id, m, _compute_hash_up_to_depth(record, depth + 1), 1, won ? 1 : 0})
                        .rows.value(0)
                        .value(0)
                        .toLongLong();
            // Chains each child behind the previous one. With new node A and waiting games that
            // need B and C, the result is A, B, C.
            c.run(set_next, {child, tail});
            tail = child;
        }
        c.run(QStringLiteral("UPDATE %1 SET fuseki_id = ? WHERE game_id = ?").arg(names_.in_games),
              {child, other_game});
    }
    // Set last, which is sound because the lookups in the loop go by parent_id and not by this
    // link. From here on the parent no longer counts as a leaf.
    c.run(QStringLiteral("UPDATE %1 SET first_child_id = ? WHERE move_id = ?").arg(tree_table), {id, parent_id});
    return id;
}

// The counters are nullable columns, and null + 1 would stay null without coalesce.
void FusekiTreeBuilderV2::count_visit(book::Connection &c, qint64 node_id, bool won) {
    c.run(QStringLiteral("UPDATE %1 SET n_games = coalesce(n_games, 0) + 1, n_win = coalesce(n_win, 0) + ? "
                         "WHERE move_id = ?")
              .arg(names_.tree),
          {won ? 1 : 0, node_id});
}

// Walks, links the game to the node where the walk ended and sets its flag. Needs the tree lock
// and an open transaction, both from add_game_to_fuseki. The root row is made first if missing,
// since the first moves refer to it as their parent.
qint64 FusekiTreeBuilderV2::add_game(book::Connection &c, qint64 game_id, const QString &record,
                                     std::optional<QString> result) {
    const QString &tree = names_.tree;
    c.run(QStringLiteral("INSERT INTO %1 (move_id, parent_id, move_coord, position_hash, n_games, n_win) "
                         "VALUES (0, NULL, '00', 0, 0, 0) ON CONFLICT (move_id) DO NOTHING")
              .arg(tree));
    // The game's flags and result (null without its row) and whether it is in the tree already.
    const QVariantList game =
        c.run(QStringLiteral("SELECT (SELECT pattern_flags FROM %1 WHERE game_id = ?), (SELECT result FROM %1 WHERE "
                             "game_id = ?), EXISTS (SELECT 1 FROM %2 WHERE game_id = ?)")
                  .arg(names_.games, names_.in_games),
              {game_id, game_id, game_id})
            .rows.value(0);
    // A null flag, or no row for the game, reads as 0 and lets the game through.
    if (game.value(0).toInt() & 1) return 0;
    if (game.value(2).toBool()) return 0;
    // A result given by the caller wins over the stored one.
    if (!result && !game.value(1).isNull()) result = game.value(1).toString();
    const bool won = black_won(result);
    const QStringList moves = _parse_game_record(record);
    // Leaves before anything is flagged or linked, so a short game is examined again each time it
    // is offered.
    if (moves.size() < MIN_MOVES) return 0;

    qint64 node = 0, hash = 0;
    // The root's depth. It becomes empty once the walk jumps, and stays so.
    std::optional<int> depth = 0;
    qsizetype next = 0;
    const auto n = moves.size();
    // Each round takes all moves that have children, then one more: a transposition lets the loop
    // go on from the other node, a new node ends it. A record used up along existing children ends
    // it as well, and the game is then linked to the last node reached.
    while (next < n) {
        // The moves that follow existing children, taken and counted in one statement.
        const QList<qint64> path = follow_children(c, node, moves, next, won);
        for (const qint64 child : path) {
            if (!is_pass(moves[next])) {
                const auto [x, y] = ZobristHasher::parse_coord(moves[next]);
                // The colour comes from the move's index in the record, even after a jump to
                // another node.
                hash = hasher_->compute_incremental_hash(hash, x, y, next % 2 == 0 ? u'B' : u'W');
            }
            node = child;
            if (depth) ++*depth;
            ++next;
        }
        if (next == n) break;
        // After a pass the stones are those of the node itself with the other side to move, so no
        // other node is looked for as a transposition.
        const QString &move = moves[next];
        const bool pass = is_pass(move);
        if (!pass) {
            const auto [x, y] = ZobristHasher::parse_coord(move);
            hash = hasher_->compute_incremental_hash(hash, x, y, next % 2 == 0 ? u'B' : u'W');
        }
        if (const auto other = pass ? std::nullopt : _find_by_hash(c, hash, node, tree)) {
            _add_transposition(c, *other, node);
            node = *other;
            count_visit(c, node, won);
            // The other node may lie at a different depth, for example when one of the two paths
            // holds a pass, so the count is given up and create_node measures it if it needs to.
            depth.reset();
            ++next;
        } else {
            node = create_node(c, node, move, hash, 1, won ? 1 : 0, tree, depth);
            break;
        }
    }
    c.run(QStringLiteral("DELETE FROM %1 WHERE game_id = ?").arg(names_.in_games), {game_id});
    // Linked where its fuseki ends and flagged as handled, in one statement.
    c.run(QStringLiteral("WITH linked AS (INSERT INTO %1 (fuseki_id, game_id) VALUES (?, ?)) UPDATE %2 SET "
                         "pattern_flags = coalesce(pattern_flags, 0) | 1 WHERE game_id = ?")
              .arg(names_.in_games, names_.games),
          {node, game_id, game_id});
    return node;
}

// The same bit that add_game sets on success, so a failed game is skipped by later calls although
// it has no link in the tree.
void FusekiTreeBuilderV2::mark_handled(book::Connection &c, qint64 game_id) {
    c.run(QStringLiteral("UPDATE %1 SET pattern_flags = coalesce(pattern_flags, 0) | 1 WHERE game_id = ?")
              .arg(names_.games),
          {game_id});
}

qint64 FusekiTreeBuilderV2::add_game_to_fuseki(qint64 game_id, const QString &game_record,
                                               const std::optional<QString> &game_result,
                                               book::Connection *connection) {
    book::ConnectionPtr own;
    if (!connection) {
        own = open_games_connection(conn_params_);
        connection = own.get();
    }
    book::Connection &c = *connection;
    qint64 node = 0;
    try {
        // Held to the end of the game's transaction: the walk reads the child chains it changes.
        c.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"),
              {QStringLiteral("eklo_games.fuseki_tree:") + names_.tree});
        // Opened after the lock on purpose: PostgreSQL releases a lock taken inside a savepoint
        // when it rolls back to that savepoint, and the marking below would then run without it.
        book::Savepoint game(c, QStringLiteral("fuseki_game"));
        node = add_game(c, game_id, game_record, game_result);
    } catch (...) {
        // The game's savepoint has been unwound before this handler runs, so the transaction
        // accepts statements again. The second savepoint keeps a failed marking from aborting the
        // caller's transaction.
        try {
            book::Savepoint marking(c, QStringLiteral("fuseki_mark"));
            mark_handled(c, game_id);
        } catch (...) {
            // The failure of the game is what the caller needs to see.
        }
        if (own) {
            try {
                // Keeps the flag: the game's own statements are already undone. An error here is
                // swallowed for the same reason as above.
                own->commit();
            } catch (...) {
            }
            own->close();
        }
        // The inner handlers have finished, so this raises the game's original exception again.
        throw;
    }
    if (own) {
        own->commit();
        own->close();
    }
    return node;
}

} // namespace eklo::games
