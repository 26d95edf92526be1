#pragma once
// What the visual match window reads from its entries and shows of a comparison, without the
// window: numbers typed by hand, the candidate lists of a working copy, and the result notes.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::dgr {

// An entry's number: blanks trimmed, a comma read as the decimal point. ValueError "{label} is
// empty. Use Detect grid or enter the value manually.", "{label}: enter a number.", "{label}:
// enter a finite whole number." (a fraction or an infinite value when a whole number is asked
// for) or "{label}: enter a finite number.".
double geometry_number(const QString &text, const QString &label, bool integer = false);

// The paths without repeats, first occurrence kept.
QStringList unique_paths(const QStringList &paths);

// The reserve of the working copies among the candidates: for each distinct folder named
// "working", the DGR files (".dgr" in any case) of the folder "reserve" beside it, by name.
QStringList working_reserve(const QStringList &candidates);

// "{count} cells to review (shape / contour / labels)" and "; shift ({dx}, {dy})" with signs.
QString difference_note(int count, std::optional<QPoint> shift = std::nullopt);

} // namespace eklo::book::dgr
