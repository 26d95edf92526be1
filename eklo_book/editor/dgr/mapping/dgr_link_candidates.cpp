/*
 * Builds the ranked list of DGR files for the next link and traces files back to where they came
 * from. candidates gathers keys from the sequence, compares them by origin with what is linked
 * and, with Done included, by content digest too, then hands the list to prioritize. Origins come
 * from source_origin, which climbs from manifest to manifest through a process-wide, mutex-guarded
 * store. A CandidateCache given by the caller carries digests, origins, paths and parsed names
 * from call to call; without one they are worked out afresh. Ranking compares origin names, not
 * working names, with a single anchor.
 */
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <list>
#include <mutex>
#include <set>

namespace eklo::book::dgr {

namespace {

// Also bounds a chain that never repeats a path: after 16 manifests the path reached so far is the
// answer.
constexpr int MAX_MANIFESTS = 16;
constexpr std::size_t MANIFEST_CACHE = 64;

// An empty object records a manifest that could not be read as one. That outcome is kept as well,
// so such a file is not parsed again until its time or size changes.
struct ParsedManifest {
    QString path;
    qint64 mtime = 0, size = 0;
    std::optional<QJsonObject> object;
};

// Parsed manifests by path, time and size, the newest use first; shared by every sequence.
std::optional<QJsonObject> manifest_at(const QString &path) {
    static std::mutex lock;
    static std::list<ParsedManifest> cache;
    const auto status = file_status(path);
    if (!status) return std::nullopt;
    // Held during parsing too, so two threads asking for the same new manifest do not both read
    // it.
    std::lock_guard guard(lock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->path == path && it->mtime == status->mtime_ns && it->size == status->size) {
            // splice moves the node to the front without copying it; the list stays in order of
            // use, and pop_back drops the entry unused longest.
            cache.splice(cache.begin(), cache, it);
            return cache.front().object;
        }
    // At this point the path is either new or stored under another time or size; dropping the old
    // entry keeps one per path.
    cache.remove_if([&](const ParsedManifest &m) { return m.path == path; });
    // The status was taken before this read, so a file rewritten in between is stored under its
    // earlier stamp, which the next lookup no longer matches.
    cache.push_front({path, status->mtime_ns, status->size, try_read_object(path)});
    while (cache.size() > MANIFEST_CACHE) cache.pop_back();
    return cache.front().object;
}

// Cuts the last extension only and folds case: "Fig.2-A.DGR" gives "fig.2-a".
QString stem(const QString &name) { return QFileInfo(name).completeBaseName().toCaseFolded(); }

} // namespace

QString source_origin(const QString &path) {
    QString current = resolved_path(path);
    std::set<QString> seen;
    for (int i = 0; i < MAX_MANIFESTS; ++i) {
        const QFileInfo info(current);
        const QString folder = info.absolutePath();
        // insert runs only when the folder is "working" and reports false for a path met before,
        // which stops a circle at its first repeat.
        if (QFileInfo(folder).fileName() != QLatin1String("working") || !seen.insert(current).second) break;
        const auto manifest = manifest_at(QDir(QFileInfo(folder).absolutePath()).filePath("manifest.json"));
        if (!manifest) break;
        const QJsonObject names = manifest->value(QLatin1String("names")).toObject();
        QString key;
        // names maps keys to working file names, so finding the key for a file name takes a scan;
        // the first match ends it.
        for (auto it = names.begin(); it != names.end(); ++it)
            if (it.value().toString() == info.fileName()) {
                key = it.key();
                break;
            }
        if (key.isEmpty()) break;
        const QJsonObject reused = manifest->value(QLatin1String("reused")).toObject();
        // An extra copy goes back to the path it was made from, which may itself lie in another
        // run's working folder; the next round finds out.
        const QString next = reused.contains(key)
                                 ? reused.value(key).toString()
                                 : QDir(manifest->value(QLatin1String("original_folder")).toString()).filePath(key);
        current = resolved_path(next);
    }
    return current;
}

OriginSource origin_source(const WorkingSequence &sequence) { return {sequence.folder, sequence.reused}; }

// While time and size both match, the file is not hashed again. The status is read before hashing,
// so a file rewritten meanwhile keeps its earlier stamp here and is hashed again next time.
QString CandidateCache::digest(const QString &path) {
    const auto status = file_status(path);
    if (status) {
        const auto it = digests_.find(path);
        if (it != digests_.end() && std::get<0>(it->second) == status->mtime_ns &&
            std::get<1>(it->second) == status->size)
            return std::get<2>(it->second);
    }
    const QString value = dgr::digest(path);
    // Without a status there is nothing to check a stored digest against later, so it is returned
    // but not kept.
    if (status) digests_[path] = {status->mtime_ns, status->size, value};
    return value;
}

QString CandidateCache::origin(const OriginSource &source, const QString &key) {
    const QString start = source.reused.contains(key) ? source.reused.value(key) : QDir(source.folder).filePath(key);
    // start is part of the id, so a key that becomes an extra copy later gets an entry of its own.
    // Entries are not checked against the manifests again and last as long as the cache.
    const std::tuple<QString, QString, QString> id{source.folder, key, start};
    if (const auto it = origins_.find(id); it != origins_.end()) return it->second;
    return origins_[id] = source_origin(start);
}

QString original_path(const OriginSource &source, const QString &key_in, CandidateCache *cache) {
    QString key = key_in;
    // Only "Used/" is cut. A key such as "Done/x.dgr" stays whole because it is a real path below
    // the sequence's folder.
    if (key.startsWith(QLatin1String("Used/"))) key = key.mid(5);
    if (cache) return cache->origin(source, key);
    // Must choose the starting path by the same rule as CandidateCache::origin, or the answer
    // would depend on whether a cache was passed.
    return source_origin(source.reused.contains(key) ? source.reused.value(key) : QDir(source.folder).filePath(key));
}

QString original_name(const OriginSource &source, const QString &key, CandidateCache *cache) {
    return QFileInfo(original_path(source, key, cache)).fileName();
}

// Smaller sorts first; the natural order of the names decides only when all five numbers tie.
bool NamePriority::operator<(const NamePriority &o) const {
    const auto head = std::tie(other_series, unshared, no_distance, distance, backward);
    const auto other = std::tie(o.other_series, o.unshared, o.no_distance, o.distance, o.backward);
    if (head != other) return head < other;
    return editor::dgr_workflows::natural_less(natural, o.natural);
}

namespace {

CandidateCache::ParsedName parse_name(const QString &name) {
    // The lazy first group leaves the whole digit run to the second: "fig012" gives the prefix
    // "fig" and the number 12.
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\d+)$"));
    static const QRegularExpression separators(QStringLiteral("[-_\\s]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    CandidateCache::ParsedName p;
    const QString s = stem(name);
    const QRegularExpressionMatch m = trailing.match(s);
    if (m.hasMatch()) {
        p.numbered = true;
        p.prefix = m.captured(1);
        p.number = m.captured(2).toLongLong();
    }
    p.parts = s.split(separators);
    p.natural = editor::dgr_workflows::natural_key(name);
    return p;
}

// Against the anchor "ch2-14.dgr", "ch2-15.dgr" gets other_series 0, unshared -1 (the part "ch2"),
// distance 1 and backward 0. "ch2-13.dgr" differs in backward 1 and follows it; "ch3-14.dgr" has
// another prefix and comes after both.
NamePriority priority_of(const CandidateCache::ParsedName &a, const CandidateCache::ParsedName &b) {
    NamePriority p;
    p.other_series = a.numbered && b.numbered && a.prefix == b.prefix ? 0 : 1;
    int shared = 0;
    while (shared < a.parts.size() && shared < b.parts.size() && a.parts[shared] == b.parts[shared]) ++shared;
    // Negated so that more shared leading parts sort first.
    p.unshared = -shared;
    // If either name lacks a trailing number, no_distance keeps its default of 1 and the name
    // sorts behind numbered ones that tie on the earlier fields.
    if (a.numbered && b.numbered) {
        p.no_distance = 0;
        p.distance = std::abs(a.number - b.number);
        p.backward = a.number < b.number ? 1 : 0;
    }
    p.natural = a.natural;
    return p;
}

} // namespace

QString CandidateCache::path(const WorkingSequence &sequence, const QString &key) {
    // Names of the run are fixed once given; a key's file moves only between the working folder
    // and the reserve, which changes the name looked up here.
    QString name = sequence.names.value(key);
    QString folder = sequence.work;
    if (name.isEmpty()) {
        for (const ReserveEntry &e : sequence.excluded)
            if (e.original == key) {
                name = e.filename;
                folder = QDir(sequence.run).filePath(QStringLiteral("reserve"));
            }
    }
    if (name.isEmpty()) return sequence.path(key); // raises for an unknown key
    const std::pair<QString, QString> id{folder, name};
    if (const auto it = paths_.find(id); it != paths_.end()) return it->second;
    // The right side is evaluated first, so when sequence.path raises, no empty path is left in
    // the map.
    return paths_[id] = sequence.path(key);
}

// The reference stays valid while further names are added, since std::map does not move its nodes.
const CandidateCache::ParsedName &CandidateCache::parsed(const QString &name) {
    const auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    return names_.emplace(name, parse_name(name)).first->second;
}

NamePriority name_priority(const QString &name, const QString &anchor) {
    return priority_of(parse_name(name), parse_name(anchor));
}

CandidatePaths prioritize(const WorkingSequence &sequence, const CandidatePaths &paths, CandidateCache *cache) {
    const std::vector<Slot> &frames = sequence.context.frames;
    if (frames.empty() && sequence.confirmed.empty() && sequence.pending.isEmpty()) return paths;
    std::optional<Slot> reference;
    // A cursor outside the range takes the last frame as reference. With no frames there is no
    // reference, before stays empty and the first link is used.
    if (!frames.empty())
        reference = sequence.cursor >= 0 && std::size_t(sequence.cursor) < frames.size() ? frames[sequence.cursor]
                                                                                         : frames.back();
    std::optional<std::pair<Slot, QString>> before, first;
    // Keeps the greatest entry below the reference and the smallest of all. With the cursor on (5,
    // 2) and links at (4, 1), (5, 1) and (6, 1), before is the link at (5, 1) and first the one at
    // (4, 1).
    for (const auto &[key, at] : sequence.confirmed) {
        const std::pair<Slot, QString> entry{at, key};
        if (reference && at < *reference && (!before || *before < entry)) before = entry;
        if (!first || entry < *first) first = entry;
    }
    QString anchor;
    if (before) anchor = before->second;
    else if (first) anchor = first->second;
    else if (!sequence.pending.isEmpty()) anchor = sequence.pending.front();
    else return paths;
    const OriginSource source = origin_source(sequence);
    // Serves parsed names only; origins still go through the caller's pointer, which may be null.
    CandidateCache local;
    CandidateCache &names = cache ? *cache : local;
    const CandidateCache::ParsedName anchor_name = names.parsed(original_name(source, anchor, cache));
    std::vector<std::pair<NamePriority, std::size_t>> order;
    order.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        order.emplace_back(priority_of(names.parsed(original_name(source, paths[i].first, cache)), anchor_name), i);
    // Stable, so names of equal priority keep the order in which they were offered.
    std::stable_sort(order.begin(), order.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    CandidatePaths out;
    for (const auto &entry : order) out.push_back(paths[entry.second]);
    return out;
}

QString candidate_digest(const QString &path, CandidateCache *cache) {
    return cache ? cache->digest(path) : dgr::digest(path);
}

CandidatePaths candidates(const WorkingSequence &sequence, bool include_done, CandidateCache *cache) {
    const OriginSource source = origin_source(sequence);
    // 1.
    std::set<QString> linked;
    // Compared by origin, so a waiting file that descends from the same source as a linked one is
    // not offered, even under another key.
    for (const auto &entry : sequence.confirmed) linked.insert(original_path(source, entry.first, cache));
    CandidatePaths offered;
    const auto file_of = [&](const QString &key) { return cache ? cache->path(sequence, key) : sequence.path(key); };
    for (const QString &key : sequence.available())
        if (!linked.count(original_path(source, key, cache))) offered.emplace_back(key, file_of(key));
    // 2.
    if (!include_done) return prioritize(sequence, offered, cache);
    // 3.
    const QString done = QDir(sequence.folder).filePath(QStringLiteral("Done"));
    const QFileInfo done_info(done);
    if (done_info.isDir() && !done_info.isSymLink()) {
        // The walk follows no link, so every file it finds lies inside "Done"; links themselves
        // are left out below.
        QStringList files;
        QDirIterator it(done, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        // The iterator promises no order; sorting makes the offer, and the choice among equal
        // contents, repeatable.
        files.sort();
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (info.isSymLink() || !info.isFile()) continue;
            if (info.suffix().compare(QLatin1String("dgr"), Qt::CaseInsensitive) != 0) continue;
            offered.emplace_back(QStringLiteral("Done/") + QDir(done).relativeFilePath(file), file);
        }
    }
    for (const auto &entry : sequence.confirmed) {
        try {
            offered.emplace_back(QStringLiteral("Used/") + entry.first, file_of(entry.first));
        } catch (const std::exception &) {
            // a link kept from before the run has no file of the run
        }
    }
    // 4.
    std::set<QString> seen;
    CandidatePaths unique;
    for (const auto &[key, path] : offered) {
        QString content;
        try {
            content = candidate_digest(path, cache);
        } catch (const std::exception &) {
            unique.emplace_back(key, path); // unreadable: offered as it is
            continue;
        }
        // The first file with a given content stays, so an available key wins over "Done/", and
        // "Done/" over "Used/".
        if (seen.insert(content).second) unique.emplace_back(key, path);
    }
    // 5.
    return prioritize(sequence, unique, cache);
}

// A record with an error is left out even if it has a score. Scores a 80, b 91.5 and c 80 give b,
// a, c: the map yields keys in ascending order and the stable sort keeps that order for ties.
QStringList top_candidates(const QMap<QString, ScoreRecord> &results, int count) {
    QStringList keys;
    for (auto it = results.begin(); it != results.end(); ++it)
        if (it->score && !it->error) keys << it.key();
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const QString &a, const QString &b) { return *results[a].score > *results[b].score; });
    return keys.mid(0, count);
}

} // namespace eklo::book::dgr
