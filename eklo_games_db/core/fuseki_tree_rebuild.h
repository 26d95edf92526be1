#pragma once
// Builds a fuseki tree anew, in memory, from games added in id order, and writes it with a few
// statements per table: the tree, the games in it, the transpositions and the games' handled
// flags come out as adding the same games one by one with FusekiTreeBuilderV2 to the same empty
// tree makes them (ids and sibling order included). Where two nodes share a position hash, the
// one with the lower id is taken as the transposition.
//
// For a tree just made by recreate_fuseki_tree, inside the caller's transaction. A game whose
// fuseki ended at a leaf is read again from its games table when a later game lengthens it and
// its record is not among the games added last.
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/zobrist_hash.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace eklo::games {

class FusekiTreeRebuild {
public:
    FusekiTreeRebuild(book::Connection &connection, std::shared_ptr<const ZobristHasher> hasher,
                      const QString &table_prefix = {});

    struct Game {
        qint64 game_id = 0;
        QString record;
        std::optional<QString> result;
    };
    // Adds the games in turn; those shorter than FusekiTreeBuilderV2::MIN_MOVES are left out.
    void add_games(const std::vector<Game> &games);
    // Writes the tree built so far into the empty tables.
    void write();

private:
    struct Node {
        qint64 hash = 0;
        int parent = -1;
        int first_child = -1;
        int next_sibling = -1;
        int last_child = -1;
        int n_games = 0;
        int n_win = 0;
        int depth = 0;
        char16_t coord[2] = {};
    };
    struct InGame {
        int fuseki = 0;
        qint64 game_id = 0;
    };

    void add_game(const Game &game);
    static quint64 child_key(int parent, QStringView move);
    std::optional<int> child(int parent, QStringView move) const;
    std::optional<int> by_hash(qint64 hash, int excluded) const;
    int insert_node(int parent, QStringView move, qint64 hash, bool won);
    int create_node(int parent, QStringView move, qint64 hash, bool won);
    void count_visit(int node, bool won);
    void transposition(int node, int alt_path);
    qint64 hash_up_to(const QStringList &moves, qsizetype count) const;
    std::vector<Game> games_ending_at(const QList<int> &in_games) const;

    book::Connection &connection_;
    std::shared_ptr<const ZobristHasher> hasher_;
    FusekiTableNames names_;
    std::vector<Node> nodes_;
    QHash<quint64, int> children_; // by child_key
    // The two lowest ids of each position hash: the lowest that is not the node stepped from.
    QHash<qint64, QPair<int, int>> by_hash_;
    std::vector<InGame> in_games_;     // by id - 1
    QHash<int, QList<int>> ending_at_; // a leaf's in-games ids, in id order
    struct Transposition {
        int id = 0;
        int fuseki = 0;
        int alt_path = 0;
    };
    // A pair met again takes an id and stores nothing, as the table's sequence does.
    std::vector<Transposition> transpositions_;
    QSet<QPair<int, int>> transposition_pairs_;
    int transposition_ids_ = 0;
    QHash<qint64, Game> recent_; // the games of the last add_games
};

} // namespace eklo::games
