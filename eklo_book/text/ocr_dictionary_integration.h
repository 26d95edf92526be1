#pragma once
// The OCR dictionary tied to the texts the book tools edit: the journal files of a page and of a
// regular text file, the automatic run over one text, the whole book read as one text with page
// markers, and the OCR context of the generator's regular text file.
#include "eklo_book/text/ocr_context.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace eklo::book {

// "book_text_ocr_history/book<id>-page<page>-<language>.json" beside the dictionary file.
QString ocr_page_journal_path(const QString &dictionary_path, const QString &book_id, int page,
                              const QString &language);
// The text file's name with ".ocr-history.json" added.
QString ocr_regular_journal_path(const QString &text_file);

// The dictionary's automatic places applied to `source`; the journal is written to `history` only
// when something changed. Errors of the rules reach the caller.
QString automatic(const QString &source, const QString &path, const QString &book_id, const QString &language,
                  const QString &history, int page = 1);

// "@<page>", a line break and the text, pages separated by one empty line.
QString whole_book_text(const QList<QPair<int, QString>> &pages);
// The book's pages that have a text in the language, as one text, from a connection of its own to
// the active books database (closed in every case); on PostgreSQL the configured schema, checked,
// qualifies the tables. Database errors reach the caller.
QString book_source(qint64 book_id, const QString &language);

// The generator's language choice lower-cased when it is one of ru, uk, en, ja, zh, ko; else "ru".
QString regular_language(const QString &choice);

// The OCR context of the generator's regular text file: `chosen_file` names the file at call time;
// writing refuses once it names another file than at the moment the context was made.
OcrContext regular_text_context(const QString &book_id, const QString &language, std::function<QString()> chosen_file,
                                std::function<QString()> whole_book);

} // namespace eklo::book
