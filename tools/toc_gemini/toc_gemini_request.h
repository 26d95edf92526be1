#pragma once
// The contents pages of a book's PDF read as text and sent to Gemini's generateContent, which
// answers with the contents entries; the answer is written as a contents JSON work file
// ({"gemini": {"model", "pages", "items"}, "warnings"}) that the generator's import reads. The
// service key travels in a request header only; nothing here logs it or the PDF's password.
#include "eklo_core/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace eklo::tools {

struct TocGeminiRequest {
    QString pdf;
    QString pages;
    QString language = QStringLiteral("ru");
    QString model = QStringLiteral("gemini-2.0-flash-lite");
    QString output;
};

// The request from the command line (the program's name first); ValueError naming the problem.
TocGeminiRequest parse_toc_gemini_arguments(const QStringList &arguments);

struct TocPageText {
    int page = 0;
    QString text;
};

// The instruction with every page's text under its PDF page number.
QString toc_gemini_prompt(const QList<TocPageText> &pages, const QString &language);
// The generateContent body: the instruction, a JSON answer asked for.
QJsonObject toc_gemini_body(const QString &prompt);

struct TocGeminiAnswer {
    QList<core::OrderedJson> items; // name, num_page, level, source_pdf_page, raw_line
    QStringList warnings;
};
// The entries of the model's answer: {"items": [...], "warnings": [...]} or a bare list, a code
// fence around it allowed. Entries without a name or a whole page are kept out and counted in a
// warning; levels are held to 1..6; a PDF page outside `pages` is dropped from its entry.
// ValueError when the text is not JSON of that shape.
TocGeminiAnswer toc_items_from_answer(const QString &answer, const QList<int> &pages);

// Reads the pages (the password from `password`), asks `base` with `key` and writes the output
// file through a temporary file; the number of entries written. RuntimeError, ValueError or
// OSError with a message for the user.
int run_toc_gemini_request(const TocGeminiRequest &request, const QString &base, const QString &key,
                           const QString &password);

} // namespace eklo::tools
