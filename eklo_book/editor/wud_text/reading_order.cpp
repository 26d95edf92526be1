/*
 * Puts the text lines of a page into reading order from their positions and a few text patterns,
 * with separate strategies for plain rows, grids of cards, labelled task blocks and two-column
 * answers. Grouping by height into rows is the common base, and the grid and task strategies fall
 * back on it when they find no evidence of their layout. Each strategy works on copies, and the
 * sorts of records are stable, so full ties keep their input order. The task strategy also edits
 * and joins lines; the other built-in ones only reorder them.
 */
#include "eklo_book/editor/wud_text/reading_order.h"

#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_regex.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eklo::book::editor::wud_text {

namespace {

using Records = QList<LineRecord>;

void sort_by_y_x(Records &records) {
    std::stable_sort(records.begin(), records.end(), [](const LineRecord &a, const LineRecord &b) {
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    });
}

void sort_by_x(Records &records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const LineRecord &a, const LineRecord &b) { return a.x < b.x; });
}

double centre(const LineRecord &r) { return (r.x + r.right) / 2.0; }

} // namespace

// Sorts by height, cuts the list into rows and orders each row by x alone. The tolerance is
// measured from the first record of a row: with 6, heights 100, 105 and 109 give rows {100, 105}
// and {109}. The last row is flushed after the loop.
Records order_visual_text_rows(const Records &records, double tolerance) {
    Records sorted = records;
    sort_by_y_x(sorted);
    Records out;
    Records row;
    for (const LineRecord &record : sorted) {
        if (!row.isEmpty() && std::abs(record.y - row.front().y) > tolerance) {
            sort_by_x(row);
            out += row;
            row.clear();
        }
        row << record;
    }
    sort_by_x(row);
    out += row;
    return out;
}

// Assigns each line to a row of boxes by height and then to the box with the nearest centre, and
// writes the cards out row by row, left to right. Lines above the grid come first. Fewer than two
// boxes make no grid.
Records order_problem_grid_line_records(const Records &records, const QList<QRectF> &diagram_boxes,
                                        double caption_above_margin) {
    if (records.isEmpty() || diagram_boxes.size() < 2) return order_visual_text_rows(records);
    QList<QRectF> boxes = diagram_boxes;
    std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF &a, const QRectF &b) {
        if (a.top() != b.top()) return a.top() < b.top();
        return a.left() < b.left();
    });
    QList<QList<QRectF>> rows;
    for (const QRectF &box : boxes) {
        bool opens = rows.isEmpty();
        if (!opens) {
            const QList<QRectF> &row = rows.back();
            // With no caption margin, a box opens a row only when it starts at or below the bottom
            // of every box in the current row. Otherwise a top more than 20 from that of the row's
            // first box is enough.
            if (caption_above_margin == 0)
                opens = std::all_of(row.begin(), row.end(), [&](const QRectF &b) { return box.top() >= b.bottom(); });
            else opens = std::abs(box.top() - row.front().top()) > 20.0;
        }
        if (opens) rows.append(QList<QRectF>{});
        rows.back() << box;
    }
    // Card indexes below follow box indexes, so this sort must come before any line is assigned.
    for (auto &row : rows)
        std::stable_sort(row.begin(), row.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    const double grid_top = boxes.front().top() - caption_above_margin;
    QList<double> boundaries;
    // Each boundary is the highest top of the next row less the margin, so captions go with the
    // boxes under them. With margin 24 and a second row at 300 the boundary is 276, and a line at
    // 280 belongs to the second row. The minimum is needed because the row is now sorted by left
    // edge.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        double top = std::numeric_limits<double>::max();
        for (const QRectF &b : rows[r]) top = std::min(top, b.top());
        boundaries << top - caption_above_margin;
    }
    Records headings;
    QList<QList<Records>> cards(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) cards[r].resize(rows[r].size());
    for (const LineRecord &record : records) {
        if (record.y < grid_top) {
            headings << record;
            continue;
        }
        // A line below every boundary stays in the last row, however far down it is.
        qsizetype row = rows.size() - 1;
        for (qsizetype b = 0; b < boundaries.size(); ++b)
            if (boundaries[b] > record.y) {
                row = b;
                break;
            }
        qsizetype best = 0;
        double best_distance = std::numeric_limits<double>::max();
        for (qsizetype i = 0; i < rows[row].size(); ++i) {
            const double distance = std::abs(rows[row][i].center().x() - centre(record));
            // The strict comparison gives a line midway between two boxes to the left one.
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        cards[row][best] << record;
    }
    Records out = order_visual_text_rows(headings);
    for (auto &row : cards)
        for (Records &card : row) {
            sort_by_y_x(card);
            out += card;
        }
    return out;
}

// Gives each line to the nearest heading above it in its half of the page, then writes the groups
// out by heading. The key is the lower-cased word and the number, so headings with the same key
// share one group. Without any heading the page gets the plain row order.
Records order_book34_task_records(const Records &input, double page_width) {
    Records records = input;
    // A letter "б" in the number's place becomes the digit 6: "Задача 1б. Ход" turns into "Задача
    // 16. Ход". This must precede the heading search, which takes its numbers from the same marked
    // text. The raw text is left alone.
    const QRegularExpression &task_b = rx(QStringLiteral("(Задача\\s+\\d*)б(?=[.]\\s*Ход)"));
    for (LineRecord &record : records) {
        QString fixed;
        qsizetype at = 0;
        for (auto it = task_b.globalMatch(record.marked); it.hasNext();) {
            const auto m = it.next();
            fixed += record.marked.mid(at, m.capturedStart() - at) + m.captured(1) + u'6';
            at = m.capturedEnd();
        }
        record.marked = fixed + record.marked.mid(at);
    }
    struct Heading {
        QString word;
        int number;
        qsizetype index;
    };
    const QRegularExpression &heading_rx = rx(QStringLiteral("^(Задача|Справочная диаграмма)\\s*(\\d+)\\b"), true);
    QList<std::optional<std::pair<QString, int>>> keys(records.size());
    bool any = false;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto m = heading_rx.match(remove_marks(records[i].marked).trimmed());
        if (!m.hasMatch()) continue;
        keys[i] = std::make_pair(m.captured(1).toLower(), m.captured(2).toInt());
        any = true;
    }
    if (!any) return order_visual_text_rows(records);

    const double half = page_width / 2.0;
    QList<int> column(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (keys[i]) {
            column[i] = centre(records[i]) >= half ? 1 : 0;
            continue;
        }
        // A line without a heading takes its side from the extent of its whole block, so a short
        // last line does not change column.
        double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
        for (const LineRecord &r : records)
            if (r.block == records[i].block) {
                left = std::min(left, r.x);
                right = std::max(right, r.right);
            }
        // A block narrower than a quarter of the page is widened by neighbours at the line's
        // height with gaps up to 10, until nothing more joins. On a page 600 wide, a piece at
        // 290–330 alone would be centred at 310, on the right; a neighbour at 100–285 makes it
        // 100–330, centred at 215, on the left.
        if (right - left < page_width / 4.0) {
            for (bool grew = true; grew;) {
                grew = false;
                for (const LineRecord &r : records) {
                    if (std::abs(r.y - records[i].y) > 2.0) continue;
                    if (r.right < left - 10.0 || r.x > right + 10.0) continue;
                    if (r.x < left || r.right > right) {
                        left = std::min(left, r.x);
                        right = std::max(right, r.right);
                        grew = true;
                    }
                }
            }
        }
        column[i] = (left + right) / 2.0 >= half ? 1 : 0;
    }

    using Key = std::pair<QString, int>;
    QMap<Key, Records> groups;
    QList<Key> heading_keys;
    Records front;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (keys[i]) {
            groups[*keys[i]] << records[i];
            heading_keys << *keys[i];
        }
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (keys[i]) continue;
        std::optional<qsizetype> owner;
        // The lowest heading that is not below the line wins, with 2 points of slack for uneven
        // baselines. With headings at 100 and 300, a line at 250 goes to the first and one at 299
        // to the second. Lines with no owner go to the front.
        for (qsizetype h = 0; h < records.size(); ++h) {
            if (!keys[h] || column[h] != column[i] || records[h].y > records[i].y + 2.0) continue;
            if (!owner || records[h].y > records[*owner].y) owner = h;
        }
        if (owner) groups[*keys[*owner]] << records[i];
        else front << records[i];
    }

    QList<Key> order = groups.keys(); // sorted by (word, number)
    const bool references = std::any_of(order.begin(), order.end(),
                                        [](const Key &k) { return k.first.startsWith(QStringLiteral("справочная")); });
    // Reference diagrams keep their visual places among the headings, while the task places are
    // refilled in ascending number. Visual order task 2, reference 1, task 1 becomes task 1,
    // reference 1, task 2. There are as many sorted tasks as task places, so next stays in range.
    if (references) {
        Records headings;
        for (qsizetype i = 0; i < records.size(); ++i)
            if (keys[i]) headings << records[i];
        QList<Key> visual;
        for (const LineRecord &h : order_visual_text_rows(headings, 20.0)) {
            const auto m = heading_rx.match(remove_marks(h.marked).trimmed());
            const Key key{m.captured(1).toLower(), m.captured(2).toInt()};
            if (!visual.contains(key)) visual << key;
        }
        QList<Key> tasks;
        for (const Key &k : visual)
            if (!k.first.startsWith(QStringLiteral("справочная"))) tasks << k;
        std::sort(tasks.begin(), tasks.end(), [](const Key &a, const Key &b) { return a.second < b.second; });
        qsizetype next = 0;
        for (Key &k : visual)
            if (!k.first.startsWith(QStringLiteral("справочная"))) k = tasks[next++];
        order = visual;
    }

    Records out = order_visual_text_rows(front, 6.0);
    for (const Key &key : order) {
        Records joined;
        for (const LineRecord &r : order_visual_text_rows(groups.value(key), 2.0)) {
            // Pieces of a group at nearly the same height become one line, which keeps the x, y
            // and block of its leftmost piece and extends its right edge.
            if (!joined.isEmpty() && std::abs(r.y - joined.back().y) <= 2.0) {
                LineRecord &line = joined.back();
                line.marked += u' ' + r.marked;
                line.raw += u' ' + r.raw;
                line.right = std::max(line.right, r.right);
            } else joined << r;
        }
        out += joined;
    }
    return out;
}

// Looks for rows of answer numbers that show a two-column page. With two or more such rows the
// page is cut into bands, each read left column first; otherwise the mixed-column order is tried,
// and then a sort by height.
Records order_pdf_text_line_records(const Records &records, double page_width, const MixedColumnOrder &mixed_columns) {
    if (records.isEmpty()) return records;
    // Matches a line that is nothing but an answer number, such as "12", "7 б" or "15-а"; the
    // letter may be Cyrillic or Latin.
    const QString number_pattern = QStringLiteral("\\d{1,3}(?:\\s*(?:[-–—]\\s*)?[абab])?");
    QList<qsizetype> numbers;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (full_match(records[i].raw.trimmed(), number_pattern, true)) numbers << i;
    std::stable_sort(numbers.begin(), numbers.end(),
                     [&](qsizetype a, qsizetype b) { return records[a].y < records[b].y; });
    QList<QList<qsizetype>> rows;
    for (const qsizetype n : numbers) {
        if (rows.isEmpty() || std::abs(records[n].y - records[rows.back().front()].y) > 10.0)
            rows.append(QList<qsizetype>{});
        rows.back() << n;
    }
    QList<QList<qsizetype>> answer_rows;
    for (const auto &row : rows) {
        // A row counts only with two numbers whose left edges span a fifth of the page, 120 on a
        // width of 600. Numbers close together do not show two columns.
        if (row.size() < 2) continue;
        double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
        for (const qsizetype n : row) {
            left = std::min(left, records[n].x);
            right = std::max(right, records[n].x);
        }
        if (right - left >= 0.2 * page_width) answer_rows << row;
    }

    if (answer_rows.size() < 2) {
        if (mixed_columns)
            if (auto order = mixed_columns(records, page_width)) return *order;
        QList<double> effective(records.size());
        for (qsizetype i = 0; i < records.size(); ++i) effective[i] = records[i].y;
        // A number set slightly lower than its answer would sort after it, so it is moved just
        // above the highest nearby prose line to its right. A number at 105 beside prose at 100
        // sorts as 99.9; the record itself keeps its y.
        for (const qsizetype n : numbers) {
            std::optional<double> top;
            for (const LineRecord &r : records) {
                if (r.x <= records[n].x + 8.0 || std::abs(r.y - records[n].y) > 10.0) continue;
                if (!has_prose_lines({r.marked})) continue;
                top = top ? std::min(*top, r.y) : r.y;
            }
            if (top) effective[n] = *top - 0.1;
        }
        QList<qsizetype> order(records.size());
        for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (effective[a] != effective[b]) return effective[a] < effective[b];
            return records[a].x < records[b].x;
        });
        Records out;
        for (const qsizetype i : order) out << records[i];
        return out;
    }

    QList<double> starts;
    for (const auto &row : answer_rows) {
        double start = std::numeric_limits<double>::max();
        for (const qsizetype n : row) start = std::min(start, records[n].y);
        starts << start;
    }
    Records out;
    Records above;
    for (const LineRecord &r : records)
        if (r.y < starts.front() - 6.0) above << r;
    sort_by_y_x(above);
    out += above;
    for (qsizetype k = 0; k < answer_rows.size(); ++k) {
        // Bands start 6 points above their highest number, so text set a little higher than the
        // number stays with it. Starts of 100 and 300 give bands 94–294 and 294 onwards. The upper
        // end is excluded, so no line is written twice.
        const double from = starts[k] - 6.0;
        const double to = k + 1 < answer_rows.size() ? starts[k + 1] - 6.0 : std::numeric_limits<double>::max();
        double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
        for (const qsizetype n : answer_rows[k]) {
            left = std::min(left, records[n].x);
            right = std::max(right, records[n].x);
        }
        // The divide lies midway between the outermost numbers, not at the page centre: numbers at
        // 50 and 320 put it at 185. A line's left edge decides its side.
        const double middle = (left + right) / 2.0;
        for (const bool right_column : {false, true}) {
            Records row_numbers, others;
            for (qsizetype i = 0; i < records.size(); ++i) {
                const LineRecord &r = records[i];
                if (r.y < from || r.y >= to || (r.x >= middle) != right_column) continue;
                // Within each half the numbers come before the text, even where some text starts
                // higher.
                if (answer_rows[k].contains(i)) row_numbers << r;
                else others << r;
            }
            sort_by_x(row_numbers);
            sort_by_y_x(others);
            out += row_numbers;
            out += others;
        }
    }
    return out;
}

} // namespace eklo::book::editor::wud_text
