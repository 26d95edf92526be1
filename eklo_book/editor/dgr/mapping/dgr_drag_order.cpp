/*
 * Moves one placement to another frame in sorted order and shifts the placements in between by one
 * frame towards the vacated one. Named entries and indexed initial positions travel through the
 * same occupant lists. The work happens on a copy, and the occupants of the affected range are
 * captured before they are rewritten, so a refusal leaves the model untouched. A file without a
 * frame is first put on a free one at or after the destination, then moved from there like any
 * other.
 */
#include "eklo_book/editor/dgr/mapping/dgr_drag_order.h"

#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

// One placement on a frame: an ordinary assignment (by name) or a placed Variant 0 item (by index).
struct Occupant {
    QString name;
    // Index into initial_positions, or -1 for a named entry. It stays valid during a move because
    // elements are changed in place, with none added or removed.
    int variant = -1;
};

} // namespace

bool move_assignment(MappingState &model, Slot destination, std::optional<Slot> source, const QString &source_name,
                     const std::optional<std::vector<Slot>> &limit) {
    // Sorting defines which frames lie in between, and the binary search in place_of depends on
    // it.
    std::vector<Slot> scope = limit ? *limit : model.frames();
    std::sort(scope.begin(), scope.end());
    scope.erase(std::unique(scope.begin(), scope.end()), scope.end());
    const auto place_of = [&](Slot s) -> qsizetype {
        const auto it = std::lower_bound(scope.begin(), scope.end(), s);
        return it != scope.end() && *it == s ? qsizetype(it - scope.begin()) : -1;
    };
    if (place_of(destination) < 0) throw ValueError("Drop the DGR on a PDF frame.");

    MappingState copy = model;
    // Reads the copy at the time of the call, so it also sees the provisional entry made for a
    // file that had no frame.
    const auto occupants = [&](Slot s) {
        std::vector<Occupant> out;
        for (const auto &[name, at] : copy.entries) {
            if (at == s) out.push_back({name, -1});
        }
        for (size_t i = 0; i < copy.initial_positions.size(); ++i) {
            const InitialPosition &v = copy.initial_positions[i];
            if (Slot{v.page, v.position} == s) out.push_back({QString(), int(i)});
        }
        return out;
    };

    if (!source && !source_name.isEmpty()) {
        if (const auto it = copy.entries.find(source_name); it != copy.entries.end()) source = it->second;
    }
    if (source && *source == destination) return false;
    if (!source) {
        if (source_name.isEmpty() || copy.excluded.count(source_name))
            throw ValueError("Select an active DGR file to move.");
        // With frames 2 and 3 occupied and 4 empty, a drop on 2 takes 4 for now; the rotation
        // below then shifts 3 to 4 and 2 to 3, and puts the new file on 2. If the destination
        // itself is empty, the rotation has nothing to shift.
        std::optional<Slot> free;
        for (qsizetype i = place_of(destination); i < qsizetype(scope.size()); ++i) {
            if (occupants(scope[size_t(i)]).empty()) {
                free = scope[size_t(i)];
                break;
            }
        }
        if (!free) throw ValueError("No free frame after this position. Unassign a frame before inserting the DGR.");
        // The lookup by name above covers ordinary entries alone, so a file placed as an initial
        // position has to be moved by its row.
        const bool has_variant = std::any_of(copy.initial_positions.begin(), copy.initial_positions.end(),
                                             [&](const InitialPosition &v) { return v.source_file == source_name; });
        if (has_variant) throw ValueError("Select the assigned row for this DGR.");
        copy.entries[source_name] = *free;
        copy.pending_positions.erase(source_name);
        source = free;
    }
    const qsizetype from = place_of(*source);
    if (from < 0 || occupants(*source).empty()) throw ValueError("Select a row containing a DGR file.");
    const qsizetype to = place_of(destination);
    const qsizetype lo = std::min(from, to), hi = std::max(from, to);
    // Snapshot of the whole range, needed because the writes below overwrite frames that are still
    // to be moved. Empty frames are allowed and shift like occupied ones.
    std::vector<std::vector<Occupant>> held;
    for (qsizetype i = lo; i <= hi; ++i) {
        held.push_back(occupants(scope[size_t(i)]));
        if (held.back().size() > 1)
            throw ValueError("Resolve conflicting assignments in this range before reordering.");
    }
    const auto put = [&](const std::vector<Occupant> &list, Slot s) {
        for (const Occupant &o : list) {
            if (o.variant >= 0) {
                copy.initial_positions[size_t(o.variant)].page = s.first;
                copy.initial_positions[size_t(o.variant)].position = s.second;
            } else {
                copy.entries[o.name] = s;
            }
        }
    };
    put(held[size_t(from - lo)], destination);
    // Moving from index 1 to 3 puts the old contents of 2 on 1 and those of 3 on 2.
    if (from < to) {
        for (qsizetype i = from; i < to; ++i) put(held[size_t(i + 1 - lo)], scope[size_t(i)]);
    } else {
        for (qsizetype i = to + 1; i <= from; ++i) put(held[size_t(i - 1 - lo)], scope[size_t(i)]);
    }
    model = MappingState(model.targets(), copy.data());
    return true;
}

} // namespace eklo::book::dgr
