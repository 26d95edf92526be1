#pragma once
// The merged-data file of the older generator: the merged tasks as one JSON object whose members
// are the task numbers, each a record with sgf_content, question, success_title, success_comment,
// failure_title, failure_comment, sgf_file and original_task_number, in that order.
#include "eklo_book/generator/pipeline/diagram_merger.h"

#include <QString>

namespace eklo::book {

// "{text file stem}_merged_data.json", or "merged_data.json" without a text file.
QString merged_data_default_name(const QString &text_file);
// Two-space indentation, non-ASCII as it is, through a temporary file.
void write_merged_data_file(const QString &path, const MergedTasks &tasks);
// ValueError "Неверный формат файла: ожидается словарь", "Неверные данные для задачи {key}" or
// "Отсутствует SGF содержимое для задачи {key}" for a file of the wrong shape; members whose names
// are not all digits are dropped.
MergedTasks load_merged_data_file(const QString &path);

} // namespace eklo::book
