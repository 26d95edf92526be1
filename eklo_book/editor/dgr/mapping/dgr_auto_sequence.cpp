/*
 * Links DGR files to book frames in order, on copies in a run folder, so that the source files
 * stay untouched while a run is worked on. start_context or linking_context fixes the frames, the
 * links already settled and the pending candidates; the WorkingSequence constructor copies the
 * files. For each frame the caller uses prepare_next_frame, gets a Decision from decide or from
 * the user, and passes it to step, which moves files, updates the lists and saves the manifest.
 * resume rebuilds a sequence from that manifest, and restore_profile undoes an applied run. Files
 * are tracked by a fixed key, since their working names may change.
 */
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"

#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <set>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

// A fresh UUID as 32 hex digits, used for file names and keys that must not clash with existing
// ones.
QString hex32() { return QUuid::createUuid().toString(QUuid::Id128); }

QJsonArray slot_pair(Slot s) { return QJsonArray{s.first, s.second}; }

QJsonObject slot_object(Slot s) {
    return QJsonObject{{QStringLiteral("page"), s.first}, {QStringLiteral("position"), s.second}};
}

// Accepts only the object form with whole numbers; a page of 2.5 or a missing position gives no
// slot.
std::optional<Slot> entry_slot(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const auto page = whole_number(value.toObject().value(QLatin1String("page")));
    const auto position = whole_number(value.toObject().value(QLatin1String("position")));
    if (!page || !position) return std::nullopt;
    return Slot{int(*page), int(*position)};
}

// False counts as empty, but a number does not, not even 0.
bool empty_value(const QJsonValue &v) {
    return v.isNull() || v.isUndefined() || (v.isObject() && v.toObject().isEmpty()) ||
           (v.isArray() && v.toArray().isEmpty()) || (v.isString() && v.toString().isEmpty()) ||
           (v.isBool() && !v.toBool());
}

// The mapping without special entries that hold nothing; two mappings that differ only there are equal.
QJsonObject comparable(const QJsonObject &mapping) {
    QJsonObject out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('_')) && empty_value(it.value())) continue;
        out.insert(it.key(), it.value());
    }
    return out;
}

// Sorted and free of duplicates, because the cursor and the gap queue are indexes into such a list
// and resume compares two of them element by element.
std::vector<Slot> sorted_slots(std::vector<Slot> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

QJsonArray slot_list(const std::vector<Slot> &list) {
    QJsonArray out;
    for (const Slot &s : list) out.append(slot_pair(s));
    return out;
}

// Takes pairs such as [3, 2] as well as objects. Items that read as neither are dropped, so the
// result can be shorter than the input.
std::vector<Slot> read_slot_list(const QJsonValue &value) {
    std::vector<Slot> out;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isArray() && item.toArray().size() == 2) {
            const auto p = whole_number(item.toArray().at(0));
            const auto q = whole_number(item.toArray().at(1));
            if (p && q) out.push_back({int(*p), int(*q)});
        } else if (const auto s = entry_slot(item)) {
            out.push_back(*s);
        }
    }
    return out;
}

// Padded to six digits, so that sorting by name equals sorting by number: 7 becomes
// "Seq-000007.DGR".
QString seq_name(int number) { return QStringLiteral("Seq-%1.DGR").arg(number, 6, 10, QLatin1Char('0')); }

QString repeat_name(const QString &filename, int n, const char *pattern) {
    const QFileInfo info(filename);
    // Only the last dot splits off the suffix: "a.b.dgr" with n = 2 and "__repeat_" becomes
    // "a.b__repeat_2.dgr".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return QStringLiteral("%1%2%3%4").arg(info.completeBaseName(), QLatin1String(pattern)).arg(n).arg(suffix);
}

QString fmt1(double v) { return QString::number(v, 'f', 1); }

Decision decision(const QString &action, const QString &name = {}, std::optional<double> score = {},
                  const QString &reason = {}) {
    Decision d;
    d.action = action;
    d.name = name;
    d.score = score;
    d.reason = reason;
    return d;
}

} // namespace

// ---- contexts and decisions ----

LinkingContext start_context(const std::vector<SequenceSource> &sources, const std::vector<Slot> &targets,
                             const QJsonObject &mapping, const QHash<QString, VisualResult> &results,
                             const std::vector<Slot> &gaps) {
    const std::vector<Slot> frames = sorted_slots(targets);
    if (frames.empty() || sources.empty()) throw ValueError("Analyze the selected range first.");
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('_')) && !empty_value(it.value()))
            throw ValueError("Resolve special initial-position/exclusion mappings before automatic repair.");
    }
    LinkingContext ctx;
    std::vector<std::pair<editor::SourceSortKey, QString>> order;
    for (const SequenceSource &s : sources) {
        // Keyed by bare file name, as mapping keys are. Of two sources with the same name the
        // later path is used, and the check on pending below lists the name once.
        ctx.paths.insert(file_name(s.path), s.path);
        order.push_back({editor::source_sort_key(std::nullopt, s.path), file_name(s.path)});
    }
    // Compares the sort key alone, so sources with equal keys stay in the order they were given.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::map<Slot, QString> owners;
    std::map<QString, Slot> assigned;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        // Entries for files that are not among the sources are left alone; they neither own a
        // frame nor become frozen.
        if (it.key().startsWith(QLatin1Char('_')) || !ctx.paths.contains(it.key())) continue;
        const auto s = entry_slot(it.value());
        if (!s) continue;
        // The walk below needs one owner per frame, so a frame shared by two files is refused
        // instead of picking one.
        if (owners.count(*s)) throw ValueError("Several DGR files share a frame; resolve them first.");
        owners[*s] = it.key();
        assigned[it.key()] = *s;
    }
    const std::set<Slot> gap_set(gaps.begin(), gaps.end());
    const std::set<Slot> in_range(frames.begin(), frames.end());
    std::map<QString, Slot> prefix;
    // Walks the frames until the first one without a current score of at least REVIEW_THRESHOLD.
    // If frames 0 and 1 pass and frame 2 has no file, start is 2 and the first two files are
    // frozen. Known gaps are passed over and do not end the walk.
    std::optional<int> start;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (gap_set.count(frames[i])) continue;
        const auto owner = owners.find(frames[i]);
        std::optional<VisualResult> result;
        if (owner != owners.end())
            result = current_result(results, ctx.paths.value(owner->second),
                                    FrameEntry{frames[i].first, frames[i].second});
        if (!result || !result->score || *result->score < REVIEW_THRESHOLD) {
            start = int(i);
            break;
        }
        prefix[owner->second] = frames[i];
        ctx.scores.insert(owner->second, *result->score);
    }
    if (!start) throw ValueError("All frames in this range are already confirmed.");
    for (const auto &[name, s] : assigned) {
        // Links outside the range are frozen, so their files are not offered as candidates. Links
        // inside the range but behind the start are not, so those files become pending again.
        if (!in_range.count(s)) ctx.frozen[name] = s;
    }
    for (const auto &[name, s] : prefix) ctx.frozen[name] = s;
    for (const auto &[key, name] : order) {
        // Follows the sorted order, which matters because decide reads the position in pending as
        // the expected sequence.
        if (!ctx.frozen.count(name) && !ctx.pending.contains(name)) ctx.pending << name;
    }
    ctx.frames = frames;
    ctx.start = *start;
    ctx.before = mapping;
    ctx.gaps = sorted_slots(gaps);
    return ctx;
}

LinkingContext linking_context(const std::vector<SequenceSource> &sources, const std::vector<Slot> &targets,
                               const QJsonObject &mapping) {
    const std::set<Slot> in_range(targets.begin(), targets.end());
    // Leaves out the entries whose slot lies in the range, so that start_context finds no owner
    // there and starts at frame 0. Special keys and unreadable entries stay in, so its check on
    // special mappings still applies.
    QJsonObject reduced;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const auto s = entry_slot(it.value());
        if (it.key().startsWith(QLatin1Char('_')) || !s || !in_range.count(*s)) reduced.insert(it.key(), it.value());
    }
    LinkingContext ctx = start_context(sources, targets, reduced, {}, {});
    // start_context stored the reduced mapping; the record of the state before the run must be the
    // full one.
    ctx.before = mapping;
    return ctx;
}

Decision decide(const QStringList &pending, const QMap<QString, ScoreRecord> &results, double threshold, double margin,
                const QStringList &reserve) {
    // Files set aside earlier compete as well, so one that was excluded too early can come back.
    const QStringList available = pending + reserve;
    const std::set<QString> wanted(available.begin(), available.end());
    std::set<QString> have;
    bool broken = false;
    for (auto it = results.begin(); it != results.end(); ++it) {
        have.insert(it.key());
        if (it->error || !it->score) broken = true;
    }
    // Scores must exist for exactly the candidates on offer. This also guards the lines below,
    // which dereference each score without a test. A review changes nothing, as step returns at
    // once on it.
    if (broken || have != wanted)
        return decision(QStringLiteral("review"), {}, {},
                        QStringLiteral("Incomplete comparison or unreadable candidate"));
    QStringList ranked = available;
    // A name listed twice would otherwise be its own runner-up with a difference of 0.
    ranked.removeDuplicates();
    // Equal scores keep the list order, so pending files come before reserved ones.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const QString &a, const QString &b) { return *results[a].score > *results[b].score; });
    if (ranked.isEmpty() || *results[ranked[0]].score < threshold)
        return decision(QStringLiteral("gap"), {}, {}, QStringLiteral("No matching DGR"));
    const double best = *results[ranked[0]].score;
    // Above 94 a lead of 2 points is enough. With a margin of 5, 96 against 93.5 is accepted
    // because 2.5 reaches 2, while 93 against 90.5 goes to review because 2.5 is less than 5.
    const double required = best > 94.0 ? std::min(margin, 2.0) : margin;
    if (ranked.size() >= 2) {
        const double second = *results[ranked[1]].score;
        if (best - second < required)
            return decision(
                QStringLiteral("review"), {}, {},
                QStringLiteral("Best candidates: %1% and %2%. Difference is less than %3 percentage points.")
                    .arg(fmt1(best), fmt1(second), QString::number(required)));
    }
    const QString name = ranked[0];
    // The best file is not pending, so it comes from the reserve and has to be moved back before
    // it can be matched.
    if (!pending.contains(name)) return decision(QStringLiteral("restore"), name, best);
    const qsizetype index = pending.indexOf(name);
    // At index 0 the file is next in line. At index 1 the file before it is taken as surplus and
    // set aside; farther back, the file is pulled to the front instead. The decision names the
    // winning file in each case, also for "exclude", where step moves away the head and not this
    // file.
    return decision(index == 0   ? QStringLiteral("match")
                    : index == 1 ? QStringLiteral("exclude")
                                 : QStringLiteral("insert"),
                    name, best);
}

// Offers only files scoring above 90, best first; exactly 90 is not enough. If none qualifies, the
// full list is returned in its own order, so the choice is empty only when nothing is available.
QStringList manual_candidates(const QStringList &available, const QMap<QString, ScoreRecord> &results) {
    QStringList strong;
    for (const QString &key : available) {
        const auto it = results.constFind(key);
        if (it != results.constEnd() && !it->error && it->score && *it->score > 90.0) strong << key;
    }
    std::stable_sort(strong.begin(), strong.end(),
                     [&](const QString &a, const QString &b) { return *results[a].score > *results[b].score; });
    return strong.isEmpty() ? available : strong;
}

// Follows a working name back through the manifests of earlier runs. If the folder is a run's
// "working" folder and its manifest maps "a.dgr" to "Seq-000003.DGR", the latter becomes "a.dgr",
// and the search goes on in that run's original folder. The last name found is returned when a
// step cannot be made.
QString original_name(const QString &folder_in, const QString &name_in) {
    // A run's folder may itself be the working folder of an earlier run: up to 16 manifests back,
    // never round a loop.
    QString folder = folder_in, name = name_in;
    std::set<std::pair<QString, QString>> seen;
    for (int level = 0; level < 16; ++level) {
        const QFileInfo info(folder);
        if (info.fileName() != QLatin1String("working") || !seen.insert({resolved_path(folder), name}).second) break;
        const auto manifest = try_read_object(QDir(info.absolutePath()).filePath(QStringLiteral("manifest.json")));
        if (!manifest) break;
        const QJsonObject names = manifest->value(QLatin1String("names")).toObject();
        QString key;
        for (auto it = names.begin(); it != names.end(); ++it) {
            // Keys starting with "Repeat-" are generated by copy_reused and are no file names, so
            // they cannot serve as an original name.
            if (it.value().toString() == name && !it.key().startsWith(QLatin1String("Repeat-")) &&
                is_bare_name(it.key())) {
                key = it.key();
                break;
            }
        }
        if (key.isEmpty()) break;
        name = key;
        folder = manifest->value(QLatin1String("original_folder")).toString();
    }
    return name;
}

// ---- the working sequence ----

bool WorkingSequence::default_rename(const QString &from, const QString &to) { return QFile::rename(from, to); }

void WorkingSequence::move(const QString &from, const QString &to) {
    // exists follows links and is false for a broken one, so links are tested separately; without
    // that the rename could replace one.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw core::FileExistsError(QStringLiteral("File already exists: %1").arg(to));
    if (!rename(from, to)) throw core::OSError(QStringLiteral("Cannot move %1 to %2").arg(from, to));
}

// Creates a run folder with "working" and "reserve" under _sequence_review and copies each source
// of the context into "working". The lists start from the context: frozen links count as confirmed
// and the cursor stands at its start frame. A throw partway leaves the folder created so far,
// without a manifest from this constructor.
WorkingSequence::WorkingSequence(const QString &folder_in, const LinkingContext &ctx, const QJsonObject &profile_in)
    : folder(resolved_path(folder_in)), context(ctx), pending(ctx.pending), confirmed(ctx.frozen), scores(ctx.scores),
      gaps(ctx.gaps), cursor(ctx.start), profile(profile_in) {
    const QString review = QDir(folder).filePath(QStringLiteral("_sequence_review"));
    if (QFileInfo(review).isSymLink()) throw ValueError("Review folder must not be a symbolic link.");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The time stamp has a resolution of one second; the eight hex digits tell apart runs started
    // within the same second.
    run = QDir(review).filePath(stamp + QLatin1Char('_') + hex32().left(8));
    work = QDir(run).filePath(QStringLiteral("working"));
    // The review folder may exist already, but mkdir fails for an existing run folder, so a run
    // cannot take over the files of another.
    if (!QDir().mkpath(review) || !QDir().mkdir(run))
        throw core::OSError(QStringLiteral("Cannot create the run folder %1").arg(run));
    if (!QDir().mkdir(work) || !QDir().mkdir(QDir(run).filePath(QStringLiteral("reserve"))))
        throw core::OSError(QStringLiteral("Cannot create the working copy in %1").arg(run));
    // With this set, renumber returns at once and the copies keep readable names. Only runs
    // resumed from a manifest without the flag use numbered names.
    preserve_names = true;
    std::vector<std::pair<editor::SourceSortKey, QString>> order;
    for (auto it = ctx.paths.begin(); it != ctx.paths.end(); ++it)
        order.push_back({editor::source_sort_key(std::nullopt, it.value()), it.key()});
    // The order decides who keeps the plain name when two files trace back to the same original:
    // the first keeps it, the second gets "__repeat_2".
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[sort_key, name] : order) {
        // The context knows files by bare name, so each must lie directly in the run's folder and
        // be the very file that was analysed.
        const QString source = child(folder, name);
        if (!QFileInfo(source).isFile() || resolved_path(source) != resolved_path(ctx.paths.value(name)))
            throw ValueError("DGR folder changed.");
        const QString target = named_path(original_name(folder, name));
        const QString before = digest(source);
        copy_with_times(source, target);
        // Compares the digest of the copy with that of the source taken beforehand, which catches
        // a source rewritten during the copy. The bad copy is removed before the throw.
        const QString after = digest(target);
        if (after != before) {
            QFile::remove(target);
            throw ValueError("DGR changed while creating working copy.");
        }
        // The key stays the same for the whole run while the file name stored under it may change.
        // The digest is stored by key too, so it survives renames and moves to the reserve.
        names.insert(name, file_name(target));
        hashes.insert(name, after);
    }
    // Saved before the first decision, so the run can be resumed even if nothing is linked yet.
    persist(QStringLiteral("working"));
}

QStringList WorkingSequence::available() const {
    // Pending first and then the reserve, the same order in which decide ranks equal scores.
    QStringList out = pending;
    for (const ReserveEntry &e : excluded) out << e.original;
    return out;
}

QString WorkingSequence::path(const QString &key) const {
    // Confirmed and pending files are both in names and lie in "working"; excluded ones are found
    // only in the reserve list.
    if (names.contains(key)) return child(work, names.value(key));
    for (const ReserveEntry &e : excluded) {
        if (e.original == key) return child(QDir(run).filePath(QStringLiteral("reserve")), e.filename);
    }
    throw core::KeyError(QStringLiteral("Unknown candidate: %1").arg(key));
}

QString WorkingSequence::named_path(const QString &filename) const {
    QString name = filename;
    // Each try starts from the original name, so suffixes do not pile up: if "a.dgr" is taken,
    // "a__repeat_2.dgr" and then "a__repeat_3.dgr" are tried. A broken link counts as taken.
    for (int n = 2; QFileInfo::exists(child(work, name)) || QFileInfo(child(work, name)).isSymLink(); ++n)
        name = repeat_name(filename, n, "__repeat_");
    return child(work, name);
}

// Confirmed files in frame order, followed by the pending ones. Both the numbering and the
// manifest's file_order are taken from this.
QStringList WorkingSequence::sequence_order() const {
    std::vector<std::pair<Slot, QString>> links;
    for (const auto &[key, s] : confirmed) links.push_back({s, key});
    std::stable_sort(links.begin(), links.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &[s, key] : links) out << key;
    for (const QString &key : pending) {
        if (!out.contains(key)) out << key;
    }
    return out;
}

void WorkingSequence::renumber() {
    if (preserve_names) return;
    QStringList keys;
    for (const QString &key : sequence_order()) {
        if (names.contains(key)) keys << key;
    }
    const QMap<QString, QString> previous = names;
    QStringList moved;
    try {
        // All files first move to temporary names and get their numbers in a second pass. When
        // Seq-000001 and Seq-000002 trade places, a direct rename would run into the other file.
        for (const QString &key : keys) {
            const QString temp = hex32() + QStringLiteral(".rename");
            move(child(work, names.value(key)), child(work, temp));
            names[key] = temp;
            moved << key;
        }
        for (int i = 0; i < keys.size(); ++i) {
            move(child(work, names.value(keys[i])), child(work, seq_name(i + 1)));
            names[keys[i]] = seq_name(i + 1);
        }
    } catch (...) {
        // Undoing takes two passes as well, because an old name may be held by another file that
        // has already been renumbered. The names are restored in memory before the exception goes
        // on, so the caller sees the previous numbering.
        QMap<QString, QString> parked;
        for (const QString &key : moved) {
            const QString now = child(work, names.value(key));
            if (!QFileInfo::exists(now)) continue;
            const QString temp = hex32() + QStringLiteral(".rollback");
            if (rename(now, child(work, temp))) parked.insert(key, temp);
        }
        for (auto it = parked.begin(); it != parked.end(); ++it)
            rename(child(work, it.value()), child(work, previous.value(it.key())));
        names = previous;
        throw;
    }
}

QString WorkingSequence::copy_reused(const QString &source) {
    // A random key lets the same source be copied several times within one run.
    const QString key = QStringLiteral("Repeat-%1.DGR").arg(hex32());
    QString target;
    if (preserve_names) {
        target = named_path(original_name(QFileInfo(source).absolutePath(), file_name(source)));
    } else {
        // Continues after the highest number at the end of a working name: "Seq-000012" leads to
        // 13. If that file exists on disk, a random name is used, and renumber below gives the
        // final one.
        int highest = 0;
        static const QRegularExpression tail(QStringLiteral("-(\\d+)$"));
        for (const QString &name : names) {
            const auto m = tail.match(QFileInfo(name).completeBaseName());
            if (m.hasMatch()) highest = std::max(highest, m.captured(1).toInt());
        }
        target = child(work, seq_name(highest + 1));
        if (QFileInfo::exists(target)) target = child(work, hex32() + QStringLiteral(".DGR"));
    }
    const QString before = digest(source);
    copy_with_times(source, target);
    const QString after = digest(target);
    if (after != before) {
        QFile::remove(target);
        throw ValueError("Repeated DGR changed during copying.");
    }
    names.insert(key, file_name(target));
    hashes.insert(key, after);
    // Marks the file as an extra copy with its source. restore_profile leaves such keys out of its
    // check on the original files.
    reused.insert(key, resolved_path(source));
    // At the head, so the copy is next in line and step accepts it as a match without an insert
    // first.
    pending.prepend(key);
    renumber();
    persist(QStringLiteral("working"));
    return key;
}

// Moves the reserved files back to "working" at the end of a run and appends them to pending,
// unlinked. Returns their new paths and saves the run as applied.
QStringList WorkingSequence::release_reserve() {
    // Checked before the first move, so that a changed file stops the call while the folders are
    // still as the manifest says.
    verify();
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    QStringList out;
    while (!excluded.empty()) {
        const ReserveEntry entry = excluded.front();
        const QString target = preserve_names ? named_path(entry.filename)
                                              : child(work, seq_name(int(names.size()) + 1));
        if (QFileInfo::exists(target)) throw ValueError("Working filename already exists.");
        move(child(reserve, entry.filename), target);
        names.insert(entry.original, file_name(target));
        pending << entry.original;
        // Removed only after the file is moved and named, so if a later move throws, the lists
        // still match the files.
        excluded.erase(excluded.begin());
        out << target;
    }
    persist(QStringLiteral("applied"));
    return out;
}

// Takes over an edited mapping whose keys are working file names. Files known only to the folder's
// records or to the reserve are brought in first; then links, scores, pending and gaps are rebuilt
// from the mapping.
void WorkingSequence::adopt_mapping(const QJsonObject &mapping_in) {
    std::map<QString, Slot> wanted;
    for (auto it = mapping_in.begin(); it != mapping_in.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('_'))) continue;
        const auto s = entry_slot(it.value());
        // The whole mapping is parsed before anything changes, so one bad entry leaves the run as
        // it was.
        if (!s) throw ValueError("Invalid mapping entry");
        wanted[it.key()] = *s;
    }
    verify();
    const std::vector<SelectedFile> registry = records(work);
    QStringList unknown;
    for (const auto &wanted_entry : wanted) {
        const QString &name = wanted_entry.first;
        // A name may belong to the run, to a file recorded in the working folder, or to the
        // reserve. Unknown names are collected, so the message lists them together.
        const bool known = std::find(names.begin(), names.end(), name) != names.end() ||
                           std::any_of(registry.begin(), registry.end(),
                                       [&](const SelectedFile &f) { return f.name == name; }) ||
                           std::any_of(excluded.begin(), excluded.end(),
                                       [&](const ReserveEntry &e) { return e.filename == name; });
        if (!known) unknown << name;
    }
    if (!unknown.isEmpty()) {
        unknown.sort();
        throw ValueError(QStringLiteral("Missing DGR source(s): ") + unknown.join(QStringLiteral(", ")));
    }
    const auto shared = [](const std::map<QString, Slot> &links) {
        std::set<Slot> seen;
        for (const auto &[name, s] : links) {
            if (!seen.insert(s).second) return true;
        }
        return false;
    };
    if (shared(wanted)) throw ValueError("Several sources share a PDF frame.");
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    // Looks up the key behind a working name by scanning names, which is stored the other way
    // round.
    const auto key_of = [&](const QString &name) -> std::optional<QString> {
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (it.value() == name) return it.key();
        }
        return std::nullopt;
    };
    for (const auto &wanted_entry : wanted) {
        const QString &name = wanted_entry.first;
        if (key_of(name)) continue;
        const auto r = std::find_if(excluded.begin(), excluded.end(),
                                    [&](const ReserveEntry &e) { return e.filename == name; });
        if (r != excluded.end()) {
            // The file returns under its reserved name, because the mapping refers to it by that
            // name; a renamed copy would no longer fit the entry.
            if (QFileInfo::exists(child(work, name)))
                throw ValueError(QStringLiteral("Reserved filename conflicts with a working file: ") + name);
            copy_with_times(child(reserve, name), child(work, name));
            QFile::remove(child(reserve, name));
            names.insert(r->original, name);
            pending << r->original;
            excluded.erase(r);
            continue;
        }
        const auto f = std::find_if(registry.begin(), registry.end(),
                                    [&](const SelectedFile &x) { return x.name == name; });
        if (f != registry.end()) {
            // A file added to the folder outside this sequence has no key yet, so its name serves
            // as one. It counts as reused, which keeps it out of the check on originals when the
            // run is undone.
            names.insert(name, name);
            hashes.insert(name, digest(child(work, name)));
            reused.insert(name, f->original);
            pending << name;
        }
    }
    std::map<QString, Slot> links;
    for (const auto &wanted_entry : wanted) {
        const QString &name = wanted_entry.first;
        const Slot &s = wanted_entry.second;
        const auto key = key_of(name);
        if (!key) throw ValueError("Mapping contains sources outside the repair working copy.");
        links[*key] = s;
    }
    if (shared(links)) throw ValueError("Several sources share a PDF frame.");
    // Repeated so that the files just brought in are checked too, before the old links are
    // replaced.
    verify();
    QMap<QString, double> kept;
    for (const auto &[key, s] : links) {
        const auto old = confirmed.find(key);
        // A score belongs to a file on a certain frame. A file moved to another slot loses its
        // score, and an unchanged link keeps it.
        if (old != confirmed.end() && old->second == s && scores.contains(key)) kept.insert(key, scores.value(key));
    }
    scores = kept;
    confirmed = links;
    std::vector<std::pair<QString, QString>> rest;
    for (auto it = names.begin(); it != names.end(); ++it) {
        // Files without a link become pending again, in the order of their working names.
        if (!links.count(it.key())) rest.push_back({it.value(), it.key()});
    }
    std::sort(rest.begin(), rest.end());
    pending.clear();
    for (const auto &[name, key] : rest) pending << key;
    std::set<Slot> linked;
    for (const auto &[key, s] : links) linked.insert(s);
    gaps.clear();
    // Only frames the run has already passed can be gaps. With the cursor at 3 and links on frames
    // 0 and 2, frame 1 becomes the one gap, while frames from 3 on are still open.
    for (int i = 0; i < cursor && i < int(context.frames.size()); ++i) {
        if (!linked.count(context.frames[size_t(i)])) gaps.push_back(context.frames[size_t(i)]);
    }
    persist(QStringLiteral("applied"));
}

void WorkingSequence::advance_frame() {
    if (gap_review) {
        // In the second pass the cursor jumps along the queued gaps. An empty queue sets it to the
        // number of frames, which means that the run is finished.
        cursor = gap_queue.isEmpty() ? int(context.frames.size()) : gap_queue.takeFirst();
    } else {
        ++cursor;
    }
}

// Call it before reading the cursor for the next decision. It steps over frames skipped by hand
// and, at the end of the range, starts one second pass over the gaps left. The run is finished
// when the cursor still equals the number of frames afterwards.
void WorkingSequence::prepare_next_frame() {
    const int n = int(context.frames.size());
    const std::set<Slot> skipped(context.skipped_manual.begin(), context.skipped_manual.end());
    const auto add_gap = [&](Slot s) {
        if (std::find(gaps.begin(), gaps.end(), s) == gaps.end()) gaps.push_back(s);
    };
    if (!gap_review) {
        while (cursor < n && skipped.count(context.frames[size_t(cursor)])) {
            // Recorded as a gap, so the frame still shows as unlinked, although nobody is asked
            // about it again.
            add_gap(context.frames[size_t(cursor)]);
            ++cursor;
        }
    }
    if (cursor < n || gap_review_done) return;
    // Set before it is known whether there is anything to review, so the second pass is considered
    // once and the run cannot circle over the same gaps.
    gap_review_done = true;
    std::set<Slot> manual = skipped;
    for (const QJsonValue &row : history) {
        const QJsonObject o = row.toObject();
        if (o.value(QLatin1String("action")).toString() == QLatin1String("gap") &&
            o.value(QLatin1String("manual")).toBool()) {
            // History rows store the frame as a pair such as [3, 2]; it is wrapped in a list so
            // that read_slot_list can read it.
            const auto frame = read_slot_list(QJsonArray{o.value(QLatin1String("frame"))});
            if (!frame.empty()) manual.insert(frame.front());
        }
    }
    std::set<Slot> linked;
    for (const auto &[key, s] : confirmed) linked.insert(s);
    const std::set<Slot> gap_set(gaps.begin(), gaps.end());
    gap_queue.clear();
    for (int i = 0; i < n; ++i) {
        const Slot s = context.frames[size_t(i)];
        // Left out are frames linked in the meantime and those skipped by hand. With gaps at
        // frames 2, 5 and 7 and a manual skip at 5, the queue is 2, 7.
        if (gap_set.count(s) && !linked.count(s) && !manual.count(s)) gap_queue << i;
    }
    // Without a candidate left the pass would have nothing to offer, so the cursor stays at the
    // end.
    if (!gap_queue.isEmpty() && !available().isEmpty()) {
        gap_review = true;
        cursor = gap_queue.takeFirst();
    }
}

// Opens all unlinked frames again, also those skipped by hand, and puts the cursor on the first.
// Returns false and changes nothing if each frame has a link.
bool WorkingSequence::reopen_unlinked_frames() {
    std::set<Slot> linked;
    for (const auto &[key, s] : confirmed) linked.insert(s);
    QList<int> open;
    for (int i = 0; i < int(context.frames.size()); ++i) {
        if (!linked.count(context.frames[size_t(i)])) open << i;
    }
    if (open.isEmpty()) return false;
    gaps.clear();
    for (int i : open) gaps.push_back(context.frames[size_t(i)]);
    gap_review = true;
    // Keeps prepare_next_frame from starting a further pass once these frames have been worked
    // through.
    gap_review_done = true;
    cursor = open.takeFirst();
    gap_queue = open;
    return true;
}

// Applies one decision to the frame at the cursor and saves the run. Only "match" and "gap" move
// on; "exclude", "insert" and "restore" rearrange the files and leave the same frame for the next
// decision. Taken by value, because the action may be changed below.
void WorkingSequence::step(Decision decision) {
    // Nothing has been decided, so neither the history nor the manifest changes.
    if (decision.action == QLatin1String("review")) return;
    static const QStringList actions{"match", "exclude", "insert", "restore", "gap"};
    if (!actions.contains(decision.action)) throw ValueError("Unknown repair action");
    if (cursor < 0 || cursor >= int(context.frames.size())) throw ValueError("The range has no frame left to link.");
    const Slot frame = context.frames[size_t(cursor)];
    // While gaps are filled, the head of pending is not set aside for standing before the better
    // file. It stays a candidate, and the better file is pulled to the front.
    if (gap_review && decision.action == QLatin1String("exclude")) decision.action = QStringLiteral("insert");
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    const QString &action = decision.action;
    QJsonValue original = decision.name.isEmpty() ? QJsonValue() : QJsonValue(decision.name);
    if (action == QLatin1String("exclude")) {
        if (pending.isEmpty()) throw ValueError("Candidate order changed.");
        // Moves the head of pending and not the file named in the decision, which then becomes the
        // new head. With pending a, b and b the best, a goes to the reserve and the next decision
        // can match b.
        const QString head = pending.front();
        const QString filename = names.value(head);
        move(child(work, filename), child(reserve, filename));
        excluded.push_back({head, filename});
        // Leaves names because that map covers only "working"; the digest stays, so verify can
        // still check the reserved file.
        names.remove(head);
        pending.removeFirst();
    } else if (action == QLatin1String("insert")) {
        if (!pending.contains(decision.name)) throw ValueError("Candidate order changed.");
        pending.removeAll(decision.name);
        pending.prepend(decision.name);
    } else if (action == QLatin1String("restore")) {
        const auto r = std::find_if(excluded.begin(), excluded.end(),
                                    [&](const ReserveEntry &e) { return e.original == decision.name; });
        if (r == excluded.end()) throw ValueError("Candidate order changed.");
        // Another file may have taken the old name since, so a free one is sought. In a numbered
        // run the random name lasts only until renumber below.
        const QString target = preserve_names ? named_path(r->filename) : child(work, hex32() + QStringLiteral(".DGR"));
        move(child(reserve, r->filename), target);
        names.insert(r->original, file_name(target));
        pending.prepend(r->original);
        excluded.erase(r);
    } else if (action == QLatin1String("match")) {
        // Only the head can be matched. A file from farther back or from the reserve needs its
        // "insert" or "restore" step first, which keeps the file order in line with the frames.
        if (pending.isEmpty() || pending.front() != decision.name) throw ValueError("Candidate order changed.");
        pending.removeFirst();
        confirmed[decision.name] = frame;
        if (decision.score) scores.insert(decision.name, *decision.score);
        // In the second pass the frame was listed as a gap; now that it has a link it must leave
        // the list.
        gaps.erase(std::remove(gaps.begin(), gaps.end(), frame), gaps.end());
        // In the first pass the head simply takes the next frame and the order stays. A file
        // linked to an earlier gap moves forward in the sequence, so the numbers have to follow.
        if (gap_review) renumber();
        advance_frame();
    } else if (action == QLatin1String("gap")) {
        // A frame that stays empty in the second pass is already listed and must not be listed
        // twice.
        if (std::find(gaps.begin(), gaps.end(), frame) == gaps.end()) gaps.push_back(frame);
        advance_frame();
    } else {
        throw ValueError("Unknown repair action");
    }
    // The extra members go in first, so a member of the same name set below replaces them.
    QJsonObject row = decision.extra;
    row.insert(QStringLiteral("frame"), slot_pair(frame));
    row.insert(QStringLiteral("original"), original);
    row.insert(QStringLiteral("action"), action);
    if (decision.score) row.insert(QStringLiteral("score"), *decision.score);
    if (!decision.reason.isEmpty()) row.insert(QStringLiteral("reason"), decision.reason);
    if (decision.manual) row.insert(QStringLiteral("manual"), true);
    history.append(row);
    // These three change which files are in "working" or their order, and the new names must be in
    // place before the manifest is written.
    if (action == QLatin1String("exclude") || action == QLatin1String("insert") || action == QLatin1String("restore"))
        renumber();
    persist(QStringLiteral("working"));
}

QJsonObject WorkingSequence::mapping() const {
    QJsonObject out;
    // Keyed by working file name, while confirmed uses the fixed key. A renumbering therefore
    // changes this mapping although the links stay the same.
    for (const auto &[key, s] : confirmed) {
        if (names.contains(key)) out.insert(names.value(key), slot_object(s));
    }
    return out;
}

// Writes the whole state on each call; resume and restore_profile rely on this file alone for the
// lists. A new field that has to survive a resume must be added here and read there.
void WorkingSequence::persist(const QString &state) {
    QJsonArray file_order;
    for (const QString &key : sequence_order()) {
        if (names.contains(key)) file_order.append(names.value(key));
    }
    const auto to_object = [](const QMap<QString, QString> &map) {
        QJsonObject o;
        for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), it.value());
        return o;
    };
    QJsonObject score_map;
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        // Scores are saved under working names, like the mapping. A score whose file is no longer
        // linked is left out.
        if (names.contains(it.key()) && confirmed.count(it.key())) score_map.insert(names.value(it.key()), it.value());
    }
    QJsonArray reserve;
    for (const ReserveEntry &e : excluded)
        reserve.append(QJsonObject{{QStringLiteral("original"), e.original}, {QStringLiteral("filename"), e.filename}});
    QJsonArray frames;
    for (const Slot &s : context.frames) frames.append(slot_object(s));
    QJsonArray queue;
    for (int i : gap_queue) queue.append(i);
    // An ordered list, so the members appear in the manifest in this order and not sorted by key.
    const OrderedMembers members{
        {QStringLiteral("version"), 2},
        {QStringLiteral("state"), state},
        {QStringLiteral("original_folder"), folder},
        {QStringLiteral("profile"), profile},
        {QStringLiteral("preserve_names"), preserve_names},
        {QStringLiteral("file_order"), file_order},
        {QStringLiteral("before"), context.before},
        {QStringLiteral("hashes"), to_object(hashes)},
        {QStringLiteral("names"), to_object(names)},
        {QStringLiteral("reused"), to_object(reused)},
        {QStringLiteral("mapping"), mapping()},
        {QStringLiteral("scores"), score_map},
        {QStringLiteral("pending"), QJsonArray::fromStringList(pending)},
        {QStringLiteral("excluded"), reserve},
        {QStringLiteral("gaps"), slot_list(gaps)},
        {QStringLiteral("cursor"), cursor},
        {QStringLiteral("gap_review"), gap_review},
        {QStringLiteral("gap_queue"), queue},
        {QStringLiteral("gap_review_done"), gap_review_done},
        {QStringLiteral("frames"), frames},
        {QStringLiteral("history"), history},
        {QStringLiteral("skipped_linked"), slot_list(context.skipped_linked)},
        {QStringLiteral("skipped_manual"), slot_list(context.skipped_manual)},
    };
    // Written through manifest.tmp in the same folder, so that the manifest itself is replaced as
    // a whole.
    write_replacing(QDir(run).filePath(QStringLiteral("manifest.json")),
                    QDir(run).filePath(QStringLiteral("manifest.tmp")), ordered_json(members) + '\n');
}

void WorkingSequence::verify() const {
    // A missing file, a symbolic link and a file that cannot be read all count as changed.
    const auto same = [](const QString &path, const QString &expected) {
        try {
            return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() && digest(path) == expected;
        } catch (const core::Error &) {
            return false;
        }
    };
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (!same(child(work, it.value()), hashes.value(it.key())))
            throw ValueError("Working DGR changed during repair.");
    }
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    // Reserved files are checked under their original key, since their names entry is gone while
    // they are set aside.
    for (const ReserveEntry &e : excluded) {
        if (!same(child(reserve, e.filename), hashes.value(e.original)))
            throw ValueError("Reserved DGR changed during repair.");
    }
}

UsedRun WorkingSequence::used_run() const {
    UsedRun out{run, folder, hashes, confirmed, {}, context.frames};
    for (auto it = reused.begin(); it != reused.end(); ++it) out.reused.insert(it.key());
    return out;
}

// A run stopped between a file move and the manifest write leaves files where the manifest does
// not expect them, all inside the run folder. Each file is found again by its digest and put back
// where the manifest says, through a temporary name so that swapped names cannot collide.
void WorkingSequence::reconcile() {
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    struct Place {
        QString key, folder, name;
    };
    // The places according to the manifest: confirmed and pending files in "working", excluded
    // ones in "reserve".
    std::vector<Place> expected;
    for (auto it = names.begin(); it != names.end(); ++it) expected.push_back({it.key(), work, it.value()});
    for (const ReserveEntry &e : excluded) expected.push_back({e.original, reserve, e.filename});
    const auto fits = [&](const Place &p) {
        const QString path = QDir(p.folder).filePath(p.name);
        try {
            return QFileInfo(path).isFile() && digest(path) == hashes.value(p.key);
        } catch (const core::Error &) {
            return false;
        }
    };
    std::vector<Place> misplaced;
    std::set<QString> claimed;
    for (const Place &p : expected) {
        if (fits(p)) {
            // A file that already fits its place is out of bounds for the search below, so
            // repairing one place cannot empty another.
            claimed.insert(QDir(p.folder).filePath(p.name));
        } else {
            misplaced.push_back(p);
        }
    }
    if (misplaced.empty()) return;
    std::vector<std::pair<QString, QString>> spare; // path, digest of files no place claims
    // Both folders are searched, because a run may have stopped halfway through a move between
    // them or while files had temporary names.
    for (const QString &dir : {work, reserve}) {
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isSymLink() || claimed.count(info.filePath())) continue;
            try {
                spare.push_back({info.filePath(), digest(info.filePath())});
            } catch (const core::Error &) {
            }
        }
    }
    std::vector<std::pair<QString, Place>> parked;
    for (const Place &p : misplaced) {
        const auto it = std::find_if(spare.begin(), spare.end(),
                                     [&](const auto &s) { return s.second == hashes.value(p.key); });
        // With no file of that content left, the place stays empty, and the verify that follows in
        // resume reports it.
        if (it == spare.end()) continue;
        const QString temp = QDir(p.folder).filePath(hex32() + QStringLiteral(".resume"));
        if (rename(it->first, temp)) parked.push_back({temp, p});
        // Each file is used once. Two places with the same digest need two files, and which one
        // goes where makes no difference, as the bytes are equal.
        spare.erase(it);
    }
    for (const auto &[temp, p] : parked) {
        const QString target = QDir(p.folder).filePath(p.name);
        // An occupied target is not overwritten; the file then stays under its temporary name.
        if (!QFileInfo::exists(target)) rename(temp, target);
    }
}

WorkingSequence WorkingSequence::resume(const QString &run_in, const std::vector<Slot> &targets,
                                        const QJsonObject &mapping_in) {
    const QString manifest_path = QDir(run_in).filePath(QStringLiteral("manifest.json"));
    const QJsonValue value = read_json(manifest_path, QStringLiteral("Run manifest"));
    const QJsonObject m = value.toObject();
    const QString state = m.value(QLatin1String("state")).toString();
    // Refuses a manifest of another version or state before any of its lists is read.
    if (!value.isObject() || whole_number(m.value(QLatin1String("version"))) != 2 ||
        !QStringList{"applied", "ready", "working"}.contains(state))
        throw ValueError("Save the repair session before resuming it.");
    const QString original = m.value(QLatin1String("original_folder")).toString();
    // The run must lie directly in _sequence_review of the folder it names, so a run copied or
    // moved elsewhere is refused.
    if (original.isEmpty() || resolved_path(QFileInfo(resolved_path(run_in)).absolutePath()) !=
                                  resolved_path(QDir(original).filePath(QStringLiteral("_sequence_review"))))
        throw ValueError("Unexpected repair location.");
    // Special entries that hold nothing are left out of the comparison. Any other difference means
    // that the links were edited outside this run.
    if (comparable(mapping_in) != comparable(m.value(QLatin1String("mapping")).toObject()))
        throw ValueError("Assignments changed since this repair was saved.");
    // The cursor and the gap queue are indexes into the frame list, so the range must give exactly
    // the saved frames; the order of the targets passed in does not matter.
    const std::vector<Slot> frames = sorted_slots(targets);
    std::vector<Slot> saved;
    for (const QJsonValue &f : m.value(QLatin1String("frames")).toArray()) {
        const auto s = entry_slot(f);
        if (!s) throw ValueError("Select the same PDF range as the saved repair session.");
        saved.push_back(*s);
    }
    if (frames != saved) throw ValueError("Select the same PDF range as the saved repair session.");
    const auto cursor_value = whole_number(m.value(QLatin1String("cursor")));
    // A cursor equal to the number of frames is valid and stands for a finished run.
    if (!cursor_value || *cursor_value < 0 || *cursor_value > qint64(frames.size()))
        throw ValueError("Invalid saved repair cursor.");

    // Built empty and filled from the manifest. The other constructor would create a new run
    // folder and copy the files again.
    WorkingSequence seq;
    seq.run = resolved_path(run_in);
    seq.folder = resolved_path(original);
    seq.work = QDir(seq.run).filePath(QStringLiteral("working"));
    seq.cursor = int(*cursor_value);
    const auto read_map = [&](const char *key) {
        QMap<QString, QString> out;
        const QJsonObject o = m.value(QLatin1String(key)).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toString());
        return out;
    };
    seq.names = read_map("names");
    seq.hashes = read_map("hashes");
    seq.reused = read_map("reused");
    // A manifest without this flag is taken as a run with numbered names.
    seq.preserve_names = m.value(QLatin1String("preserve_names")).toBool(false);
    for (const QJsonValue &p : m.value(QLatin1String("pending")).toArray()) seq.pending << p.toString();
    for (const QJsonValue &e : m.value(QLatin1String("excluded")).toArray())
        seq.excluded.push_back({e.toObject().value(QLatin1String("original")).toString(),
                                e.toObject().value(QLatin1String("filename")).toString()});
    seq.gaps = read_slot_list(m.value(QLatin1String("gaps")));
    seq.history = m.value(QLatin1String("history")).toArray();
    seq.profile = m.value(QLatin1String("profile")).toObject();
    seq.gap_review = m.value(QLatin1String("gap_review")).toBool(false);
    for (const QJsonValue &q : m.value(QLatin1String("gap_queue")).toArray()) {
        const auto i = whole_number(q);
        if (!i || *i < 0 || *i >= qint64(frames.size())) throw ValueError("Invalid saved repair cursor.");
        seq.gap_queue << int(*i);
    }
    seq.gap_review_done = m.value(QLatin1String("gap_review_done")).toBool(false);

    QMap<QString, QString> key_of;
    for (auto it = seq.names.begin(); it != seq.names.end(); ++it) {
        // Working names are joined to folder paths and looked up backwards, so each must be a bare
        // file name and occur once.
        if (key_of.contains(it.value()) || !is_bare_name(it.value()))
            throw ValueError("Invalid saved working filenames.");
        key_of.insert(it.value(), it.key());
    }
    const QJsonObject links = m.value(QLatin1String("mapping")).toObject();
    const QJsonObject saved_scores = m.value(QLatin1String("scores")).toObject();
    for (auto it = links.begin(); it != links.end(); ++it) {
        const auto s = entry_slot(it.value());
        if (!key_of.contains(it.key()) || !s) throw ValueError("Invalid saved candidate sequence.");
        // The manifest stores links by working name; they are turned back into the fixed keys used
        // in memory.
        seq.confirmed[key_of.value(it.key())] = *s;
        if (saved_scores.contains(it.key()))
            seq.scores.insert(key_of.value(it.key()), saved_scores.value(it.key()).toDouble());
    }
    QStringList all;
    for (const auto &[key, s] : seq.confirmed) all << key;
    all << seq.pending;
    for (const ReserveEntry &e : seq.excluded) {
        if (!is_bare_name(e.filename)) throw ValueError("Invalid saved candidate sequence.");
        all << e.original;
    }
    const std::set<QString> distinct(all.begin(), all.end());
    const QStringList hash_keys = seq.hashes.keys();
    // Each key must be confirmed, pending or excluded, in exactly one of them, and together they
    // must match the keys with a digest. With digests for a, b and c, a confirmed and b pending, c
    // has to be excluded.
    if (distinct.size() != size_t(all.size()) || distinct != std::set<QString>(hash_keys.begin(), hash_keys.end()))
        throw ValueError("Invalid saved candidate sequence.");
    std::set<QString> linked_or_pending;
    for (const auto &[key, s] : seq.confirmed) linked_or_pending.insert(key);
    linked_or_pending.insert(seq.pending.begin(), seq.pending.end());
    const QStringList name_keys = seq.names.keys();
    // Only files in "working" have a names entry, so its keys must be the confirmed and pending
    // ones without the excluded.
    if (std::set<QString>(name_keys.begin(), name_keys.end()) != linked_or_pending)
        throw ValueError("Invalid saved working filenames.");

    seq.context.frames = frames;
    seq.context.before = mapping_in;
    seq.context.start = seq.cursor;
    seq.context.skipped_linked = read_slot_list(m.value(QLatin1String("skipped_linked")));
    seq.context.skipped_manual = read_slot_list(m.value(QLatin1String("skipped_manual")));
    // Moves files, so it runs only after the manifest has passed the checks above. It must come
    // before verify, which would refuse a run that was stopped during a rename.
    seq.reconcile();
    seq.verify();
    return seq;
}

// Undoes an applied run: checks that neither the mapping nor the original files have changed
// since, puts the used files back through restore_used, and returns the profile saved with the
// run.
QJsonObject restore_profile(const QString &run, const QJsonObject &mapping) {
    const QJsonValue value = read_json(QDir(run).filePath(QStringLiteral("manifest.json")),
                                       QStringLiteral("Run manifest"));
    const QJsonObject m = value.toObject();
    if (!value.isObject() || whole_number(m.value(QLatin1String("version"))) != 2 ||
        m.value(QLatin1String("state")).toString() != QLatin1String("applied") ||
        comparable(mapping) != comparable(m.value(QLatin1String("mapping")).toObject()))
        throw ValueError("Assignments changed after repair. Undo later edits first.");
    const QString original = m.value(QLatin1String("original_folder")).toString();
    if (original.isEmpty() || resolved_path(QFileInfo(resolved_path(run)).absolutePath()) !=
                                  resolved_path(QDir(original).filePath(QStringLiteral("_sequence_review"))))
        throw ValueError("Unexpected repair backup location.");
    QMap<QString, QString> hashes;
    const QJsonObject h = m.value(QLatin1String("hashes")).toObject();
    for (auto it = h.begin(); it != h.end(); ++it) hashes.insert(it.key(), it.value().toString());
    const auto archived = original_paths(run, hashes);
    const QJsonObject reused = m.value(QLatin1String("reused")).toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it) {
        // Extra copies did not come from the original folder under this key, so there is nothing
        // to compare.
        if (reused.contains(it.key())) continue;
        // An original that was archived is looked for at its recorded place, any other in the
        // original folder under its key.
        QString path = archived && archived->contains(it.key()) ? archived->value(it.key()) : child(original, it.key());
        bool same = false;
        try {
            same = QFileInfo(path).isFile() && digest(path) == it.value();
        } catch (const core::Error &) {
        }
        if (!same) throw ValueError("Original files changed since repair; restore manually.");
    }
    // Comes after the loop, so that one changed original stops the undo before any file is put
    // back.
    restore_used(run);
    return m.value(QLatin1String("profile")).toObject();
}

} // namespace eklo::book::dgr
