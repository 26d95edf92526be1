/*
 * Passes page text straight to the markup writer's emphasis merge and returns its result.
 */
#include "eklo_book/text/markup_normalization.h"

#include "eklo_book/markup/markup_writer.h"

namespace eklo::book::text {

QString merge_adjacent_emphasis(const QString &text) { return markup::merge_emphasis_spans(text); }

} // namespace eklo::book::text
