#pragma once
// The profiles of the older structured-series DGR import and their saved record, brought up to
// date for the workflow window that takes them over.
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace eklo::book::editor::dgr_workflows {

// Label -> code, the first being the default.
const QList<std::pair<QString, QString>> &SERIES_PROFILES();
// Earlier label -> current label.
const QList<std::pair<QString, QString>> &LEGACY_PROFILE_NAMES();
inline const QString SERIES_SETTINGS_PREFIX = QStringLiteral("structured_dgr_profiles_");

// The workflow settings migration, then earlier labels renamed in `profile` and under `profiles`
// (an entry already under the current label wins); a missing `profile` becomes the first label.
QJsonObject migrate_profile_settings(const QJsonObject &saved);

// The code of a profile label; a label that is none of them counts as the first.
QString profile_code(const QString &label);
// The label itself when it is one of the profiles, else the first.
QString known_profile(const QString &label);
inline const QString CHAPTER_POSITIONS = QStringLiteral("chapter_positions");

// The field keys of one profile's values, in the order the window shows them.
const QStringList &PROFILE_FIELDS();
// A profile's stored values (texts) over the defaults: "folder" is "DGR" beside the PDF file
// (empty without one), the template the first built-in one, the captions off, diagram 0 a base.
QJsonObject profile_values(const QJsonObject &stored, const QString &pdf_path);
// The description lines of a profile code.
QStringList profile_description(const QString &code);

// From and To as whole numbers with 1 <= From <= To; ValueError "Enter a valid range".
std::pair<int, int> import_range(const QString &first, const QString &last);
// The chapters of the folder's files under the template from first to last, ascending, joined by
// commas; ValueError "No DGR chapters in the selected range" when there are none.
QString chapter_selection(const QString &folder, const QString &template_text, int first, int last);
// The series plan limited to the range: whole records by chapter, or each record's targets by
// page (records left without targets dropped); the link count becomes the targets left.
void limit_series_plan(structured_series::SeriesPlan &plan, bool chapters, int first, int last);
// The question before an import of the plan.
QString import_question(const ImportPlan &plan);
// The output field, or "SGF_Chapters" inside the DGR folder when it is empty.
QString import_output_folder(const QString &output, const QString &folder);

} // namespace eklo::book::editor::dgr_workflows
