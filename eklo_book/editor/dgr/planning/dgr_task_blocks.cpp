/*
 * Relates book frames to diagram files for books that print tasks first and their answers later.
 * prepare_targets marks frames with a role, a task and a variant, and sets "structured_relation"
 * on those that got a link. suggest_mapping considers only frames with that mark, and build_plan
 * throws for an assigned frame without it, so the frames must be prepared first. Files pass
 * through prepare_sources for order and numbers, suggest_mapping pairs them with frames, and
 * fill_missing_mapping adds the pairs around existing assignments. State travels in the frames'
 * extra map and in the mapping; the file itself keeps none.
 */
#include "eklo_book/editor/dgr/planning/dgr_task_blocks.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/slots/structured_task_links.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::dgr_task_blocks {

namespace {

using core::ValueError;
using dgr_workflows::WorkflowSource;

const QString RANGES = QStringLiteral("Задайте непересекающиеся PDF диапазоны: сначала задачи, затем ответы.");
const QString NO_PAGE_TEXT = QStringLiteral(
    "Текст страниц PDF недоступен: для анализа задач и ответов откройте PDF через MuPDF.");

// A missing key reads as an empty string, which toInt rejects, so an absent, blank or non-numeric
// field ends in the same message as an overlapping range.
int range_value(const QMap<QString, QString> &values, const char *key) {
    bool ok = false;
    const int n = values.value(QLatin1String(key)).trimmed().toInt(&ok);
    if (!ok) throw ValueError(RANGES);
    return n;
}

// With has_suffix set, the empty suffix marks the task's own file and the number is ignored, so
// the renumbering in prepare_sources cannot change the answer. Otherwise number 0 marks it.
bool is_base(const WorkflowSource &s) { return s.has_suffix ? s.suffix.isEmpty() : s.number == 0; }

bool structured(const BookTarget &t) { return t.extra.value(QStringLiteral("structured_relation")).toBool(); }
int task_of(const BookTarget &t) { return t.extra.value(QStringLiteral("task")).toInt(); }
int variant_of(const BookTarget &t) { return t.extra.value(QStringLiteral("n_var")).toInt(); }
QString role_of(const BookTarget &t) { return t.extra.value(QStringLiteral("role")).toString(); }

} // namespace

// Works on annotated copies of the frames inside the two ranges and writes back only what was
// linked. A throw from the checks below therefore leaves the caller's frames untouched.
PreparedTargets prepare_targets(const TaskBlocksHost &host, QList<BookTarget> &frames,
                                const QMap<QString, QString> &values) {
    const int task_first = range_value(values, "task_first"), task_last = range_value(values, "task_last");
    const int answer_first = range_value(values, "answer_first"), answer_last = range_value(values, "answer_last");
    // Single-page blocks are allowed, a shared page is not: 5-40 with 41-60 passes, 5-40 with
    // 40-60 throws. As no page can lie in both blocks, the task test in the loop settles the role
    // alone.
    if (!(1 <= task_first && task_first <= task_last && task_last < answer_first && answer_first <= answer_last))
        throw ValueError(RANGES);
    QList<BookTarget> records;
    // source_index[k] is the place in frames of records[k]. The write-back below needs both lists
    // to stay parallel, so records must not be reordered or shortened in between.
    QList<qsizetype> source_index;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const int page = frames[i].page;
        const bool task = page >= task_first && page <= task_last;
        if (!task && !(page >= answer_first && page <= answer_last)) continue;
        BookTarget copy = frames[i];
        copy.extra.insert(QStringLiteral("role"), task ? QStringLiteral("task") : QStringLiteral("answer"));
        // Zero stands for "task not known yet" and replaces a number left in the copy by an
        // earlier analysis; task_candidates reads it the same way.
        copy.extra.insert(QStringLiteral("task"), 0);
        records << copy;
        source_index << i;
    }
    if (!host.pdf_open) throw ValueError(QStringLiteral("Для анализа задач и ответов откройте PDF книги."));
    // An empty std::function would throw std::bad_function_call when called, so it is tested
    // before the first page is read.
    if (!host.page_text) throw ValueError(NO_PAGE_TEXT);
    QMap<int, QString> texts;
    for (const BookTarget &r : records) {
        // A page often holds several frames; its text is fetched and decoded once and then shared
        // by them.
        if (!texts.contains(r.page)) texts.insert(r.page, wud_text::decode_mixed_cp1251_text(host.page_text(r.page)));
    }
    PreparedTargets out;
    const QJsonObject profile = wud_text::solution_profile(host.profile ? *host.profile : diagram_profiles::defaults());
    out.issues << page_cycle_scheme::analyze_frame_profiles(records, texts, profile);
    out.issues << structured_task_links::assign_relations(
        records, structured_task_links::saved_records(host.settings, host.book_id, records));
    for (qsizetype k = 0; k < records.size(); ++k) {
        const BookTarget &r = records[k];
        // A record without a link stays in the returned targets as an annotated copy, while the
        // caller's frame gets neither its role nor the structured mark.
        if (!r.extra.contains(QStringLiteral("task_link_id"))) continue;
        BookTarget &frame = frames[source_index[k]];
        for (const char *key : {"role", "task", "n_var", "task_link_id", "profile_type_id", "profile_number"}) {
            if (r.extra.contains(QLatin1String(key)))
                frame.extra.insert(QLatin1String(key), r.extra.value(QLatin1String(key)));
        }
        frame.extra.insert(QStringLiteral("structured_relation"), true);
        // The returned target is replaced by the caller's updated frame, so both carry the same
        // annotations for a linked frame.
        records[k] = frame;
    }
    out.targets = records;
    return out;
}

// Groups keep the order in which they first appear, which is why a separate list is kept beside
// the map sorted by key. Within a group the base goes first and the rest follow in natural name
// order.
QList<WorkflowSource> prepare_sources(const QList<WorkflowSource> &sources) {
    QMap<int, QList<WorkflowSource>> by_task;
    QList<int> order;
    for (const WorkflowSource &s : sources) {
        if (!by_task.contains(s.group)) order << s.group;
        by_task[s.group] << s;
    }
    QList<WorkflowSource> out;
    for (int task : order) {
        QList<WorkflowSource> files = by_task.value(task);
        std::stable_sort(files.begin(), files.end(), [](const WorkflowSource &a, const WorkflowSource &b) {
            if (is_base(a) != is_base(b)) return is_base(a);
            return dgr_workflows::natural_less(a.file_name(), b.file_name());
        });
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Suffixed files take their place in the sorted group as number: a base followed by
            // suffixes a and b gives 0, 1, 2. Files without a suffix keep the number they came
            // with.
            if (files[i].has_suffix) files[i].number = int(i);
            out << files[i];
        }
    }
    return out;
}

// Proposes pairs task by task, in the order the sources first name the tasks. Tasks that have
// frames but no source file are not visited, so they yield neither a proposal nor an issue.
Proposals suggest_mapping(const QList<WorkflowSource> &sources, const QList<BookTarget> &frames, bool file_order) {
    Proposals out;
    QList<int> tasks;
    for (const WorkflowSource &s : sources) {
        if (!tasks.contains(s.group)) tasks << s.group;
    }
    for (int task : tasks) {
        QList<const BookTarget *> task_frames, answer_frames;
        for (const BookTarget &f : frames) {
            if (!structured(f) || task_of(f) != task) continue;
            (role_of(f) == QLatin1String("task") ? task_frames : answer_frames) << &f;
        }
        QList<const WorkflowSource *> bases, answers;
        for (const WorkflowSource &s : sources) {
            if (s.group == task) (is_base(s) ? bases : answers) << &s;
        }
        // With two bases or two task frames the choice would be a guess, so nothing is proposed
        // for the task frame; the answers are still handled below.
        if (bases.size() == 1 && task_frames.size() == 1)
            out.proposed.append({bases[0]->file_name(), {task_frames[0]->page, task_frames[0]->position}});
        std::stable_sort(answer_frames.begin(), answer_frames.end(),
                         [](const BookTarget *a, const BookTarget *b) { return variant_of(*a) < variant_of(*b); });
        std::stable_sort(answers.begin(), answers.end(),
                         [](const WorkflowSource *a, const WorkflowSource *b) { return a->number < b->number; });
        // Pairs by rank, not by number: files numbered 1, 2, 4 go to variants 1, 2, 3. Unequal
        // counts would shift the pairs after a gap, so that case falls through to matching by
        // number.
        if (file_order && answers.size() == answer_frames.size()) {
            for (qsizetype i = 0; i < answers.size(); ++i)
                out.proposed.append({answers[i]->file_name(), {answer_frames[i]->page, answer_frames[i]->position}});
            continue;
        }
        int matched = 0;
        for (const BookTarget *f : answer_frames) {
            QList<const WorkflowSource *> same;
            for (const WorkflowSource *a : answers) {
                // The number of a suffixed file is only its rank from prepare_sources, not a
                // variant printed in its name, so such files are paired through file_order alone.
                if (!a->has_suffix && a->number == variant_of(*f)) same << a;
            }
            // Two files with the same number leave the frame unmatched, and the shortfall then
            // shows up as an issue for the task.
            if (same.size() != 1) continue;
            out.proposed.append({same[0]->file_name(), {f->page, f->position}});
            ++matched;
        }
        if (matched < answer_frames.size())
            out.issues << QStringLiteral("Задача %1: файлов ответов %2, рамок %3. Проверьте Visual mapping.")
                              .arg(task)
                              .arg(answers.size())
                              .arg(answer_frames.size());
    }
    return out;
}

// Existing entries are never replaced. Names listed as manual, excluded or pending are skipped
// even when they have no slot, so a decision already taken about a file survives a new analysis.
dgr_workflows::SourceMapping fill_missing_mapping(const dgr_workflows::SourceMapping &mapping,
                                                  const Proposals &proposals,
                                                  const dgr_workflows::WorkflowSettings &profile) {
    dgr_workflows::SourceMapping out = mapping;
    QSet<QString> protected_names;
    for (const QJsonValue &v : profile.value(QStringLiteral("manual_sources")).toArray())
        protected_names.insert(v.toString());
    for (const QVariant &v : mapping.value(QStringLiteral("_excluded")).toList()) protected_names.insert(v.toString());
    const QVariantMap pending = mapping.value(QStringLiteral("_pending_positions")).toMap();
    for (auto it = pending.begin(); it != pending.end(); ++it) protected_names.insert(it.key());
    QSet<dgr_workflows::Frame> occupied = dgr_workflows::assigned_slots(mapping);
    for (const QJsonValue &gap : profile.value(QStringLiteral("sequence_gaps")).toArray()) {
        const QJsonArray pair = gap.toArray();
        // A gap is stored either as a [page, position] pair or as an object with those keys.
        // toArray gives an empty array for an object, which leads to the second branch. Gaps count
        // as occupied, so no file is proposed into them.
        if (pair.size() == 2) occupied.insert({pair[0].toInt(), pair[1].toInt()});
        else if (gap.isObject())
            occupied.insert({gap.toObject().value(QStringLiteral("page")).toInt(),
                             gap.toObject().value(QStringLiteral("position")).toInt()});
    }
    for (const auto &[name, slot] : proposals.proposed) {
        if (out.contains(name) || protected_names.contains(name) || occupied.contains(slot)) continue;
        out.insert(name, QVariantMap{{QStringLiteral("page"), slot.first}, {QStringLiteral("position"), slot.second}});
        // Claiming the slot at once makes the first proposal win when two files aim at the same
        // frame.
        occupied.insert(slot);
    }
    return out;
}

// Files without an assignment, or assigned to a slot that matches none of the frames, are listed
// as unmapped. An assigned frame without a structure aborts the whole plan with ValueError.
ImportPlan build_plan(const QString &folder, const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                      const dgr_workflows::SourceMapping &mapping) {
    QList<WorkflowSource> mapped;
    QStringList unmapped;
    for (const WorkflowSource &s : sources) {
        const auto slot = dgr_workflows::assignment(mapping, s.file_name());
        const BookTarget *frame = nullptr;
        if (slot) {
            for (const BookTarget &f : frames) {
                if (f.page == slot->first && f.position == slot->second) frame = &f;
            }
        }
        if (!frame) {
            unmapped << s.file_name();
            continue;
        }
        if (!structured(*frame))
            throw ValueError(QStringLiteral("Analyze: отсутствует структура задачи для назначенной рамки."));
        WorkflowSource copy = s;
        // Group and number come from the frame, not from the file name: a file of group 3 assigned
        // to variant 2 of task 5 is planned as group 5, number 2. The task frame gives number 0,
        // the base.
        copy.group = task_of(*frame);
        copy.number = role_of(*frame) == QLatin1String("task") ? 0 : variant_of(*frame);
        mapped << copy;
    }
    ImportPlan plan = dgr_workflows::build_mapped_plan(folder, QStringLiteral("tasks"), mapped, frames, mapping);
    plan.unmapped_sources << unmapped;
    return plan;
}

// The group known from the sources takes precedence; the pattern is tried only for candidates the
// sources do not list. Candidates with no group from either are left out.
QMap<QString, QString> task_candidates(const QMap<QString, QString> &candidates, const QList<WorkflowSource> &sources,
                                       const BookTarget &frame, const QString &pattern) {
    std::optional<int> task;
    if (frame.extra.contains(QStringLiteral("task")) && task_of(frame) != 0) task = task_of(frame);
    else if (const auto key = dgr_workflows::target_caption_key(frame, true)) task = key->first;
    if (!task) throw ValueError(QStringLiteral("Analyze: номер задачи для рамки не определён."));
    // The non-capturing group keeps the anchors around the whole pattern; without it, an
    // alternation such as a|b would be anchored at one end per branch.
    const QRegularExpression rx(QStringLiteral("\\A(?:%1)\\z").arg(pattern),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::UseUnicodePropertiesOption);
    QMap<QString, QString> out;
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        std::optional<int> group;
        for (const WorkflowSource &s : sources) {
            if (s.file_name() == it.key()) group = s.group;
        }
        if (!group && !pattern.isEmpty()) {
            const QRegularExpressionMatch m = rx.match(it.key());
            if (m.hasMatch())
                group = m.captured(QStringLiteral("group")).isEmpty() ? 0 : m.captured(QStringLiteral("group")).toInt();
        }
        if (group && *group == *task) out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace eklo::book::editor::dgr_task_blocks
