// The fuseki viewer's reads at the size of a 10^6-game base, on the server that EKLO_TEST_PG_*
// name (scripts/pg-cluster.sh start DIR): a seeded tree of 1.39 million nodes with at most 40
// continuations a node, 10^6 games linked where their line ends, loaded with COPY into a schema of
// its own, dropped at the end. Figures: a step on the window thread (path, continuations, first
// child, alternative parents, stored counts), the games list along the main line and at the largest
// first moves, the filtered counts and a step with them, the statistics panel, the children of a
// node and a game by id. Each figure is the best of three runs.
//   fuseki_browser_pg_bench [nodes]      (default 1390000; the games are 72% of the nodes)
#include "eklo_core/event_guard.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_study/modes/fuseki_browser.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace eklo::study;

namespace {

constexpr int MAX_CHILDREN = 40;
// One character for each of the 19 board coordinates: index 0 is '1', index 9 is 'A', index 18 is
// 'J'.
const char COORDS[] = "123456789ABCDEFGHIJ";

// Nodes refer to each other by index into one vector, with -1 for none; index 0 is the root, which
// has no point. Children form a linked list in order of creation, and last_child lets a new one be
// appended without walking the list. A node is always added after its parent, so its index is the
// larger one.
struct Node {
    qint32 parent = -1;
    qint32 first_child = -1;
    qint32 last_child = -1;
    qint32 next_sibling = -1;
    qint32 children = 0;
    qint32 visits = 0; // lines that passed through, the weight of the next choice
    qint16 depth = 0;
    qint16 point = -1; // 0..360
    // Games that end at this node or anywhere below it, and how many of them Black won.
    qint32 games = 0;
    qint32 wins = 0;
};

// Lines are drawn from the root as in a tree of real openings: at a node passed n times a new
// continuation starts with a chance of 3 / (n + 3) (while it has fewer than 40), otherwise a
// continuation is taken in proportion to the lines that took it before. Each line adds one node.
std::vector<Node> grow_tree(int node_count, std::mt19937 &random) {
    std::vector<Node> nodes(1);
    nodes.reserve(node_count);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<qint16> taken;
    while (static_cast<int>(nodes.size()) < node_count) {
        qint32 at = 0;
        for (;;) {
            Node &here = nodes[at];
            // Counted before the draw, so the current line is included: on the second pass visits
            // is 2 and a new continuation has a chance of 3 / 5, on the third 3 / 6.
            ++here.visits;
            // A node without children has nothing to follow, so the line must end there. The depth
            // test ends a line at depth 150 at the latest, which puts the deepest possible node at
            // 151.
            const bool fresh = here.children == 0 ||
                               (here.children < MAX_CHILDREN && unit(random) * (here.visits + 3.0) < 3.0) ||
                               here.depth >= 150;
            if (fresh) break;
            // A draw weighted by visits: each child's count is taken off until the value falls
            // below zero. With two children of 3 and 1 visits, a pick of 2.5 stops at the first
            // (-0.5), a pick of 3.5 at the second (0.5, then -0.5).
            double pick = unit(random) * (here.visits - 1);
            qint32 child = here.first_child;
            for (qint32 c = here.first_child; c >= 0; c = nodes[c].next_sibling) {
                // Remembered before the test, so the last child is taken when the counts do not
                // use up the pick. That happens below the root, where the line that made the node
                // counts as a visit but went to no child: with 3 visits and one child of 1, a pick
                // of 1.5 leaves 0.5.
                child = c;
                pick -= nodes[c].visits;
                if (pick < 0) break;
            }
            at = child;
        }
        // A point free on the line and among the siblings.
        taken.clear();
        // The walk stops before the root, whose point is -1. Points on the line are excluded so
        // that no move repeats an earlier one, and those of the siblings so that each continuation
        // is a different move.
        for (qint32 up = at; up > 0; up = nodes[up].parent) taken.push_back(nodes[up].point);
        for (qint32 c = nodes[at].first_child; c >= 0; c = nodes[c].next_sibling) taken.push_back(nodes[c].point);
        std::uniform_int_distribution<int> point(0, 360);
        qint16 p;
        do p = static_cast<qint16>(point(random));
        while (std::find(taken.begin(), taken.end(), p) != taken.end());
        Node child;
        child.parent = at;
        child.depth = static_cast<qint16>(nodes[at].depth + 1);
        child.point = p;
        // The line that creates the node counts as its first visit, which gives it a weight in the
        // next draw at the parent.
        child.visits = 1;
        const qint32 id = static_cast<qint32>(nodes.size());
        nodes.push_back(child);
        // Taken after push_back, so the reference stays valid even if the vector had to move its
        // elements.
        Node &parent = nodes[at];
        if (parent.last_child < 0) parent.first_child = id;
        else nodes[parent.last_child].next_sibling = id;
        parent.last_child = id;
        ++parent.children;
    }
    return nodes;
}

// Column character first, then row: point 20 gives "22", point 37 (18 and 1) gives "J2", point 360
// gives "JJ". The root's point of -1 would index outside COORDS, so callers leave out node 0.
QByteArray coord(const Node &n) {
    const char pair[2] = {COORDS[n.point % 19], COORDS[n.point / 19]};
    return QByteArray(pair, 2);
}

// Walks from the node up to the root and prepends, so the moves come out in playing order, two
// characters each. The root gives an empty text.
QByteArray line_of(const std::vector<Node> &nodes, qint32 id) {
    QList<QByteArray> moves;
    for (qint32 up = id; up > 0; up = nodes[up].parent) moves.prepend(coord(nodes[up]));
    return moves.join();
}

// \N is how the text format of COPY writes NULL; an empty field would not be read as NULL.
QByteArray nullable(qint32 id) { return id < 0 ? QByteArray("\\N") : QByteArray::number(id); }

// Takes the shortest of the runs, so a first run that has to fill caches does not count when later
// ones are faster. The function is called once per run and must bear being repeated.
double best_ms(const std::function<void()> &run, int runs = 3) {
    double best = 1e18;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    // The argument is raised to at least 100, which also covers text that atoi reads as 0. The
    // default of 1390000 nodes gives 1000800 games.
    const int node_count = argc > 1 ? std::max(100, atoi(argv[1])) : 1390000;
    const int game_count = static_cast<int>(node_count * 0.72);
    const QString schema = QStringLiteral("bench_fuseki_viewer");
    eklo::games::ConnParams params{{"host", qEnvironmentVariable("EKLO_TEST_PG_HOST")},
                                   {"port", qEnvironmentVariable("EKLO_TEST_PG_PORT")},
                                   {"database", qEnvironmentVariable("EKLO_TEST_PG_DATABASE")},
                                   {"user", qEnvironmentVariable("EKLO_TEST_PG_USER")},
                                   {"password", qEnvironmentVariable("EKLO_TEST_PG_PASSWORD")}};
    {
        // Opened without the "schema" parameter, because the schema is only created here. Dropping
        // it first clears what an interrupted run left behind.
        eklo::games::ConnParams plain = params;
        auto c = eklo::games::open_games_connection(plain);
        c->run(QStringLiteral("SET client_min_messages = warning"));
        c->run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        c->run(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        c->commit();
        c->close();
    }
    // Added only now, so the connections opened from params below are given the new schema.
    params.insert(QStringLiteral("schema"), schema);

    QElapsedTimer made;
    made.start();
    // A fixed seed repeats the same tree and games for the same node count and standard library,
    // which keeps the figures of two runs comparable. Any added or moved draw changes everything
    // generated after it.
    std::mt19937 random(1390000);
    std::vector<Node> nodes = grow_tree(node_count, random);
    // Games are linked where their line ends: at nodes drawn from the whole tree, so that no node
    // near the root holds one.
    std::vector<qint32> links(game_count);
    std::uniform_int_distribution<qint32> any_node(1, node_count - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QTemporaryDir files(QDir::tempPath() + QStringLiteral("/fuseki-bench-XXXXXX"));
    // COPY ... FROM a file is carried out by the server process, which may run as another user,
    // while QTemporaryDir gives access to the owner alone. Others need read and execute permission
    // to reach the files. The server must also see the same file system, and its role must be
    // allowed to read server files.
    QFile::setPermissions(files.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile games_file(files.filePath(QStringLiteral("gogames.tsv")));
    QFile links_file(files.filePath(QStringLiteral("links.tsv")));
    games_file.open(QIODevice::WriteOnly);
    links_file.open(QIODevice::WriteOnly);
    for (int g = 0; g < game_count; ++g) {
        const qint32 at = any_node(random);
        links[g] = at;
        const bool black_wins = unit(random) < 0.47;
        // Counts the game at the node where it ends and at each node above, root included, so the
        // root ends up with all the games and a parent has at least as many as any child.
        for (qint32 up = at; up >= 0; up = nodes[up].parent) {
            ++nodes[up].games;
            nodes[up].wins += black_wins ? 1 : 0;
        }
        // One draw sets both ranks, so they come in fixed pairs: 100 and 100 for a tenth of the
        // games, 12 and 11 for four tenths, 5 and 4 for the other half.
        const double kind = unit(random);
        const int black_rank = kind < 0.1 ? 100 : kind < 0.5 ? 12 : 5;
        const int white_rank = kind < 0.1 ? 100 : kind < 0.5 ? 11 : 4;
        // Both numbers stay within 1 to 1000, the ids of the players inserted below. Game 999, for
        // example, has Black 1000 and White 995.
        const int black = 1 + g % 1000;
        int white = 1 + (g * 7 + 1) % 1000;
        if (white == black) white = 1 + black % 1000;
        // About one game in twenty has no date; the others are spread evenly over 27000 days from
        // the start of 1950.
        const QByteArray date =
            unit(random) < 0.05
                ? QByteArray("\\N")
                : QDate(1950, 1, 1).addDays(static_cast<int>(unit(random) * 27000)).toString(Qt::ISODate).toLatin1();
        const QByteArray record = line_of(nodes, at);
        // The fields must stand in the order of the column list in the COPY command below. The
        // number of moves is half the record's length, as a move takes two characters, and game
        // ids start at 1.
        games_file.write(QByteArray::number(g + 1) + '\t' + QByteArray::number(black) + '\t' +
                         QByteArray::number(white) + '\t' + QByteArray::number(black_rank) + '\t' +
                         QByteArray::number(white_rank) + '\t' + QByteArray::number(record.size() / 2) + '\t' +
                         (black_wins ? "B+R" : "W+R") + '\t' + date + '\t' + record + "\t1\n");
        links_file.write(QByteArray::number(at) + '\t' + QByteArray::number(g + 1) + '\n');
    }
    // Closing writes out what is still buffered; the server would otherwise read a truncated file.
    games_file.close();
    links_file.close();
    QFile tree_file(files.filePath(QStringLiteral("fuseki.tsv")));
    tree_file.open(QIODevice::WriteOnly);
    // Starts at 1 because the root's row is not copied but updated in place after the tree is
    // recreated.
    for (qint32 id = 1; id < node_count; ++id) {
        const Node &n = nodes[id];
        // The node's own id serves as its position hash, so no two nodes copied here share one.
        tree_file.write(QByteArray::number(id) + '\t' + QByteArray::number(n.parent) + '\t' + nullable(n.first_child) +
                        '\t' + nullable(n.next_sibling) + '\t' + coord(n) + '\t' + QByteArray::number(id) + '\t' +
                        QByteArray::number(n.games) + '\t' + QByteArray::number(n.wins) + '\n');
    }
    tree_file.close();
    // The files need the read permission too; opening up the directory alone does not make them
    // readable to the server.
    for (const char *name : {"gogames.tsv", "links.tsv", "fuseki.tsv"}) {
        QFile::setPermissions(files.filePath(QString::fromLatin1(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    }
    const double generated_s = made.nsecsElapsed() / 1e9;

    // Restarted so that the loading time leaves out the generation.
    made.restart();
    {
        auto c = eklo::games::open_games_connection(params);
        eklo::games::create_games_base(*c);
        c->commit();
        // Makes the 1000 players whose ids the games file uses, before the games are copied.
        c->run(QStringLiteral("INSERT INTO players (Player_ID, Player_Name) SELECT g, 'Player ' || g "
                              "FROM generate_series(1, 1000) g"));
        c->run(QStringLiteral("COPY gogames (Game_ID, Black_Player_ID, White_Player_ID, Black_Rank, White_Rank, "
                              "Num_Moves, Result, Game_Date, Game_Record, pattern_flags) FROM '%1'")
                   .arg(games_file.fileName()));
        c->commit();
        c->close();
    }
    eklo::games::recreate_fuseki_tree(params);
    {
        auto c = eklo::games::open_games_connection(params);
        const Node &root = nodes[0];
        // The root's row gets its totals now but its first child only after the COPY, since until
        // then that id names no row.
        c->run(QStringLiteral("UPDATE fuseki SET first_child_id = NULL, n_games = ?, n_win = ? WHERE move_id = 0"),
               {root.games, root.wins});
        c->run(QStringLiteral("COPY fuseki (move_id, parent_id, first_child_id, next_sibling_id, move_coord, "
                              "position_hash, n_games, n_win) FROM '%1'")
                   .arg(tree_file.fileName()));
        c->run(QStringLiteral("UPDATE fuseki SET first_child_id = ? WHERE move_id = 0"), {root.first_child});
        c->run(QStringLiteral("COPY fusekiingames (fuseki_id, game_id) FROM '%1'").arg(links_file.fileName()));
        c->commit();
        // Gives the planner statistics for the freshly loaded tables. Without it the measured
        // plans would depend on whether autovacuum had already come by.
        c->run(QStringLiteral("ANALYZE"));
        c->commit();
        c->close();
    }
    const double loaded_s = made.nsecsElapsed() / 1e9;
    int max_depth = 0;
    int max_children = 0;
    for (const Node &n : nodes) {
        max_depth = std::max<int>(max_depth, n.depth);
        max_children = std::max(max_children, n.children);
    }
    std::printf("tree: %d nodes, %d games, root %d continuations, at most %d a node, depth up to %d; "
                "generated in %.1f s, loaded in %.1f s\n",
                node_count, game_count, nodes[0].children, max_children, max_depth, generated_s, loaded_s);

    // The main line: the most played continuation at each step.
    std::vector<qint32> main_line;
    // Holds at most 12 nodes, the root being the first, and ends earlier at a node without
    // children. Of continuations with equal games the first in sibling order is kept.
    for (qint32 at = 0; at >= 0 && main_line.size() < 12;) {
        main_line.push_back(at);
        qint32 best = -1;
        for (qint32 c = nodes[at].first_child; c >= 0; c = nodes[c].next_sibling) {
            if (best < 0 || nodes[c].games > nodes[best].games) best = c;
        }
        at = best;
    }
    std::vector<qint32> first_moves;
    for (qint32 c = nodes[0].first_child; c >= 0; c = nodes[c].next_sibling) first_moves.push_back(c);
    std::sort(first_moves.begin(), first_moves.end(),
              [&](qint32 a, qint32 b) { return nodes[a].games > nodes[b].games; });
    // Keeps the eight with the most games, or all of them if the root has fewer continuations.
    first_moves.resize(std::min<size_t>(first_moves.size(), 8));

    auto connection = eklo::games::open_games_connection(params);
    FusekiBrowser browser(connection, {});
    // The reads one step in the viewer makes, timed together as one figure.
    auto step = [&](qint32 id, const QString &type, const QHash<qint64, FusekiCount> *counts) {
        browser.path(id);
        browser.continuations(id, type, false, QStringLiteral("all"), counts);
        browser.first_child(id);
        browser.alternative_parent_moves(id, 25);
        browser.stored_counts(id);
    };
    double worst_step = 0;
    // The best of three runs at each node, then the worst of these over the nodes, so one slow run
    // does not decide the figure but one slow node does.
    for (qint32 id : main_line) worst_step = std::max(worst_step, best_ms([&] { step(id, "all", nullptr); }));
    std::printf("step on the window thread (path, continuations, first child, alternatives, counts), worst of "
                "the main line's %zu nodes: %.2f ms (goal <= 100 ms)\n",
                main_line.size(), worst_step);

    double worst_children = 0;
    int most_children = 0;
    for (qint32 id : main_line) {
        worst_children = std::max(worst_children, best_ms([&] { browser.children(id); }));
        most_children = std::max(most_children, nodes[id].children);
    }
    std::printf("children of a node, worst of the main line's nodes (up to %d children): %.2f ms (goal <= 1 ms)\n",
                most_children, worst_children);
    // A game by id as the replay window reads it, on an open connection and with the connection it opens.
    const QString game_sql = QStringLiteral(
        "SELECT g.game_record, bp.player_name, wp.player_name, g.black_rank, g.white_rank, g.result, g.game_date, "
        "g.num_moves, g.komi FROM gogames g LEFT JOIN players bp ON bp.player_id = g.black_player_id "
        "LEFT JOIN players wp ON wp.player_id = g.white_player_id WHERE g.game_id = ?");
    double game_ms = 0, game_connecting_ms = 0;
    for (int k = 0; k < 20; ++k) {
        // Spreads the 20 ids over the table instead of reading neighbouring rows: with the default
        // size k = 1 gives 50000 and k = 19 gives 949982. The modulo keeps the id valid when there
        // are fewer games.
        const qint64 id = 1 + (k * 49999) % std::max(1, game_count);
        game_ms = std::max(game_ms, best_ms([&] { connection->run(game_sql, {id}); }));
        // Opening and closing the connection is inside the timed part here, unlike in the figure
        // above.
        game_connecting_ms = std::max(game_connecting_ms, best_ms([&] {
                                          auto own = eklo::games::open_games_connection(params);
                                          own->run(game_sql, {id});
                                          own->close();
                                      }));
    }
    // Ends the transaction of the direct reads before the browser goes on with the same
    // connection.
    connection->rollback();
    std::printf("a game by id, worst of 20: %.2f ms on an open connection, %.2f ms opening one (goal <= 1 ms)\n",
                game_ms, game_connecting_ms);

    for (const char *type : {"all", "pro"}) {
        std::printf("games list, %s, along the main line:\n", type);
        // Starts at 1 to leave out the root, so the first line printed is the most played first
        // move.
        for (size_t d = 1; d < main_line.size(); ++d) {
            const qint32 id = main_line[d];
            int shown = 0;
            // Asked outside the timed call and used only as the label of the printed line. It
            // depends on the node alone, not on the type of game.
            const char *plan = browser.cheaper_games_plan(id) == FusekiGamesPlan::date_walk ? "date walk" : "subtree";
            const double ms = best_ms([&] { shown = browser.games(id, QString::fromLatin1(type)).size(); });
            std::printf("  depth %zu (%d games, %s): %.1f ms, %d listed (goal <= 600 ms)\n", d, nodes[id].games, plan,
                        ms, shown);
        }
    }
    double worst_first = 0;
    for (qint32 id : first_moves) worst_first = std::max(worst_first, best_ms([&] { browser.games(id, "all"); }));
    std::printf("games list, all, worst of the %zu largest first moves: %.1f ms\n", first_moves.size(), worst_first);

    QHash<qint64, FusekiCount> pro;
    // Timed in a single run, not as the best of three. The counts it leaves in pro are then handed
    // to the continuations below, whose time therefore does not include building them.
    const double build_ms = best_ms([&] { pro = read_fuseki_filtered_counts(params, {}, QStringLiteral("pro")); }, 1);
    double worst_filtered = 0;
    for (qint32 id : main_line) {
        worst_filtered = std::max(
            worst_filtered,
            best_ms([&] { browser.continuations(id, QStringLiteral("pro"), false, QStringLiteral("all"), &pro); }));
    }
    std::printf("pro counts built on a worker: %.0f ms (goal <= 5 s); continuations with them, worst of the main "
                "line: %.2f ms (goal <= 5 ms)\n",
                build_ms, worst_filtered);

    FusekiTreeFigures figures;
    // Also a single run; the figures it returns are printed along with the time.
    const double panel_ms = best_ms([&] { figures = read_fuseki_tree_figures(params, {}); }, 1);
    std::printf("statistics panel (%lld nodes, %lld games, depth %d): %.0f ms (goal <= 10 s)\n",
                static_cast<long long>(figures.nodes), static_cast<long long>(figures.games), figures.max_depth,
                panel_ms);

    // Closed before the schema is dropped, because DROP needs an exclusive lock on each table and
    // would wait for a transaction still open on this connection. The browser works on this
    // connection, so it must not be used from here on.
    connection->close();
    // Built again without the "schema" parameter, like the connection that created the schema.
    auto c = eklo::games::open_games_connection(eklo::games::ConnParams{{"host", params.value("host")},
                                                                        {"port", params.value("port")},
                                                                        {"database", params.value("database")},
                                                                        {"user", params.value("user")},
                                                                        {"password", params.value("password")}});
    c->run(QStringLiteral("SET client_min_messages = warning"));
    // Runs only when the program gets this far; after an early end the schema stays until the next
    // start drops it.
    c->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    c->commit();
    return 0;
}
