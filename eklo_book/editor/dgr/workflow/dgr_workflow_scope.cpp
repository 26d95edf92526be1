/*
 * Narrows source files and page frames to a chosen range, and proposes which file goes into which
 * frame. select_scope does the narrowing and throws ValueError when the range cannot be resolved.
 * The two suggest functions compare files and frames through caption keys, and propose a pair only
 * when exactly one file and one frame answer to a key. No state is kept between calls; results are
 * built from the lists passed in.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"

#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>

namespace eklo::book::editor::dgr_workflows {

namespace {

bool in(int value, int first, int last) { return first <= value && value <= last; }

QList<BookTarget> on_pages(const QList<BookTarget> &targets, int first, int last) {
    QList<BookTarget> out;
    for (const BookTarget &t : targets)
        if (in(t.page, first, last)) out << t;
    return out;
}

// The first page after chapter `last`: the earliest start among higher-numbered chapters.
std::optional<int> next_start(const ChapterStarts &starts, int last) {
    // Start pages need not rise with chapter numbers, so the whole tail is scanned: with starts 2
    // at 30, 3 at 50 and 4 at 45, the answer after chapter 2 is 45.
    std::optional<int> found;
    for (auto it = starts.upperBound(last); it != starts.end(); ++it)
        if (!found || it.value() < *found) found = it.value();
    return found;
}

QVariantMap slot(const BookTarget &target) {
    return {{QStringLiteral("page"), target.page}, {QStringLiteral("position"), target.position}};
}

// Collects item indexes under their key, in ascending order. An item whose key is nullopt joins no
// group, and callers read a list longer than one as an ambiguous key.
template <typename Key>
std::map<Key, QList<qsizetype>> grouped(qsizetype count, const std::function<std::optional<Key>(qsizetype)> &key) {
    std::map<Key, QList<qsizetype>> out;
    for (qsizetype i = 0; i < count; ++i)
        if (const std::optional<Key> k = key(i)) out[*k] << i;
    return out;
}

} // namespace

QString WorkflowSource::file_name() const { return QFileInfo(path).fileName(); }

Scoped select_scope(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets, const QString &kind,
                    const QString &scope, int first, int last, const ChapterStarts &chapter_starts) {
    if (!(1 <= first && first <= last)) throw core::ValueError(QStringLiteral("Enter a valid inclusive range."));
    if (scope == QLatin1String("chapters") || scope == QLatin1String("H1")) {
        // Both ends must be known; a gap in the chapter numbers between them is accepted.
        if (!chapter_starts.contains(first) || !chapter_starts.contains(last))
            throw core::ValueError(QStringLiteral("Chapter boundaries are missing from Contents. Use PDF pages."));
        const int from = chapter_starts.value(first);
        int to = from - 1; // no later chapter and no frames: an empty range
        if (const std::optional<int> next = next_start(chapter_starts, last)) {
            // With starts 1 at 5, 2 at 20 and 3 at 41, chapters 1 to 2 cover pages 5 to 40.
            to = *next - 1;
        } else {
            for (const BookTarget &t : targets) to = std::max(to, t.page);
        }
        QList<WorkflowSource> kept = sources;
        // Only for these kinds is a source's group compared with the chapter range; for other
        // kinds the full source list is returned and only the frames are narrowed.
        if (kind == QLatin1String("chapters") || kind == QLatin1String("games")) {
            kept.clear();
            for (const WorkflowSource &s : sources)
                if (in(s.group, first, last)) kept << s;
        }
        return {kept, on_pages(targets, from, to)};
    }
    if (scope == QLatin1String("tasks")) {
        if (kind != QLatin1String("tasks"))
            throw core::ValueError(QStringLiteral("Task range is available only for Tasks and answers."));
        QList<WorkflowSource> kept;
        for (const WorkflowSource &s : sources)
            if (s.kind == QLatin1String("reference") || in(s.group, first, last)) kept << s;
        // Two passes are needed: a reference frame is kept when it shares a page with a selected
        // task, and that task may come later in the list.
        QSet<int> pages;
        QList<bool> keep(targets.size(), false);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const std::optional<CaptionKey> key = target_caption_key(targets[i], true);
            if (key && in(key->first, first, last)) {
                keep[i] = true;
                pages.insert(targets[i].page);
            }
        }
        QList<BookTarget> frames;
        for (qsizetype i = 0; i < targets.size(); ++i)
            if (keep[i] || (pages.contains(targets[i].page) && is_reference_target(targets[i]))) frames << targets[i];
        return {kept, frames};
    }
    if (scope == QLatin1String("pages")) return {sources, on_pages(targets, first, last)};
    throw core::ValueError(QStringLiteral("Choose Chapters, PDF pages or Task numbers."));
}

SourceMapping suggest_mapping(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets,
                              const QString &kind) {
    const bool tasks = kind == QLatin1String("tasks");
    if (!tasks && kind != QLatin1String("independent")) return {};
    const auto frames = grouped<CaptionKey>(targets.size(),
                                            [&](qsizetype i) { return target_caption_key(targets[i], tasks); });
    const auto files = grouped<CaptionKey>(sources.size(), [&](qsizetype i) -> std::optional<CaptionKey> {
        const WorkflowSource &s = sources[i];
        if (s.kind == QLatin1String("reference")) return std::nullopt;
        // The key must have the shape looked up among the frames: independent diagram 7 becomes
        // {7, 0}, a task file with group 12 and number 1 becomes {12, 1}.
        return tasks ? CaptionKey{s.group, s.number} : CaptionKey{s.number, 0};
    });
    SourceMapping out;
    for (const auto &[key, members] : files) {
        const auto frame = frames.find(key);
        // Two files or two frames with the same key drop that key entirely, so no pair depends on
        // list order.
        if (members.size() != 1 || frame == frames.end() || frame->second.size() != 1) continue;
        out.insert(sources[members.front()].file_name(), slot(targets[frame->second.front()]));
    }
    return out;
}

SourceMapping suggest_chapter_mapping(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets,
                                      const ChapterStarts &chapter_starts) {
    const auto files = grouped<CaptionKey>(sources.size(), [&](qsizetype i) {
        return std::optional<CaptionKey>(CaptionKey{sources[i].group, sources[i].number});
    });
    SourceMapping out;
    for (const auto &[key, members] : files) {
        if (members.size() != 1 || !chapter_starts.contains(key.first)) continue;
        const int from = chapter_starts.value(key.first);
        // The page window is half-open: with starts 3 at 41 and 4 at 60, the file with group 3 and
        // number 7 is looked for on pages 41 to 59. Without a later chapter the window has no
        // upper limit.
        const int to = next_start(chapter_starts, key.first).value_or(std::numeric_limits<int>::max());
        QList<qsizetype> found;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            if (targets[i].page < from || targets[i].page >= to) continue;
            const std::optional<CaptionKey> k = target_caption_key(targets[i], false);
            if (k && k->first == key.second) found << i;
        }
        if (found.size() == 1) out.insert(sources[members.front()].file_name(), slot(targets[found.front()]));
    }
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
