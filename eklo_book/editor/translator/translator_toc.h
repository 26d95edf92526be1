#pragma once
// Contents titles implied by saved pages: the translated titles of printed contents lines reach
// the book's contents entries. Nothing is written here.
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"

#include <QHash>
#include <QList>
#include <utility>

namespace eklo::book::translator {

using UnitJob = std::pair<TranslationUnit, JsonRecord>;

// ValueError for an ambiguous entry, a title whose protected structure changed, or two
// translations of one entry.
QList<UnitJob> translated_contents_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents);
// Titles derived from the translated headings of the saved pages.
QList<UnitJob> heading_toc_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents);
// Printed contents pages rewritten to the new titles of `title_jobs`; ValueError when such a page
// holds unsaved edits or its rewritten text breaks its structure.
QList<UnitJob> linked_contents_page_jobs(const QList<UnitJob> &title_jobs, const QList<TranslationUnit> &units,
                                         const QHash<QString, JsonRecord> &drafts, const QList<UnitJob> &current_jobs);

} // namespace eklo::book::translator
