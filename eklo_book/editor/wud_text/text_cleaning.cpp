/*
 * Turns raw page text, split by "@number" lines, into clean paragraphs under the same page
 * markers. clean_text_blocks drives the work: per page it repairs characters and emphasis marks,
 * rejoins wrapped captions, gives answer numbers one bold form, and drops stray diagram labels.
 * paragraphs_of then decides for each line whether it opens a paragraph or continues the last one.
 * Soft-break marks at the start of a line steer that decision, so they are read into flags before
 * they are stripped. The diagram profile, with scopes worked out per page, tells headings and
 * captions from prose.
 */
#include "eklo_book/editor/wud_text/text_cleaning.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/emphasis.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/styles/diagram_vocabulary.h"
#include "eklo_book/styles/heading_test.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QJsonArray>

#include <algorithm>
#include <memory>
#include <set>

namespace eklo::book::editor::wud_text {

namespace styles = book_text_styles;

// A block runs from the end of its marker to the start of the next one: "@12\nText\n@13" gives
// {12, "Text"} and {13, ""}. Text before the first marker is dropped, text without a marker gives
// an empty list, and a repeated page number gives separate blocks.
QList<std::pair<int, QString>> parse_extra_text_blocks(const QString &text) {
    QList<std::pair<int, QString>> blocks;
    const QRegularExpression &opener = rx(QStringLiteral("(?m)^@\\s*(\\d{1,4})\\s*$"));
    QList<QRegularExpressionMatch> found;
    for (auto it = opener.globalMatch(text); it.hasNext();) found << it.next();
    for (qsizetype i = 0; i < found.size(); ++i) {
        const qsizetype start = found[i].capturedEnd();
        const qsizetype end = i + 1 < found.size() ? found[i + 1].capturedStart() : text.size();
        blocks.append({found[i].captured(1).toInt(), text.mid(start, end - start).trimmed()});
    }
    return blocks;
}

namespace {

bool is_blank(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x00A0); }

// Moves blanks at the inner edges of an emphasis pair outside the marks: "**word **next" becomes
// "**word** next". The body may not hold marks or line breaks, so nested or multi-line emphasis is
// left alone.
QString move_edges_in(const QString &text) {
    const QRegularExpression &pair = rx(
        QStringLiteral("(?<![*_])(?<mark>\\*{1,3}|_{1,3})(?![*_])(?<body>[^*_\\r\\n]+?)\\k<mark>(?![*_])"));
    QString out;
    qsizetype at = 0;
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const QString mark = m.captured(QStringLiteral("mark")), body = m.captured(QStringLiteral("body"));
        qsizetype a = 0, b = body.size();
        while (a < b && is_blank(body[a])) ++a;
        while (b > a && is_blank(body[b - 1])) --b;
        // A pair around nothing but blanks loses its marks and keeps the blanks.
        if (a == b) out += body;
        else out += body.left(a) + mark + body.mid(a, b - a) + mark + body.mid(b);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

QString soft_hyphens_in(const QString &text) {
    QString value = text;
    // A soft hyphen inside a word goes together with the line break after it, so "сло", soft
    // hyphen, line break, "во" becomes "слово". This has to come first: the next step turns the
    // remaining soft hyphens into plain ones and would leave the word split.
    value.replace(rx(QStringLiteral("(?<=\\w)\\x{00AD}-?[ \\t]*(?:\\r?\\n[\\x{E000} \\t]*)?(?=[a-zа-яёіїєґ])"), true),
                  QString());
    value.replace(QChar(0x00AD), QChar(u'-'));
    return value;
}

// Folds either spelling of "a" to the Latin letter; whatever else arrives gives "b". Callers
// therefore pass only a letter that their own pattern captured.
QString letter_of(const QString &suffix) {
    const QString s = suffix.toLower();
    return s == QStringLiteral("а") || s == QStringLiteral("a") ? QStringLiteral("a") : QStringLiteral("b");
}

QString visible(const QString &line) { return remove_marks(line).trimmed(); }

// One punctuation mark with optional spaces around it, or spaces alone.
const QString SEPARATOR = QStringLiteral("(?:\\s*[,;/\\-]\\s*|\\s+)");
const QString LETTER = QStringLiteral("[a-zа-яіїєґ]");

// A single letter is a list too, but letters without a separator are not: "a, b" passes and "ab"
// fails, so ordinary short words are not taken for labels.
bool is_letter_list(const QString &value) {
    return full_match(value, LETTER + QStringLiteral("(?:") + SEPARATOR + LETTER + QStringLiteral(")*"), true);
}

// chars is a set, not a suffix: with ".:;" the value "12.:" becomes "12".
QString strip_trailing(const QString &value, const QString &chars) {
    qsizetype end = value.size();
    while (end > 0 && chars.contains(value[end - 1])) --end;
    return value.left(end);
}

bool is_caption_noise(const QString &line) {
    // Trimmed again because the removed punctuation can uncover a space, as in "12 :".
    const QString value = strip_trailing(visible(line), QStringLiteral(".:;")).trimmed();
    return full_match(value, QStringLiteral("\\d{1,3}")) || is_letter_list(value);
}

} // namespace

QString move_markup_edge_spaces(const QString &text) { return outside_protected_tokens(text, move_edges_in); }

// Puts an answer number that trails a sentence on its own line: "Конец. 12" becomes "Конец.\n12".
// One-digit numbers stay in the text. The second rule drops the bold marks around the number, and
// normalise_answer_variant_headers, which runs next, sets them again for numbers from 10 up.
QString split_embedded_answer_headers(const QString &text) {
    QString value = text;
    value.replace(rx(QStringLiteral("(?m)([.!?…])\\s+(?<number>\\d{2,3})\\s*$")), QStringLiteral("\\1\n\\2"));
    value.replace(rx(QStringLiteral("(?m)([.!?…])\\s*\\*\\*\\s*(?<number>\\d{2,3})\\s*\\*\\*\\s*$")),
                  QStringLiteral("\\1\n\\2"));
    return value;
}

// Works in four steps: a number line and a letter line below it are merged, "number letter" lines
// get one form, a lone digit becomes a heading when the next line looks like a start, and lines
// that begin with a number from 10 up get that number in bold.
QString normalise_answer_variant_headers(const QString &text) {
    QStringList lines = text.split(u'\n');
    const QString number_only = QStringLiteral("\\s*(?:\\*\\*)?\\s*(\\d{1,3})\\s*(?:\\*\\*)?\\s*");
    const QRegularExpression &number_rx = rx(QStringLiteral("\\A(?:") + number_only + QStringLiteral(")\\z"));
    const QRegularExpression &letter_rx = rx(QStringLiteral("\\A\\s*(?:\\*\\*)?\\s*([абab])\\s*(?:\\*\\*)?\\s*\\z"));
    struct Pair {
        qsizetype number_line, letter_line;
        QString number, letter;
    };
    QList<Pair> pairs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto n = number_rx.match(lines[i]);
        if (!n.hasMatch()) continue;
        // The letter may stand up to three lines below its number, but the search stops at another
        // number line, so a letter is not given to the wrong answer.
        for (qsizetype j = i + 1; j <= i + 3 && j < lines.size(); ++j) {
            if (const auto l = letter_rx.match(lines[j]); l.hasMatch()) {
                pairs.append({i, j, n.captured(1), letter_of(l.captured(1))});
                break;
            }
            if (number_rx.match(lines[j]).hasMatch()) break;
        }
    }
    for (const Pair &p : pairs) {
        const bool both = std::any_of(
                              pairs.begin(), pairs.end(),
                              [&](const Pair &o) { return o.number == p.number && o.letter == QStringLiteral("a"); }) &&
                          std::any_of(pairs.begin(), pairs.end(), [&](const Pair &o) {
                              return o.number == p.number && o.letter == QStringLiteral("b");
                          });
        // A pair counts only when the same number was found with both letters; a stray "12" above
        // a single "a" is left as it was.
        if (!both) continue;
        lines[p.number_line] = QStringLiteral("**") + p.number + u'-' + p.letter + QStringLiteral("**");
        // Emptied, not removed, because the other pairs still hold line indexes into this list.
        lines[p.letter_line] = QString();
    }
    QString value = lines.join(u'\n');

    const QRegularExpression &variant = rx(
        QStringLiteral("(?m)^[ \\t]*(?:\\*\\*)?(?<number>\\d{1,3})(?:\\*\\*)?[ \\t]*(?:[-–—][ "
                       "\\t]*)?(?:\\*\\*)?(?<suffix>[абab])(?:\\*\\*)?[ \\t]*:?[ \\t]*$"),
        true);
    // Collected in a pass of its own, because the "b" that confirms an "a" can come later in the
    // text. Headers merged above are found here too.
    std::set<std::pair<int, QString>> seen;
    for (auto it = variant.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        seen.insert({m.captured(QStringLiteral("number")).toInt(), letter_of(m.captured(QStringLiteral("suffix")))});
    }
    {
        QString out;
        qsizetype at = 0;
        for (auto it = variant.globalMatch(value); it.hasNext();) {
            const auto m = it.next();
            const int number = m.captured(QStringLiteral("number")).toInt();
            out += value.mid(at, m.capturedStart() - at);
            // From 10 up a number with a letter is taken as a header at once. Below 10 both
            // letters must occur: "7 a" becomes "**7-a**" only if "7 b" is there as well, and
            // otherwise the line stays unchanged.
            if (number >= 10 ||
                (seen.count({number, QStringLiteral("a")}) && seen.count({number, QStringLiteral("b")})))
                out += QStringLiteral("**") + m.captured(QStringLiteral("number")) + u'-' +
                       letter_of(m.captured(QStringLiteral("suffix"))) + QStringLiteral("**");
            else out += m.captured();
            at = m.capturedEnd();
        }
        value = out + value.mid(at);
    }

    lines = value.split(u'\n');
    const QRegularExpression &lone = rx(QStringLiteral("\\A\\s*([1-9])\\s*\\z"));
    // The line right after the digit must begin with a capital, or with a circled number followed
    // by a dash or a letter. A digit above a blank line, or on the last line, stays plain.
    const QRegularExpression &next_start = rx(
        QStringLiteral("^\\s*(?:[A-ZА-ЯІЇЄҐЁ]|[❶❷❸❹❺❻❼❽❾❿①②③④⑤⑥⑦⑧⑨⑩]\\s*(?:—|[^\\W\\d_]))"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (const auto m = lone.match(lines[i]); m.hasMatch() && next_start.match(lines[i + 1]).hasMatch())
            lines[i] = QStringLiteral("**") + m.captured(1) + QStringLiteral("**");

    const QRegularExpression &numbered = rx(
        QStringLiteral("\\A[ \\t]*(?<number>\\d{1,3})(?<rest>(?:[ \\t]*:[ \\t]*|[ \\t]+).+)?[ \\t]*\\z"));
    // "12 Текст" becomes "**12** Текст" and "12" becomes "**12**", while "9 Текст" stays. Headers
    // made above begin with asterisks, which this pattern does not accept, so they are not marked
    // twice.
    for (QString &line : lines)
        if (const auto m = numbered.match(line); m.hasMatch() && m.captured(QStringLiteral("number")).toInt() >= 10)
            line = QStringLiteral("**") + m.captured(QStringLiteral("number")) + QStringLiteral("**") +
                   m.captured(QStringLiteral("rest"));
    return lines.join(u'\n');
}

// One line is enough: 32 visible characters, or four words of at least two letters.
// clean_text_blocks removes loose markers only on such pages, so a page made of labels alone keeps
// them.
bool has_prose_lines(const QStringList &lines) {
    const QRegularExpression &word = rx(QStringLiteral("[A-Za-zА-Яа-яІіЇїЄєҐґ]{2,}"));
    for (const QString &line : lines) {
        const QString value = visible(line);
        if (value.size() >= 32) return true;
        int words = 0;
        for (auto it = word.globalMatch(value); it.hasNext(); it.next()) ++words;
        if (words >= 4) return true;
    }
    return false;
}

bool is_standalone_diagram_marker(const QString &line) {
    QString value = remove_marks(line);
    // A piece sign followed by a letter is kept. This test must run before the signs are removed
    // below, or only the bare letter would be left to judge.
    if (search(value, QStringLiteral("[●○]\\s*[a-zа-яіїєґ]"), true)) return false;
    value.remove(rx(QStringLiteral("[●○❶❷❸❹❺❻❼❽❾❿①②③④⑤⑥⑦⑧⑨⑩]")));
    value = strip_trailing(value.simplified(), QStringLiteral(":.")).trimmed();
    // "в а" would pass the list test below as two letters with a space between them, though it is
    // a preposition before a label; the next line does the same for "і".
    if (full_match(value, QStringLiteral("(?:в|у|на)\\s+") + LETTER, true)) return false;
    if (full_match(value, QStringLiteral("(?:і|i)\\s+") + LETTER, true)) return false;
    const QString item = QStringLiteral("(?:\\d{1,3}|") + LETTER + QStringLiteral(")");
    // "❶ 12" is reduced to "12" and counts as a marker. A line of circled digits alone is reduced
    // to nothing, matches no item, and so is not a marker.
    return full_match(value, item + QStringLiteral("(?:") + SEPARATOR + item + QStringLiteral(")*"), true);
}

// Accepts "**12**" and "**7-a**", the forms that normalise_answer_variant_headers writes;
// clean_text_blocks uses it to spare them from marker removal.
bool is_numbered_answer_heading(const QString &line) {
    return full_match(line, QStringLiteral("\\s*\\*\\*\\d{1,3}(?:-[ab])?\\*\\*\\s*"), true);
}

// Section headings are passed over but still count as content, so a page of headings alone gives
// true, while a page without text gives false.
bool is_diagram_only_task_page(const QStringList &lines) {
    bool any = false;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty()) continue;
        any = true;
        if (is_section_heading_line(line)) continue;
        const QString value = strip_trailing(visible(line), QStringLiteral(":.")).trimmed();
        if (!full_match(value, QStringLiteral("\\d{1,3}")) && !is_letter_list(value)) return false;
    }
    return any;
}

// Drops number and letter lines only when one or two real lines remain: "12", "a", "Белые
// начинают" gives just the last. With more text, or none, the input comes back whole, its numbers
// included.
QStringList strip_task_caption_number_noise(const QStringList &lines) {
    QStringList kept;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty() && !is_caption_noise(line)) kept << line.trimmed();
    if (kept.size() == 1 || kept.size() == 2) return kept;
    return lines;
}

// Returns a copy of the profile in which types with the role "answer" also accept the solution
// titles below. Lists of types inside chapters are widened in the same way, each on its own.
QJsonObject solution_profile(const QJsonObject &profile) {
    static const QStringList SOLUTION_ALIASES{
        QStringLiteral("Ответ на задачу"),    QStringLiteral("Ответ к задаче"),
        QStringLiteral("Решение задачи"),     QStringLiteral("Решение"),
        QStringLiteral("Неправильный ответ"), QStringLiteral("Сравнительная диаграмма"),
        QStringLiteral("Сравнительная Диа."), QStringLiteral("Вариант")};
    const auto widen = [](QJsonArray types) {
        // Names that belong to types with another role, compared after case folding. An alias
        // found here is not added to an answer type, since one title would then mean two types.
        QSet<QString> used;
        for (const QJsonValue &value : types) {
            const QJsonObject type = value.toObject();
            if (type.value(QStringLiteral("role")).toString() == QStringLiteral("answer")) continue;
            for (const QJsonValue &alias : type.value(QStringLiteral("aliases")).toArray())
                used.insert(diagram_profiles::case_fold(alias.toString()));
        }
        for (qsizetype i = 0; i < types.size(); ++i) {
            QJsonObject type = types[i].toObject();
            if (type.value(QStringLiteral("role")).toString() != QStringLiteral("answer")) continue;
            QJsonArray aliases = type.value(QStringLiteral("aliases")).toArray();
            QSet<QString> own;
            for (const QJsonValue &alias : aliases) own.insert(diagram_profiles::case_fold(alias.toString()));
            for (const QString &alias : SOLUTION_ALIASES) {
                const QString key = diagram_profiles::case_fold(alias);
                if (used.contains(key) || own.contains(key)) continue;
                aliases.append(alias);
                own.insert(key);
            }
            type[QStringLiteral("aliases")] = aliases;
            // toObject gives a copy, so the changed type has to be stored back into the array.
            types[i] = type;
        }
        return types;
    };
    QJsonObject out = profile;
    out[QStringLiteral("types")] = widen(profile.value(QStringLiteral("types")).toArray());
    QJsonArray chapters = profile.value(QStringLiteral("chapters")).toArray();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        QJsonObject chapter = chapters[i].toObject();
        if (chapter.contains(QStringLiteral("types")))
            chapter[QStringLiteral("types")] = widen(chapter.value(QStringLiteral("types")).toArray());
        chapters[i] = chapter;
    }
    if (profile.contains(QStringLiteral("chapters"))) out[QStringLiteral("chapters")] = chapters;
    return out;
}

namespace {

struct PageScope {
    QJsonObject json;                                  // the profile scope, the default profile without one
    std::shared_ptr<const styles::CaptionScope> words; // the heading test's scope; null without a profile
};

// Cuts the style prefix that paragraph_style finds, so the heading test sees only the words.
QString without_prefix(const QString &line) {
    const QString value = line.trimmed();
    return value.mid(styles::paragraph_style(value).prefix_length).trimmed();
}

bool uncaptioned_heading(const QString &line, const PageScope &scope) {
    return styles::heading_test().is_heading(without_prefix(line), scope.words.get());
}

QString style_of(const QString &line) { return styles::paragraph_style(line.trimmed()).style; }

bool ends_terminal(const QString &text) { return search(text, QStringLiteral("[.!?:;]\\s*$")); }

// True for a line wholly inside one run of two or three marks, within the limit and without
// closing punctuation. "*слово*" fails because a single mark is not enough. The ending is tested
// on the plain text and on the marked line, since a full stop can stand inside or after the marks.
bool short_styled_title(const QString &line, int limit) {
    const QString plain = pdf_text_structure::plain(line).trimmed();
    if (plain.isEmpty() || plain.size() > limit) return false;
    if (!full_match(line.trimmed(), QStringLiteral("(\\*{2,3}|_{2,3})\\S.*?\\1"))) return false;
    return !ends_terminal(plain) && !ends_terminal(line.trimmed());
}

// Estimates the width of a full line as the upper-quartile length of the body lines with at least
// 20 characters: 30, 50, 60, 62, 64 gives index 3, so 62. With fewer than three such lines it
// gives 0, which switches off the short-line rule in paragraphs_of.
qsizetype full_line_length(const QStringList &lines) {
    QList<qsizetype> lengths;
    for (const QString &line : lines) {
        if (style_of(line) != QStringLiteral("Body")) continue;
        const qsizetype length = visible(line).size();
        if (length >= 20) lengths << length;
    }
    if (lengths.size() < 3) return 0;
    std::sort(lengths.begin(), lengths.end());
    return lengths[qsizetype((lengths.size() - 1) * 0.75)];
}

// The caption-wrap join tries every line break of the page against the profile's captions; a page
// whose lines, joined as that join joins them, hold no caption at all cannot gain one from it.
QString join_wrapped_references(const QString &content, const QJsonObject &scope) {
    // Text with "@" or a backtick skips this shortcut and goes straight to the full join. The
    // joined copy serves only the test; when it holds no caption, the content is returned with its
    // line breaks intact.
    if (!content.contains(u'@') && !content.contains(u'`')) {
        QString joined = content;
        joined.replace(rx(QStringLiteral("[ \\t]*\\r?\\n(?:[ \\t]*\\r?\\n)*[ \\t\\x{E000}]*")), QStringLiteral(" "));
        if (diagram_profiles::matches_utf16(joined, scope, true).isEmpty()) return content;
    }
    return caption_placement::join_wrapped_diagram_references(content, scope);
}

const QString BOLD_ANSWER_START = QStringLiteral("^\\s*\\*\\*\\d{1,3}(?:-[ab])?\\*\\*(?:\\s|:|$)");

// lines, soft and wrap run in parallel, one entry per line. The first rule that applies decides,
// so the order matters: rules that force a break come before those that join, and a double soft
// break (wrap) switches some of the break rules off.
QStringList paragraphs_of(const QStringList &lines, const QList<bool> &soft, const QList<bool> &wrap,
                          const CleaningOptions &options, const CleaningContext &context, const PageScope &scope,
                          int page) {
    QStringList paragraphs;
    const qsizetype full = full_line_length(lines);
    const std::optional<int> limit = context.title_limit;
    const std::optional<QJsonObject> caption_scope = scope.json;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (paragraphs.isEmpty()) {
            paragraphs << line;
            continue;
        }
        // Refers to the last element of paragraphs, and open() appends to that list, so previous
        // must not be used after it; the branches that call open() therefore end the iteration.
        QString &previous = paragraphs.back();
        const auto open = [&] { paragraphs << line; };
        if (context.keep_boundary && context.keep_boundary(page, previous, line)) {
            open();
            continue;
        }
        if (context.uncaptioned_diagrams &&
            (uncaptioned_heading(line, scope) || uncaptioned_heading(previous, scope))) {
            open();
            continue;
        }
        if (is_vantor_structural_line(line) || is_vantor_structural_line(previous)) {
            open();
            continue;
        }
        // Text may be joined only to text: if either side has a style other than Body, a new
        // paragraph starts. With a title limit, short bold titles and caption headings on either
        // side also break.
        if (style_of(line) != QStringLiteral("Body") || style_of(previous) != QStringLiteral("Body") ||
            (limit && (short_styled_title(line, *limit) || short_styled_title(previous, *limit) ||
                       search(line, QStringLiteral("^\\*{2,3}[^*\\n]{1,80}\\*{2,3}\\s*(?:\\(|:)")) ||
                       pdf_text_structure::caption_heading(line, caption_scope, *limit) ||
                       pdf_text_structure::caption_heading(previous, caption_scope, *limit)))) {
            open();
            continue;
        }
        if (wrap[i] || limit) {
            // A heading on the new line always opens. A heading above it opens too, unless the
            // line is marked as a wrap, in which case it may continue the heading.
            if (uncaptioned_heading(line, scope) || (uncaptioned_heading(previous, scope) && !wrap[i])) {
                open();
                continue;
            }
        }
        // The full stop or semicolon may be followed by closing marks, quotes or brackets, as in
        // "ход.»".
        if (options.keep_terminal_breaks && !wrap[i] && search(previous, QStringLiteral("[.;][*_`\"»”’)\\]]*\\s*$"))) {
            open();
            continue;
        }
        // Joins a word split across two italic runs: "*сло-*" loses "-*", the next line "*во*"
        // loses its first character, and the result is "*слово*".
        if (is_italic_word_wrap(previous, line)) {
            previous.replace(rx(QStringLiteral("-\\*\\s*$")), QString());
            previous += line.trimmed().mid(1);
            continue;
        }
        if (previous.trimmed().endsWith(u'-') && looks_like_word_continuation(line)) {
            // After a separate "ко-" the hyphen belongs to the word and stays; otherwise it goes,
            // and "сло-" with "во" gives "слово". Neither case adds a space.
            if (search(previous, QStringLiteral("(?:^|\\s)ко-\\s*$"), true)) {
                previous = previous.trimmed() + line;
            } else {
                previous.replace(rx(QStringLiteral("\\s*-\\s*$")), QString());
                previous += line;
            }
            continue;
        }
        // A line clearly shorter than the page's usual width ends its paragraph: with full at 60,
        // a 45-character line does and a 55-character one does not. It measures lines[i - 1],
        // because previous may already hold several joined lines. The index is valid, since the
        // first line was taken above.
        if (options.keep_terminal_breaks && !wrap[i] && full >= 40 &&
            double(visible(lines[i - 1]).size()) < 0.85 * full) {
            open();
            continue;
        }
        // A soft break joins with a space, but a line that starts with a bold answer number is
        // left to the general test below.
        if (soft[i] && !search(line, BOLD_ANSWER_START, true)) {
            previous += u' ' + line;
            continue;
        }
        if (should_merge_text_lines(previous, line, int(paragraphs.size()))) previous += u' ' + line;
        else open();
    }
    return paragraphs;
}

} // namespace

QString clean_text_blocks(const QString &raw_text, const CleaningOptions &options, const CleaningContext &context) {
    const QList<std::pair<int, QString>> blocks = parse_extra_text_blocks(raw_text);
    std::optional<QJsonObject> profile = context.profile;
    // In this mode the widened profile is used even when the caller gave none, built on the
    // defaults. The vocabulary below must come from the result, so that it knows the added titles.
    if (context.structured_mode == QStringLiteral("Ответы подряд") && context.numbered_answers)
        profile = solution_profile(profile ? *profile : diagram_profiles::defaults());
    std::unique_ptr<styles::DiagramVocabulary> vocabulary;
    if (profile) vocabulary = styles::diagram_vocabulary(profile->toVariantMap());
    const QJsonObject default_scope = diagram_profiles::defaults();

    QStringList out;
    for (const auto &[page, block] : blocks) {
        PageScope scope{profile ? diagram_profiles::effective(*profile, page) : default_scope,
                        vocabulary ? vocabulary->scope(page) : nullptr};
        QString content = repair_pdf_text_encoding(block);
        content = outside_protected_tokens(content, soft_hyphens_in);
        content = move_markup_edge_spaces(content);
        content = merge_adjacent_emphasis(content);
        // Removes a closing mark and an equal opening mark with only blanks between them:
        // "**один** **два**" becomes "**один два**".
        content.replace(rx(QStringLiteral("(?<!\\*)(\\*{1,3})(?!\\*)[ \\t]+\\1(?!\\*)")), QStringLiteral(" "));
        content = strip_repeated_page_number(content, page, context.page_number_formats);
        if (context.prepare_page) content = context.prepare_page(content, page);
        // Captions are rejoined while the line breaks are still in the text; after the split
        // below, lines can only be joined by the paragraph rules.
        content = join_wrapped_references(content, scope.json);
        content = normalise_answer_variant_headers(split_embedded_answer_headers(content));

        QStringList lines;
        QList<bool> soft, wrap;
        for (const QString &raw : content.split(u'\n')) {
            // One mark means a soft break and two mean a wrap, so wrap implies soft. Both are read
            // from raw, because the next step strips the marks.
            const bool one = raw.startsWith(QChar(PDF_SOFT_BREAK));
            const bool two = one && raw.size() > 1 && raw[1] == QChar(PDF_SOFT_BREAK);
            const QString line = strip_leading_soft_breaks(raw).simplified();
            // A blank line adds no flags either, which keeps the three lists equal in length.
            if (line.isEmpty()) continue;
            lines << line;
            soft << one;
            wrap << two;
        }
        // Goes from the end so that a removal does not shift the lines still to be checked, and
        // takes the flags out with the line, since paragraphs_of pairs them by index.
        if (has_prose_lines(lines))
            for (qsizetype i = lines.size() - 1; i >= 0; --i)
                if (is_standalone_diagram_marker(lines[i]) && !is_numbered_answer_heading(lines[i])) {
                    lines.removeAt(i);
                    soft.removeAt(i);
                    wrap.removeAt(i);
                }
        QStringList paragraphs = paragraphs_of(lines, soft, wrap, options, context, scope, page);
        if (options.drop_diagram_only_pages) {
            if (is_diagram_only_task_page(paragraphs)) paragraphs.clear();
            else paragraphs = strip_task_caption_number_noise(paragraphs);
        }
        const QString body = paragraphs
                                 .join(options.blank_line_after_paragraph ? QStringLiteral("\n\n")
                                                                          : QStringLiteral("\n"))
                                 .trimmed();
        // A page left without text still gives its "@12" line, so the page sequence has no holes.
        // body goes in last, so a "%1" inside the text is not replaced.
        out << (body.isEmpty() ? QStringLiteral("@%1").arg(page) : QStringLiteral("@%1\n%2").arg(page).arg(body));
    }
    QString text = out.join(QStringLiteral("\n\n"));
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    // Trailing white space is cut first, so the text ends with exactly one line feed before
    // caption_line_breaks gets it; input without page markers arrives there as a single line feed.
    text += u'\n';
    return caption_placement::caption_line_breaks(text, profile, !context.title_limit.has_value());
}

} // namespace eklo::book::editor::wud_text
