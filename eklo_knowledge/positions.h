#pragma once
// Canonical positions: an SGF line replayed (captures by the Go kernel, suicide played out, ko
// recorded) and reduced to the form that the eight symmetries of the board do not change.
#include "eklo_knowledge/model.h"

#include <QList>
#include <QString>

#include <optional>

namespace eklo::knowledge {

struct CanonicalPosition {
    PositionIdentity identity;
    int symmetry = 0;   // 0..7: maps the source's coordinates onto the canonical ones
    int move_count = 0; // moves replayed, passes included
    bool operator==(const CanonicalPosition &) const = default;
};

// The image of the 0-based point (x, y) under symmetry s on a board of `size` lines.
std::pair<int, int> apply_symmetry(int symmetry, int x, int y, int size);

// Replays `sgf` along `variation_path` (the child taken at each branching; 0 past its end) up to
// `move_limit` moves. ValueError: "SGF contains no game tree", "Unsupported SGF board size: {n}",
// "Variation choice {c} is outside the SGF tree", "SGF move {point} is played on an occupied point".
CanonicalPosition canonical_position_from_sgf(const QString &sgf, const QList<int> &variation_path = {},
                                              std::optional<int> move_limit = std::nullopt);

} // namespace eklo::knowledge
