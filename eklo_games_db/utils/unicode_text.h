#pragma once
// Unicode forms that Qt alone does not give: full case folding, NFKC and NFKD (ICU).
#include <QString>

namespace eklo::games {

QString full_case_fold(const QString &text);
QString nfkc(const QString &text);
QString nfkd(const QString &text);
// Only the code points that are letters or decimal digits of any script.
QString letters_and_digits(const QString &text);

} // namespace eklo::games
