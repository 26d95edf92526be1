#include "eklo_book/editor/wud_text/task_answer_labels.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/series_pages.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eklo::book::editor::wud_text {

namespace {

struct Entry {
    int page = 0;
    QString title;
};

bool has_contents(Cursor &cursor, const std::optional<DatabaseConfig> &config) {
    return _viewer_table_exists(cursor, QStringLiteral("book_contents"), config) &&
           _viewer_table_exists(cursor, QStringLiteral("content_translations"), config);
}

QList<Entry> entries_up_to(Cursor &cursor, const std::optional<DatabaseConfig> &config, const LabelPage &page) {
    const QString contents = _dgr_table_name(config, QStringLiteral("book_contents"));
    const QString names = _dgr_table_name(config, QStringLiteral("content_translations"));
    const QString ph = _dgr_placeholder(config);
    cursor.execute(
        QStringLiteral(
            "SELECT c.num_page, (SELECT t.name FROM %2 t WHERE t.content_id = c.content_id AND t.language = %3 "
            "ORDER BY t.name LIMIT 1), (SELECT MIN(t.name) FROM %2 t WHERE t.content_id = c.content_id AND "
            "t.name IS NOT NULL AND t.name <> '') FROM %1 c WHERE c.book_id = %3 AND c.num_page <= %3 "
            "ORDER BY c.num_page DESC, c.level ASC, c.content_id DESC")
            .arg(contents, names, ph),
        {page.language, page.book_id, page.page_number});
    QList<Entry> out;
    for (const Row &row : cursor.fetchall()) {
        if (row[0].isNull()) continue;
        QString title = row[1].toString().trimmed();
        if (title.isEmpty()) title = row[2].toString().trimmed();
        out.append({row[0].toInt(), title});
    }
    return out;
}

bool series(const SectionRules &rules) { return rules.structured_start_page && rules.structured_page_cycle; }

QString answer_word(const QString &language) {
    if (language == QStringLiteral("ru")) return QStringLiteral("Ответ");
    if (language == QStringLiteral("en")) return QStringLiteral("Answer");
    return QStringLiteral("Відповідь");
}

QString plain_line(const QString &line) { return remove_marks(line).simplified(); }

QString strip_end(QString text, const QString &chars) {
    while (!text.isEmpty() && chars.contains(text.back())) text.chop(1);
    return text;
}

} // namespace

std::optional<int> task_section_start_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                           const LabelPage &page, const SectionRules &rules) {
    if (series(rules)) {
        const int start = *rules.structured_start_page, cycle = *rules.structured_page_cycle;
        if (page.page_number >= start && (page.page_number - start) % cycle == 0) return start;
        return std::nullopt;
    }
    if (!has_contents(cursor, config)) return std::nullopt;
    const QList<Entry> entries = entries_up_to(cursor, config, page);
    if (rules.simple_structure && page.page_number % 2 == 0) return std::nullopt;
    for (const Entry &entry : entries) {
        if (search(entry.title, ANSWER_SECTION_PATTERN, true)) return std::nullopt;
        if (search(entry.title, TASK_SECTION_PATTERN, true) || search(entry.title, LESSON_SECTION_PATTERN, true) ||
            rules.simple_structure)
            return entry.page;
    }
    return std::nullopt;
}

std::optional<int> answer_section_start_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                             const LabelPage &page, const SectionRules &rules) {
    if (series(rules)) {
        const int start = *rules.structured_start_page, cycle = *rules.structured_page_cycle;
        if (page.page_number >= start && (page.page_number - start) % cycle != 0) return start;
        return std::nullopt;
    }
    if (!has_contents(cursor, config)) return std::nullopt;
    const QList<Entry> entries = entries_up_to(cursor, config, page);
    for (const Entry &entry : entries)
        if (search(entry.title, ANSWER_SECTION_PATTERN, true)) return entry.page;
    if (rules.simple_structure && page.page_number % 2 == 0 && !entries.isEmpty()) return entries.front().page;
    return std::nullopt;
}

int count_section_diagrams_before_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                       int start_page, int page_number, bool same_parity_only,
                                       std::optional<int> page_cycle, std::optional<int> cycle_start_page) {
    if (page_number <= start_page) return 0;
    const QString ph = _dgr_placeholder(config);
    cursor.execute(QStringLiteral("SELECT p.page_number, COUNT(l.link_id) FROM %1 l JOIN %2 p ON p.page_id = l.page_id "
                                  "WHERE p.book_id = %3 AND p.page_number >= %3 AND p.page_number < %3 "
                                  "GROUP BY p.page_number")
                       .arg(_dgr_table_name(config, QStringLiteral("page_diagram_links")),
                            _dgr_table_name(config, QStringLiteral("book_pages")), ph),
                   {book_id, start_page, page_number});
    int total = 0;
    for (const Row &row : cursor.fetchall()) {
        const int number = row[0].toInt();
        if (page_cycle && cycle_start_page) {
            if ((number - *cycle_start_page) % *page_cycle != 0) continue;
        } else if (same_parity_only && (number % 2) != (page_number % 2)) continue;
        total += row[1].toInt();
    }
    return total;
}

std::pair<QString, int> build_task_diagram_labels(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                  const LabelPage &page, const SectionRules &rules,
                                                  const QList<int> &printed_task_numbers) {
    const int links = page_diagram_link_count(cursor, config, page.page_id);
    if (links <= 0) return {QString(), 0};
    QStringList tokens;
    if (series(rules) && printed_task_numbers.size() == links) {
        for (int i = 0; i < links; ++i)
            tokens << QStringLiteral("@DIAGRAM%1:Задача %2@").arg(i + 1).arg(printed_task_numbers[i]);
        return {tokens.join(u'\n'), links};
    }
    const std::optional<int> start = task_section_start_page(cursor, config, page, rules);
    if (!start) return {QString(), 0};
    const int first = count_section_diagrams_before_page(cursor, config, page.book_id, *start, page.page_number,
                                                         rules.simple_structure, rules.structured_page_cycle,
                                                         rules.structured_start_page) +
                      1;
    for (int i = 0; i < links; ++i) tokens << QStringLiteral("@DIAGRAM%1:Задача %2@").arg(i + 1).arg(first + i);
    return {tokens.join(u'\n'), links};
}

std::pair<QString, int> insert_answer_diagram_labels(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                     const LabelPage &page, const QString &content,
                                                     const SectionRules &rules) {
    const int links = page_diagram_link_count(cursor, config, page.page_id);
    if (links <= 0 || content.isEmpty()) return {content, 0};
    if (!answer_section_start_page(cursor, config, page, rules)) return {content, 0};
    if (series(rules)) return insert_series_answer_diagram_links(content, links, page.language);
    QString text = content;
    text.remove(
        rx(QStringLiteral("(?m)^\\s*###\\s+@DIAGRAM\\d+:(?:Відповідь|Ответ|Answer)\\s+\\d{1,3}(?:-[ab])?@\\s*\\n?"),
           true));
    QSet<int> taken;
    for (auto it = rx(QStringLiteral("@DIAGRAM(\\d+):[^@]*@"), true).globalMatch(text); it.hasNext();)
        taken.insert(it.next().captured(1).toInt());
    const QRegularExpression &answer = rx(QStringLiteral("^\\*\\*(\\d{1,3})(?:-([ab]))?\\*\\*\\s*:?(?:\\s|$)"), true);
    const QRegularExpression &colon = rx(
        QStringLiteral("^(\\s*(?:\\*\\*)?\\d{1,3}(?:-[ab])?(?:\\*\\*)?)(?!\\s*:)(?=\\s|$)"));
    QStringList out;
    int next = 1, inserted = 0;
    std::optional<std::pair<int, QString>> previous;
    const QString word = answer_word(page.language);
    for (QString line : text.split(u'\n')) {
        const auto m = answer.match(line.trimmed());
        if (m.hasMatch()) {
            const int number = m.captured(1).toInt();
            const QString suffix = m.captured(2).toLower();
            const bool heading = !previous || number == previous->first + 1 ||
                                 (number == previous->first && previous->second == QStringLiteral("a") &&
                                  suffix == QStringLiteral("b"));
            if (heading) {
                if (next >= 1 && next <= links && !taken.contains(next)) {
                    const QString label = suffix.isEmpty() ? QString::number(number)
                                                           : QStringLiteral("%1-%2").arg(number).arg(suffix);
                    out << QStringLiteral("### @DIAGRAM%1:%2 %3@").arg(next).arg(word, label);
                    ++inserted;
                }
                ++next;
                previous = std::make_pair(number, suffix);
                if (const auto c = colon.match(line); c.hasMatch())
                    line = line.left(c.capturedEnd(1)) + u':' + line.mid(c.capturedEnd(1));
            }
        }
        out << line;
    }
    QString joined = out.join(u'\n');
    while (!joined.isEmpty() && joined.back().isSpace()) joined.chop(1);
    joined += u'\n';
    joined.replace(rx(QStringLiteral("(###\\s+@DIAGRAM\\d+:[^@]+@\\n)[ \\t]*\\n+")), QStringLiteral("\\1"));
    return {joined, inserted};
}

bool is_task_page_without_prose(const QString &content, const QStringList &section_headings) {
    QStringList headings;
    for (const QString &h : section_headings)
        headings << diagram_profiles::case_fold(strip_end(plain_line(h), QStringLiteral(".:;")).trimmed());
    for (const QString &raw : content.split(u'\n')) {
        const QString line = strip_end(plain_line(raw), QStringLiteral(".:;")).trimmed();
        if (line.isEmpty()) continue;
        const QString folded = diagram_profiles::case_fold(line);
        if (search(line,
                   QStringLiteral(
                       "^(?:урок\\w*|lesson\\w*|глава\\w*|chapter\\w*|задач\\w*|вправ\\w*|problem|exercise|task)\\b"),
                   true))
            continue;
        if (headings.contains(folded)) continue;
        if (line.size() >= 8 &&
            std::any_of(headings.begin(), headings.end(), [&](const QString &h) { return h.contains(folded); }))
            continue;
        if (full_match(line, QStringLiteral("\\d{1,3}"))) continue;
        if (full_match(line, QStringLiteral("[a-zа-яіїєґ](?:\\s*[,;/\\- ]\\s*[a-zа-яіїєґ])*"), true)) continue;
        if (line.startsWith(QStringLiteral("@DIAGRAM"))) continue;
        return false;
    }
    return true;
}

QStringList task_section_heading_titles(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                        int section_start_page) {
    if (!has_contents(cursor, config)) return {};
    const QString ph = _dgr_placeholder(config);
    cursor.execute(QStringLiteral("SELECT DISTINCT t.name FROM %1 c JOIN %2 t ON t.content_id = c.content_id "
                                  "WHERE c.book_id = %3 AND c.num_page = %3 ORDER BY t.name")
                       .arg(_dgr_table_name(config, QStringLiteral("book_contents")),
                            _dgr_table_name(config, QStringLiteral("content_translations")), ph),
                   {book_id, section_start_page});
    QStringList out;
    for (const Row &row : cursor.fetchall())
        if (const QString name = row[0].toString().trimmed(); !name.isEmpty()) out << name;
    return out;
}

QString insert_task_condition_before_diagram_links(const QString &content, const QString &condition) {
    const auto m = rx(QStringLiteral("(?m)^@DIAGRAM\\d+:[^@]*@"), true).match(content);
    const auto rstrip = [](QString t) {
        while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
        return t;
    };
    if (m.hasMatch()) {
        QString rest = content.mid(m.capturedStart());
        rest = rstrip(rest);
        return rstrip(content.left(m.capturedStart())) + QStringLiteral("\n\n") + condition + QStringLiteral("\n\n") +
               rest + u'\n';
    }
    return rstrip(content) + QStringLiteral("\n\n") + condition + u'\n';
}

QMap<int, QRectF> diagram_grid_cell_regions(const QList<GridBox> &boxes, double page_width, double page_height) {
    QList<double> lefts;
    for (const GridBox &b : boxes) lefts << b.box.left();
    const QList<double> columns = cluster_axis_values(lefts);
    const auto column_of = [&](double x) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < columns.size(); ++i)
            if (std::abs(columns[i] - x) < std::abs(columns[best] - x)) best = i;
        return best;
    };
    QList<double> max_right(columns.size(), std::numeric_limits<double>::lowest());
    QList<double> min_left(columns.size(), std::numeric_limits<double>::max());
    QList<bool> has(columns.size(), false);
    for (const GridBox &b : boxes) {
        const qsizetype c = column_of(b.box.left());
        max_right[c] = std::max(max_right[c], b.box.right());
        min_left[c] = std::min(min_left[c], b.box.left());
        has[c] = true;
    }
    QMap<int, QRectF> out;
    for (const GridBox &b : boxes) {
        const qsizetype c = column_of(b.box.left());
        const double left = c == 0 ? 0.0 : (has[c - 1] ? (max_right[c - 1] + min_left[c]) / 2.0 : min_left[c]);
        double right = page_width;
        if (c + 1 < columns.size() && has[c + 1]) right = (max_right[c] + min_left[c + 1]) / 2.0;
        double bottom = page_height;
        std::optional<double> nearest;
        for (const GridBox &o : boxes)
            if (column_of(o.box.left()) == c && o.box.top() > b.box.top() + 5.0)
                nearest = nearest ? std::min(*nearest, o.box.top()) : o.box.top();
        if (nearest) bottom = std::max(b.box.bottom(), *nearest - 6.0);
        out.insert(b.position, QRectF(QPointF(left, b.box.bottom()), QPointF(right, bottom)));
    }
    return out;
}

std::optional<QMap<int, QString>> extract_diagram_grid_cell_texts(const PdfPageDict &page,
                                                                  const QList<GridBox> &boxes) {
    if (boxes.isEmpty()) return std::nullopt;
    struct Line {
        QString text;
        double x, y;
    };
    QList<Line> lines;
    for (const PdfTextBlock &block : page.blocks)
        for (const PdfTextLine &line : block.lines) {
            QString text;
            for (const PdfTextSpan &span : line.spans) text += span.text;
            if (text.trimmed().isEmpty()) continue;
            lines.append({repair_pdf_text_encoding(text), line.bbox.left(), line.bbox.top()});
        }
    const QMap<int, QRectF> regions = diagram_grid_cell_regions(boxes, page.width, page.height);
    if (regions.isEmpty()) return std::nullopt;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    QMap<int, QString> out;
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
        const QRectF &r = it.value();
        QStringList texts;
        for (const Line &line : lines)
            if (line.x >= r.left() - 4.0 && line.x < r.right() + 4.0 && line.y >= r.top() - 2.0 && line.y < r.bottom())
                texts << line.text;
        out.insert(it.key(), join_wrapped_pdf_lines(texts));
    }
    return out;
}

std::optional<QString> build_simple_structure_answer_content(Cursor &cursor,
                                                             const std::optional<DatabaseConfig> &config,
                                                             const LabelPage &page,
                                                             const std::optional<PdfPageDict> &pdf) {
    const int links = page_diagram_link_count(cursor, config, page.page_id);
    if (links <= 0) return std::nullopt;
    SectionRules rules;
    rules.simple_structure = true;
    const std::optional<int> start = answer_section_start_page(cursor, config, page, rules);
    if (!start) return std::nullopt;
    const QList<GridBox> boxes = diagram_grid_boxes_for_page(cursor, config, page.page_id);
    if (boxes.size() < links || !pdf) return std::nullopt;
    const auto texts = extract_diagram_grid_cell_texts(*pdf, boxes);
    if (!texts || texts->isEmpty()) return std::nullopt;
    const int first = count_section_diagrams_before_page(cursor, config, page.book_id, *start, page.page_number, true) +
                      1;
    QStringList paragraphs;
    for (int position = 1; position <= links; ++position) {
        const QString text = texts->value(position).trimmed();
        if (text.isEmpty()) return std::nullopt;
        paragraphs << QStringLiteral("**%1**: %2").arg(first + position - 1).arg(text);
    }
    return paragraphs.join(QStringLiteral("\n\n")) + u'\n';
}

} // namespace eklo::book::editor::wud_text
