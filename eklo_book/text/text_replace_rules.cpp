/*
 * Compiles a find and replace rule into one regular expression and runs it over book text. The
 * constructor checks the fields, turns a literal or template into the pattern and records which
 * capture belongs to which placeholder. Plain text replacement searches the raw text; rules with
 * word styles or whole words search the visible characters of each line and map hits back to
 * atoms. Paragraph styles are handled line by line around either path. matches, match_spans and
 * apply choose between these paths with the same tests and must be changed together.
 */
#include "eklo_book/text/text_replace_rules.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

namespace eklo::book::text {

namespace styles = eklo::book::book_text_styles;
using core::ValueError;

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// NUL is excluded along with line breaks because visible_line writes NULs for protected
// references, so a text run cannot cross a diagram token or a Go mark.
const QString TEXT_RUN = QStringLiteral("[^\\r\\n\\x{0}]");

bool is_word_name(const QString &name) { return name == u"слово" || name == u"word"; }

// Trailing ASCII digits only number a placeholder: {число1} and {число2} are both of kind "число"
// but keep separate captures under their full names.
QString kind_of(const QString &name) {
    qsizetype end = name.size();
    while (end > 0 && name[end - 1].isDigit() && name[end - 1].unicode() < 128) --end;
    return name.left(end);
}

bool only_letters(const QString &name) {
    static const QRegularExpression letters(QStringLiteral("\\A[^\\W\\d_]+\\z"), UNICODE);
    return letters.match(name).hasMatch();
}

// The placeholders of a template: literal pieces and names, in order.
struct Piece {
    bool placeholder;
    QString text;
};

// "a{число}b" gives the literal "a", the name "число" and the literal "b". Empty or unpaired
// braces match no placeholder and stay literal text.
QList<Piece> template_pieces(const QString &source) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"), UNICODE);
    QList<Piece> pieces;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) pieces.append({false, source.mid(at, m.capturedStart() - at)});
        pieces.append({true, m.captured(1)});
        at = m.capturedEnd();
    }
    if (at < source.size()) pieces.append({false, source.mid(at)});
    return pieces;
}

QString kind_pattern(const QString &kind, bool last) {
    // The digit checks on both sides make a number match whole: in "123", neither "12" nor "23"
    // can be taken alone.
    if (kind == u"число" || kind == u"number") return QStringLiteral("(?<!\\d)\\d+(?!\\d)");
    if (kind == u"слово" || kind == u"word") return QStringLiteral("[^\\W\\d_]+");
    // A run at the end of the template takes the rest of the line. Elsewhere it is lazy and stops
    // at the first place where the following part fits.
    return TEXT_RUN + (last ? QStringLiteral("+") : QStringLiteral("+?"));
}

// Matches one character: {abc} becomes [abc] and finds a single "a", "b" or "c".
QString letter_set(const QString &letters) {
    QString out = QStringLiteral("[");
    for (const QChar c : letters) out += QRegularExpression::escape(QString(c));
    return out + u']';
}

unsigned style_flags(const QString &style) {
    if (style == u"Bold") return BOLD;
    if (style == u"Italic") return ITALIC;
    if (style == u"Bold Italic") return BOLD | ITALIC;
    if (style == u"Underline") return UNDERLINE;
    return 0;
}

// One element of a compiled template.
struct Part {
    enum Kind { Literal, Text, Other } kind;
    QString regex;
    QString capture; // of a text run
    QString literal;
};

// A run that is repeated later must stay free to change its length until the repeat fits, so it
// may not be made atomic.
bool referenced_later(const QList<Part> &parts, qsizetype from, const QString &capture) {
    const QString ref = QStringLiteral("\\k<") + capture + u'>';
    for (qsizetype k = from; k < parts.size(); ++k)
        if (parts[k].regex == ref) return true;
    return false;
}

// A literal with a line break or NUL contains characters that a text run cannot cross, so the
// reasoning behind the atomic group does not hold for it.
bool fits_one_run(const QString &literal) {
    return !literal.isEmpty() && !literal.contains(u'\r') && !literal.contains(u'\n') && !literal.contains(QChar(0));
}

// A text run followed by literal text and then by a new text run or the end: taking the first
// occurrence of the literal never loses a match, so the run and the literal are made atomic and
// a long line is not searched again and again. A leading text run can only start where a run of
// text begins (or where the search begins): starting later only finds a shorter run.
QString assemble(const QList<Part> &parts, bool whole_word) {
    QString out;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const Part &part = parts[k];
        const bool free_run = part.kind == Part::Text && !referenced_later(parts, k + 1, part.capture);
        // "\G" admits the point where the search begins, which may lie inside a line, for instance
        // after the previous match.
        if (k == 0 && free_run && !whole_word) out += QStringLiteral("(?:\\G|(?<![^\\r\\n\\x{0}]))");
        if (free_run && k + 1 < parts.size() && parts[k + 1].kind == Part::Literal &&
            fits_one_run(parts[k + 1].literal) &&
            (k + 2 == parts.size()
                 ? !whole_word
                 : parts[k + 2].kind == Part::Text && !referenced_later(parts, k + 3, parts[k + 2].capture))) {
            out += QStringLiteral("(?>") + part.regex + parts[k + 1].regex + u')';
            // Skips the literal, which is already written inside the atomic group.
            ++k;
            continue;
        }
        out += part.regex;
    }
    return out;
}

bool blank_line(const QString &line) { return line.trimmed().isEmpty(); }

// A text split into lines, each with its line end (CR LF, LF or CR; the last may have none).
QList<std::pair<QString, QString>> lines_with_ends(const QString &text) {
    QList<std::pair<QString, QString>> out;
    qsizetype start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            const qsizetype end_size = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
            out.append({text.mid(start, i - start), text.mid(i, end_size)});
            i += end_size;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) out.append({text.mid(start), QString()});
    return out;
}

} // namespace

const QRegularExpression &PROTECTED() {
    static const QRegularExpression re(
        QStringLiteral(R"(@DIAGRAM\d+:[^@\n]*@|@GOMARK:[A-Z_]+@|`[^`\n]*`|(?<!\w)pg\d+(?!\w))"), UNICODE);
    return re;
}

// Splits off the paragraph prefix and builds two maps per atom: its place in the raw line and its
// place in the visible string. Hits in the visible string can then be traced back to atoms and to
// raw positions.
VisibleLine visible_line(const QString &line) {
    VisibleLine out;
    const styles::LineStyle style = styles::paragraph_style(line);
    out.prefix = line.left(style.prefix_length);
    out.atoms = atoms_at(line.mid(style.prefix_length), out.positions);
    out.visible_positions.reserve(out.atoms.size());
    for (qsizetype k = 0; k < out.atoms.size(); ++k) {
        // atoms_at counts from the end of the prefix, while callers need places in the whole line.
        out.positions[k] += style.prefix_length;
        out.visible_positions.append(out.visible.size());
        const Atom &a = out.atoms[k];
        // One NUL per UTF-16 unit keeps the reference's length, so the visible string and the
        // atoms stay aligned.
        if (a.protected_) out.visible += QString(a.size(), QChar(0));
        else append_character(out.visible, a);
    }
    return out;
}

// Every check throws before the pattern is built, so a constructed rule has valid options and its
// replacement names only placeholders that Find defines.
TextRule::TextRule(TextRuleFields fields) : TextRuleFields(std::move(fields)) {
    if (!WORD_STYLES.contains(find_word_style)) throw ValueError("Select a valid word style.");
    if (!WORD_STYLES.contains(replacement_word_style) || replacement_word_style == u"Any")
        throw ValueError("Select a valid replacement word style.");
    if (action == u"Replace word style" && source.isEmpty())
        throw ValueError("Enter the text whose word style should change.");
    if ((find_style != u"Any" && !styles::STYLE_IDS.contains(find_style)) ||
        !styles::STYLE_IDS.contains(replacement_style))
        throw ValueError("Select a valid paragraph style.");
    // Without text or any style condition the rule would select nothing in particular.
    if (source.isEmpty() && find_style == u"Any" && find_word_style == u"Any")
        throw ValueError("Enter Find text, or select a Find style and the Replace style action.");
    if ((mode != u"Literal" && mode != u"Template") || !ACTIONS.contains(action))
        throw ValueError("Select a search mode and replacement action.");

    QString regex;
    if (mode == u"Literal") {
        regex = QRegularExpression::escape(source);
    } else {
        const QList<Piece> pieces = template_pieces(source);
        QList<Part> parts;
        int index = 0;
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            const Piece &piece = pieces[p];
            if (!piece.placeholder) {
                parts.append({Part::Literal, QRegularExpression::escape(piece.text), {}, piece.text});
                continue;
            }
            const QString &name = piece.text;
            const QString kind = kind_of(name);
            QString body;
            // Known kinds are tried first; any other name made only of letters is read as a letter
            // set, so a misspelt kind in letters becomes a set rather than an error.
            if (TOKENS.contains(kind)) {
                body = kind_pattern(kind, p + 1 == pieces.size());
            } else if (only_letters(name)) {
                body = letter_set(name);
            } else {
                throw ValueError(QStringLiteral("Unknown template {") + name +
                                 "}. Use {число}, {слово}, {текст} or a letter set such as {abc}.");
            }
            // A repeated name must find the same text again: "{число}-{число}" finds "5-5" but not
            // "5-6". Plain {слово} and {word} are the exception and take a new word each time,
            // while {слово1} follows the general rule.
            if (groups.contains(name) && !is_word_name(name)) {
                parts.append({Part::Other, QStringLiteral("\\k<") + groups.value(name) + u'>', {}, {}});
                continue;
            }
            // Captures are named g0, g1 and so on, because placeholder names may hold characters
            // that a group name does not allow.
            const QString capture = QStringLiteral("g%1").arg(index++);
            if (!groups.contains(name)) groups.insert(name, capture);
            group_occurrences[name].append(capture);
            const bool text_run = kind == u"текст" || kind == u"text";
            parts.append({text_run ? Part::Text : Part::Other,
                          QStringLiteral("(?<") + capture + u'>' + body + u')',
                          capture,
                          {}});
        }
        regex = assemble(parts, whole_word);
        if (action == u"Replace text") {
            for (const Piece &piece : template_pieces(replacement)) {
                if (piece.placeholder && !groups.contains(piece.text))
                    throw ValueError(QStringLiteral("Replacement placeholder {") + piece.text +
                                     "} is absent from Find.");
            }
        }
    }
    // The inner group keeps the word checks around the whole expression. An empty source is left
    // alone, since it stands for a rule that selects by style.
    if (whole_word && !source.isEmpty()) regex = QStringLiteral("(?<!\\w)(?:") + regex + QStringLiteral(")(?!\\w)");
    QRegularExpression::PatternOptions options = UNICODE;
    if (!case_sensitive) options |= QRegularExpression::CaseInsensitiveOption;
    pattern = QRegularExpression(regex, options);
    pattern.optimize();
}

bool TextRule::paragraph_rule() const { return find_style != u"Any" || action == u"Replace style"; }

// Only these rules search the raw text, emphasis marks included, so a source with line breaks can
// match across lines.
bool TextRule::plain_replacement() const {
    return action == u"Replace text" && find_word_style == u"Any" && !whole_word;
}

// Regular means no flags at all, and Underline looks only at its own bit. The others compare bold
// and italic and ignore underline: flags 5, bold and underlined, pass as Bold, while flags 3 pass
// only as Bold Italic.
bool TextRule::word_style_passes(unsigned flags) const {
    if (find_word_style == u"Any") return true;
    if (find_word_style == u"Underline") return flags & UNDERLINE;
    if (find_word_style == u"Regular") return flags == 0;
    return (flags & (BOLD | ITALIC)) == style_flags(find_word_style);
}

// Returns atom ranges with an exclusive end, in text order and without overlap; apply_to_words
// depends on that order.
QList<TextRule::WordMatch> TextRule::word_matches(const VisibleLine &split) const {
    QList<WordMatch> out;
    if (source.isEmpty()) return out;
    qsizetype atom = 0;
    // Matches come from left to right, so `atom` only moves forward and the line is walked once.
    for (auto it = pattern.globalMatch(split.visible); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        while (atom < split.atoms.size() && split.visible_positions[atom] < m.capturedStart()) ++atom;
        qsizetype last = atom;
        bool passes = true;
        while (last < split.atoms.size() && split.visible_positions[last] < m.capturedEnd()) {
            const Atom &a = split.atoms[last++];
            // One protected atom or one atom of another style rejects the whole match, so a word
            // that is half bold does not pass as Bold.
            if (a.protected_ || !word_style_passes(a.flags)) passes = false;
        }
        if (passes) out.append({atom, last, m});
    }
    return out;
}

bool TextRule::paragraph_passes(const QString &line, const VisibleLine &split) const {
    // Blank lines never pass, so a style change leaves the empty lines between paragraphs as they
    // are.
    if (blank_line(line)) return false;
    if (find_style != u"Any" && styles::paragraph_style(line).style != find_style) return false;
    if (find_word_style != u"Any") {
        if (source.isEmpty()) {
            for (const Atom &a : split.atoms) {
                // Spaces, tabs and protected references do not show a style: a line whose only
                // bold character is a space does not pass as Bold.
                if (!a.protected_ && a.code != U' ' && a.code != U'\t' && word_style_passes(a.flags)) return true;
            }
            return false;
        }
        return !word_matches(split).isEmpty();
    }
    if (source.isEmpty()) return true;
    // The search starts after the prefix, because apply changes only the text behind it.
    if (action == u"Replace text" && !whole_word) return pattern.match(line, split.prefix.size()).hasMatch();
    return pattern.match(split.visible).hasMatch();
}

// Answers whether a rule finds something without building new text. A replacement that equals the
// found text still counts as a match here.
bool TextRule::matches(const QString &text) const {
    if (find_word_style != u"Any" || paragraph_rule()) {
        for (const auto &[line, end] : lines_with_ends(text)) {
            if (paragraph_passes(line, visible_line(line))) return true;
        }
        return false;
    }
    if (action == u"Replace text" && !whole_word) return pattern.match(text).hasMatch();
    for (const auto &[line, end] : lines_with_ends(text)) {
        if (pattern.match(visible_line(line).visible).hasMatch()) return true;
    }
    return false;
}

// Returns spans as start and exclusive end in UTF-16 units of the raw line, so they can mark the
// stored text directly.
QList<std::pair<qsizetype, qsizetype>> TextRule::match_spans(const QString &line) const {
    QList<std::pair<qsizetype, qsizetype>> out;
    const styles::LineStyle style = styles::paragraph_style(line);
    if (find_style != u"Any" && style.style != find_style) return out;
    const VisibleLine split = visible_line(line);
    if (source.isEmpty()) {
        // A rule without source text selects by style, so the whole line becomes one span.
        if (paragraph_passes(line, split)) out.append({0, line.size()});
        return out;
    }
    if (plain_replacement()) {
        // With a paragraph style chosen, the prefix is kept out of the search; otherwise the whole
        // raw line counts.
        const qsizetype from = find_style == u"Any" ? 0 : style.prefix_length;
        for (auto it = pattern.globalMatch(line, from); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out.append({m.capturedStart(), m.capturedEnd()});
        }
        return out;
    }
    for (const WordMatch &w : word_matches(split)) {
        const qsizetype last = w.last - 1;
        // The end comes from the last atom and not from the next one, so closing marks stay
        // outside: in "**ab**" the match "ab" gives 2 to 4.
        out.append({split.positions[w.first], split.positions[last] + split.atoms[last].size()});
    }
    return out;
}

// Needs a match of this rule's own pattern, since it reads captures by the names set in the
// constructor.
QString TextRule::replacement_for(const QRegularExpressionMatch &match) const {
    if (mode == u"Literal") return replacement;
    QString out;
    QHash<QString, int> used;
    for (const Piece &piece : template_pieces(replacement)) {
        if (!piece.placeholder) {
            out += piece.text;
            continue;
        }
        if (is_word_name(piece.text)) {
            const QStringList &captures = group_occurrences[piece.text];
            const int k = used[piece.text]++;
            // Repeated {слово} in the replacement takes the found words in order. With two found
            // and three asked for, the third repeats the second: index min(2, 1) is 1.
            out += match.captured(captures[std::min<qsizetype>(k, captures.size() - 1)]);
        } else {
            out += match.captured(groups.value(piece.text));
        }
    }
    return out;
}

// Works on atoms and writes the line again from their flags, so emphasis marks around changed text
// come out in pairs.
QString TextRule::apply_to_words(const QString &body) const {
    VisibleLine split = visible_line(body);
    const QList<WordMatch> found = word_matches(split);
    bool changed = false;
    // Goes from the last match to the first, because a replacement may change the number of atoms
    // and shift the indices after it; those of earlier matches stay right.
    for (qsizetype n = found.size() - 1; n >= 0; --n) {
        const WordMatch &w = found[n];
        if (action == u"Replace text") {
            const QString text = replacement_for(w.match);
            // Skipping equal text also keeps the separate emphasis of each character, which a
            // replacement would level to that of the first.
            if (text == w.match.captured()) continue;
            // The new text takes all its flags from the first atom of the match, so replacing a
            // word that begins in bold gives bold text throughout.
            const QList<Atom> added = atoms(text, split.atoms[w.first].flags);
            split.atoms.remove(w.first, w.last - w.first);
            for (qsizetype k = 0; k < added.size(); ++k) split.atoms.insert(w.first + k, added[k]);
            changed = true;
            continue;
        }
        const bool replace = action == u"Replace word style";
        const unsigned target = style_flags(replace ? replacement_word_style : action);
        for (qsizetype k = w.first; k < w.last; ++k) {
            Atom &a = split.atoms[k];
            // Replacing sets the flags and a plain style action adds to them: on italic text,
            // flags 2, replacing with Bold gives 1, while the action Bold gives 3.
            const unsigned flags = replace ? target : (a.flags | target);
            if (flags != a.flags) {
                a.flags = flags;
                changed = true;
            }
        }
    }
    // An unchanged line is returned as it came, so its marks are not written anew.
    return changed ? split.prefix + render(split.atoms) : body;
}

QString TextRule::apply_by_lines(const QString &text) const {
    QString out;
    out.reserve(text.size());
    for (const auto &[line, end] : lines_with_ends(text)) out += apply_to_words(line) + end;
    return out;
}

QString TextRule::apply(const QString &text) const {
    // With no text to find, only a paragraph style can be changed.
    if (source.isEmpty() && action != u"Replace style") return text;
    if (paragraph_rule()) {
        TextRuleFields inner = *this;
        // The inner rule has no paragraph condition, so its apply takes one of the two text paths
        // below and does not come back here.
        inner.find_style = QStringLiteral("Any");
        std::optional<TextRule> rest_rule;
        QString out;
        out.reserve(text.size());
        for (const auto &[line, end] : lines_with_ends(text)) {
            if (!paragraph_passes(line, visible_line(line))) {
                out += line + end;
                continue;
            }
            const styles::LineStyle style = styles::paragraph_style(line);
            if (action == u"Replace style") {
                // A line already in the target style keeps its exact prefix; another line has its
                // old prefix cut off and the new one put in front.
                out += style.style == replacement_style
                           ? line
                           : styles::style_prefix(replacement_style) + line.mid(style.prefix_length);
            } else {
                // Compiled once, at the first passing line, and used again for the rest. The
                // empty-source check cannot fail here, because such rules returned at the top.
                if (!rest_rule) rest_rule.emplace(inner);
                out += line.left(style.prefix_length) + rest_rule->apply(line.mid(style.prefix_length));
            }
            out += end;
        }
        return out;
    }
    if (plain_replacement()) {
        QString out;
        qsizetype at = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Copies the text between the previous match and this one; after the loop `at` marks
            // where the untouched tail begins.
            out += QStringView(text).mid(at, m.capturedStart() - at);
            out += replacement_for(m);
            at = m.capturedEnd();
        }
        // Matches are never empty here, since the source is not, so zero means that nothing was
        // found.
        if (at == 0) return text;
        out += QStringView(text).mid(at);
        return out;
    }
    return apply_by_lines(text);
}

} // namespace eklo::book::text
