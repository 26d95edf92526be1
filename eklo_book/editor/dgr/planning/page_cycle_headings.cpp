/*
 * Matches caption headings in page text with the frames of the page and stores the caption's type
 * and number in each frame's extra map. The text is first split so that a task or answer caption
 * after a sentence gets its own line; headings are then found, thinned out if there are too many,
 * and paired by index with the frames in reading order, only when both counts agree. Line numbers
 * in a NamedHeading count in the split text, so steps that use them must split the same content
 * with the same scope. Frames marked "manual" are not changed.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"

#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/styles/caption_text.h"
#include "eklo_book/styles/heading_test.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace eklo::book::editor::page_cycle_scheme {

namespace {

namespace dp = diagram_profiles;
namespace bts = book_text_styles;

// The source says how type and number were set: "analyze" by heading matching, "scheme" from a
// task frame's own number, "manual" by hand. It decides what a later run may clear or overwrite.
const QString PROFILE_TYPE = QStringLiteral("profile_type_id"), PROFILE_NUMBER = QStringLiteral("profile_number"),
              PROFILE_SOURCE = QStringLiteral("profile_source");

QString role_of(const dp::CaptionHit &hit) { return hit.kind.value("role").toString(); }

QString without_prefix(const QString &line) { return line.mid(bts::paragraph_style(line).prefix_length); }

// Tokens read as their captions, the paragraph prefix removed, trimmed.
QString visible_line(const QString &line) {
    return without_prefix(bts::diagram_tokens_as_labels(line).trimmed()).trimmed();
}

// Deletes tokens, where visible_line turns them into captions, so the key in
// primary_caption_headings comes from the written words alone.
QString without_tokens(const QString &line) {
    static const QRegularExpression token("@DIAGRAM\\d+:[^@]*@", QRegularExpression::CaseInsensitiveOption);
    return QString(line).remove(token);
}

QString strip_emphasis(const QString &text) {
    // Up to three marks go from each end, so "**Task 5**" becomes "Task 5". Without this the
    // caption would not start at 0, as named_diagram_headings demands.
    static const QRegularExpression ends("^[*_]{1,3}|[*_]{1,3}$");
    return QString(text).remove(ends).trimmed();
}

// The heading test's view of a scope, built once for the last few scopes (building compiles every
// alias).
std::shared_ptr<const bts::CaptionScope> caption_scope(const QJsonObject &scope) {
    // One list per thread, so no lock is needed. A hit does not move its entry, so at eight
    // entries the one built first goes; callers still holding its shared_ptr keep it alive.
    thread_local QList<std::pair<QJsonObject, std::shared_ptr<const bts::CaptionScope>>> recent;
    for (const auto &entry : recent)
        if (entry.first == scope) return entry.second;
    // Only the copy is altered: the cache must store the scope as passed in, or the comparison
    // above would not find it again.
    QVariantMap map = scope.toVariantMap();
    map.insert(QStringLiteral("enabled"), true);
    map.remove(QStringLiteral("chapters"));
    std::shared_ptr<const bts::CaptionScope> built = bts::diagram_vocabulary(map)->scope(1);
    if (recent.size() >= 8) recent.removeFirst();
    recent.append({scope, built});
    return built;
}

// A move, optional blanks, a placement word, optional blanks, a point, and a blank, a stop or the end.
const QRegularExpression &move_placement_note() {
    static const QString move = QStringLiteral(
        "(?:[\\x{2460}-\\x{24FF}\\x{2776}-\\x{2793}\\x{E000}-\\x{F8FF}]|[●○]\\s*\\d+)");
    static const QString point = QStringLiteral("(?:%1|@GOMARK:[^@]+@|[△▲▽▼□■◇◆×+/]|[●○]\\s*[A-Za-zА-Яа-яЁёІіЇїЄєҐґ])")
                                     .arg(move);
    // "● 12 at △" matches, as does the same text followed by a comma. "● 12 at △x" does not,
    // because a letter follows the point.
    static const QRegularExpression re(
        QStringLiteral("^%1\\s*(?:на(?:\\s*мест[оe])?|в|у|at|in|on)\\s*%2(?:\\s|[,.!?:;–—-]|$)").arg(move, point),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QJsonObject profile_or_default(const QJsonObject &profile) { return profile.isEmpty() ? dp::defaults() : profile; }

// Removes only what an earlier heading match wrote; values from "scheme" or "manual" stay.
void clear_analyzed(BookTarget &frame) {
    if (frame.extra.value(PROFILE_SOURCE).toString() != QLatin1String("analyze")) return;
    frame.extra.remove(PROFILE_TYPE);
    frame.extra.remove(PROFILE_NUMBER);
    frame.extra.remove(PROFILE_SOURCE);
}

bool profiled_by_hand(const BookTarget &frame) {
    return frame.extra.value(PROFILE_SOURCE).toString() == QLatin1String("manual");
}

// Where a caption after a sentence's end may start: past the first stop that blanks and a capital
// letter follow; -1 when there is none. Lines with tokens, links or quoted spans are searched whole.
qsizetype first_break_candidate(const QString &line) {
    if (line.contains(u'@') || line.contains(u'`') || line.contains(QLatin1String("://"))) return 0;
    // In "Ok, 3.5. Task 7" the stop inside 3.5 is passed over because a digit follows, and the
    // result is 9, the index of "T". Blanks are optional, and a stop at the very end of the line
    // starts nothing.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (!QStringLiteral(".;!?").contains(line[i])) continue;
        qsizetype j = i + 1;
        while (j < line.size() && line[j].isSpace()) ++j;
        if (j < line.size() && line[j].isUpper()) return j;
    }
    return -1;
}

} // namespace

// A CRLF text gives the same lines as an LF one. Blank lines are kept and empty content gives one
// empty line, so an index equals the number of line feeds before it.
QStringList text_lines(const QString &content) {
    QStringList lines = content.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    return lines;
}

QString separate_task_headings(const QString &content, const QJsonObject &scope) {
    QStringList out;
    for (const QString &line : text_lines(content)) {
        // This cheap scan looks for the same stop and capital letter that the tests below require,
        // so -1 means no cut is possible and the caption matcher can be skipped.
        const qsizetype offset = first_break_candidate(line);
        if (offset < 0) {
            out << line;
            continue;
        }
        qsizetype from = 0;
        QList<dp::CaptionHit> hits = dp::matches_utf16(line.mid(offset), scope);
        // The matcher saw only the part from offset on, so its positions are moved back to those
        // of the whole line.
        for (dp::CaptionHit &hit : hits) {
            hit.start += offset;
            hit.end += offset;
        }
        for (const dp::CaptionHit &hit : hits) {
            const QString role = role_of(hit);
            if (role != QLatin1String("task") && role != QLatin1String("answer")) continue;
            // A caption where the current piece begins needs no cut, and cutting there would add
            // an empty line.
            if (hit.start <= from || hit.text.isEmpty() || !hit.text.front().isUpper()) continue;
            QString before = line.mid(from, hit.start - from);
            while (!before.isEmpty() && before.back().isSpace()) before.chop(1);
            // With "Task" as a task caption, "White lives. Task 12" is cut in two, while "see Task
            // 12" stays whole because no stop precedes the caption. The blanks between the pieces
            // are lost.
            if (before.isEmpty() || !QStringLiteral(".;!?").contains(before.back())) continue;
            out << before;
            from = hit.start;
        }
        // The rest after the last cut, or the entire line when there was none.
        out << line.mid(from);
    }
    return out.join(u'\n');
}

QList<NamedHeading> named_diagram_headings(const QString &content, const QJsonObject &scope) {
    static const QSet<QString> named = {"figure", "diagram", "base", "task", "answer"};
    // Held for the whole loop, since the heading test gets only the raw pointer.
    const auto vocabulary = caption_scope(scope);
    QList<NamedHeading> out;
    const QStringList lines = text_lines(separate_task_headings(content, scope));
    for (int i = 0; i < lines.size(); ++i) {
        const QString visible = visible_line(lines[i]);
        if (visible.isEmpty() || !bts::heading_test().is_heading(visible, vocabulary.get())) continue;
        const QList<dp::CaptionHit> hits = dp::matches_utf16(strip_emphasis(visible), scope, false);
        // A caption further into the line is a mention and not a heading, and a first caption of
        // another role does not count either.
        if (hits.isEmpty() || hits.first().start != 0 || !named.contains(role_of(hits.first()))) continue;
        // Only the index refers to the split text; the hit's offsets count in the visible text
        // without emphasis.
        out << NamedHeading{i, hits.first()};
    }
    return out;
}

QList<NamedHeading> primary_caption_headings(const QString &content, const QList<NamedHeading> &headings,
                                             const QJsonObject &scope, int expected) {
    // Dropping headings can only help when there are too many, so a fitting or short list goes
    // back unchanged.
    if (headings.size() <= expected) return headings;
    const QStringList lines = text_lines(separate_task_headings(content, scope));
    QSet<dp::CaptionKey> ordinary;
    QList<bool> note(headings.size(), false);
    QList<std::optional<dp::CaptionKey>> keys(headings.size());
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const int line = headings[i].first;
        // A heading with no such line gets no key and is therefore kept.
        if (line < 0 || line >= lines.size()) continue;
        const QString visible = without_prefix(without_tokens(lines[line]).trimmed()).trimmed();
        const QList<dp::CaptionHit> hits = dp::matches_utf16(visible, scope, false);
        if (hits.isEmpty()) continue;
        keys[i] = dp::caption_key(hits.first());
        QString tail = visible.mid(hits.first().end);
        static const QRegularExpression lead(QStringLiteral("^[\\s.:–—-]+"));
        // Separators and asterisks must go first because the note pattern is anchored at the
        // start. In "Dia. 5: ● 12 at △" the tail becomes "● 12 at △", which marks the heading as a
        // note.
        tail.remove(lead).remove(u'*');
        if (move_placement_note().match(tail).hasMatch()) note[i] = true;
        else ordinary.insert(*keys[i]);
    }
    QList<NamedHeading> reduced;
    // A note is dropped only if the same caption also has an ordinary heading; otherwise it may be
    // the only heading of its diagram.
    for (qsizetype i = 0; i < headings.size(); ++i)
        if (!(note[i] && keys[i] && ordinary.contains(*keys[i]))) reduced << headings[i];
    // All or nothing: with five headings, three expected and four left, all five are returned, and
    // the count test in analyze_frame_profiles then refuses the page.
    return reduced.size() == expected ? reduced : headings;
}

QList<BookTarget *> frames_in_reading_order(QList<BookTarget *> frames) {
    std::stable_sort(frames.begin(), frames.end(), [](const BookTarget *a, const BookTarget *b) {
        return a->position != b->position ? a->position < b->position : a->link_id < b->link_id;
    });
    // Rows are built from boxes, so a single frame without one leaves the whole page in order of
    // position, then link.
    if (!std::all_of(frames.begin(), frames.end(), [](const BookTarget *f) { return f->has_box(); })) return frames;
    // visual_rows takes frames by value, while callers write through the returned pointers. The
    // link id leads from each copy back to its original, so ids must be unique among the frames.
    QList<BookTarget> copies;
    for (const BookTarget *f : frames) copies << *f;
    QHash<qint64, BookTarget *> by_link;
    for (BookTarget *f : frames) by_link.insert(f->link_id, f);
    QList<BookTarget *> out;
    for (const QList<BookTarget> &row : visual_rows(copies))
        for (const BookTarget &f : row) out << by_link.value(f.link_id);
    return out;
}

QStringList analyze_frame_profiles(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                   const QJsonObject &profile) {
    const QJsonObject effective_profile = profile_or_default(profile);
    QMap<int, QList<BookTarget *>> by_page;
    // These pointers lead into records, so the list must not grow, shrink or be reassigned until
    // the loop is done.
    for (BookTarget &r : records) by_page[r.page] << &r;
    QStringList warnings;
    for (auto it = by_page.begin(); it != by_page.end(); ++it) {
        const int page = it.key();
        const QList<BookTarget *> frames = frames_in_reading_order(it.value());
        const QJsonObject scope = dp::effective(effective_profile, page);
        const QString text = page_texts.value(page);
        QList<NamedHeading> headings;
        // Blank or missing text leaves no headings, so a page with frames is then reported with 0.
        if (!text.trimmed().isEmpty())
            headings = primary_caption_headings(text, named_diagram_headings(text, scope), scope, int(frames.size()));
        // No partial pairing is tried: one missing heading would shift every later number to the
        // wrong frame. Results of an earlier analysis are removed too, so none outlive the text
        // they came from.
        if (headings.size() != frames.size()) {
            for (BookTarget *f : frames) clear_analyzed(*f);
            warnings << QStringLiteral("Страница %1: заголовков диаграмм/задач/ответов %2, рамок %3; автоматически "
                                       "не сопоставлено.")
                            .arg(page)
                            .arg(headings.size())
                            .arg(frames.size());
            continue;
        }
        for (qsizetype i = 0; i < frames.size(); ++i) {
            BookTarget &f = *frames[i];
            // The frame is skipped but its heading is still used up, which keeps the frames after
            // it in step with theirs.
            if (profiled_by_hand(f)) continue;
            f.extra.insert(PROFILE_TYPE, headings[i].second.kind.value("id").toString());
            f.extra.insert(PROFILE_NUMBER, headings[i].second.number);
            f.extra.insert(PROFILE_SOURCE, QStringLiteral("analyze"));
        }
    }
    return warnings;
}

QStringList analyze_inline_profiles(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                    const QJsonObject &profile) {
    const QJsonObject effective_profile = profile_or_default(profile);
    QList<BookTarget> answers;
    QList<qsizetype> answer_index;
    for (qsizetype i = 0; i < records.size(); ++i) {
        BookTarget &r = records[i];
        const QString role = r.extra.value("role").toString();
        if (role == QLatin1String("task")) {
            if (profiled_by_hand(r)) continue;
            const QJsonObject scope = dp::effective(effective_profile, r.page);
            // The first type with the task role wins, and the number comes from the frame itself,
            // not from the text. If the scope has no such type, the frame stays as it was.
            for (const QJsonValue &type : scope.value("types").toArray()) {
                if (type.toObject().value("role").toString() != QLatin1String("task")) continue;
                r.extra.insert(PROFILE_TYPE, type.toObject().value("id").toString());
                r.extra.insert(PROFILE_NUMBER, QString::number(r.extra.value("task").toInt()));
                r.extra.insert(PROFILE_SOURCE, QStringLiteral("scheme"));
                break;
            }
        } else if (role == QLatin1String("answer")) {
            // Answers are matched apart from tasks, because the matching compares the number of
            // headings with that of the frames it is given.
            answers << r;
            answer_index << i;
        }
    }
    QMap<int, QString> reduced;
    for (auto it = page_texts.begin(); it != page_texts.end(); ++it) {
        const QJsonObject scope = dp::effective(effective_profile, it.key());
        // Task headings must leave the text as their frames left the list: with 4 task and 4
        // answer headings and 4 answer frames, 8 against 4 would be refused, while 4 against 4 is
        // paired.
        QSet<int> task_lines;
        for (const NamedHeading &h : named_diagram_headings(it.value(), scope))
            if (role_of(h.second) == QLatin1String("task")) task_lines.insert(h.first);
        QStringList kept;
        const QStringList lines = text_lines(separate_task_headings(it.value(), scope));
        for (int i = 0; i < lines.size(); ++i)
            if (!task_lines.contains(i)) kept << lines[i];
        reduced.insert(it.key(), kept.join(u'\n'));
    }
    const QStringList warnings = analyze_frame_profiles(answers, reduced, effective_profile);
    // The analysis worked on copies, so its results, cleared profiles included, reach records only
    // through this step.
    for (qsizetype k = 0; k < answers.size(); ++k) records[answer_index[k]] = answers[k];
    return warnings;
}

} // namespace eklo::book::editor::page_cycle_scheme
