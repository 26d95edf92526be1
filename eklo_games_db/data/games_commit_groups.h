#pragma once
// The commits of a large import into the local games file, made in groups: a commit per game (a
// sync of the file each) makes a folder of thousands of games wait on the disk, and a group keeps
// what a crash can undo small. Every game added inside keeps its own savepoint (add_game), so a
// failing game leaves the others of its group stored. Leaving the scope commits the open group,
// or rolls it back when an exception leaves it.
#include "eklo_book/db/transaction.h"

#include <memory>

namespace eklo::games {

class GamesDatabase;

class GamesCommitGroups {
public:
    static constexpr int GAMES_PER_COMMIT = 200;

    explicit GamesCommitGroups(GamesDatabase &db, int games_per_commit = GAMES_PER_COMMIT);
    // Before each game: opens a group when none is open.
    void begin_game();
    // After each game, stored or not: a full group is committed.
    void end_game();
    // Commits the open group now.
    void commit();
    // Whether games added since the last commit wait for one.
    bool open() const { return group_ != nullptr; }

private:
    GamesDatabase &db_;
    int games_per_commit_;
    int in_group_ = 0;
    std::unique_ptr<book::Transaction> group_;
};

} // namespace eklo::games
