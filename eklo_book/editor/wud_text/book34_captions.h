#pragma once
// Book 34's printed task and answer captions turned into diagram tokens: the caption lines of the
// page text matched to the diagrams whose boxes the captions are printed next to in the PDF.
#include "eklo_book/editor/profiles/caption_ocr.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

// Answer key -> the diagram positions (one, or several when the key is printed under several).
using AnswerCaptionPositions = QMap<QString, QList<int>>;
// Task key ("task:<n>" or "reference:<n>") -> position.
using TaskCaptionPositions = QMap<QString, int>;

struct Book34Box {
    int position = 0;
    QRectF box;
};

QString book34_answer_key(const QString &label);
std::optional<QString> book34_task_key(const QString &label);

// Printed lines of the page with their boxes.
TaskCaptionPositions book34_task_caption_positions(const QList<caption_ocr::PageTextLine> &lines,
                                                   const QList<Book34Box> &boxes, int page_number);
AnswerCaptionPositions map_book34_answer_captions(const QList<caption_ocr::PageTextLine> &lines,
                                                  const QList<Book34Box> &boxes);

// (text, tokens written). Positions: tasks use `task_positions`, answers `answer_positions`;
// without either, captions are linked in order only when their count is the diagram count.
std::pair<QString, int>
link_book34_captions(const QString &content, int diagram_count, bool tasks,
                     const std::optional<TaskCaptionPositions> &task_positions = std::nullopt,
                     const std::optional<AnswerCaptionPositions> &answer_positions = std::nullopt);

} // namespace eklo::book::editor::wud_text
