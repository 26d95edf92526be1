/*
 * Rewrites page text so that a diagram caption stands inside its token or right after an emptied
 * one, and splits off titles longer than a limit. format_caption_placement runs the main path:
 * move titles are joined into their tokens first, then one branch empties the tokens and cuts the
 * external captions, while the other draws external captions back in and cuts them there. Each
 * cutting step finds captions only where the step before has put them, so the order is fixed.
 * Caption hits are offsets into the exact string searched, which must not change before it is
 * sliced.
 */
#include "eklo_book/editor/profiles/caption_placement.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace eklo::book::editor::caption_placement {

namespace dp = diagram_profiles;
namespace pts = pdf_text_structure;
namespace bts = book_text_styles;

namespace {

// Without the Unicode option \w and \d would match ASCII only, and Cyrillic letters would not
// count as word characters in the lookaheads below.
constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto RX_CI = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;
const QString LIMIT_MESSAGE = QStringLiteral("Максимальная длина заголовка должна быть целым числом >= 0.");

QJsonObject scope_of(const Scope &scope) { return scope ? *scope : dp::defaults(); }

// Zero is a legal limit: the two limit_ functions then move out every title that is not empty,
// while the joining steps join nothing.
void check_limit(int limit) {
    if (limit < 0) throw core::ValueError(LIMIT_MESSAGE);
}

// Diagram tokens in any letter case, or with "DIAGRAM" in capitals only.
const QRegularExpression &token_any() {
    // Group 1 is the frame number, group 2 the caption, which may be empty. The caption cannot
    // hold "@" or a line break, so a token never runs over its line.
    static const QRegularExpression r(QStringLiteral("@DIAGRAM(\\d+):([^@\\n]*)@"), RX_CI);
    return r;
}
const QRegularExpression &token_capital() {
    static const QRegularExpression r(QStringLiteral("@DIAGRAM(\\d+):([^@\\n]*)@"), RX);
    return r;
}

// The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the caption text
// stays as it is.
QString token(const QString &number, const QString &caption) {
    return QStringLiteral("@DIAGRAM%1:%2@").arg(number, caption);
}

// Exactly one caption at the start with nothing after it but spaces, "." and ":".
bool bare_caption(const QString &text, const QJsonObject &scope, bool protect = false) {
    const QList<dp::CaptionHit> hits = dp::matches_utf16(text, scope, protect);
    if (hits.size() != 1 || hits.first().start != 0) return false;
    static const QRegularExpression rest(QStringLiteral("^[ .:]*$"));
    return rest.match(text.mid(hits.first().end)).hasMatch();
}

// Tells whether text opens like a move: a private-use or enclosed-number character, a stone sign
// followed by a digit, or a bare number.
bool move_title_start(const QString &visible) {
    if (visible.isEmpty()) return false;
    const char32_t first = visible.at(0).isHighSurrogate() && visible.size() > 1
                               ? QChar::surrogateToUcs4(visible.at(0), visible.at(1))
                               : visible.at(0).unicode();
    if ((first >= 0xE001 && first <= 0xF8FF) || (first >= 0x2460 && first <= 0x24FF) ||
        (first >= 0x2776 && first <= 0x2793))
        return true;
    static const QRegularExpression stone(QStringLiteral("^[●○]\\s*\\d"), RX);
    // The number must stand alone: "12 – ханэ" passes, "12а" and "12-й" do not. Giving back digits
    // does not help the match, since the next digit is itself a word character.
    static const QRegularExpression digits(QStringLiteral("^\\d+(?![\\w])(?!-\\w)"), RX);
    return stone.match(visible).hasMatch() || digits.match(visible).hasMatch();
}

// Length in UTF-16 units of what the reader sees, without markup or the blanks and punctuation at
// either end: " – Ход." counts 3. A tail of punctuation alone counts 0, which callers take as no
// title.
qsizetype title_length(const QString &title) {
    static const QString trim = QStringLiteral(" .*_:–—-");
    const QString visible = pts::plain(title);
    qsizetype a = 0, b = visible.size();
    while (a < b && trim.contains(visible.at(a))) ++a;
    while (b > a && trim.contains(visible.at(b - 1))) --b;
    return b - a;
}

bool has_letter(const QString &text) {
    static const QRegularExpression letter(QStringLiteral("\\p{L}"), RX);
    return letter.match(text).hasMatch();
}

// Matches text that opens and closes with the same mark: "**Диа. 5**" gives mark "**" and body
// "Диа. 5". The outputs are written only on a match.
bool one_styled_run(const QString &text, QString *mark = nullptr, QString *body = nullptr) {
    static const QRegularExpression run(QStringLiteral("^(\\*{1,3}|_{1,3})(?![*_])(.*\\S)(?<![*_])\\1$"), RX);
    const auto m = run.match(text);
    if (!m.hasMatch()) return false;
    if (mark) *mark = m.captured(1);
    if (body) *body = m.captured(2);
    return true;
}

// Leading soft breaks are dropped first, because the paragraph style is read from the start of the
// text.
bool is_body(const QString &line) {
    QString content = line;
    while (content.startsWith(QChar(pts::SOFT_BREAK))) content.remove(0, 1);
    return bts::paragraph_style(content.trimmed()).style == "Body";
}

// The result is an index into the line itself, soft breaks included, so left() keeps them and the
// style mark together and mid() gives the bare content.
qsizetype style_prefix_length(const QString &line) {
    qsizetype soft = 0;
    while (soft < line.size() && line.at(soft) == QChar(pts::SOFT_BREAK)) ++soft;
    return soft + bts::paragraph_style(line.mid(soft)).prefix_length;
}

// "@DIAGRAM3:Диа. 5@" becomes "Диа. 5". Offsets shift with this, so callers use the result for
// tests and never to slice the original text.
QString tokens_as_captions(const QString &text) {
    QString out = text;
    out.replace(token_any(), QStringLiteral("\\2"));
    return out;
}

// Closing marks, quotes and brackets are peeled off first, so "ход.»**" still ends in a full stop.
// Empty text ends no sentence.
bool ends_sentence(const QString &text, const QString &enders) {
    QString t = text.trimmed();
    static const QString closers = QStringLiteral("*_`\"»”’)]");
    while (!t.isEmpty() && closers.contains(t.back())) t.chop(1);
    return !t.isEmpty() && enders.contains(t.back());
}

} // namespace

// Blanks around the number are allowed; empty text, "12.5" and a number too large for int all fail
// the conversion and throw.
int parse_title_limit(const QString &value) {
    bool ok = false;
    const int limit = value.trimmed().toInt(&ok);
    if (!ok || limit < 0) throw core::ValueError(LIMIT_MESSAGE);
    return limit;
}

QString move_captions_outside_tokens(const QString &text) {
    // Takes a token wrapped in a styled run first, so that the style ends up around the caption
    // alone: "**@DIAGRAM3:Диа. 5@ Ход**" becomes "@DIAGRAM3:@**Диа. 5 Ход**". The plain pass below
    // would leave the token inside the run.
    static const QRegularExpression styled(
        QStringLiteral("(?<![*_])(\\*{1,3}|_{1,3})[ \\t]*@DIAGRAM(\\d+):([^@\\n]*)@([^*_\\n]*)\\1(?![*_])"), RX_CI);
    QString out = text;
    out.replace(styled, QStringLiteral("@DIAGRAM\\2:@\\1\\3\\4\\1"));
    // The caption needs at least one character here, so tokens emptied by the first pass are not
    // touched again. Both passes write "@DIAGRAM" in capitals whatever the input had.
    static const QRegularExpression inner(QStringLiteral("@DIAGRAM(\\d+):([^@\\n]+)@"), RX_CI);
    out.replace(inner, QStringLiteral("@DIAGRAM\\1:@\\2"));
    return out;
}

QString keep_first_diagram_link(const QString &text) {
    QSet<int> seen;
    QString out;
    qsizetype at = 0;
    auto it = token_any().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        out += text.mid(at, m.capturedStart() - at);
        // A repeated token shrinks to its caption text, and an empty one vanishes. Numbers are
        // compared as integers, so "3" and "03" name the same diagram.
        out += seen.contains(n) ? m.captured(2) : m.captured();
        seen.insert(n);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Shortens captions inside tokens: with a limit of 0, "@DIAGRAM3:Диа. 5 Ход@" becomes
// "@DIAGRAM3:Диа. 5@ Ход". Text between tokens is copied unchanged.
QString limit_diagram_caption_titles(const QString &text, const Scope &scope, int title_limit) {
    check_limit(title_limit);
    const QJsonObject caption_scope = scope_of(scope);
    static const QRegularExpression blanks_marks(QStringLiteral("^[*_ \\t]*$"));
    static const QRegularExpression blank_mark(QStringLiteral("^[ \\t]*(\\*{1,3}|_{1,3})$"));
    QString out;
    qsizetype at = 0;
    auto it = token_any().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString caption = m.captured(2);
        QString outer, body = caption;
        // A run around the whole caption is taken off before the search and later put around token
        // and tail together, so the tail keeps its style outside the token.
        if (caption.isEmpty() || !one_styled_run(caption, &outer, &body)) {
            outer.clear();
            body = caption;
        }
        const QList<dp::CaptionHit> hits = caption.isEmpty() ? QList<dp::CaptionHit>()
                                                             : dp::matches_utf16(body, caption_scope, false);
        // Only a caption that opens the token is cut; before it just marks and blanks may stand.
        // Otherwise the token is copied whole.
        if (hits.isEmpty() || !blanks_marks.match(body.left(hits.first().start)).hasMatch()) {
            out += m.captured();
            continue;
        }
        qsizetype label_end = hits.first().end;
        // When a mark opens right before the label and closes right after it, the closing mark
        // belongs to the label. Left in the tail, it would split the run: "**Диа. 5** Ход" must
        // give the label "**Диа. 5**".
        const auto inner = blank_mark.match(body.left(hits.first().start));
        if (inner.hasMatch() && body.mid(label_end).startsWith(inner.captured(1)))
            label_end += inner.captured(1).size();
        const QString label = body.left(label_end), tail = body.mid(label_end);
        // The limit is inclusive: with 40, a title of 40 units stays inside and one of 41 moves
        // out. A label with neither tail nor outer mark has nothing to move.
        if ((title_limit != 0 && title_length(tail) <= title_limit) || (tail.isEmpty() && outer.isEmpty())) {
            out += m.captured();
            continue;
        }
        QString run_mark, run_body;
        // A label that is a styled run of its own gets its marks outside the token:
        // "**@DIAGRAM3:Диа. 5@** Ход".
        if (outer.isEmpty() && one_styled_run(label.trimmed(), &run_mark, &run_body))
            out += run_mark + token(m.captured(1), run_body) + run_mark + tail;
        else out += outer + token(m.captured(1), label) + tail + outer;
    }
    return out + text.mid(at);
}

// Draws a short move title into the token before it, from the same line or the next:
// "@DIAGRAM3:Диа. 5@" followed by the body line "1 – ханэ" becomes "@DIAGRAM3:Диа. 5 1 – ханэ@".
// At most one blank line may lie between.
QString join_move_caption_titles(const QString &text, const Scope &scope, int title_limit) {
    if (title_limit <= 0) return text;
    const QJsonObject caption_scope = scope_of(scope);
    static const QRegularExpression dash_title(QStringLiteral("^\\S+\\s*[-–—]"), RX);
    const QList<pts::TextLine> lines = pts::split_lines(text);
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const pts::TextLine &line = lines[i];
        const qsizetype prefix_end = style_prefix_length(line.content);
        const QString body = line.content.mid(prefix_end);
        const auto m = token_capital().match(body);
        const bool leading = m.hasMatch() && body.left(m.capturedStart()).trimmed().isEmpty();
        if (!leading || m.captured(2).isEmpty() || !bare_caption(pts::plain(m.captured(2)), caption_scope)) {
            out += line.content + line.ending;
            continue;
        }
        QString title = body.mid(m.capturedEnd()).trimmed();
        // Stays 0 when the title follows the token on its own line; otherwise it is 1 or 2, the
        // lines to skip so that the title is not written twice.
        qsizetype consumed = 0;
        if (title.isEmpty()) {
            qsizetype next = i + 1;
            if (next < lines.size() && lines[next].content.trimmed().isEmpty()) ++next;
            if (next < lines.size()) {
                title = lines[next].content.trimmed();
                consumed = next - i;
            }
        }
        const QString visible = pts::plain(title);
        static const QString enders = QStringLiteral(".!?;");
        // An "@" would end the token early, so such a title is refused. A number alone is not
        // enough: "12 камней" has neither marks nor a dash after its first word and stays ordinary
        // text.
        const bool joined = !title.isEmpty() && move_title_start(visible) && !visible.isEmpty() &&
                            visible.size() <= title_limit && has_letter(visible) && !title.contains(u'@') &&
                            !title.contains(u'`') && !enders.contains(title.back()) && is_body(title) &&
                            (title.contains(u'*') || title.contains(u'_') || dash_title.match(visible).hasMatch());
        if (!joined) {
            out += line.content + line.ending;
            continue;
        }
        QString caption = m.captured(2);
        while (!caption.isEmpty() && caption.back().isSpace()) caption.chop(1);
        // The caption line's ending is used, not the title's; a caption line without one gets a
        // newline.
        out += line.content.left(prefix_end) + body.left(m.capturedStart()) +
               token(m.captured(1), caption + u' ' + title) +
               (line.ending == QStringLiteral("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        i += consumed;
    }
    return out;
}

// Moves a long title behind an external caption to a line of its own. The split-off text is held
// in moved for one more line, so that a wrapped continuation can be joined to it before it is
// written.
QString limit_external_caption_titles(const QString &text, const Scope &scope, int title_limit) {
    check_limit(title_limit);
    const QJsonObject caption_scope = scope_of(scope);
    static const QRegularExpression separator(QStringLiteral("^[ \\t]*[.:–—-]?[ \\t]*"), RX);
    static const QRegularExpression not_joinable(QStringLiteral("^\\s*(?:@DIAGRAM\\d+:|@\\d|[-*]\\s)"), RX_CI);
    QString out;
    std::optional<pts::TextLine> moved; // the explanation split off the line before
    // Set only by a split and cleared at the next line, so one split takes in one following line
    // at most.
    bool may_append = false;
    const auto flush = [&] {
        if (moved) out += moved->content + moved->ending;
        moved.reset();
    };
    for (const pts::TextLine &line : pts::split_lines(text)) {
        if (moved && may_append) {
            may_append = false;
            const bool joinable = !line.content.trimmed().isEmpty() && is_body(line.content) &&
                                  !not_joinable.match(line.content).hasMatch() &&
                                  !pts::caption_heading(line.content, caption_scope) &&
                                  !ends_sentence(moved->content, QStringLiteral(".!?;:"));
            if (joinable) {
                moved->content = pts::join_pdf_line_fragments(moved->content, line.content);
                // The joined text ends where the second line ended, so it takes that line's ending
                // too.
                moved->ending = line.ending;
                flush();
                continue;
            }
        }
        // The held text must go out before this line is handled, or the two would change places.
        flush();
        const qsizetype prefix_end = style_prefix_length(line.content);
        const QString body = line.content.mid(prefix_end);
        const QList<dp::ExternalCaption> externals = dp::external_caption_hits_utf16(body, caption_scope);
        if (externals.isEmpty() || !body.left(externals.first().token_start).trimmed().isEmpty()) {
            out += line.content + line.ending;
            continue;
        }
        const dp::ExternalCaption &e = externals.first();
        // The mark is whatever stands between token and caption. If it closes right after the
        // caption, as in "**Диа. 5** Ход", the closing mark stays on the caption's line.
        const QString mark = body.mid(e.token_end, e.hit.start - e.token_end).trimmed();
        qsizetype caption_end = e.hit.end;
        bool closed = false;
        if (!mark.isEmpty() && body.mid(caption_end).startsWith(mark)) {
            caption_end += mark.size();
            closed = true;
        }
        QString tail = body.mid(caption_end);
        // A run that closes only at the line's end covers caption and title, so it is closed and
        // opened anew: with limit 0, "@DIAGRAM3:@**Диа. 5. Ход**" gives "@DIAGRAM3:@**Диа. 5**."
        // and "**Ход**", if the hit ends before the full stop.
        QString set_apart;
        if (!mark.isEmpty() && !closed && tail.endsWith(mark)) {
            set_apart = mark;
            tail.chop(mark.size());
        }
        const qsizetype length = title_length(tail);
        if (length == 0 || (title_limit != 0 && length <= title_limit)) {
            out += line.content + line.ending;
            continue;
        }
        const QString sep = separator.match(tail).captured();
        QString sep_trimmed = sep;
        while (!sep_trimmed.isEmpty() && sep_trimmed.back().isSpace()) sep_trimmed.chop(1);
        // The caption line needs a break because the title now follows it, even on a last line
        // without one; the title takes over the original ending.
        const QString ending = line.ending.isEmpty() ? QStringLiteral("\n") : line.ending;
        out += line.content.left(prefix_end) + body.left(caption_end) + set_apart + sep_trimmed + ending;
        moved = pts::TextLine{set_apart + tail.mid(sep.size()) + set_apart, line.ending};
        may_append = true;
    }
    flush();
    return out;
}

QString format_caption_placement(const QString &text, bool outside, const Scope &scope, int title_limit) {
    check_limit(title_limit);
    const QJsonObject caption_scope = scope_of(scope);
    QString out = join_move_caption_titles(text, scope, title_limit);
    if (outside) return limit_external_caption_titles(move_captions_outside_tokens(out), scope, title_limit);
    const QList<dp::ExternalCaption> externals = dp::external_caption_hits_utf16(out, caption_scope);
    // Works from the last caption to the first, so the offsets of those still to come stay valid.
    // Marks between token and caption move in front of the token: "@DIAGRAM3:@**Диа. 5**" becomes
    // "**@DIAGRAM3:Диа. 5@**".
    for (qsizetype i = externals.size() - 1; i >= 0; --i) {
        const dp::ExternalCaption &e = externals[i];
        const QString number = token_any().match(out.mid(e.token_start, e.token_end - e.token_start)).captured(1);
        out = out.left(e.token_start) + out.mid(e.token_end, e.hit.start - e.token_end) + token(number, e.hit.text) +
              out.mid(e.hit.end);
    }
    const QList<pts::TextLine> lines = pts::split_lines(out);
    QString joined;
    static const QString enders = QStringLiteral(".!?:;");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const pts::TextLine &line = lines[i];
        const qsizetype prefix_end = style_prefix_length(line.content);
        const QString body = line.content.mid(prefix_end);
        QList<QRegularExpressionMatch> tokens;
        auto it = token_capital().globalMatch(body);
        while (it.hasNext()) tokens << it.next();
        const bool bare_line = tokens.size() == 1 && !tokens[0].captured(2).isEmpty() &&
                               pts::plain(body.left(tokens[0].capturedStart())).isEmpty() &&
                               bare_caption(pts::plain(body), caption_scope);
        if (bare_line) {
            qsizetype next = i + 1;
            if (next < lines.size() && lines[next].content.trimmed().isEmpty()) ++next;
            if (next < lines.size()) {
                const QString title = lines[next].content.trimmed();
                const QString visible = pts::plain(title);
                // Here the title must be one styled run and hold no caption itself. With limit 0
                // nothing is joined, since visible text is at least one unit long.
                const bool join = is_body(title) && one_styled_run(title) && !visible.isEmpty() &&
                                  visible.size() <= title_limit && has_letter(visible) && !title.contains(u'@') &&
                                  !title.contains(u'`') && !enders.contains(title.back()) &&
                                  dp::matches_utf16(visible, caption_scope, false).isEmpty();
                if (join) {
                    QString first = line.content;
                    while (!first.isEmpty() && first.back().isSpace()) first.chop(1);
                    // The title is set behind the token, not in it, and its line's ending replaces
                    // that of the caption line.
                    joined += first + u' ' + title + lines[next].ending;
                    i = next;
                    continue;
                }
            }
        }
        joined += line.content + line.ending;
    }
    return limit_diagram_caption_titles(joined, scope, title_limit);
}

// Joins a mention broken over two lines, such as "см. Диа." and "5", into "см. Диа. 5". Blank
// lines between the halves are dropped with the break.
QString join_wrapped_diagram_references(const QString &text, const Scope &scope) {
    const QJsonObject caption_scope = scope_of(scope);
    static const QRegularExpression pair(
        QStringLiteral("(?m)^([^\\n]*?\\S)[ \\t]*(\\r?\\n)(?:[ \\t]*\\r?\\n)*[ \\t\\x{E000}]*([^\\n\\r]*\\S)"), RX);
    QString out = text;
    // After each join the search starts again from the top, because the joined line may itself
    // continue on the next. Every join removes at least one line break, so the loop ends.
    for (;;) {
        bool changed = false;
        qsizetype from = 0;
        while (from < out.size()) {
            const auto m = pair.match(out, from);
            if (!m.hasMatch()) break;
            const QString left = m.captured(1);
            const QString candidate = left + u' ' + m.captured(3);
            const qsizetype join = left.size();
            bool spans = false;
            for (const dp::CaptionHit &hit : dp::matches_utf16(candidate, caption_scope, true)) {
                // The hit must start in the left part and take at least one character of the
                // right. For "см. Диа." join is 8, the added space is at 8 and "5" at 9, so a hit
                // from 4 to 10 spans the break. Captions without a number do not count.
                if (!hit.number.isEmpty() && hit.start < join && hit.end > join + 1) {
                    spans = true;
                    break;
                }
            }
            if (spans) {
                out = out.left(m.capturedStart()) + candidate + out.mid(m.capturedEnd(3));
                changed = true;
                break;
            }
            // Next line start.
            const qsizetype nl = out.indexOf(u'\n', m.capturedStart());
            // Moves on by one line, not past the whole match, since the second line of this pair
            // may be the first of the next.
            if (nl < 0) break;
            from = nl + 1;
        }
        if (!changed) return out;
    }
}

QString caption_line_breaks(const QString &text, const Scope &scope, bool join_titles) {
    const QJsonObject caption_scope = scope_of(scope);
    QString out = text;
    if (join_titles) {
        // Finds a styled caption and a styled title on the next line, or after one blank line,
        // with an optional empty token in front.
        static const QRegularExpression title_join(
            QStringLiteral("(?m)^([ \\t]*(?:@DIAGRAM\\d+:@[ \\t]*)?)(\\*{1,3}|_{1,3})([^\\n]+?)\\2[ \\t]*\\r?\\n"
                           "(?:[ \\t]*\\r?\\n)?[ \\t]*(\\*{1,3}|_{1,3})([^*_@\\n]+)\\4(?![*_])"),
            RX_CI);
        QString rebuilt;
        qsizetype at = 0;
        auto it = title_join.globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString caption = m.captured(3), title = m.captured(5);
            const bool ok = bare_caption(tokens_as_captions(caption), caption_scope, true) &&
                            dp::matches_utf16(title, caption_scope, true).isEmpty() && has_letter(title);
            // A refused match leaves at alone, so its text is copied later with the piece that
            // follows.
            if (!ok) continue;
            rebuilt += out.mid(at, m.capturedStart() - at);
            // Equal marks merge into one run, "**Диа. 5 Ход**"; different ones stay apart on one
            // line, "**Диа. 5** *Ход*".
            if (m.captured(2) == m.captured(4))
                rebuilt += m.captured(1) + m.captured(2) + caption + u' ' + title + m.captured(2);
            else
                rebuilt += m.captured(1) + m.captured(2) + caption + m.captured(2) + u' ' + m.captured(4) + title +
                           m.captured(4);
            at = m.capturedEnd();
        }
        if (at > 0) out = rebuilt + out.mid(at);
    }
    // Group 1 takes the caption's run with any styled runs after it on the line, group 5 all white
    // space behind, blank lines included.
    static const QRegularExpression caption_run(
        QStringLiteral("(?m)^([ \\t]*(?:@DIAGRAM\\d+:@[ \\t]*)?(\\*{1,3}|_{1,3})([^\\n]+?)\\2"
                       "(?:[ \\t]+(\\*{1,3}|_{1,3})[^@\\n]+?\\4)*)(\\s*)"),
        RX_CI);
    QString rebuilt;
    qsizetype at = 0;
    auto it = caption_run.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        const QList<dp::CaptionHit> hits = dp::matches_utf16(tokens_as_captions(m.captured(3)), caption_scope, true);
        if (hits.isEmpty() || hits.first().start != 0) continue;
        const QString space = m.captured(5);
        // A move title on the same line stays with its caption: "**Диа. 5** 1 – ханэ" is kept,
        // while "**Диа. 5** Белые ходят" is broken after the caption.
        if (!space.contains(u'\n')) {
            qsizetype line_end = out.indexOf(u'\n', m.capturedEnd());
            if (line_end < 0) line_end = out.size();
            if (move_title_start(pts::plain(out.mid(m.capturedEnd(), line_end - m.capturedEnd())))) continue;
        }
        // A single newline replaces the white space, so blank lines after the caption disappear
        // too.
        rebuilt += out.mid(at, m.capturedStart() - at) + m.captured(1) + u'\n';
        at = m.capturedEnd();
    }
    if (at > 0) out = rebuilt + out.mid(at);
    return out;
}

} // namespace eklo::book::editor::caption_placement
