/*
 * Repairs text taken from PDF pages and classifies its lines. repair_pdf_text_encoding decides by
 * counting Cyrillic letters whether to decode the text as CP1251, and passes non-empty text
 * through replace_pdf_private_symbols whichever way it decides. strip_repeated_page_number works
 * on a whole page, while the remaining tests look at one line or at two neighbours and change
 * nothing. should_merge_text_lines is an ordered list of rules in which the first that applies
 * decides.
 */
#include "eklo_book/editor/wud_text/text_repair.h"

#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/generator/page_number_formats.h"

#include <array>

namespace eklo::book::editor::wud_text {

namespace {

// CP1251 0x80..0xBF; 0 marks the one undefined byte (0x98). 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> CP1251_HIGH{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Counts characters in the range where CP1251 keeps its main Cyrillic letters, which is how such
// letters look when read as Latin-1.
int high_latin_count(const QString &text) {
    int count = 0;
    for (const QChar c : text)
        if (c.unicode() >= 0xC0 && c.unicode() <= 0xFF) ++count;
    return count;
}

// Every character must be below 0x100, as the cast keeps only the low byte; both callers check
// this first.
QByteArray latin1_bytes(QStringView run) {
    QByteArray bytes;
    bytes.reserve(run.size());
    for (const QChar c : run) bytes.append(char(c.unicode()));
    return bytes;
}

} // namespace

// The order matters twice. The pairs ending in "³" stand before the bare "³", which would
// otherwise consume their second character. replace_pdf_private_symbols also relies on the split
// at index 4: the first four are replaced as substrings, the later ones are compared by their
// single first character, so a longer key belongs among the first four and the limit there must
// move with it.
const QList<std::pair<QString, QString>> &legacy_text_symbol_pairs() {
    static const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("í³"), QStringLiteral("ні")}, {QStringLiteral("Í³"), QStringLiteral("Ні")},
        {QStringLiteral("ç³"), QStringLiteral("зі")}, {QStringLiteral("³"), QStringLiteral("і")},
        {QStringLiteral("Â"), QStringLiteral("В")},   {QStringLiteral("â"), QStringLiteral("в")},
        {QStringLiteral("À"), QStringLiteral("А")},   {QStringLiteral("à"), QStringLiteral("а")},
        {QStringLiteral("ó"), QStringLiteral("у")},   {QStringLiteral("Ñ"), QStringLiteral("С")},
        {QStringLiteral("ñ"), QStringLiteral("с")}};
    return pairs;
}

int cyrillic_score(const QString &text) {
    int score = 0;
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) ++score;
    return score;
}

// Bytes below 0x80 stay as they are and those from 0xC0 are computed: 0xE2 gives 0x0410 + 0x22 =
// U+0432, "в". An undefined byte becomes U+FFFD, or makes the whole result empty when
// replace_undefined is false.
QString decode_cp1251(const QByteArray &bytes, bool replace_undefined) {
    QString out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) out += QChar(b);
        else if (b >= 0xC0) out += QChar(char16_t(0x0410 + (b - 0xC0)));
        else if (const char16_t c = CP1251_HIGH[b - 0x80]; c) out += QChar(c);
        else if (replace_undefined) out += QChar(char16_t(0xFFFD));
        else return {};
    }
    return out;
}

// Decodes only the runs of characters below 0x100 and copies the others, so Cyrillic that is
// already right survives beside legacy letters.
QString decode_mixed_cp1251_text(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && text[j].unicode() < 0x100) ++j;
        if (j > i) {
            out += decode_cp1251(latin1_bytes(QStringView(text).mid(i, j - i)), true);
            i = j;
            continue;
        }
        out += text[i++];
    }
    return out;
}

QString replace_pdf_private_symbols(const QString &text) {
    if (text.isEmpty()) return text;
    QString value = text;
    const auto &pairs = legacy_text_symbol_pairs();
    // Substring pairs go first, over the whole text; the loop below sees one character at a time
    // and could not match them.
    for (int k = 0; k < 4; ++k) value.replace(pairs[k].first, pairs[k].second);
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\') out += QStringLiteral("@GOMARK:BLACK_TRIANGLE@");
        else if (u == u'|') out += QStringLiteral("@GOMARK:WHITE_TRIANGLE@");
        else if (u == 0xF06C) out += QChar(char16_t(0x25CF));
        else if (u == 0xF06D) out += QChar(char16_t(0x25CB));
        else if (u >= 0xF081 && u <= 0xF08A) out += QChar(char16_t(0x2460 + (u - 0xF081)));
        else if (u >= 0xF08C && u <= 0xF095) out += QChar(char16_t(0x2776 + (u - 0xF08C)));
        else {
            bool mapped = false;
            for (qsizetype k = 4; k < pairs.size(); ++k)
                if (pairs[k].first[0] == c) {
                    out += pairs[k].second;
                    mapped = true;
                    break;
                }
            if (!mapped) out += c;
        }
    }
    return out;
}

QString repair_pdf_text_encoding(const QString &text) {
    if (text.isEmpty()) return text;
    const int score = cyrillic_score(text);
    const int high = high_latin_count(text);
    // Two or more high Latin letters that outnumber the Cyrillic ones mark legacy text: with six
    // of them and no Cyrillic, decoding raises the score from 0 to 6 and is accepted. Text with at
    // least as many Cyrillic letters is not decoded here.
    if (high >= 2 && score < high) {
        const QString mixed = decode_mixed_cp1251_text(text);
        if (cyrillic_score(mixed) > score) return replace_pdf_private_symbols(mixed);
    }
    // Decoding the whole text needs every character to fit in a byte, and 0x98 would make the
    // strict decoding return nothing.
    for (const QChar c : text)
        if (c.unicode() > 0xFF || c.unicode() == 0x98) return replace_pdf_private_symbols(text);
    const QString decoded = decode_cp1251(latin1_bytes(text), false);
    // The margin protects ordinary Latin text: "café" would gain one Cyrillic letter, far from the
    // eleven needed, and stays as it is.
    if (cyrillic_score(decoded) > score + 10) return replace_pdf_private_symbols(decoded);
    return replace_pdf_private_symbols(text);
}

namespace {

// "**12**" gives "12", and a line of marks alone gives an empty text. Spaces inside the marks
// stay.
QString strip_edge_marks(const QString &line) {
    QString value = line.trimmed();
    qsizetype start = 0, end = value.size();
    while (start < end && (value[start] == u'*' || value[start] == u'_')) ++start;
    while (end > start && (value[end - 1] == u'*' || value[end - 1] == u'_')) --end;
    return value.mid(start, end - start);
}

bool is_page_number_line(const QString &line, int page_number, const QString &formats) {
    return generator::matches_page_number(line, page_number, formats) ||
           generator::matches_page_number(strip_edge_marks(line), page_number, formats);
}

} // namespace

QString strip_repeated_page_number(const QString &text, int page_number, const QString &formats) {
    // Called for its check alone, so that an invalid formats text is reported even when the page
    // has no line to test.
    generator::compile_page_number_formats(formats);
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.front().trimmed().isEmpty()) lines.removeFirst();
    // Only the first four lines after the leading blank ones are tried, and at most one is
    // removed. The last non-blank line is tested separately, so a page can lose a number at both
    // ends. Blank lines that follow a removed first line are kept.
    for (qsizetype i = 0; i < std::min<qsizetype>(4, lines.size()); ++i)
        if (is_page_number_line(lines[i], page_number, formats)) {
            lines.removeAt(i);
            break;
        }
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    if (!lines.isEmpty() && is_page_number_line(lines.back(), page_number, formats)) lines.removeLast();
    return lines.join(u'\n');
}

QString strip_leading_soft_breaks(const QString &line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == QChar(PDF_SOFT_BREAK)) ++i;
    return line.mid(i);
}

namespace {

// Used with full_match, so "**Figure 12 (a)**" is a heading while "Figure 12 shows" is ordinary
// text.
const QString FIGURE_HEADING = QStringLiteral(
    "\\s*\\*{0,3}(?:Фигура|Figure|Figura)\\s*\\.?\\s*\\d{1,3}(?:\\s*\\([^\\n)]*\\))?\\*{0,3}\\s*");
const QString ITALIC_DIAGRAM_CAPTION = QStringLiteral("\\s*\\*[^*\\n]*\\bДиа\\.\\s*\\d{1,3}[^*\\n]*\\*\\s*");
const QString ENDS_WITH_POINT_WORD = QStringLiteral("\\b(?:в|у|на)\\s*$");
const QString BOLD_ANSWER_START = QStringLiteral("^\\s*\\*\\*\\d{1,3}(?:-[ab])?\\*\\*(?:\\s|:|$)");

bool all_digits(const QString &line) {
    const QString value = line.trimmed();
    if (value.isEmpty()) return false;
    for (const QChar c : value)
        if (!c.isDigit()) return false;
    return true;
}

} // namespace

// Blank lines, captions and bare numbers are ruled out first, as the merging rules further down
// would otherwise join some of them.
bool should_merge_text_lines(const QString &previous, const QString &current, int merged_line_count) {
    if (previous.trimmed().isEmpty() || current.trimmed().isEmpty()) return false;
    const QString prev_text = strip_leading_soft_breaks(previous), cur_text = strip_leading_soft_breaks(current);
    if (full_match(prev_text, FIGURE_HEADING, true) || full_match(cur_text, FIGURE_HEADING, true)) return false;
    if (full_match(prev_text, ITALIC_DIAGRAM_CAPTION, true) || full_match(cur_text, ITALIC_DIAGRAM_CAPTION, true))
        return false;
    if (all_digits(previous) || all_digits(current)) return false;
    const bool point_word = search(previous, ENDS_WITH_POINT_WORD, true);
    // After "в", "у" or "на" a bold number continues the sentence, as in "на" followed by "**5**
    // и". This must precede the next test, which takes such a line for the start of an answer.
    if (point_word && search(current, QStringLiteral("^\\s*\\*\\*\\d{1,3}\\*\\*\\s+"))) return true;
    if (search(current, BOLD_ANSWER_START, true)) return false;
    // A bold number alone on its line takes the next line as its text. Returning here skips the
    // heading, bullet and capital-letter tests below.
    if (full_match(previous, QStringLiteral("\\s*\\*\\*\\d{1,3}(?:-[ab])?\\*\\*\\s*"), true)) return true;
    if (is_section_heading_line(previous)) return false;
    if (previous.trimmed().startsWith(u'#') || current.trimmed().startsWith(u'#')) return false;
    if (search(current, QStringLiteral("^\\s*[-*•]\\s"))) return false;
    // A line such as "❶ і а." belongs to the sentence before it, even when the previous line ends
    // with a full stop, because that test comes later.
    if (full_match(current.trimmed(), QStringLiteral("[❶❷❸❹❺❻❼❽❾❿①②③④⑤⑥⑦⑧⑨⑩]\\s+(?:і|i)\\s+[a-zа-яіїєґ]\\.?"), true))
        return true;
    if (point_word && search(current, QStringLiteral("^\\s*\\d+\\)"))) return true;
    if (search(current, QStringLiteral("^\\s*\\d+[.)]\\s"))) return false;
    if (search(previous, QStringLiteral("[.!?:;…]\\s*$"))) return false;
    // A capital letter starts a new paragraph only while the paragraph has a single line; from the
    // second line on it is taken for a name or the like and merged. The default count of 99
    // switches this rule off.
    if (merged_line_count == 1 && search(current.trimmed(), QStringLiteral("^[A-ZА-ЯІЇЄҐЁ]"))) return false;
    return true;
}

// Text may follow the word, so "Task 5: Black" counts too. The closing \b rejects "Tasks", whereas
// the stems ending in \w* accept any ending.
bool is_section_heading_line(const QString &line) {
    return search(line,
                  QStringLiteral("^\\s*(?:#+\\s*)?(?:задач\\w*|вправ\\w*|problem|exercise|task|відповід\\w*|ответ\\w*|"
                                 "answer|solution)\\b"),
                  true);
}

// Recognises a word split across two italic pieces, such as "*confi-*" and "*dent*". Bold text
// does not count, since a letter must follow the first asterisk.
bool is_italic_word_wrap(const QString &previous, const QString &current) {
    return search(previous, QStringLiteral("\\*[^*\\n]+-\\*\\s*$")) &&
           search(current.trimmed(), QStringLiteral("^\\*[a-zа-яіїєґё]"), true);
}

// Case is ignored, so a capital letter passes as well; a digit, a mark or an empty line does not.
bool looks_like_word_continuation(const QString &line) {
    return search(line.trimmed(), QStringLiteral("^[a-zа-яіїєґё]"), true);
}

bool is_vantor_problem_title(const QString &line) { return search(line.trimmed(), VANTOR_PROBLEM_TITLE_PATTERN, true); }

// The caption is what makes a heading: "Д.3 (верно)" passes, while a bare "Д.3" matches the
// pattern with an empty capture and is refused.
bool is_vantor_answer_heading(const QString &line) {
    const auto m = rx(VANTOR_VARIANT_PATTERN, true).match(line.trimmed());
    return m.hasMatch() && !m.captured(QStringLiteral("caption")).isEmpty();
}

// Marks are removed before the tests, so "**Ход белых**" is recognised like the plain words, and a
// line of marks alone is not structural.
bool is_vantor_structural_line(const QString &line) {
    const QString value = remove_marks(line).trimmed();
    if (value.isEmpty()) return false;
    if (full_match(value, QStringLiteral("Ответ[.]?\\s*\\d+\\s*[а-яa-z]?\\s*\\([^\\r\\n]*\\)"), true)) return true;
    if (full_match(value,
                   QStringLiteral("(?:Задачи|Ответы|Справочная диаграмма\\s+\\d+[.]?|Задача\\s+\\d+[.]\\s*Ход\\s+(?:"
                                  "белых|ч[её]рных)[.]?|Ответ[.]?\\s*\\d+\\s*[а-яa-z]?[.]?(?:\\s*Правильно[.])?)"),
                   true))
        return true;
    return search(value, VANTOR_TURN_PATTERN, true) || search(value, VANTOR_PROBLEM_TITLE_PATTERN, true) ||
           search(value, VANTOR_CORRECT_ANSWER_PATTERN, true) || is_vantor_answer_heading(value);
}

} // namespace eklo::book::editor::wud_text
