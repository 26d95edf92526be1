/*
 * Turns a folder of DGR files and the marked frames of a book into an import plan: which files
 * form one sequence, and which frame shows which variant of it. build_plan first settles the
 * chapters and frames in scope, then gives files their frames from an explicit or derived mapping,
 * or failing that from numbers and captions. Only then does it group each chapter's files into
 * trees and make one record for each tree that reaches a frame. Malformed input throws, while
 * conflicts between files and frames are gathered in the plan's errors and warnings so that they
 * can all be shown together.
 */
#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_book/editor/dgr/planning/diagram_relation_import.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace eklo::book::editor::dgr_sequence_import {

namespace {

using core::ValueError;

QString name_of(const QString &path) { return QFileInfo(path).fileName(); }

// Surrounding spaces are allowed; empty or non-numeric text throws, so a selection such as "-3"
// fails here on its empty first part.
int whole_number(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(text.trimmed()));
    return n;
}

// Returns a pointer into the caller's list, valid only as long as that list is not changed, or
// null when no frame has that page and position.
const BookTarget *frame_at(const QList<BookTarget> &frames, std::pair<int, int> slot) {
    for (const BookTarget &f : frames) {
        if (f.page == slot.first && f.position == slot.second) return &f;
    }
    return nullptr;
}

constexpr int MOST_CHAPTERS = 99999;

// Without a page range every page passes; with one, both ends are included.
bool in_range(const std::optional<std::pair<int, int>> &pages, int page) {
    return !pages || (page >= pages->first && page <= pages->second);
}

} // namespace

// The set sorts and removes repeats: "7, 1-3, 2" gives 1, 2, 3, 7. Empty items are skipped, so
// blank text yields an empty list, which build_plan takes as "all chapters".
QList<int> parse_chapter_selection(const QString &text) {
    std::set<int> out;
    for (const QString &raw : text.split(u',')) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        const QStringList parts = item.split(u'-');
        if (parts.size() > 2) throw ValueError(QStringLiteral("Chapters: use 1-3, 7"));
        const int first = whole_number(parts[0]);
        const int last = parts.size() == 2 ? whole_number(parts[1]) : first;
        // Every chapter of a range is listed one by one; no book comes near this many chapters.
        if (first < 1 || last < first || last > MOST_CHAPTERS)
            throw ValueError(QStringLiteral("Invalid chapter range"));
        for (int c = first; c <= last; ++c) out.insert(c);
    }
    return QList<int>(out.begin(), out.end());
}

// The steps depend on each other: frames are assigned before the page filter, since the filter
// asks where files landed, and exclusions are known before files are grouped, since a removed file
// changes the sequence. The plan is only built here; nothing is written to the book.
ImportPlan build_plan(const PlannerHost &host, const PlanRequest &request) {
    const QString &tpl = request.template_text;
    const bool file_order = uses_file_order(tpl);
    // Templates that go by file order ignore captions, and for the same reason no PDF captions are
    // requested from the host further down.
    const bool use_captions = request.use_captions && !file_order;
    ChapterFiles scan = chapter_files(request.folder, tpl);
    FileGroups groups = scan.groups;

    QList<int> selected = parse_chapter_selection(request.chapters);
    // Noted before selected is filled with every group, because ungrouped_scope must know whether
    // the user really chose chapters.
    const bool selection_given = !selected.isEmpty();
    if (!selection_given) selected = groups.keys();
    if (has_chapter_field(tpl)) {
        for (int c : selected) {
            if (!groups.contains(c))
                throw ValueError(QStringLiteral("Some selected chapters have no matching DGR files"));
        }
    }

    // Targets supplied by the caller are used as they are; the host is asked only when there are
    // none.
    LoadedTargets loaded = request.book_targets ? *request.book_targets
                                                : host.load_targets(request.section_level.value_or(0), !file_order);
    ChapterStarts starts = loaded.starts;
    QList<BookTarget> frames = loaded.targets;
    // Without a chapter field the groups do not stand for book chapters, so groups, frames and
    // selection are all replaced by the reduced scope. The chapter starts are cleared because they
    // no longer correspond to the group keys.
    if (!has_chapter_field(tpl)) {
        const UngroupedScope scope = ungrouped_scope(
            groups, starts, frames,
            selection_given ? std::optional(QSet<int>(selected.begin(), selected.end())) : std::nullopt, request.pages);
        groups = scope.groups;
        frames = scope.frames;
        selected = groups.keys();
        starts.clear();
    }

    ImportPlan plan;
    plan.folder = request.folder;
    QStringList numbers;
    for (int c : selected) numbers << QString::number(c);
    plan.scope = QStringLiteral("chapters ") + numbers.join(u',');
    plan.profile = QString::fromLatin1(CHAPTER_POSITIONS_PROFILE);
    for (const QString &name : scan.ignored)
        plan.warnings << QStringLiteral("Filename does not match template: ") + name;

    // The first source that applies wins: file order, mapping data from the caller, a mapping
    // file, then page numbers in the file names. If none applies the optional stays empty, and
    // files are matched by number and caption further down.
    std::optional<QVariantMap> mapping;
    if (file_order && !request.preserve_sequence) {
        mapping = sequential_file_mapping(groups, starts, frames);
    } else if (request.mapping_data) {
        mapping = request.mapping_data;
    } else if (!request.mapping_path.isEmpty()) {
        const QJsonValue file = dgr::read_json(request.mapping_path, QStringLiteral("The mapping file"));
        if (!file.isObject())
            throw ValueError(QStringLiteral("The mapping file is not valid JSON: ") + request.mapping_path);
        mapping = file.toObject().toVariantMap();
    } else if (tpl.contains(QStringLiteral("{page}"))) {
        mapping = page_file_mapping(groups, tpl, frames);
    }

    // name -> its frame; the initial positions with their frames
    QMap<QString, BookTarget> assigned;
    // Filled only from an explicit mapping. Every later step that walks the files must respect it.
    QSet<QString> excluded;
    // An initial position is held apart from assigned, so one file can fill an ordinary frame and
    // also supply the starting position shown in another.
    struct Root {
        QString source;
        BookTarget frame;
    };
    QList<Root> roots;
    // Covers all groups, not just the selected chapters, so an initial position may name a file
    // outside the selection without being taken for a missing one.
    QSet<QString> all_names;
    for (const QList<SourceEntry> &entries : groups)
        for (const SourceEntry &e : entries) all_names.insert(name_of(e.path));

    // A base file is the numbered starting point of a sequence. It takes part in the tree but gets
    // no ordinary frame, and it is not reported as unmapped.
    const auto is_base = [&](const SourceEntry &e) {
        return request.zero_is_base && e.number && *e.number == request.base_number;
    };
    if (mapping) {
        const QVariant raw_excluded = mapping->value(QStringLiteral("_excluded"));
        if (raw_excluded.isValid()) {
            // The type check is exact: a QStringList put into the mapping by code is refused as
            // well, so callers must supply a QVariantList of strings.
            if (raw_excluded.typeId() != QMetaType::QVariantList)
                throw ValueError(QStringLiteral("Excluded DGR names must be a list of strings"));
            for (const QVariant &v : raw_excluded.toList()) {
                if (v.typeId() != QMetaType::QString)
                    throw ValueError(QStringLiteral("Excluded DGR names must be a list of strings"));
                excluded.insert(v.toString());
            }
        }
        // A damaged file must not drop its initial positions without a word.
        for (const char *key : {"_initial_positions", "_pending_initial_positions"}) {
            const QVariant value = mapping->value(QLatin1String(key));
            if (value.isValid() && !value.isNull() && value.typeId() != QMetaType::QVariantList)
                throw ValueError(QStringLiteral("Mapping entry %1 must be a list").arg(QLatin1String(key)));
        }
        // An unplaced initial position becomes an error in the plan instead of an exception, so
        // the rest of the plan is still built and can be shown.
        for (const QVariant &v : mapping->value(QStringLiteral("_pending_initial_positions")).toList())
            plan.errors << QStringLiteral(
                               "%1: Variant 0 is outside the available frame range; assign it before import.")
                               .arg(v.toMap().value(QStringLiteral("source_file")).toString());
        for (const QVariant &v : mapping->value(QStringLiteral("_initial_positions")).toList()) {
            const QVariantMap entry = v.toMap();
            const QString source = entry.value(QStringLiteral("source_file")).toString();
            // Unlike the pending entries, a reference to an absent or excluded file, or to a frame
            // that does not exist, stops planning altogether.
            if (!all_names.contains(source) || excluded.contains(source))
                throw ValueError(QStringLiteral("Initial-position source is missing or excluded: ") + source);
            const auto slot = dgr_workflows::frame_of(entry);
            const BookTarget *f = slot ? frame_at(frames, *slot) : nullptr;
            if (!f) throw ValueError(QStringLiteral("Initial-position frame is missing from Markup"));
            roots << Root{source, *f};
        }
        // A QSet has no fixed order, so the names are sorted to keep the warnings the same from
        // run to run.
        QStringList sorted_excluded(excluded.begin(), excluded.end());
        sorted_excluded.sort();
        for (const QString &name : sorted_excluded) plan.warnings << QStringLiteral("Logically excluded DGR: ") + name;
        for (const QList<SourceEntry> &entries : groups) {
            for (const SourceEntry &e : entries) {
                const QString name = name_of(e.path);
                if (excluded.contains(name) || is_base(e)) continue;
                const QVariant value = mapping->value(name);
                // A missing, null or empty entry means "not placed" and is reported later with a
                // page hint. An entry that has content but leads to no marked frame is an error
                // and throws below.
                if (!value.isValid() || value.isNull() ||
                    (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty()))
                    continue;
                const auto slot = dgr_workflows::frame_of(value);
                const BookTarget *f = slot ? frame_at(frames, *slot) : nullptr;
                if (!f) {
                    const QVariantMap m = value.toMap();
                    throw ValueError(QStringLiteral("%1: no marked slot at (%2, %3)")
                                         .arg(name, m.value(QStringLiteral("page")).toString(),
                                              m.value(QStringLiteral("position")).toString()));
                }
                assigned.insert(name, *f);
            }
        }
    } else {
        // Works on a copy, because the numbers read from the PDF serve the matching only and must
        // not change the frames.
        QList<BookTarget> captioned = frames;
        if (use_captions && host.pdf) apply_pdf_caption_numbers(*host.pdf, captioned);
        const NumberedMapping numbered = map_targets(groups, starts, captioned, use_captions, request.zero_is_base);
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            for (const SourceEntry &e : it.value()) {
                // A file without a number cannot be looked up by chapter and number. It stays
                // unassigned and is later treated as an internal part of its sequence.
                if (!e.number) continue;
                const auto found = numbered.mapping.find({it.key(), *e.number});
                if (found != numbered.mapping.end()) assigned.insert(name_of(e.path), found->second);
            }
        }
        plan.warnings << numbered.issues;
    }

    // Narrows the selection to chapters with at least one ordinary or initial-position frame in
    // the page range. Trees and single frames are filtered again below, since a chapter that is
    // kept may also reach outside the range.
    if (request.pages) {
        QList<int> kept;
        for (int c : selected) {
            bool touches = false;
            for (const SourceEntry &e : groups.value(c)) {
                const QString name = name_of(e.path);
                if (assigned.contains(name) && in_range(request.pages, assigned[name].page)) touches = true;
                for (const Root &r : roots) {
                    if (r.source == name && in_range(request.pages, r.frame.page)) touches = true;
                }
            }
            if (touches) kept << c;
        }
        selected = kept;
        plan.scope = QStringLiteral("pages %1-%2").arg(request.pages->first).arg(request.pages->second);
    }

    // Shared by all chapters, so a book frame can be claimed once in the whole plan. The first
    // claim stays and later ones become errors.
    QSet<qint64> used_links;
    const QMap<QString, QString> types = request.import_types.value_or(QMap<QString, QString>{});
    for (int chapter : selected) {
        QList<SourceEntry> files;
        for (const SourceEntry &e : groups.value(chapter)) {
            // Excluded files go before grouping, so they neither appear in a tree nor count
            // towards variant numbers.
            if (!excluded.contains(name_of(e.path))) files << e;
        }
        if (files.isEmpty()) continue;
        // Holds pointers into files, as missing does too, so files must not be modified after this
        // point in the loop.
        QMap<QString, const SourceEntry *> by_path;
        QStringList paths;
        for (const SourceEntry &e : files) {
            paths << e.path;
            by_path.insert(e.path, &e);
        }
        // Explicit import types or tree groups choose the workflow grouping; otherwise
        // neighbouring files are joined by group_adjacent_dgr.
        const std::vector<problems::dgr::SequenceTree> trees = request.import_types || request.tree_groups
                                                                   ? dgr_workflows::import_trees(
                                                                         paths, types, request.tree_groups,
                                                                         request.infer_unnumbered)
                                                                   : problems::dgr::group_adjacent_dgr(
                                                                         paths, std::nullopt, true);
        QList<std::pair<const SourceEntry *, QString>> missing;
        for (const problems::dgr::SequenceTree &tree : trees) {
            const QString sgf = tree.sgf();
            problems::dgr::validate_sequence_sgf(sgf, tree.files);
            PlanRecord r;
            r.chapter = chapter;
            r.mode = QStringLiteral("sequence");
            r.source = tree.files.value(0);
            r.family = tree.files;
            r.sgf = sgf;
            r.size = tree.size;
            QStringList names;
            for (const QString &p : tree.files) names << name_of(p);
            r.label = QStringLiteral("Chapter %1: %2").arg(chapter).arg(names.join(QStringLiteral(", ")));
            QList<Root> tree_roots;
            for (const Root &root : roots) {
                if (names.contains(root.source)) tree_roots << root;
            }
            // Internal sources belong to the sequence but need no frame: base files, and files
            // without a number that nothing has assigned.
            for (const QString &p : tree.files) {
                const SourceEntry *e = by_path.value(p);
                if ((e && is_base(*e)) || (e && !e->number && !assigned.contains(name_of(p)))) r.internal_sources << p;
            }
            // A tree of internal files alone would have nothing to show in the book, unless one of
            // them supplies an initial position.
            if (r.internal_sources.size() == tree.files.size() && tree_roots.isEmpty()) continue;
            if (request.pages) {
                bool touches = false;
                for (const QString &p : tree.files) {
                    const QString name = name_of(p);
                    if (assigned.contains(name) && in_range(request.pages, assigned[name].page)) touches = true;
                }
                for (const Root &root : tree_roots) touches = touches || in_range(request.pages, root.frame.page);
                if (!touches) continue;
            }
            // The counter advances before any file is skipped, so n_var is the file's place in the
            // tree and not its place among the targets. If the second of three files is internal,
            // the others get 1 and 3.
            int k = 0;
            for (const QString &p : tree.files) {
                ++k;
                if (r.internal_sources.contains(p)) continue;
                const QString name = name_of(p);
                if (!assigned.contains(name)) {
                    plan.unmapped_sources << name;
                    // With a page range each unplaced file is warned about at once. Without one
                    // they are collected, so that the end of the chapter can group them by nearby
                    // pages.
                    if (request.pages)
                        plan.warnings << name + QStringLiteral(
                                                    ": no mapped page; only explicitly mapped links will be updated");
                    else missing.append({by_path.value(p), name});
                    continue;
                }
                const BookTarget &f = assigned[name];
                // This file has a frame outside the requested pages, so it is passed over silently
                // and does not count as unmapped.
                if (!in_range(request.pages, f.page)) continue;
                if (used_links.contains(f.link_id)) {
                    plan.errors << QStringLiteral(
                                       "Page %1, diagram %2: %3 — book diagram already mapped to another DGR")
                                       .arg(f.page)
                                       .arg(f.position)
                                       .arg(name);
                    continue;
                }
                used_links.insert(f.link_id);
                // The map is a copy of the frame, so the keys added here belong to this record
                // only.
                QVariantMap target = f.to_map();
                target.insert(QStringLiteral("n_var"), k);
                target.insert(QStringLiteral("source_file"), name);
                r.targets << target;
            }
            for (const Root &root : tree_roots) {
                if (!in_range(request.pages, root.frame.page)) continue;
                if (used_links.contains(root.frame.link_id)) {
                    plan.errors << QStringLiteral("Page %1, diagram %2: initial-position frame already assigned")
                                       .arg(root.frame.page)
                                       .arg(root.frame.position);
                    continue;
                }
                used_links.insert(root.frame.link_id);
                QVariantMap target = root.frame.to_map();
                // An initial position points at variant 0, the state before the first variant,
                // except for a source imported as "Static", which uses 1.
                target.insert(QStringLiteral("n_var"), types.value(root.source) == QLatin1String("Static") ? 1 : 0);
                target.insert(QStringLiteral("source_file"), root.source);
                target.insert(QStringLiteral("initial_position"), true);
                r.targets << target;
            }
            r.reasons = tree.reasons;
            r.source_hashes = dgr_workflows::source_hashes(tree.files);
            // A tree with no target left makes no record, though its unplaced names have already
            // been noted in unmapped_sources.
            if (r.targets.isEmpty()) continue;
            // The set lists each page once in ascending order, and the label made from it replaces
            // the chapter label set earlier.
            std::set<int> target_pages;
            for (const QVariantMap &t : r.targets) target_pages.insert(t.value(QStringLiteral("page")).toInt());
            QStringList page_texts;
            for (int p : target_pages) page_texts << QString::number(p);
            r.label = QStringLiteral("Pages %1: %2")
                          .arg(page_texts.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
            plan.records << r;
        }
        if (!missing.isEmpty()) {
            // Built from every placed file of the chapter, so that an unplaced number can be
            // located between its neighbours.
            std::map<qint64, int> known; // number -> page
            for (const SourceEntry &e : groups.value(chapter)) {
                const QString name = name_of(e.path);
                if (e.number && assigned.contains(name)) known[*e.number] = assigned[name].page;
            }
            QStringList locations;
            QMap<QString, QStringList> names_at;
            for (const auto &[entry, name] : missing) {
                std::set<int> hints;
                if (entry && entry->number) {
                    // The two bounds step around an equal number, so only true neighbours give
                    // hints. With 3 known on page 10 and 8 on page 14, a missing 5 gives pages 10
                    // and 14; a missing 9 gives only 14.
                    const auto lower = known.lower_bound(*entry->number); // the first known number not below
                    const auto above = known.upper_bound(*entry->number);
                    if (lower != known.begin()) hints.insert(std::prev(lower)->second);
                    if (above != known.end()) hints.insert(above->second);
                }
                QStringList hint_texts;
                for (int p : hints) hint_texts << QString::number(p);
                const QString location = hints.empty() ? QStringLiteral("Page unknown (no nearby mapped DGR)")
                                                       : QStringLiteral("Near mapped page(s) ") +
                                                             hint_texts.join(QStringLiteral(", "));
                // The list keeps the order in which the locations first appear, which names_at
                // alone would lose because a QMap sorts its keys.
                if (!names_at.contains(location)) locations << location;
                names_at[location] << name;
            }
            for (const QString &location : locations)
                plan.warnings << location + QStringLiteral(": no book placement for ") +
                                     names_at[location].join(QStringLiteral(", ")) +
                                     QStringLiteral(". Only mapped links will be imported; add these book diagrams "
                                                    "later. Page hints are approximate.");
        }
    }
    // Counts claimed frames, initial positions included, and is taken from used_links before the
    // records are merged below.
    plan.link_count = int(used_links.size());
    // The plan covers only part of the links when a page range was given or when any file found no
    // frame.
    plan.partial_links = request.pages.has_value() || !plan.unmapped_sources.isEmpty();
    // Runs last because it works on the finished plan, with all records, targets and labels in
    // place.
    diagram_relations::merge_import_records(plan);
    return plan;
}

} // namespace eklo::book::editor::dgr_sequence_import
