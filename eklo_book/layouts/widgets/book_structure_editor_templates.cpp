// The structure editor's user page templates: a unit's template saved as a reusable one, the
// template library, templates extracted from the book's page markup, and the reload after each
// change that clears assignments to templates that are gone.
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"
#include "eklo_book/layouts/widgets/template_library_dialog.h"
#include "eklo_core/error_text.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

namespace eklo::book::layouts {

namespace {

// A cancelled dialog and a blank answer both come back as nullopt, so callers need one test to
// stop. Any other answer loses its outer spaces: " wide " becomes "wide", which keeps stray blanks
// out of template ids and names.
std::optional<QString> ask_trimmed(QWidget *parent, const QString &title, const QString &prompt,
                                   const QString &initial) {
    const std::optional<QString> answer = toolkit::dialogs().ask_string(parent, title, prompt, initial);
    if (!answer || answer->trimmed().isEmpty()) return std::nullopt;
    return answer->trimmed();
}

// Points at the assignment inside the book, so the result is good only until the chapters,
// sections or units change. Null means the row can hold no assignment (the book root), while a
// pointer to an empty optional means a row that has none. The indexes are not checked here; the
// path must exist in the book.
const std::optional<QString> *template_id_of(const BookPlan &book, const StructurePath &path) {
    switch (path.kind) {
    case StructureRowKind::Book: return nullptr;
    case StructureRowKind::Chapter: return &book.chapters[size_t(path.chapter)].template_id;
    case StructureRowKind::Section:
        return &book.chapters[size_t(path.chapter)].sections[size_t(path.section)].template_id;
    case StructureRowKind::Unit: return &unit_at(book, path).template_id;
    }
    // Reached only by a kind outside the four cases; without it the function would run off its
    // end.
    return nullptr;
}

} // namespace

// Exceptions pass through to the caller, and save_template_file and the library callback below
// each catch them. The order matters: the definition is replaced first, because both the clearing
// of assignments and the refilled choices are worked out from it, and the tree is rebuilt last so
// that it shows the cleared book.
void BookStructureEditor::reload_user_templates() {
    const LayoutCatalog catalog = builtin_layout_catalog();
    definition_ = catalog.get(definition_.id);
    const int cleared = clear_unavailable_templates(book_, definition_);
    refill_template_choices();
    const std::optional<StructurePath> kept = selected();
    rebuild_tree(kept);
    if (kept) {
        const std::optional<QString> *id = template_id_of(book_, *kept);
        // The root and an unassigned row both look up the empty text. When the list has no such
        // entry, findText gives -1 and the box is left with no current item.
        template_choice()->setCurrentIndex(template_choice()->findText(id && *id ? **id : QString()));
    }
    QString status = QStringLiteral("User template library reloaded.");
    if (cleared) status += QStringLiteral(" Cleared %1 unavailable assignment(s).").arg(cleared);
    set_status(status);
}

// Both ways of saving a template end here: replace question, write, reload, then after_save.
// Refusing the replacement leaves before anything is written, and after_save runs only when the
// write and the reload have both succeeded. An exception from after_save is shown under
// error_title as well.
void BookStructureEditor::save_template_file(const PageTemplate &page_template, const QString &error_title,
                                             const QString &replace_title, const std::function<void()> &after_save) {
    try {
        const bool exists = QFileInfo::exists(user_page_template_path(definition_.id, page_template.id));
        if (exists &&
            !toolkit::dialogs().ask_yes_no(
                this, replace_title, QStringLiteral("Template '%1' already exists. Replace it?").arg(page_template.id)))
            return;
        const LayoutDefinition effective = effective_layout_definition(book_, definition_);
        // When exists is true at this point, the user has already agreed to the replacement. The
        // styles passed along are those of the effective definition, worked out from the book, not
        // those of definition_ alone.
        save_user_page_template(definition_.id, page_template, effective.styles, exists);
        reload_user_templates();
        // Runs after the reload for two reasons: the choice list has been refilled by then, so a
        // callback can look up the new id, and its status text replaces the reload message.
        after_save();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, error_title, core::error_text(e));
    }
}

void BookStructureEditor::save_current_as_template() {
    const QString title = QStringLiteral("Save Page Template");
    const std::optional<StructurePath> path = selected();
    if (!path || path->kind != StructureRowKind::Unit) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Select a content unit first."));
        return;
    }
    // The path is held by value across apply_changes and checked again before it is used as an
    // index into the chapters and sections.
    const StructurePath unit = *path;
    if (!apply_changes()) return;
    if (!unit.exists_in(book_)) {
        toolkit::dialogs().show_error(this, title, QStringLiteral("The content unit has no parent section."));
        return;
    }
    const Chapter &chapter = book_.chapters[size_t(unit.chapter)];
    const Section &section = chapter.sections[size_t(unit.section)];
    // A copy of the resolved template, held outside the try block because the prompts and the
    // custom template below still need it. The suggested id is built from it: base "text" offers
    // "text_custom".
    PageTemplate base;
    try {
        base = book_.resolve_template(definition_, chapter, section, unit_at(book_, unit));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
        return;
    }
    const std::optional<QString> id = ask_trimmed(this, title, QStringLiteral("Reusable template ID:"),
                                                  base.id + QStringLiteral("_custom"));
    if (!id) return;
    const std::optional<QString> name = ask_trimmed(this, title, QStringLiteral("Template name:"),
                                                    base.name + QStringLiteral(" (custom)"));
    if (!name) return;
    const PageTemplate custom = custom_page_template(base, *id, *name, unit_at(book_, unit).options);
    save_template_file(custom, title, QStringLiteral("Replace User Template"), [this, unit, custom] {
        if (!unit.exists_in(book_)) return;
        // The new template is assigned to the unit it came from, and the tree is rebuilt before
        // the choice is set, since selecting the row fills the form again.
        unit_at(book_, unit).template_id = custom.id;
        rebuild_tree(unit);
        template_choice()->setCurrentIndex(template_choice()->findText(custom.id));
        set_status(QStringLiteral("Reusable template saved: %1").arg(custom.name));
    });
}

TemplateLibraryDialog *BookStructureEditor::manage_user_templates() {
    // The dialog runs this callback itself, outside any try block of this method, so it has to
    // catch and show its own errors.
    return show_template_library(this, definition_.id, [this] {
        try {
            reload_user_templates();
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("User Page Templates"), core::error_text(e));
        }
    });
}

TemplateExtractionDialog *BookStructureEditor::extract_from_current_book() {
    const QString title = QStringLiteral("Extract Page Templates");
    const QVariant loader_value = source_context_.value(TEMPLATE_SAMPLES_LOADER_KEY);
    // A missing key gives an invalid QVariant, which cannot convert, so an absent loader and a
    // value of another type both end as null and are reported before the loader is called.
    const TemplateSamplesLoader loader = loader_value.canConvert<TemplateSamplesLoader>()
                                             ? loader_value.value<TemplateSamplesLoader>()
                                             : nullptr;
    if (!loader) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("The current editor has no page-markup source."));
        return nullptr;
    }
    std::vector<ExtractedTemplateCandidate> candidates;
    try {
        candidates = extract_template_candidates(loader(), definition_);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
        return nullptr;
    }
    if (candidates.empty()) {
        toolkit::dialogs().show_info(this, title,
                                     QStringLiteral("No marked pages suitable for template extraction were found."));
        return nullptr;
    }
    return show_template_extraction(this, definition_, candidates,
                                    [this](const ExtractedTemplateCandidate &c) { save_extracted(c); });
}

void BookStructureEditor::save_extracted(const ExtractedTemplateCandidate &candidate) {
    const QString title = QStringLiteral("Save Extracted Template");
    const std::optional<QString> id = ask_trimmed(this, title, QStringLiteral("Template ID:"),
                                                  candidate.page_template.id);
    if (!id) return;
    const std::optional<QString> name = ask_trimmed(this, title, QStringLiteral("Template name:"),
                                                    candidate.page_template.name);
    if (!name) return;
    // The candidate is const and keeps its own id and name; only this copy is renamed. Unlike
    // save_current_as_template, the callback assigns the template to no unit.
    PageTemplate extracted = candidate.page_template;
    extracted.id = *id;
    extracted.name = *name;
    const int pages = int(candidate.page_numbers.size());
    save_template_file(extracted, title, QStringLiteral("Replace Extracted Template"), [this, pages] {
        set_status(QStringLiteral("Extracted template saved from %1 page(s).").arg(pages));
    });
}

} // namespace eklo::book::layouts
