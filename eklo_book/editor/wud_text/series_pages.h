#pragma once
// Series books: a task page of task cards followed by answer pages in a fixed cycle, then a games
// chapter. Which part a page belongs to, texts that extraction scrambled, figure headings of the
// games, task links put into their cards and every answer board linked in reading order.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

struct SeriesRanges;

enum class SeriesPart { None, TasksAndAnswers, Games };

SeriesPart series_main_text_part(int page_number, const std::optional<SeriesRanges> &structure);
QString normalize_series_figure_headings(const QString &content);
bool series_task_content_is_interleaved(const QString &content);
int series_answer_caption_count(const QString &content);
bool series_answer_content_is_scrambled(const QString &content);
QString insert_series_task_diagram_links(const QString &content, const QString &task_links, const QString &language);
std::pair<QString, int> insert_series_answer_diagram_links(const QString &content, int diagram_count,
                                                           const QString &language);
QString interleave_series_answer_captions(const QString &content);
QStringList split_series_answer_explanations(const QStringList &paragraphs, const QList<int> &caption_numbers);

} // namespace eklo::book::editor::wud_text
