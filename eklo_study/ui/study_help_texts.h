#pragma once
// The user guide of the games study window in English ("en") and Ukrainian ("uk"): the same
// sections in the same order, each headed by an emoji and a title in capitals between two rules.
#include <QString>
#include <QStringList>

namespace eklo::study {

QString study_help_guide(const QString &language);
// The section headings of a guide, in order (the lines between the rules).
QStringList study_help_headings(const QString &guide);

} // namespace eklo::study
