/*
 * Builds a whole fuseki tree in memory by the rules of FusekiTreeBuilderV2 and then stores it in
 * bulk. Games come in batches through add_games, and write() follows once at the end, into tables
 * that hold nothing but the root row. A node's index in nodes_ is its move_id and a game's
 * position in in_games_ plus one is its row id, so rows can refer to each other before any is
 * stored. The children and hash maps stand in for the builder's queries, and ending_at_ remembers
 * which games must move when a leaf gets its first child.
 */
#include "eklo_games_db/core/fuseki_tree_rebuild.h"

#include "eklo_games_db/core/fuseki_builder_v2.h"

#include <QStringList>

namespace eklo::games {

namespace {

bool is_pass(QStringView move) { return move == u"00"; }

// Cuts pairs as the builder does, an odd last character being dropped; both must agree for the
// trees to match.
QStringList moves_of(const QString &record) {
    QStringList moves;
    moves.reserve(record.size() / 2);
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) moves << record.mid(i, 2);
    return moves;
}

// Rows written per statement.
constexpr int CHUNK_ROWS = 20000;

// An array literal of one column of a chunk, for "?::type[]".
template <class Cell>
QString array_literal(int first, int end, Cell cell) {
    QString out = QStringLiteral("{");
    // The range excludes end: first 1 and end 4 give {1,2,3}. Cells are added as they are, so text
    // has to be quoted by the caller.
    for (int i = first; i < end; ++i) {
        if (i > first) out += u',';
        out += cell(i);
    }
    return out + u'}';
}

// Negative means no link in memory. 0 is a real id, the root's, and must not turn into NULL.
QString id_or_null(int id) { return id < 0 ? QStringLiteral("NULL") : QString::number(id); }

// A quoted element, so that whatever a damaged record holds stays one move.
QString quoted(QString text) {
    // Backslashes before quotes, or the escapes added for the quotes would themselves be doubled.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

} // namespace

// Puts the root at index 0, matching move_id 0 in the table, and enters it under hash 0, the empty
// board. The -1 says that no second node has this hash yet.
FusekiTreeRebuild::FusekiTreeRebuild(book::Connection &connection, std::shared_ptr<const ZobristHasher> hasher,
                                     const QString &table_prefix)
    : connection_(connection), hasher_(std::move(hasher)), names_(FusekiTableNames::for_prefix(table_prefix)) {
    Node root;
    root.coord[0] = root.coord[1] = u'0';
    nodes_.push_back(root);
    by_hash_.insert(0, {0, -1});
}

// The parent fills the upper 32 bits and the two characters 16 bits each, so different pairs of
// parent and move cannot share a key. Parent 1 with "pd" gives 0x0000000100700064. The move must
// have two characters.
quint64 FusekiTreeRebuild::child_key(int parent, QStringView move) {
    return (static_cast<quint64>(static_cast<quint32>(parent)) << 32) |
           (static_cast<quint64>(move[0].unicode()) << 16) | move[1].unicode();
}

std::optional<int> FusekiTreeRebuild::child(int parent, QStringView move) const {
    const auto it = children_.constFind(child_key(parent, move));
    if (it == children_.cend()) return std::nullopt;
    return *it;
}

// Two ids per hash are enough because only one node is ever excluded. With {4, 9}, excluding 4
// gives 9 and excluding any other node gives 4. Ids grow with creation, so this is the lowest id
// left, as in the builder's ORDER BY move_id.
std::optional<int> FusekiTreeRebuild::by_hash(qint64 hash, int excluded) const {
    const auto it = by_hash_.constFind(hash);
    if (it == by_hash_.cend()) return std::nullopt;
    if (it->first != excluded) return it->first;
    if (it->second >= 0) return it->second;
    return std::nullopt;
}

// Enters the node in nodes_ and both maps with its first game counted, but links it to no sibling
// and leaves the parent's child links alone; create_node does that.
int FusekiTreeRebuild::insert_node(int parent, QStringView move, qint64 hash, bool won) {
    const int id = static_cast<int>(nodes_.size());
    Node node;
    node.hash = hash;
    node.parent = parent;
    node.n_games = 1;
    node.n_win = won ? 1 : 0;
    node.depth = nodes_[static_cast<size_t>(parent)].depth + 1;
    node.coord[0] = move[0].unicode();
    node.coord[1] = move[1].unicode();
    nodes_.push_back(node);
    children_.insert(child_key(parent, move), id);
    const auto same = by_hash_.find(hash);
    if (same == by_hash_.end()) by_hash_.insert(hash, {id, -1});
    else if (same->second < 0) same->second = id;
    return id;
}

void FusekiTreeRebuild::count_visit(int node, bool won) {
    Node &n = nodes_[static_cast<size_t>(node)];
    ++n.n_games;
    if (won) ++n.n_win;
}

// A repeated pair still uses up an id, as a serial column does in PostgreSQL when ON CONFLICT DO
// NOTHING drops the row. The pairs (4, 7), (4, 7), (9, 2) are stored with ids 1 and 3.
void FusekiTreeRebuild::transposition(int node, int alt_path) {
    const int id = ++transposition_ids_;
    if (!transposition_pairs_.contains({node, alt_path})) {
        transposition_pairs_.insert({node, alt_path});
        transpositions_.push_back({id, node, alt_path});
    }
}

// A pass is skipped but keeps its index, so the colours of the moves after it stay right.
qint64 FusekiTreeRebuild::hash_up_to(const QStringList &moves, qsizetype count) const {
    qint64 hash = 0;
    for (qsizetype i = 0; i < count && i < moves.size(); ++i) {
        if (is_pass(moves[i])) continue;
        const auto [x, y] = ZobristHasher::parse_coord(moves[i]);
        hash = hasher_->compute_incremental_hash(hash, x, y, i % 2 == 0 ? u'B' : u'W');
    }
    return hash;
}

// Returns the games in the order of in_games, one for one, so that create_node can pair them by
// index. Games of the current batch come from recent_, and older ones are read from the games
// table in one query.
std::vector<FusekiTreeRebuild::Game> FusekiTreeRebuild::games_ending_at(const QList<int> &in_games) const {
    std::vector<Game> out;
    QStringList missing;
    for (const int id : in_games) {
        // Row ids start at 1, vector positions at 0.
        const qint64 game_id = in_games_[static_cast<size_t>(id - 1)].game_id;
        if (!recent_.contains(game_id)) missing << QString::number(game_id);
    }
    QHash<qint64, Game> read;
    if (!missing.isEmpty()) {
        const auto rows = connection_
                              .run(QStringLiteral("SELECT game_id, game_record, result FROM %1 WHERE game_id = ANY "
                                                  "(?::integer[])")
                                       .arg(names_.games),
                                   {u'{' + missing.join(u',') + u'}'})
                              .rows;
        for (const QVariantList &r : rows) {
            const qint64 game_id = r.value(0).toLongLong();
            read.insert(game_id, {game_id, r.value(1).toString(),
                                  r.value(2).isNull() ? std::nullopt : std::optional<QString>(r.value(2).toString())});
        }
    }
    for (const int id : in_games) {
        const qint64 game_id = in_games_[static_cast<size_t>(id - 1)].game_id;
        const auto it = recent_.constFind(game_id);
        // A game whose row was not found gets an empty record, which create_node takes as having
        // no further move and leaves in place.
        out.push_back(it != recent_.cend() ? *it : read.value(game_id, Game{game_id, {}, std::nullopt}));
    }
    return out;
}

// The in-memory counterpart of the builder's create_node, with the same sibling order. last_child
// spares it the walk along the chain.
int FusekiTreeRebuild::create_node(int parent, QStringView move, qint64 hash, bool won) {
    const bool was_leaf = nodes_[static_cast<size_t>(parent)].first_child < 0;
    // May reallocate nodes_, so nodes are looked up by index each time and no reference is held
    // across it.
    const int id = insert_node(parent, move, hash, won);
    if (!was_leaf) {
        nodes_[static_cast<size_t>(nodes_[static_cast<size_t>(parent)].last_child)].next_sibling = id;
        nodes_[static_cast<size_t>(parent)].last_child = id;
        return id;
    }
    // The parent was a leaf: the games whose fuseki ended there go one move deeper.
    const int depth = nodes_[static_cast<size_t>(parent)].depth;
    int tail = id;
    // Removes the list as well: the parent is about to become an inner node, and games linked to
    // inner nodes never move again.
    const QList<int> ending = ending_at_.take(parent);
    const std::vector<Game> games = games_ending_at(ending);
    for (qsizetype k = 0; k < ending.size(); ++k) {
        const Game &game = games[static_cast<size_t>(k)];
        if (game.record.size() / 2 <= depth) continue; // stays where it is, now inside the tree
        // Two characters per move: at depth 3 the next move is characters 6 and 7.
        const QStringView m = QStringView(game.record).mid(2 * depth, 2);
        const bool game_won = black_won(game.result);
        int next = 0;
        // Also finds the node just inserted, so a waiting game with the same next move joins it.
        if (const auto existing = child(parent, m)) {
            next = *existing;
            count_visit(next, game_won);
        } else {
            next = insert_node(parent, m, hash_up_to(moves_of(game.record), depth + 1), game_won);
            nodes_[static_cast<size_t>(tail)].next_sibling = next;
            tail = next;
        }
        in_games_[static_cast<size_t>(ending[k] - 1)].fuseki = next;
        // The child is a leaf, so the game waits there and can be moved deeper again later.
        ending_at_[next] << ending[k];
    }
    // Written after the loop, when the end of the chain is known. Without waiting games tail is
    // still id, and the node is first and last child at once.
    nodes_[static_cast<size_t>(parent)].first_child = id;
    nodes_[static_cast<size_t>(parent)].last_child = tail;
    return id;
}

// Looks at neither the flags nor earlier links, unlike the builder, so each game should be passed
// once: game_id is unique in the table that write() fills. Games below the minimum length leave no
// trace and stay unflagged.
void FusekiTreeRebuild::add_game(const Game &game) {
    const bool won = black_won(game.result);
    const QStringList moves = moves_of(game.record);
    if (moves.size() < FusekiTreeBuilderV2::MIN_MOVES) return;
    int node = 0;
    qint64 hash = 0;
    qsizetype next = 0;
    const auto n = moves.size();
    while (next < n) {
        // Does move by move what the builder's follow_children does in one statement.
        while (next < n) {
            const auto c = child(node, moves[next]);
            if (!c) break;
            count_visit(*c, won);
            if (!is_pass(moves[next])) {
                const auto [x, y] = ZobristHasher::parse_coord(moves[next]);
                hash = hasher_->compute_incremental_hash(hash, x, y, next % 2 == 0 ? u'B' : u'W');
            }
            node = *c;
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
        if (const auto other = pass ? std::nullopt : by_hash(hash, node)) {
            // Recorded before node changes, since the pair needs both the node found and the one
            // being left.
            transposition(*other, node);
            node = *other;
            count_visit(node, won);
            ++next;
        } else {
            node = create_node(node, move, hash, won);
            break;
        }
    }
    in_games_.push_back({node, game.game_id});
    const int id = static_cast<int>(in_games_.size());
    // Only a game that ends on a leaf can be moved later, so one that ends inside the tree is not
    // remembered.
    if (nodes_[static_cast<size_t>(node)].first_child < 0) ending_at_[node] << id;
}

// The whole batch is entered before the first game is added, so moving a game of this batch needs
// no query. Clearing first limits the records held in memory to one batch.
void FusekiTreeRebuild::add_games(const std::vector<Game> &games) {
    recent_.clear();
    for (const Game &game : games) recent_.insert(game.game_id, game);
    for (const Game &game : games) add_game(game);
}

// Stores nodes before links and transpositions, because those refer to nodes. Runs in the caller's
// transaction, which the temporary table needs: outside one, ON COMMIT DROP would remove it right
// after its creation.
void FusekiTreeRebuild::write() {
    book::Connection &c = connection_;
    const auto node_at = [&](int i) -> const Node & { return nodes_[static_cast<size_t>(i)]; };
    const int count = static_cast<int>(nodes_.size());
    // The nodes refer to later ones, so they reach the tree in one statement from a table without
    // references.
    c.run(QStringLiteral("CREATE TEMP TABLE fuseki_rebuild (move_id INTEGER, parent_id INTEGER, first_child_id "
                         "INTEGER, next_sibling_id INTEGER, move_coord CHAR(2), position_hash BIGINT, n_games "
                         "INTEGER, n_win INTEGER) ON COMMIT DROP"));
    // Starts at 1, the root's row being there already. With 45,001 nodes the chunks are 1 to
    // 20000, 20001 to 40000 and 40001 to 45000.
    for (int first = 1; first < count; first += CHUNK_ROWS) {
        const int end = std::min(count, first + CHUNK_ROWS);
        c.run(QStringLiteral("INSERT INTO fuseki_rebuild SELECT * FROM unnest(?::integer[], ?::integer[], "
                             "?::integer[], ?::integer[], ?::bpchar[], ?::bigint[], ?::integer[], ?::integer[])"),
              {array_literal(first, end, [](int i) { return QString::number(i); }),
               array_literal(first, end, [&](int i) { return id_or_null(node_at(i).parent); }),
               array_literal(first, end, [&](int i) { return id_or_null(node_at(i).first_child); }),
               array_literal(first, end, [&](int i) { return id_or_null(node_at(i).next_sibling); }),
               array_literal(
                   first, end,
                   [&](int i) { return quoted(QString(reinterpret_cast<const QChar *>(node_at(i).coord), 2)); }),
               array_literal(first, end, [&](int i) { return QString::number(node_at(i).hash); }),
               array_literal(first, end, [&](int i) { return QString::number(node_at(i).n_games); }),
               array_literal(first, end, [&](int i) { return QString::number(node_at(i).n_win); })});
    }
    // PostgreSQL checks these references at the end of the statement, when all the nodes are
    // present.
    c.run(QStringLiteral("INSERT INTO %1 (move_id, parent_id, first_child_id, next_sibling_id, move_coord, "
                         "position_hash, n_games, n_win) SELECT * FROM fuseki_rebuild ORDER BY move_id")
              .arg(names_.tree));
    c.run(QStringLiteral("DROP TABLE fuseki_rebuild"));
    const Node &root = nodes_.front();
    // The typed empty QVariant binds as NULL, for a tree in which no game was added.
    c.run(QStringLiteral("UPDATE %1 SET first_child_id = ?, n_games = ?, n_win = ? WHERE move_id = 0").arg(names_.tree),
          {root.first_child < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(root.first_child), root.n_games,
           root.n_win});
    const int games = static_cast<int>(in_games_.size());
    // Row i gets id i + 1, the same numbering that ending_at_ uses.
    for (int first = 0; first < games; first += CHUNK_ROWS) {
        const int end = std::min(games, first + CHUNK_ROWS);
        c.run(QStringLiteral("INSERT INTO %1 (id, fuseki_id, game_id) SELECT * FROM unnest(?::integer[], "
                             "?::integer[], ?::integer[])")
                  .arg(names_.in_games),
              {array_literal(first, end, [](int i) { return QString::number(i + 1); }),
               array_literal(first, end,
                             [&](int i) { return QString::number(in_games_[static_cast<size_t>(i)].fuseki); }),
               array_literal(first, end,
                             [&](int i) { return QString::number(in_games_[static_cast<size_t>(i)].game_id); })});
    }
    const int moved = static_cast<int>(transpositions_.size());
    for (int first = 0; first < moved; first += CHUNK_ROWS) {
        const int end = std::min(moved, first + CHUNK_ROWS);
        const auto at = [&](int i) -> const Transposition & { return transpositions_[static_cast<size_t>(i)]; };
        // The ids may have gaps from repeated pairs, so they are stored explicitly.
        c.run(QStringLiteral("INSERT INTO %1 (transposition_id, fuseki_id, alt_path_id) SELECT * FROM "
                             "unnest(?::integer[], ?::integer[], ?::integer[])")
                  .arg(names_.transpositions),
              {array_literal(first, end, [&](int i) { return QString::number(at(i).id); }),
               array_literal(first, end, [&](int i) { return QString::number(at(i).fuseki); }),
               array_literal(first, end, [&](int i) { return QString::number(at(i).alt_path); })});
    }
    // The sequences go on after the ids taken, as they would had each row been inserted alone.
    const auto continue_after = [&](const QString &table, const QString &column, int last) {
        // With two arguments setval marks the value as used: after 45000 the next id is 45001. A
        // last id of 0 is left out, as it lies below the sequence's minimum of 1.
        if (last > 0) c.run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?)"), {table, column, last});
    };
    continue_after(names_.tree, QStringLiteral("move_id"), count - 1);
    continue_after(names_.in_games, QStringLiteral("id"), games);
    continue_after(names_.transpositions, QStringLiteral("transposition_id"), transposition_ids_);
    // Flags just the games that were linked, so the builder will skip them from now on.
    c.run(QStringLiteral("UPDATE %1 g SET pattern_flags = coalesce(g.pattern_flags, 0) | 1 FROM %2 i WHERE "
                         "i.game_id = g.game_id")
              .arg(names_.games, names_.in_games));
}

} // namespace eklo::games
