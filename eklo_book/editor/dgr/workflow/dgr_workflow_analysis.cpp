/*
 * Builds source records, section frames and file-to-frame mappings for an analysis. A mapping is
 * keyed by bare file name and holds a page and a position. The functions that change a mapping
 * work on a copy and return it, so the caller's mapping stays valid until the result is stored.
 * Proposals are computed first and then laid onto the mapping, where the order of the files
 * decides who gets a contested frame.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_analysis.h"

#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace eklo::book::editor::dgr_workflows {

namespace bss = book_section_structure;

bool is_section_scope(const QString &scope) {
    return scope == QLatin1String("H1") || scope == QLatin1String("H2") || scope == QLatin1String("H3");
}

QList<WorkflowSource> chapter_sources(const FileGroups &groups) {
    QList<WorkflowSource> out;
    for (auto it = groups.begin(); it != groups.end(); ++it)
        for (const SourceEntry &entry : it.value()) {
            WorkflowSource source;
            source.path = entry.path;
            source.group = it.key();
            // A file without a number becomes 0, which chapter_number_proposals passes over
            // because it counts from 1.
            source.number = int(entry.number.value_or(0));
            out << source;
        }
    return out;
}

// The way back from chapter_sources: files keep their order within a group, but the kind is not
// carried over and a missing number returns as 0.
FileGroups source_groups(const QList<WorkflowSource> &sources) {
    FileGroups groups;
    for (const WorkflowSource &s : sources) groups[s.group] << SourceEntry{s.number, s.path};
    return groups;
}

QList<WorkflowSource> reference_records(const QString &folder) {
    // Takes just the digits directly before the extension: "fig2-12.dgr" gives 12, "12a.dgr" gives
    // 0. A number too large for int also ends as 0.
    static const QRegularExpression digits(QStringLiteral(R"((\d+)\.dgr$)"), QRegularExpression::CaseInsensitiveOption);
    QList<WorkflowSource> out;
    for (const QString &path : reference_sources(folder)) {
        WorkflowSource source;
        source.path = path;
        source.group = 0;
        const QRegularExpressionMatch match = digits.match(QFileInfo(path).fileName());
        source.number = match.hasMatch() ? match.captured(1).toInt() : 0;
        source.kind = QStringLiteral("reference");
        out << source;
    }
    return out;
}

SectionFrames section_frames(const bss::SectionContext &context, const QList<BookTarget> &targets, const QString &scope,
                             int first, int last, const QString &h1, const QString &h2) {
    bss::SectionSelection selection;
    selection.scope = scope;
    selection.first = first;
    selection.last = last;
    selection.h1 = h1;
    selection.h2 = h2;
    SectionFrames out;
    out.frames = bss::select_targets(selection, targets, context);
    if (out.frames.isEmpty()) throw core::ValueError(NO_SECTION_FRAMES);
    // The first level-1 heading with a given number sets the chapter's start; a later one with the
    // same number does not move it.
    for (const bss::HeadingNode &node : context.nodes)
        if (node.level == 1 && !out.starts.contains(node.number)) out.starts.insert(node.number, node.page);
    return out;
}

SourceMapping chapter_number_proposals(const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                                       const ChapterStarts &starts) {
    SourceMapping out;
    const QList<BookTarget> ordered = dgr_sequence_import::in_frame_order(frames);
    for (const WorkflowSource &source : sources) {
        if (!starts.contains(source.group) || source.number < 1) continue;
        const int start = starts.value(source.group);
        // The end is the nearest later start page of a higher-numbered chapter. With starts 1 at
        // page 5, 2 at page 20 and 3 at page 35, chapter 1 covers pages 5 to 19 and chapter 3 has
        // no end. A chapter starting on the same page does not close this one.
        std::optional<int> end;
        for (auto it = starts.begin(); it != starts.end(); ++it)
            if (it.key() > source.group && it.value() > start && (!end || it.value() < *end)) end = it.value();
        // Counts the frames inside the chapter only. With start page 5 and frames on pages 4, 5, 5
        // and 8, file 3 gets the frame on page 8, and file 4 gets no proposal unless more frames
        // follow.
        int n = 0;
        for (const BookTarget &t : ordered) {
            if (t.page < start || (end && t.page >= *end)) continue;
            if (++n == source.number) {
                out.insert(source.file_name(), QVariantMap{{"page", t.page}, {"position", t.position}});
                break;
            }
        }
    }
    return out;
}

namespace {

// One proposal onto the mapping when the file and the frame are both free.
bool take_one(SourceMapping &mapping, QSet<Frame> &used, const QString &name, const QVariant &proposal) {
    // An existing assignment wins over the proposal, and a proposal that yields no frame is
    // dropped.
    if (assignment(mapping, name)) return false;
    const std::optional<Frame> frame = frame_of(proposal);
    if (!frame || used.contains(*frame)) return false;
    mapping.insert(name, QVariantMap{{"page", frame->first}, {"position", frame->second}});
    // Marked at once, so of two proposals for the same frame in one run the first in order gets
    // it.
    used.insert(*frame);
    return true;
}

} // namespace

SourceMapping take_proposals(const SourceMapping &mapping, const SourceMapping &proposals,
                             const QList<WorkflowSource> &sources, const QSet<QString> &seen, bool refill) {
    SourceMapping out = mapping;
    // Starts with the frames the mapping already holds, so a proposal cannot displace an assigned
    // file.
    QSet<Frame> used = assigned_slots(out);
    for (const WorkflowSource &s : sources) {
        const QString name = s.file_name();
        if (!proposals.contains(name) || (!refill && seen.contains(name))) continue;
        take_one(out, used, name, proposals.value(name));
    }
    return out;
}

SourceMapping take_ordered_proposals(const SourceMapping &mapping, const SourceMapping &proposals,
                                     const QSet<QString> &seen, bool refill) {
    SourceMapping out = mapping;
    QSet<Frame> used = assigned_slots(out);
    QStringList names = proposals.keys();
    // Sorted by frame and then by natural name order, which settles contests: "2.dgr" and "10.dgr"
    // proposed for the same frame leave it to "2.dgr". Proposals without a frame sort first and
    // are dropped by take_one.
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto fa = frame_of(proposals.value(a)), fb = frame_of(proposals.value(b));
        if (fa != fb) return fa < fb;
        return natural_less(a, b);
    });
    for (const QString &name : names) {
        // Keys that begin with an underscore are not treated as file names.
        if (name.startsWith(QLatin1Char('_')) || (!refill && seen.contains(name))) continue;
        take_one(out, used, name, proposals.value(name));
    }
    return out;
}

SourceMapping follow_task_captions(const SourceMapping &mapping, const SourceMapping &proposals,
                                   const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                                   const QMap<std::pair<int, int>, QString> &old_titles, const QSet<QString> &manual) {
    SourceMapping out = mapping;
    // The frames that exist in this analysis; a proposal pointing elsewhere moves nothing.
    QSet<Frame> known;
    for (const BookTarget &t : frames) known.insert({t.page, t.position});
    for (const WorkflowSource &s : sources) {
        const QString name = s.file_name();
        const std::optional<Frame> current = assignment(out, name);
        const std::optional<Frame> proposed = frame_of(proposals.value(name));
        if (!current || !proposed || *current == *proposed || manual.contains(name) || !known.contains(*proposed))
            continue;
        // The old title shows whether the assignment came from a caption. A file of group 3,
        // number 5 moves only if the old title of its present frame reads as 3 and 5; with another
        // key, or none, it stays where it is.
        const std::optional<CaptionKey> old_key = caption_key(old_titles.value(*current), true);
        if (!old_key || *old_key != CaptionKey{s.group, s.number}) continue;
        out.insert(name, QVariantMap{{"page", proposed->first}, {"position", proposed->second}});
    }
    return out;
}

QString analysis_status(const AnalysisCounts &counts) {
    QString text = QStringLiteral("%1 DGR / %2 PDF frames. Outside filename expression: %3. ")
                       .arg(counts.sources)
                       .arg(counts.frames)
                       .arg(counts.ignored.size());
    if (counts.references) text += QStringLiteral("Reference diagrams (manual mapping): %1. ").arg(counts.references);
    if (!counts.ignored.isEmpty()) {
        // At most 8 ignored names and 5 issues are written out, while the count in the first
        // sentence covers all ignored files.
        QStringList names;
        for (const QString &name : counts.ignored.mid(0, 8)) names << QFileInfo(name).fileName();
        text += QStringLiteral("Ignored: ") + names.join(QStringLiteral(", "));
    }
    if (!counts.style_error.isEmpty()) text += QStringLiteral(" D styles could not be read: ") + counts.style_error;
    if (!counts.issues.isEmpty()) text += QLatin1Char('\n') + counts.issues.mid(0, 5).join(QLatin1Char('\n'));
    return text;
}

} // namespace eklo::book::editor::dgr_workflows
