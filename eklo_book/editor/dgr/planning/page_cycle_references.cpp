/*
 * Links page texts to board frames by writing "@DIAGRAM<position>:<caption>@" tokens into their
 * lines. insert_named_frame_references() rewrites heading lines whose type and number match the
 * frames. insert_frame_references() tries that way first for diagram and base frames and otherwise
 * adds reference lines of its own. prepare_inline_task_texts() deals with the task board of a
 * mixed page. Each of them looks at the tokens already in the text before it writes new ones.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_references.h"

#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace eklo::book::editor::page_cycle_scheme {

namespace {

namespace dp = diagram_profiles;
namespace bts = book_text_styles;

constexpr auto RX_CI = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &token_rx() {
    // Group 1 is the frame position and group 2 the caption, which may be empty but cannot hold an
    // "@": "@DIAGRAM12:Fig. 3@" gives 12 and "Fig. 3".
    static const QRegularExpression re("@DIAGRAM(\\d+):([^@]*)@", QRegularExpression::CaseInsensitiveOption);
    return re;
}

QSet<int> linked_positions(const QString &text) {
    QSet<int> out;
    for (auto it = token_rx().globalMatch(text); it.hasNext();) out.insert(it.next().captured(1).toInt());
    return out;
}

// The line with each token of `position` replaced by its caption.
QString tokens_as_captions(const QString &line, int position) {
    QString out;
    qsizetype last = 0;
    for (auto it = token_rx().globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        // Skipping without moving `last` keeps a foreign token, because the next copied stretch
        // includes it. For position 3, "@DIAGRAM3:A@ @DIAGRAM4:B@" becomes "A @DIAGRAM4:B@".
        if (m.captured(1).toInt() != position) continue;
        out += line.mid(last, m.capturedStart() - last) + m.captured(2);
        last = m.capturedEnd();
    }
    return out + line.mid(last);
}

std::optional<QJsonObject> type_with_id(const QJsonObject &scope, const QString &id) {
    for (const QJsonValue &t : scope.value("types").toArray())
        if (t.toObject().value("id").toString() == id) return t.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> first_type_of_role(const QJsonObject &scope, const QString &role) {
    for (const QJsonValue &t : scope.value("types").toArray())
        if (t.toObject().value("role").toString() == role) return t.toObject();
    return std::nullopt;
}

// Trims the page as a whole, not each line, so the text ends in exactly one line break; a blank
// page becomes a single break.
QString finished(const QStringList &lines) { return lines.join(u'\n').trimmed() + u'\n'; }

void check_title_limit(const std::optional<int> &limit) {
    if (limit && *limit < 0)
        throw core::ValueError(QString::fromUtf8("Максимальная длина заголовка должна быть целым числом >= 0."));
}

// Evens out case and runs of blanks so that an anchor can be sought in a page line as a plain
// substring. A negative limit keeps every word.
QString folded_words(const QString &text, int limit = -1) {
    static const QRegularExpression blanks("\\s+", QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = dp::case_fold(text).split(blanks, Qt::SkipEmptyParts);
    if (limit >= 0 && words.size() > limit) words = words.mid(0, limit);
    return words.join(u' ');
}

QString visible_without_prefix(const QString &line) {
    const QString trimmed = line.trimmed();
    return pdf_text_structure::plain(trimmed.mid(bts::paragraph_style(trimmed).prefix_length));
}

using Key = std::pair<QString, QString>; // type id, number key

} // namespace

// Records are handled in their own order and `lines` is edited in place, so a later record sees
// the links written by earlier ones. A record that cannot be placed leaves the text alone and is
// reported in `unplaced`.
LinkedPage insert_named_frame_references(const QString &content, const QList<BookTarget> &records,
                                         const QJsonObject &scope, bool before_heading,
                                         std::optional<int> title_limit) {
    check_title_limit(title_limit);
    // The heading line numbers refer to the separated text. Indexing the lines of the raw content
    // would hit the wrong line once a task caption has been split off.
    QStringList lines = text_lines(separate_task_headings(content, scope));
    QList<NamedHeading> headings = named_diagram_headings(content, scope);
    const bool all_typed = std::all_of(records.begin(), records.end(), [](const BookTarget &r) {
        return !r.extra.value("profile_type_id").toString().isEmpty();
    });
    // When every frame has a type, headings of types that no frame has are dropped first, so they
    // do not count against the number of frames in primary_caption_headings(). One untyped frame
    // turns this filter off.
    if (all_typed) {
        QSet<QString> types;
        for (const BookTarget &r : records) types.insert(r.extra.value("profile_type_id").toString());
        headings.erase(std::remove_if(headings.begin(), headings.end(),
                                      [&](const NamedHeading &h) {
                                          return !types.contains(h.second.kind.value("id").toString());
                                      }),
                       headings.end());
    }
    headings = primary_caption_headings(content, headings, scope, int(records.size()));

    QMap<Key, QList<int>> heading_groups;
    for (const NamedHeading &h : headings)
        heading_groups[{h.second.kind.value("id").toString(), dp::number_key(h.second.number)}] << h.first;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < records.size(); ++i) order << i;
    // Reading order needs boxes; if even one frame lacks its box, all of them keep the record
    // order.
    if (std::all_of(records.begin(), records.end(), [](const BookTarget &r) { return r.has_box(); })) {
        QList<BookTarget> copies;
        for (qsizetype i = 0; i < records.size(); ++i) {
            copies << records[i];
            copies.last().link_id = i; // the index stands in for the link while sorting
        }
        order.clear();
        for (const QList<BookTarget> &row : visual_rows(copies))
            for (const BookTarget &f : row) order << qsizetype(f.link_id);
    }
    QMap<Key, QList<qsizetype>> record_groups;
    for (qsizetype i : order) {
        const BookTarget &r = records[i];
        record_groups[{r.extra.value("profile_type_id").toString(),
                       dp::number_key(r.extra.value("profile_number").toString())}]
            << i;
    }
    QMap<qsizetype, int> heading_of;
    for (auto it = record_groups.begin(); it != record_groups.end(); ++it) {
        const QList<int> lines_of_key = heading_groups.value(it.key());
        // A key is paired when both sides have equally many members. Two frames and two headings
        // numbered 12 pair first with first and second with second; with a single heading 12
        // neither frame is paired, since the choice would be a guess. Frames without a type stay
        // unpaired.
        if (it.key().first.isEmpty() || lines_of_key.size() != it.value().size()) continue;
        for (qsizetype k = 0; k < it.value().size(); ++k) heading_of.insert(it.value()[k], lines_of_key[k]);
    }

    LinkedPage out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const BookTarget &r = records[i];
        const int position = r.position;
        const std::optional<QJsonObject> type = type_with_id(scope, r.extra.value("profile_type_id").toString());
        if (!heading_of.contains(i) || !type) {
            out.unplaced << position;
            continue;
        }
        const int line_no = heading_of.value(i);
        const QString line = lines[line_no];
        const QSet<int> on_line = linked_positions(line);
        bool elsewhere = false;
        for (int k = 0; k < lines.size() && !elsewhere; ++k)
            if (k != line_no && linked_positions(lines[k]).contains(position)) elsewhere = true;
        // The line must hold no link, or links to this position alone. A board linked on another
        // line stays there unless this line links it as well.
        if ((!on_line.isEmpty() && !(on_line.size() == 1 && on_line.contains(position))) ||
            (elsewhere && !on_line.contains(position))) {
            out.unplaced << position;
            continue;
        }
        const QString prefix = bts::style_prefix(dp::text_style(*type));
        QString body = line.trimmed();
        body = body.mid(bts::paragraph_style(body).prefix_length).trimmed();
        const QString empty_token = QStringLiteral("@DIAGRAM%1:@").arg(position);
        QString rewritten;
        if (before_heading) {
            if (on_line.contains(position)) {
                rewritten = body;
                // The caption moves out of the link and the heading becomes ordinary text again:
                // "@DIAGRAM3:Diagram 5@" turns into "@DIAGRAM3:@Diagram 5".
                const auto m = token_rx().match(rewritten);
                rewritten.replace(m.capturedStart(), m.capturedLength(), empty_token + m.captured(2));
            } else {
                rewritten = empty_token + body;
            }
            rewritten = prefix + rewritten;
        } else {
            // An earlier link to this board is unwrapped first; otherwise its token would be
            // nested in the new caption, and its "@" would end the new token early.
            body = tokens_as_captions(body, position).trimmed();
            // Emphasis around the whole line stays outside the link: for position 3, "**Diagram
            // 5**" becomes "**@DIAGRAM3:Diagram 5@**".
            static const QRegularExpression wrapped("^([*_]{1,3})(.*?)\\1$");
            const auto m = wrapped.match(body);
            if (m.hasMatch() && !m.captured(2).trimmed().isEmpty())
                rewritten = m.captured(1) +
                            QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(m.captured(2).trimmed()) + m.captured(1);
            else rewritten = QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(body);
            rewritten = prefix + rewritten;
            if (title_limit)
                rewritten = caption_placement::limit_diagram_caption_titles(rewritten, scope, *title_limit);
        }
        lines[line_no] = rewritten;
    }
    out.text = finished(lines);
    // In this form the title stands outside the link, so it is cut over the finished text and not
    // line by line as link captions are.
    if (before_heading && title_limit)
        out.text = caption_placement::limit_external_caption_titles(out.text, scope, *title_limit);
    return out;
}

LinkedPage insert_frame_references(const QString &content, const QList<BookTarget> &records, const QJsonObject &scope,
                                   const QMap<int, QString> &anchors, std::optional<int> title_limit) {
    check_title_limit(title_limit);
    const bool named_kinds = !records.isEmpty() && std::all_of(records.begin(), records.end(), [](const BookTarget &r) {
        const QString role = r.extra.value("role").toString();
        return role == QLatin1String("diagram") || role == QLatin1String("base");
    });
    if (named_kinds) {
        const QList<NamedHeading> headings = named_diagram_headings(content, scope);
        if (headings.size() == records.size()) {
            // The headings' types and numbers go into copies, so the caller's records stay
            // unchanged. The pointers remain valid because `copies` is not resized while they are
            // in use.
            QList<BookTarget> copies = records;
            QList<BookTarget *> pointers;
            for (BookTarget &c : copies) pointers << &c;
            const QList<BookTarget *> ordered = frames_in_reading_order(pointers);
            for (qsizetype k = 0; k < ordered.size(); ++k) {
                BookTarget &c = *ordered[k];
                // A hand-set profile keeps its type and number even if they differ from the
                // heading, in which case the pairing fails and the fallback below takes over.
                if (c.extra.value("profile_source").toString() == QLatin1String("manual")) continue;
                c.extra.insert("profile_type_id", headings[k].second.kind.value("id").toString());
                c.extra.insert("profile_number", headings[k].second.number);
            }
            LinkedPage named = insert_named_frame_references(content, copies, scope, false, title_limit);
            // If even one frame stays unplaced, this result is dropped and the work starts again
            // from `content`, so the two ways of linking are not mixed on a page.
            if (named.unplaced.isEmpty()) return named;
        }
    }

    QStringList lines = text_lines(content);
    QSet<int> linked = linked_positions(content);
    QList<QString> folded;
    for (const QString &line : lines) folded << folded_words(visible_without_prefix(line));
    // References are collected by line index and woven in at the end; inserting them at once would
    // shift the indexes that `folded` and `found` rely on. Boards that share a line keep the
    // record order.
    QMap<int, QStringList> before_line;
    QStringList appended;
    LinkedPage out;
    for (const BookTarget &r : records) {
        // Inserting each handled position below also means that a position occurring twice in
        // `records` gets one reference line.
        if (linked.contains(r.position)) continue;
        linked.insert(r.position);
        const QString role = r.extra.value("role").toString();
        const QVariant n_var = r.extra.value("n_var");
        QString label = QString::number(r.extra.value("task").toInt());
        // Task 12 with variation 2 gives "12.2"; a missing or zero variation gives "12".
        if (!n_var.isNull() && n_var.toInt() != 0) label += u'.' + QString::number(n_var.toInt());
        const std::optional<QJsonObject> type = first_type_of_role(scope, role);
        QString prefix = bts::style_prefix(QStringLiteral("D1"));
        if (type) {
            prefix = bts::style_prefix(dp::text_style(*type));
            // If format_caption() throws a core::Error, the type's name and the plain label serve
            // as the caption, so one odd label does not abort the whole page.
            try {
                label = dp::format_caption(*type, label);
            } catch (const core::Error &) {
                label = type->value("name").toString() + u' ' + label;
            }
        } else {
            const QString word = role == QLatin1String("task")     ? QString::fromUtf8("Задача")
                                 : role == QLatin1String("answer") ? QString::fromUtf8("Ответ")
                                                                   : QString::fromUtf8("Диаграмма");
            label = word + u' ' + label;
        }
        const QString reference = prefix + QStringLiteral("@DIAGRAM%1:%2@").arg(r.position).arg(label);
        const QString anchor = folded_words(pdf_text_structure::plain(anchors.value(r.position)), 7);
        int found = -1, count = 0;
        // An anchor under 12 characters could match by chance and is not searched for. A board
        // without an anchor has an empty one and goes to the end the same way.
        if (anchor.size() >= 12)
            for (int k = 0; k < folded.size(); ++k)
                if (folded[k].contains(anchor)) {
                    found = k;
                    ++count;
                }
        // Text found on several lines is as unclear as text found on none, so the last match is
        // not used.
        if (count == 1) {
            before_line[found] << reference;
        } else {
            appended << reference;
            out.unplaced << r.position;
        }
    }
    QStringList result;
    for (int k = 0; k < lines.size(); ++k) result << before_line.value(k) << lines[k];
    // Old trailing blank lines go first, so that one empty line separates the text from the
    // appended references.
    if (!appended.isEmpty()) {
        while (!result.isEmpty() && result.last().trimmed().isEmpty()) result.removeLast();
        result << QString() << appended;
    }
    out.text = finished(result);
    if (title_limit) out.text = caption_placement::limit_diagram_caption_titles(out.text, scope, *title_limit);
    return out;
}

// Each change goes back into `out`, where the next record reads it, so several tasks on one page
// build on each other. Pages that need no change keep their text as it was, line breaks included.
QMap<int, QString> prepare_inline_task_texts(const QList<BookTarget> &records, const QMap<int, QString> &texts,
                                             const QMap<int, QJsonObject> &task_options) {
    // The whole visible line must be the turn caption, with at most one closing mark; a sentence
    // that merely mentions the move does not match.
    static const QRegularExpression turn(QString::fromUtf8("^ход\\s+(?:черных|чёрных|белых)[.!:]?$"), RX_CI);
    static const QRegularExpression task_heading(
        QString::fromUtf8("^(?:задача|завдання|task|problem)\\s*(?:№|\\.|:)?\\s*\\d+"), RX_CI);
    static const QRegularExpression lead_marks("^(?:#{1,6}[ \\t]+)?[*_]*");
    QMap<int, QString> out = texts;
    for (const BookTarget &r : records) {
        if (r.extra.value("role").toString() != QLatin1String("task") || !out.contains(r.page)) continue;
        const int position = r.position;
        QStringList lines = text_lines(out.value(r.page));
        const auto body_of = [](const QString &line) {
            const QString t = line.trimmed();
            return t.mid(bts::paragraph_style(t).prefix_length).trimmed();
        };
        int turn_line = -1;
        for (int k = 0; k < lines.size() && turn_line < 0; ++k)
            if (turn.match(visible_without_prefix(lines[k])).hasMatch()) turn_line = k;
        const QJsonObject options = task_options.value(r.page);
        const QString token = QStringLiteral("[D1] @DIAGRAM%1:@").arg(position);
        // Here the link has to sit at the turn caption even if the text links the board elsewhere,
        // so old links to it are turned back into captions before the new one is written. Without
        // a turn caption the other branch decides.
        if (options.value("base_below").toBool() && turn_line >= 0) {
            QString style = options.value("heading_style").toString();
            // An unknown style id falls back just as a missing one does.
            if (!bts::STYLE_IDS.contains(style)) style = QStringLiteral("H2");
            for (int k = 0; k < lines.size(); ++k) {
                lines[k] = tokens_as_captions(lines[k], position);
                if (task_heading.match(visible_without_prefix(lines[k])).hasMatch())
                    lines[k] = bts::style_prefix(style) + body_of(lines[k]);
            }
            // The old style prefix is dropped because the token brings its own: for position 4,
            // "Ход белых" becomes "[D1] @DIAGRAM4:@Ход белых".
            lines[turn_line] = token + body_of(lines[turn_line]);
        } else {
            if (linked_positions(lines.join(u'\n')).contains(position)) continue;
            // A numbered task heading on any line, even behind "#" or emphasis marks, leaves the
            // page unchanged.
            const bool numbered = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
                QString rest = line.trimmed();
                rest.remove(lead_marks);
                return task_heading.match(rest.trimmed()).hasMatch();
            });
            if (numbered) continue;
            if (turn_line >= 0) lines[turn_line] = token + body_of(lines[turn_line]);
            else lines.prepend(token);
        }
        out.insert(r.page, lines.join(u'\n'));
    }
    return out;
}

} // namespace eklo::book::editor::page_cycle_scheme
