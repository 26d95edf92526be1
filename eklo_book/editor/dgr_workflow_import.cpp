// The plan of the analysed range by the workflow's planner, its preview, and the import of its
// valid part through the import engine, which alone writes to the book.
#include "eklo_book/editor/board_size_confirmation.h"
#include "eklo_book/editor/dgr_chapter_planner.h"
#include "eklo_book/editor/dgr_filename_templates.h"
#include "eklo_book/editor/dgr_import_engine.h"
#include "eklo_book/editor/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr_plan_preview.h"
#include "eklo_book/editor/dgr_task_blocks.h"
#include "eklo_book/editor/dgr_workflow_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>

namespace eklo::book::editor::dgr_workflows {

// Brings the state up to date first, then picks a planner by the kind of the active workflow. The
// chapter planner sees the targets of the whole book and its plan is cut to the range afterwards;
// the other planners get just the targets of the range. All plans returned pass through
// finalize_frame_plan. Preview and import both call this, so they follow the same rules.
ImportPlan DgrWorkflowDialog::make_plan() {
    ensure_current();
    const QMap<QString, QString> form = values();
    const QString kind = mode_kind(active_);
    const QString scope = form.value("scope");
    const bool section_scope = scope == QLatin1String("H1") || scope == QLatin1String("H2") ||
                               scope == QLatin1String("H3");
    // Link ids of the analysed range, the measure for sorting planned targets into inside and
    // outside.
    QSet<qint64> range_links;
    for (const BookTarget &t : targets_) range_links.insert(t.link_id);
    ImportPlan plan;
    if (kind == QLatin1String("structure") || kind == QLatin1String("games"))
        throw core::ValueError(QStringLiteral("Plans of this workflow are not built yet."));
    if (kind == QLatin1String("chapters")) {
        dgr_sequence_import::PlannerHost host;
        // Both arguments of the callback are ignored: whatever the planner asks for, it gets all
        // targets.
        host.load_targets = [this](int, bool) { return load_all_targets(); };
        dgr_sequence_import::PlanRequest request;
        request.folder = form.value("folder");
        request.template_text = form.value("template");
        // First 3 and last 7 become "3-7". H2 and H3 set neither chapters nor pages, so for them
        // the range is applied only by the filter after planning.
        if (scope == QLatin1String("chapters") || scope == QLatin1String("H1"))
            request.chapters = QStringLiteral("%1-%2").arg(form.value("first"), form.value("last"));
        request.mapping_path = active_settings().value("mapping_path").toString();
        request.mapping_data = mapping_;
        request.preserve_sequence = true;
        request.book_targets = LoadedTargets{starts_, all_targets_};
        request.import_types = source_import_types();
        request.tree_groups = source_tree_groups();
        if (active_ == STRUCTURED_POSITION) {
            // Text that is not a number turns into 0 here without an error.
            request.base_number = form.value("base_number").toLongLong();
            request.infer_unnumbered = true;
            request.zero_is_base = false;
            request.section_level = 1;
        }
        if (scope == QLatin1String("pages"))
            request.pages = std::pair<int, int>{form.value("first").toInt(), form.value("last").toInt()};
        plan = dgr_sequence_import::build_plan(host, request);
        // Targets outside the range: a section scope leaves them out (the plan then links only
        // part of a family, so it says so); a page scope reports each as an error.
        QList<PlanRecord> kept;
        int links = 0;
        // The record is a copy because its target list is replaced below. Take three targets, one
        // of them out of range: under H2 two stay, with one warning and partial_links set; under
        // pages all three stay and one error is added.
        for (PlanRecord record : plan.records) {
            QList<QVariantMap> inside;
            for (const QVariantMap &target : record.targets) {
                if (range_links.contains(target.value("link_id").toLongLong())) {
                    inside << target;
                    continue;
                }
                const QString source = QFileInfo(target.value("source_file").toString()).fileName();
                if (section_scope) {
                    plan.partial_links = true;
                    plan.warnings << QStringLiteral("%1: p%2 is outside the selected section and is not imported.")
                                         .arg(source, target.value("page").toString());
                } else {
                    // The target stays in the record although it is an error, so the preview still
                    // receives it; import_selected later passes plans with errors through
                    // valid_partial_plan.
                    inside << target;
                    plan.errors << QStringLiteral("%1: p%2 is outside the selected section. Correct Visual mapping.")
                                       .arg(source, target.value("page").toString());
                }
            }
            record.targets = inside;
            // A record whose targets all fell outside is dropped, so it does not count among the
            // SGFs in the status or the question.
            if (record.targets.isEmpty()) continue;
            links += int(record.targets.size());
            kept << record;
        }
        plan.records = kept;
        // The planner's own count included targets removed above, so it is replaced by the count
        // of those kept.
        plan.link_count = links;
    } else if (kind == QLatin1String("tasks") &&
               form.value("task_layout") == QLatin1String("Tasks first, then answers")) {
        plan = dgr_task_blocks::build_plan(form.value("folder"), sources_, targets_, mapping_);
        // Issues found in the task blocks become warnings, not errors, so they alone do not send
        // an import through the partial plan.
        for (const QVariantMap &issue : task_block_issues) plan.warnings << issue.value("text").toString();
    } else {
        plan = build_mapped_plan(form.value("folder"), kind, sources_, targets_, mapping_);
    }
    return finalize_frame_plan(plan);
}

void DgrWorkflowDialog::preview() {
    const ImportPlan plan = make_plan();
    // The plan is stored before the preview opens, and errors do not stop it from being shown.
    plan_ = plan;
    show_structured_series_dgr_plan(plan, this);
    const QMap<QString, QString> form = values();
    status_.set(QString::fromUtf8("%1 SGFs; %2 links; %3 errors. Range: %4 %5\u2013%6.")
                    .arg(plan.records.size())
                    .arg(plan.link_count)
                    .arg(plan.errors.size())
                    .arg(form.value("scope"), form.value("first"), form.value("last")));
}

void DgrWorkflowDialog::import_selected() {
    // Plans afresh instead of reusing plan_ from an earlier preview, so form values or mappings
    // changed since then are taken into account.
    ImportPlan plan = make_plan();
    plan_ = plan;
    show_structured_series_dgr_plan(plan, this);
    if (plan.records.isEmpty()) return;
    // Only the local plan is reduced to its valid part; plan_ and the preview keep the full one
    // with its errors. If nothing valid is left, the status says so and no question is asked.
    if (!plan.errors.isEmpty()) {
        QSet<qint64> range_links;
        for (const BookTarget &t : targets_) range_links.insert(t.link_id);
        plan = valid_partial_plan(plan, range_links);
        if (plan.records.isEmpty()) {
            status_.set(QStringLiteral("No valid diagrams to import. Check the error report."));
            return;
        }
    }
    const QMap<QString, QString> form = values();
    const QString question =
        QStringList{
            active_,
            QString::fromUtf8("%1: %2\u2013%3").arg(form.value("scope"), form.value("first"), form.value("last")),
            QStringLiteral("Write %1 SGFs and update %2 links?").arg(plan.records.size()).arg(plan.link_count),
            QStringLiteral("Errors skipped: %1.").arg(plan.skipped_errors.value_or(QStringList()).size()),
            QStringLiteral("Warnings: %1. Unmapped sources: %2.")
                .arg(plan.warnings.size())
                .arg(plan.unmapped_sources.size())}
            .join(QLatin1Char('\n'));
    // Declining here, or cancelling the folder choice below, returns before the import engine is
    // called.
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Import selected range"), question)) return;
    QString output = form.value("output");
    if (output.isEmpty()) {
        output = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose SGF and recovery reports folder"),
                                                  form.value("folder"));
        if (output.isEmpty()) return;
        // The chosen folder goes back into the form, so a later import finds it filled and does
        // not ask again.
        vars.at("output").set(output);
    }
    dgr_sequence_import::ImportEngineHost host;
    host.book_id = viewer_.book_id;
    host.confirm_board_sizes = [this](const QList<QString> &sgfs) { book::confirm_board_sizes(sgfs, this); };
    // Set only when the dialog has one; otherwise the host keeps its own default.
    if (open_connection) host.open_connection = open_connection;
    const dgr_sequence_import::ImportResult result = dgr_sequence_import::import_plan(host, plan, output);
    // Reached only when import_plan returns. If it throws, these two calls and the success status
    // are skipped.
    remember();
    forget_snapshot();
    status_.set(
        QStringLiteral("Imported %1 links. Recovery report: %2").arg(result.links_updated).arg(result.report_path));
}

} // namespace eklo::book::editor::dgr_workflows
