/*
 * Detects the point where a sequence slips by one frame, works out the shifted mapping, and
 * applies or undoes it on disk. Data runs from repair_context to confirmation_pairs, whose six
 * pairs are scored by the caller; choose_repair turns the scores into a kind and proposal turns
 * the kind into a new mapping. On disk, snapshot, apply_files and undo_files must run in that
 * order. They share the run's manifest.json, whose state goes from "prepared" to "applied" to
 * "undone", and apply and undo refuse a wrong state or a mapping that differs from the recorded
 * one.
 */
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <map>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

const QString REVIEW_FOLDER = QStringLiteral("_sequence_review");

QString name_of(const QString &path) { return QFileInfo(path).fileName(); }

// Yields nothing for an entry that is not a map, lacks a key or holds a value that does not
// convert to int, so such a file counts as unassigned. Numeric text converts too: "12" is read as
// 12.
std::optional<Slot> entry_slot(const QVariant &entry) {
    if (entry.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = entry.toMap();
    bool page_ok = false, position_ok = false;
    const int page = map.value(QStringLiteral("page")).toInt(&page_ok);
    const int position = map.value(QStringLiteral("position")).toInt(&position_ok);
    if (!map.contains(QStringLiteral("page")) || !map.contains(QStringLiteral("position")) || !page_ok || !position_ok)
        return std::nullopt;
    return Slot{page, position};
}

QVariantMap slot_entry(Slot s) { return {{QStringLiteral("page"), s.first}, {QStringLiteral("position"), s.second}}; }

// QFile::rename reports failure by its return value and does not overwrite an existing target, so
// a name conflict also ends in this OSError.
void move_file(const QString &from, const QString &to) {
    if (!QFile::rename(from, to)) throw core::OSError(QStringLiteral("Cannot move %1 to %2").arg(from, to));
}

QJsonObject as_json(const WorkflowMapping &mapping) { return QJsonObject::fromVariantMap(mapping); }

// The run folder, resolved, when it lies directly in the folder's review folder.
QString checked_run(const QString &folder, const QString &run) {
    // Both sides are resolved before the comparison, and only a direct child passes: for a run at
    // _sequence_review/a/b the parent is _sequence_review/a, which is refused.
    const QString review = resolved_path(QDir(resolved_path(folder)).filePath(REVIEW_FOLDER));
    const QString at = resolved_path(run);
    if (QFileInfo(at).absolutePath() != review || !QFileInfo(at).isDir())
        throw ValueError("Backup is outside the selected folder.");
    return at;
}

QJsonObject read_manifest(const QString &run) {
    const QJsonValue value = read_json(QDir(run).filePath(QStringLiteral("manifest.json")), QStringLiteral("Manifest"));
    if (!value.isObject()) throw ValueError(QStringLiteral("Manifest is not valid JSON: %1").arg(run));
    return value.toObject();
}

// A missing or unreadable file counts as a mismatch, so callers report their own "changed" error
// instead of a raw OSError.
bool same_digest(const QString &path, const QString &expected) {
    if (!QFileInfo(path).isFile()) return false;
    try {
        return digest(path) == expected;
    } catch (const core::OSError &) {
        return false;
    }
}

// Top-level keys are written in this order; any other key follows in the sorted order of
// QJsonObject.
const char *const MANIFEST_ORDER[] = {"state", "hashes", "before", "profile", "after", "excluded"};

// The hashes keep the order of the tail they were taken in (QJsonObject would sort them).
QStringList hash_order_on_disk(const QString &run) {
    // An empty result costs only the order: manifest_text still writes every hash, then sorted by
    // name.
    const auto existing = try_read_object(QDir(run).filePath(QStringLiteral("manifest.json")));
    if (!existing) return {};
    try {
        QFile file(QDir(run).filePath(QStringLiteral("manifest.json")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const core::OrderedJson ordered = core::parse_ordered_json(file.readAll());
        QStringList order;
        if (const core::OrderedJson *hashes = ordered.find(QStringLiteral("hashes")))
            for (const auto &member : hashes->members) order << member.first;
        return order;
    } catch (const core::Error &) {
        return {};
    }
}

QByteArray manifest_text(const QJsonObject &manifest, const QStringList &hash_order) {
    QStringList keys;
    for (const char *key : MANIFEST_ORDER)
        if (manifest.contains(QLatin1String(key))) keys << QLatin1String(key);
    for (auto it = manifest.begin(); it != manifest.end(); ++it)
        if (!keys.contains(it.key())) keys << it.key();
    QByteArray out = "{\n";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonValue value = manifest.value(keys[i]);
        QByteArray text;
        if (keys[i] == QLatin1String("hashes") && value.isObject()) {
            const QJsonObject hashes = value.toObject();
            OrderedMembers members;
            // Names from the given order come first, then hashes that order does not know. With
            // the order b, a and hashes for a, b and c, the file lists b, a, c.
            for (const QString &name : hash_order)
                if (hashes.contains(name)) members.emplace_back(name, hashes.value(name));
            for (auto it = hashes.begin(); it != hashes.end(); ++it)
                if (!hash_order.contains(it.key())) members.emplace_back(it.key(), it.value());
            text = ordered_json(members);
        } else {
            text = core::to_json_text(value, 2);
        }
        // The value was laid out as if it stood at the top level, so its inner lines move in by
        // two spaces. Line breaks inside JSON strings are escaped, so only layout breaks are
        // touched.
        text.replace("\n", "\n  ");
        out += "  " + core::to_json_text(QJsonValue(keys[i]), -1) + ": " + text;
        out += i + 1 < keys.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

void write_manifest(const QString &run, const QJsonObject &manifest, const QStringList &hash_order) {
    write_replacing(QDir(run).filePath(QStringLiteral("manifest.json")),
                    QDir(run).filePath(QStringLiteral("manifest.tmp")), manifest_text(manifest, hash_order));
}

} // namespace

RepairContext repair_context(const QStringList &sources, const std::vector<editor::BookTarget> &targets,
                             const WorkflowMapping &mapping, const QHash<QString, VisualResult> &results) {
    std::vector<editor::BookTarget> frames = targets;
    std::stable_sort(frames.begin(), frames.end(),
                     [](const editor::BookTarget &a, const editor::BookTarget &b) { return slot(a) < slot(b); });
    // Maps a slot to its place among the sorted frames; for a repeated slot emplace keeps the
    // first place.
    std::map<Slot, qsizetype> index;
    for (qsizetype i = 0; i < qsizetype(frames.size()); ++i) index.emplace(slot(frames[size_t(i)]), i);

    std::vector<std::pair<Slot, QString>> assigned;
    // Entries are looked up by source file name, so metadata keys and mapped files outside the
    // sources never enter the sequence.
    for (const QString &path : sources)
        if (const auto at = entry_slot(mapping.value(name_of(path)))) assigned.emplace_back(*at, path);
    std::stable_sort(assigned.begin(), assigned.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // After the sort, equal slots are neighbours, so comparing adjacent pairs finds every shared
    // frame.
    for (size_t i = 1; i < assigned.size(); ++i)
        if (assigned[i].first == assigned[i - 1].first)
            throw ValueError("Several DGR files share a PDF frame. Resolve these assignments first.");

    for (size_t k = 0; k < assigned.size(); ++k) {
        const auto &[at, path] = assigned[k];
        // A missing score or an error stops the search, because a poor match further on could then
        // not be shown to be the first one.
        const auto result = current_result(results, path, FrameEntry{at.first, at.second});
        if (!result || !result->score || result->error)
            throw ValueError("Check all preceding assignments first; unknown geometry is not a sequence error.");
        if (*result->score >= REPAIR_THRESHOLD) continue;
        const auto start = index.find(at);
        if (start == index.end()) throw ValueError("Assigned frame is outside the selected range.");
        RepairContext context;
        // From the poor match on, file and frame must advance together. If the poor match sits at
        // frame index 5, the next assigned file must be at index 6; a skipped frame would make a
        // shift by one wrong for the files behind it.
        for (size_t i = k; i < assigned.size(); ++i) {
            const size_t frame = size_t(start->second) + (i - k);
            if (frame >= frames.size() || slot(frames[frame]) != assigned[i].first)
                throw ValueError("This segment already contains gaps. Correct it in Visual mapping first.");
            context.tail << assigned[i].second;
        }
        // The tail is built from assigned files only, so an unmapped source would get no row in
        // the proposal.
        if (assigned.size() != size_t(sources.size()))
            throw ValueError("Assign or exclude unmapped DGR files before automatic sequence repair.");
        // The frames run to the end of the range, not just to the last assigned file, so a shift
        // to the right can use a free frame behind the tail.
        context.frames.assign(frames.begin() + start->second, frames.end());
        context.mapping = mapping;
        context.first = name_of(path);
        return context;
    }
    // Reached when every assigned file scores at or above the threshold, and also when no source
    // is assigned at all.
    throw ValueError("No current score below 85% in the selected range.");
}

ConfirmationPairs confirmation_pairs(const RepairContext &context) {
    if (context.tail.size() < 4 || context.frames.size() < 4)
        throw ValueError("At least four DGR files and four PDF frames are needed for three confirming comparisons.");
    ConfirmationPairs pairs;
    // "extra" tests the tail without its first file: files 1, 2, 3 on frames 0, 1, 2. "missing"
    // leaves the first frame empty: files 0, 1, 2 on frames 1, 2, 3. Index 3 is used on both
    // sides, hence the minimum of four.
    for (int i = 0; i < 3; ++i) pairs.extra.emplace_back(context.tail[i + 1], context.frames[size_t(i)]);
    for (int i = 0; i < 3; ++i) pairs.missing.emplace_back(context.tail[i], context.frames[size_t(i) + 1]);
    return pairs;
}

std::optional<QString> choose_repair(const RepairScores &scores) {
    // The size test matters because all_of is true for an empty list. It also guarantees that the
    // scores dereferenced below have values.
    const auto complete = [](const std::vector<std::optional<double>> &list) {
        return list.size() == 3 && std::all_of(list.begin(), list.end(), [](const auto &s) { return s.has_value(); });
    };
    if (!complete(scores.extra) || !complete(scores.missing)) return std::nullopt;
    const auto accepted = [](const std::vector<std::optional<double>> &list) {
        return std::all_of(list.begin(), list.end(), [](const auto &s) { return *s >= REPAIR_THRESHOLD; });
    };
    const bool extra = accepted(scores.extra), missing = accepted(scores.missing);
    // Both kinds confirmed is as undecided as neither. Extra scores of 90, 88, 85 against missing
    // scores of 40, 90, 91 give "extra", since the single 40 rules out the other kind.
    if (extra == missing) return std::nullopt;
    return extra ? QStringLiteral("extra") : QStringLiteral("missing");
}

// Builds the new mapping in memory only; no file is touched. For A, B, C on frames 0, 1, 2,
// "extra" drops A and puts B on 0 and C on 1, while "missing" puts A on 1, B on 2 and C on 3 if
// the range has that frame.
RepairChange proposal(const RepairContext &context, const QString &kind) {
    const bool extra = kind == QLatin1String("extra");
    if (!extra && kind != QLatin1String("missing")) throw ValueError("Unknown sequence repair.");
    RepairChange change;
    change.kind = kind;
    change.mapping = context.mapping;
    for (qsizetype i = 0; i < context.tail.size(); ++i) {
        RepairRow row;
        row.name = name_of(context.tail[i]);
        // take removes the old entry, so a file without a target frame ends up unmapped instead of
        // keeping its old place. Files before the tail keep their entries.
        row.before = change.mapping.take(row.name);
        const qsizetype target = extra ? i - 1 : i + 1;
        if (target >= 0 && target < qsizetype(context.frames.size())) {
            const QVariantMap entry = slot_entry(slot(context.frames[size_t(target)]));
            change.mapping.insert(row.name, entry);
            row.after = entry;
        }
        // This case must be tested first: the excluded file has target -1 and so no new entry
        // either, and would otherwise be labelled as needing a frame.
        if (extra && i == 0) row.action = QStringLiteral("Exclude extra DGR");
        else if (!row.after.isValid()) row.action = QStringLiteral("Needs frame");
        else row.action = extra ? QStringLiteral("Shift left") : QStringLiteral("Shift right");
        change.rows.push_back(row);
    }
    // Stays empty for "missing", which tells apply_files that there is no file to move.
    if (extra && !context.tail.isEmpty()) change.excluded = name_of(context.tail.first());
    return change;
}

void save_manifest(const QString &run, const QJsonObject &manifest) {
    // QJsonObject has lost the original order of the hashes, so it is read from the manifest on
    // disk before that file is replaced.
    write_manifest(run, manifest, hash_order_on_disk(run));
}

// Copies the tail and records its digests without changing the originals. The manifest is written
// last, once every copy has been verified.
QString snapshot(const QString &folder, const RepairContext &context, const QJsonObject &profile) {
    const QString root = resolved_path(folder);
    // apply_files and undo_files find files by bare name in the folder, so each tail path must be
    // exactly the file that its name gives there.
    for (const QString &path : context.tail)
        if (resolved_path(child(root, name_of(path))) != resolved_path(path))
            throw ValueError("Source folder changed.");
    const QString review = QDir(root).filePath(REVIEW_FOLDER);
    if (QFileInfo(review).isSymLink()) throw ValueError("Review folder must not be a symbolic link.");
    // The random part keeps two runs started within the same second apart.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('_') +
                         QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString run = QDir(review).filePath(name);
    if (QFileInfo::exists(run)) throw core::OSError(QStringLiteral("Run folder already exists: %1").arg(run));
    const QString sources = QDir(run).filePath(QStringLiteral("sources"));
    if (!QDir().mkpath(sources)) throw core::OSError(QStringLiteral("Cannot create %1").arg(sources));
    QJsonObject hashes;
    QStringList order;
    for (const QString &path : context.tail) {
        const QString copy = QDir(sources).filePath(name_of(path));
        copy_with_times(path, copy);
        const QString copied = digest(copy);
        // The source is hashed again after the copy, so the recorded digest holds for both the
        // backup and the original.
        if (copied != digest(path)) throw ValueError("Source changed while copying backup.");
        hashes.insert(name_of(path), copied);
        order << name_of(path);
    }
    QJsonObject manifest{
        {"state", "prepared"}, {"hashes", hashes}, {"before", as_json(context.mapping)}, {"profile", profile}};
    write_manifest(run, manifest, order);
    return run;
}

QJsonObject apply_files(const QString &folder, const QString &run_in, const RepairChange &change,
                        const WorkflowMapping &current_mapping) {
    const QString root = resolved_path(folder);
    const QString run = checked_run(root, run_in);
    QJsonObject manifest = read_manifest(run);
    // The caller's mapping must equal the one stored by snapshot; otherwise the proposal rests on
    // outdated assignments. A run that was already applied or undone fails on its state.
    if (manifest.value("state").toString() != QLatin1String("prepared") ||
        manifest.value("before").toObject() != as_json(current_mapping))
        throw ValueError("Mapping changed after analysis. Start a new repair.");
    // All recorded files are checked, not just the one to be excluded, because the shift relies on
    // the content of the whole tail.
    const QJsonObject hashes = manifest.value("hashes").toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it)
        if (!same_digest(child(root, it.key()), it.value().toString()))
            throw ValueError("DGR files changed after analysis.");
    QString moved_from, moved_to;
    if (!change.excluded.isEmpty()) {
        const QString source = child(root, change.excluded);
        const QString excluded = QDir(run).filePath(QStringLiteral("excluded"));
        if (!QDir().mkpath(excluded)) throw core::OSError(QStringLiteral("Cannot create %1").arg(excluded));
        moved_from = source;
        moved_to = QDir(excluded).filePath(change.excluded);
        // The move comes before the manifest update, so a failed move leaves the run on disk as
        // "prepared".
        move_file(moved_from, moved_to);
    }
    manifest.insert("state", "applied");
    manifest.insert("after", as_json(change.mapping));
    // Null stands for no excluded file; undo_files reads it back as an empty string.
    manifest.insert("excluded", change.excluded.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(change.excluded));
    try {
        save_manifest(run, manifest);
    } catch (...) {
        // A plain rename that does not throw, so the manifest error remains the one the caller
        // sees.
        if (!moved_to.isEmpty()) QFile::rename(moved_to, moved_from);
        throw;
    }
    return manifest;
}

// Moves the excluded file back and marks the run "undone". The mapping itself is not restored
// here: the earlier one is still under "before" in the returned manifest.
QJsonObject undo_files(const QString &folder, const QString &run_in, const WorkflowMapping &current_mapping) {
    const QString root = resolved_path(folder);
    const QString run = checked_run(root, run_in);
    QJsonObject manifest = read_manifest(run);
    if (manifest.value("state").toString() != QLatin1String("applied") ||
        manifest.value("after").toObject() != as_json(current_mapping))
        throw ValueError("Mapping changed since repair. Restore manually from the backup or undo later changes first.");
    const QString excluded_name = manifest.value("excluded").toString();
    const QString excluded_folder = QDir(run).filePath(QStringLiteral("excluded"));
    // The name comes from a file on disk and becomes part of a path, so it must not contain
    // folders that lead out of the run.
    if (!excluded_name.isEmpty() && !is_bare_name(excluded_name))
        throw ValueError("DGR files changed since repair; automatic undo stopped.");
    const QJsonObject hashes = manifest.value("hashes").toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it) {
        // The excluded file is expected in the run folder, all others still in the source folder.
        const bool moved = !excluded_name.isEmpty() && it.key() == excluded_name;
        const QString at = moved ? QDir(excluded_folder).filePath(it.key()) : child(root, it.key());
        if (!same_digest(at, it.value().toString()))
            throw ValueError("DGR files changed since repair; automatic undo stopped.");
    }
    QString back_from, back_to;
    if (!excluded_name.isEmpty()) {
        back_to = child(root, excluded_name);
        // exists() follows links and is false for a dangling one, so the link test is needed to
        // notice that the name is taken.
        if (QFileInfo::exists(back_to) || QFileInfo(back_to).isSymLink())
            throw ValueError("Cannot restore DGR: a file with that name already exists.");
        back_from = QDir(excluded_folder).filePath(excluded_name);
        move_file(back_from, back_to);
    }
    manifest.insert("state", "undone");
    try {
        save_manifest(run, manifest);
    } catch (...) {
        if (!back_to.isEmpty()) QFile::rename(back_to, back_from);
        throw;
    }
    return manifest;
}

} // namespace eklo::book::dgr
