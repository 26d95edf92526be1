#pragma once
// The skeleton of an annotated page text for a run of book pages: a page line "@<page>" per page
// and under it one diagram line per diagram ("#Problem 7"), or, with the book's answer text
// pasted, one line per answer cut at a separator pattern ("#Answer 12. Text"). Window-free.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace eklo::book::text_markups {

// One page when the total is 0 or fits on the first page; otherwise one more page per
// `other_pages_diagrams` (rounded up) for the rest. Negative totals count as 0, counts below 1 as 1.
int compute_pages_needed(int diagram_total, int first_page_diagrams, int other_pages_diagrams);

// The separator compiled with Unicode classes; nothing for an empty or invalid pattern. With
// `multiline`, "^" matches at every line start. `error` gets the reason of an invalid one.
std::optional<QRegularExpression> compile_separator(const QString &pattern, bool multiline, QString *error = nullptr);

// Whether the separator matches at the very start of the answer.
bool starts_with_separator(const QString &answer, const QRegularExpression &separator);

// The answers that count as diagrams: with a separator, those not empty at whose start it
// matches; without one, those not blank.
int count_diagram_entries(const QStringList &answers, const std::optional<QRegularExpression> &separator);

// The pasted text cut at each match of the separator (compiled multi-line); the text before the
// first match, when not blank, is the first piece and the note says so. Pieces are trimmed.
struct SplitAnswers {
    QStringList pieces;
    QString note;
};
SplitAnswers split_user_answers(const QString &text, const QRegularExpression &separator);

// The pieces without blanks, a warning "Удалено пустых строк: {n}." when any were dropped, and the
// number of diagrams among them.
struct NormalizedAnswers {
    QStringList answers;
    QString warning;
    int diagrams = 0;
};
NormalizedAnswers normalize_answers(const QStringList &answers, const std::optional<QRegularExpression> &separator);

// The matched separator without its trailing blanks, one blank and the rest without its leading
// ones ("12.   Text" -> "12. Text"); only the separator when nothing follows; the answer trimmed
// when the separator is missing or does not match at its start.
QString format_answer_text(const QString &answer, const std::optional<QRegularExpression> &separator);

// The markup text and the last page used. `params` (see the generation dialog's settings record)
// is read with its defaults; without answers and with no total, `diagram_total` is set to the
// first page's count. `answers` present: merged, one diagram line per answer the separator starts,
// other answers as plain lines, further pages opened until every answer is placed.
struct Markup {
    QString text;
    int last_page = 1;
};
Markup create_markup_text(QVariantMap &params, const std::optional<QStringList> &answers);

} // namespace eklo::book::text_markups
