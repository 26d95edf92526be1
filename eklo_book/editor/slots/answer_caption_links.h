#pragma once
// Answers in a row printed as a task heading and then solution captions numbered from 1 under it,
// each followed by its explanation: the headings become headings, each caption the link of its
// frame (found by task and caption number, or by the title printed under the board), a repeated
// caption a note after the frame's first link.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/profiles/caption_ocr.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace eklo::book::editor::structured_task_links {

struct AnswerCaptionLinks {
    QString text;
    QList<BookTarget> unlinked; // for the caller to link by their cell texts
};

// `records` are the page's frames; `page`, when given, is the PDF page (literal titles under the
// boards).
AnswerCaptionLinks link_answer_captions(const QString &content, const QList<BookTarget> &records,
                                        const QJsonObject &scope, const QString &heading_style = QStringLiteral("H4"),
                                        const QString &answer_style = QStringLiteral("D2"),
                                        const caption_ocr::CaptionPage *page = nullptr);

} // namespace eklo::book::editor::structured_task_links
