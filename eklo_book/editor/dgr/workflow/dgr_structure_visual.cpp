/*
 * Matches DGR files to frames in three stages and hands back the outcome without changing the
 * caller's mapping, sources or settings. The first stage fixes the frames, the candidate files and
 * their digests; the frames are then scored into rows, the second stage turns those scores into
 * proposals, and the last builds the new mapping from them. The SectionSearch from the first stage
 * has to reach the last one unchanged, since its mapping and digests are what reveal a change in
 * between.
 */
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {
namespace {
bool is_dgr(const QString &name) { return name.endsWith(QStringLiteral(".dgr"), Qt::CaseInsensitive); }
} // namespace

SectionSearch prepare_section_search(const SectionSearchInput &input) {
    SectionSearch search;
    search.restart = input.restart;
    const QSet<Frame> assigned = assigned_slots(input.mapping);
    // A restart implies a recheck. An assigned and linked frame is skipped in a normal search, but
    // passes both tests on a restart; the setting alone readmits linked frames that have no
    // assignment.
    const bool recheck = input.restart || input.settings.value(QStringLiteral("recheck_linked")).toBool();
    for (const BookTarget &t : input.frames) {
        if (!input.restart && assigned.contains({t.page, t.position})) continue;
        if (!recheck && book_target_linked(t)) continue;
        search.frames.append(t);
    }
    if (search.frames.isEmpty()) throw core::ValueError(QStringLiteral("No unassigned frames in this scope."));
    for (const BookTarget &t : search.frames) search.scope.insert({t.page, t.position});
    search.mapping = input.mapping;

    QMap<QString, QString> by_name;
    // The mapping is keyed by file name without a folder, so a name can stand for one path. Among
    // the sources the first path of a name wins.
    for (const WorkflowSource &s : input.sources) {
        if (by_name.contains(s.file_name())) continue;
        by_name.insert(s.file_name(), s.path);
        search.candidates.emplace_back(s.file_name(), s.path);
    }
    if (!input.search_folder.isEmpty()) {
        // Lists the folder itself, not its subfolders. Sorting by name makes the candidate order
        // independent of the file system.
        QStringList names = QDir(input.search_folder).entryList(QDir::Files);
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            if (!is_dgr(name)) continue;
            const QString path = QDir(input.search_folder).filePath(name);
            if (by_name.contains(name)) {
                // The same file reached by two spellings of its path is no conflict and is passed
                // over; two different files of one name stop the search. This runs before the
                // exclusions, so an excluded name can still raise the error.
                if (dgr::resolved_path(by_name.value(name)) != dgr::resolved_path(path))
                    throw core::ValueError(QStringLiteral("Duplicate filename in different folders: %1").arg(name));
                continue;
            }
            by_name.insert(name, path);
            search.candidates.emplace_back(name, path);
        }
    }
    QSet<QString> excluded;
    for (const QVariant &name : input.mapping.value(QStringLiteral("_excluded")).toList()) excluded << name.toString();
    // A file assigned to a frame outside the scope is left out, so the search cannot take it from
    // there. On a restart, a file mapped to page 12, position 1 stays a candidate if that frame is
    // in scope.
    std::erase_if(search.candidates, [&](const std::pair<QString, QString> &c) {
        if (!is_dgr(c.first) || excluded.contains(c.first)) return true;
        const auto frame = assignment(search.mapping, c.first);
        return frame && !search.scope.count(*frame);
    });
    if (search.candidates.empty()) throw core::ValueError(QStringLiteral("No available DGR candidates."));
    for (const auto &[name, path] : search.candidates) search.digests.insert(name, dgr::digest(path));
    return search;
}

// The strict comparison keeps the earlier of equal scores: 91, 95, 95 gives the second entry. A
// row without scores gives nothing.
std::optional<dgr::BatchScore> best_score(const SectionRow &row) {
    std::optional<dgr::BatchScore> best;
    for (const dgr::BatchScore &s : row.scores)
        if (!best || s.score > best->score) best = s;
    return best;
}

// Sorts copies of the scores, highest first with ties in their given order, so the rows keep their
// own order. The statuses are copied back by index, which needs the batch to stay parallel to the
// rows.
std::map<QString, Frame> resolve_section_rows(std::vector<SectionRow> &rows) {
    std::vector<dgr::BatchRow> batch;
    for (const SectionRow &r : rows) {
        dgr::BatchRow b;
        b.slot = r.slot;
        b.scores = r.scores;
        std::stable_sort(b.scores.begin(), b.scores.end(),
                         [](const dgr::BatchScore &a, const dgr::BatchScore &c) { return a.score > c.score; });
        if (!r.error.isEmpty()) b.error = r.error;
        batch.push_back(b);
    }
    std::map<QString, Frame> out;
    for (const auto &[name, slot] : dgr::resolve_matches(batch, 90.0)) out[name] = slot;
    for (size_t i = 0; i < rows.size(); ++i) rows[i].status = batch[i].status;
    return out;
}

AppliedSearch apply_section_proposals(const SectionSearch &search, const std::map<QString, Frame> &proposals,
                                      const std::vector<SectionRow> &rows, const SourceMapping &mapping,
                                      const QList<WorkflowSource> &sources, const QJsonObject &settings) {
    // 1.-2.
    if (mapping != search.mapping) throw core::ValueError(QStringLiteral("Mapping changed. Repeat visual search."));
    QMap<QString, QString> paths;
    for (const auto &[name, path] : search.candidates) paths.insert(name, path);
    for (const auto &[name, frame] : proposals) {
        QString now;
        // A file that can no longer be read leaves the digest empty, which differs from the stored
        // one and is reported as a change.
        try {
            now = dgr::digest(paths.value(name));
        } catch (const core::Error &) {
        }
        if (now != search.digests.value(name))
            throw core::ValueError(QStringLiteral("A source file changed. Repeat visual search."));
    }
    AppliedSearch out{mapping, sources, {}, settings};
    std::set<Frame> proposed;
    for (const auto &[name, frame] : proposals) proposed.insert(frame);
    // 3.
    if (search.restart) {
        // Clears the frames about to be filled, so the old file does not share one with the new.
        // If a.dgr holds page 12, position 1 and b.dgr is proposed there, a.dgr is dropped; frames
        // without a proposal keep their file. Keys starting with an underscore hold other data and
        // stay.
        for (auto it = out.mapping.begin(); it != out.mapping.end();) {
            const auto frame = it.key().startsWith(u'_') ? std::nullopt : frame_of(it.value());
            if (frame && proposed.count(*frame)) it = out.mapping.erase(it);
            else ++it;
        }
        QVariantList kept;
        for (const QVariant &item : out.mapping.value(QStringLiteral("_initial_positions")).toList()) {
            const auto frame = frame_of(item);
            if (!frame || !proposed.count(*frame)) kept << item;
        }
        out.mapping.insert(QStringLiteral("_initial_positions"), kept);
    }
    // 4.-5.
    QSet<QString> known;
    for (const WorkflowSource &s : sources) known << s.file_name();
    QStringList manual;
    for (const QJsonValue &v : settings.value(QStringLiteral("manual_sources")).toArray()) manual << v.toString();
    QJsonObject external = settings.value(QStringLiteral("external_sources")).toObject();
    for (const auto &[name, frame] : proposals) {
        out.mapping.insert(name, QVariantMap{{"page", frame.first}, {"position", frame.second}});
        const QString path = paths.value(name);
        // A file found through the search folder is not yet a source. Recording its path under
        // external_sources lets a later rule analysis find it again.
        if (!known.contains(name)) {
            WorkflowSource s;
            s.path = path;
            s.role = QStringLiteral("unmatched");
            s.kind = QStringLiteral("unmatched");
            s.group = 0;
            s.number = 0;
            out.sources.append(s);
            external.insert(name, path);
        }
        // The key stays unset when none can be formed for this file and frame. The score is the
        // one this file got in the row of its own frame, not its best anywhere.
        dgr::VisualResult r;
        if (const auto key = dgr::assignment_key(path, dgr::FrameEntry{frame.first, frame.second})) r.key = *key;
        for (const SectionRow &row : rows)
            if (row.slot == frame)
                for (const dgr::BatchScore &s : row.scores)
                    if (s.name == name) r.score = s.score;
        out.results.insert(name, r);
        if (!manual.contains(name)) manual << name;
    }
    std::sort(manual.begin(), manual.end());
    out.settings.insert(QStringLiteral("manual_sources"), QJsonArray::fromStringList(manual));
    out.settings.insert(QStringLiteral("external_sources"), external);
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
