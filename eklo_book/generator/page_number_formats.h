#pragma once
// The printed page-number lines the text import removes, described as literal formats: "7",
// "– 7 –", "Page {n}", several separated by ";", or "Keep page numbers".
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace eklo::book::generator {

inline const QStringList PAGE_NUMBER_FORMATS{"7", "– 7 –", "7; – 7 –", "Page {n}", "Keep page numbers"};
inline constexpr const char *KEEP_PAGE_NUMBERS = "Keep page numbers";

// (pattern, bare) per template; empty for "Keep page numbers". ValueError "Use one number or {n}
// per format, e.g. 7; – 7 –; Page {n}." for an invalid value. The 64 most recent values are kept.
std::vector<std::pair<QRegularExpression, bool>> compile_page_number_formats(const QString &value);
bool matches_page_number(const QString &line, int page_number, const QString &formats = QStringLiteral("7"));

} // namespace eklo::book::generator
