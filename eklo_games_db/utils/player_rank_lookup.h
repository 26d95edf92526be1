#pragma once
// A player's rank in a given year from the rank history of the games base, on the caller's
// connection and inside its transaction.
#include "eklo_book/db/connection.h"

#include <QString>

#include <optional>
#include <utility>

namespace eklo::games {

class PlayerRankLookup {
public:
    explicit PlayerRankLookup(book::Connection &connection) : connection_(connection) {}

    // (rank name such as "9p", rank code such as 19): a ranking of exactly that year by the
    // player's name, then by a synonym, then the latest earlier year by name, then by synonym.
    std::optional<std::pair<QString, int>> find_rank_by_name_and_year(const QString &name, int year) const;
    std::optional<int> find_rank_code_only(const QString &name, int year) const;

private:
    book::Connection &connection_;
};

} // namespace eklo::games
