/*
 * Finds places in a page's text that OCR may have garbled, above all Go move numbers and labels,
 * and proposes a colour and a replacement. One large pattern cuts the text into candidates, and
 * the capture group that matched gives the kind. `next_candidate` returns the first one
 * `should_skip` lets through; `suggested_colour` then offers black or white with a reason, and
 * `replacement` builds the new text, which may be empty. Apart from compiled patterns no state is
 * kept here: ignored ranges, history and spell check come from the caller, and positions are
 * indices into the text passed in.
 */
#include "eklo_book/text/move_review_rules.h"

#include "eklo_book/text/spellcheck.h"
#include "eklo_book/text/text_patterns.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>

Q_LOGGING_CATEGORY(move_review_log, "eklo.book.move_review")

namespace eklo::book::move_review {

namespace {

// Patterns go through UTF-8 because they contain Cyrillic. The Unicode option makes \s and similar
// classes cover more than ASCII, while [0-9] in the patterns still means ASCII digits alone.
QRegularExpression re(const char *pattern, bool caseless = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless) options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression out(QString::fromUtf8(pattern), options);
    out.optimize();
    return out;
}

bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The first of ten consecutive code points each, ❶ to ❿ and ① to ⑩; `symbol_at` and `move_symbol`
// both count from here.
constexpr char32_t BLACK_ONE = 0x2776, WHITE_ONE = 0x2460;

// The move symbol at `at` as (number, colour).
std::optional<std::pair<int, Colour>> symbol_at(QChar c) {
    const char16_t u = c.unicode();
    if (u >= BLACK_ONE && u < BLACK_ONE + 10) return std::pair{int(u - BLACK_ONE) + 1, Colour::black};
    if (u >= WHITE_ONE && u < WHITE_ONE + 10) return std::pair{int(u - WHITE_ONE) + 1, Colour::white};
    return std::nullopt;
}

// The kinds in the order they are tried; one capture group each, nothing else captures.
const QStringList &kind_names() {
    // The position in this list is the link to `grammar`: name i belongs to capture group i + 1. A
    // new kind must go into both at the same place, and any extra capturing group would shift
    // every kind after it.
    static const QStringList names{"prefixed_ocr_move",
                                   "letter",
                                   "italic_noise",
                                   "asterisk_noise",
                                   "broken_word",
                                   "line_noise",
                                   "board_noise",
                                   "artifact_line",
                                   "trailing_noise",
                                   "underline",
                                   "stray_letter",
                                   "mixed_token",
                                   "foreign_word",
                                   "single_cyrillic",
                                   "odd_symbol",
                                   "split_artifact",
                                   "number",
                                   "artifact",
                                   "word",
                                   "noise"};
    return names;
}

// Word edges as lookarounds, which consume and capture nothing. These macros are string literals
// that the compiler joins with their neighbours, so a capturing group added to one would upset the
// numbering in `grammar`.
#define NW "(?<![\\p{L}\\p{N}_])"
#define NWA "(?![\\p{L}\\p{N}_])"
// Ё and ё lie outside the А-Я and а-я ranges and must be named separately.
#define CYR "[А-Яа-яЁё]"
#define LAT "[A-Za-z]"
#define LET "[A-Za-zА-Яа-яЁё]"
#define STROKE "['\":;|]"
// One to three characters that are digits or letters looking like them;
// `normalize_ocr_move_digits` translates them before the number is read.
#define TOKEN "[0-9ЗзОоOoІIil|бБ]{1,3}"

// At each position the first fitting alternative wins, so specific shapes stand before general
// ones: "б. 5" is taken whole as a prefixed move before "б" can count as a single letter. The
// opening lookbehinds bar a start after "Д." or after a digit, stone or circled number, which
// keeps an accepted "●12" from being offered again. A plain number is 1 to 999 without a leading
// zero, and not one followed by a point and a digit.
const QRegularExpression &grammar() {
    static const QRegularExpression p = re(
        "(?<!Д\\.)(?<!д\\.)(?<!Д\\.\\s)(?<!д\\.\\s)(?<![0-9\\x{2776}-\\x{277F}\\x{2460}-\\x{2469}●○])(?:"
        "((?<![\\p{L}\\p{N}])[б6ч]\\.\\s*" TOKEN ")"
        "|(«[a-hA-HаАвВсСдДьЬ]»)"
        "|((?<!\\*)\\*[^*\\n]{1,80}\\*(?!\\*))"
        "|(\\*+)"
        "|(" NW CYR "{2,}[-\\x{00AD}][^\\n]{1,60}?\\*+\\s*[а-яё]{2,}" NWA ")"
        "|(\\x{00AD}(?:\\s*[-–—])?\\s+(?:[Il|1]\\s+){1,4})"
        "|([■□]\\s*[•·]\\s*" LET "?)"
        "|((?m:^)[ \\t]*(?=[^ \\t\\n])(?=[^\\n]*[0-9])(?=[^\\n]*" STROKE
        ")[A-Za-zА-Яа-яЁё0-9'\":;|./\\\\_\\- \\t]{2,35}"
        "(?<=[^ \\t])[ \\t]*(?=\\n|\\z))"
        "|([,;]?\\s*" LET "{1,2}\\s*['\":|]\\s*[0-9][A-Za-zА-Яа-яЁё0-9]{0,3}[ \\t]*(?=\\n|\\z))"
        "|(_{4,})"
        "|((?<=[,;]\\s)[А-ЯЁ](?=\\s+[а-яё]))"
        "|(" NW "(?:" LET "+[0-9]|[0-9]+" LET ")[A-Za-zА-Яа-яЁё0-9]*" NWA ")"
        "|(" NW LAT "+" NWA ")"
        "|(" NW "(?![аАвВиИкКоОсСуУ])" CYR NWA ")"
        "|([¶¦¤©®™])"
        "|(" NW "[а-яё]{1,8}[А-ЯЁ]\\s+[а-яё]{3,}" NWA ")"
        "|(" NW "[1-9][0-9]{0,2}" NWA "(?!\\.[0-9]))"
        "|((?<![\\p{L}\\p{N}_@])@(?=\\s|[.,;:!?)]|\\z))"
        "|(" NW CYR "{2,}(?:[-‐‑‒–—]" CYR "{2,})*" NWA ")"
        "|([§□<>/~^\\\\]{1,12})"
        ")");
    return p;
}

// Groups that took no part report start -1, so the one that did gives the kind. The end position
// is exclusive.
Candidate candidate_of(const QRegularExpressionMatch &m) {
    for (int i = 1; i <= kind_names().size(); ++i)
        if (m.capturedStart(i) >= 0)
            return {kind_names()[i - 1], int(m.capturedStart(i)), int(m.capturedEnd(i)), m.captured(i)};
    return {};
}

QString line_around(const QString &text, int start, int *line_start = nullptr) {
    // The search starts one character earlier so that a line break at `start` itself is not taken
    // for the previous one. The test for 0 is needed because lastIndexOf reads -1 as the last
    // character. Callers add `line_start` to turn positions in the line into positions in the
    // text.
    const int from = start > 0 ? int(text.lastIndexOf(u'\n', start - 1)) + 1 : 0;
    qsizetype to = text.indexOf(u'\n', start);
    if (to < 0) to = text.size();
    if (line_start) *line_start = from;
    return text.mid(from, to - from);
}

bool inside(int start, int end, int span_start, int span_end) { return start >= span_start && end <= span_end; }

const QRegularExpression &side_word() {
    static const QRegularExpression p = re(NW "((?:чёрн|черн|бел)[\\p{L}]*)" NWA, true);
    return p;
}

// The last side word in `clause` and where it ends.
std::optional<std::pair<QString, int>> last_side_word(const QString &clause) {
    // Later matches overwrite earlier ones, which leaves the side word nearest to the candidate.
    std::optional<std::pair<QString, int>> out;
    for (auto it = side_word().globalMatch(clause); it.hasNext();) {
        const auto m = it.next();
        out = std::pair{m.captured(1), int(m.capturedEnd())};
    }
    return out;
}

// Gives the index just after the nearest character of `ends` before `before`, or 0 when there is
// none.
int clause_start(const QString &text, int before, const QString &ends) {
    for (int i = before - 1; i >= 0; --i)
        if (ends.contains(text[i])) return i + 1;
    return 0;
}

// Looks only at the clause leading up to the candidate, and wants one of the verbs after its last
// side word. In "Белые отвечают, чёрные играют 7", with the comma among `ends`, the clause is
// "чёрные играют" and the answer is black.
std::optional<ColourGuess> phrase_colour(const QString &text, int start, const QString &ends,
                                         const QRegularExpression &verbs) {
    const QString clause = text.mid(clause_start(text, start, ends), start - clause_start(text, start, ends));
    const auto side = last_side_word(clause);
    if (!side || !verbs.match(clause.mid(side->second)).hasMatch()) return std::nullopt;
    return ColourGuess{colour_from_side_word(side->first), QStringLiteral("по фразе «%1 …»").arg(side->first)};
}

// A circled move found near the candidate: its number, the colour that move 1 must then have had,
// and its distance in characters.
struct Anchor {
    int number;
    Colour first;
    int distance;
};

// Two symbols can be equally far away, one on each side. The lower number and then black settle
// that, so the result does not depend on how the sort treats equals.
bool anchor_before(const Anchor &a, const Anchor &b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.number != b.number) return a.number < b.number;
    return a.first == Colour::black && b.first == Colour::white;
}

} // namespace

Colour opposite_colour(Colour colour) { return colour == Colour::black ? Colour::white : Colour::black; }

// Odd moves belong to the side that began: if black began, move 4 is white.
Colour colour_by_parity(int number, Colour first) { return number % 2 == 1 ? first : opposite_colour(first); }

// Only the first letter counts, and whatever does not begin with "ч" is white. The calls in this
// file pass words already matched by the black or white stems.
Colour colour_from_side_word(const QString &word) {
    return word.toCaseFolded().startsWith(u'ч') ? Colour::black : Colour::white;
}

QString normalize_ocr_move_digits(const QString &value) {
    return translate_characters(value, OCR_MOVE_DIGIT_TRANSLATION());
}

QString _format_quoted_go_label(const QString &value, Colour colour) {
    return (colour == Colour::black ? QStringLiteral("●«") : QStringLiteral("○«")) +
           translate_characters(value, OCR_GO_LABEL_TRANSLATION()).toLower() + QStringLiteral("»");
}

// One to ten become a single character, anything else a stone followed by digits: black 3 is "❸",
// white 12 is "○12". `_review_accepted_move_colour` reads both forms back, so a new form has to be
// taught there too.
QString move_symbol(int number, Colour colour) {
    if (number >= 1 && number <= 10)
        return QString(QChar(char16_t((colour == Colour::black ? BLACK_ONE : WHITE_ONE) + number - 1)));
    return (colour == Colour::black ? QStringLiteral("●") : QStringLiteral("○")) + QString::number(number);
}

bool is_move_kind(const QString &kind) {
    return kind == QStringLiteral("number") || kind == QStringLiteral("letter") ||
           kind == QStringLiteral("prefixed_ocr_move");
}

// The kinds whose replacement depends on the colour; a stray "@" belongs here because it becomes a
// black or white triangle.
bool is_colour_kind(const QString &kind) { return is_move_kind(kind) || kind == QStringLiteral("artifact"); }

// A letter candidate such as «a» includes its quotation marks, and only the letter between them is
// the value.
QString candidate_value(const Candidate &candidate) {
    return candidate.kind == QStringLiteral("letter") ? candidate.text.mid(1, 1) : candidate.text;
}

QList<Candidate> find_candidates(const QString &text, int offset) {
    QList<Candidate> out;
    for (auto it = grammar().globalMatch(text, offset); it.hasNext();) out.append(candidate_of(it.next()));
    return out;
}

// A function supplied by the caller takes precedence over the shared spell check. In `suggest` the
// shared one needs the `book::` prefix, since the plain name there means the member.
bool Lookups::is_known(const QString &word) const {
    return known_word ? known_word(word, language) : is_known_word(word, language);
}

QStringList Lookups::suggest(const QString &word, int limit) const {
    return suggestions ? suggestions(word, language, limit) : book::suggestions(word, language, limit);
}

// True for a capital after the first character unless the whole word is in capitals: "хОд" is
// mixed, "Ход" and "ХОД" are not.
bool is_mixed_case(const QString &word) {
    if (word == word.toUpper()) return false;
    return std::any_of(word.begin() + std::min<qsizetype>(1, word.size()), word.end(),
                       [](QChar c) { return c.isUpper(); });
}

// Steps back over blanks from the number and looks for a caption abbreviation ending there, as in
// "Диа. 4".
bool _is_diagram_caption_number(const QString &text, const Candidate &candidate) {
    if (candidate.kind != QStringLiteral("number")) return false;
    int p = candidate.start;
    while (p > 0 && (text[p - 1] == u' ' || text[p - 1] == u'\t' || text[p - 1] == QChar(0x00A0))) --p;
    static const QStringList abbreviations{"д.", "диа.", "диагр.", "диаграмма.", "fig.", "diagram."};
    for (const QString &a : abbreviations) {
        const int from = p - int(a.size());
        if (from < 0 || QStringView(text).mid(from, a.size()).compare(a, Qt::CaseInsensitive) != 0) continue;
        // The abbreviation must begin a word: "лад. 4" also ends in "д.", but the letter before it
        // rules it out.
        if (from == 0 || !is_word_char(text[from - 1])) return true;
    }
    return false;
}

// Recognises a single capital letter between matching marks, such as "**A**". The test covers the
// whole stretch, so the asterisks are spared along with the letter.
bool _is_formatted_review_label(const QString &text, const Candidate &candidate) {
    static const QRegularExpression label = re(
        "(?<![\\p{L}\\p{N}_*])(\\*{1,3}|_{1,3})(?![*_])[ \\t\\x{00A0}]*[A-ZА-ЯЁІЇЄҐ][ \\t\\x{00A0}]*\\1"
        "(?![\\p{L}\\p{N}_*])");
    int line_start = 0;
    const QString line = line_around(text, candidate.start, &line_start);
    for (auto it = label.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        if (inside(candidate.start, candidate.end, line_start + int(m.capturedStart()),
                   line_start + int(m.capturedEnd())))
            return true;
    }
    return false;
}

// Spares a known word together with the marks or quotes around it, which would otherwise come up
// as noise. The first decorated stretch that contains the candidate decides; a mixed-case word
// there counts as unknown.
bool _is_known_formatted_review_term(const QString &text, const Candidate &candidate, const Lookups &lookups) {
    static const QRegularExpression decorated = re(
        NW "[*_`\"'«»“”„‘’]+((?:(?![\\p{N}_])\\p{L})+(?:[-‐‑‒–—](?:(?![\\p{N}_])\\p{L})+)*)[*_`\"'«»“”„‘’]+" NWA);
    int line_start = 0;
    const QString line = line_around(text, candidate.start, &line_start);
    for (auto it = decorated.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        if (!inside(candidate.start, candidate.end, line_start + int(m.capturedStart()),
                    line_start + int(m.capturedEnd())))
            continue;
        const QString term = m.captured(1);
        return !is_mixed_case(term) && lookups.is_known(term);
    }
    return false;
}

// True means the candidate is not shown. Kinds other than words are shown unless a rule about
// their surroundings applies; a plain word is also skipped when the spell check knows it and its
// case is not mixed.
bool should_skip(const QString &text, const Candidate &candidate, const Lookups &lookups) {
    for (const auto &[start, end] : lookups.ignored)
        if (inside(candidate.start, candidate.end, start, end)) return true;
    if (candidate.kind == QStringLiteral("number")) {
        static const QRegularExpression heading = re("\\A\\s*#{1,3}\\s");
        const QString line = line_around(text, candidate.start);
        if (heading.match(line).hasMatch()) {
            // A heading that repeats the number in brackets, such as "## Задача 12 (12)", names a
            // thing and not a move, so both occurrences are skipped. The text can go into the
            // pattern unescaped because this kind consists of digits.
            const QRegularExpression same(QStringLiteral("\\(\\s*%1\\s*\\)").arg(candidate.text));
            if (same.match(line).hasMatch()) return true;
        }
        if (_is_diagram_caption_number(text, candidate)) return true;
    }
    {
        // Markup tokens begin with their Latin keyword; stray "@" of OCR debris start none.
        static const QRegularExpression token = re("@[A-Za-z][^@\\n]*@");
        int line_start = 0;
        const QString line = line_around(text, candidate.start, &line_start);
        for (auto it = token.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            const int s = line_start + int(m.capturedStart()), e = line_start + int(m.capturedEnd());
            // Only the start is tested here, unlike the containment used elsewhere, so a candidate
            // that begins inside a token is skipped even if it runs past the closing "@".
            if (candidate.start >= s && candidate.start < e) return true;
        }
    }
    if (_is_formatted_review_label(text, candidate)) return true;
    if (_is_known_formatted_review_term(text, candidate, lookups)) return true;
    if (candidate.kind == QStringLiteral("word") || candidate.kind == QStringLiteral("foreign_word"))
        return !is_mixed_case(candidate.text) && lookups.is_known(candidate.text);
    return false;
}

// `forced` lets the candidate starting at that position through even when the rules would skip it.
// It does not jump ahead: an earlier candidate that passes the rules is returned first. A negative
// offset counts as 0.
std::optional<Candidate> next_candidate(const QString &text, int offset, std::optional<int> forced,
                                        const Lookups &lookups) {
    for (auto it = grammar().globalMatch(text, std::max(0, offset)); it.hasNext();) {
        const Candidate c = candidate_of(it.next());
        if ((forced && c.start == *forced) || !should_skip(text, c, lookups)) return c;
    }
    return std::nullopt;
}

// Goes through the history from the newest item and takes the parity from a move accepted earlier
// in the same sentence. After an accepted "❸", number 6 is white, because the difference of 3 is
// odd.
std::optional<Colour> _review_accepted_move_colour(const QString &text, int offset, int number,
                                                   const QList<HistoryItem> &history) {
    static const QRegularExpression stone = re("\\A[●○][0-9]+\\z");
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->start >= offset || !it->move) continue;
        // Later edits may have shifted the text, so an item counts only if its replacement still
        // stands at the recorded position.
        if (QStringView(text).mid(it->start, it->after.size()) != it->after) continue;
        const int end = it->start + int(it->after.size());
        // A sentence end or line break in between stops the whole search; older items are not
        // tried.
        for (int i = end; i < offset; ++i)
            if (QStringLiteral(".!?\n").contains(text[i])) return std::nullopt;
        std::optional<std::pair<int, Colour>> anchor;
        if (it->after.size() == 1) anchor = symbol_at(it->after[0]);
        if (!anchor && stone.match(it->after).hasMatch())
            anchor = std::pair{it->after.mid(1).toInt(), it->after[0] == u'●' ? Colour::black : Colour::white};
        if (!anchor) continue;
        // Comparing the remainder with 0 also works when the number is lower than the accepted one
        // and the difference is negative.
        return (number - anchor->first) % 2 == 0 ? anchor->second : opposite_colour(anchor->second);
    }
    return std::nullopt;
}

// Only the first such phrase in the text counts: "ход белых" gives white, either spelling of the
// black form gives black.
std::optional<Colour> declared_first_move_colour(const QString &text) {
    static const QRegularExpression declared = re(NW "ход\\s+(чёрных|черных|белых)" NWA, true);
    const auto m = declared.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toCaseFolded() == QStringLiteral("белых") ? Colour::white : Colour::black;
}

// The page's own text decides first, then up to eleven earlier pages, nearest first: page 20 looks
// at 19 down to 9, page 5 at 4 down to 1. If reading a page throws, the search ends without a
// colour instead of going on to older pages.
std::optional<Colour> page_first_colour(const QString &text, std::optional<int> page,
                                        const std::function<QString(int page)> &page_text) {
    if (auto declared = declared_first_move_colour(text)) return declared;
    if (!page || !page_text) return std::nullopt;
    for (int p = *page - 1; p >= std::max(1, *page - 11); --p) {
        try {
            if (auto declared = declared_first_move_colour(page_text(p))) return declared;
        } catch (const std::exception &e) {
            qCDebug(move_review_log, "Could not inspect page %d for move parity: %s", p, e.what());
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Tries its clues in a fixed order and stops at the first that applies: a colour label before the
// number, an accepted move, a phrase before it, a phrase after it, move 1 in the section, the
// declared first colour, the nearest symbol. Moving a step changes which clue wins when two
// disagree. The text returned with the colour tells the reviewer which one it was.
ColourGuess infer_number_colour(const QString &text, const Candidate &candidate, const QList<HistoryItem> &history,
                                std::optional<Colour> first) {
    const int start = candidate.start;
    const int number = candidate.text.toInt();
    {
        int p = start;
        while (p > 0 && text[p - 1].isSpace()) --p;
        // "Ч. 5" gives black and "Б. 5" white; "6" is accepted in place of "б". The character
        // before the label must not belong to a word, so the "6." of "16. 5" is no label. With p
        // equal to 2 there is no such character to read.
        if (p >= 2 && text[p - 1] == u'.' && QStringLiteral("бБ6чЧ").contains(text[p - 2]) &&
            (p == 2 || !is_word_char(text[p - 3])))
            return {text[p - 2].toLower() == u'ч' ? Colour::black : Colour::white, QStringLiteral("явная метка цвета")};
    }
    if (auto accepted = _review_accepted_move_colour(text, start, number, history))
        return {*accepted, QStringLiteral("по принятому цвету предыдущего хода в предложении")};
    static const QRegularExpression actor_verbs = re(
        NW "(?:(?:игра|отыгрыв|ответ|вторга|нажима|занима|стро|атаку|атак|удлиня|усил|продолжа|начина|погон|получ|"
           "надав)\\p{L}*|вместо)" NWA,
        true);
    if (auto phrase = phrase_colour(text, start, QStringLiteral(".!?\n,;"), actor_verbs)) return *phrase;
    {
        static const QRegularExpression beneficiary = re(
            "\\A\\s*[^.!?;,]{0,55}?" NW "для\\s+((?:чёрн|черн|бел)\\p{L}*)" NWA, true);
        // The phrase must follow in the same clause within about 55 characters, so a cut of 400 is
        // ample and spares copying the rest of the page.
        const auto m = beneficiary.match(text.mid(candidate.end, 400));
        if (m.hasMatch())
            return {colour_from_side_word(m.captured(1)), QStringLiteral("по фразе «для %1»").arg(m.captured(1))};
    }
    static const QRegularExpression section_break = re("\\n###");
    // Symbols are collected only between the "###" headings around the candidate, because another
    // section's numbering says nothing about this one.
    int section_start = 0, section_end = int(text.size());
    for (auto it = section_break.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedStart() < start) section_start = int(m.capturedStart());
        else if (m.capturedStart() >= candidate.end) {
            section_end = int(m.capturedStart());
            break;
        }
    }
    QList<Anchor> anchors;
    for (int i = section_start; i < section_end; ++i)
        if (auto symbol = symbol_at(text[i])) {
            // Each symbol is traced back to move 1: a white 4 is an even move, so black must have
            // begun.
            const Colour implied = symbol->first % 2 == 1 ? symbol->second : opposite_colour(symbol->second);
            anchors.append({symbol->first, implied, std::abs(i - start)});
        }
    std::sort(anchors.begin(), anchors.end(), anchor_before);
    // A move 1 anywhere in the section outranks nearer symbols, and even the declared first colour
    // tested after this loop.
    for (const Anchor &a : anchors)
        if (a.number == 1)
            return {colour_by_parity(number, a.first), QStringLiteral("по цвету хода 1 в этой диаграмме")};
    if (first) return {colour_by_parity(number, *first), QStringLiteral("по первому ходу задачи")};
    if (!anchors.isEmpty())
        return {colour_by_parity(number, anchors.front().first),
                QStringLiteral("по чётности относительно хода %1").arg(anchors.front().number)};
    return {Colour::black, QStringLiteral("цвет не определён — проверьте вручную")};
}

// A comma does not end the clause here, as it does for numbers, but a colon does. Without a
// fitting phrase the answer is black, with a note to check the diagram.
ColourGuess infer_label_colour(const QString &text, const Candidate &candidate) {
    static const QRegularExpression label_verbs = re(
        NW "(?:игра|став|отвеч|нажима|занима|соедин|разреза|вторга|ход)\\p{L}*" NWA, true);
    if (auto phrase = phrase_colour(text, candidate.start, QStringLiteral(".!?\n;:"), label_verbs)) return *phrase;
    return {Colour::black, QStringLiteral("наиболее вероятный цвет — проверьте по диаграмме")};
}

ColourGuess suggested_colour(const QString &text, const Candidate &candidate, const QList<HistoryItem> &history,
                             std::optional<Colour> first) {
    if (candidate.kind == QStringLiteral("number")) return infer_number_colour(text, candidate, history, first);
    if (candidate.kind == QStringLiteral("letter")) return infer_label_colour(text, candidate);
    // The grammar admits only "ч", "б" or "6" as the prefix, so whatever does not begin with "ч"
    // is white.
    if (candidate.kind == QStringLiteral("prefixed_ocr_move"))
        return {candidate.text.startsWith(u'ч') ? Colour::black : Colour::white, QStringLiteral("явная метка цвета")};
    return {Colour::black, {}};
}

// Works from the text alone, without the kind, so the shapes are recognised again and the order of
// the tests matters. An empty result means deletion, and the unchanged value means that no better
// text was found.
QString replacement(const QString &value, Colour colour, bool is_label, const Lookups &lookups) {
    const bool black = colour == Colour::black;
    if (value == QStringLiteral("@"))
        return black ? QStringLiteral("@GOMARK:BLACK_TRIANGLE@") : QStringLiteral("@GOMARK:WHITE_TRIANGLE@");
    static const QRegularExpression prefixed = re("\\A[бБ6чЧ]\\.\\s*(" TOKEN ")\\z");
    if (const auto m = prefixed.match(value); m.hasMatch()) {
        bool ok = false;
        const int number = normalize_ocr_move_digits(m.captured(1)).toInt(&ok);
        // A token that does not translate into a positive number is left as it stands.
        return ok && number > 0 ? move_symbol(number, colour) : value;
    }
    // Must come before the shapes below: a label such as "b" would otherwise match the Latin-word
    // shape and be deleted.
    if (is_label) return _format_quoted_go_label(value, colour);
    static const QRegularExpression italic = re("\\A\\*[^*\\n]{1,80}\\*\\z");
    if (italic.match(value).hasMatch()) return value.mid(1, value.size() - 2);
    static const QRegularExpression asterisks = re("\\A\\*+\\z");
    if (asterisks.match(value).hasMatch()) return {};
    static const QRegularExpression broken = re("\\A(" CYR "{2,})[-\\x{00AD}][^\\n]{1,60}?\\*+\\s*([а-яё]{2,})\\z");
    // The halves on either side of the debris are joined only if the result is a known word:
    // "ка-1* мень" becomes "камень".
    if (const auto m = broken.match(value); m.hasMatch()) {
        const QString joined = m.captured(1) + m.captured(2);
        return lookups.is_known(joined) ? joined : value;
    }
    // Anchored counterparts of alternatives in `grammar`. If one is changed there but not here,
    // its text falls through to the later tests and may end up as a bold label. The single letters
    // left out of the Cyrillic shape are words in their own right.
    static const QList<QRegularExpression> deleted{
        re("\\A\\x{00AD}(?:\\s*[-–—])?\\s+(?:[Il|1]\\s+){1,4}\\z"),
        re("\\A[■□]\\s*[•·]\\s*" LET "?\\z"),
        re("\\A_{4,}\\z"),
        re("\\A[,;]?\\s*" LET "{1,2}\\s*['\":|]\\s*[0-9][A-Za-zА-Яа-яЁё0-9]{0,3}\\s*\\z"),
        re("\\A(?![аАвВиИкКоОсСуУ])" CYR "\\z"),
        re("\\A" LAT "+\\z"),
        re("\\A[¶¦¤©®™]\\z"),
        re("\\A(?:" LET "+[0-9]|[0-9]+" LET ")[A-Za-zА-Яа-яЁё0-9]*\\z"),
    };
    for (const QRegularExpression &shape : deleted)
        if (shape.match(value).hasMatch()) return {};
    static const QRegularExpression digit = re("[0-9]"), stroke = re(STROKE);
    const QString trimmed = value.trimmed();
    // Stands for the grammar's line of digits and strokes, with the same limit of 35 characters.
    // The text is trimmed first because that candidate may include the blanks around it.
    if (trimmed.size() <= 35 && digit.match(trimmed).hasMatch() && stroke.match(trimmed).hasMatch()) return {};
    static const QRegularExpression split = re("\\A([а-яё]{1,8})[А-ЯЁ]\\s+([а-яё]{3,})\\z");
    if (const auto m = split.match(value); m.hasMatch()) {
        // The stray capital between the halves is dropped: "каЖ мень" becomes "камень" if the
        // spell check knows it.
        const QString joined = m.captured(1) + m.captured(2);
        return lookups.is_known(joined) ? joined : value;
    }
    static const QRegularExpression digits = re("\\A[0-9]+\\z");
    if (digits.match(value).hasMatch()) {
        // A number too long for int converts to 0, which also takes the second path, where the
        // digits are copied from the text and not lost.
        const int number = value.toInt();
        if (number >= 1 && number <= 10) return move_symbol(number, colour);
        return (black ? QStringLiteral("●") : QStringLiteral("○")) + value;
    }
    static const QRegularExpression word = re("\\A" CYR "{2,}(?:[-‐‑‒–—]" CYR "{2,})*\\z");
    if (word.match(value).hasMatch()) {
        QStringList variants;
        // Looks for two words run together, each at least two letters long. "ходбелых" is cut
        // after 2 to 6 letters, and the cut after 3 gives "ход белых". Only a single possible
        // split is used; with none or several, the first spelling suggestion is taken, or the word
        // stays as it is.
        for (int cut = 2; cut <= value.size() - 2; ++cut) {
            const QString left = value.left(cut), right = value.mid(cut);
            if (lookups.is_known(left) && lookups.is_known(right)) variants.append(left + u' ' + right);
        }
        if (variants.size() == 1) return variants.front();
        const QStringList proposed = lookups.suggest(value, 1);
        return proposed.isEmpty() ? value : proposed.front();
    }
    static const QRegularExpression noise = re("\\A[§□<>/~^\\\\]+\\z");
    if (noise.match(value).hasMatch()) return {};
    // Whatever matched no shape above becomes a bold label behind a stone of the chosen colour.
    return (black ? QStringLiteral("●**") : QStringLiteral("○**")) +
           translate_characters(value, OCR_GO_LABEL_TRANSLATION()).toLower() + QStringLiteral("**");
}

} // namespace eklo::book::move_review
