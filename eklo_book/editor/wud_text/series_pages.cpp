/*
 * Turns the text of task, answer and game pages into markup, and tells whether a page's text seems
 * to have come out in the wrong order. Task and answer text is cut at the headings that
 * TASK_HEADING matches. On task pages, link tokens passed in by the caller replace the headings
 * that carry the same number. On answer pages, old tokens first go back to plain labels, then
 * captions are paired with their explanations task by task, and only then are the boards numbered
 * in reading order. The functions share the pattern constants and keep no state between calls.
 */
#include "eklo_book/editor/wud_text/series_pages.h"

#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/text_regex.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::wud_text {

namespace {

// The heading must fill its line: "Problem 12" matches, "Problem 12." does not. Since \s also
// matches line breaks, a match can take in blank lines around the heading, so its start may lie
// before the visible text and the captured string needs trimming.
const QString TASK_HEADING = QStringLiteral(
    "(?mi)^\\s*(?:\\*{1,3})?(?:задача|завдання|problem|task)\\s+(?<number>\\d{1,3})(?:\\*{1,3})?\\s*$");
// Must stay above the two caption patterns: namespace-scope strings in one source file are
// initialised from top to bottom, and both are built from this one.
const QString DIAGRAM_WORD = QStringLiteral("(?:діа(?:грама)?|диа(?:грамма)?|dia(?:gram)?)");
// Anchored at the start, so captions can be peeled off a line one after another. Leaving asterisks
// and line breaks out of the inner text stops a match from running on into the next caption on the
// same line.
const QString LEADING_CAPTION = QStringLiteral("\\A\\s*(?<caption>\\*{1,3}[^*\\n]*") + DIAGRAM_WORD +
                                QStringLiteral("\\s*\\.?\\s*\\d{1,3}[^*\\n]*\\*{1,3})");
// Unlike the leading form, this one accepts a line only if nothing but the caption stands on it,
// so a diagram mentioned inside an explanation is not taken for a caption.
const QString CAPTION_LINE = QStringLiteral("^\\s*\\*{1,3}[^*\\n]*") + DIAGRAM_WORD +
                             QStringLiteral("\\s*\\.?\\s*\\d{1,3}[^*\\n]*\\*{1,3}\\s*$");

// Undoes earlier linking so that boards can be numbered afresh: "@DIAGRAM4:Dia. 2@" becomes "Dia.
// 2". Text without tokens comes back as it was.
QString labels_for_tokens(const QString &text) {
    QString out = text;
    out.replace(rx(QStringLiteral("@DIAGRAM\\d+:([^@]*)@"), true), QStringLiteral("\\1"));
    return out;
}

// A caption without a number gets 10000, above the three digits the pattern can read, so it sorts
// after the numbered ones.
int caption_number(const QString &caption) {
    const auto m = rx(DIAGRAM_WORD + QStringLiteral("\\s*\\.?\\s*(\\d{1,3})"), true).match(caption);
    return m.hasMatch() ? m.captured(1).toInt() : 10000;
}

QString rstrip(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

struct Section {
    QString heading;
    QString body;
};

// Text before the first task heading, then (heading line, text up to the next heading).
std::pair<QString, QList<Section>> task_sections(const QString &text) {
    // The sections hold copies of the text, not positions, so callers may edit a body without
    // disturbing the others. Without a heading the whole text is the front part and the list is
    // empty, which callers use as the sign that there is nothing to pair.
    QList<Section> sections;
    QList<QRegularExpressionMatch> headings;
    for (auto it = rx(TASK_HEADING, true).globalMatch(text); it.hasNext();) headings << it.next();
    if (headings.isEmpty()) return {text, {}};
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const qsizetype end = i + 1 < headings.size() ? headings[i + 1].capturedStart() : text.size();
        sections.append({headings[i].captured().trimmed(),
                         text.mid(headings[i].capturedEnd(), end - headings[i].capturedEnd()).trimmed()});
    }
    return {text.left(headings.front().capturedStart()), sections};
}

// Languages other than "uk" and "en" fall through to Russian, here and in move_captions.
QString fallback_caption(const QString &language) {
    if (language == QStringLiteral("uk")) return QStringLiteral("Діаграма");
    if (language == QStringLiteral("en")) return QStringLiteral("Diagram");
    return QStringLiteral("Диаграмма");
}

// The order matters to the caller: black's caption comes first, white's second.
std::pair<QString, QString> move_captions(const QString &language) {
    if (language == QStringLiteral("uk")) return {QStringLiteral("Хід чорних."), QStringLiteral("Хід білих.")};
    if (language == QStringLiteral("en")) return {QStringLiteral("Black to play."), QStringLiteral("White to play.")};
    return {QStringLiteral("Ход черных."), QStringLiteral("Ход белых.")};
}

} // namespace

// A range counts only when both of its ends are set, and both end pages belong to it. The task
// range is tested first, so a page lying in both ranges is treated as a task page.
SeriesPart series_main_text_part(int page, const std::optional<SeriesRanges> &s) {
    if (!s) return SeriesPart::None;
    if (s->problems_start && s->problems_end && s->problems_start <= page && page <= s->problems_end)
        return SeriesPart::TasksAndAnswers;
    if (s->games_start && s->games_end && s->games_start <= page && page <= s->games_end) return SeriesPart::Games;
    return SeriesPart::None;
}

// Puts the figure title on a level-3 heading line and moves text that followed it to the next
// line: "**Figure 12 (1-50)** White attacks" becomes "### Figure 12 (1-50)" with "White attacks"
// below. Hash signs already there are matched and replaced, so a second run does not stack them. A
// title followed directly by a comma does not match and stays as it is.
QString normalize_series_figure_headings(const QString &content) {
    const QRegularExpression &figure = rx(
        QStringLiteral(
            "(?mi)^[ \\t]*(?:#{1,6}[ \\t]+)?\\*{0,3}(?<title>(?:Фигура|Figure|Figura)\\s*\\.?\\s*\\d{1,3}(?:\\s*\\([^"
            "\\n)]*\\))?)\\*{0,3}(?<body>[ \\t]+.*)?$"),
        true);
    // The result is pieced together by hand because the line break is wanted only when the trimmed
    // body is not empty, which a plain replacement string cannot express.
    QString out;
    qsizetype at = 0;
    for (auto it = figure.globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        out += content.mid(at, m.capturedStart() - at) + QStringLiteral("### ") + m.captured(QStringLiteral("title"));
        if (const QString body = m.captured(QStringLiteral("body")).trimmed(); !body.isEmpty()) out += u'\n' + body;
        at = m.capturedEnd();
    }
    return out + content.mid(at);
}

// Two task headings with nothing between them, or two black-move marks in a row, mean that the
// columns of cards were read across one another. Collapsing the white space first lets one pattern
// see neighbours on separate lines: "Problem 3" above "Problem 4" becomes "Problem 3 Problem 4"
// and matches.
bool series_task_content_is_interleaved(const QString &content) {
    const QString text = content.simplified();
    return search(
               text,
               QStringLiteral("(?:Задача|Завдання|Problem|Task)\\s+\\d+\\s+(?:Задача|Завдання|Problem|Task)\\s+\\d+"),
               true) ||
           search(text, QStringLiteral("(?:\\*?Ход\\s*\\*?\\s*●\\s*){2,}"), true);
}

// Counts only captions that have a full stop after the number and text after that: "*Dia. 3.
// Correct*" counts, "*Dia. 3*" does not.
int series_answer_caption_count(const QString &content) {
    int count = 0;
    for (auto it = rx(QStringLiteral("\\*{1,3}\\s*") + DIAGRAM_WORD +
                          QStringLiteral("\\s*\\.?\\s*\\d{1,3}\\s*\\.\\s*[^*\\n]+\\*{1,3}"),
                      true)
                       .globalMatch(content);
         it.hasNext(); it.next())
        ++count;
    return count;
}

// Looks for a task whose explanation begins in the middle of a sentence. For the body "*Диа. 1*"
// followed by ", и белые", taking out the caption leaves a leading comma, so the answer is true.
// Tokens become labels first because the caption pattern does not know the token form. One such
// task is enough, and an empty body does not count.
bool series_answer_content_is_scrambled(const QString &content) {
    const auto [front, sections] = task_sections(labels_for_tokens(content));
    Q_UNUSED(front);
    const QRegularExpression &caption_run = rx(QStringLiteral("(?:\\s*\\*{1,3}[^*\\n]*") + DIAGRAM_WORD +
                                                   QStringLiteral("\\s*\\.?\\s*\\d{1,3}[^*\\n]*\\*{1,3})+"),
                                               true);
    for (const Section &section : sections) {
        QString body = section.body;
        // Only the first unbroken run of captions is taken out; later captions cannot affect how
        // the explanation begins.
        if (const auto m = caption_run.match(body); m.hasMatch()) body.remove(m.capturedStart(), m.capturedLength());
        body = body.trimmed();
        if (search(body, QStringLiteral("^(?:[а-яёіїєґ]|[,;:.!?])"))) return true;
    }
    return false;
}

// Replaces each task heading with its diagram token and names the side to move in the label. With
// language "ru", the token "@DIAGRAM2:Задача 5.@" and a black mark under task 5 give
// "@DIAGRAM2:Задача 5. Ход черных.@". Tokens that find no heading are kept, unchanged, at the end
// of the text.
QString insert_series_task_diagram_links(const QString &content, const QString &task_links, const QString &language) {
    QList<QRegularExpressionMatch> headings;
    for (auto it = rx(TASK_HEADING, true).globalMatch(content); it.hasNext();) headings << it.next();
    QMap<int, bool> white;
    const QRegularExpression &turn = rx(QStringLiteral("\\*?Ход\\s*\\*?\\s*(?<stone>[●○])"), true);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const qsizetype end = i + 1 < headings.size() ? headings[i + 1].capturedStart() : content.size();
        const auto m = turn.match(content.mid(headings[i].capturedEnd(), end - headings[i].capturedEnd()));
        const int number = headings[i].captured(QStringLiteral("number")).toInt();
        // For a repeated task number the first mark found wins. A task without a mark has no
        // entry, and the lookup further down then gives black.
        if (!white.contains(number) && m.hasMatch()) white.insert(number, m.captured(QStringLiteral("stone")) == u"○");
    }
    // The heading positions above belong to content, so the marks are removed from a copy. Only
    // marks that begin a line go; the trailing white space goes with them, which closes the gap
    // they would leave.
    QString text = content;
    text.remove(rx(QStringLiteral("(?mi)^\\s*\\*?Ход\\s*\\*?\\s*[●○]\\s*"), true));
    const auto [black_caption, white_caption] = move_captions(language);
    QStringList unmatched;
    for (auto it = rx(QStringLiteral("@DIAGRAM(?<index>\\d+):(?<label>[^@]+)@"), true).globalMatch(task_links);
         it.hasNext();) {
        const auto token = it.next();
        // Final full stops are cut because the template adds its own before the move caption.
        QString label = token.captured(QStringLiteral("label")).trimmed();
        while (label.endsWith(u'.')) label.chop(1);
        const auto number_match = rx(QStringLiteral("\\d{1,3}")).match(label);
        if (!number_match.hasMatch()) {
            unmatched << token.captured();
            continue;
        }
        const int number = number_match.captured().toInt();
        // All three values go into one arg call, so a percent sign with a digit inside the label
        // is not taken for another placeholder.
        const QString linked = QStringLiteral("@DIAGRAM%1:%2. %3@")
                                   .arg(token.captured(QStringLiteral("index")), label,
                                        white.value(number, false) ? white_caption : black_caption);
        bool placed = false;
        // The headings are searched again for each token because every replacement shifts the text
        // after it. A replaced heading now begins with "@DIAGRAM" and no longer matches, so a
        // second token with the same number goes to the next such heading or to the unmatched
        // list.
        for (auto h = rx(TASK_HEADING, true).globalMatch(text); h.hasNext();) {
            const auto heading = h.next();
            if (heading.captured(QStringLiteral("number")).toInt() != number) continue;
            text.replace(heading.capturedStart(), heading.capturedLength(), linked);
            placed = true;
            break;
        }
        if (!placed) unmatched << token.captured();
    }
    text = rstrip(text);
    if (!unmatched.isEmpty())
        text = (text.isEmpty() ? QString() : text + QStringLiteral("\n\n")) + unmatched.join(u'\n');
    return text + u'\n';
}

// Cuts the joined explanation into one piece per caption, or returns the paragraphs untouched if a
// single cut cannot be found. Each caption after the first must be mentioned in the text, in
// order, and the piece starts with the sentence that mentions it. With numbers 1 and 2, "Black
// wins. Dia. 2 fails." has its reference at 12 and the last sentence end before it also at 12,
// giving "Black wins." and "Dia. 2 fails.".
QStringList split_series_answer_explanations(const QStringList &paragraphs, const QList<int> &caption_numbers) {
    if (caption_numbers.size() <= 1) return paragraphs;
    QStringList parts;
    for (const QString &p : paragraphs)
        if (!p.trimmed().isEmpty()) parts << p;
    const QString body = parts.join(u'\n');
    if (body.isEmpty()) return {};
    QList<qsizetype> boundaries;
    qsizetype search_from = 0, previous_boundary = 0;
    for (qsizetype i = 1; i < caption_numbers.size(); ++i) {
        // The closing word boundary keeps a search for diagram 1 from stopping at diagram 12.
        // Searching on from the previous reference keeps the references in caption order.
        const auto reference = rx(QStringLiteral("(?i)\\b") + DIAGRAM_WORD + QStringLiteral("\\s*\\.?\\s*") +
                                  QString::number(caption_numbers[i]) + QStringLiteral("\\b"))
                                   .match(body, search_from);
        if (!reference.hasMatch()) return paragraphs;
        qsizetype boundary = search_from;
        const QString window = body.mid(previous_boundary, reference.capturedStart() - previous_boundary);
        // The loop runs to the last sentence end or line break in the window, so the cut falls as
        // close before the reference as possible. Match positions are relative to the window,
        // hence the added previous_boundary.
        for (auto it = rx(QStringLiteral("(?:[.!?…][\"'»)]*|\\n)\\s*")).globalMatch(window); it.hasNext();)
            boundary = previous_boundary + it.next().capturedEnd();
        // A cut that does not move forward would produce an empty piece, so the split is given up.
        if (boundary <= previous_boundary) return paragraphs;
        boundaries << boundary;
        previous_boundary = boundary;
        search_from = reference.capturedEnd();
    }
    QStringList out;
    qsizetype at = 0;
    for (const qsizetype b : boundaries) {
        out << body.mid(at, b - at).trimmed();
        at = b;
    }
    out << body.mid(at).trimmed();
    if (std::any_of(out.begin(), out.end(), [](const QString &e) { return e.isEmpty(); })) return paragraphs;
    return out;
}

// Rebuilds each task as its heading followed by pairs of caption and explanation, whatever order
// the lines came in. Without task headings the content is returned as it is. The blank lines of a
// section are dropped and set again between the pairs.
QString interleave_series_answer_captions(const QString &content) {
    const auto [front, sections] = task_sections(content);
    if (sections.isEmpty()) return content;
    QStringList blocks;
    if (!rstrip(front).isEmpty()) blocks << rstrip(front);
    const QRegularExpression &leading = rx(LEADING_CAPTION, true);
    for (const Section &section : sections) {
        QStringList captions, paragraphs;
        for (const QString &raw : section.body.split(u'\n')) {
            QString line = raw;
            if (line.trimmed().isEmpty()) continue;
            // One line may carry several captions. Each match uses up at least a whole caption, so
            // the line gets shorter every time and the loop ends.
            for (;;) {
                const auto m = leading.match(line);
                if (!m.hasMatch()) break;
                captions << m.captured(QStringLiteral("caption")).trimmed();
                line = line.mid(m.capturedEnd());
            }
            line = line.trimmed();
            if (!line.isEmpty()) {
                line.replace(rx(QStringLiteral("(@GOMARK:[A-Z_]+@)\\s+([,;:.!?])")), QStringLiteral("\\1\\2"));
                paragraphs << line;
            }
        }
        // Captions are put in number order so that they line up with explanations that mention the
        // diagrams in that order. The stable sort keeps captions with equal numbers as they were
        // read.
        std::stable_sort(captions.begin(), captions.end(),
                         [](const QString &a, const QString &b) { return caption_number(a) < caption_number(b); });
        QList<int> numbers;
        for (const QString &c : captions) numbers << caption_number(c);
        const QStringList explanations = split_series_answer_explanations(paragraphs, numbers);
        // The split is used only when it gives one piece per caption. Otherwise the lines are
        // paired by position, and surplus captions or paragraphs follow unpaired, so no text is
        // lost.
        if (explanations.size() == captions.size() && !captions.isEmpty()) paragraphs = explanations;
        QStringList parts;
        const qsizetype pairs = std::min(captions.size(), paragraphs.size());
        for (qsizetype i = 0; i < pairs; ++i) parts << captions[i] + u'\n' + paragraphs[i];
        for (qsizetype i = pairs; i < captions.size(); ++i) parts << captions[i];
        for (qsizetype i = pairs; i < paragraphs.size(); ++i) parts << paragraphs[i];
        QString block = section.heading;
        if (!parts.isEmpty()) block += u'\n' + parts.join(QStringLiteral("\n\n"));
        blocks << block;
    }
    return blocks.join(QStringLiteral("\n\n")) + u'\n';
}

// Gives every board from 1 to diagram_count exactly one token: first at the captions in reading
// order, then at the end of the text for boards left over. The number in the token is the board's
// place in that order, not the printed one, so a first caption titled "Dia. 3" becomes
// "@DIAGRAM1:Dia. 3@".
std::pair<QString, int> insert_series_answer_diagram_links(const QString &content, int diagram_count,
                                                           const QString &language) {
    QString text = interleave_series_answer_captions(labels_for_tokens(content));
    struct Label {
        qsizetype start, end;
        QString text;
    };
    QList<Label> labels;
    const QRegularExpression &title = rx(DIAGRAM_TITLE_PATTERN, true);
    const QRegularExpression &caption_line = rx(CAPTION_LINE, true);
    qsizetype offset = 0;
    for (const QString &line : text.split(u'\n')) {
        if (caption_line.match(line).hasMatch() && labels.size() < diagram_count)
            if (const auto m = title.match(line); m.hasMatch())
                labels.append({offset + m.capturedStart(), offset + m.capturedEnd(), m.captured()});
        // The added 1 stands for the line break that split removed. It must be counted for skipped
        // lines too, or the later positions would drift.
        offset += line.size() + 1;
    }
    // Reached only when no caption line gave a title. Titles anywhere in the text are then
    // accepted, but only the first mention of a number within a task, since later ones refer back
    // to the same board. Titles above the first heading count as task 0.
    if (labels.isEmpty()) {
        QList<std::pair<qsizetype, int>> headings;
        for (auto it = rx(TASK_HEADING, true).globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            headings.append({m.capturedStart(), m.captured(QStringLiteral("number")).toInt()});
        }
        QSet<std::pair<int, int>> seen;
        for (auto it = title.globalMatch(text); it.hasNext() && labels.size() < diagram_count;) {
            const auto m = it.next();
            int task = 0;
            for (const auto &[start, number] : headings)
                if (start <= m.capturedStart()) task = number;
            if (seen.contains({task, m.captured(QStringLiteral("number")).toInt()})) continue;
            seen.insert({task, m.captured(QStringLiteral("number")).toInt()});
            labels.append({m.capturedStart(), m.capturedEnd(), m.captured()});
        }
    }
    // Working from the last label to the first keeps the stored positions of the earlier ones
    // valid while the text grows.
    for (qsizetype i = labels.size() - 1; i >= 0; --i)
        text.replace(labels[i].start, labels[i].end - labels[i].start,
                     QStringLiteral("@DIAGRAM%1:%2@").arg(i + 1).arg(labels[i].text));
    QStringList fallback;
    // With two labels found and four boards, this adds tokens for boards 3 and 4, such as
    // "@DIAGRAM3:Diagram 3@" in English.
    for (qsizetype p = labels.size() + 1; p <= diagram_count; ++p)
        fallback << QStringLiteral("@DIAGRAM%1:%2 %1@").arg(p).arg(fallback_caption(language));
    if (!fallback.isEmpty()) text = rstrip(text) + QStringLiteral("\n\n") + fallback.join(u'\n') + u'\n';
    return {text, diagram_count};
}

} // namespace eklo::book::editor::wud_text
