#pragma once
// The fuseki viewer's reads of one base's tree, window-free: the path of a node, its children and
// continuation list, its alternative parents, its games and the texts the viewer shows for them.
// Every read that fails rolls the connection's open transaction back (PostgreSQL refuses every
// later statement of a failed transaction) and passes the error on.
#include "eklo_book/db/connection.h"
#include "eklo_study/modes/fuseki_continuations.h"
#include "eklo_study/modes/fuseki_tree_counts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::study {

// How the games list of a node is read: `cheaper` picks by the node's stored game count.
enum class FusekiGamesPlan { cheaper, date_walk, subtree };

struct FusekiGame {
    qint64 game_id = 0;
    QString game_record;
    QString black; // "Unknown" without a name
    QString white;
    QString result;
    QString date; // "yyyy-MM-dd", or "----" when missing
};

// The games-type filters "pro" and "ai" as a condition on the games table aliased `alias`; empty
// for "all" (and any other filter).
QString fuseki_rank_condition(const QString &game_type, const QString &alias);

// "{label}  ({games} games, B+{pct}%)", pct with one decimal.
QString fuseki_continuation_line(const QString &label, const FusekiContinuation &entry);
QString fuseki_game_line(const FusekiGame &game);
// "Root position\nEmpty board" for an empty path, else "Move {n}\n{moves}\n{games} games | Black
// wins: {pct}%".
QString fuseki_position_text(const QStringList &path, int n_games, int n_win);
// A count grouped in threes by commas.
QString fuseki_grouped(qint64 value);

class FusekiBrowser {
public:
    // ValueError for a prefix that is no plain identifier.
    FusekiBrowser(book::ConnectionPtr connection, const QString &table_prefix);

    // The moves from the root to the node, first move first; empty for the root and an id
    // without a row.
    QStringList path(qint64 move_id);
    std::optional<qint64> first_child(qint64 move_id);
    // Every child in sibling order with its stored counts; the walk ends at a NULL next sibling or
    // at a child without a row.
    QList<FusekiContinuation> children(qint64 move_id);
    // The list of moves and the board letters: under "pro" and "ai" the counts are the games of
    // that type linked at the child or below (`filtered`, see read_fuseki_filtered_counts; none
    // yet gives an empty list).
    QList<FusekiContinuation> continuations(qint64 move_id, const QString &game_type, bool by_win_rate,
                                            const QString &filter_mode,
                                            const QHash<qint64, FusekiCount> *filtered = nullptr);
    // The moves of the node's first alternative parents (at most `limit`), by their ids.
    QStringList alternative_parent_moves(qint64 move_id, int limit = 25);
    // Stored games and black wins of a node; 0 and 0 without a row.
    FusekiCount stored_counts(qint64 move_id);
    // Games linked in the node's subtree passing the filter, date descending with undated ones
    // first (ties by id descending), at most `limit`; none at the root. Either plan gives the same
    // list: `date_walk` walks the games by date keeping those linked under the node, `subtree`
    // collects the subtree's links and sorts them.
    QList<FusekiGame> games(qint64 move_id, const QString &game_type, int limit = 100,
                            FusekiGamesPlan plan = FusekiGamesPlan::cheaper);
    FusekiGamesPlan cheaper_games_plan(qint64 move_id);

    const QString &table_prefix() const { return prefix_; }

private:
    template <typename F>
    auto guarded(F &&read) -> decltype(read());
    QString table(const char *base) const;

    book::ConnectionPtr connection_;
    QString prefix_;
};

// On a connection of its own (for a worker): the games of one type linked at every node or below.
QHash<qint64, FusekiCount> read_fuseki_filtered_counts(const QVariantMap &conn_params, const QString &table_prefix,
                                                       const QString &game_type);

struct FusekiTreeFigures {
    qint64 nodes = 0;  // rows other than the root
    qint64 games = 0;  // distinct linked games
    int max_depth = 0; // at most 100
};
// On a connection of its own; the depth from one pass over (move id, parent id).
FusekiTreeFigures read_fuseki_tree_figures(const QVariantMap &conn_params, const QString &table_prefix);
// "Nodes: ~{nodes}\nGames: {games}\nMax Depth: {depth} moves".
QString fuseki_stats_panel_text(const FusekiTreeFigures &figures);

} // namespace eklo::study
