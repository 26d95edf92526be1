/*
 * Turns source files and their mapping to book frames into an ImportPlan, and problems into plan
 * errors. Planning indexes the frames by page and position, handles reference files first when the
 * kind is tasks, groups the remaining sources into families and passes each family to one builder.
 * The builder carries the link ids claimed so far from family to family, so a frame assigned twice
 * is noticed across families. A family becomes one record with its SGF, file hashes and targets,
 * or an error text. A plan with errors can then be cut down to the records whose links are allowed
 * and unique.
 */
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"

#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace eklo::book::editor::dgr_workflows {

namespace pdgr = eklo::problems::dgr;
using shared::SGFNode;

namespace {

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

// Reads the file, so it can raise on an unreadable source; `add_family` calls it inside a try
// block for that reason.
bool has_numbered_moves(const QString &path) { return !pdgr::frame(path).moves.isEmpty(); }

// A null tree becomes a ValueError here, so callers can dereference the result without a check.
std::unique_ptr<SGFNode> parse_or_fail(const QString &sgf) {
    auto root = shared::SGFParser().parse_tree(sgf);
    if (!root) throw core::ValueError(QStringLiteral("Invalid SGF"));
    return root;
}

// The sequence tree of one file, proven against that file.
QString single_sequence_sgf(const QString &path) {
    // A single path has to give a single tree; any other count means the file cannot stand as one
    // sequence.
    const auto trees = pdgr::group_adjacent_dgr({path});
    if (trees.size() != 1)
        throw core::ValueError(QStringLiteral("%1: expected one sequence tree").arg(file_name(path)));
    const QString sgf = trees.front().sgf();
    pdgr::validate_sequence_sgf(sgf, {path});
    return sgf;
}

// Raises each whole-number EKFR value by one, because the playable task takes frame 1: answers
// numbered 1 and 2 become 2 and 3. Values that are not integers stay as they are. The explicit
// stack avoids recursion, so a long line of moves cannot exhaust the call stack.
void shift_frames(SGFNode &root) {
    std::vector<SGFNode *> stack{&root};
    while (!stack.empty()) {
        SGFNode *node = stack.back();
        stack.pop_back();
        if (QStringList *frames = node->properties.find(u"EKFR")) {
            for (QString &value : *frames) {
                bool ok = false;
                const int n = value.trimmed().toInt(&ok);
                if (ok) value = QString::number(n + 1);
            }
        }
        for (const auto &child : node->children) stack.push_back(child.get());
    }
}

// Empty text is not a number here, so a label without text survives the filter in
// `prepare_answers_root`.
bool all_digits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The answers' root: no header, no numbered labels, a fresh printed sequence; LB and EKST last.
void prepare_answers_root(SGFNode &root) {
    // These properties describe a whole game tree and belong on its root; this node is about to
    // become a child of the task's root.
    for (const char *name : {"FF", "GM", "CA", "SZ"}) root.properties.remove(QString::fromLatin1(name));
    QStringList labels;
    // A value such as "dd:3" is dropped and "dd:A" is kept. A value without a colon gives an empty
    // view and is kept as well.
    for (const QString &value : root.properties.value(u"LB")) {
        const qsizetype colon = value.indexOf(u':');
        const QStringView text = colon < 0 ? QStringView() : QStringView(value).mid(colon + 1);
        if (!all_digits(text)) labels << value;
    }
    // Removing before appending is what moves both properties to the end of the node. If no label
    // is left, LB is not written at all.
    root.properties.remove(u"LB");
    root.properties.remove(u"EKST");
    if (!labels.isEmpty()) root.properties.append(QStringLiteral("LB"), labels);
    root.properties.append(QStringLiteral("EKST"), QStringLiteral("1"));
}

// Has to stay the same rule as the grouping key in `build_mapped_plan`, since errors and labels
// name the family by it.
QString family_key(const QString &kind, const WorkflowSource &first) {
    return kind == QLatin1String("tasks") ? QString::number(first.group) : first.file_name();
}

QString slot_text(const BookTarget &frame) { return QStringLiteral("p%1 #%2").arg(frame.page).arg(frame.position); }

} // namespace

ImportPlan new_plan(const QString &folder, const QString &kind) {
    ImportPlan plan;
    plan.folder = folder;
    plan.profile = QString::fromLatin1(CHAPTER_POSITIONS_PROFILE);
    plan.workflow = kind;
    plan.scope = kind;
    plan.partial_links = true;
    plan.link_count = 0;
    return plan;
}

// The result is keyed by path, so a path listed twice gives one entry.
QMap<QString, QString> source_hashes(const QStringList &paths) {
    QMap<QString, QString> out;
    for (const QString &path : paths) out.insert(path, book::dgr::digest(path));
    return out;
}

QString serialize(const SGFNode &root) { return shared::write_sgf(root) + u'\n'; }

// The first path is the task and the rest are its answers, in frame order. The tree of the whole
// family is built first and is already the result for a task without numbered moves. Otherwise the
// task file is written as its own sequence, and the family tree, renumbered, is hung below its
// root.
QString task_family_sgf(const QStringList &paths) {
    if (paths.isEmpty()) throw core::ValueError(QStringLiteral("A task family needs its task file"));
    const QString family = pdgr::dgr_family_to_sgf(pdgr::DgrFamily{paths.front(), paths, {}});
    if (!has_numbered_moves(paths.front())) return family;
    const QString task = single_sequence_sgf(paths.front());
    if (paths.size() == 1) return task;
    auto task_root = parse_or_fail(task);
    auto answers = parse_or_fail(family);
    // Both edits must come before the move into `add_child`; after it `answers` may no longer be
    // used. Only the answers' tree is renumbered, so the task keeps its own frame numbers.
    shift_frames(*answers);
    prepare_answers_root(*answers);
    task_root->add_child(std::move(answers));
    return serialize(*task_root);
}

namespace {

// Collects the plan of one build. It holds a reference to the mapping and pointers into the
// caller's target list, so both must outlive it.
struct PlanBuilder {
    QString folder;
    QString kind;
    const SourceMapping &mapping;
    QHash<QPair<int, int>, const BookTarget *> frames;
    // Link ids already claimed by a record or family of this plan; kept across families to catch a
    // frame assigned twice.
    QSet<qint64> used;
    ImportPlan plan;

    // Null covers two cases alike: the file has no assignment, or its assigned slot is not among
    // the targets given to this build.
    const BookTarget *frame_for(const QString &name) const {
        const auto slot = assignment(mapping, name);
        if (!slot) return nullptr;
        return frames.value({slot->first, slot->second}, nullptr);
    }

    // Needs at least one member. Sorting by number puts the task file, number 0, in front, where
    // the path list, the frame size and the SGF builder expect it.
    void add_family(QList<WorkflowSource> members) {
        std::stable_sort(members.begin(), members.end(),
                         [](const WorkflowSource &a, const WorkflowSource &b) { return a.number < b.number; });
        const bool tasks = kind == QLatin1String("tasks");
        const QString key = family_key(kind, members.front());
        QStringList paths;
        for (const auto &m : members) paths << m.path;
        // First frame number of a task family: 1 when the task is playable itself, 0 when it is a
        // static board. A playable task thus links to frame 1 and its first answer to frame 2; a
        // static one gives 0 and 1.
        int offset = 0;
        if (tasks) {
            try {
                offset = has_numbered_moves(paths.front()) ? 1 : 0;
            } catch (const core::Error &error) {
                plan.errors << QStringLiteral("%1: %2").arg(key, error.message());
                return;
            }
        }
        QList<QVariantMap> linked;
        for (qsizetype i = 0; i < members.size(); ++i) {
            const QString name = members[i].file_name();
            const BookTarget *frame = frame_for(name);
            // An unmapped member loses its link but stays in `paths`, so it is still part of the
            // SGF and the numbers of later members do not move.
            if (!frame) {
                plan.unmapped_sources << name;
                continue;
            }
            if (tasks && is_reference_target(*frame)) {
                plan.errors << slot_text(*frame) + QStringLiteral(": reference diagram is not a task or answer");
                continue;
            }
            if (used.contains(frame->link_id)) {
                plan.errors << slot_text(*frame) + QStringLiteral(": duplicate assignment");
                continue;
            }
            used.insert(frame->link_id);
            QVariantMap target = frame->to_map();
            // Counts the member's place in the sorted family, not its suffix and not the links
            // made so far. In a static task whose first answer is unmapped, the second answer
            // still gets 2.
            target["n_var"] = tasks ? static_cast<int>(i) + offset : 1;
            target["source_file"] = name;
            linked << target;
        }
        // A family with no linked frame leaves no record, and its files are not checked any
        // further.
        if (linked.isEmpty()) return;
        PlanRecord record;
        try {
            if (tasks) {
                QList<int> numbers;
                for (const auto &m : members) numbers << m.number;
                const QSet<int> distinct(numbers.begin(), numbers.end());
                // After sorting, a first number of 0 proves that the base is present, and equal
                // counts prove that no suffix repeats: 0, 1, 2 passes, while 1, 2 and 0, 1, 1
                // fail.
                if (numbers.front() != 0 || distinct.size() != numbers.size())
                    throw core::ValueError(QStringLiteral("Each task requires one base and unique answer suffixes."));
                record.sgf = task_family_sgf(paths);
            } else {
                record.sgf = single_sequence_sgf(paths.front());
            }
            const pdgr::Frame first = pdgr::frame(paths.front());
            record.size = {first.width, first.height};
            record.source_hashes = source_hashes(paths);
        } catch (const core::Error &error) {
            // One failing family ends here with its message; the other families are still planned.
            plan.errors << QStringLiteral("%1: %2").arg(key, error.message());
            return;
        }
        record.chapter = members.front().group;
        record.mode = QStringLiteral("sequence");
        // The name selects the branch in `validate_record`: a task family is rebuilt and compared
        // as text, a sequence is checked against its files.
        record.validation = tasks ? QStringLiteral("task_family") : QStringLiteral("sequence");
        record.source = paths.front();
        record.family = paths;
        record.targets = linked;
        QStringList names;
        for (const auto &m : members) names << m.file_name();
        record.label = key + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        plan.records << record;
    }
};

} // namespace

ImportPlan build_mapped_plan(const QString &folder, const QString &kind, const QList<WorkflowSource> &sources,
                             const QList<BookTarget> &targets, const SourceMapping &mapping) {
    PlanBuilder builder{folder, kind, mapping, {}, {}, new_plan(folder, kind)};
    // Inserting replaces an earlier entry, so of two targets with the same page and position the
    // last one counts.
    for (const BookTarget &t : targets) builder.frames.insert({t.page, t.position}, &t);
    const bool tasks = kind == QLatin1String("tasks");

    QSet<QString> reference_names;
    if (tasks) {
        for (const QString &path : reference_sources(folder)) {
            const QString name = file_name(path);
            // Recorded before the frame is looked up, so an unmapped reference file is also kept
            // out of the task families below.
            reference_names.insert(name);
            const BookTarget *frame = builder.frame_for(name);
            if (!frame) continue;
            WorkflowSource source;
            source.path = path;
            source.kind = QStringLiteral("reference");
            // Each reference file is planned alone as an independent sequence with its one frame
            // as the only target. The other kind means this call does not reach the reference step
            // again.
            const ImportPlan own = build_mapped_plan(folder, QStringLiteral("independent"), {source}, {*frame},
                                                     mapping);
            builder.plan.records << own.records;
            builder.plan.errors << own.errors;
            // Claiming these links now makes a task or answer mapped to the same frame a duplicate
            // assignment.
            for (const PlanRecord &r : own.records)
                for (const QVariantMap &t : r.targets) builder.used.insert(t.value("link_id").toLongLong());
        }
    }

    // The hash has no dependable order, so the keys are listed as they first appear and the
    // records follow the order of `sources`.
    QStringList order;
    QHash<QString, QList<WorkflowSource>> families;
    for (const WorkflowSource &source : sources) {
        if (tasks && (reference_names.contains(source.file_name()) || source.kind == QLatin1String("reference")))
            continue;
        const QString key = tasks ? QString::number(source.group) : source.file_name();
        if (!families.contains(key)) order << key;
        families[key] << source;
    }
    for (const QString &key : order) builder.add_family(families.value(key));
    builder.plan.link_count = builder.plan.target_count();
    return builder.plan;
}

ImportPlan valid_partial_plan(const ImportPlan &plan, const QSet<qint64> &allowed_links) {
    ImportPlan out = plan;
    // Uses are counted over the whole plan before anything is dropped. If two records share link
    // 7, its count is 2 and both go, instead of the first one winning.
    QHash<qint64, int> uses;
    for (const PlanRecord &record : plan.records)
        for (const QVariantMap &target : record.targets) ++uses[target.value("link_id").toLongLong()];
    out.records.clear();
    for (const PlanRecord &record : plan.records) {
        if (record.targets.isEmpty()) continue;
        // One bad target removes the whole record, not just that link.
        const bool clean = std::all_of(record.targets.begin(), record.targets.end(), [&](const QVariantMap &t) {
            const qint64 link = t.value("link_id").toLongLong();
            return allowed_links.contains(link) && uses.value(link) == 1;
        });
        if (clean) out.records << record;
    }
    out.skipped_errors = plan.errors;
    for (const QString &error : plan.errors) out.warnings << QStringLiteral("Пропущено: ") + error;
    out.errors.clear();
    // Recounted because the copied value still includes the targets of the dropped records.
    out.link_count = out.target_count();
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
