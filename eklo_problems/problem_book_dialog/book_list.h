#pragma once
// The book list of a problem book: its ordered problem ids with the answer choices and individual
// answer areas that travel with them, the list's lines, its moves, removals and additions, and
// the ordering by a problem field.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::problems::problem_book {

// Sort labels and the problem field each orders by, in the order the sort list shows them.
const std::vector<std::pair<QString, QString>> &SORT_FIELD_LABELS();
// The field of a label; "rating" for a label not in the table.
QString sort_field_for_label(const QString &label);
// Difficulty group -> rank; any other name has none.
const QMap<QString, int> &DIFFICULTY_SORT_ORDER();

// The ids ordered by the field of their rows: known values by a stable sort (descending reverses
// the values, ties keep the list order), then the ids without a value in list order.
QList<qint64> sort_problem_ids(const QList<qint64> &problem_ids, const QList<QVariantMap> &rows, const QString &field,
                               bool descending = false);

struct BookList {
    QList<qint64> problem_ids;
    QMap<qint64, QList<int>> selected_solution_variations;
    // "{problem id}:{variation number}" -> {area, width, height}
    QMap<QString, QVariantMap> solution_viewport_overrides;

    // "{number}. Problem DB #{id}  [answers: {answers}]", numbered from `first_number`.
    QStringList lines(int first_number) const;
    // One place up (-1) or down (+1): a selected entry at the edge, or next to a selected one that
    // stayed, stays. Gives the new positions of the selected entries.
    QList<int> move(const QList<int> &selected, int direction);
    // The selected entries, in list order, before or after the others; their new positions.
    QList<int> move_to_edge(const QList<int> &selected, bool top);
    // The entry at `from` to the 1-based `position` of the list without it; its new position.
    int move_to_position(int from, int position);
    // The entries with their answer choices and every override "{id}:…" of theirs.
    void remove(const QList<int> &selected);
    void clear();
    // Appends the ids not yet listed (a repeat among them too); the positions of the added ones.
    QList<int> add(const QList<qint64> &ids);
};

// The value of "First problem number:": 1 for a text that is no number or a number below 1.
int first_problem_number(const QString &text);

// The measurement's area from the "Problem diagrams:" label: "corner", "side" or "full_board".
QString area_code_for_label(const QString &label);

// The question after a measurement ({width, height, width_problem_ids, height_problem_ids}).
QString measurement_question(int count, const QJsonObject &result);

} // namespace eklo::problems::problem_book
