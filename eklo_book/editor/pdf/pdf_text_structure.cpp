/*
 * Rewrites marked-up book text line by line: clears word emphasis, changes paragraph styles,
 * carries styled lines over into newly read text and moves diagram links onto lines of their own.
 * The functions take text and return new text, sharing nothing but constant patterns. split_lines
 * cuts the text and keeps the line endings, styled parts a line into prefix and body, and plain
 * reduces a body to the bare words by which lines are compared. paragraph_diagram_links finds its
 * insertion point with sentence_start and ends by running remove_leading_caption_repeats on the
 * result.
 */
#include "eklo_book/editor/pdf/pdf_text_structure.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace eklo::book::editor::pdf_text_structure {

namespace dp = diagram_profiles;
namespace bts = book_text_styles;

namespace {

// Makes \w and \s follow Unicode. Without it a Cyrillic letter would not count as a word
// character, and the checks for marks inside words would fail on it.
constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;
// Written to go inside a character class. The letters after the ranges lie outside а-я and А-Я in
// Unicode, so they are listed one by one.
const QString LETTERS = QStringLiteral("a-zA-Zа-яА-ЯёЁіІїЇєЄґҐ");

QRegularExpression rx(const QString &pattern) { return QRegularExpression(pattern, RX); }

// Capture 1 is the diagram's number, capture 2 its label: "@DIAGRAM12:Fig. 3@" gives 12 and "Fig.
// 3". The label may be empty but holds no "@" or newline.
const QRegularExpression &diagram_token_rx() {
    static const QRegularExpression r = rx(QStringLiteral("@DIAGRAM(\\d+):([^@\\n]*)@"));
    return r;
}

// Spans whose own characters must survive the clearing of emphasis: @...@ tokens, code in
// backticks and web addresses, where "_" or "*" is not a mark.
const QRegularExpression &protected_rx() {
    static const QRegularExpression r = rx(QStringLiteral("@[^@\\n]*@|`[^`\\n]*`|https?://\\S+"));
    return r;
}

QString strip_soft_breaks(const QString &line) {
    qsizetype i = 0;
    while (i < line.size() && line.at(i) == QChar(SOFT_BREAK)) ++i;
    return line.mid(i);
}

QString labels_for_tokens(const QString &text) {
    QString out = text;
    out.replace(diagram_token_rx(), QStringLiteral("\\2"));
    return out;
}

// Two characters starting with D, such as D0 to D3.
bool is_d_style(const QString &style) { return style.size() == 2 && style.startsWith(u'D'); }

QJsonObject scope_or_default(const std::optional<QJsonObject> &scope) { return scope ? *scope : dp::defaults(); }

QSet<int> token_positions(const QString &text) {
    QSet<int> out;
    auto it = diagram_token_rx().globalMatch(text);
    while (it.hasNext()) out.insert(it.next().captured(1).toInt());
    return out;
}

QString strip_chars(const QString &text, const QString &chars) {
    qsizetype a = 0, b = text.size();
    while (a < b && chars.contains(text.at(a))) ++a;
    while (b > a && chars.contains(text.at(b - 1))) --b;
    return text.mid(a, b - a);
}

// One pass of the paired-emphasis rules; returns the text changed or not.
QString emphasis_pass(const QString &text) {
    // Longer marks come first, so "***" is tried before "**" and "*". For each mark, tight takes a
    // pair that hugs its text and is not glued to a word outside, which leaves "snake_case_name"
    // alone. padded takes a pair with blanks inside the marks and no other "*" or "_" between
    // them.
    static const QList<std::pair<QRegularExpression, QRegularExpression>> rules = [] {
        QList<std::pair<QRegularExpression, QRegularExpression>> out;
        for (const char *mark : {"***", "___", "**", "__", "*", "_"}) {
            const QString m = QRegularExpression::escape(QString::fromLatin1(mark));
            const QString c = QRegularExpression::escape(QString(QChar::fromLatin1(mark[0])));
            // The marks of a longer run are not taken apart: "**word**" is no pair of "*".
            const QRegularExpression tight = rx(
                QStringLiteral("(?<![\\\\\\w%2])%1(?!%2)(\\S(?:[^\\n]*?\\S)?)(?<!%2)%1(?![\\w%2])").arg(m, c));
            const QRegularExpression padded = rx(
                QStringLiteral("(?<![\\\\\\w%2])%1(?!%2)([ \\t\\x{00A0}]*)"
                               "([^ \\t\\x{00A0}*_\\n](?:[^*_\\n]*[^ \\t\\x{00A0}*_\\n])?)"
                               "([ \\t\\x{00A0}]*)%1(?!%2)")
                    .arg(m, c));
            out.append({tight, padded});
        }
        return out;
    }();
    QString out = text;
    for (const auto &[tight, padded] : rules) {
        out.replace(tight, QStringLiteral("\\1"));
        QString rebuilt;
        qsizetype at = 0;
        auto it = padded.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            // padded also matches pairs without blanks, which tight has just refused, as in
            // "*word*next". They are skipped and stay as they are; at does not move, so the next
            // rebuilt piece copies them along.
            if (m.captured(1).isEmpty() && m.captured(3).isEmpty()) continue;
            rebuilt += out.mid(at, m.capturedStart() - at) + m.captured(1) + m.captured(2) + m.captured(3);
            at = m.capturedEnd();
        }
        if (at > 0) out = rebuilt + out.mid(at);
    }
    return out;
}

QString clear_unprotected(const QString &text) {
    QString out = text;
    // One pass may uncover marks for an earlier rule. In "_**a**_" the "**" pair is refused at
    // first because "_" counts as a word character; the "_" rule then leaves "**a**", and the
    // second pass gives "a". Each change removes marks, so the loop ends.
    for (;;) {
        const QString next = emphasis_pass(out);
        if (next == out) break;
        out = next;
    }
    // A pair around nothing but blanks, such as "** **", shrinks to one space.
    static const QRegularExpression empty = rx(QStringLiteral("(\\*{1,3})[ \\t\\x{00A0}]+\\1"));
    out.replace(empty, QStringLiteral(" "));
    // Bold on the first part of a word: "**Wo**rd" becomes "Word". The tight rule refuses it
    // because a letter follows the closing mark.
    static const QRegularExpression word_start = rx(QStringLiteral("(?<![\\\\*])\\*\\*([^*\\n]+?)\\*\\*(?=\\w)"));
    out.replace(word_start, QStringLiteral("\\1"));
    static const QRegularExpression underline = rx(QStringLiteral("</?u>"));
    out.remove(underline);
    return out;
}

bool has_text(const QString &line) { return !line.trimmed().isEmpty(); }

QString styled_body(const QString &line) {
    const QString without_soft = strip_soft_breaks(line);
    return without_soft.mid(bts::paragraph_style(without_soft).prefix_length);
}

std::optional<dp::CaptionHit> first_hit(const QString &text, const QJsonObject &scope) {
    const QList<dp::CaptionHit> hits = dp::matches_utf16(text, scope, false);
    if (hits.isEmpty()) return std::nullopt;
    return hits.first();
}

} // namespace

// Joining each content with its ending gives the text back unchanged, which the rewriting
// functions rely on. "a\r\nb\n" gives two lines, with no empty third one after the last newline;
// empty text gives no lines.
QList<TextLine> split_lines(const QString &text) {
    QList<TextLine> out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype nl = text.indexOf(u'\n', at);
        if (nl < 0) {
            out << TextLine{text.mid(at), {}};
            break;
        }
        const bool crlf = nl > at && text.at(nl - 1) == u'\r';
        out << TextLine{text.mid(at, nl - at - (crlf ? 1 : 0)), crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")};
        at = nl + 1;
    }
    return out;
}

QString clear_word_formatting(const QString &text) {
    // The placeholder mark is a run of NUL characters, lengthened until the text does not contain
    // it, so a placeholder cannot be confused with real text.
    QString marker(1, QChar(u'\0'));
    while (text.contains(marker)) marker += QChar(u'\0');
    QStringList spans;
    QString work;
    qsizetype at = 0;
    auto it = protected_rx().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString span = m.captured();
        const auto token = diagram_token_rx().match(span);
        // A diagram token stays, but its label is cleaned by the same function: "**@DIAGRAM3:*Fig.
        // 3*@**" ends as "@DIAGRAM3:Fig. 3@".
        if (token.hasMatch() && token.capturedStart() == 0 && token.capturedEnd() == span.size())
            span = QStringLiteral("@DIAGRAM%1:%2@").arg(token.captured(1), clear_word_formatting(token.captured(2)));
        work += text.mid(at, m.capturedStart() - at) + marker + QString::number(spans.size()) + marker;
        spans << span;
        at = m.capturedEnd();
    }
    work += text.mid(at);
    // The rules see a placeholder where each protected span was, so marks around a span are still
    // paired and removed while the span itself is out of reach.
    QString out = clear_unprotected(work);
    for (qsizetype i = spans.size() - 1; i >= 0; --i) out.replace(marker + QString::number(i) + marker, spans[i]);
    return out;
}

// Gives the key for comparing lines and measuring visible text. Labels are unwrapped first, so
// that marks inside them are cleared with the rest: "@DIAGRAM4:**Fig.  4**@ shows" becomes "Fig. 4
// shows". A paragraph prefix is not removed here; callers with a styled line pass only its body.
QString plain(const QString &text) {
    QString out = labels_for_tokens(text);
    static const QRegularExpression soft = rx(QStringLiteral("(^|\\n)\\x{E000}+"));
    out.replace(soft, QStringLiteral("\\1"));
    out = clear_word_formatting(out);
    static const QRegularExpression ws = rx(QStringLiteral("\\s+"));
    out.replace(ws, QStringLiteral(" "));
    return out.trimmed();
}

QString join_pdf_line_fragments(const QString &previous, const QString &current) {
    static const QRegularExpression ws_end = rx(QStringLiteral("\\s+$"));
    static const QRegularExpression ws_start = rx(QStringLiteral("^\\s+"));
    QString prev = previous;
    prev.remove(ws_end);
    QString cur = current;
    cur.remove(ws_start);
    // The hyphen may be followed by a closing emphasis mark, and the next line may start with an
    // opening one; both are captured so that the word can be joined across them.
    static const QRegularExpression tail = rx(QStringLiteral("([%1]+)-(\\*{1,3}|_{1,3})?$").arg(LETTERS));
    static const QRegularExpression head = rx(QStringLiteral("^(\\*{1,3}|_{1,3})?[%1]").arg(LETTERS));
    const auto t = tail.match(prev);
    const auto h = head.match(cur);
    if (t.hasMatch() && h.hasMatch()) {
        const QString closing = t.captured(2), opening = h.captured(1);
        // A "*" mark against a "_" mark is no continuation of the same emphasis; such lines fall
        // through to the join with a space.
        const bool same_kind = closing.isEmpty() || opening.isEmpty() || closing.at(0) == opening.at(0);
        if (same_kind) {
            const QString word = t.captured(1);
            // The whole run of letters before the hyphen must be "ко", in any letter case, for the
            // hyphen to stay.
            const bool keep_hyphen = word.compare(QStringLiteral("ко"), Qt::CaseInsensitive) == 0;
            QString left = prev.left(t.capturedStart(1)) + word + (keep_hyphen ? QStringLiteral("-") : QString());
            QString right = cur;
            // Equal marks on both sides cancel out: "**exam-**" and "**ple**" give "**example**".
            // Otherwise the closing mark is put back where it stood, after the first half.
            if (!closing.isEmpty() && closing == opening) {
                right = cur.mid(opening.size());
            } else {
                left += closing;
            }
            return left + right;
        }
    }
    return prev + u' ' + cur;
}

// Every name is checked before any line is touched, so an unknown style throws ValueError and
// nothing is half done. If a style is mapped twice, the later entry wins. Each line is looked up
// once by its original style, so mapping H1 to H2 and H2 to H1 swaps them without chaining.
QString replace_styles(const QString &text, const QList<std::pair<QString, QString>> &mapping, bool clear_words) {
    QHash<QString, QString> map;
    for (const auto &[from, to] : mapping) {
        if (!bts::STYLE_IDS.contains(from) || !bts::STYLE_IDS.contains(to))
            throw core::ValueError("Unknown paragraph style");
        map.insert(from, to);
    }
    QString out;
    for (const TextLine &line : split_lines(text)) {
        QString content = line.content;
        // Lines that have only a prefix and no visible body keep their style.
        if (has_text(styled_body(content))) {
            const QString body_with_prefix = strip_soft_breaks(content);
            const QString soft = content.left(content.size() - body_with_prefix.size());
            const bts::LineStyle style = bts::paragraph_style(body_with_prefix);
            if (map.contains(style.style)) {
                QString body = body_with_prefix.mid(style.prefix_length);
                if (clear_words) body = clear_word_formatting(body);
                content = soft + bts::style_prefix(map.value(style.style)) + body;
            }
        }
        out += content + line.ending;
    }
    return out;
}

// Maps each heading and diagram style to itself, so the styles stay and only the clearing of words
// takes effect. Body lines are not in the map and keep their emphasis.
QString clear_heading_word_formatting(const QString &text) {
    QList<std::pair<QString, QString>> mapping;
    for (const char *style : {"H0", "H1", "H2", "H3", "H4", "H5", "H6", "D0", "D1", "D2", "D3"})
        mapping.append({QString::fromLatin1(style), QString::fromLatin1(style)});
    return replace_styles(text, mapping, true);
}

namespace {

struct StyledLine {
    QString prefix; // soft-break marks and the paragraph prefix
    QString body;
    QString style;
};

// prefix + body is always the whole content. prefix_length counts from after the soft-break marks,
// so their number is added to find the cut.
StyledLine styled(const QString &content) {
    const QString without_soft = strip_soft_breaks(content);
    const bts::LineStyle style = bts::paragraph_style(without_soft);
    const qsizetype prefix_end = content.size() - without_soft.size() + style.prefix_length;
    return {content.left(prefix_end), content.mid(prefix_end), style.style};
}

// True when one token makes up the whole body, as in the link lines that paragraph_diagram_links
// inserts.
bool is_link_line(const QString &content) {
    const QString body = styled(content).body.trimmed();
    const auto m = diagram_token_rx().match(body);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedEnd() == body.size();
}

} // namespace

// Carries styles and diagram links from the existing text into a new reading of it. Lines are
// matched by their plain body, so a change of style, emphasis or spacing does not break the match,
// while a change of wording does.
QString preserve_reviewed(const QString &incoming, const QString &existing) {
    QHash<QString, QStringList> reviewed;
    QHash<QString, QStringList> link_lines;
    QStringList pending_links;
    for (const TextLine &line : split_lines(existing)) {
        if (!has_text(line.content)) continue;
        const StyledLine s = styled(line.content);
        if (is_link_line(line.content)) {
            pending_links << line.content;
            continue;
        }
        const QString key = plain(s.body);
        if (s.style != "Body" || line.content.contains(QStringLiteral("@DIAGRAM"))) reviewed[key] << line.content;
        // A run of link lines belongs to the next text line, whose key is used to find their place
        // in the incoming text.
        if (!pending_links.isEmpty()) {
            link_lines[key] += pending_links;
            pending_links.clear();
        }
    }
    // Starts with every diagram the incoming text already links, so that a saved link line is not
    // added a second time.
    QSet<int> linked = token_positions(incoming);
    QString out;
    for (const TextLine &line : split_lines(incoming)) {
        if (!has_text(line.content)) {
            out += line.content + line.ending;
            continue;
        }
        const StyledLine s = styled(line.content);
        const QString key = plain(s.body);
        QStringList &links = link_lines[key];
        for (auto it = links.begin(); it != links.end();) {
            const QSet<int> positions = token_positions(*it);
            // A link line holds one token, so the first number stands for the whole set.
            if (!positions.isEmpty() && !linked.contains(*positions.begin())) {
                out += *it + u'\n';
                linked.unite(positions);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
        QStringList &candidates = reviewed[key];
        if (candidates.isEmpty() || is_link_line(line.content)) {
            out += line.content + line.ending;
            continue;
        }
        // Lines with equal text are used up in their order: the first incoming copy takes the
        // first saved one, the second takes the next.
        const QString old = candidates.takeFirst();
        const QSet<int> old_positions = token_positions(old), new_positions = token_positions(line.content);
        const QSet<int> missing = QSet<int>(old_positions).subtract(new_positions);
        const QSet<int> added = QSet<int>(new_positions).subtract(old_positions);
        // With diagrams 3 and 4 in the saved line and only 3 in the new one, 4 is missing. If 4 is
        // already linked elsewhere, the incoming line stays, because the saved one would link it
        // twice. If the new line has a token the saved one lacks, only the saved prefix is taken,
        // so the new token is kept. Otherwise the saved line returns whole.
        if (missing.intersects(linked)) {
            out += line.content + line.ending;
        } else if (!added.isEmpty()) {
            out += styled(old).prefix + s.body + line.ending;
        } else {
            out += old + line.ending;
        }
    }
    return out;
}

// True for a line that starts with its only caption and has at most title_limit characters after
// it. If "Diagram 5" is the hit in "Diagram 5. White to move", the rest is "White to move", 13
// characters, once the dot and the space are stripped.
bool caption_heading(const QString &line, const std::optional<QJsonObject> &scope, int title_limit) {
    const QString visible = plain(styled(line).body);
    const QList<dp::CaptionHit> hits = dp::matches_utf16(visible, scope_or_default(scope), false);
    if (hits.size() != 1 || hits.first().start != 0) return false;
    const QString rest = strip_chars(visible.mid(hits.first().end), QStringLiteral(" \t\u00A0.:–—-"));
    return rest.size() <= title_limit;
}

// Walks back from the end to where the unfinished sentence starts, and returns that index. For "A
// ends.", "White then", "plays" it is 1. It equals the size when the last line closes a sentence,
// is blank, has a style or mentions a diagram.
qsizetype sentence_start(const QStringList &lines) {
    static const QString enders = QStringLiteral(".!?…:;»\"”)]");
    qsizetype i = lines.size();
    while (i > 0) {
        QString line = lines[i - 1];
        while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
        line = strip_soft_breaks(line);
        if (bts::paragraph_style(line).style != "Body" || line.contains(QStringLiteral("@DIAGRAM"))) break;
        // Tested on the plain text, so that a closing mark, as in "**end.**", does not hide the
        // full stop.
        const QString visible = plain(line);
        if (visible.isEmpty() || enders.contains(visible.back())) break;
        --i;
    }
    return i;
}

// Keeps a diagram token that already stands as a caption line and takes the others out of running
// text. "as in @DIAGRAM7:Diagram 7@ here" becomes "as in Diagram 7 here", with a link line for
// diagram 7 before the sentence.
QString paragraph_diagram_links(const QString &text, const std::optional<QJsonObject> &scope, int title_limit) {
    const QJsonObject caption_scope = scope_or_default(scope);
    QSet<int> linked;
    QStringList out;
    for (const TextLine &line : split_lines(text)) {
        QList<QRegularExpressionMatch> tokens;
        auto it = diagram_token_rx().globalMatch(line.content);
        while (it.hasNext()) tokens << it.next();
        if (tokens.isEmpty()) {
            out << line.content + line.ending;
            continue;
        }
        const StyledLine s = styled(line.content);
        if (tokens.size() == 1) {
            const qsizetype body_start = s.prefix.size();
            const QString before = line.content.mid(body_start, tokens[0].capturedStart() - body_start);
            const QString after = strip_chars(plain(line.content.mid(tokens[0].capturedEnd())),
                                              QStringLiteral(" \t\u00A0.:–—-"));
            // A single token with nothing visible before it is a caption line if it has a D style
            // or only a short title after it.
            if (plain(before).isEmpty() && (is_d_style(s.style) || after.size() <= title_limit)) {
                linked.insert(tokens[0].captured(1).toInt());
                out << line.content + line.ending;
                continue;
            }
        }
        QStringList new_links;
        QString rewritten;
        qsizetype at = 0;
        for (const auto &token : tokens) {
            rewritten += line.content.mid(at, token.capturedStart() - at) + token.captured(2);
            at = token.capturedEnd();
            const int position = token.captured(1).toInt();
            // The token has already been replaced by its label; only the second link line for the
            // same diagram is skipped.
            if (linked.contains(position)) continue;
            const auto hit = first_hit(token.captured(2), caption_scope);
            // The caption kind found in the label decides the style; a label without a caption
            // gets D1.
            const QString style = hit ? dp::text_style(hit->kind) : QStringLiteral("D1");
            new_links << bts::style_prefix(style) + token.captured() + u'\n';
            linked.insert(position);
        }
        rewritten += line.content.mid(at);
        // Computed before the current line is appended, so the links land ahead of the sentence
        // that runs into it. Adding i keeps them in token order. Links inserted earlier contain
        // "@DIAGRAM" and stop the search, so later ones come after them.
        const qsizetype insert_at = sentence_start(out);
        for (qsizetype i = 0; i < new_links.size(); ++i) out.insert(insert_at + i, new_links[i]);
        out << rewritten + line.ending;
    }
    return remove_leading_caption_repeats(out.join(QString()), scope);
}

// After lines that start with a diagram token, drops the same caption from the start of the next
// text line. With "Diagram 7" announced, "Diagram 7. White wins" becomes "White wins".
QString remove_leading_caption_repeats(const QString &text, const std::optional<QJsonObject> &scope) {
    const QJsonObject caption_scope = scope_or_default(scope);
    static const QRegularExpression mark_rx = rx(QStringLiteral("^(\\*{1,3}|_{1,3})"));
    static const QRegularExpression lead_rx = rx(QStringLiteral("^\\s*[.:]?\\s*"));
    static const QRegularExpression dots_rx = rx(QStringLiteral("^[.:]+"));
    QSet<dp::CaptionKey> announced;
    QString out;
    for (const TextLine &line : split_lines(text)) {
        if (!has_text(line.content)) {
            out += line.content + line.ending;
            continue;
        }
        const StyledLine s = styled(line.content);
        const QString body = s.body.trimmed();
        const auto token = diagram_token_rx().match(body);
        if (token.hasMatch() && token.capturedStart() == 0) {
            // With an empty label the caption is looked for in the text after the token.
            QString label = token.captured(2).isEmpty() ? body.mid(token.capturedEnd()) : token.captured(2);
            label = label.trimmed();
            label.remove(mark_rx);
            const auto hit = first_hit(label, caption_scope);
            if (hit && hit->start == 0) announced.insert(dp::caption_key(*hit));
            out += line.content + line.ending;
            continue;
        }
        QString rest = s.body;
        qsizetype blanks = 0;
        while (blanks < rest.size() && (rest.at(blanks) == u' ' || rest.at(blanks) == u'\t')) ++blanks;
        rest = rest.mid(blanks);
        QString mark;
        const auto m = mark_rx.match(rest);
        if (m.hasMatch()) {
            mark = m.captured(1);
            rest = rest.mid(mark.size());
        }
        const auto hit = first_hit(rest, caption_scope);
        if (!announced.isEmpty() && hit && hit->start == 0 && announced.contains(dp::caption_key(*hit))) {
            QString after = rest.mid(hit->end);
            after.remove(dots_rx);
            // Follows an emphasis mark opened before the caption. "**Diagram 7.** White wins"
            // closes it right after the caption, so both marks go; "**Diagram 7. White wins**"
            // leaves it open, so it is put back: "**White wins**".
            bool mark_open = !mark.isEmpty();
            if (mark_open && after.startsWith(mark)) {
                after = after.mid(mark.size());
                mark_open = false;
            }
            after.remove(lead_rx);
            if (mark_open && !after.isEmpty()) after = mark + after;
            // If nothing visible is left, the line goes together with its ending. A line with a D
            // style loses its prefix, since the caption that called for it is gone.
            if (!plain(after).isEmpty()) out += (is_d_style(s.style) ? QString() : s.prefix) + after + line.ending;
        } else {
            out += line.content + line.ending;
        }
        // An announcement lasts for one text line only. Blank lines skip this point, so they may
        // stand between the link and its text.
        announced.clear();
    }
    return out;
}

// An empty optional means no limit on that side: "3" and a blank To give {3, none}. Text that is
// no number, is out of int range or breaks the order throws. The page count is not known here, so
// the caller's last page may lie beyond the document.
std::pair<std::optional<int>, std::optional<int>> page_range(const QString &scope_choice, const QString &from,
                                                             const QString &to) {
    if (scope_choice == "All pages") return {std::nullopt, std::nullopt};
    const core::ValueError error(
        "Enter a valid page range: From must be at least 1; To must be at least From or blank.");
    bool ok = false;
    const int first = from.trimmed().toInt(&ok);
    if (!ok || first < 1) throw error;
    if (to.trimmed().isEmpty()) return {first, std::nullopt};
    const int last = to.trimmed().toInt(&ok);
    if (!ok || last < first) throw error;
    return {first, last};
}

QString remove_blank_lines_after_style(const QString &text, const QString &style) {
    const bool all_d = style == "All D styles";
    if (!all_d && !bts::STYLE_IDS.contains(style)) throw core::ValueError("Select a paragraph style.");
    QString out;
    QString last_style;
    for (const TextLine &line : split_lines(text)) {
        if (!has_text(line.content)) {
            // last_style is empty until the first text line, so blank lines at the top stay. After
            // a matching line every blank goes, up to the next text line.
            const bool drop = !last_style.isEmpty() && (all_d ? is_d_style(last_style) : last_style == style);
            if (!drop) out += line.content + line.ending;
            continue;
        }
        static const QRegularExpression lead = rx(QStringLiteral("^\\s+"));
        QString content = line.content;
        // The leading blanks are removed only to read the style; the line itself is written out
        // unchanged.
        content.remove(lead);
        last_style = bts::paragraph_style(strip_soft_breaks(content)).style;
        out += line.content + line.ending;
    }
    return out;
}

} // namespace eklo::book::editor::pdf_text_structure
