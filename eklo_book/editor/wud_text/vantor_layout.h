#pragma once
// The vantor problem-book layout: a problem page (one full-board diagram, a turn line, a short
// problem text) and answer pages (a heading per answer diagram) turned into clean markup, with the
// OCR fragments of the board glyphs removed and move numbers written as stone signs whose colour
// follows from the problem's first move.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

inline constexpr const char *OCR_TEXT_MISSING = "[OCR_TEXT_MISSING: проверьте текст по PDF]";

// "black" or "white".
std::optional<QString> vantor_first_move_colour(const QString &content);
// The colour in the stored texts of the 12 pages before the page, nearest first.
std::optional<QString> stored_vantor_first_move_colour(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                       const QString &content_column, qint64 book_id, int page_number,
                                                       const QString &language);
QString normalise_vantor_move_references(const QString &text,
                                         const std::optional<QString> &first_move_colour = std::nullopt);
QString clean_vantor_answer_ocr(const QString &content, const std::optional<QString> &first_move_colour = std::nullopt);
QStringList clean_vantor_task_ocr(const QStringList &lines);
std::pair<QString, int> format_vantor_task_content(const QString &content);
std::pair<QString, int> format_vantor_answer_content(const QString &content, int diagram_count,
                                                     const std::optional<QString> &first_move_colour = std::nullopt);
// The page's boxes decide: one board of at least 240 points is a problem page.
std::pair<QString, int> format_vantor_main_text(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                qint64 page_id, const QString &content,
                                                const std::optional<QString> &first_move_colour = std::nullopt);

} // namespace eklo::book::editor::wud_text
