#pragma once
// How the material templates steer the text of a block of pages: the layout in force on a page
// (the generator's material block first), the PDF style rules of the book or of the block's
// layout, the diagram profile specialised page by page, the import history that tells when a page
// changed its layout, and the restyling and caption shaping of a page's text by its template.
#include "eklo_book/editor/wud_text/book_material_structure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::book::editor::book_material_structure {

// The generator window as these operations see it.
struct MaterialOwner {
    MaterialViewer viewer;
    // The material block the generator is configured for: a layout over first..last.
    struct Block {
        QString layout;
        int first = 0;
        int last = 0;
    };
    std::optional<Block> block;
    // The generator's preserve option; on when the window has none.
    std::optional<bool> preserve;
};

// The block's layout inside the block, else the page's assignment (from `profile` or the loaded
// one); none when the page has neither.
std::optional<QString> material_layout(const MaterialOwner &owner, int page,
                                       const std::optional<QJsonObject> &profile = std::nullopt);

// The block template's own rules when it has them (an empty list included), else the book's
// "wud_pdf_style_rules_<book>".
QJsonArray style_rules(const MaterialOwner &owner);
bool has_style_rules(const MaterialOwner &owner);
void save_style_rules(const MaterialOwner &owner, const QJsonArray &rules);

// The book's diagram profile (the default one when none) with a one-page chapter before its own
// for every assigned page and every page of the block, its caption kinds styled and named as the
// page's template asks; the given profile itself when no page has a layout.
std::optional<QJsonObject> generator_diagram_profile(const MaterialOwner &owner,
                                                     const std::optional<QJsonObject> &book_profile);

// Whether the page's earlier text must not pass its styles on: its layout differs from the one
// its text was last imported with, or, without a record, its diagram lines carry only the styles
// of other templates.
bool material_import_changed(const MaterialOwner &owner, int page, const QString &saved_text,
                             const QString &language = QStringLiteral("ru"));
// Records the layout of each saved page under the language; saves only when something changed.
void record_material_import(const MaterialOwner &owner, const QList<std::pair<int, QString>> &entries,
                            const QString &language);

// Restyles the page's lines by its template: diagram lines by their caption kind, task headings,
// other headings and body lines. Reviewed diagram styles stay unless forced or preserve is off.
QString apply_material_styles(const MaterialOwner &owner, const QString &text, int page,
                              const std::optional<QJsonObject> &profile, bool force = false);
// Moves diagram titles out of their links when the template keeps them out, else moves a short
// title after a lone caption link into it.
QString apply_material_caption_policy(const MaterialOwner &owner, const QString &text, int page,
                                      const std::optional<QJsonObject> &profile);

} // namespace eklo::book::editor::book_material_structure
