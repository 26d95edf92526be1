#pragma once
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include <QJsonObject>
#include <set>

namespace eklo::book::dgr {

// A copy of the mapping without the assignments, placed Variant 0 items and chapter starts on
// `cleared`; pending items, exclusions and other metadata stay.
QJsonObject without_slots(const QJsonObject &mapping, const std::set<Slot> &cleared);

} // namespace eklo::book::dgr
