/*
 * Checks a proposed line against the old one by the rules of its mode, and rewrites Go move
 * numbers and labels to the colours of a diagram. Patterns find the notation; stones() turns it
 * into number, colour and position, and the edits collected from these are applied together by
 * replaced(). validate_line() reduces both lines to what the mode must keep and compares the
 * results. sgf_colours() and sgf_convert() take colours from the marks passed in, while
 * parity_note() and first_move_colour() reason from alternating play. Tables and patterns are
 * built on first use and then shared unchanged.
 */
#include "eklo_book/editor/translator/proofread_modes.h"

#include "eklo_book/editor/translator/translator_core.h"

#include <QSet>
#include <algorithm>

namespace eklo::book::translator {

namespace {

// Without this option \w, \d and \b know ASCII alone, and the word limits around Cyrillic words in
// the patterns below would fail.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto UNICODE_NOCASE = UNICODE | QRegularExpression::CaseInsensitiveOption;

const QString BLACK_COLOUR = QStringLiteral("black");
const QString WHITE_COLOUR = QStringLiteral("white");

QString opposite(const QString &colour) { return colour == BLACK_COLOUR ? WHITE_COLOUR : BLACK_COLOUR; }

// Digits of any script, as the patterns' \d accepts them.
int digits_value(const QString &digits) {
    // Gives -1 for a character that is no digit and 0 for empty text, so a caller that may have
    // empty text has to test for it first, as stone_value() does.
    int value = 0;
    for (const char32_t c : digits.toUcs4()) {
        const int d = QChar::digitValue(c);
        if (d < 0) return -1;
        value = value * 10 + d;
    }
    return value;
}

// The match has to begin exactly at the offset. This asks what directly follows a move, such as a
// reference to another diagram, without finding one further on.
bool matches_at(const QRegularExpression &re, const QString &text, qsizetype offset) {
    return re.match(text, offset, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

QStringList markers(const QString &line) {
    QStringList out;
    for (auto it = MARKER().globalMatch(line); it.hasNext();) out << it.next().captured(0);
    return out;
}

int digit_count(const QString &text) {
    int count = 0;
    for (const char32_t c : text.toUcs4())
        if (QChar::digitValue(c) >= 0) ++count;
    return count;
}

QString joined_numbers(const QList<int> &numbers) {
    QStringList parts;
    for (const int n : numbers) parts << QString::number(n);
    return parts.join(QStringLiteral(", "));
}

// A planned edit, with its position in the text before any edit is made. Edits in one list must
// not overlap.
struct Replacement {
    qsizetype start = 0, length = 0;
    QString text;
};

// Works from the end of the text to the start, so an edit that changes the length does not shift
// those still to come. In "●12 ○3" the stone at 4 is replaced before the one at 0.
QString replaced(QString text, QList<Replacement> replacements) {
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.start > b.start; });
    for (const auto &r : replacements) text.replace(r.start, r.length, r.text);
    return text;
}

} // namespace

// validate_line() compares with these exact names. Proofread and Terminology have no branch of
// their own there and share its last check.
const QStringList &MODES() {
    static const QStringList modes{QStringLiteral("Proofread"), QStringLiteral("Moves"), QStringLiteral("OCR cleanup"),
                                   QStringLiteral("Format"), QStringLiteral("Terminology")};
    return modes;
}

// An unknown code is returned as it is, so the result is empty only for an empty code.
QString language_name(const QString &code) {
    static const QMap<QString, QString> names{
        {QStringLiteral("ru"), QStringLiteral("Russian")}, {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("cn"), QStringLiteral("Chinese")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")}, {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")}};
    return names.value(code, code);
}

// Filled circled numbers lie in two separate Unicode runs, 1 to 10 and 11 to 20, hence two loops.
// For 12 the second one gives 0x24EB + 1.
const QMap<char32_t, int> &BLACK() {
    static const QMap<char32_t, int> table = [] {
        QMap<char32_t, int> t;
        for (int n = 1; n <= 10; ++n) t.insert(0x2776 + n - 1, n);
        for (int n = 11; n <= 20; ++n) t.insert(0x24EB + n - 11, n);
        return t;
    }();
    return table;
}

// Numbers 1 to 10 are entered twice, as single and as double circles, and both read as the same
// white stone. The table therefore cannot be reversed to choose a symbol; stone_symbol() does that
// itself.
const QMap<char32_t, int> &WHITE() {
    static const QMap<char32_t, int> table = [] {
        QMap<char32_t, int> t;
        for (int n = 1; n <= 20; ++n) t.insert(0x2460 + n - 1, n);
        for (int n = 1; n <= 10; ++n) t.insert(0x24F5 + n - 1, n);
        for (int n = 21; n <= 35; ++n) t.insert(0x3251 + n - 21, n);
        for (int n = 36; n <= 50; ++n) t.insert(0x32B1 + n - 36, n);
        return t;
    }();
    return table;
}

// Either one circled number or a filled or open circle with up to three digits, optionally after a
// space. The character ranges have to agree with BLACK() and WHITE(), because stones() drops a
// symbol found in neither table.
const QRegularExpression &STONE() {
    static const QRegularExpression re(
        QStringLiteral("[\\x{2776}-\\x{277F}\\x{24EB}-\\x{24F4}\\x{2460}-\\x{2473}\\x{24F5}-\\x{24FE}"
                       "\\x{3251}-\\x{325F}\\x{32B1}-\\x{32BF}]|[\\x{25CF}\\x{25CB}]\\s?\\d{1,3}"),
        UNICODE);
    return re;
}

// Group 1 is the optional colour circle, group 2 the label of one or two characters. An empty
// group 1 means that the text claims no colour.
const QRegularExpression &LABEL() {
    static const QRegularExpression re(QStringLiteral("([\\x{25CF}\\x{25CB}])?«([^»\\s]{1,2})»"), UNICODE);
    return re;
}

// The lookbehind keeps the end of a longer word or number from counting as a prefix: "б.12" loses
// its "б.", while the "6." in "26.5" stays.
const QRegularExpression &COLOUR_PREFIX() {
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z\\x{0410}-\\x{044F}Ёё0-9])[бч6]\\.\\s*(?=\\d)"),
                                       UNICODE_NOCASE);
    return re;
}

// One style mark at the start of the line, which counts only with a space or tab after it, so "#5"
// is ordinary text.
const QRegularExpression &STYLE_PREFIX() {
    static const QRegularExpression re(QStringLiteral("^(?:\\[(?:H[0-6]|D[0-3]|TOC[1-6])\\]|#{1,6}|>)[ \\t]"), UNICODE);
    return re;
}

const QRegularExpression &EMPHASIS() {
    static const QRegularExpression re(QStringLiteral("\\*+|_+|</?u>"), UNICODE);
    return re;
}

const QRegularExpression &MARKER() {
    static const QRegularExpression re(QStringLiteral("@[^@\\n]+@|(?<!\\w)pg\\d+(?!\\w)"), UNICODE);
    return re;
}

// A colour word with a move from 1 to 99. The lookahead refuses ranges and decimals, and \b keeps
// the engine from backing off to a shorter number: "black 12-15" gives neither 12 nor 1.
const QRegularExpression &COLOURED_MOVE() {
    static const QRegularExpression re(
        QStringLiteral("(?<!\\w)(ч[еёо]рн\\w*|бел\\w*|біл\\w*|black|white)\\s+([1-9]\\d?)\\b(?![.\\-\\d])"),
        UNICODE_NOCASE);
    return re;
}

// Meant for matches_at() directly after a move, as in "5 in the previous diagram". It ends on word
// stems, so the Cyrillic case endings need not be listed.
const QRegularExpression &OTHER_DIAGRAM() {
    static const QRegularExpression re(
        QStringLiteral("\\s*(?:з|із|из|у|в|на|in|from|of|on)\\s+(?:the\\s+)?"
                       "(?:(?:попередн\\w*|предыдущ\\w*|previous|last)\\s+)?(?:діаграм|диаграм|diagram|dia\\.)"),
        UNICODE_NOCASE);
    return re;
}

const QRegularExpression &DIAGRAM_MARKER() {
    static const QRegularExpression re(QStringLiteral("@DIAGRAM(\\d+)\\s*:"), UNICODE);
    return re;
}

const QRegularExpression &FIRST_MOVE() {
    static const QRegularExpression re(
        QStringLiteral("(?<!\\w)(?:ход|хід)\\s+(ч[еёо]рних|ч[её]рных|белых|білих)(?!\\w)"), UNICODE_NOCASE);
    return re;
}

// Group 1 is the whole list of numbers, such as "12, 14 and 16"; sgf_convert() picks the single
// numbers out of it.
const QRegularExpression &SIMPLE_MOVES() {
    static const QRegularExpression re(
        QStringLiteral("(?<!\\w)(?:(?:ч[еёо]рн|бел|біл|ход|хід)\\w*|black|white|moves|move)\\s+"
                       "(\\d{1,3}(?:\\s*(?:,|і|и|й|та|and|&)\\s*\\d{1,3})*)\\b"),
        UNICODE_NOCASE);
    return re;
}

// Tells a count from a move by what follows: in "white 3 stones" the 3 is no move number. A hyphen
// marks a range or a compound, which is left alone too.
const QRegularExpression &NOT_MOVE() {
    static const QRegularExpression re(
        QStringLiteral("\\s*(?:-|(?:камен|камн|очк|ходов|ходів)\\w*|(?:stones|stone|points|point|moves)(?!\\w))"),
        UNICODE_NOCASE);
    return re;
}

// A single character is looked up in the tables; a circle with digits is read by its parts, so "●
// 12" is black 12. A circle without a number gives nothing.
std::optional<Stone> stone_value(const QString &token) {
    const auto code = token.toUcs4();
    if (code.size() == 1) {
        if (const auto b = BLACK().constFind(code[0]); b != BLACK().cend()) return Stone{*b, BLACK_COLOUR};
        if (const auto w = WHITE().constFind(code[0]); w != WHITE().cend()) return Stone{*w, WHITE_COLOUR};
    }
    if (token.startsWith(QChar(0x25CF)) || token.startsWith(QChar(0x25CB))) {
        const QString rest = token.mid(1).trimmed();
        const int number = rest.isEmpty() ? -1 : digits_value(rest);
        if (number >= 0) return Stone{number, token.startsWith(QChar(0x25CF)) ? BLACK_COLOUR : WHITE_COLOUR};
    }
    return std::nullopt;
}

// Positions and lengths count QString units of exactly this line. After an edit the line has to be
// searched again.
QList<StoneAt> stones(const QString &line) {
    QList<StoneAt> out;
    for (auto it = STONE().globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        if (const auto stone = stone_value(m.captured(0)))
            out.append({m.capturedStart(0), m.capturedLength(0), *stone});
    }
    return out;
}

// Reduces a line to what a Moves proposal must keep. Colours and the way a number is drawn
// disappear, the numbers stay, and a label becomes a placeholder: "б.12 ⑤ «a»" gives "12 5 «?»".
// Changing 12 to 13 therefore shows as a difference, changing ⑤ to ❺ does not.
QString moves_skeleton(const QString &line) {
    QString text = line;
    text.remove(COLOUR_PREFIX());
    QList<Replacement> numbers;
    // The stones are searched after the prefixes are removed, because their positions must fit the
    // shortened text.
    for (const auto &s : stones(text)) numbers.append({s.position, s.length, QString::number(s.stone.number)});
    text = replaced(text, numbers);
    text.replace(LABEL(), QStringLiteral("«?»"));
    return text;
}

// "[H2] **Title**" and "Title" both give "Title", so styles and emphasis can be added, changed or
// removed without counting as a change of text.
QString strip_format(const QString &line) {
    QString text = line;
    text.remove(STYLE_PREFIX());
    text.remove(EMPHASIS());
    return text.trimmed();
}

// Takes the first possible match for each character in turn, which is enough to decide the
// question. "abc" is found in "aXbc", "acb" is not. Empty text is found in anything, so deleting a
// whole line passes.
bool is_subsequence(const QString &shorter, const QString &longer) {
    const auto s = shorter.toUcs4(), l = longer.toUcs4();
    qsizetype at = 0;
    for (const char32_t c : s) {
        while (at < l.size() && l[at] != c) ++at;
        if (at == l.size()) return false;
        ++at;
    }
    return true;
}

// Finds the colour of move 1. A heading that names who moves first decides alone; otherwise the
// coloured moves in the text vote.
std::optional<QString> first_move_colour(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    if (const auto heading = FIRST_MOVE().match(text); heading.hasMatch())
        return heading.captured(1).at(0).toLower() == QChar(u'ч') ? BLACK_COLOUR : WHITE_COLOUR;
    int black = 0, white = 0;
    for (auto it = COLOURED_MOVE().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Numbering on another diagram may start with the other colour, so such a move gets no
        // vote.
        if (matches_at(OTHER_DIAGRAM(), text, m.capturedEnd(0))) continue;
        const QChar initial = m.captured(1).at(0).toLower();
        QString colour = initial == QChar(u'ч') || initial == QChar(u'b') ? BLACK_COLOUR : WHITE_COLOUR;
        // Odd moves have the colour of move 1, even ones the opposite. "Black 3" and "White 6"
        // thus both vote for black.
        if (digits_value(m.captured(2)) % 2 == 0) colour = opposite(colour);
        ++(colour == BLACK_COLOUR ? black : white);
    }
    // A tie gives no answer, and that includes a text without a single usable move.
    if (black == white) return std::nullopt;
    return black > white ? BLACK_COLOUR : WHITE_COLOUR;
}

// Reports stones whose colour does not fit alternating play from the given first colour. With
// black first, ④ fits and ❹ is reported. Without a known first colour there is nothing to test.
QString parity_note(const QString &old_line, const QString &new_line, const std::optional<QString> &first_colour) {
    if (!first_colour || (*first_colour != BLACK_COLOUR && *first_colour != WHITE_COLOUR)) return {};
    QList<Stone> before;
    for (const auto &s : stones(old_line)) before.append(s.stone);
    QList<int> differing;
    for (const auto &s : stones(new_line)) {
        // Stones already in the old line are not the proposal's doing, so they are not reported.
        if (before.contains(s.stone)) continue;
        const QString expected = s.stone.number % 2 == 1 ? *first_colour : opposite(*first_colour);
        if (s.stone.colour != expected) differing.append(s.stone.number);
    }
    if (differing.isEmpty()) return {};
    return QStringLiteral("Colour of move %1 differs from move parity (move 1: %2); check the diagram.")
        .arg(joined_numbers(differing), *first_colour);
}

// Numbers 1 to 10 get one circled character, all others a circle followed by digits: black 7 is
// 0x2776 + 6, white 11 is "○11". STONE() reads both forms back.
QString stone_symbol(int number, const QString &colour) {
    const bool black = colour == BLACK_COLOUR;
    if (number >= 1 && number <= 10) {
        const char32_t c = (black ? 0x2776 : 0x2460) + number - 1;
        return QString::fromUcs4(&c, 1);
    }
    return QString(black ? QChar(0x25CF) : QChar(0x25CB)) + QString::number(number);
}

// Gives one diagram number for each line, 0 while none is known. A marker holds for its own line
// and those after it until the next marker; of several in one line the last wins. With a single
// diagram, lines before the marker belong to it as well.
QList<int> line_diagrams(const QStringList &lines, int count) {
    QList<int> out;
    int current = count == 1 ? 1 : 0;
    for (const auto &line : lines) {
        for (auto it = DIAGRAM_MARKER().globalMatch(line); it.hasNext();) current = digits_value(it.next().captured(1));
        out.append(current);
    }
    return out;
}

// Corrects colours the proposal has introduced or changed, using the diagram's marks. What the
// marks cannot settle stays as written and is named in the note.
ColourCorrection sgf_colours(const QString &old_line, const QString &new_line, const FrameMarks &marks) {
    const QString before = old_line.trimmed(), proposal = new_line.trimmed();
    QMap<QPair<int, QString>, int> left;
    // Counts how often each stone occurs in the old line. Each count excuses one equal stone in
    // the proposal, so if ❸ stood there once, a second ❸ is still checked.
    for (const auto &s : stones(before)) ++left[{s.stone.number, s.stone.colour}];

    QStringList corrected, problems;
    QList<Replacement> rewrites;
    for (const auto &s : stones(proposal)) {
        const QPair<int, QString> key{s.stone.number, s.stone.colour};
        if (left.value(key) > 0) {
            --left[key];
            continue;
        }
        // Tested before the lookup, because this diagram may hold the same number in another
        // colour, and the move would be recoloured wrongly.
        if (matches_at(OTHER_DIAGRAM(), proposal, s.position + s.length)) {
            problems << QStringLiteral("move %1 refers to another diagram").arg(s.stone.number);
        } else if (!marks.moves.contains(s.stone.number)) {
            problems << QStringLiteral("move %1 is not in this diagram").arg(s.stone.number);
        } else if (const QString colour = marks.moves.value(s.stone.number); colour != s.stone.colour) {
            rewrites.append({s.position, s.length, stone_symbol(s.stone.number, colour)});
            corrected << QString::number(s.stone.number);
        }
    }
    // The stones are rewritten before the labels are searched, so that label positions refer to
    // the line as it now stands.
    QString line = replaced(proposal, rewrites);

    QList<Replacement> label_rewrites;
    for (auto it = LABEL().globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        // A label without a circle states no colour, so there is nothing to compare.
        if (m.captured(1).isEmpty()) continue;
        const QString text = m.captured(2);
        // Two answers are needed: whether the diagram has the label at all, and the colour of the
        // stone under it, which is missing on an empty point.
        const auto [found, colour] = marks.label(text);
        if (!found) {
            problems << QStringLiteral("label %1 is not in this diagram").arg(text);
        } else if (!colour) {
            problems << QStringLiteral("label %1 marks an empty point").arg(text);
        } else if (const QString written = m.captured(1) == QChar(0x25CF) ? BLACK_COLOUR : WHITE_COLOUR;
                   written != *colour) {
            const QChar circle = *colour == BLACK_COLOUR ? QChar(0x25CF) : QChar(0x25CB);
            label_rewrites.append({m.capturedStart(0), m.capturedLength(0), circle + QStringLiteral("«%1»").arg(text)});
            corrected << text;
        }
    }
    line = replaced(line, label_rewrites);

    QStringList note;
    if (!corrected.isEmpty())
        note << QStringLiteral("Colour of %1 taken from the diagram SGF.").arg(corrected.join(QStringLiteral(", ")));
    if (!problems.isEmpty()) note << QStringLiteral("Check: %1.").arg(problems.join(QStringLiteral("; ")));
    // The last value stays true after corrections alone; one open problem makes it false.
    return {line, note.join(u' '), problems.isEmpty()};
}

// Turns plain numbers in phrases about moves into stone symbols. The colour comes from the marks,
// not from the word in front, and nullopt means that no number was converted.
std::optional<QString> sgf_convert(const QString &line, const FrameMarks &marks) {
    const QString text = line.trimmed();
    QList<std::pair<qsizetype, qsizetype>> protected_spans;
    // Text inside markers and page links is not prose; a phrase starting there is skipped so that
    // the marker stays intact.
    for (auto it = MARKER().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        protected_spans.append({m.capturedStart(0), m.capturedEnd(0)});
    }
    const auto is_protected = [&](qsizetype at) {
        return std::any_of(protected_spans.cbegin(), protected_spans.cend(),
                           [at](const auto &span) { return at >= span.first && at < span.second; });
    };
    static const QRegularExpression number(QStringLiteral("\\d{1,3}"), UNICODE);

    QList<Replacement> replacements;
    for (auto it = SIMPLE_MOVES().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (is_protected(m.capturedStart(0))) continue;
        const qsizetype end = m.capturedEnd(0);
        // What follows the list decides for all its numbers, so "white 3, 5 stones" is left
        // untouched as a whole.
        if (matches_at(NOT_MOVE(), text, end) || matches_at(OTHER_DIAGRAM(), text, end)) continue;
        const qsizetype list_start = m.capturedStart(1);
        for (auto n = number.globalMatch(m.captured(1)); n.hasNext();) {
            const auto found = n.next();
            const int move = digits_value(found.captured(0));
            // A number the diagram does not show stays plain, while its neighbours in the list can
            // still be converted.
            if (!marks.moves.contains(move)) continue;
            // The inner search counts from the start of the list, so that start is added. In
            // "Black 3, 5" the list begins at 6 and the 5 is at 3 within it, which gives 9.
            replacements.append({list_start + found.capturedStart(0), found.capturedLength(0),
                                 stone_symbol(move, marks.moves.value(move))});
        }
    }
    if (replacements.isEmpty()) return std::nullopt;
    return replaced(text, replacements);
}

// Decides whether a proposal keeps to its mode. The first value is false for a refusal, the text
// gives the reason or a warning, and the last value is false for refusals and for accepted lines
// that need a look.
LineCheck validate_line(const QString &mode, const QString &old_line, const QString &new_line,
                        const ValidateOptions &options) {
    const QString before = old_line.trimmed(), proposal = new_line.trimmed();
    // Runs on the trimmed text, so a line break at either end is harmless and one inside counts as
    // a split.
    if (proposal.contains(u'\n') || proposal.contains(u'\r'))
        return {false, QStringLiteral("The line was split"), false};

    if (mode == QStringLiteral("Moves")) {
        if (moves_skeleton(before) != moves_skeleton(proposal))
            return {false, QStringLiteral("Only move numbers and labels may change"), false};
        // The skeleton also evens out stones and labels inside markers, so it would miss a change
        // there. The markers are therefore compared literally and in order.
        if (markers(before) != markers(proposal))
            return {false, QStringLiteral("Diagram markers and links must not change"), false};
        const QString note = parity_note(before, proposal, options.first_colour);
        return {true, note, note.isEmpty()};
    }
    if (mode == QStringLiteral("OCR cleanup")) {
        if (!is_subsequence(proposal, before))
            return {false, QStringLiteral("Cleanup may only delete characters"), false};
        // Lost digits are allowed but flagged, since a stray digit and a move look alike. This
        // comes before the test for an empty result, so deleting a line "12" still gives the
        // warning.
        if (digit_count(proposal) < digit_count(before))
            return {true, QStringLiteral("Digits are removed; check that they are not moves."), false};
        if (proposal.isEmpty()) return {true, QStringLiteral("The whole line is removed."), true};
        const bool markup_removed = tokens(proposal).size() != tokens(before).size();
        return {true, markup_removed ? QStringLiteral("Markup symbols are removed.") : QString(), true};
    }
    if (mode == QStringLiteral("Format")) {
        // Both lines are stripped, so "Title" may become "[H1] Title", but a changed letter is
        // refused.
        if (strip_format(before) != strip_format(proposal))
            return {false, QStringLiteral("Format may change only styles and emphasis"), false};
        return {true, {}, true};
    }
    // Reached by each mode without a branch above. A difference in tokens is a refusal, unless the
    // options say an image was used: then the change may come from the page itself and is accepted
    // for checking.
    if (tokens(before) != tokens(proposal)) {
        if (options.image)
            return {true, QStringLiteral("Numbers, symbols or markup changed after comparison with the PDF; verify."),
                    false};
        return {false, QStringLiteral("Numbers, symbols or markup changed"), false};
    }
    return {true, {}, true};
}

} // namespace eklo::book::translator
