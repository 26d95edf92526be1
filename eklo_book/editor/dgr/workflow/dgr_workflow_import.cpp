// The plan of the analysed range by the workflow's planner, its preview, and the import of its
// valid part through the import engine, which alone writes to the book.
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_plans.h"
#include "eklo_book/editor/dgr/planning/diagram_relation_import.h"
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_book/editor/slots/board_size_confirmation.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {

// Turns the analysed range into an import plan, shows that plan, and writes its valid part to the
// book after a question. Preview and import both start from make_plan, which first brings the
// analysis up to date, so an import builds its own plan and does not reuse the previewed one. The
// helpers for signature, frames and connection are handed on as callbacks, so planner and engine
// read the book when they need it. The latest plan stays in plan_, and game states live in
// game_matches. Reference search reads the same analysed frames but makes no plan.
ImportPlan DgrWorkflowDialog::make_plan() {
    ensure_current();
    WorkflowPlanInput input;
    input.label = active_;
    input.form = values();
    input.settings = active_settings();
    input.sources = sources_;
    input.targets = targets_;
    input.all_targets = all_targets_;
    input.starts = starts_;
    input.mapping = mapping_;
    input.import_types = source_import_types();
    input.tree_groups = source_tree_groups();
    input.use_d_styles = use_d_styles_for_sgf.get();
    input.task_block_issues = task_block_issues;
    // A pointer into the window's own analysis, not a copy: structure_analysis_ must not be
    // replaced while the plan is being built.
    if (structure_analysis_) input.structure_analysis = &*structure_analysis_;
    input.section_signature = [this] { return current_section_signature(); };
    input.load_games = [this](int first, int last) { return load_games(books_opener(), viewer_.book_id, first, last); };
    input.load_targets = [this] { return load_all_targets(); };
    ImportPlan plan = finalize_frame_plan(build_workflow_plan(input));
    // Works on the plan in place, so it has to come after finalize_frame_plan has returned the
    // finished plan and before the caller sees it.
    diagram_relations::merge_import_records(plan);
    return plan;
}

// The frames are read again from the book here, not taken from all_targets_, so the signature
// describes the book at the moment of the call. make_plan and import_selected pass this same
// function on, which keeps their signatures comparable. Without a placement repository the context
// is built from the frames and an empty first argument.
QString DgrWorkflowDialog::current_section_signature() {
    const LoadedTargets loaded = load_all_targets();
    const auto repository = placement_repository();
    return book_section_structure::context_signature(
        repository ? book_section_structure::load_context(*repository, loaded.targets)
                   : book_section_structure::section_context({}, loaded.targets));
}

LoadedTargets DgrWorkflowDialog::load_all_targets() {
    const TargetsSource source = targets_source();
    // Both branches must pass the same section level and caption flag. If they differed, the
    // frames would depend on whether open_connection is set.
    if (!open_connection) return load_book_targets(source, target_read_.section_level, target_read_.pdf_captions);
    LoadedTargets loaded;
    on_books_connection(open_connection, [&](BooksConnection &books) {
        loaded = load_book_targets(books.connection, _viewer_pg_schema(books.config), source,
                                   target_read_.section_level, target_read_.pdf_captions);
    });
    return loaded;
}

std::function<BooksConnection()> DgrWorkflowDialog::books_opener() const {
    if (open_connection) return open_connection;
    return [] { return _viewer_open_books_connection(); };
}

// Rebuilds the plan, keeps it in plan_ and shows it. In the games workflow the states found by the
// planner are first copied to game_matches and the list is refreshed, so the rows agree with the
// plan window.
void DgrWorkflowDialog::preview() {
    const ImportPlan plan = make_plan();
    plan_ = plan;
    if (mode_kind(active_) == QLatin1String("games")) {
        const QMap<QString, QString> states = game_states_of(plan);
        for (auto it = states.begin(); it != states.end(); ++it) set_game_state(it.key(), it.value());
        refresh();
    }
    show_structured_series_dgr_plan(plan, this);
    const QMap<QString, QString> form = values();
    status_.set(QString::fromUtf8("%1 SGFs; %2 links; %3 errors. Range: %4 %5\u2013%6.")
                    .arg(plan.records.size())
                    .arg(plan.link_count)
                    .arg(plan.errors.size())
                    .arg(form.value("scope"), form.value("first"), form.value("last")));
}

void DgrWorkflowDialog::import_selected() {
    ImportPlan plan = make_plan();
    // plan_ keeps the full plan with its errors; the reduction to valid records further down
    // changes the local copy alone.
    plan_ = plan;
    show_structured_series_dgr_plan(plan, this);
    if (plan.records.isEmpty()) return;
    if (!plan.errors.isEmpty()) {
        // The link ids of the analysed range tell valid_partial_plan which links the import is
        // about. Its result can be empty even though the full plan had records, hence the second
        // check.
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
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Import selected range"), question)) return;
    // The folder is asked for after the question, and cancelling either one returns before the
    // engine runs. A chosen folder goes into the form, so the remember call after the import can
    // keep it with the workflow.
    QString output = form.value("output");
    if (output.isEmpty()) {
        output = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose SGF and recovery reports folder"),
                                                  form.value("folder"));
        if (output.isEmpty()) return;
        vars.at("output").set(output);
    }
    dgr_sequence_import::ImportEngineHost host;
    host.book_id = viewer_.book_id;
    host.confirm_board_sizes = [this](const QList<QString> &sgfs) { book::confirm_board_sizes(sgfs, this); };
    host.open_connection = books_opener();
    if (plan.section_signature) host.section_signature = [this] { return current_section_signature(); };
    // Declared outside the condition because host.placements is a raw pointer: the repository has
    // to live until import_plan returns.
    std::shared_ptr<diagram_placement_store::PlacementRepository> placements;
    if (plan.placement_records) {
        placements = placement_repository();
        host.placements = placements.get();
    }
    const dgr_sequence_import::ImportResult result = dgr_sequence_import::import_plan(host, plan, output);
    // Reached only when import_plan returns normally. If it throws, the snapshot and the status
    // text stay as they were.
    remember();
    forget_snapshot();
    status_.set(
        QStringLiteral("Imported %1 links. Recovery report: %2").arg(result.links_updated).arg(result.report_path));
}

// Collects the distinct pages of the range in ascending order, so frames on pages 12, 12 and 9 ask
// for 9 and 12. The references are loaded before the old window is destroyed, so a load that
// throws leaves that window open.
void DgrWorkflowDialog::find_references() {
    ensure_current();
    QList<int> pages;
    for (const BookTarget &t : targets_)
        if (!pages.contains(t.page)) pages << t.page;
    std::sort(pages.begin(), pages.end());
    const QList<GameReference> references = load_game_references(books_opener(), viewer_.book_id, QString(), pages);
    // A QPointer, null once the earlier window is gone, so a window already deleted is not
    // destroyed twice.
    if (references_window_) references_window_->destroy_window();
    auto *window = new toolkit::TopWindow(this);
    window->setWindowTitle(QStringLiteral("Game references in selected section"));
    window->resize(850, 500);
    auto *text = new QPlainTextEdit(window);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WordWrap);
    text->document()->setDocumentMargin(12);
    text->setPlainText(game_references_text(references));
    window->setCentralWidget(text);
    references_window_ = window;
    window->show();
}

FrameOptionsMap DgrWorkflowDialog::structured_diagrams() {
    // Qualified because the window's own override without parameters hides the base method that
    // takes a flag.
    WorkflowFrameOptions::initialize_frame_styles(true);
    return all_frame_options();
}

// Keeps one entry per file: a known file has its state replaced in place, an unknown one is
// appended. Other values in an existing entry are kept.
void DgrWorkflowDialog::set_game_state(const QString &file, const QString &state) {
    for (QVariantMap &match : game_matches) {
        if (match.value("file").toString() != file) continue;
        match.insert("state", state);
        return;
    }
    game_matches << QVariantMap{{"file", file}, {"state", state}};
}

// An empty text means that the file has no entry or that its entry holds no state.
QString DgrWorkflowDialog::game_state(const QString &file) const {
    for (const QVariantMap &match : game_matches)
        if (match.value("file").toString() == file) return match.value("state").toString();
    return {};
}

} // namespace eklo::book::editor::dgr_workflows
