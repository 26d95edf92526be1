#pragma once
// The window-free part of the book structure editor: rows of the structure tree addressed by their
// place in the plan, the form of a row and its apply, the content provider every planning action
// builds, the pages of a unit that the geometry engine numbers, the custom template saved from a
// unit, the clearing of assignments to templates that are gone and the comparison of the templates
// that accept a unit.
#include "eklo_book/layouts/content_sources.h"
#include "eklo_book/layouts/page_geometry.h"
#include "eklo_book/layouts/template_extraction.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"

#include <QMetaType>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::layouts {

// The source context key of the page-markup sample loader (a TemplateSamplesLoader in a QVariant).
inline const QString TEMPLATE_SAMPLES_LOADER_KEY = QStringLiteral("layout_template_samples_loader");
using TemplateSamplesLoader = std::function<std::vector<PageMarkupSample>()>;

enum class StructureRowKind { Book, Chapter, Section, Unit };
// "book", "chapter", "section", "unit".
QString structure_kind_value(StructureRowKind kind);

// A row by its place: the book, chapter c, section s of chapter c, or unit u of that section.
struct StructurePath {
    StructureRowKind kind = StructureRowKind::Book;
    int chapter = -1;
    int section = -1;
    int unit = -1;
    static StructurePath book() { return {}; }
    static StructurePath of_chapter(int c) { return {StructureRowKind::Chapter, c}; }
    static StructurePath of_section(int c, int s) { return {StructureRowKind::Section, c, s}; }
    static StructurePath of_unit(int c, int s, int u) { return {StructureRowKind::Unit, c, s, u}; }
    // "book", "c3", "c3.s1", "c3.s1.u4": the tree's row ids.
    QString row_id() const;
    // False when the place is no longer in the plan.
    bool exists_in(const BookPlan &book) const;
    bool operator==(const StructurePath &) const = default;
};

// Every row of the tree in order: the book, each chapter, its sections, their units.
std::vector<StructurePath> structure_rows(const BookPlan &book);

// The three column texts of a row: title or id, content kind (units only) and template override
// ("(inherited)" without one; the book row always).
struct StructureRowText {
    QString text;
    QString content_type;
    QString template_override;
};
StructureRowText structure_row_text(const BookPlan &book, const StructurePath &path);

// What the form shows and what Apply reads.
struct StructureForm {
    QString id;
    QString title;
    QString content_type;      // units only
    QString template_override; // empty for none
    QString start_on;          // chapters only
    QString source_json;       // units: the source; others "{}"
    QString options_json;      // units and sections: the options; others "{}"
};
StructureForm structure_form(const BookPlan &book, const StructurePath &path);
// Two-space indented JSON, non-ASCII as it is.
QString pretty_json(const QJsonObject &value);
// The text of a JSON box: empty counts as {}; throws core::ValueError "{label} must be a JSON
// object" for another value and the parser's message for text that is no JSON.
QJsonObject parsed_json_box(const QString &text, const QString &label);

// Writes the form into the row's object step by step and validates the whole plan against the
// definition; the steps done before a failure stay written. Throws core::ValueError "ID is
// required" and the parsing and validation errors.
void apply_structure_form(BookPlan &book, const LayoutDefinition &definition, const StructurePath &path,
                          const StructureForm &form);

// The chapter that Add Section appends to for the selected row: the chapter itself, the chapter of
// a section or of a unit (the chapter it stands in); none for the book.
std::optional<int> target_chapter(const BookPlan &book, const std::optional<StructurePath> &selected);
// The section Add Content appends to: the section itself or the unit's.
std::optional<StructurePath> target_section(const std::optional<StructurePath> &selected);
// Removes the row's object from its parent's list; the book row is not removed (false).
bool remove_structure_row(BookPlan &book, const StructurePath &path);

ContentUnit &unit_at(BookPlan &book, const StructurePath &path);
const ContentUnit &unit_at(const BookPlan &book, const StructurePath &path);

// Item count per unit: the caller's preview count (also 0), else the source's "preview_count", the
// options' "preview_count", else 1; negative counts become 0. Throws the conversion's error.
QHash<QString, int> unit_item_counts(const BookPlan &book, const QHash<QString, int> &preview_counts);

// The provider of one planning action: the source-bound provider over the context with the counts
// as fallback when the context holds anything, else a mapping provider of bare counts.
struct StructureContentProvider {
    std::shared_ptr<ContentProvider> provider;
    std::shared_ptr<SourceContentProvider> sources; // null for the mapping provider
};
StructureContentProvider structure_content_provider(const BookPlan &book, const QHash<QString, int> &preview_counts,
                                                    const QVariantMap &source_context);

// A unit's pages as the geometry engine numbers them for `page_block_rects_mm`: the non-blank
// pages whose first slice belongs to the unit, with their 0-based index among those.
struct UnitGeometryPage {
    int index = 0;
    const GeometryPage *page = nullptr;
};
std::vector<UnitGeometryPage> unit_geometry_pages(const LayoutPlan &plan, const GeometryDocument &document,
                                                  const QString &unit_id);
// A copy of the options whose `page_block_rects_mm` holds the rectangles under the page index.
QJsonObject with_page_block_rects(const QJsonObject &options, int page_index, const QJsonObject &rects);

// Clears every chapter, section and unit template id that is set, not "auto" and not a template
// of the definition; returns how many were cleared.
int clear_unavailable_templates(BookPlan &book, const LayoutDefinition &definition);

// The reusable copy of a unit's template: the base with the new id and name, and as its rules'
// `block_rects_mm` the unit's first-page rectangles (else its `block_rects_mm`) when there are any.
PageTemplate custom_page_template(const PageTemplate &base, const QString &id, const QString &name,
                                  const QJsonObject &unit_options);

// Each template of the effective definition that accepts the unit's kind, tried as the unit's
// template: its pages, average fill, geometry issues and first page. The unit's template id is
// set back afterwards, also when a try fails (the failure then reaches the caller).
std::vector<LayoutVariantSummary>
compare_unit_layouts(BookPlan &book, const StructurePath &unit, const LayoutDefinition &effective,
                     const std::function<std::shared_ptr<ContentProvider>()> &make_provider);

} // namespace eklo::book::layouts

Q_DECLARE_METATYPE(eklo::book::layouts::TemplateSamplesLoader)
