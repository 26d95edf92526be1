#pragma once
// The sources list of the corner problem database as the sources window shows it: rows with their
// paths (empty when the table has no path columns), the search and author filters, the paths a
// source can open and the hand-over of one path to the desktop's default application.
#include "eklo_problems/corner_db/corner_problem_db.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems::corner {

// Every source ordered by code; the path cells stay empty unless the table has all four.
QList<SourceRecord> list_sources_with_paths(const CornerProblemDB &db);

// Shown when the trimmed, lower-cased search occurs in the lower-cased code or name (or is
// empty) and the author filter is empty or equals the author.
bool source_row_shown(const SourceRecord &row, const QString &search, const QString &author);
// The non-empty authors of all rows, sorted, each once.
QStringList source_authors(const QList<SourceRecord> &rows);
// ("Cover", path), ("Cover2", …), ("PDF", …), ("SGF", …) for the non-empty ones, in that order.
QList<QPair<QString, QString>> source_open_paths(const SourceRecord &row);

// Opens an existing file or folder with the default application, without waiting: the path goes
// as one absolute argument, never through a shell. The error text, or nothing on success:
// "Не найдено: {path}" for a missing path.
std::optional<QString> open_with_default_application(const QString &path);
// The opener program ("xdg-open" here; the shell's open action on Windows, "open" on macOS).
QString default_opener_program();

} // namespace eklo::problems::corner
