/*
 * Prepares an automatic linking run when some frames already hold assignments or the files to
 * search lie in another folder. build_auto_link_run reads the skips of the last applied run, works
 * out which assignments are protected, narrows the chosen frames and hands the rest to
 * search_sequence. That function clears the assignments to be searched again, builds a
 * WorkingSequence over the free frames and copies each kept file into it as a link that is already
 * confirmed. Mappings are keyed by file name, while the decisions here are made on slots, the
 * pairs of page and position.
 */
#include "eklo_book/editor/dgr/mapping/dgr_auto_link_sources.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_search.h"
#include "eklo_book/editor/dgr/mapping/dgr_unassign.h"
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace eklo::book::dgr {

namespace wf = editor::dgr_workflows;
using core::ValueError;

namespace {

// Reads both written forms of a slot, {"page": 3, "position": 2} and [3, 2], because mappings use
// the first and the frame lists and history of a manifest use the second.
std::optional<Slot> entry_slot(const QJsonValue &value) {
    if (value.isObject()) {
        const QJsonValue page = value.toObject().value(QLatin1String("page"));
        const QJsonValue position = value.toObject().value(QLatin1String("position"));
        if (page.isDouble() && position.isDouble()) return Slot{page.toInt(), position.toInt()};
    }
    if (value.isArray() && value.toArray().size() == 2 && value.toArray().at(0).isDouble() &&
        value.toArray().at(1).isDouble())
        return Slot{value.toArray().at(0).toInt(), value.toArray().at(1).toInt()};
    return std::nullopt;
}

// Keys with a leading underscore do not name a DGR file, so the loops over a mapping pass them by.
bool special(const QString &key) { return key.startsWith(QLatin1Char('_')); }

// Numbers and booleans count as content here, even 0 and false.
bool empty_value(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined()) return true;
    if (v.isArray()) return v.toArray().isEmpty();
    if (v.isObject()) return v.toObject().isEmpty();
    if (v.isString()) return v.toString().isEmpty();
    return false;
}

// Only a JSON true counts; a missing key, a number or the text "true" reads as false.
bool flag(const QJsonObject &profile, const char *key) {
    const QJsonValue v = profile.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

} // namespace

std::set<Slot> protected_assignments(const QList<wf::WorkflowSource> &sources, const QJsonObject &mapping,
                                     const QJsonObject &profile, const QHash<QString, VisualResult> &results) {
    const QJsonValue saved = profile.value(QLatin1String("match_threshold"));
    // The default of 85 applies only when the key is missing. A saved value of another kind goes
    // to match_threshold as it is.
    const double threshold = match_threshold(saved.isUndefined() ? QVariant(85.0) : saved.toVariant());
    // Both flags are needed; with them every readable assignment is kept, whatever its score.
    const bool opened = flag(profile, "authoritative_map") && flag(profile, "saved_sequence");
    QStringList manual;
    for (const QJsonValue &v : profile.value(QLatin1String("manual_sources")).toArray())
        if (v.isString()) manual << v.toString();
    QHash<QString, QString> paths;
    // Keyed by bare file name like the mapping, so of two sources with the same name the later
    // path is used.
    for (const wf::WorkflowSource &s : sources) paths.insert(s.file_name(), s.path);
    std::set<Slot> out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (special(it.key())) continue;
        const auto at = entry_slot(it.value());
        if (!at) continue;
        bool keep = opened || manual.contains(it.key());
        if (!keep && paths.contains(it.key())) {
            const auto result = current_result(results, paths.value(it.key()), FrameEntry{at->first, at->second});
            // A score equal to the threshold is enough: 85.0 against 85 keeps the slot. A result
            // with an error or without a score does not.
            keep = result && !result->error && result->score && *result->score >= threshold;
        }
        if (keep) out.insert(*at);
    }
    return out;
}

WorkingSequence search_sequence(const QString &search_folder_in, const QString &mapping_folder_in,
                                const std::vector<Slot> &targets, const QJsonObject &mapping_in,
                                const QJsonObject &profile, bool restart,
                                const std::optional<std::set<Slot>> &protected_slots) {
    // 1.
    if (!QFileInfo(search_folder_in).isDir()) throw ValueError(QStringLiteral("Choose an existing DGR search folder."));
    const QString search_folder = resolved_path(search_folder_in);
    const QString mapping_folder = resolved_path(mapping_folder_in);
    // 2.
    for (auto it = mapping_in.begin(); it != mapping_in.end(); ++it)
        if (special(it.key()) && !empty_value(it.value()))
            throw ValueError(
                QStringLiteral("Resolve special initial-position/exclusion mappings before automatic linking."));
    // 3.
    QJsonObject mapping = mapping_in;
    // Only slots in this scope can lose their assignment below; those outside it stay whatever the
    // mode.
    const std::set<Slot> scope(targets.begin(), targets.end());
    if (restart) {
        // A restart clears the whole scope and disregards protected_slots.
        mapping = without_slots(mapping, scope);
    } else if (protected_slots) {
        std::set<Slot> cleared;
        // With a scope of (1,1), (1,2), (2,1) and (1,2) protected, the slots (1,1) and (2,1) are
        // cleared. Without a protected set nothing is cleared, and only frames that hold no file
        // are searched.
        for (const Slot &s : scope)
            if (!protected_slots->count(s)) cleared.insert(s);
        mapping = without_slots(mapping, cleared);
    }
    // 4.
    std::map<Slot, QString> kept;
    // Takes in assignments outside the scope too, so their files are also carried into the run.
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        if (!special(it.key()))
            if (const auto at = entry_slot(it.value())) kept[*at] = it.key();
    std::vector<Slot> free;
    for (const Slot &s : targets)
        if (!kept.count(s)) free.push_back(s);
    // Sorted because the branch without candidates uses this list directly as the run's frames,
    // and resume compares the saved frames with a sorted list.
    std::sort(free.begin(), free.end());
    if (free.empty()) throw ValueError(QStringLiteral("No unassigned frames in the selected scope."));
    // 5.
    std::vector<std::pair<Slot, QString>> retained; // slot, file
    std::set<QString> retained_origins;
    for (const auto &[at, name] : kept) {
        // A name with folder parts gets an empty path and is refused like a missing file. This
        // happens before the sequence is constructed, so a refusal leaves no run folder behind.
        const QString path = is_bare_name(name) ? source_path(mapping_folder, name) : QString();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw ValueError(QStringLiteral("Cannot preserve assignment: DGR source is missing: %1").arg(name));
        retained.emplace_back(at, path);
        // Remembered by origin, so that a file already carried along as a kept link is not offered
        // a second time as a candidate.
        retained_origins.insert(source_origin(path));
    }
    // 6.
    QList<wf::WorkflowSource> collected;
    try {
        collected = wf::collect_sources(search_folder, QStringLiteral(".*\\.[dD][gG][rR]")).sources;
    } catch (const core::Error &e) {
        // A folder without matching files is accepted if it has a "Done" subfolder; the run then
        // holds only the kept files. The case is recognised by the message text, so that text and
        // this test must change together.
        if (!e.message().contains(QLatin1String("No DGR files match")) ||
            !QFileInfo(QDir(search_folder).filePath(QStringLiteral("Done"))).isDir())
            throw;
    }
    // 7.
    std::vector<SequenceSource> sources;
    for (const wf::WorkflowSource &s : collected)
        if (!retained_origins.count(source_origin(s.path))) sources.push_back({s.path, std::nullopt});
    // 8.
    LinkingContext context;
    if (!sources.empty()) {
        // An empty mapping makes every file a candidate and starts the run at the first free
        // frame.
        context = linking_context(sources, free, {});
    } else {
        // linking_context throws when there are no sources, so the frames are set by hand.
        context.frames = free;
    }
    // Holds the mapping as it was before any clearing, and must be set before the constructor
    // writes it to the manifest.
    context.before = mapping_in;
    context.restart = restart;
    // 9.
    WorkingSequence sequence(search_folder, context, profile);
    // 10.
    for (const auto &[at, path] : retained) {
        const QString key = sequence.copy_reused(path);
        // copy_reused puts the new key at the head of pending. It has to leave that list when it
        // is confirmed, because resume refuses a key that stands in both.
        sequence.pending.removeAll(key);
        sequence.confirmed[key] = at;
    }
    // 11.
    sequence.persist(QStringLiteral("working"));
    return sequence;
}

std::set<Slot> saved_manual_skips(const QJsonObject &profile) {
    try {
        const QJsonValue run_value = profile.value(QLatin1String("auto_sequence_run"));
        if (!run_value.isString() || run_value.toString().isEmpty()) return {};
        const QString run = run_value.toString();
        const QJsonValue folder = profile.value(QLatin1String("folder"));
        // The skips count only while the settings still point at this run's working folder; after
        // a change of folder they belong to another set of files.
        if (!folder.isString() ||
            resolved_path(folder.toString()) != resolved_path(QDir(run).filePath(QStringLiteral("working"))))
            return {};
        const auto manifest = try_read_object(QDir(run).filePath(QStringLiteral("manifest.json")));
        if (!manifest || manifest->value(QLatin1String("state")).toString() != QLatin1String("applied")) return {};
        std::set<Slot> skips;
        const QJsonValue listed = manifest->value(QLatin1String("skipped_manual"));
        if (!listed.isArray()) return {};
        for (const QJsonValue &v : listed.toArray()) {
            const auto at = entry_slot(v);
            // One unreadable entry in this list discards all skips, while an unreadable frame in
            // the history below is only passed over.
            if (!at) return {};
            skips.insert(*at);
        }
        // Adds the gaps set by hand during the run. With a listed skip [3, 1] and a manual gap at
        // [4, 2] both are collected, and a link at page 4, position 2 then removes the second.
        for (const QJsonValue &row : manifest->value(QLatin1String("history")).toArray()) {
            const QJsonObject r = row.toObject();
            if (r.value(QLatin1String("action")).toString() != QLatin1String("gap") ||
                r.value(QLatin1String("manual")) != QJsonValue(true))
                continue;
            if (const auto at = entry_slot(r.value(QLatin1String("frame")))) skips.insert(*at);
        }
        const QJsonValue linked = manifest->value(QLatin1String("mapping"));
        if (!linked.isObject()) return {};
        const QJsonObject links = linked.toObject();
        for (auto it = links.begin(); it != links.end(); ++it)
            if (const auto at = entry_slot(it.value())) skips.erase(*at);
        return skips;
    } catch (const std::exception &) {
        // The skips are a convenience, so a damaged manifest must not stop a new run.
        return {};
    }
}

AutoLinkOutcome build_auto_link_run(const AutoLinkRequest &request) {
    AutoLinkOutcome out;
    // 7.
    std::set<Slot> skips = request.restart ? std::set<Slot>{} : saved_manual_skips(request.settings);
    // Choosing exactly one frame is a request to search it, so an earlier skip does not hold for
    // it.
    if (request.frames.size() == 1) skips.erase(request.frames.front());
    // 8.
    const std::set<Slot> kept = protected_assignments(request.sources, request.mapping, request.settings,
                                                      request.results);
    // Slots that have a file but no protection. They are searched again even if the book links
    // them already.
    std::set<Slot> proposed;
    for (auto it = request.mapping.begin(); it != request.mapping.end(); ++it)
        if (!special(it.key()))
            if (const auto at = entry_slot(it.value()); at && !kept.count(*at)) proposed.insert(*at);
    // 9.
    std::vector<Slot> frames = request.frames;
    if (!request.restart) {
        // Only the chosen frames shrink here; the kept slots still go to search_sequence, which
        // carries their files along.
        std::erase_if(frames, [&](const Slot &s) { return kept.count(s) > 0; });
        if (frames.empty()) {
            out.message = QStringLiteral("No unassigned frames in the selected scope.");
            return out;
        }
    }
    // 10.
    std::vector<Slot> skipped_linked;
    if (!request.restart && !flag(request.settings, "recheck_linked") && request.linked_in_book) {
        std::vector<Slot> remaining;
        for (const Slot &s : frames) {
            // A frame linked in the book is left out only if the mapping proposes nothing
            // unprotected for it.
            if (request.linked_in_book(s) && !proposed.count(s)) skipped_linked.push_back(s);
            else remaining.push_back(s);
        }
        frames = remaining;
        if (frames.empty()) {
            out.message = QStringLiteral("All frames in this range are already linked in the book. Enable Recheck "
                                         "linked diagrams to check them again.");
            out.status_line = true;
            return out;
        }
    }
    // 11.
    out.run.emplace(search_sequence(request.search_folder, resolved_path(request.workflow_folder), frames,
                                    request.mapping, request.settings, request.restart, kept));
    // 12.
    out.run->context.skipped_manual.assign(skips.begin(), skips.end());
    // The constructor has already saved the manifest, so the two skip lists set here need the
    // second persist to survive a resume.
    out.run->context.skipped_linked = skipped_linked;
    out.run->persist(QStringLiteral("working"));
    return out;
}

} // namespace eklo::book::dgr
