/*
 * Picks one planner for a workflow's input and returns its ImportPlan. A section-rule analysis is
 * tried first, then the kind behind the workflow's label, and what is left goes to the mapped
 * plan. Chapter plans take a second step: they are built from the whole book's targets and then
 * cut to the links of the analysed range. Input that cannot be planned ends in a ValueError, while
 * targets outside the range become warnings or errors inside the plan. The last two functions only
 * turn plans and references into display text.
 */
#include "eklo_book/editor/dgr/planning/dgr_workflow_plans.h"

#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_task_blocks.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_core/errors.h"

#include <QFileInfo>

namespace eklo::book::editor::dgr_workflows {

namespace {

using core::ValueError;

// Surrounding spaces are allowed, but the rest must be a whole int. Empty text or "3a" returns
// false and leaves 0 in out, so the caller has to test the result and not the number.
bool whole_number(const QString &text, int &out) {
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

// The section signature is taken twice: from the context that was analysed and from the book as it
// is now. A missing section_signature callback counts as a change, so a plan is not built on
// sections that could not be compared.
ImportPlan rules_plan(const WorkflowPlanInput &in) {
    if (!in.structure_analysis) throw ValueError(QStringLiteral("Analyze the section rules before import."));
    const QString signature = book_section_structure::context_signature(in.structure_analysis->context);
    if (!in.section_signature || in.section_signature() != signature) throw ValueError(SECTIONS_CHANGED);
    ImportPlan plan = dgr_structure_rules::build_rules_plan(*in.structure_analysis, in.mapping, in.import_types,
                                                            in.tree_groups, in.use_d_styles);
    // The plan carries the signature it was checked against.
    plan.section_signature = signature;
    return plan;
}

ImportPlan chapters_plan(const WorkflowPlanInput &in) {
    const QString scope = in.form.value("scope");
    dgr_sequence_import::PlannerHost host;
    // The lambda holds a reference to the input, which is enough because host does not outlive
    // this call.
    host.load_targets = [&in](int, bool) { return in.load_targets ? in.load_targets() : LoadedTargets{}; };
    dgr_sequence_import::PlanRequest request;
    request.folder = in.form.value("folder");
    request.template_text = in.form.value("template");
    // Only these two scopes hand the planner a chapter range, such as "2-5". For H2 and H3 the
    // form's numbers are not passed on, and the cut to the range is left to limit_to_range.
    if (scope == QLatin1String("chapters") || scope == QLatin1String("H1"))
        request.chapters = QStringLiteral("%1-%2").arg(in.form.value("first"), in.form.value("last"));
    request.mapping_path = in.settings.value("mapping_path").toString();
    request.mapping_data = in.mapping;
    request.preserve_sequence = true;
    request.book_targets = LoadedTargets{in.starts, in.all_targets};
    request.import_types = in.import_types;
    request.tree_groups = in.tree_groups;
    if (in.label == STRUCTURED_POSITION) {
        request.base_number = in.form.value("base_number").toLongLong();
        request.infer_unnumbered = true;
        request.zero_is_base = false;
        request.section_level = 1;
    }
    if (scope == QLatin1String("pages"))
        request.pages = std::pair<int, int>{in.form.value("first").toInt(), in.form.value("last").toInt()};
    QSet<qint64> range_links;
    for (const BookTarget &t : in.targets) range_links.insert(t.link_id);
    const bool section_scope = scope == QLatin1String("H1") || scope == QLatin1String("H2") ||
                               scope == QLatin1String("H3");
    return limit_to_range(dgr_sequence_import::build_plan(host, request), range_links, section_scope);
}

// Both page numbers must parse, start at 1 or later and be in order: 3 to 3 passes, 5 to 3 throws.
// An unset loader gives the same NO_GAMES error as an empty result.
ImportPlan games_plan(const WorkflowPlanInput &in) {
    int first = 0, last = 0;
    if (!whole_number(in.form.value("game_first"), first) || !whole_number(in.form.value("game_last"), last) ||
        !(1 <= first && first <= last))
        throw ValueError(GAME_PAGES_INVALID);
    std::vector<ExistingGame> games = in.load_games ? in.load_games(first, last) : std::vector<ExistingGame>{};
    if (games.empty()) throw ValueError(NO_GAMES);
    return build_game_plan(in.form.value("folder"), in.sources, in.targets, in.mapping, games, in.all_targets);
}

} // namespace

// Takes a range with links 10 and 11 and a record with 10, 11 and 12. A section scope keeps two
// targets, adds one warning and counts 2 links; a page scope keeps all three, adds one error and
// counts 3. The count is rebuilt here because the planner's own number covers targets that may be
// gone.
ImportPlan limit_to_range(ImportPlan plan, const QSet<qint64> &range_links, bool section_scope) {
    QList<PlanRecord> kept;
    int links = 0;
    for (PlanRecord record : plan.records) {
        QList<QVariantMap> inside;
        for (const QVariantMap &target : record.targets) {
            if (range_links.contains(target.value("link_id").toLongLong())) {
                inside << target;
                continue;
            }
            const QString source = QFileInfo(target.value("source_file").toString()).fileName();
            const QString page = target.value("page").toString();
            if (section_scope) {
                // The engine demands a link per file of a family unless the plan says it is partial.
                plan.partial_links = true;
                plan.warnings
                    << QStringLiteral("%1: p%2 is outside the selected section and is not imported.").arg(source, page);
            } else {
                inside << target;
                plan.errors << QStringLiteral("%1: p%2 is outside the selected section. Correct Visual mapping.")
                                   .arg(source, page);
            }
        }
        record.targets = inside;
        if (record.targets.isEmpty()) continue;
        links += int(record.targets.size());
        kept << record;
    }
    plan.records = kept;
    plan.link_count = links;
    return plan;
}

ImportPlan build_workflow_plan(const WorkflowPlanInput &in) {
    const QString kind = mode_kind(in.label);
    // A present analysis wins over the label's kind; the structure kind without one also goes to
    // rules_plan, which throws.
    if (kind == QLatin1String("structure") || in.structure_analysis) return rules_plan(in);
    if (kind == QLatin1String("chapters")) return chapters_plan(in);
    if (kind == QLatin1String("games")) return games_plan(in);
    const QString folder = in.form.value("folder");
    if (kind == QLatin1String("tasks") && in.form.value("task_layout") == dgr_task_blocks::LAYOUT) {
        ImportPlan plan = dgr_task_blocks::build_plan(folder, in.sources, in.targets, in.mapping);
        plan.warnings << in.task_block_issues;
        return plan;
    }
    return build_mapped_plan(folder, kind, in.sources, in.targets, in.mapping);
}

QMap<QString, QString> game_states_of(const ImportPlan &plan) {
    QMap<QString, QString> out;
    for (const PlanRecord &record : plan.records) {
        for (const QVariantMap &target : record.targets) {
            const QString source = target.value("source_file").toString();
            if (source.isEmpty()) continue;
            const QString page = record.game_page ? QString::number(*record.game_page) : QStringLiteral("?");
            // The key is the bare file name, so when two targets share a name the later one
            // replaces the earlier.
            out.insert(QFileInfo(source).fileName(),
                       QStringLiteral("Game p%1 / frame %2").arg(page, target.value("n_var").toString()));
        }
    }
    return out;
}

QString game_references_text(const QList<GameReference> &references) {
    if (references.isEmpty()) return NO_GAME_REFERENCES;
    QStringList blocks;
    // The excerpt is filled in last, so a percent marker inside the book's text is not replaced by
    // a later argument.
    for (const GameReference &r : references)
        blocks << QString::fromUtf8("p%1 \u2014 Game %2\n%3").arg(r.page).arg(r.game).arg(r.excerpt);
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace eklo::book::editor::dgr_workflows
