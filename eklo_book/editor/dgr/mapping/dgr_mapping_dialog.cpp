/*
 * Holds the plan that gives each source name a frame slot, reads it from a JSON object and writes
 * it back. Frames sit in an ordered map, and a frame's index is its rank there; a file pushed off
 * the usable frames keeps a bare index in the pending lists instead. A file's Variant 0 occupies a
 * frame of its own and competes with the ordinary assignments for the same slots. Single edits and
 * shifts do their checks before touching the plan, so a ValueError leaves it as it was. Conflicts
 * are worked out on demand, and saving is refused while there are some.
 */
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <algorithm>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

qint64 need_number(const QJsonValue &value, const char *what) {
    const auto n = whole_number(value);
    if (!n) throw ValueError(QStringLiteral("Invalid mapping value for %1").arg(QLatin1String(what)));
    return *n;
}

QJsonObject need_object(const QJsonValue &value, const char *what) {
    if (!value.isObject()) throw ValueError(QStringLiteral("Invalid mapping value for %1").arg(QLatin1String(what)));
    return value.toObject();
}

QJsonArray need_array(const QJsonValue &value, const char *what) {
    if (!value.isArray()) throw ValueError(QStringLiteral("Invalid mapping value for %1").arg(QLatin1String(what)));
    return value.toArray();
}

QString need_text(const QJsonValue &value, const char *what) {
    if (!value.isString()) throw ValueError(QStringLiteral("Invalid mapping value for %1").arg(QLatin1String(what)));
    return value.toString();
}

Slot read_slot(const QJsonObject &o, const char *what) {
    return {int(need_number(o.value(QLatin1String("page")), what)),
            int(need_number(o.value(QLatin1String("position")), what))};
}

QJsonObject slot_json(Slot s) {
    return QJsonObject{{QStringLiteral("page"), s.first}, {QStringLiteral("position"), s.second}};
}

QString variant_label(const QString &name) { return name + QStringLiteral(" (Variant 0)"); }

} // namespace

MappingState::MappingState(const std::vector<MappingTarget> &targets, const QJsonValue &value) {
    // When two targets share page and position, the later one replaces the earlier.
    for (const MappingTarget &t : targets) frame_slots[{t.page, t.position}] = t;
    // With no mapping value the plan stays empty but still knows its frames.
    if (value.isUndefined() || value.isNull()) return;
    if (!value.isObject()) throw ValueError("Mapping must be a JSON object: DGR filename to page and position");
    const QJsonObject mapping = value.toObject();
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("_pending_initial_positions")) {
            for (const QJsonValue &item : need_array(v, "_pending_initial_positions")) {
                const QJsonObject o = need_object(item, "_pending_initial_positions");
                pending_initial_positions.push_back(
                    {need_text(o.value(QLatin1String("source_file")), "_pending_initial_positions"),
                     need_number(o.value(QLatin1String("index")), "_pending_initial_positions")});
            }
        } else if (key == QLatin1String("_initial_positions")) {
            for (const QJsonValue &item : need_array(v, "_initial_positions")) {
                const QJsonObject o = need_object(item, "_initial_positions");
                // No range check here: a Variant 0 slot without a frame is loaded and later
                // reported by conflicts().
                const Slot s = read_slot(o, "_initial_positions");
                initial_positions.push_back(
                    {need_text(o.value(QLatin1String("source_file")), "_initial_positions"), s.first, s.second});
            }
        } else if (key == QLatin1String("_excluded")) {
            if (!v.isArray()) throw ValueError("Excluded DGR names must be a list of strings");
            for (const QJsonValue &item : v.toArray()) {
                if (!item.isString()) throw ValueError("Excluded DGR names must be a list of strings");
                excluded.insert(item.toString());
            }
        } else if (key == QLatin1String("_pending_positions")) {
            const QJsonObject o = need_object(v, "_pending_positions");
            for (auto p = o.begin(); p != o.end(); ++p)
                pending_positions[p.key()] = need_number(p.value(), "_pending_positions");
        } else if (key == QLatin1String("_chapter_starts")) {
            const QJsonObject o = need_object(v, "_chapter_starts");
            for (auto p = o.begin(); p != o.end(); ++p) {
                bool ok = false;
                // JSON member names are text, so the chapter is parsed from the key; " 3 " is read
                // as chapter 3 and written back as "3".
                const qint64 chapter = p.key().trimmed().toLongLong(&ok);
                if (!ok) throw ValueError("Invalid mapping value for _chapter_starts");
                anchors[chapter] = read_slot(need_object(p.value(), "_chapter_starts"), "_chapter_starts");
            }
        } else {
            // Every key not matched above lands here, also an unknown one with a leading
            // underscore, and must hold a page and position.
            if (!v.isObject()) throw ValueError("Invalid mapping entry");
            const Slot s = read_slot(v.toObject(), "an assignment");
            // Only the lower limit is checked. A slot the book has no frame for is kept, so that
            // conflicts() can name the file.
            if (s.first < 1 || s.second < 1) throw ValueError("Page and position must start at 1");
            entries[key] = s;
        }
    }
    // Exclusion wins over an assignment or a pending position. This waits for the end of the loop
    // because a name may be read before or after `_excluded`. Variant 0 positions of an excluded
    // file stay and show up in conflicts().
    for (const QString &name : excluded) {
        entries.erase(name);
        pending_positions.erase(name);
    }
}

std::vector<Slot> MappingState::frames() const {
    std::vector<Slot> out;
    out.reserve(frame_slots.size());
    for (const auto &[s, t] : frame_slots) out.push_back(s);
    return out;
}

// Counts the steps from the start of the map, so the result matches the place in frames(): with
// slots (1,1), (1,2) and (2,1), slot (2,1) has index 2. Empty when the slot is no known frame.
std::optional<qint64> MappingState::frame_index(Slot s) const {
    const auto it = frame_slots.find(s);
    if (it == frame_slots.end()) return std::nullopt;
    return qint64(std::distance(frame_slots.begin(), it));
}

std::vector<MappingTarget> MappingState::targets() const {
    std::vector<MappingTarget> out;
    for (const auto &[s, t] : frame_slots) out.push_back(t);
    return out;
}

namespace {

// Builds the member list for both data() and to_json(), so the two cannot differ in content.
OrderedMembers members_of(const MappingState &m) {
    OrderedMembers out;
    for (const auto &[name, s] : m.entries) out.emplace_back(name, slot_json(s));
    if (!m.anchors.empty()) {
        QJsonObject o;
        for (const auto &[chapter, s] : m.anchors) o.insert(QString::number(chapter), slot_json(s));
        out.emplace_back(QStringLiteral("_chapter_starts"), o);
    }
    if (!m.excluded.empty()) {
        QJsonArray a;
        for (const QString &name : m.excluded) a.append(name);
        out.emplace_back(QStringLiteral("_excluded"), a);
    }
    if (!m.pending_positions.empty()) {
        QJsonObject o;
        for (const auto &[name, index] : m.pending_positions) o.insert(name, index);
        out.emplace_back(QStringLiteral("_pending_positions"), o);
    }
    if (!m.initial_positions.empty()) {
        QJsonArray a;
        for (const InitialPosition &i : m.initial_positions)
            a.append(QJsonObject{{QStringLiteral("source_file"), i.source_file},
                                 {QStringLiteral("page"), i.page},
                                 {QStringLiteral("position"), i.position}});
        out.emplace_back(QStringLiteral("_initial_positions"), a);
    }
    if (!m.pending_initial_positions.empty()) {
        QJsonArray a;
        for (const PendingInitialPosition &i : m.pending_initial_positions)
            a.append(QJsonObject{{QStringLiteral("source_file"), i.source_file}, {QStringLiteral("index"), i.index}});
        out.emplace_back(QStringLiteral("_pending_initial_positions"), a);
    }
    return out;
}

} // namespace

// A QJsonObject does not keep the order of insertion; where the order of the members matters,
// to_json() is the one to use.
QJsonObject MappingState::data() const {
    QJsonObject out;
    for (const auto &[k, v] : members_of(*this)) out.insert(k, v);
    return out;
}

QByteArray MappingState::to_json() const { return ordered_json(members_of(*this)); }

// Returns labels, not bare names: a Variant 0 gets a suffix, so a file can be listed once for its
// assignment and once for its variant.
std::set<QString> MappingState::conflicts() const {
    std::set<QString> out;
    // Both kinds of assignment are counted per slot. With a.dgr and b.dgr on (1,1) the count is 2
    // and both are reported; a.dgr on (1,1) with its own Variant 0 on (1,2) is no conflict.
    std::map<Slot, int> count;
    for (const auto &[name, s] : entries) ++count[s];
    for (const InitialPosition &i : initial_positions) ++count[{i.page, i.position}];
    for (const auto &[name, s] : entries) {
        if (!frame_slots.count(s) || count[s] > 1) out.insert(name);
    }
    for (const InitialPosition &i : initial_positions) {
        const Slot s{i.page, i.position};
        if (!frame_slots.count(s) || excluded.count(i.source_file) || count[s] > 1)
            out.insert(variant_label(i.source_file));
    }
    return out;
}

// Gives `name` the slot and frees the one it held, since a name has a single entry. All checks
// come before the first change.
void MappingState::assign(const QString &name, Slot s, bool replace) {
    if (excluded.count(name)) throw ValueError("Restore this DGR before assigning a frame");
    if (!frame_slots.count(s)) throw ValueError("The selected frame does not exist on this page");
    // A frame held by a Variant 0 is refused even with `replace`, which only displaces ordinary
    // assignments.
    for (const InitialPosition &i : initial_positions) {
        if (Slot{i.page, i.position} == s)
            throw ValueError(
                "This frame has Variant 0 assigned. Remove that assignment using its PDF context menu first.");
    }
    QStringList owners;
    for (const auto &[other, os] : entries) {
        // The file itself is not counted as an owner, so assigning it again to its own frame
        // passes without `replace`.
        if (os == s && other != name) owners << other;
    }
    if (!owners.isEmpty() && !replace)
        throw ValueError(QStringLiteral("Frame already assigned: ") + owners.join(QStringLiteral(", ")));
    // Displaced files get no pending position; they are simply unassigned afterwards.
    for (const QString &owner : owners) entries.erase(owner);
    entries[name] = s;
    pending_positions.erase(name);
}

void MappingState::assign_initial(const QString &name, Slot s) {
    if (excluded.count(name)) throw ValueError("Restore this DGR first");
    // The new variant is tried on a copy and the whole plan is checked, so a conflict anywhere
    // else in the plan also stops the assignment.
    MappingState trial = *this;
    trial.initial_positions.push_back({name, s.first, s.second});
    if (!trial.conflicts().empty()) throw ValueError("Frame missing or already assigned. Unassign it first.");
    initial_positions.push_back({name, s.first, s.second});
    // One placement uses up one pending entry of this file; further ones stay.
    const auto it = std::find_if(pending_initial_positions.begin(), pending_initial_positions.end(),
                                 [&](const PendingInitialPosition &p) { return p.source_file == name; });
    if (it != pending_initial_positions.end()) pending_initial_positions.erase(it);
}

// Assigns a batch of files anew from proposed slots and returns a line for each file that got
// none. Such a file ends with neither a frame nor a pending position, because the old ones are
// cleared first.
QStringList MappingState::remap(const QStringList &names, const std::map<QString, std::optional<Slot>> &proposals) {
    QStringList active;
    for (const QString &name : names) {
        if (excluded.count(name)) continue;
        active << name;
        entries.erase(name);
        pending_positions.erase(name);
    }
    // Collected after the batch has been cleared, so only files outside it and Variant 0 positions
    // block a slot. Two files of the batch can therefore swap frames.
    std::set<Slot> occupied;
    for (const auto &[n, s] : entries) occupied.insert(s);
    for (const InitialPosition &i : initial_positions) occupied.insert({i.page, i.position});
    // Repeated names must go before the proposals are counted, or a file listed twice would clash
    // with itself.
    std::sort(active.begin(), active.end());
    active.erase(std::unique(active.begin(), active.end()), active.end());
    // If two files propose the same slot, neither gets it; the count is complete before the first
    // assignment, so the order of the names does not matter.
    std::map<Slot, int> proposed;
    for (const QString &name : active) {
        const auto it = proposals.find(name);
        if (it != proposals.end() && it->second) ++proposed[*it->second];
    }
    QStringList issues;
    for (const QString &name : active) {
        const auto it = proposals.find(name);
        if (it == proposals.end() || !it->second) {
            issues << QStringLiteral("%1: no unambiguous match").arg(name);
            continue;
        }
        const Slot s = *it->second;
        if (!frame_slots.count(s) || occupied.count(s) || proposed[s] > 1) {
            issues << QStringLiteral("%1: frame %2 / %3 is missing or reserved by another assignment")
                          .arg(name)
                          .arg(s.first)
                          .arg(s.second);
            continue;
        }
        entries[name] = s;
    }
    return issues;
}

// Moves the files from a starting point on by one frame, or excludes `selected` and closes the
// gap. The work is done on copies in this order: spread the high pending indexes, find the start,
// pick the affected files, move them, move the variants, check for clashes. The members are
// replaced only after the check.
ShiftResult MappingState::shift_following(QStringList names, const QString &selected, bool exclude,
                                          std::optional<std::pair<qint64, qint64>> bounds, int direction,
                                          std::optional<Slot> start_slot, bool move_pending) {
    const auto has_placed_variant = [&](const QString &name) {
        return std::any_of(initial_positions.begin(), initial_positions.end(),
                           [&](const InitialPosition &i) { return i.source_file == name; });
    };
    // Without `move_pending`, files that have only a pending index drop out of the list and keep
    // that index.
    if (!move_pending) {
        QStringList kept;
        for (const QString &n : names) {
            if (entries.count(n) || has_placed_variant(n)) kept << n;
        }
        names = kept;
    }
    // Tested after the filter above, so a `selected` that is merely pending is refused when
    // `move_pending` is off.
    if (!names.contains(selected) || excluded.count(selected)) throw ValueError("Select an active book diagram");
    if (exclude) {
        const bool pending_variant = std::any_of(
            pending_initial_positions.begin(), pending_initial_positions.end(),
            [&](const PendingInitialPosition &p) { return p.source_file == selected; });
        if (has_placed_variant(selected) || pending_variant)
            throw ValueError("Remove Variant 0 assignments for this source before excluding it.");
    }
    const std::vector<Slot> order = frames();
    const qint64 n_frames = qint64(order.size());
    // The bounds are inclusive frame indexes, cut to the existing frames: with 10 frames, bounds 3
    // to 50 become 3 to 9. With no frames `upper` is -1 and no target fits.
    const qint64 lower = bounds ? std::max<qint64>(0, bounds->first) : 0;
    const qint64 upper = bounds ? std::min<qint64>(bounds->second, n_frames - 1) : n_frames - 1;

    std::map<QString, Slot> new_entries = entries;
    std::map<QString, qint64> new_pending = pending_positions;
    const std::set<QString> name_set(names.begin(), names.end());

    // Gives the listed files pending beyond the last frame distinct indexes, keeping their order.
    // Otherwise two files both pending at 10 in a book of 10 frames would land together on frame 9
    // in a backward shift.
    if (move_pending) {
        std::vector<std::pair<std::pair<qint64, int>, QString>> high;
        // The place in `names` breaks ties between equal indexes.
        for (int i = 0; i < names.size(); ++i) {
            const auto it = new_pending.find(names[i]);
            if (it != new_pending.end() && it->second >= n_frames) high.push_back({{it->second, i}, names[i]});
        }
        std::sort(high.begin(), high.end());
        // Indexes held by files outside the list and by pending variants are skipped over, not
        // moved.
        std::set<qint64> reserved;
        for (const auto &[n, idx] : new_pending) {
            if (!name_set.count(n)) reserved.insert(idx);
        }
        for (const PendingInitialPosition &p : pending_initial_positions) reserved.insert(p.index);
        qint64 cursor = n_frames;
        for (const auto &[key, name] : high) {
            // With 10 frames, pending indexes 10, 10 and 11 become 10, 11 and 12; an index that is
            // already free and high enough stays as it is.
            qint64 v = std::max(cursor, key.first);
            while (reserved.count(v)) ++v;
            new_pending[name] = v;
            cursor = v + 1;
        }
    }

    // An explicit start slot takes precedence over the frame of `selected`; if neither is a known
    // frame, the pending index of `selected` is used.
    std::optional<Slot> start = start_slot;
    if (!start) {
        const auto it = entries.find(selected);
        if (it != entries.end()) start = it->second;
    }
    std::optional<qint64> start_index;
    if (start && frame_slots.count(*start)) {
        start_index = frame_index(*start);
    } else if (const auto it = new_pending.find(selected); it != new_pending.end()) {
        start_index = it->second;
    }

    QStringList affected;
    // With a known start the files are picked by where they stand, not by their order in `names`.
    // Excluding with `move_pending`, or having no start, takes the list order from `selected` on
    // instead.
    if (start_index && !(exclude && move_pending)) {
        for (const QString &n : names) {
            if (excluded.count(n)) continue;
            // A file without any position counts as -1 and so is left out for a start at index 0
            // or later.
            qint64 current = -1;
            if (const auto it = new_entries.find(n); it != new_entries.end()) {
                current = frame_index(it->second).value_or(-1);
            } else if (const auto p = new_pending.find(n); p != new_pending.end()) {
                current = p->second;
            }
            if (current >= *start_index) affected << n;
        }
    } else {
        for (qsizetype i = names.indexOf(selected); i < names.size(); ++i) {
            if (!excluded.count(names[i])) affected << names[i];
        }
    }
    // A name left in twice would be moved two frames.
    affected.removeDuplicates();

    // Excluding ignores `direction`: the following files always move back by one.
    const int step = exclude ? -1 : direction;
    if (step != 1 && step != -1) throw ValueError("Shift direction must be -1 or 1");

    for (const QString &n : affected) {
        std::optional<qint64> index;
        if (const auto it = new_entries.find(n); it != new_entries.end()) {
            index = frame_index(it->second);
            if (!index) throw ValueError(QStringLiteral("%1: correct the missing frame before shifting").arg(n));
        } else if (const auto p = new_pending.find(n); p != new_pending.end()) {
            index = p->second;
        }
        // Files may share a slot for a moment while the loop runs, which is harmless because
        // entries are keyed by name; clashes are looked for at the end.
        new_entries.erase(n);
        new_pending.erase(n);
        // The excluded file is not placed again, which leaves its frame to the next one.
        if (exclude && n == selected) continue;
        if (!index) continue;
        const qint64 target = *index + step;
        // With 10 frames and no bounds, index 9 moved forward gives 10, which becomes pending; a
        // later backward shift turns 10 into 9 and the file has its frame again. With bounds 2 to
        // 5, index 5 moves to pending 6 even if that frame exists.
        if (target >= lower && target <= upper) {
            new_entries[n] = order[size_t(target)];
        } else {
            new_pending[n] = target;
        }
    }

    std::vector<InitialPosition> new_initial;
    std::vector<PendingInitialPosition> new_pending_initial;
    int moved_variants = 0;
    // When excluding, the frame being vacated does not move itself: a start at index 4 gives
    // threshold 5, and a variant at 5 goes to 4. Without a start index no variant moves.
    const qint64 threshold = start_index ? *start_index + (exclude ? 1 : 0) : 0;
    const auto place = [&](const QString &source, qint64 index) {
        if (index >= lower && index <= upper) {
            new_initial.push_back({source, order[size_t(index)].first, order[size_t(index)].second});
        } else {
            new_pending_initial.push_back({source, index});
        }
    };
    for (const InitialPosition &i : initial_positions) {
        const auto index = frame_index({i.page, i.position});
        if (!index) throw ValueError("Correct the missing Variant 0 frame before shifting");
        // A variant moves by its own position, independent of whether its file's ordinary
        // assignment moved; the file only has to be in the list.
        if (start_index && *index >= threshold && name_set.count(i.source_file)) {
            ++moved_variants;
            place(i.source_file, *index + step);
        } else {
            new_initial.push_back(i);
        }
    }
    for (const PendingInitialPosition &p : pending_initial_positions) {
        if (start_index && move_pending && p.index >= threshold && name_set.count(p.source_file)) {
            ++moved_variants;
            place(p.source_file, p.index + step);
        } else {
            new_pending_initial.push_back(p);
        }
    }

    // Pending files are not part of the trial since they hold no frame. This catches, for example,
    // a listed file moved from index 5 to 6 where a file outside the list stands.
    MappingState trial;
    trial.frame_slots = frame_slots;
    trial.entries = new_entries;
    trial.initial_positions = new_initial;
    const std::set<QString> clashes = trial.conflicts();
    if (!clashes.empty()) {
        QStringList lines{QStringLiteral("The shift would overlap another assignment or use a missing frame.")};
        int shown = 0;
        for (const QString &c : clashes) {
            // The message names at most eight clashes. Variant labels are not entry names, so they
            // appear without a place.
            if (shown++ == 8) break;
            const auto it = new_entries.find(c);
            lines << (it != new_entries.end()
                          ? QStringLiteral("%1: page %2, frame %3").arg(c).arg(it->second.first).arg(it->second.second)
                          : c);
        }
        lines << QStringLiteral("No mappings were changed.");
        throw ValueError(lines.join(QLatin1Char('\n')));
    }
    entries = std::move(new_entries);
    pending_positions = std::move(new_pending);
    initial_positions = std::move(new_initial);
    pending_initial_positions = std::move(new_pending_initial);
    if (exclude) excluded.insert(selected);
    // `moved` includes the excluded file and files without a position; `outside` counts everything
    // pending in the plan, not just what this shift pushed out.
    return {int(affected.size()) + moved_variants, int(pending_positions.size() + pending_initial_positions.size())};
}

void MappingState::save(const QString &path) const {
    // Pending positions do not hinder saving, as conflicts() looks only at files with a slot.
    if (!conflicts().empty()) throw ValueError("Resolve conflicting or missing frames before saving");
    write_replacing(path, path + QStringLiteral(".tmp"), to_json() + '\n');
}

QJsonValue read_mapping_file(const QString &path) { return read_json(path, QStringLiteral("DGR mapping")); }

} // namespace eklo::book::dgr
