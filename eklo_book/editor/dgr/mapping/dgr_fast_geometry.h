#pragma once
// The geometry preflight of automatic linking, without the window: which frames of a run can be
// normalized as they are, which need their line ranges measured, and which need a person.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include <QStringList>

#include <map>
#include <vector>

namespace eklo::book::dgr {

struct GeometryPlan {
    std::vector<Placement> measure; // placements without line ranges, in frame order
    QStringList issues;             // "p{page} / #{position}: {message}", in frame order
};

// Reads nothing but its arguments: `items` are the book's placements by slot, `frames` the run's
// frames in order.
GeometryPlan pending_geometry(const std::map<Slot, Placement> &items, const std::vector<Slot> &frames);

// The status line of a preflight that left issues: the first eight, then how to go on.
QString geometry_review_text(const QStringList &issues);

} // namespace eklo::book::dgr
