#pragma once
// The texts of the older generator's text and merge tabs: the structure check and the markup of a
// book text, the merged-data file saved from tab 3 and its preview in tab 4.
#include "eklo_book/generator/pipeline/diagram_merger.h"
#include "eklo_book/generator/pipeline/text_processing.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

// "Проверка структуры текста:" and what the parser recognised (every task, or the errors).
QStringList structure_check_report(const TesujiParseResult &result);
// "✅ Разметка текста завершена успешно!" with the example of the lowest task, or the errors.
QStringList markup_report(const TesujiParseResult &result);
// The lines after the parsed-text file was written (or could not be: `error` set).
QStringList parsed_file_report(const QString &path, const QString &error = {});

// Tab 3 after the merged-data file was saved.
QStringList merged_file_saved_report(const QString &path, int tasks);
// Tab 4 after a merged-data file was read for a look.
QStringList merged_file_preview(const QString &path, const MergedTasks &tasks);

} // namespace eklo::book
