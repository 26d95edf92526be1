#pragma once
// Contents titles implied by saved pages: the translated titles of printed contents lines reach
// the book's contents entries. Nothing is written here.
#include "eklo_book/editor/json_record.h"
#include "eklo_book/editor/translation_unit.h"

#include <QList>
#include <utility>

namespace eklo::book::translator {

using UnitJob = std::pair<TranslationUnit, JsonRecord>;

// ValueError for an ambiguous entry, a title whose protected structure changed, or two
// translations of one entry.
QList<UnitJob> translated_contents_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents);

} // namespace eklo::book::translator
