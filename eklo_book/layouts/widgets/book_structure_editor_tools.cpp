// The structure editor's layout tools: the unit's content source, the plan preview, the PDF proof,
// the page geometry of a unit's page, the book's styles and selection rules, the comparison of the
// templates that accept a unit, and the preflight.
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/pdf/block_content_resolver.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_book/layouts/preflight.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/book_style_editor.h"
#include "eklo_book/layouts/widgets/content_source_dialog.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_book/layouts/widgets/preflight_dialog.h"
#include "eklo_book/layouts/widgets/selection_rule_editor.h"
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/error_text.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>

namespace eklo::book::layouts {

namespace {

const QString UNIT_FIRST = QStringLiteral("Select a content unit first.");

// Lists the styles in key order, as QJsonObject iterates. A value that is not an object becomes an
// empty object, so its key still appears in the list.
std::vector<std::pair<QString, QJsonObject>> style_entries(const QJsonObject &styles) {
    std::vector<std::pair<QString, QJsonObject>> out;
    for (auto it = styles.begin(); it != styles.end(); ++it) out.emplace_back(it.key(), it.value().toObject());
    return out;
}

} // namespace

StructureContentProvider BookStructureEditor::content_provider() const {
    return structure_content_provider(book_, preview_counts_, source_context_);
}

// Takes the effective definition from the caller instead of working it out, so that validation,
// planning and rendering in one tool all use the same one.
LayoutPlan BookStructureEditor::planned(const LayoutDefinition &effective, ContentProvider &provider) const {
    return measured_layout_engine().plan(book_, effective, provider);
}

ContentSourceDialog *BookStructureEditor::configure_source() {
    const std::optional<StructurePath> path = selected();
    if (!path || path->kind != StructureRowKind::Unit) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Content Source"), UNIT_FIRST);
        return nullptr;
    }
    const StructurePath unit = *path;
    // Copied now as the unit's identity, because the dialog's answer may arrive after the book has
    // changed.
    const QString unit_id = unit_at(book_, unit).id;
    return show_content_source_dialog(this, unit_at(book_, unit).source, [this, unit, unit_id](const QJsonObject &s) {
        // A path is a position, not an identity. If the dialog was opened for the second unit "b"
        // and the first is then deleted, the same position may hold "c"; the ids differ and the
        // answer is dropped. A renamed unit is dropped in the same way. The existence test comes
        // first because unit_at needs a valid path.
        if (!unit.exists_in(book_) || unit_at(book_, unit).id != unit_id) return;
        unit_at(book_, unit).source = s;
        // The box belongs to the selected row, so it is refreshed only while this unit is still
        // selected; otherwise the text would land in another row's form. With no selection the
        // comparison is false.
        if (selected() == unit) source_box()->setPlainText(pretty_json(s));
        set_status(QStringLiteral("Source configured for %1. Apply changes to validate it.").arg(unit_id));
    });
}

// Validation comes before planning, so an invalid book ends in the error dialog and no preview
// opens. Each failure on the way returns null.
LayoutPlanPreview *BookStructureEditor::preview() {
    try {
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        book_.validate(effective);
        // Kept in a named local because the planning call borrows the provider by reference and
        // needs it alive until the plan is finished.
        const StructureContentProvider provider = content_provider();
        const LayoutPlan plan = planned(effective, *provider.provider);
        return show_layout_plan_preview(this, book_, effective, plan);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Book Structure Preview"), core::error_text(e));
    }
    return nullptr;
}

// The target is asked for first, so cancelling costs no planning. Validation, planning and
// rendering share one try block, and the status and the page count are shown only after rendering
// has returned.
void BookStructureEditor::export_pdf_proof() {
    const QString title = QStringLiteral("Export Layout Proof");
    const QString path = toolkit::dialogs().ask_save_file(
        this, {.title = title,
               .types = {{QStringLiteral("PDF"), QStringLiteral("*.pdf")},
                         {QStringLiteral("All files"), QStringLiteral("*.*")}},
               .default_extension = QStringLiteral(".pdf")});
    if (path.isEmpty()) return;
    pdf::GenericPdfResult result;
    try {
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        book_.validate(effective);
        const StructureContentProvider provider = content_provider();
        const LayoutPlan plan = planned(effective, *provider.provider);
        // Stays empty when the content provider has no sources, and is handed to the renderer in
        // that state.
        pdf::BlockContentResolver resolver;
        if (provider.sources) resolver = pdf::LayoutBlockContentResolver(book_, provider.sources).as_function();
        result = pdf::GenericPdfBackend().render_proof(book_, effective, plan, path, resolver, true);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
        return;
    }
    set_status(QStringLiteral("PDF proof: %1").arg(result.path));
    toolkit::dialogs().show_info(this, QStringLiteral("Layout Proof"),
                                 QStringLiteral("Created %1-page layout proof.").arg(result.page_count));
}

// The path from unit to editor is: plan the book, lay out its geometry, pick the pages of this
// unit, then open the editor on one of them. The callback carries the unit's path and the page
// index, which geometry_accepted uses to store the rectangles.
VisualGeometryEditor *BookStructureEditor::edit_page_geometry() {
    const QString title = QStringLiteral("Page Geometry");
    const std::optional<StructurePath> path = selected();
    if (!path || path->kind != StructureRowKind::Unit) {
        toolkit::dialogs().show_warning(this, title, UNIT_FIRST);
        return nullptr;
    }
    const StructurePath unit = *path;
    try {
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        const StructureContentProvider provider = content_provider();
        const LayoutPlan plan = planned(effective, *provider.provider);
        const GeometryDocument document = PageGeometryEngine().layout(book_, effective, plan);
        // The pages are those the geometry engine applies this unit's page overrides to, so the
        // index stored below is the one it reads back.
        const std::vector<UnitGeometryPage> pages = unit_geometry_pages(plan, document, unit_at(book_, unit).id);
        if (pages.empty()) {
            toolkit::dialogs().show_error(this, title,
                                          QStringLiteral("The selected content unit has no planned page."));
            return nullptr;
        }
        // A unit with a single page is opened without a question.
        int chosen = 0;
        if (pages.size() > 1) {
            const int n = int(pages.size());
            const std::optional<int> answer = toolkit::dialogs().ask_integer(
                this, title, QStringLiteral("Page within this content unit (1-%1):").arg(n), 1, 1, n);
            if (!answer) return nullptr;
            // The question counts from 1 and the vector from 0. With three pages, the answer 2
            // gives position 1; the clamp keeps any answer from 1 to 3 before the subtraction, so
            // the position stays within the vector.
            chosen = std::clamp(*answer, 1, n) - 1;
        }
        // The stored index is the one the page entry carries, not the position chosen in the list.
        const int page_index = pages[size_t(chosen)].index;
        const GeometryPage page = *pages[size_t(chosen)].page;
        return show_visual_geometry_editor(this, page, [this, unit, page_index](const QJsonObject &rects) {
            geometry_accepted(unit, page_index, rects);
        });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
    }
    return nullptr;
}

void BookStructureEditor::geometry_accepted(const StructurePath &unit, int page_index, const QJsonObject &rects) {
    if (!unit.exists_in(book_) || unit.kind != StructureRowKind::Unit) return;
    ContentUnit &target = unit_at(book_, unit);
    // The rectangles are merged into the unit's options under this page index, and the options box
    // is then refreshed only if the unit is still selected.
    target.options = with_page_block_rects(target.options, page_index, rects);
    if (selected() == unit) options_box()->setPlainText(pretty_json(target.options));
    set_status(QStringLiteral("Geometry configured for %1. Save the structure to create a revision.").arg(target.id));
}

// The definition's styles and the book's overrides go to the editor as two separate lists. The
// base is therefore definition_ and not the effective definition, which is worked out from the
// book as well.
BookStyleEditor *BookStructureEditor::edit_book_styles() {
    const QJsonValue overrides = book_.metadata.value(QStringLiteral("style_overrides"));
    // A missing or non-object entry counts as no overrides, so the editor opens with an empty
    // second list.
    return show_book_style_editor(
        this, style_entries(definition_.styles),
        style_entries(overrides.isObject() ? overrides.toObject() : QJsonObject()), [this](const QJsonObject &styles) {
            // The metadata is read again when the styles are accepted, not when the editor opens.
            // If the selection rules were changed in the meantime, they are kept, since only the
            // style_overrides key is replaced.
            QJsonObject metadata = book_.metadata;
            metadata.insert(QStringLiteral("style_overrides"), styles);
            book_.metadata = metadata;
            set_status(QStringLiteral("Book styles changed. Save the structure to create a revision."));
        });
}

SelectionRuleEditor *BookStructureEditor::edit_layout_rules() {
    // A missing value or one that is not an array opens the editor with no rules. What is accepted
    // replaces the whole array, while the other metadata keys stay as they are at that moment.
    const QJsonValue rules = book_.metadata.value(QStringLiteral("template_selection_rules"));
    return show_selection_rule_editor(this, definition_, rules.isArray() ? rules.toArray() : QJsonArray(),
                                      [this](const QJsonArray &accepted) {
                                          QJsonObject metadata = book_.metadata;
                                          metadata.insert(QStringLiteral("template_selection_rules"), accepted);
                                          book_.metadata = metadata;
                                          set_status(QStringLiteral("Automatic layout rules changed. Save the "
                                                                    "structure to create a revision."));
                                      });
}

LayoutComparison *BookStructureEditor::compare_layouts() {
    const QString title = QStringLiteral("Compare Layouts");
    const std::optional<StructurePath> path = selected();
    if (!path || path->kind != StructureRowKind::Unit) {
        toolkit::dialogs().show_warning(this, title, UNIT_FIRST);
        return nullptr;
    }
    const StructurePath unit = *path;
    std::vector<LayoutVariantSummary> summaries;
    try {
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        // The comparison receives a factory, not a provider: each call builds a new one from the
        // current book.
        summaries = compare_unit_layouts(book_, unit, effective, [this] { return content_provider().provider; });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
        return nullptr;
    }
    const QString unit_id = unit_at(book_, unit).id;
    return show_layout_comparison(this, summaries, [this, unit, unit_id](const QString &template_id) {
        // Same guard as for the content source: the template is assigned only if the position
        // still exists and still holds the unit that was compared.
        if (!unit.exists_in(book_) || unit_at(book_, unit).id != unit_id) return;
        comparison_accepted(unit, template_id);
    });
}

// Expects a path that exists, which the comparison callback has checked. The template is assigned
// before the rebuild so that the tree and form are filled from the new state.
void BookStructureEditor::comparison_accepted(const StructurePath &unit, const QString &template_id) {
    ContentUnit &target = unit_at(book_, unit);
    target.template_id = template_id;
    const QString unit_id = target.id;
    rebuild_tree(unit);
    // Set after the rebuild, because selecting the row fills the form again.
    template_choice()->setCurrentIndex(template_choice()->findText(template_id));
    // Both texts are filled in by one arg call, so a "%2" inside a template id is not taken for
    // the second placeholder.
    set_status(QStringLiteral("Template %1 assigned to %2. Save to create a revision.").arg(template_id, unit_id));
}

// Applies the form first, so the report covers what is on screen; if that fails, no report is
// made. Unlike preview, it does not call validate itself but leaves the checking to run_preflight.
// Errors found there do not stop the dialog: they are counted in the status, as in "Preflight: 2
// error(s), 1 warning(s)."
PreflightDialog *BookStructureEditor::preflight() {
    if (!apply_changes()) return nullptr;
    try {
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        const StructureContentProvider provider = content_provider();
        const PreflightReport report = run_preflight(book_, effective, *provider.provider);
        PreflightDialog *dialog = show_preflight_report(this, report);
        set_status(QStringLiteral("Preflight: %1 error(s), %2 warning(s).")
                       .arg(report.error_count())
                       .arg(report.warning_count()));
        return dialog;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Book Layout Preflight"), core::error_text(e));
    }
    return nullptr;
}

} // namespace eklo::book::layouts
