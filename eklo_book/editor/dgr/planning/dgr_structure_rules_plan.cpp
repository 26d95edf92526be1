/*
 * Turns an analysed set of structure rules and a file-to-frame mapping into an import plan. Each
 * file that is not excluded goes into a batch under a key made of its rule, section and group or
 * tree family; the batch is then sorted, tied to the frames the mapping gives its files, and built
 * into one task tree or a set of sequence trees. Frames claimed so far are shared between batches,
 * so batch order decides who gets a contested frame. Problems in one batch end up in the plan's
 * errors and the remaining batches still run.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rules_plan.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_tree_families.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/profiles/diagram_placements.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::dgr_structure_rules {

namespace dw = dgr_workflows;
namespace pdgr = problems::dgr;

namespace {

// One element of a batch key. The kind selects which of the three value fields counts; the others
// keep their defaults.
struct KeyPart {
    enum Kind { Text, Number, Pairs } kind = Text;
    QString text;
    int number = 0;
    QList<std::pair<int, int>> pairs;

    QString pairs_text() const {
        QStringList items;
        for (const auto &[a, b] : pairs) items << QStringLiteral("(%1, %2)").arg(a).arg(b);
        // A lone pair keeps a trailing comma, in the manner of a Python tuple: the path H1 3 gives
        // "((1, 3),)", H1 3 with H2 4 gives "((1, 3), (2, 4))", and an empty path gives "()".
        if (items.size() == 1) return QLatin1Char('(') + items.first() + QStringLiteral(",)");
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // Quotes mark text, so the text '3' and the number 3 stay different in a key, while label()
    // shows both as 3.
    QString repr() const {
        if (kind == Number) return QString::number(number);
        if (kind == Pairs) return pairs_text();
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    QString label() const {
        if (kind == Number) return QString::number(number);
        if (kind == Pairs) return pairs_text();
        return text;
    }
};

KeyPart text_part(const QString &text) { return {KeyPart::Text, text, 0, {}}; }
KeyPart number_part(int number) { return {KeyPart::Number, {}, number, {}}; }

// Files that are built together. The members point into the analysis's source list, so a batch
// must not outlive the analysis.
struct Batch {
    QList<KeyPart> key;
    QString kind; // "task", "sequence" or "independent"
    QList<const RuleSource *> members;

    // This text is both the identity used to group files and the prefix of the batch's error
    // messages; changing its format changes which files fall together if two keys become equal.
    QString repr() const {
        QStringList parts;
        for (const KeyPart &p : key) parts << p.repr();
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QString label() const {
        QStringList parts;
        for (const KeyPart &p : key) parts << p.label();
        return parts.join(QStringLiteral(" / "));
    }
};

// The frame's own map plus the file's place in the built tree and the file name; an existing entry
// under either key is overwritten.
QVariantMap target_map(const BookTarget &frame, int n_var, const QString &name) {
    QVariantMap map = frame.to_map();
    map.insert(QStringLiteral("n_var"), n_var);
    map.insert(QStringLiteral("source_file"), name);
    return map;
}

// A path with 1 -> 3 and 2 -> 4 becomes "H1:3", "H2:4", the form in which sections are handed to
// the family search.
QStringList owner_texts(const SectionPath &path) {
    QStringList out;
    for (auto it = path.begin(); it != path.end(); ++it) out << QStringLiteral("H%1:%2").arg(it.key()).arg(it.value());
    return out;
}

} // namespace

// Both optional maps are keyed by file name. Without import types every sequence file is dynamic;
// without tree groups the families are worked out here, which is the one case where use_d_styles
// matters.
ImportPlan build_rules_plan(const RuleAnalysis &analysis, const dw::SourceMapping &mapping,
                            const std::optional<QMap<QString, QString>> &import_types,
                            const std::optional<QMap<QString, QString>> &tree_groups, bool use_d_styles) {
    ImportPlan plan = dw::new_plan(analysis.rules.isEmpty() ? QStringLiteral(".") : analysis.rules.first().folder,
                                   "structure");
    plan.warnings = analysis.issues;

    // The lookups hold pointers into the analysis, which stays constant for the whole call. If two
    // targets share a page and position, the later one is kept.
    QMap<dw::Frame, const BookTarget *> frames;
    for (const BookTarget &t : analysis.targets) frames.insert({t.page, t.position}, &t);
    QHash<QString, const StructureRule *> rules;
    for (const StructureRule &r : analysis.rules) rules.insert(r.id, &r);
    QSet<QString> excluded;
    for (const QVariant &name : mapping.value(QStringLiteral("_excluded")).toList()) excluded.insert(name.toString());
    // Null covers two cases alike: the mapping assigns the file no slot, or the slot it names is
    // not a frame of the book.
    const auto frame_of = [&](const RuleSource &s) -> const BookTarget * {
        const std::optional<dw::Frame> slot = dw::assignment(mapping, s.file_name());
        return slot ? frames.value(*slot, nullptr) : nullptr;
    };

    // File name -> tree family.
    QMap<QString, QString> families;
    if (tree_groups) {
        families = *tree_groups;
    } else {
        QMap<int, QString> page_text;
        for (const auto &row : analysis.context.texts) page_text.insert(row.page, row.before);
        QMap<dgr_tree_families::Slot, BookTarget> rows;
        for (const BookTarget &t : analysis.targets) {
            // A copy, because the style and role are added to it for the family search alone and
            // the analysis must stay as it is.
            BookTarget row = t;
            row.extra.insert(QStringLiteral("style"),
                             diagram_placements::infer_style(t, {page_text.value(t.page)}).level);
            rows.insert({t.page, t.position}, row);
        }
        QList<dgr_tree_families::FamilySource> sources;
        for (const RuleSource &s : analysis.sources) {
            const std::optional<dw::Frame> slot = dw::assignment(mapping, s.file_name());
            // Diagram and game files leave the frame's role unset; other files in a known slot
            // pass theirs on.
            if (slot && rows.contains(*slot) && s.role != QLatin1String("diagram") && s.role != QLatin1String("game"))
                rows[*slot].extra.insert(QStringLiteral("role"), s.role);
            sources.append({s.path, s.role, slot});
        }
        QHash<qint64, QStringList> owners;
        for (auto it = analysis.context.owners.begin(); it != analysis.context.owners.end(); ++it)
            owners.insert(it.key(), owner_texts(it.value()));
        const dgr_tree_families::FamilyMap map = dgr_tree_families::source_position_families(sources, rows, owners,
                                                                                             use_d_styles);
        // Only files with a frame that received a family are entered; the rest fall back to their
        // own name when the key is built.
        for (const RuleSource &s : analysis.sources)
            if (const BookTarget *frame = frame_of(s); frame && map.contains(frame->link_id))
                families.insert(s.file_name(), QString::number(map.value(frame->link_id)));
    }

    QList<Batch> batches;
    // Holds indexes, not pointers, since appending to the list may move the batches.
    QHash<QString, int> batch_at;
    for (const RuleSource &s : analysis.sources) {
        const QString name = s.file_name();
        if (excluded.contains(name)) continue;
        const StructureRule *rule = s.rule_id ? rules.value(*s.rule_id, nullptr) : nullptr;
        Batch batch;
        if (rule && (s.role == QLatin1String("task") || s.role == QLatin1String("answer"))) {
            const SectionPath section = s.section.value_or(SectionPath{});
            batch.kind = QStringLiteral("task");
            // An answers rule uses the id of its tasks rule, which brings answers and task into
            // one batch. With tasks rule r1, H1 3 and group 12, both sides give ('task', 'r1',
            // '3', 12). The rule's own H1 stands in when the section has none.
            batch.key = {
                text_part(QStringLiteral("task")), text_part(rule->tasks_rule.isEmpty() ? rule->id : rule->tasks_rule),
                text_part(section.contains(1) ? QString::number(section.value(1)) : rule->h1), number_part(s.group)};
        } else if (!rule || s.role == QLatin1String("reference") || !ROLES.contains(s.role)) {
            // Files without an enabled rule, references and unknown roles are keyed by name, so
            // they never join a rule's batch.
            batch.kind = QStringLiteral("independent");
            batch.key = {text_part(QStringLiteral("independent")), text_part(name)};
        } else {
            const BookTarget *frame = frame_of(s);
            // The section of the assigned frame takes precedence over the one read from the file,
            // so moving a file to another section by mapping also moves it to another batch.
            const SectionPath section = frame ? analysis.context.owners.value(frame->link_id)
                                              : s.section.value_or(SectionPath{});
            KeyPart pairs{KeyPart::Pairs, {}, 0, {}};
            for (auto it = section.begin(); it != section.end(); ++it) pairs.pairs.append({it.key(), it.value()});
            // For structure 1 the constant family joins all files of the rule within a section.
            // Otherwise a file without a family uses its own name and so stays apart from files of
            // other names.
            const QString family = rule->structure_index() == 1 ? QStringLiteral("game") : families.value(name, name);
            batch.kind = QStringLiteral("sequence");
            batch.key = {text_part(QStringLiteral("sequence")), text_part(rule->id), pairs, text_part(family)};
        }
        const QString id = batch.repr();
        if (!batch_at.contains(id)) {
            batch_at.insert(id, static_cast<int>(batches.size()));
            batches << batch;
        }
        batches[batch_at.value(id)].members << &s;
    }

    // Link ids claimed by any batch so far; it lives outside the loop so that a frame cannot be
    // given to two files of different batches.
    QSet<qint64> taken;
    for (Batch &batch : batches) {
        std::stable_sort(batch.members.begin(), batch.members.end(), [](const RuleSource *a, const RuleSource *b) {
            return dw::natural_less(a->file_name(), b->file_name());
        });
        if (batch.kind == QLatin1String("task"))
            std::stable_sort(batch.members.begin(), batch.members.end(), [](const RuleSource *a, const RuleSource *b) {
                // The task comes first whatever its number, then the answers by number: task 7
                // with answers 2 and 1 is ordered 7, 1, 2. The sort is stable, so equal ranks keep
                // the natural name order from above.
                const auto rank = [](const RuleSource *s) {
                    return std::make_pair(s->role == QLatin1String("task") ? 0 : 1, s->number);
                };
                return rank(a) < rank(b);
            });
        QHash<const RuleSource *, const BookTarget *> linked;
        for (const RuleSource *s : batch.members) {
            const BookTarget *frame = frame_of(*s);
            // A file without a frame is reported but remains a member, so its content still goes
            // into the tree if another member has a frame.
            if (!frame) {
                plan.unmapped_sources << s->file_name();
                continue;
            }
            if (taken.contains(frame->link_id)) {
                plan.errors << QStringLiteral("p%1 #%2: duplicate mapping.").arg(frame->page).arg(frame->position);
                continue;
            }
            taken.insert(frame->link_id);
            linked.insert(s, frame);
        }
        // With no frame to fill there is nothing to build, and the files are not read.
        if (linked.isEmpty()) continue;

        QList<PlanRecord> built;
        try {
            QStringList paths;
            for (const RuleSource *s : batch.members) paths << s->path;
            if (batch.kind == QLatin1String("task")) {
                int tasks = 0;
                QSet<int> variants;
                bool distinct = true;
                for (const RuleSource *s : batch.members) {
                    if (s->role == QLatin1String("task")) ++tasks;
                    else if (variants.contains(s->number)) distinct = false;
                    else variants.insert(s->number);
                }
                // A family needs exactly one task and answers with distinct numbers. Past this
                // check the sort guarantees that the first path is the task.
                if (tasks != 1 || !distinct) throw core::ValueError(TASK_FAMILY_MESSAGE);
                PlanRecord record;
                record.sgf = dw::task_family_sgf(paths);
                record.family = paths;
                const pdgr::Frame first = pdgr::frame(paths.first());
                record.size = {first.width, first.height};
                record.validation = QStringLiteral("task_family");
                // If the task's frame has no moves it is numbered 0 and the answers 1, 2 and so
                // on; if it has moves, the task is 1 and the answers start at 2. The index runs
                // over all members, so an answer without a frame still uses up its number.
                const int offset = first.moves.isEmpty() ? 0 : 1;
                for (int i = 0; i < batch.members.size(); ++i)
                    if (const BookTarget *frame = linked.value(batch.members[i], nullptr))
                        record.targets << target_map(*frame, i + offset, batch.members[i]->file_name());
                built << record;
            } else {
                QMap<QString, QString> types;
                for (const RuleSource *s : batch.members)
                    types.insert(s->file_name(),
                                 import_types ? import_types->value(s->file_name(), dw::DYNAMIC) : dw::DYNAMIC);
                QHash<QString, const RuleSource *> by_path;
                for (const RuleSource *s : batch.members) by_path.insert(s->path, s);
                // One batch may yield several trees. Here numbering starts at 1 and follows the
                // file order of the tree, not that of the batch.
                for (const pdgr::SequenceTree &tree : dw::import_trees(paths, types)) {
                    PlanRecord record;
                    record.sgf = tree.sgf();
                    pdgr::validate_sequence_sgf(record.sgf, tree.files);
                    record.family = tree.files;
                    record.size = tree.size;
                    record.validation = QStringLiteral("sequence");
                    for (int i = 0; i < tree.files.size(); ++i) {
                        const RuleSource *s = by_path.value(tree.files[i], nullptr);
                        if (const BookTarget *frame = s ? linked.value(s, nullptr) : nullptr)
                            record.targets << target_map(*frame, i + 1, s->file_name());
                    }
                    built << record;
                }
            }
        } catch (const core::Error &e) {
            // Records are collected in a separate list first, so a failure halfway drops
            // everything built for this batch instead of leaving part of it in the plan.
            plan.errors << batch.repr() + QStringLiteral(": ") + e.message();
            continue;
        }
        for (PlanRecord &record : built) {
            // A tree none of whose files has a frame is left out. Any record past this point has a
            // file in its family, which the first() below relies on.
            if (record.targets.isEmpty()) continue;
            record.chapter = 0;
            record.mode = QStringLiteral("sequence");
            record.source = record.family.first();
            record.label = batch.label();
            try {
                record.source_hashes = dw::source_hashes(record.family);
            } catch (const core::Error &e) {
                plan.errors << batch.repr() + QStringLiteral(": ") + e.message();
                // A hashing failure skips the rest of this batch, but records already added to the
                // plan stay there.
                break;
            }
            plan.records << record;
        }
    }
    // Taken last, once all batches have added their records.
    plan.link_count = plan.target_count();
    return plan;
}

} // namespace eklo::book::editor::dgr_structure_rules
