#pragma once
// Answer slots pointed at the diagram row of their recognised task: the tasks and answers that the
// page texts name, the reviewed links plan ("eklo_task_answer_links_v1") built and applied, and the
// linking of books whose odd pages hold tasks and the next even page their answers. Nothing here
// creates a diagram row or a link; only `diagram_id` and `n_var` of existing links change.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace eklo::book {

inline constexpr const char *TASK_ANSWER_LINKS_FORMAT = "eklo_task_answer_links_v1";

struct TaskAnswerTarget {
    int lesson = 0;
    int task_number = 0;
    SlotTarget task;           // n_var unset
    QList<SlotTarget> answers; // (page, position) order, each with its n_var
    bool operator==(const TaskAnswerTarget &) const = default;
};

// In ascending (lesson, task number); groups without a task are left out. Changes nothing.
QList<TaskAnswerTarget> _book_task_answer_targets(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id);

// The plan's text: two-space indentation, members in their fixed order, non-ASCII as it is.
QByteArray task_answer_links_json(qint64 book_id, const QList<TaskAnswerTarget> &targets,
                                  const QDateTime &created_at = QDateTime::currentDateTime());
// "book_{book_id}_task_answer_links.json"
QString task_answer_links_file_name(qint64 book_id);

struct TaskAnswerApplyResult {
    int tasks_linked = 0;
    int answers_linked = 0;
    QStringList skipped;
    QString report_path;
};

// Checks the plan (ValueError "This is not a task / answer links JSON file.", "The JSON was
// created for a different book.", or one naming unreadable JSON) before touching the database,
// then links in one transaction on `connection` (SQLite: "BEGIN IMMEDIATE"); any failure rolls it
// all back and passes on. The report goes beside the plan after the commit.
TaskAnswerApplyResult _apply_task_answer_links_json(const ConnectionPtr &connection, const SlotDbConfig &db_config,
                                                    qint64 book_id, const QString &json_path);

struct SimpleAnswerLinkResult {
    int task_pages = 0;
    int answers_linked = 0;
    QStringList skipped;
    QString report_path;
};

// The odd task pages of a chosen range: the first raised to 1, the last to the first, an even first
// page moved up and an even last page down. ValueError "Select at least one odd-numbered task page."
std::pair<int, int> odd_task_page_range(int start_page, int end_page);

// Odd task pages start_page..end_page, each with the next page's answers at the same positions
// (Var 1). ValueError "Select at least one odd-numbered task page." before the database is used.
// The report goes into output_dir (created when missing) after the commit.
SimpleAnswerLinkResult _link_simple_answer_pages_to_recognized_tasks(const ConnectionPtr &connection,
                                                                     const SlotDbConfig &db_config, qint64 book_id,
                                                                     int start_page, int end_page,
                                                                     const QString &output_dir);

} // namespace eklo::book
