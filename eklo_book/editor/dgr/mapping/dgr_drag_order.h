#pragma once
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"

namespace eklo::book::dgr {

// Moves one placement to `destination`, rotating the frames in between by one (limited to
// `scope_slots` when given). True when the model changed; ValueError with the refusal otherwise.
bool move_assignment(MappingState &model, Slot destination, std::optional<Slot> source = std::nullopt,
                     const QString &source_name = QString(),
                     const std::optional<std::vector<Slot>> &scope_slots = std::nullopt);

} // namespace eklo::book::dgr
