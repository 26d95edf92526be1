#pragma once
// What the older generator's database tab reports after a save: the page layout of the files or
// tasks, the opening lines, and the result (the missing page slots with the "Scan Book" advice, other
// failures, or success) with the message box that goes with it. The merged tasks of the 200 problems
// workflow are written by the block scheme, its outcome told as added tasks and failures.
#include "eklo_book/generator/db/manager.h"
#include "eklo_book/generator/pipeline/diagram_merger.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

struct SaveLayout {
    qint64 book_id = 0;
    int items = 0;
    int start_page = 1;
    int end_page = 1;
    int total_pages = 0;
    int per_page = 1;
};

// Files at the automatic number per page (calculate_optimal_diagrams_per_page).
SaveLayout simple_save_layout(qint64 book_id, int files, int start_page);
// Tasks two to a block: (tasks + 1) / 2 pages.
SaveLayout merged_save_layout(qint64 book_id, int tasks, int start_page);

QStringList simple_save_intro(const SaveLayout &layout);
QStringList merged_save_intro(const SaveLayout &layout, const QString &source_label);

struct SaveReport {
    QStringList lines;
    enum class Box { Info, Warning, Error } box = Box::Info;
    QString box_title;
    QString box_text;
};
// `tasks`: the merged tasks' wording ("задач", two per page) instead of the files' ("диаграмм").
SaveReport save_result_report(const AddSgfsResult &result, const SaveLayout &layout, bool tasks);

// The page number of a missing-slot message ("Страница {page} не найдена в Book_Pages_Dias. ..."),
// or an empty text for any other message.
QString missing_slot_page(const QString &message);

// The merged tasks through the block scheme from start_page: added = the tasks with SGF text, a
// failure per task on a page that had no page row or slots (with the "Scan Book" message).
// RuntimeError with the writer's reason when the save fails as a whole.
AddSgfsResult write_merged_tasks_to_book(const QString &db_path, qint64 book_id, const MergedTasks &tasks,
                                         int start_page);

} // namespace eklo::book
