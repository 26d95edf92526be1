#pragma once
// Task and answer labels of problem-book pages: the page's diagrams numbered from the book's
// contents (the section a page belongs to and the diagrams it holds before the page), one task
// token per diagram, an answer token before every numbered answer paragraph, the task condition
// repeated on pages that hold only tasks, and answer pages laid out as a grid rebuilt from the
// texts under their boards.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/wud_text/diagram_title_links.h"

#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

inline const QString TASK_SECTION_PATTERN = QStringLiteral("задач|вправ|problem|exercise|\\btask");
inline const QString ANSWER_SECTION_PATTERN = QStringLiteral("в[іi]дпов[іi]д|ответ|answer|solution");
inline const QString LESSON_SECTION_PATTERN = QStringLiteral("урок|lesson|глава|chapter");

struct SectionRules {
    bool simple_structure = false;
    std::optional<int> structured_start_page;
    std::optional<int> structured_page_cycle;
};

struct LabelPage {
    qint64 book_id = 0;
    int page_number = 0;
    qint64 page_id = 0;
    QString language;
};

std::optional<int> task_section_start_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                           const LabelPage &page, const SectionRules &rules = {});
std::optional<int> answer_section_start_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                             const LabelPage &page, const SectionRules &rules = {});
int count_section_diagrams_before_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                       int start_page, int page_number, bool same_parity_only = false,
                                       std::optional<int> page_cycle = std::nullopt,
                                       std::optional<int> cycle_start_page = std::nullopt);
// `printed_task_numbers`: the printed task number of each box in box order (series pages only).
std::pair<QString, int> build_task_diagram_labels(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                  const LabelPage &page, const SectionRules &rules = {},
                                                  const QList<int> &printed_task_numbers = {});
std::pair<QString, int> insert_answer_diagram_labels(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                     const LabelPage &page, const QString &content,
                                                     const SectionRules &rules = {});
bool is_task_page_without_prose(const QString &content, const QStringList &section_headings = {});
QStringList task_section_heading_titles(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                        int section_start_page);
QString insert_task_condition_before_diagram_links(const QString &content, const QString &condition);

// Regions below each box of a grid page (position -> left, top, right, bottom) and their texts.
QMap<int, QRectF> diagram_grid_cell_regions(const QList<GridBox> &boxes, double page_width, double page_height);
std::optional<QMap<int, QString>> extract_diagram_grid_cell_texts(const PdfPageDict &page, const QList<GridBox> &boxes);
// `page`: the printed page (none when it cannot be read).
std::optional<QString> build_simple_structure_answer_content(Cursor &cursor,
                                                             const std::optional<DatabaseConfig> &config,
                                                             const LabelPage &page,
                                                             const std::optional<PdfPageDict> &pdf);

} // namespace eklo::book::editor::wud_text
