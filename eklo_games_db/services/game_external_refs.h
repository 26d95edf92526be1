#pragma once
// Links from stored games to the records of outside archives ("cwa", "higo", "kba", "kifudepot",
// "kifumaster"): one `game_external_refs` row per game and source, one game per source and outside
// id. Written on the caller's connection inside the caller's transaction; never commits.
#include "eklo_book/db/connection.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace eklo::games {

// Records that game `game_id` is the record `external_id` (any value, stored as text) of `source`
// and returns the link's `ref_id`. A game that already has a row of the source keeps it, with its
// first outside id: the url (when given), method, confidence, payload and verification time are
// renewed. ValueError "{source}:{external_id} already points to Game_ID {other}" when the outside
// id is linked to another game (nothing is written); database errors pass on.
//
// Two clients linking one outside id, or one game, at once wait for each other on transaction
// advisory locks (a row lock cannot hold a row that does not exist yet), so the second one sees
// the first one's row instead of failing on the unique key.
qint64 upsert_game_external_ref(book::Connection &cursor, qint64 game_id, const QString &source,
                                const QVariant &external_id, const std::optional<QString> &source_url,
                                const QString &match_method, double confidence, const QString &raw_payload);

} // namespace eklo::games
