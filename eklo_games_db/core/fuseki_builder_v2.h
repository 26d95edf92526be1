#pragma once
// Adds games one at a time to a fuseki tree. A game's fuseki is the path it shares with the games
// already in the tree plus one move of its own: the walk follows the game's moves while they match
// children, goes on from another node when a move reaches a position already in the tree by
// another order (a transposition, by position hash: the node made first of those that share it), and creates one node for the first move that
// leaves the tree. A game that later passes through the node where an earlier game's fuseki ended
// lengthens that fuseki by one move.
//
// One writer per tree: the builder takes a transaction-scoped advisory lock on its tree before
// reading it, so importers writing at once add their games one after another.
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/zobrist_hash.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace eklo::games {

class FusekiTreeBuilderV2 {
public:
    static constexpr int MIN_MOVES = 20;

    // Without a hasher the builder makes one, which reads the key table.
    explicit FusekiTreeBuilderV2(ConnParams conn_params, std::shared_ptr<const ZobristHasher> hasher = nullptr,
                                 const QString &table_prefix = {});

    const QString &table_prefix() const { return prefix_; }
    const std::shared_ptr<const ZobristHasher> &hasher() const { return hasher_; }

    // The node where the game's fuseki ends, or 0 when the game is skipped (already in the tree,
    // flagged, or shorter than 20 moves). Without a connection the builder opens its own and
    // commits; with one it works inside the caller's transaction and commits nothing. A failure
    // undoes the game's own statements, sets bit 0 of its pattern_flags and is raised again.
    qint64 add_game_to_fuseki(qint64 game_id, const QString &game_record,
                              const std::optional<QString> &game_result = std::nullopt,
                              book::Connection *connection = nullptr);

private:
    QString _get_table_name(const QString &base_name) const { return prefix_ + base_name; }

    static QStringList _parse_game_record(const QString &record);
    std::optional<qint64> _find_child_by_coord(book::Connection &c, qint64 parent_id, const QString &move,
                                               const QString &tree_table) const;
    std::optional<qint64> _find_by_hash(book::Connection &c, qint64 hash, qint64 excluded_id,
                                        const QString &tree_table) const;
    void _add_transposition(book::Connection &c, qint64 node_id, qint64 alt_path_id);
    int _get_node_depth(book::Connection &c, qint64 node_id, const QString &tree_table) const;
    qint64 _compute_hash_up_to_depth(const QString &record, int depth) const;
    qint64 _create_fuseki_node(book::Connection &c, qint64 parent_id, const QString &move, qint64 hash, int n_games,
                               int n_win, const QString &tree_table);

    qint64 add_game(book::Connection &c, qint64 game_id, const QString &record, std::optional<QString> result);
    // The walk knows the parent's depth unless it went through a transposition.
    qint64 create_node(book::Connection &c, qint64 parent_id, const QString &move, qint64 hash, int n_games, int n_win,
                       const QString &tree_table, std::optional<int> parent_depth);
    // From `from`, the children that moves[first], moves[first + 1], ... lead to while they exist,
    // each counted as visited, in one statement.
    QList<qint64> follow_children(book::Connection &c, qint64 from, const QStringList &moves, qsizetype first,
                                  bool black_won);
    void count_visit(book::Connection &c, qint64 node_id, bool black_won);
    void mark_handled(book::Connection &c, qint64 game_id);

    ConnParams conn_params_;
    std::shared_ptr<const ZobristHasher> hasher_;
    QString prefix_;
    FusekiTableNames names_;
};

// Black won when the result begins with "B+".
bool black_won(const std::optional<QString> &result);

} // namespace eklo::games
