#pragma once
// The page rows of the page-cycle scheme dialog without its window: the label and format of each
// page of the cycle, a page built from the chosen kind and the typed numbers, and back.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace eklo::book::editor::scheme_pages {

// The kinds of the chooser, in order: tasks grid, answers by rows, answers by counts, and the two
// mixed pages (task upper right, task first).
const QStringList &KINDS();

// "1. Задачи", "2. Ответы", "1. Задача + ответы" (index counts from 0).
QString row_label(int index, const QJsonObject &page);
// "3 × 3", "3 строк; 2–3 вариантов", "Варианты по задачам: 2, 2" or the mixed page's note.
QString format(const QJsonObject &page);
// The page of the kind (an index into KINDS) with the comma-separated numbers. ValueError
// "Введите строки, столбцы." / "Введите число строк, минимум и максимум вариантов." for a wrong
// count, "Введите целые числа через запятую." for a value that is not a whole number.
QJsonObject page_of(int kind, const QString &numbers);
// The kind and the numbers text of a stored page (what selecting its row loads).
std::pair<int, QString> kind_of(const QJsonObject &page);
// `continue_answers` set when the scheme holds a mixed page, removed otherwise.
void set_continue_answers(QJsonObject &scheme, bool on);

} // namespace eklo::book::editor::scheme_pages
