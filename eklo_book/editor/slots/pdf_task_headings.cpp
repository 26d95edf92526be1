/*
 * Finds task numbers in the text lines of PDF pages and gives them to book records by vertical
 * position. Matching lines become headings, pairs of top edge and number sorted by top, from which
 * heading_above picks the one a record belongs to. One entry point uses titles on the record's own
 * page and overwrites its task fields; the other also carries the last heading forward, so frames
 * on later pages still get a number in "heading_task". Values whose source is marked "manual" are
 * kept.
 */
#include "eklo_book/editor/slots/structured_task_links.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::book::editor::structured_task_links {

namespace {

constexpr auto ANY_CASE = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
constexpr int ITALIC = 2;

// The number must end the line, apart from blanks, dots, colons, stars and underscores: "Задача №
// 12." gives 12, while a sentence such as "Задача 12 решена" gives nothing.
const QRegularExpression &task_line() {
    static const QRegularExpression re("^\\s*[*_#]*\\s*(?:задача|ответ на задачу|ответ к задаче|решение задачи|problem|"
                                       "task)[ \\t\\x{00A0}]*№?[ \\t\\x{00A0}]*(\\d+)[ \\t.:*_]*$",
                                       ANY_CASE);
    return re;
}

// Looser than task_line: after a blank, dot or colon up to 40 more characters may follow, so
// "Задача 5. Ход чёрных" gives 5. "Задача 5a" and long sentences do not match.
const QRegularExpression &task_title() {
    static const QRegularExpression re("^\\s*[*_#]*\\s*(?:задача|завдання|problem|task)[ \\t\\x{00A0}]*№?"
                                       "[ \\t\\x{00A0}]*(\\d+)(?:[ \\t\\x{00A0}.:].{0,40})?$",
                                       ANY_CASE);
    return re;
}

} // namespace

std::optional<int> task_line_number(const QString &text) {
    const auto m = task_line().match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

namespace {

struct Line {
    QString text;
    QRectF bbox;
    QList<const PdfTextSpan *> spans; // the non-blank ones
};

// The spans point into `page`, which must outlive the result. Blank spans are dropped from the
// text too, so "Задача", " ", "12" becomes "Задача12"; the patterns still match because blanks
// before the number are optional.
QList<Line> lines_of(const PdfPageDict &page) {
    QList<Line> out;
    for (const PdfTextBlock &block : page.blocks)
        for (const PdfTextLine &line : block.lines) {
            Line l{QString(), line.bbox, {}};
            for (const PdfTextSpan &span : line.spans)
                if (!span.text.trimmed().isEmpty()) {
                    l.text += span.text;
                    l.spans << &span;
                }
            l.text = l.text.trimmed();
            out << l;
        }
    return out;
}

bool italic(const PdfTextSpan *span) { return span->flags & ITALIC; }

using Heading = std::pair<double, int>;

void sort_headings(QList<Heading> &headings) { std::sort(headings.begin(), headings.end()); }

// The last heading whose top lies at most 2 points below `top`.
std::optional<int> heading_above(const QList<Heading> &headings, double top) {
    // Needs ascending tops, since the last match wins. With headings at 100 and 300, a top of 299
    // gets the second (300 <= 301), and a top of 90 gets none.
    std::optional<int> found;
    for (const Heading &h : headings)
        if (h.first <= top + 2) found = h.second;
    return found;
}

bool manual(const BookTarget &r, const char *key) {
    return r.extra.value(QLatin1String(key)).toString() == QLatin1String("manual");
}

QRectF rect_of(const BookTarget &r) {
    return QRectF(QPointF(r.box[0].value_or(0), r.box[1].value_or(0)),
                  QPointF(r.box[2].value_or(0), r.box[3].value_or(0)));
}

} // namespace

QList<Heading> pdf_task_headings(const PdfPageDict &page, bool italic_only, const QList<QRectF> &frames) {
    QList<Heading> out;
    for (const Line &line : lines_of(page)) {
        const auto m = task_line().match(line.text);
        if (!m.hasMatch()) continue;
        if (italic_only && (line.spans.isEmpty() || !std::all_of(line.spans.begin(), line.spans.end(), italic)))
            continue;
        const double centre = line.bbox.center().x(), top = line.bbox.top();
        // A matching line beside, inside or just below a frame is that frame's caption, not a
        // heading. For a frame from 100 to 200, tops from 98 to 230 are dropped if the line's
        // centre is within 8 points of its width.
        const bool caption = std::any_of(frames.begin(), frames.end(), [&](const QRectF &f) {
            return centre >= f.left() - 8 && centre <= f.right() + 8 && top >= f.top() - 2 && top <= f.bottom() + 30;
        });
        if (!caption) out.append({top, m.captured(1).toInt()});
    }
    sort_headings(out);
    return out;
}

int assign_tasks_by_pdf_headings(QList<BookTarget> &records, const QMap<int, PdfPageDict> &pages, bool italic_only) {
    int assigned = 0;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QList<Heading> titles;
        for (const Line &line : lines_of(it.value())) {
            const auto m = task_title().match(line.text);
            // Here the first span alone decides about italics, so a title may go on in another
            // style; pdf_task_headings wants the whole line italic.
            if (!m.hasMatch() || (italic_only && (line.spans.isEmpty() || !italic(line.spans.first())))) continue;
            titles.append({line.bbox.top(), m.captured(1).toInt()});
        }
        sort_headings(titles);
        for (BookTarget &r : records) {
            if (r.page != it.key() || manual(r, "structure_source") || manual(r, "profile_source")) continue;
            const std::optional<int> task = heading_above(titles, r.box[1].value_or(0));
            // No carry-over here: a record above the first title of its page keeps its fields.
            if (!task) continue;
            r.extra.insert("task", *task);
            r.extra.insert("n_var", 0);
            r.extra.insert("role", "task");
            r.extra.insert("profile_type_id", "task");
            r.extra.insert("profile_number", QString::number(*task));
            r.extra.insert("profile_source", "pdf_heading");
            ++assigned;
        }
    }
    return assigned;
}

QStringList assign_answers_by_pdf_headings(QList<BookTarget> &records, const PageFor &page_for, bool italic_only,
                                           int look_back) {
    // Sorted by page, which the carrying of `current` below relies on. The pointers go into
    // `records`, so the list must not grow or shrink meanwhile.
    QMap<int, QList<BookTarget *>> by_page;
    for (BookTarget &r : records) by_page[r.page] << &r;
    QStringList issues;
    if (by_page.isEmpty()) return issues;
    std::optional<int> current;
    // Looks for the task already running before the first record page. With first page 20 and
    // look_back 3 it tries 19, 18 and 17, and stops at the nearest page with a heading.
    for (int page = by_page.firstKey() - 1; page >= 1 && page >= by_page.firstKey() - look_back; --page) {
        const std::optional<PdfPageDict> pdf = page_for(page);
        if (!pdf) continue;
        const QList<Heading> headings = pdf_task_headings(*pdf, italic_only);
        if (!headings.isEmpty()) {
            current = headings.last().second;
            break;
        }
    }
    for (auto it = by_page.begin(); it != by_page.end(); ++it) {
        QList<BookTarget *> &frames = it.value();
        QList<QRectF> rects;
        for (const BookTarget *f : frames) rects << rect_of(*f);
        const std::optional<PdfPageDict> pdf = page_for(it.key());
        const QList<Heading> headings = pdf ? pdf_task_headings(*pdf, italic_only, rects) : QList<Heading>();
        // Top to bottom, then left to right, so the issues come out in reading order.
        std::stable_sort(frames.begin(), frames.end(), [](const BookTarget *a, const BookTarget *b) {
            return std::pair(a->box[1].value_or(0), a->box[0].value_or(0)) <
                   std::pair(b->box[1].value_or(0), b->box[0].value_or(0));
        });
        for (BookTarget *f : frames) {
            std::optional<int> task = heading_above(headings, f->box[1].value_or(0));
            // A frame above the page's first heading continues the task of an earlier page.
            if (!task) task = current;
            if (!task) {
                issues << QString::fromUtf8("Страница %1: над рамкой %2 нет заголовка задачи.")
                              .arg(it.key())
                              .arg(f->position);
                continue;
            }
            if (!manual(*f, "structure_source")) f->extra.insert("heading_task", *task);
        }
        // Updated after the frames, or those above the first heading would get this page's last
        // task. A page without headings leaves the carried task as it is.
        if (!headings.isEmpty()) current = headings.last().second;
    }
    return issues;
}

} // namespace eklo::book::editor::structured_task_links
