#include "eklo_games_db/data/games_commit_groups.h"

#include "eklo_games_db/data/games_database.h"

#include <algorithm>

namespace eklo::games {

GamesCommitGroups::GamesCommitGroups(GamesDatabase &db, int games_per_commit)
    : db_(db), games_per_commit_(std::max(1, games_per_commit)) {}

void GamesCommitGroups::begin_game() {
    if (group_) return;
    db_.connect();
    group_ = std::make_unique<book::Transaction>(*db_.conn, book::TransactionLock::Immediate);
}

void GamesCommitGroups::end_game() {
    if (++in_group_ >= games_per_commit_) commit();
}

void GamesCommitGroups::commit() {
    in_group_ = 0;
    if (!group_) return;
    // Taken out before the commit can fail, so that a failed commit is not tried again later.
    const std::unique_ptr<book::Transaction> group = std::move(group_);
    group->commit();
}

} // namespace eklo::games
