/*
 * Reads the fuseki tree from PostgreSQL and turns it into the entries, game lists and texts that a
 * viewer shows. The browser object holds one connection and a checked table prefix, and its
 * queries go through a wrapper that rolls back after a failure, so one bad read does not block the
 * next. Figures over the whole tree are read by free functions that open and close a connection of
 * their own, and the counting is then done in memory. For a rank filter the two halves meet: the
 * filtered counts are computed first and handed to the browser, which puts them in place of the
 * stored ones.
 */
#include "eklo_study/modes/fuseki_browser.h"

#include "eklo_core/errors.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/games_base.h"

#include <QDate>
#include <QLocale>

namespace eklo::study {

namespace {

// An empty whole gives 0 instead of a division by zero. The factor 100.0 comes first so that the
// division is not done in integers: 3 of 8 gives 37.5.
double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

int to_int(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

// Keeps NULL apart from 0, because 0 is the id of the root and a valid parent.
std::optional<qint64> to_id(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toLongLong();
}

// Table names are pasted into the SQL text, where a bound parameter cannot stand, so the prefix
// has to pass this check before any name is built from it.
QString checked_prefix(const QString &table_prefix) {
    games::FusekiTableNames::for_prefix(table_prefix); // raises for a prefix that is no identifier
    return table_prefix;
}

// Streams the rows, so the client builds only the compact id pairs and not a full result set
// beside them.
QList<FusekiNodeRow> read_node_rows(book::Connection &c, const QString &tree) {
    QList<FusekiNodeRow> rows;
    auto cursor = c.stream(QStringLiteral("SELECT move_id, parent_id FROM %1 ORDER BY move_id").arg(tree));
    while (auto row = cursor.fetchone()) rows.append({(*row)[0].toLongLong(), to_id((*row)[1])});
    return rows;
}

} // namespace

// Returns an SQL condition on the games table's alias, or an empty string for any other game type,
// which callers test to mean "no filter". Rank 100 counts as "ai" and is left out of "pro", yet
// one game can match both: ranks 100 and 12 do, ranks 100 and 5 match only "ai". A game whose two
// ranks are NULL matches neither.
QString fuseki_rank_condition(const QString &game_type, const QString &alias) {
    if (game_type == QStringLiteral("pro")) {
        return QStringLiteral("((%1.black_rank >= 11 AND %1.black_rank <> 100) OR "
                              "(%1.white_rank >= 11 AND %1.white_rank <> 100))")
            .arg(alias);
    }
    if (game_type == QStringLiteral("ai")) {
        return QStringLiteral("(%1.black_rank = 100 OR %1.white_rank = 100)").arg(alias);
    }
    return {};
}

// The last percent sign has no digit after it, so arg() leaves it in the text: 8 games with 3
// black wins end in "(8 games, B+37.5%)".
QString fuseki_continuation_line(const QString &label, const FusekiContinuation &entry) {
    return QStringLiteral("%1  (%2 games, B+%3%)")
        .arg(label)
        .arg(entry.games)
        .arg(QString::number(percent(entry.black_wins, entry.games), 'f', 1));
}

QString fuseki_game_line(const FusekiGame &game) {
    // The four values go into a single arg() call, which replaces the markers in one pass; a
    // player name that contains "%3" is therefore printed as it is.
    return QStringLiteral("%1 vs %2 • %3 • %4").arg(game.black, game.white, game.date, game.result);
}

QString fuseki_position_text(const QStringList &path, int n_games, int n_win) {
    if (path.isEmpty()) return QStringLiteral("Root position\nEmpty board");
    return QStringLiteral("Move %1\n%2\n%3 games | Black wins: %4%")
        .arg(path.size())
        .arg(path.join(QStringLiteral(" → ")))
        .arg(n_games)
        .arg(QString::number(percent(n_win, n_games), 'f', 1));
}

// Commas are inserted from the right, so earlier insertions do not shift the places still to come:
// 1234567 becomes 1234,567 and then 1,234,567. The sign is taken off first, or -123456 would come
// out with a comma straight after the minus.
QString fuseki_grouped(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

FusekiBrowser::FusekiBrowser(book::ConnectionPtr connection, const QString &table_prefix)
    : connection_(std::move(connection)), prefix_(checked_prefix(table_prefix)) {}

QString FusekiBrowser::table(const char *base) const { return fuseki_table_name(prefix_, QLatin1String(base)); }

// Runs a read and passes its result through. PostgreSQL refuses further statements in a
// transaction after an error, so a failure is rolled back here before it is passed on, and the
// connection can serve the next call. A missing connection raises before the read starts.
template <typename F>
auto FusekiBrowser::guarded(F &&read) -> decltype(read()) {
    if (!connection_) throw core::RuntimeError(QStringLiteral("no database connection"));
    try {
        return read();
    } catch (...) {
        // An error in the rollback itself is swallowed, so that the caller gets the first error,
        // which tells what went wrong.
        try {
            connection_->rollback();
        } catch (...) {
        }
        throw;
    }
}

// The moves from the first one down to this node. The query climbs from the node to its parents
// and numbers the steps from 1, so sorting by falling depth puts the first move in front. The root
// has no move and is left out; an unknown id gives an empty list.
QStringList FusekiBrowser::path(qint64 move_id) {
    if (move_id == 0) return {};
    return guarded([&] {
        const auto result = connection_->run(
            QStringLiteral("WITH RECURSIVE up AS (SELECT move_id, parent_id, move_coord, 1 AS depth FROM %1 "
                           "WHERE move_id = ? UNION ALL SELECT f.move_id, f.parent_id, f.move_coord, up.depth + 1 "
                           "FROM %1 f JOIN up ON f.move_id = up.parent_id WHERE f.move_id <> 0) "
                           "SELECT move_coord FROM up WHERE move_id <> 0 ORDER BY depth DESC")
                .arg(table("fuseki")),
            {move_id});
        QStringList moves;
        for (const auto &row : result.rows) moves << row.value(0).toString().trimmed();
        return moves;
    });
}

// Empty both for a node without children and for an id that is not in the tree.
std::optional<qint64> FusekiBrowser::first_child(qint64 move_id) {
    return guarded([&]() -> std::optional<qint64> {
        const auto result = connection_->run(
            QStringLiteral("SELECT first_child_id FROM %1 WHERE move_id = ?").arg(table("fuseki")), {move_id});
        if (result.rows.isEmpty()) return std::nullopt;
        return to_id(result.rows.first().value(0));
    });
}

// Follows first_child_id and then next_sibling_id, and keeps the order of that chain: the length
// of the list of visited ids is 1 for the first child, 2 for its sibling and so on. A node without
// a first child joins to nothing and gives an empty list.
QList<FusekiContinuation> FusekiBrowser::children(qint64 move_id) {
    return guarded([&] {
        // The child chain in one statement; a damaged chain that loops back ends where it would
        // reach a node a second time instead of running forever.
        const auto result = connection_->run(
            QStringLiteral("WITH RECURSIVE chain AS (SELECT f.move_id, f.move_coord, f.n_games, f.n_win, "
                           "f.next_sibling_id, ARRAY[f.move_id] AS seen FROM %1 p JOIN %1 f ON f.move_id = "
                           "p.first_child_id WHERE p.move_id = ? UNION ALL SELECT f.move_id, f.move_coord, f.n_games, "
                           "f.n_win, f.next_sibling_id, c.seen || f.move_id FROM chain c JOIN %1 f ON f.move_id = "
                           "c.next_sibling_id WHERE f.move_id <> ALL (c.seen)) "
                           "SELECT move_id, move_coord, n_games, n_win FROM chain ORDER BY cardinality(seen)")
                .arg(table("fuseki")),
            {move_id});
        QList<FusekiContinuation> out;
        out.reserve(result.rows.size());
        for (const QVariantList &row : result.rows) {
            out.append({row.value(0).toLongLong(), row.value(1).toString().trimmed(), to_int(row.value(2)),
                        to_int(row.value(3))});
        }
        return out;
    });
}

// With a rank filter the stored counts cover too many games, so each entry takes its numbers from
// the filtered counts, keyed by node id. Other game types keep the stored counts and ignore the
// filtered ones.
QList<FusekiContinuation> FusekiBrowser::continuations(qint64 move_id, const QString &game_type, bool by_win_rate,
                                                       const QString &filter_mode,
                                                       const QHash<qint64, FusekiCount> *filtered) {
    QList<FusekiContinuation> entries = children(move_id);
    if (!fuseki_rank_condition(game_type, QStringLiteral("g")).isEmpty()) {
        for (FusekiContinuation &entry : entries) {
            // A node missing from the filtered counts, or no counts at all, gives zero games; the
            // stored numbers never show through under a filter.
            const FusekiCount count = filtered ? filtered->value(entry.move_id) : FusekiCount{};
            entry.games = count.games;
            entry.black_wins = count.black_wins;
        }
    }
    return order_continuations(entries, by_win_rate, filter_mode);
}

QStringList FusekiBrowser::alternative_parent_moves(qint64 move_id, int limit) {
    return guarded([&] {
        // Each transposition row names another node, and the move of that node is returned.
        // Sorting by its id makes the limit cut off the same rows every time.
        const auto result = connection_->run(
            QStringLiteral("SELECT f.move_coord FROM %1 t JOIN %2 f ON f.move_id = t.alt_path_id "
                           "WHERE t.fuseki_id = ? ORDER BY t.alt_path_id LIMIT ?")
                .arg(table("fusekitranspositions"), table("fuseki")),
            {move_id, limit});
        QStringList moves;
        for (const auto &row : result.rows) moves << row.value(0).toString().trimmed();
        return moves;
    });
}

FusekiCount FusekiBrowser::stored_counts(qint64 move_id) {
    return guarded([&] {
        const auto result = connection_->run(
            QStringLiteral("SELECT n_games, n_win FROM %1 WHERE move_id = ?").arg(table("fuseki")), {move_id});
        if (result.rows.isEmpty()) return FusekiCount{};
        return FusekiCount{to_int(result.rows.first().value(0)), to_int(result.rows.first().value(1))};
    });
}

// Chooses between the two queries of games() from stored counts alone, without touching the games
// table.
FusekiGamesPlan FusekiBrowser::cheaper_games_plan(qint64 move_id) {
    return guarded([&] {
        // Every linked game starts at a first move, so the first moves' counts sum to the tree's games.
        const auto result = connection_->run(
            QStringLiteral("SELECT n_games, (SELECT COALESCE(SUM(n_games), 0) FROM %1 WHERE parent_id = 0) "
                           "FROM %1 WHERE move_id = ?")
                .arg(table("fuseki")),
            {move_id});
        // An unknown node has an empty subtree, so that plan ends at once, while the walk would
        // test every linked game in vain.
        if (result.rows.isEmpty()) return FusekiGamesPlan::subtree;
        // Held as double because the square soon leaves the range of int: 100,000 games already
        // give 10^10.
        const double node_games = to_int(result.rows.first().value(0));
        const double tree_games = result.rows.first().value(1).toDouble();
        // Walking by date reads about 100 * tree / node games to find a node's first 100; the
        // subtree reads about all of the node's games. A game costs about the same either way (an
        // index step on the date, the link and a few parent steps against a step through the
        // subtree, its link and the sort: 14 ms for a subtree of 254 games, 68-110 ms walking at
        // depths 1-3 of 10^6 games), so the plans meet at node = 10 * sqrt(tree): 10,000 games of 10^6.
        return node_games * node_games >= 100.0 * tree_games ? FusekiGamesPlan::date_walk : FusekiGamesPlan::subtree;
    });
}

// Lists the newest games that pass through a node, at most limit of them, with undated games in
// front and the higher id first on equal dates. Both plans select the same columns in the same
// order, so the rows are read by one piece of code below. The root returns nothing, and the
// automatic plan is settled before the SQL is built.
QList<FusekiGame> FusekiBrowser::games(qint64 move_id, const QString &game_type, int limit, FusekiGamesPlan plan) {
    if (move_id == 0) return {};
    if (plan == FusekiGamesPlan::cheaper) plan = cheaper_games_plan(move_id);
    return guarded([&] {
        const QString condition = fuseki_rank_condition(game_type, QStringLiteral("g"));
        const QString selected = QStringLiteral(
            "SELECT g.game_id, g.game_record, bp.player_name, wp.player_name, g.result, g.game_date FROM ");
        // Left joins keep a game whose player row is missing; its name comes back NULL and is
        // shown as "Unknown".
        const QString names = QStringLiteral("LEFT JOIN %1 bp ON bp.player_id = g.black_player_id "
                                             "LEFT JOIN %1 wp ON wp.player_id = g.white_player_id ")
                                  .arg(table("players"));
        // The order of the date index, which the walk follows.
        const QString order = QStringLiteral(" ORDER BY g.game_date DESC NULLS FIRST, g.game_id DESC LIMIT ?");
        QString sql;
        if (plan == FusekiGamesPlan::date_walk) {
            // A link is kept when the walk up from its node meets the node; UNION ends a looping chain.
            sql = selected +
                  QStringLiteral("%1 g JOIN %2 l ON l.game_id = g.game_id %3"
                                 "WHERE EXISTS (WITH RECURSIVE up(id) AS (SELECT l.fuseki_id UNION "
                                 "SELECT f.parent_id FROM %4 f JOIN up ON f.move_id = up.id "
                                 "WHERE up.id <> ? AND f.parent_id IS NOT NULL) SELECT 1 FROM up WHERE up.id = ?)%5")
                      .arg(table("gogames"), table("fusekiingames"), names, table("fuseki"),
                           condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition) +
                  order;
        } else {
            // Collects the node and everything below it, joins the links of those nodes to their
            // games, and only then sorts and cuts. The cost therefore grows with the node's games,
            // whatever the limit is.
            sql = QStringLiteral("WITH RECURSIVE sub AS (SELECT move_id FROM %1 WHERE move_id = ? UNION ALL "
                                 "SELECT f.move_id FROM %1 f JOIN sub ON f.parent_id = sub.move_id) ")
                      .arg(table("fuseki")) +
                  selected +
                  QStringLiteral("sub JOIN %1 l ON l.fuseki_id = sub.move_id JOIN %2 g ON g.game_id = l.game_id %3%4")
                      .arg(table("fusekiingames"), table("gogames"), names,
                           condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition) +
                  order;
        }
        // The values are bound in the order of the question marks. The walk names the node twice,
        // once to stop climbing there and once to test that it was reached.
        const QVariantList params = plan == FusekiGamesPlan::date_walk ? QVariantList{move_id, move_id, limit}
                                                                       : QVariantList{move_id, limit};
        const auto result = connection_->run(sql, params);
        QList<FusekiGame> out;
        const QString unknown = QStringLiteral("Unknown");
        for (const auto &row : result.rows) {
            const QDate date = row.value(5).toDate();
            out.append({row.value(0).toLongLong(), row.value(1).toString(),
                        row.value(2).isNull() ? unknown : row.value(2).toString(),
                        row.value(3).isNull() ? unknown : row.value(3).toString(), row.value(4).toString(),
                        date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("----")});
        }
        return out;
    });
}

// Reads every node, not only those with matching games, because a link's game also counts for the
// nodes above it and the climb needs the parents in between. Nodes and links come through a
// connection opened here, so a browser's connection is not involved.
QHash<qint64, FusekiCount> read_fuseki_filtered_counts(const QVariantMap &conn_params, const QString &table_prefix,
                                                       const QString &game_type) {
    const QString prefix = checked_prefix(table_prefix);
    auto connection = games::open_games_connection(conn_params);
    QList<FusekiNodeRow> rows = read_node_rows(*connection, fuseki_table_name(prefix, QStringLiteral("fuseki")));
    const QString condition = fuseki_rank_condition(game_type, QStringLiteral("g"));
    QList<FusekiLink> links;
    // The percent sign in 'B+%' is followed by a quote and not by a digit, so arg() keeps it as
    // the LIKE wildcard. A NULL result reads as false: the game counts, but not as a black win.
    auto cursor = connection->stream(
        QStringLiteral("SELECT l.fuseki_id, g.result LIKE 'B+%' FROM %1 l JOIN %2 g ON g.game_id = l.game_id %3")
            .arg(fuseki_table_name(prefix, QStringLiteral("fusekiingames")),
                 fuseki_table_name(prefix, QStringLiteral("gogames")),
                 condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition));
    while (auto row = cursor.fetchone()) links.append({(*row)[0].toLongLong(), (*row)[1].toBool()});
    // Both streams are read to the end by now, so the server connection is given back before the
    // counting in memory.
    connection->close();
    return fuseki_subtree_counts(std::move(rows), links);
}

// Totals for the statistics panel. The connection is closed on the failing path too, before the
// error goes on to the caller.
FusekiTreeFigures read_fuseki_tree_figures(const QVariantMap &conn_params, const QString &table_prefix) {
    const QString prefix = checked_prefix(table_prefix);
    auto connection = games::open_games_connection(conn_params);
    FusekiTreeFigures figures;
    try {
        const QString tree = fuseki_table_name(prefix, QStringLiteral("fuseki"));
        figures.nodes = connection->run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE move_id <> 0").arg(tree))
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
        // A game can be linked to more than one node, so distinct ids are counted, not links.
        figures.games = connection
                            ->run(QStringLiteral("SELECT COUNT(DISTINCT game_id) FROM %1")
                                      .arg(fuseki_table_name(prefix, QStringLiteral("fusekiingames"))))
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
        const QList<qint64> per_depth = fuseki_depth_counts(read_node_rows(*connection, tree));
        // The list has one entry per depth, starting with the root at 0, so five entries mean a
        // depth of 4. An empty tree would give -1 and is raised to 0, and anything deeper than 100
        // is reported as 100.
        figures.max_depth = static_cast<int>(std::min<qsizetype>(100, std::max<qsizetype>(0, per_depth.size() - 1)));
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
    return figures;
}

QString fuseki_stats_panel_text(const FusekiTreeFigures &figures) {
    return QStringLiteral("Nodes: ~%1\nGames: %2\nMax Depth: %3 moves")
        .arg(fuseki_grouped(figures.nodes), fuseki_grouped(figures.games))
        .arg(figures.max_depth);
}

} // namespace eklo::study
