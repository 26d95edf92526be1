/*
 * Divides page text into protected tokens, such as markup, numbers and coordinates, and the prose
 * between them, so that only prose is handed out for rewriting. There are two ways out and back:
 * translation_spans with assemble_spans works on loose fragments, and protect with restore on one
 * XML document with numbered tokens. The splitting and the structural checks rest on the one TOKEN
 * pattern, so changing it shifts them together. Reassembly throws ValueError on the first
 * mismatch, while validate collects its findings in a list.
 */
#include "eklo_book/editor/translator/translator_core.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>

namespace eklo::book::translator {

namespace {

// Without this option \w covers ASCII only: Cyrillic prose would hold no word character and
// cut_prose would send none of it out.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &word_char() {
    static const QRegularExpression re(QStringLiteral("\\w"), UNICODE);
    return re;
}

// The greedy \s* also takes line feeds, so a run of several blank lines counts as one break.
const QRegularExpression &paragraph_break() {
    static const QRegularExpression re(QStringLiteral("\\n\\s*\\n"), UNICODE);
    return re;
}

const QRegularExpression &coordinate() {
    static const QRegularExpression re(QStringLiteral("^[A-Ta-t]\\d{1,2}$"), UNICODE);
    return re;
}

const QRegularExpression &plain_number() {
    static const QRegularExpression re(QStringLiteral("^\\d+$"), UNICODE);
    return re;
}

// The ranges repeat those in TOKEN and must be changed together with them, or a symbol would be
// tokenised but not be movable.
bool is_stone_symbol(const QString &token) {
    if (token.size() != 1) return false;
    const char16_t c = token[0].unicode();
    return (c >= 0x2776 && c <= 0x277F) || (c >= 0x2460 && c <= 0x2473) || (c >= 0x24EB && c <= 0x24FE) ||
           (c >= 0x3251 && c <= 0x325F) || (c >= 0x32B1 && c <= 0x32BF) || c == 0x25CF || c == 0x25CB;
}

// These tokens may change places within a line, since word order differs between languages; the
// rest must keep their sequence.
bool is_movable(const QString &token) {
    return token.startsWith(QLatin1String("@GOMARK:")) || is_stone_symbol(token) ||
           coordinate().match(token).hasMatch() || plain_number().match(token).hasMatch();
}

struct TokenMatch {
    qsizetype start, end;
    QString text;
};

QList<TokenMatch> token_matches(const QString &text) {
    QList<TokenMatch> out;
    auto it = TOKEN().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.capturedStart(), m.capturedEnd(), m.captured()});
    }
    return out;
}

// Narrows the fragment to the stretch from the first to the last word character. " (Ход). "
// becomes the literal " (", the fragment "Ход" and the literal "). ", so outer punctuation and
// spaces never leave.
void cut_prose(const QString &segment, Spans &spans) {
    const auto first = word_char().match(segment);
    if (!first.hasMatch()) {
        spans.parts.append({segment, -1});
        return;
    }
    qsizetype last_end = first.capturedEnd();
    auto it = word_char().globalMatch(segment, first.capturedEnd());
    while (it.hasNext()) last_end = it.next().capturedEnd();
    const qsizetype start = first.capturedStart();
    spans.parts.append({segment.left(start), -1});
    // The index is the size before the append on the next line, hence the fragment's own position;
    // swapping the two would point one too far.
    spans.parts.append({QString(), static_cast<int>(spans.texts.size())});
    spans.texts.append(segment.mid(start, last_end - start));
    spans.parts.append({segment.mid(last_end), -1});
}

// Nothing is lost in the cutting: literals and fragments joined in order give the input back.
// Adjacent tokens merely produce empty literals between them.
Spans cut_without_memory(const QString &text) {
    Spans spans;
    qsizetype at = 0;
    for (const TokenMatch &m : token_matches(text)) {
        cut_prose(text.mid(at, m.start - at), spans);
        spans.parts.append({m.text, -1});
        at = m.end;
    }
    cut_prose(text.mid(at), spans);
    return spans;
}

// Each piece numbers its fragments from 0. With three texts already collected, the piece's index 0
// becomes 3; literals keep -1.
void append_shifted(Spans &into, const Spans &piece) {
    const int shift = static_cast<int>(into.texts.size());
    for (SpanPart part : piece.parts) {
        if (part.is_fragment()) part.index += shift;
        into.parts.append(part);
    }
    into.texts += piece.texts;
}

// Narrower than trimmed(): a no-break space, for instance, stays and counts as a difference in
// restore.
QString strip_layout(const QString &text) {
    qsizetype b = 0, e = text.size();
    auto layout = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (b < e && layout(text[b])) ++b;
    while (e > b && layout(text[e - 1])) --e;
    return text.mid(b, e - b);
}

QString xml_escape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&') out += QLatin1String("&amp;");
        else if (c == u'<') out += QLatin1String("&lt;");
        else if (c == u'>') out += QLatin1String("&gt;");
        // A parser would turn a carriage return into a line feed.
        else if (c == u'\r') out += QLatin1String("&#13;");
        else out += c;
    }
    return out;
}

int paragraph_breaks(const QString &text) {
    int count = 0;
    auto it = paragraph_break().globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

// The order of alternatives decides what a token is. "@DIAGRAM1:" and "@12" must be tried before
// the bare "@", and a coordinate before "\d+", so that "D4" is one token and not a loose "4". The
// lookbehind (?<![^\n]) holds at the start of the text or right after a line feed, which ties
// heading and quote markers to the line start.
const QRegularExpression &TOKEN() {
    // A link is split so that its label stays translatable: "[текст](a)" yields the tokens "[" and
    // "](a)". An image is one token, its caption included.
    static const QRegularExpression re(
        QStringLiteral("</?u>"
                       "|@DIAGRAM\\d+\\s*:"
                       "|@GOMARK:[^@]+@"
                       "|@\\d+\\b"
                       "|@"
                       "|(?<!\\w)pg\\d+(?!\\w)"
                       "|[\\x{2776}-\\x{277F}\\x{2460}-\\x{2473}\\x{24EB}-\\x{24FE}\\x{3251}-\\x{325F}"
                       "\\x{32B1}-\\x{32BF}\\x{25CF}\\x{25CB}]"
                       "|(?<!\\w)[A-Ta-t]\\d{1,2}(?!\\w)"
                       "|\\d+"
                       "|(?<![^\\n])(?:\\[(?:H[0-6]|D[0-3]|TOC[1-6])\\]|#{1,6}|>)[ \\t]"
                       "|\\*{1,3}"
                       "|_{1,3}"
                       "|`[^`]*`"
                       "|!\\[[^\\]]*\\]\\([^)]*\\)"
                       "|\\[(?=[^\\]\\n]+\\]\\()"
                       "|\\]\\([^)]*\\)"
                       "|\\n"),
        UNICODE);
    return re;
}

QStringList tokens(const QString &text) {
    QStringList out;
    auto it = TOKEN().globalMatch(text);
    while (it.hasNext()) out << it.next().captured();
    return out;
}

QString digest(const QString &value) {
    return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Accepted phrases enter as literals, so they are neither sent out nor counted as fragments. The
// loop only moves forward and so needs the hits ascending and without overlap. No hits gives the
// same result as no memory.
Spans translation_spans(const QString &text, const MemoryMatcher &memory) {
    if (memory) {
        const QList<MemoryHit> hits = memory(text);
        if (!hits.isEmpty()) {
            Spans spans;
            qsizetype at = 0;
            for (const MemoryHit &hit : hits) {
                append_shifted(spans, cut_without_memory(text.mid(at, hit.start - at)));
                spans.parts.append({hit.replacement, -1});
                at = hit.end;
            }
            append_shifted(spans, cut_without_memory(text.mid(at)));
            return spans;
        }
    }
    return cut_without_memory(text);
}

// Rejects blank items before counting, so a provider that returns the right number of empty
// strings still fails.
QString assemble_spans(const QList<SpanPart> &parts, const QList<std::optional<QString>> &translated) {
    for (const auto &item : translated)
        if (!item || is_blank(*item))
            throw core::ValueError(QStringLiteral("Provider returned an empty or invalid text fragment."));
    const auto indices = std::count_if(parts.begin(), parts.end(), [](const SpanPart &p) { return p.is_fragment(); });
    if (indices != translated.size())
        throw core::ValueError(QStringLiteral("Provider returned the wrong number of text fragments."));
    QString out;
    // Fragments are trimmed because the spaces around them already stand in the neighbouring
    // literals; padding added by a provider would double them.
    for (const SpanPart &part : parts) {
        if (!part.is_fragment()) out += part.literal;
        else if (part.index >= translated.size())
            throw core::ValueError(QStringLiteral("Provider returned the wrong number of text fragments."));
        else out += translated[part.index]->trimmed();
    }
    return out;
}

QString assemble_spans(const QList<SpanPart> &parts, const QStringList &translated) {
    QList<std::optional<QString>> items;
    for (const QString &t : translated) items.append(t);
    return assemble_spans(parts, items);
}

// "Ход D4" becomes <text>Ход <keep id="0">D4</keep></text> with the token list ["D4"]. Ids count
// up from 0 in text order, and restore depends on that.
Protected protect(const QString &text) {
    Protected result;
    QString body;
    qsizetype at = 0;
    for (const TokenMatch &m : token_matches(text)) {
        body += xml_escape(text.mid(at, m.start - at));
        // arg() fills the id before the token text is appended, so a "%1" inside the text is never
        // taken for a placeholder.
        body += QStringLiteral("<keep id=\"%1\">").arg(result.tokens.size()) + xml_escape(m.text) +
                QLatin1String("</keep>");
        result.tokens << m.text;
        at = m.end;
    }
    body += xml_escape(text.mid(at));
    result.xml = body.isEmpty() ? QStringLiteral("<text />")
                                : QStringLiteral("<text>") + body + QLatin1String("</text>");
    return result;
}

// Accepts a reply only if its keep elements carry the ids 0, 1, 2 and so on, each with its own
// token. Text outside them is taken as the translation.
QString restore(const QString &xml, const QStringList &tokens) {
    // XML cannot carry these; the parser would drop some of them silently.
    for (const QChar c : xml)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') || c.unicode() == 0xFFFE ||
            c.unicode() == 0xFFFF)
            throw core::ValueError(QStringLiteral("Translation XML holds a character XML cannot carry."));
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement()) reader.readNext();
    if (reader.hasError()) throw core::ValueError(reader.errorString());
    if (!reader.isStartElement()) throw core::ValueError(QStringLiteral("Translation changed the document structure."));
    if (reader.name() != QLatin1String("text"))
        throw core::ValueError(QStringLiteral("Translation changed the document structure."));
    QString out;
    QList<int> seen;
    QString error;
    // Reads past the closing tag to the end of the document, so malformed content after the root
    // is reported too.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters()) {
            out += reader.text();
        } else if (reader.isStartElement()) {
            if (reader.name() != QLatin1String("keep")) {
                error = QStringLiteral("Translation introduced unexpected markup.");
                break;
            }
            // A missing id becomes "-1", which passes the number test and then fails the range
            // test as an unknown identifier.
            const QString id = reader.attributes().hasAttribute(QLatin1String("id"))
                                   ? reader.attributes().value(QLatin1String("id")).toString()
                                   : QStringLiteral("-1");
            QString content;
            bool child = false;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isCharacters()) content += reader.text();
                else if (reader.isStartElement()) {
                    child = true;
                    break;
                } else if (reader.isEndElement()) break;
            }
            if (reader.hasError()) break;
            if (child) {
                error = QStringLiteral("Translation introduced unexpected markup.");
                break;
            }
            // Allows a sign and outer spaces, so " +2 " means 2. A number too large for int clears
            // ok and gets the same message as a non-number.
            static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?\\d+\\s*$"), UNICODE);
            bool ok = decimal.match(id).hasMatch();
            const int index = ok ? id.trimmed().toInt(&ok) : -1;
            if (!ok) {
                error = QStringLiteral("Translation changed a protected element identifier.");
                break;
            }
            if (index < 0 || index >= tokens.size()) {
                error = QStringLiteral("Translation returned an unknown protected element identifier.");
                break;
            }
            // Padding around a token is tolerated. A line feed token strips to nothing, so an
            // empty keep element passes for it; the stored token is what goes into the result,
            // with its own whitespace.
            const QString expected = strip_layout(tokens[index]);
            const QString received = strip_layout(content);
            if (expected != received) {
                // Both quoted texts go into one arg() call, so a "%3" inside the first is not
                // replaced by the second.
                error = QStringLiteral("Translation changed protected element %1: expected %2, received %3.")
                            .arg(index + 1)
                            .arg(quoted_literal(expected.left(80)), quoted_literal(received.left(80)));
                break;
            }
            out += tokens[index];
            seen << index;
        }
    }
    if (error.isEmpty() && reader.hasError()) error = reader.errorString();
    if (!error.isEmpty()) throw core::ValueError(error);
    // Ids 1, 0 fail at the first position and 0, 0 at the second; a token missing at the end shows
    // only in the size check below.
    for (int i = 0; i < seen.size(); ++i)
        if (seen[i] != i)
            throw core::ValueError(QStringLiteral("Translation lost, duplicated or reordered protected symbols."));
    if (seen.size() != tokens.size())
        throw core::ValueError(QStringLiteral("Translation lost, duplicated or reordered protected symbols."));
    return out;
}

bool is_blank(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Source "\n A " with target "B" gives "\n B ". A blank source or target has no inner text to
// align, so the target is returned unchanged.
QString restore_outer_whitespace(const QString &source, const QString &target) {
    if (is_blank(target) || is_blank(source)) return target;
    qsizetype lead = 0;
    while (lead < source.size() && source[lead].isSpace()) ++lead;
    qsizetype trail = source.size();
    while (trail > lead && source[trail - 1].isSpace()) --trail;
    return source.left(lead) + target.trimmed() + source.mid(trail);
}

// "D4 и C3" may become "C3 і D4" on the same line, but neither coordinate may move to another
// line. Fixed tokens must keep their order.
bool protected_structure_matches(const QString &source, const QString &target) {
    if (tokens(source) == tokens(target)) return true;
    const QStringList source_lines = source.split(u'\n');
    const QStringList target_lines = target.split(u'\n');
    if (source_lines.size() != target_lines.size()) return false;
    for (qsizetype i = 0; i < source_lines.size(); ++i) {
        QStringList fixed_a, fixed_b, movable_a, movable_b;
        for (const QString &t : tokens(source_lines[i])) (is_movable(t) ? movable_a : fixed_a) << t;
        for (const QString &t : tokens(target_lines[i])) (is_movable(t) ? movable_b : fixed_b) << t;
        if (fixed_a != fixed_b) return false;
        // Sorting makes this a comparison with repetition: D4 twice does not match D4 once.
        std::sort(movable_a.begin(), movable_a.end());
        std::sort(movable_b.begin(), movable_b.end());
        if (movable_a != movable_b) return false;
    }
    return true;
}

// Double quotes are chosen only when the text has a single quote and no double one; with both
// present, single quotes are used and escaped.
QString quoted_literal(const QString &text) {
    const QChar quote = text.contains(u'\'') && !text.contains(u'"') ? QChar(u'"') : QChar(u'\'');
    QString out = quote;
    for (QChar c : text) {
        if (c == u'\\') out += QLatin1String("\\\\");
        else if (c == quote) out += QString(u'\\') + c;
        else if (c == u'\n') out += QLatin1String("\\n");
        else if (c == u'\r') out += QLatin1String("\\r");
        else if (c == u'\t') out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else out += c;
    }
    return out + quote;
}

QStringList validate(const QString &source, const QString &target) {
    QStringList issues;
    if (is_blank(target)) issues << QStringLiteral("Empty translation");
    if (!protected_structure_matches(source, target)) {
        const QList<TokenMatch> a = token_matches(source);
        const QList<TokenMatch> b = token_matches(target);
        // The structure check fails only when the two token lists differ, so the messages never
        // say "end of text" on both sides.
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at].text == b[at].text) ++at;
        const QString expected = at < a.size() ? quoted_literal(a[at].text) : QStringLiteral("end of text");
        const QString found = at < b.size() ? quoted_literal(b[at].text) : QStringLiteral("end of text");
        const qsizetype until = at < b.size() ? b[at].start : target.size();
        const qsizetype line = 1 + QStringView(target).left(until).count(u'\n');
        issues << QStringLiteral("Numbers, coordinates, symbols or markup differ from the source")
               << QStringLiteral("First difference near edited line %1: expected %2, found %3.")
                      .arg(line)
                      .arg(expected, found);
    }
    // Tokens alone miss this: "a\n\nb" and "a\nx\nb" both hold two line feeds, but only the first
    // has a paragraph break.
    if (paragraph_breaks(source) != paragraph_breaks(target))
        issues << QStringLiteral("Paragraph boundaries differ from the source");
    return issues;
}

// "\r\n" is one boundary, and a final line break opens no further line: "a\n" gives one line, an
// empty text none.
QStringList text_lines(const QString &text, bool keep_ends) {
    QStringList lines;
    qsizetype start = 0, i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        const bool boundary = c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E) ||
                              c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!boundary) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (c == u'\r' && end < n && text[end] == u'\n') ++end;
        lines << (keep_ends ? text.mid(start, end - start) : text.mid(start, i - start));
        start = i = end;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

// An empty result means either that no numbers differ or that something else does too; one unfit
// line discards the details already gathered.
QList<NumericCorrection> numeric_correction_details(const QString &source, const QString &target) {
    const QStringList a = source.split(u'\n');
    const QStringList b = target.split(u'\n');
    if (a.size() != b.size() || paragraph_breaks(source) != paragraph_breaks(target)) return {};
    QList<NumericCorrection> details;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QStringList other_a, other_b, numbers_a, numbers_b;
        for (const QString &t : tokens(a[i])) (plain_number().match(t).hasMatch() ? numbers_a : other_a) << t;
        for (const QString &t : tokens(b[i])) (plain_number().match(t).hasMatch() ? numbers_b : other_b) << t;
        if (other_a != other_b) return {};
        // Order counts here: 12, 13 against 13, 12 is a correction, although
        // protected_structure_matches accepts the swap.
        if (numbers_a != numbers_b) details.append({static_cast<int>(i + 1), a[i], b[i], numbers_a, numbers_b});
    }
    return details;
}

bool approved_numeric_correction(const QString &source, const QString &target, const JsonRecord &draft) {
    if (numeric_correction_details(source, target).isEmpty()) return false;
    const QJsonValue reviewed = draft.value(QStringLiteral("reviewed_numeric_correction"));
    // The two digests bind the approval to these exact texts; a change of one character in either
    // voids it.
    if (reviewed.isObject() && reviewed[QLatin1String("source_sha256")] == QJsonValue(digest(source)) &&
        reviewed[QLatin1String("target_sha256")] == QJsonValue(digest(target)))
        return true;
    // Otherwise the target may follow an earlier source. With baseline "Ход 12", source "Ход 13"
    // and target "Хід 12", the source differs from the baseline only in a number and the target
    // fits the baseline, so it is approved.
    const QJsonValue baseline = draft.value(QStringLiteral("baseline"));
    if (!baseline.isString() || baseline.toString().isEmpty()) return false;
    return !numeric_correction_details(baseline.toString(), source).isEmpty() &&
           validate(baseline.toString(), target).isEmpty();
}

} // namespace eklo::book::translator
