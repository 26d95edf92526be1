/*
 * Assigns a task number and a variant number to the picture frames of a page range, following a
 * repeating page scheme. Both walks depend on visual_rows, which turns loose boxes into rows read
 * top to bottom and left to right. map_frames handles schemes with separate task and answer pages
 * and hands a scheme whose first page is mixed to map_inline_task_answers. The results are copies
 * of the frames with the walk values in extra; a layout that departs from the scheme adds a
 * warning and the walk goes on, while a bad page range throws.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace eklo::book::editor::page_cycle_scheme {

namespace {

// A box value that is absent counts as 0.0, so a frame without a box sorts to the top left instead
// of failing.
double edge(const BookTarget &f, int i) { return f.box[i].value_or(0.0); }
double height(const BookTarget &f) { return edge(f, 3) - edge(f, 1); }
double centre_x(const BookTarget &f) { return (edge(f, 0) + edge(f, 2)) / 2; }

QList<BookTarget> reading_order(const QList<BookTarget> &frames) {
    QList<BookTarget> out;
    for (const QList<BookTarget> &row : visual_rows(frames)) out << row;
    return out;
}

// Writes all four keys even when a value is absent: the key then holds a null QVariant. The
// closing check in map_frames relies on this to find answers without a task link.
void set_walk(BookTarget &f, int task, std::optional<int> n_var, const QString &role,
              std::optional<qint64> task_link_id) {
    f.extra.insert("task", task);
    f.extra.insert("n_var", n_var ? QVariant(*n_var) : QVariant());
    f.extra.insert("role", role);
    f.extra.insert("task_link_id", task_link_id ? QVariant(*task_link_id) : QVariant());
}

QStringList without_repeats(const QStringList &warnings) {
    QStringList out;
    QSet<QString> seen;
    for (const QString &w : warnings)
        if (!seen.contains(w)) {
            seen.insert(w);
            out << w;
        }
    return out;
}

void check_range(int first, int last) {
    if (first < 1 || last < first) throw core::ValueError(QString::fromUtf8("Неверный диапазон страниц."));
}

} // namespace

// Sorts by top edge, then cuts the list into rows. A frame opens a new row when its top lies more
// than 0.35 of the smaller height below the top of the row's first frame. With a first frame at
// top 100 and heights of 40 the limit is 14: a top of 113 joins the row, 115 starts the next.
QList<QList<BookTarget>> visual_rows(const QList<BookTarget> &frames) {
    QList<BookTarget> sorted = frames;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BookTarget &a, const BookTarget &b) {
        if (edge(a, 1) != edge(b, 1)) return edge(a, 1) < edge(b, 1);
        return edge(a, 0) < edge(b, 0);
    });
    QList<QList<BookTarget>> rows;
    for (const BookTarget &f : sorted) {
        if (rows.isEmpty() ||
            edge(f, 1) - edge(rows.last().first(), 1) > 0.35 * std::min(height(f), height(rows.last().first())))
            rows.append({f});
        else rows.last().append(f);
    }
    // Sorting by left edge has to wait until all rows are cut, because until then the first frame
    // of a row must be its topmost one, which the distance test measures from.
    for (QList<BookTarget> &row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](const BookTarget &a, const BookTarget &b) { return edge(a, 0) < edge(b, 0); });
    return rows;
}

CycleMapping map_frames(const QJsonObject &scheme, int first, int last, const QMap<int, QList<BookTarget>> &frames,
                        const QMap<int, QString> &page_texts) {
    validate(scheme);
    check_range(first, last);
    const QJsonArray pages = scheme.value("pages").toArray();
    if (pages.first().toObject().value("role").toString() == QLatin1String("mixed"))
        return map_inline_task_answers(scheme, first, last, frames, page_texts);

    // One cycle is the whole pages array, and its task count is the sum of rows × columns over the
    // task pages. A 2 × 3 tasks page and an answers page give 6, so the third cycle (k = 2) has
    // base 12 and starts at task 13.
    const int cycle_length = static_cast<int>(pages.size());
    int tasks_per_cycle = 0;
    for (const QJsonValue &p : pages)
        if (p.toObject().value("role").toString() == QLatin1String("tasks"))
            tasks_per_cycle += p.toObject().value("rows").toInt() * p.toObject().value("columns").toInt();

    CycleMapping out;
    for (int start = first, k = 0; start <= last; start += cycle_length, ++k) {
        const int base = k * tasks_per_cycle;
        int placed = 0, answered = 0;
        // Starts empty for each cycle and fills as task pages are met, so an answer gets a link
        // only if its task was placed earlier in the same cycle.
        QHash<int, qint64> task_links;
        // The second condition lets the last cycle stop partway when the range ends inside it.
        for (int i = 0; i < cycle_length && start + i <= last; ++i) {
            const int page = start + i;
            const QJsonObject spec = pages[i].toObject();
            const QList<QList<BookTarget>> rows = visual_rows(frames.value(page));
            if (spec.value("role").toString() == QLatin1String("tasks")) {
                const int nrows = spec.value("rows").toInt(), ncols = spec.value("columns").toInt();
                bool grid = rows.size() == nrows;
                for (const QList<BookTarget> &row : rows) grid = grid && row.size() == ncols;
                if (!grid)
                    out.warnings << QString::fromUtf8(
                                        "Страница %1: сетка задач отличается от %2 × %3. Проверьте вручную.")
                                        .arg(page)
                                        .arg(nrows)
                                        .arg(ncols);
                int n = 0;
                for (const QList<BookTarget> &row : rows)
                    for (BookTarget f : row) {
                        const int task = base + placed + ++n;
                        set_walk(f, task, 0, QStringLiteral("task"), f.link_id);
                        task_links.insert(task, f.link_id);
                        out.frames << f;
                    }
                // Advances by the size of the grid in the scheme, not by the frames found, so a
                // page with a frame missing does not shift the task numbers of later pages.
                placed += nrows * ncols;
                continue;
            }
            QList<QList<BookTarget>> groups;
            int expected = 0;
            if (spec.value("grouping").toString() == QLatin1String("rows")) {
                expected = spec.value("groups").toInt();
                const int low = spec.value("min_variants").toInt(), high = spec.value("max_variants").toInt();
                bool fits = rows.size() == expected;
                for (const QList<BookTarget> &row : rows) fits = fits && row.size() >= low && row.size() <= high;
                if (!fits)
                    out.warnings << QString::fromUtf8(
                                        "Страница %1: группы ответов отличаются от схемы. Проверьте вручную.")
                                        .arg(page);
                // Each visual row is the answer set of one task, even when the row count or the
                // row lengths broke the scheme and raised the warning.
                groups = rows;
            } else {
                const QJsonArray counts = spec.value("counts").toArray();
                expected = static_cast<int>(counts.size());
                const QList<BookTarget> ordered = reading_order(frames.value(page));
                int sum = 0;
                for (const QJsonValue &c : counts) sum += c.toInt();
                if (ordered.size() != sum)
                    out.warnings << QString::fromUtf8("Страница %1: ожидалось %2 ответов, найдено %3.")
                                        .arg(page)
                                        .arg(sum)
                                        .arg(ordered.size());
                qsizetype at = 0;
                // Cuts the reading order into consecutive groups. Counts of 3 and 2 with four
                // frames give groups of 3 and 1; with six frames they give 3, 2 and a last group
                // of 1, so surplus frames are kept under a further task number.
                for (const QJsonValue &c : counts) {
                    if (at >= ordered.size()) break;
                    groups << ordered.mid(at, c.toInt());
                    at += c.toInt();
                }
                if (at < ordered.size()) groups << ordered.mid(at);
            }
            for (qsizetype g = 0; g < groups.size(); ++g) {
                const int task = base + answered + static_cast<int>(g) + 1;
                const std::optional<qint64> link = task_links.contains(task)
                                                       ? std::optional<qint64>(task_links.value(task))
                                                       : std::nullopt;
                // Answers count from 1 within their group, since 0 marks the task frame itself.
                int n_var = 0;
                for (BookTarget f : groups[g]) {
                    set_walk(f, task, ++n_var, QStringLiteral("answer"), link);
                    out.frames << f;
                }
            }
            answered += expected;
        }
    }
    // Works per frame, so several answers of one unlinked task on a page produce the same text;
    // without_repeats then keeps the first of them.
    for (const BookTarget &f : out.frames)
        if (f.extra.value("role").toString() == QLatin1String("answer") && f.extra.value("task_link_id").isNull())
            out.warnings << QString::fromUtf8("Страница %1: не найдена исходная рамка задачи %2.")
                                .arg(f.page)
                                .arg(f.extra.value("task").toInt());
    out.warnings = without_repeats(out.warnings);
    return out;
}

namespace {

const QRegularExpression &line_lead() {
    static const QRegularExpression re("^(?:#{1,6}|\\[(?:H[0-6]|D[0-3])\\])[ \\t]+");
    return re;
}

// Returns the distinct task numbers in order of appearance. The marker goes first and the emphasis
// after it, so "[H2] **Задача № 12**" is reduced to "Задача № 12" and gives 12. A number repeated
// on the page counts once and does not make it look like a page with several tasks.
QList<int> task_headings(const QString &text) {
    static const QRegularExpression heading("^(?:задача|завдання|task|problem)\\s*[№.:]?\\s*(\\d+)\\b",
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression edges("^[*_\\s]+|[*_\\s]+$", QRegularExpression::UseUnicodePropertiesOption);
    QList<int> numbers;
    for (QString line : text.split(u'\n')) {
        line.remove(QLatin1Char('\r'));
        line.remove(line_lead());
        line.remove(edges);
        const auto m = heading.match(line);
        if (m.hasMatch() && !numbers.contains(m.captured(1).toInt())) numbers << m.captured(1).toInt();
    }
    return numbers;
}

// Tests only the start of the page text. Line breaks are folded into single spaces beforehand, so
// a two-word phrase split over two lines still matches.
bool other_text_kind(const QString &text) {
    static const QRegularExpression spaces("\\s+", QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kind("^(?:(?:#{1,6}|\\[(?:H[0-6]|D[0-3])\\])[ \\t]+)?"
                                         "(?:запись партии|партия|game|figure|фигура)",
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    QString visible = text;
    visible.replace(spaces, QStringLiteral(" "));
    return kind.match(visible.trimmed()).hasMatch();
}

} // namespace

// Walks the pages with three values carried between them: the last task number, the running
// variation and the current task frame. A page either starts a task, continues the current one, or
// is skipped with a warning.
CycleMapping map_inline_task_answers(const QJsonObject &scheme, int first, int last,
                                     const QMap<int, QList<BookTarget>> &frames, const QMap<int, QString> &page_texts) {
    validate(scheme);
    check_range(first, last);
    const QJsonObject spec = scheme.value("pages").toArray().first().toObject();
    const bool anchor_first = spec.value("task_anchor").toString() == QLatin1String("first");
    const bool continue_answers = scheme.value("continue_answers").toBool(true);
    CycleMapping out;
    int last_task = 0, variation = 0;
    std::optional<BookTarget> current;
    const auto warn = [&out](const char *text, int page) { out.warnings << QString::fromUtf8(text).arg(page); };
    for (int page = first; page <= last; ++page) {
        const QList<BookTarget> ordered = reading_order(frames.value(page));
        // A page without frames leaves the carried state alone, so answers can continue across it.
        if (ordered.isEmpty()) continue;
        const QString text = page_texts.value(page);
        const QList<int> headings = task_headings(text);
        if (headings.size() >= 2) {
            warn("Страница %1: несколько задач, проверьте макет вручную.", page);
            // Dropping the current task keeps later pages from attaching their answers to a task
            // before the break. last_task stays, so numbering can still go on from it.
            current.reset();
            continue;
        }
        if (headings.isEmpty() && other_text_kind(text)) {
            warn("Страница %1: другой тип текста, продолжение ответов остановлено.", page);
            current.reset();
            continue;
        }
        std::optional<BookTarget> candidate;
        if (anchor_first) {
            candidate = ordered.first();
        } else {
            // Without the "first" anchor, the task frame is accepted only when it stands alone in
            // the top row; two frames side by side leave no candidate.
            const QList<QList<BookTarget>> rows = visual_rows(frames.value(page));
            if (rows.first().size() == 1) candidate = rows.first().first();
        }
        bool starts = !headings.isEmpty() || page == first || !continue_answers;
        // Decides by layout when no heading does: a lone top frame set clearly to the right of the
        // leftmost other frame starts a task. A candidate spanning 200 to 300 has centre 250 and
        // width 100; a leftmost centre of 120 is 130 away, more than 50, so a task starts. A
        // leftmost centre of 220 means continuation.
        if (!starts && !anchor_first && candidate && ordered.size() > 1) {
            std::optional<double> leftmost;
            for (const BookTarget &f : ordered)
                if (f.link_id != candidate->link_id && (!leftmost || centre_x(f) < *leftmost)) leftmost = centre_x(f);
            const double width = edge(*candidate, 2) - edge(*candidate, 0);
            starts = leftmost && centre_x(*candidate) - *leftmost > width / 2;
        }
        QList<BookTarget> answers;
        if (starts) {
            if (!candidate) {
                warn("Страница %1: не найдена одна верхняя рамка задачи.", page);
                current.reset();
                continue;
            }
            // A heading's number wins and resets the count: after task 14, a heading 20 gives 20,
            // and the next page that starts without a heading gives 21.
            last_task = headings.isEmpty() ? last_task + 1 : headings.first();
            variation = 0;
            BookTarget task = *candidate;
            set_walk(task, last_task, 0, QStringLiteral("task"), task.link_id);
            task.extra.insert("structure_source", "mixed_layout");
            out.frames << task;
            current = task;
            for (const BookTarget &f : ordered)
                if (f.link_id != candidate->link_id) answers << f;
        } else if (continue_answers && current) {
            // variation is not reset here: if the previous page ended with answer 4, this one
            // begins with 5.
            answers = ordered;
        } else {
            // Reached when there is no task to continue, either after a reset or because the pages
            // before this one had no frames.
            warn("Страница %1: нет новой задачи; включите продолжение ответов или проверьте рамки.", page);
            continue;
        }
        for (BookTarget f : answers) {
            set_walk(f, last_task, ++variation, QStringLiteral("answer"), current->link_id);
            f.extra.insert("structure_source", "mixed_layout");
            out.frames << f;
        }
    }
    // A page adds at most one warning, and its text carries the page number, so no repeats can
    // arise here.
    return out;
}

} // namespace eklo::book::editor::page_cycle_scheme
