/*
 * Rewrites the text of a page so that caption lines become @DIAGRAM links to the page's records,
 * and hands back the records that got no link. The scope's aliases give one caption pattern, and
 * the records are indexed by task and number. A single pass over the lines then carries the
 * current task along, looks a caption up by its number first and by its literal title second, and
 * links a record at most once. Text of a repeated caption is held back during the pass and
 * inserted as notes at the end, when the output indices are final.
 */
#include "eklo_book/editor/slots/answer_caption_links.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/slots/structured_task_links.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace eklo::book::editor::structured_task_links {

namespace dp = diagram_profiles;
namespace pts = pdf_text_structure;
namespace bts = book_text_styles;

namespace {

// Lets \w, \d and \s follow Unicode. Without it \w would cover ASCII only, and squeeze_words would
// delete letters of other scripts.
constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto ANY_CASE = RX | QRegularExpression::CaseInsensitiveOption;

struct Caption {
    QString label; // the visible label with its number
    QString number;
    QString rest;
};

QString without_soft_break(const QString &line) {
    QString out = line;
    while (out.startsWith(pts::SOFT_BREAK)) out.remove(0, 1);
    return out;
}

// The soft breaks go first because the style prefix is measured from the start of the text.
QString body_of(const QString &line) {
    const QString text = without_soft_break(line);
    return text.mid(bts::paragraph_style(text).prefix_length);
}

QString style_of(const QString &line) { return bts::paragraph_style(without_soft_break(line)).style; }

// Only types with the role diagram or answer lend their aliases. A final dot is cut off an alias
// since the pattern allows an optional one itself, so "Dia." and "Dia" both match "Dia 3" and
// "Dia. 3".
QRegularExpression caption_rx(const QJsonObject &scope) {
    QStringList aliases;
    for (const QJsonValue &v : scope.value("types").toArray()) {
        const QJsonObject type = v.toObject();
        const QString role = type.value("role").toString();
        if (role != QLatin1String("diagram") && role != QLatin1String("answer")) continue;
        for (const QJsonValue &alias : type.value("aliases").toArray()) {
            QString text = alias.toString().trimmed();
            if (text.endsWith(u'.')) text.chop(1);
            if (!text.isEmpty()) aliases << text;
        }
    }
    // Longer aliases are tried first; those of equal length keep the scope's order.
    std::stable_sort(aliases.begin(), aliases.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList patterns;
    for (const QString &alias : aliases) {
        QStringList words;
        for (const QString &w : alias.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            words << QRegularExpression::escape(w);
        // Words of an alias may be parted by any run of whitespace in the text.
        patterns << words.join(QStringLiteral("\\s+"));
    }
    // An empty alternation would take any line that begins with a number for a caption. The empty
    // pattern returned here is what caption_of tests for to answer "no caption".
    if (patterns.isEmpty()) return {};
    // With the alias "Dia", "*Dia. 3*: White lives" gives label "Dia. 3", num "3" and rest "White
    // lives". The separator is optional, so "Dia 3 shows the answer" matches too, with rest "shows
    // the answer".
    return QRegularExpression(
        QStringLiteral("^[*_]?\\s*(?<label>(?:%1)\\.?\\s*(?<num>\\d+))[*_]*\\s*(?:[.:][*_]*\\s*)?(?<rest>.*)$")
            .arg(patterns.join(u'|')),
        ANY_CASE);
}

std::optional<Caption> caption_of(const QRegularExpression &form, const QString &line) {
    if (!form.isValid() || form.pattern().isEmpty()) return std::nullopt;
    const auto m = form.match(body_of(line));
    if (!m.hasMatch()) return std::nullopt;
    return Caption{pts::plain(m.captured("label")), m.captured("num"), m.captured("rest").trimmed()};
}

// Makes a title comparable with page text whatever its spacing, punctuation and case: "Dia. 3:
// Correct" becomes "dia3correct".
QString squeeze_words(const QString &text) {
    QString out = pts::plain(text);
    static const QRegularExpression non_word(QStringLiteral("[^\\w]+"), RX);
    out.remove(non_word);
    return dp::case_fold(out);
}

// Closing brackets or quotes may follow the mark, so "lives.)" ends a sentence.
bool ends_sentence(const QString &text) {
    static const QRegularExpression ender(QStringLiteral("[.!?…][^\\w]*$"), RX);
    return ender.match(pts::plain(text)).hasMatch();
}

// A single marker must open and close the text: "*text*" passes, "**text**" does not.
bool wholly_italic(const QString &text) {
    static const QRegularExpression italic(QStringLiteral("^(\\*|_)(?!\\1).*[^*_\\s]\\1$"), RX);
    return italic.match(text.trimmed()).hasMatch();
}

bool starts_lower(const QString &text) {
    static const QRegularExpression lower(QStringLiteral("^\\s*\\p{Ll}"), RX);
    return lower.match(text).hasMatch();
}

// heading_task wins over task. A null or non-integer value falls through to the next key, so a
// null never counts as task 0.
std::optional<int> task_of(const BookTarget &r) {
    for (const char *key : {"heading_task", "task"}) {
        bool ok = false;
        const int value = r.extra.value(key).toInt(&ok);
        if (ok && !r.extra.value(key).isNull()) return value;
    }
    return std::nullopt;
}

QString stripped(const QString &text, const QString &chars) {
    qsizetype from = 0, to = text.size();
    while (from < to && chars.contains(text.at(from))) ++from;
    while (to > from && chars.contains(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

QString prefix(const QString &style) { return bts::STYLE_IDS.contains(style) ? bts::style_prefix(style) : QString(); }

} // namespace

AnswerCaptionLinks link_answer_captions(const QString &content, const QList<BookTarget> &records,
                                        const QJsonObject &scope, const QString &heading_style,
                                        const QString &answer_style, const caption_ocr::CaptionPage *page) {
    const QRegularExpression form = caption_rx(scope);
    using Key = std::pair<int, QString>;
    // A record without a task or without any number is left out of the index and can then be
    // linked only by its title.
    const auto build_keys = [&](bool by_variation) {
        QMap<Key, QList<qsizetype>> keys;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const std::optional<int> task = task_of(records[i]);
            if (!task) continue;
            QString number = by_variation ? QString() : records[i].extra.value("profile_number").toString();
            if (number.isEmpty() && !records[i].extra.value("n_var").isNull())
                number = QString::number(records[i].extra.value("n_var").toInt());
            if (!number.isEmpty()) keys[{*task, number}] << i;
        }
        return keys;
    };
    QMap<Key, QList<qsizetype>> keys = build_keys(false);
    // One clash rebuilds the whole index from n_var alone. Two records of task 5 that both have
    // profile_number "1" but n_var 1 and 2 share a key at first, then get the keys 5/"1" and
    // 5/"2".
    if (std::any_of(keys.begin(), keys.end(), [](const QList<qsizetype> &frames) { return frames.size() > 1; }))
        keys = build_keys(true);

    QList<std::pair<QString, qsizetype>> titles; // squeezed literal title -> record
    QList<qsizetype> order;
    for (qsizetype i = 0; i < records.size(); ++i) order << i;
    // Sorted by box[1], then box[0], a missing value counting as 0. This order serves only to
    // choose the starting task below.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto ta = records[a].box[1].value_or(0), tb = records[b].box[1].value_or(0);
        return ta != tb ? ta < tb : records[a].box[0].value_or(0) < records[b].box[0].value_or(0);
    });
    if (page) {
        QList<caption_ocr::Frame> frames;
        for (const BookTarget &r : records) frames << caption_ocr::Frame{r.position, r.box, r.link_id};
        for (const caption_ocr::LiteralCaption &c : caption_ocr::physical_captions(*page, frames))
            for (qsizetype i = 0; i < records.size(); ++i)
                if (records[i].position == c.position) titles.append({squeeze_words(c.title), i});
    }
    // Captions may come before the first task line, so the pass starts with the task of the first
    // indexed record in that order. With no task at all, captions are not looked up by number.
    std::optional<int> current;
    for (qsizetype i : order) {
        const bool keyed = std::any_of(keys.begin(), keys.end(),
                                       [&](const QList<qsizetype> &f) { return f.contains(i); });
        if (keyed) {
            current = task_of(records[i]);
            break;
        }
    }

    QList<pts::TextLine> lines = pts::split_lines(content);
    QStringList out;
    QSet<qsizetype> linked;
    QMap<qsizetype, qsizetype> first_link_line; // record -> index in `out`
    // Kept aside until the pass ends, since inserting earlier would shift the indices in
    // first_link_line.
    QMap<qsizetype, QStringList> notes;
    const auto is_caption = [&](const QString &line) { return caption_of(form, line).has_value(); };
    const auto is_task_line = [&](const QString &line) {
        return task_line_number(pts::plain(body_of(line))).has_value();
    };
    for (qsizetype li = 0; li < lines.size(); ++li) {
        const QString line = lines[li].content;
        const QString visible = pts::plain(body_of(line));
        if (const std::optional<int> task = task_line_number(visible)) {
            current = *task;
            out << prefix(heading_style) + stripped(visible, QStringLiteral(" \t.:"));
            continue;
        }
        const QString style = style_of(line);
        // Other headings are written out as plain text and never tried as captions, unless they
        // hold an "@".
        if (style.startsWith(u'H') && !line.contains(u'@')) {
            out << prefix(style) + visible;
            continue;
        }
        const std::optional<Caption> caption = caption_of(form, line);
        std::optional<qsizetype> frame;
        QString label, rest;
        if (caption && current) {
            // No record, or several, under the key leaves frame unset, and the line goes on to the
            // title lookup.
            const QList<qsizetype> named = keys.value({*current, caption->number});
            if (named.size() == 1 && linked.contains(named.first())) {
                // A repeated caption: a note after the frame's first link.
                QStringList note{caption->rest};
                // Body lines that are wholly italic or begin in lower case are taken as the note's
                // continuation and consumed here, so they do not appear a second time. A repeated
                // caption with no text leaves nothing in the output.
                while (li + 1 < lines.size()) {
                    const QString next = lines[li + 1].content;
                    if (style_of(next) != QLatin1String("Body") || next.trimmed().isEmpty() || is_caption(next) ||
                        !(wholly_italic(next) || starts_lower(next)))
                        break;
                    note << next;
                    ++li;
                }
                QString joined = pts::plain(note.join(u' '));
                if (!joined.isEmpty()) notes[named.first()] << joined;
                continue;
            }
            if (named.size() == 1) {
                frame = named.first();
                label = caption->label;
                rest = caption->rest;
            }
        }
        if (!frame && !line.contains(u'@')) {
            const QString squeezed = squeeze_words(line);
            // The first title that begins the line and whose record is still unlinked wins.
            for (const auto &[title, index] : titles) {
                if (linked.contains(index) || title.isEmpty() || !squeezed.startsWith(title)) continue;
                frame = index;
                static const QRegularExpression cut(QStringLiteral("[.:](?=\\s)"), RX);
                // The label ends at the first dot or colon followed by a space: "Variation A:
                // White lives" gives "Variation A" and "White lives". With no such mark the whole
                // line is the label.
                const qsizetype at = visible.indexOf(cut);
                if (at >= 0) {
                    label = stripped(visible.left(at), QStringLiteral(" \t*_"));
                    rest = visible.mid(at + 1).trimmed();
                } else {
                    label = stripped(visible, QStringLiteral(" \t."));
                }
                break;
            }
        }
        if (!frame) {
            out << line;
            continue;
        }
        linked.insert(*frame);
        // Taken before the link is appended, so the size is the index the link is about to get.
        first_link_line.insert(*frame, out.size());
        // Position 4 and label "Dia 3" give "@DIAGRAM4:Dia 3@". The label is filled in last, so a
        // percent sign in it is not read as a place marker.
        out << prefix(answer_style) + QStringLiteral("@DIAGRAM%1:%2@").arg(records[*frame].position).arg(label);
        if (rest.isEmpty()) continue;
        // Caption text broken over several lines is joined until it ends a sentence. A blank line,
        // another style, an "@", a caption or a task line stops it, so the next item is not
        // swallowed.
        while (!ends_sentence(rest) && li + 1 < lines.size()) {
            const QString next = lines[li + 1].content;
            if (style_of(next) != QLatin1String("Body") || next.trimmed().isEmpty() || next.contains(u'@') ||
                is_caption(next) || is_task_line(next))
                break;
            rest = pts::join_pdf_line_fragments(rest, next);
            ++li;
        }
        out << rest;
    }
    // Notes go right after the first link of their frame, later lines first so indices hold.
    QList<qsizetype> with_notes = notes.keys();
    std::sort(with_notes.begin(), with_notes.end(),
              [&](qsizetype a, qsizetype b) { return first_link_line.value(a) > first_link_line.value(b); });
    for (qsizetype record : with_notes) {
        // The notes land between the link and any text that followed it. Inserting them last to
        // first at the same index keeps their order.
        const qsizetype at = first_link_line.value(record) + 1;
        for (qsizetype n = notes[record].size() - 1; n >= 0; --n) out.insert(at, notes[record][n]);
    }
    QString text = out.join(u'\n');
    while (text.endsWith(u'\n') || text.endsWith(u' ')) text.chop(1);
    // The text ends with exactly one newline, even when there was no content.
    text += u'\n';
    QList<BookTarget> unlinked;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (!linked.contains(i)) unlinked << records[i];
    return {text, unlinked};
}

} // namespace eklo::book::editor::structured_task_links
