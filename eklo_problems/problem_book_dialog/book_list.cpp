/*
 * Keeps the problems of a book in their order and turns them into the texts of the dialog. Sorting
 * is a free function that takes ids and their rows and returns a new order, whereas the BookList
 * methods change the list in place. Callers name entries by position from 0, and the methods that
 * move or add entries return the new positions, so that a selection can follow them. Chosen
 * solutions and viewport overrides are stored by problem id and not by position, so reordering
 * leaves them alone and only removing or clearing has to touch them.
 */
#include "eklo_problems/problem_book_dialog/book_list.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <variant>

namespace eklo::problems::problem_book {

const std::vector<std::pair<QString, QString>> &SORT_FIELD_LABELS() {
    static const std::vector<std::pair<QString, QString>> labels{
        {"Rating", "rating"},      {"Difficulty group", "difficulty_group"},        {"Problem ID", "problem_id"},
        {"Title", "title"},        {"Problem type", "problem_type_name"},           {"Goal", "problem_goal_name"},
        {"Stones", "stone_count"}, {"Solution count", "solution_variations_count"}, {"Source", "sources"},
    };
    return labels;
}

// The label has to match exactly; an unknown one gives the rating.
QString sort_field_for_label(const QString &label) {
    for (const auto &[l, field] : SORT_FIELD_LABELS()) {
        if (l == label) return field;
    }
    return QStringLiteral("rating");
}

const QMap<QString, int> &DIFFICULTY_SORT_ORDER() {
    static const QMap<QString, int> order{{"Beginner", 0},           {"Elementary", 1}, {"Intermediate", 2},
                                          {"Upper Intermediate", 3}, {"Advanced", 4},   {"Expert", 5},
                                          {"Professional", 6}};
    return order;
}

namespace {

// A sort value: a number or a case-folded text.
using SortValue = std::variant<double, QString>;

bool is_number(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long: return true;
    default: return false;
    }
}

// No value means that the problem goes to the end of the list, whichever way it is sorted. That
// holds for an id without a row, a null field and the cases below.
std::optional<SortValue> sort_value(const QVariantMap *row, const QString &field) {
    if (!row) return std::nullopt;
    const QVariant v = row->value(field);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    // Groups sort by their rank and not by name, so Advanced (4) comes after Elementary (1). A
    // name outside the table has no rank and counts as missing.
    if (field == QLatin1String("difficulty_group")) {
        const auto it = DIFFICULTY_SORT_ORDER().find(v.toString());
        if (it == DIFFICULTY_SORT_ORDER().end()) return std::nullopt;
        return SortValue(double(*it));
    }
    // Converted whatever its type, so a rating stored as the text "1500" sorts as a number. Zero
    // and negative ratings count as missing.
    if (field == QLatin1String("rating")) {
        bool ok = false;
        const double r = v.toDouble(&ok);
        if (!ok || r <= 0) return std::nullopt;
        return SortValue(r);
    }
    if (v.typeId() == QMetaType::QString) {
        const QString folded = v.toString().trimmed().toCaseFolded();
        // A text of spaces only is treated like a missing one.
        if (folded.isEmpty()) return std::nullopt;
        return SortValue(folded);
    }
    if (is_number(v)) return SortValue(v.toDouble());
    // Anything else takes part as its text.
    return SortValue(v.toString());
}

bool value_less(const SortValue &a, const SortValue &b) {
    // Numbers before texts when one field mixes them (it never should).
    if (a.index() != b.index()) return a.index() < b.index();
    if (const auto *x = std::get_if<double>(&a)) return *x < std::get<double>(b);
    // By code point, with no locale collation.
    const QString &x = std::get<QString>(a);
    const QString &y = std::get<QString>(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [](QChar p, QChar q) { return p.unicode() < q.unicode(); });
}

} // namespace

// The result has exactly the ids that were given, in a new order: ids with no usable value are
// kept and put last.
QList<qint64> sort_problem_ids(const QList<qint64> &problem_ids, const QList<QVariantMap> &rows, const QString &field,
                               bool descending) {
    // Points into `rows`, which is not changed here and outlives the map, so no row is copied.
    QHash<qint64, const QVariantMap *> by_id;
    by_id.reserve(rows.size());
    for (const QVariantMap &row : rows) {
        if (!row.contains(QStringLiteral("problem_id"))) continue;
        bool ok = false;
        const qint64 id = row.value(QStringLiteral("problem_id")).toLongLong(&ok);
        // If two rows have the same id, the first one counts.
        if (ok && !by_id.contains(id)) by_id.insert(id, &row);
    }
    std::vector<std::pair<SortValue, qint64>> known;
    QList<qint64> missing;
    known.reserve(problem_ids.size());
    for (qint64 id : problem_ids) {
        if (auto v = sort_value(by_id.value(id, nullptr), field)) known.emplace_back(std::move(*v), id);
        else missing << id;
    }
    // Equal values keep the order they came in, in both directions, because descending swaps the
    // two sides of the comparison. Reversing an ascending result would turn ties round as well.
    std::stable_sort(known.begin(), known.end(), [descending](const auto &a, const auto &b) {
        return descending ? value_less(b.first, a.first) : value_less(a.first, b.first);
    });
    QList<qint64> out;
    out.reserve(problem_ids.size());
    for (const auto &[v, id] : known) out << id;
    out << missing;
    return out;
}

QStringList BookList::lines(int first_number) const {
    QStringList out;
    out.reserve(problem_ids.size());
    for (qsizetype i = 0; i < problem_ids.size(); ++i) {
        const qint64 id = problem_ids[i];
        // Shown in the order they are stored. With none chosen the line shows answer 1.
        QStringList answers;
        for (int n : selected_solution_variations.value(id)) answers << QString::number(n);
        out << QStringLiteral("%1. Problem DB #%2  [answers: %3]")
                   .arg(first_number + i)
                   .arg(id)
                   .arg(answers.isEmpty() ? QStringLiteral("1") : answers.join(QStringLiteral(", ")));
    }
    return out;
}

// Moves each selected entry one place up (-1) or down (1) and returns where the selection is now,
// in ascending order. Positions out of range and repeated ones are dropped; any other direction
// moves nothing.
QList<int> BookList::move(const QList<int> &selected, int direction) {
    QList<int> chosen;
    for (int p : selected) {
        if (p >= 0 && p < problem_ids.size() && !chosen.contains(p)) chosen << p;
    }
    std::sort(chosen.begin(), chosen.end());
    if (chosen.isEmpty() || (direction != -1 && direction != 1)) return chosen;
    // The entry nearest the edge it moves towards has to go first, to make room for the one behind
    // it. Moving 1 and 2 down in A B C D takes C first and then B, which gives A D B C.
    if (direction > 0) std::reverse(chosen.begin(), chosen.end());
    QSet<int> now; // positions of selected entries after the moves made so far
    QList<int> result;
    for (int p : chosen) {
        const int target = p + direction;
        // An entry stays if it is at the edge, or if the place ahead is held by a selected one
        // that could not move. With 0 and 1 moving up, 0 is stuck at the edge and 1 stays behind
        // it, where a swap would only exchange the two.
        if (target < 0 || target >= problem_ids.size() || now.contains(target)) {
            now.insert(p);
            result << p;
            continue;
        }
        problem_ids.swapItemsAt(p, target);
        now.insert(target);
        result << target;
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Selected entries keep their order among themselves. With 10 20 30 40 and positions 1 and 3, top
// gives 20 40 10 30 and positions 0 and 1; bottom gives 10 30 20 40 and positions 2 and 3.
QList<int> BookList::move_to_edge(const QList<int> &selected, bool top) {
    QSet<int> chosen;
    for (int p : selected) {
        if (p >= 0 && p < problem_ids.size()) chosen.insert(p);
    }
    if (chosen.isEmpty()) return {};
    QList<qint64> moved, rest;
    for (qsizetype i = 0; i < problem_ids.size(); ++i) (chosen.contains(int(i)) ? moved : rest) << problem_ids[i];
    problem_ids = top ? moved + rest : rest + moved;
    QList<int> positions;
    const int first = top ? 0 : int(rest.size());
    for (qsizetype i = 0; i < moved.size(); ++i) positions << first + int(i);
    return positions;
}

int BookList::move_to_position(int from, int position) {
    if (from < 0 || from >= problem_ids.size()) return from;
    const qint64 id = problem_ids.takeAt(from);
    // `position` counts from 1. The entry is already taken out, so the size is one less and equals
    // the last place it can go back to: of 4 entries, position 4 gives index 3, and so does 99.
    const int at = std::clamp(position - 1, 0, int(problem_ids.size()));
    problem_ids.insert(at, id);
    return at;
}

void BookList::remove(const QList<int> &selected) {
    // Only looked up by real positions, so those out of range have no effect.
    QSet<int> chosen(selected.begin(), selected.end());
    QList<qint64> kept;
    for (qsizetype i = 0; i < problem_ids.size(); ++i) {
        const qint64 id = problem_ids[i];
        if (!chosen.contains(int(i))) {
            kept << id;
            continue;
        }
        selected_solution_variations.remove(id);
        // "{id}:" exactly: the overrides of 12 are not those of 123.
        const QString prefix = QString::number(id) + QLatin1Char(':');
        for (auto it = solution_viewport_overrides.begin(); it != solution_viewport_overrides.end();) {
            // erase() returns the entry after the removed one, so the loop must not step on as
            // well.
            it = it.key().startsWith(prefix) ? solution_viewport_overrides.erase(it) : std::next(it);
        }
    }
    problem_ids = kept;
}

void BookList::clear() {
    problem_ids.clear();
    selected_solution_variations.clear();
    solution_viewport_overrides.clear();
}

// Appends the ids that are not in the list yet and returns their positions.
QList<int> BookList::add(const QList<qint64> &ids) {
    QSet<qint64> listed(problem_ids.begin(), problem_ids.end());
    QList<int> added;
    for (qint64 id : ids) {
        if (listed.contains(id)) continue;
        // Noted at once, so an id that occurs twice in `ids` is added only the first time.
        listed.insert(id);
        added << int(problem_ids.size());
        problem_ids << id;
    }
    return added;
}

// Anything but a whole number from 1 up, an empty field included, starts the numbering at 1.
int first_problem_number(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

// Only the start of the label counts, so words after "Corner" or "Side" make no difference. Every
// other label means the full board.
QString area_code_for_label(const QString &label) {
    if (label.startsWith(QLatin1String("Corner"))) return QStringLiteral("corner");
    if (label.startsWith(QLatin1String("Side"))) return QStringLiteral("side");
    return QStringLiteral("full_board");
}

namespace {
// Names at most 12 problems: of 15 ids, the first 12 are shown, followed by "and 3 more". A value
// that is not an array gives an empty text.
QString id_list(const QJsonValue &ids) {
    const QJsonArray all = ids.toArray();
    QStringList shown;
    for (qsizetype i = 0; i < all.size() && i < 12; ++i) shown << QStringLiteral("#%1").arg(all[i].toInteger());
    QString text = shown.join(QStringLiteral(", "));
    if (all.size() > 12) text += QStringLiteral(" and %1 more").arg(all.size() - 12);
    return text;
}
} // namespace

QString measurement_question(int count, const QJsonObject &result) {
    const int w = result.value(QStringLiteral("width")).toInt();
    const int h = result.value(QStringLiteral("height")).toInt();
    // Each arg() fills every place with the lowest number left, so the order of the calls matters,
    // and width and height also appear in the line on the combined size.
    return QStringLiteral("Problems measured: %1\n\nMaximum width: %2 — %3\nMaximum height: %4 — %5\n\n"
                          "Combined size for the whole list: %2 × %4\n\nApply this size to Problem diagrams?")
        .arg(count)
        .arg(w)
        .arg(id_list(result.value(QStringLiteral("width_problem_ids"))))
        .arg(h)
        .arg(id_list(result.value(QStringLiteral("height_problem_ids"))));
}

} // namespace eklo::problems::problem_book
