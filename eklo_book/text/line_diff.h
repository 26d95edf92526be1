#pragma once
// A unified difference of two texts by lines, with three lines of context around each change.
#include <QString>

namespace eklo::book::text {

// Hunks "@@ -a,b +c,d @@" with " ", "-" and "+" lines; headed by "--- before_label" and
// "+++ after_label" when the labels are given and the texts differ. Empty for equal texts.
QString unified_line_diff(const QString &before, const QString &after, const QString &before_label = {},
                          const QString &after_label = {});

} // namespace eklo::book::text
