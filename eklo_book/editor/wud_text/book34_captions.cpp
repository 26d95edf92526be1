/*
 * Finds printed task and answer captions in a page's text and replaces them with
 * "@DIAGRAMn:label@" tokens. Captions and diagrams meet through a normalized key: one pair of
 * functions reads the PDF lines and frame boxes and maps keys to diagram positions, and
 * link_book34_captions looks up the keys of the captions in the text in that map. Both sides must
 * build keys with the same key functions, or nothing matches. A caption without a position is left
 * as it stands.
 */
#include "eklo_book/editor/wud_text/book34_captions.h"

#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/text_regex.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor::wud_text {

namespace {

// Emphasis marks around the caption are matched but stay outside the label group, so they
// disappear when the whole line is replaced.
const QString TASK_LINE = QStringLiteral(
    "(?mi)^[ \\t]*[*_]*(?<label>Задача\\s+\\d+[.]\\s*Ход\\s+(?:белых|ч[её]рных)[.]?|Справочная "
    "диаграмма\\s+\\d+[.]?)[*_]*[ "
    "\\t]*$");
// At least one star is required on both sides, which keeps plain repetitions of a caption out.
// "**Ответ 12а (ход)**" gives the label "Ответ 12а" and the note " (ход)".
const QString ANSWER_LINE = QStringLiteral(
    "(?mi)^[ \\t]*\\*+(?<label>Ответ[.]?\\s*\\d+\\s*[а-яa-z]?)(?<note>[^\\r\\n]*?)\\*+[ \\t]*$");
const QString PLAIN_ANSWER = QStringLiteral("(?mi)^[ \\t]*(?<label>Ответ\\s*\\d+\\s*[а-яa-z]?)(?!\\w)[.]?");

// A caption found in the text, with offsets into the original content. An empty key means that the
// label could not be read as a task or an answer.
struct Caption {
    qsizetype start, end; // the whole line
    QString label, note, key;
    bool plain = false;
};

} // namespace

// Reduces a label to its number and optional letter. Latin "a" becomes the Cyrillic one, since the
// two look alike in print, and leading zeros go: "Ответ 012a" gives "12а". A label that does not
// end in a number, with or without a letter, gives an empty key.
QString book34_answer_key(const QString &label) {
    const auto m = rx(QStringLiteral("(\\d+)\\s*([а-яa-z]?)\\s*$"), true).match(label.trimmed());
    if (!m.hasMatch()) return {};
    QString letter = diagram_profiles::case_fold(m.captured(2));
    if (letter == QStringLiteral("a")) letter = QStringLiteral("а");
    return QString::number(m.captured(1).toInt()) + letter;
}

// Reference diagrams are tried first. The prefixes keep task 3 and reference diagram 3 from
// sharing a key.
std::optional<QString> book34_task_key(const QString &label) {
    if (const auto n = dgr_workflows::reference_number(label)) return QStringLiteral("reference:%1").arg(*n);
    if (const auto key = dgr_workflows::caption_key(label, true)) return QStringLiteral("task:%1").arg(key->first);
    return std::nullopt;
}

// Presents the boxes as book targets so that the general caption matcher can do the pairing, then
// reads the result back from the targets' titles. Targets without a usable title are left out; if
// two give the same key, the later one wins.
TaskCaptionPositions book34_task_caption_positions(const QList<caption_ocr::PageTextLine> &lines,
                                                   const QList<Book34Box> &boxes, int page_number) {
    QList<BookTarget> targets;
    for (const Book34Box &b : boxes) {
        BookTarget target;
        target.page = page_number;
        target.position = b.position;
        target.box = {b.box.left(), b.box.top(), b.box.right(), b.box.bottom()};
        targets << target;
    }
    dgr_workflows::apply_task_pdf_captions(
        [&](int) {
            QList<dgr_workflows::CaptionLine> out;
            for (const caption_ocr::PageTextLine &line : lines) out.append({line.text, line.box});
            return out;
        },
        targets);
    TaskCaptionPositions out;
    for (const BookTarget &target : targets)
        if (const auto key = book34_task_key(target.title); key && !target.title.isEmpty())
            out.insert(*key, target.position);
    return out;
}

AnswerCaptionPositions map_book34_answer_captions(const QList<caption_ocr::PageTextLine> &lines,
                                                  const QList<Book34Box> &boxes) {
    AnswerCaptionPositions out;
    const QRegularExpression &caption = rx(QStringLiteral("^\\s*Ответ[.]?\\s*(\\d+)\\s*([а-яa-z]?)(?=\\s|$|\\()"),
                                           true);
    for (const caption_ocr::PageTextLine &line : lines) {
        const auto m = caption.match(line.text);
        if (!m.hasMatch()) continue;
        const QString rest = line.text.mid(m.capturedEnd()).trimmed();
        // After the number only a bracketed note may follow. "Ответ 5 (ход)" counts as a caption,
        // "Ответ 5 показывает" is prose and is passed over.
        if (!rest.isEmpty() && !rest.startsWith(u'(')) continue;
        const double centre = line.box.center().x();
        const Book34Box *best = nullptr;
        double best_distance = 0;
        for (const Book34Box &b : boxes) {
            // The middle of the caption must lie within the box's width, with 8 units of tolerance
            // on either side.
            if (b.box.left() - 8 > centre || b.box.right() + 8 < centre) continue;
            // Distance from the bottom of the box to the top of the caption; negative when they
            // overlap. With a bottom at 200, a caption top from 182 to 235 is accepted. The
            // nearest box wins, and on a tie the lower position.
            const double below = line.box.top() - b.box.bottom();
            if (below < -18 || below > 35) continue;
            const double distance = std::abs(below);
            if (!best || distance < best_distance || (distance == best_distance && b.position < best->position)) {
                best = &b;
                best_distance = distance;
            }
        }
        if (!best) continue;
        // The same key printed under several diagrams collects all their positions, without
        // duplicates and in ascending order.
        QList<int> &positions = out[book34_answer_key(m.captured(1) + m.captured(2))];
        if (!positions.contains(best->position)) positions << best->position;
        std::sort(positions.begin(), positions.end());
    }
    return out;
}

std::pair<QString, int> link_book34_captions(const QString &content, int diagram_count, bool tasks,
                                             const std::optional<TaskCaptionPositions> &task_positions,
                                             const std::optional<AnswerCaptionPositions> &answer_positions) {
    // Text that already holds a token is returned unchanged with a count of 0, so a second run
    // does not link it again.
    if (diagram_count <= 0 || search(content, QStringLiteral("@DIAGRAM\\d+:[^@]*@"), true)) return {content, 0};
    QList<Caption> captions;
    for (auto it = rx(tasks ? TASK_LINE : ANSWER_LINE, true).globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        const QString label = m.captured(QStringLiteral("label")).trimmed();
        captions.append({m.capturedStart(), m.capturedEnd(), label,
                         tasks ? QString() : m.captured(QStringLiteral("note")),
                         tasks ? book34_task_key(label).value_or(QString()) : book34_answer_key(label)});
    }
    QList<int> positions(captions.size(), 0);
    const bool with_positions = tasks ? task_positions.has_value() : answer_positions.has_value();
    if (!with_positions) {
        // Without positions the order is the sole evidence, so the counts must agree: five
        // captions for four diagrams link nothing.
        if (captions.size() != diagram_count) return {content, 0};
        for (qsizetype i = 0; i < captions.size(); ++i) positions[i] = int(i + 1);
    } else if (tasks) {
        for (qsizetype i = 0; i < captions.size(); ++i) positions[i] = task_positions->value(captions[i].key, 0);
        QSet<int> used(positions.begin(), positions.end());
        const auto missing = std::count(positions.begin(), positions.end(), 0);
        QList<int> free;
        for (int p = 1; p <= diagram_count; ++p)
            if (!used.contains(p)) free << p;
        // Zero marks an unmatched caption. If exactly one is left and exactly one diagram is free,
        // they belong together: positions 1, 0, 3, 4 of four diagrams become 1, 2, 3, 4.
        if (missing == 1 && free.size() == 1) *std::find(positions.begin(), positions.end(), 0) = free.front();
    } else {
        // Each caption takes the first unused position of its key. Two captions with the key "5"
        // and positions 2 and 4 get 2 and 4 in turn.
        QSet<int> used;
        for (qsizetype i = 0; i < captions.size(); ++i)
            for (const int p : answer_positions->value(captions[i].key))
                if (!used.contains(p)) {
                    positions[i] = p;
                    used.insert(p);
                    break;
                }
        QSet<QString> caption_keys;
        for (const Caption &c : captions) caption_keys.insert(c.key);
        // Unstarred answer lines are candidates when no starred caption has their key; the first
        // line of each key is kept.
        QMap<QString, Caption> plain;
        for (auto it = rx(PLAIN_ANSWER, true).globalMatch(content); it.hasNext();) {
            const auto m = it.next();
            const QString key = book34_answer_key(m.captured(QStringLiteral("label")));
            if (caption_keys.contains(key) || plain.contains(key)) continue;
            const qsizetype line_end = content.indexOf(u'\n', m.capturedStart());
            plain.insert(key, {m.capturedStart(), line_end < 0 ? content.size() : line_end,
                               m.captured(QStringLiteral("label")).trimmed(), QString(), key, true});
        }
        QList<int> free;
        for (int p = 1; p <= diagram_count; ++p)
            if (!used.contains(p)) free << p;
        // A plain line is weaker evidence, so it is linked only if one such line and one diagram
        // remain.
        if (plain.size() == 1 && free.size() == 1) {
            Caption line = plain.first();
            // Only the label is replaced on a plain line; the rest of the line stays.
            line.end = line.start + content.mid(line.start).indexOf(line.label) + line.label.size();
            captions << line;
            positions << free.front();
        }
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < captions.size(); ++i)
        if (positions[i] > 0) order << i;
    // Working from the end of the text backwards keeps the stored offsets of the earlier captions
    // valid while the text changes length.
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return captions[a].start > captions[b].start; });
    QString text = content;
    for (const qsizetype i : order) {
        const Caption &c = captions[i];
        QString replacement = QStringLiteral("@DIAGRAM%1:%2@").arg(positions[i]).arg(c.label);
        QString note = c.note;
        note.remove(u'*');
        note = note.trimmed();
        if (!note.isEmpty()) replacement += u' ' + note;
        qsizetype end = c.end;
        // The repetition is removed before the caption itself is replaced, because next_start is
        // still an offset from before that replacement. The keys must agree, so the next answer's
        // line is kept.
        if (!tasks && !c.plain) {
            // The plain repetition of the caption on the next line becomes a blank line.
            const qsizetype next_start = end + 1;
            if (next_start <= text.size() && end < text.size() && text[end] == u'\n') {
                const qsizetype next_end = text.indexOf(u'\n', next_start);
                const QString next = text.mid(next_start, (next_end < 0 ? text.size() : next_end) - next_start);
                const auto m = rx(QStringLiteral("\\A[ \\t]*(?<label>Ответ\\s*\\d+\\s*[а-яa-z]?)(?!\\w)[.]?[ \\t]*\\z"),
                                  true)
                                   .match(next);
                if (m.hasMatch() && book34_answer_key(m.captured(QStringLiteral("label"))) == c.key)
                    text.replace(next_start, next.size(), QString());
            }
        }
        text.replace(c.start, end - c.start, replacement);
    }
    return {text, int(order.size())};
}

} // namespace eklo::book::editor::wud_text
