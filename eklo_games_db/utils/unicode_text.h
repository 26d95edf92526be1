#pragma once
// Unicode forms that Qt alone does not give: full case folding and NFKC (ICU).
#include <QString>

namespace eklo::games {

QString full_case_fold(const QString &text);
QString nfkc(const QString &text);

} // namespace eklo::games
