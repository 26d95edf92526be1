/*
 * Holds the shared token patterns and OCR character tables, each built on first use as a
 * function-local static and then returned by reference. The patterns only find tokens; turning
 * misread characters into digits or letters is a separate step through translate_characters.
 */
#include "eklo_book/text/text_patterns.h"

namespace eklo::book {

namespace {

// Unicode properties make "\w" cover Cyrillic, so "pg12" directly after a Russian letter is not a
// page link.
QRegularExpression pattern(const char *source, QRegularExpression::PatternOptions options = {}) {
    return QRegularExpression(QString::fromUtf8(source), options | QRegularExpression::UseUnicodePropertiesOption);
}

QHash<QChar, QChar> table(std::initializer_list<std::pair<const char *, char>> groups) {
    QHash<QChar, QChar> map;
    for (const auto &[sources, target] : groups)
        for (const QChar c : QString::fromUtf8(sources)) map.insert(c, QChar::fromLatin1(target));
    return map;
}

} // namespace

const QRegularExpression &DIAGRAM_TOKEN_PATTERN() {
    static const QRegularExpression p = pattern("@DIAGRAM([0-9]+):([^@]*)@");
    return p;
}

const QRegularExpression &PAGE_LINK_PATTERN() {
    static const QRegularExpression p = pattern("(?<!\\w)pg[0-9]{1,4}(?!\\w)",
                                                QRegularExpression::CaseInsensitiveOption);
    return p;
}

// Unlike DIAGRAM_TOKEN_PATTERN this ignores case, so a hit such as "@diagram3:a@" need not match
// there.
const QRegularExpression &SPECIAL_TOKEN_PATTERN() {
    static const QRegularExpression p = pattern("@DIAGRAM[0-9]+:[^@]*@|(?<!\\w)pg[0-9]{1,4}(?!\\w)|@GOMARK:[\\p{L}_]+@",
                                                QRegularExpression::CaseInsensitiveOption);
    return p;
}

// The alternatives cannot compete at one position, since each needs a character other than an
// asterisk right after its opening marks.
const QRegularExpression &INLINE_STYLE_TOKEN_PATTERN() {
    static const QRegularExpression p = pattern("\\*\\*\\*[^*]+\\*\\*\\*|\\*\\*[^*]+\\*\\*|\\*[^*\\n]+\\*");
    return p;
}

// "***x***" gives no match here, while BOLD_TOKEN_PATTERN finds the "**x**" inside it.
const QRegularExpression &BOLD_ONLY_TOKEN_PATTERN() {
    static const QRegularExpression p = pattern("(?<!\\*)\\*\\*[^*\\n]+\\*\\*(?!\\*)");
    return p;
}

const QRegularExpression &BOLD_TOKEN_PATTERN() {
    static const QRegularExpression p = pattern("\\*\\*[^*]+\\*\\*");
    return p;
}

const QHash<QChar, QChar> &OCR_GO_LABEL_TRANSLATION() {
    static const QHash<QChar, QChar> t = table({{"аАaA", 'a'}, {"вВьЬbB", 'b'}, {"сСcC", 'c'}, {"дДdD", 'd'}});
    return t;
}

// With translate_characters, "l3" becomes "13" and "бО" becomes "60".
const QHash<QChar, QChar> &OCR_MOVE_DIGIT_TRANSLATION() {
    static const QHash<QChar, QChar> t = table({{"Зз", '3'}, {"ОоOo", '0'}, {"ІIil|", '1'}, {"бБ", '6'}});
    return t;
}

const QRegularExpression &OCR_MOVE_NUMBER_TOKEN() {
    static const QRegularExpression p = pattern("[0-9ЗзОоOoІIil|бБ]{1,3}");
    return p;
}

// Replaces one character by one, so length and positions stay the same.
QString translate_characters(const QString &text, const QHash<QChar, QChar> &table) {
    QString out = text;
    for (QChar &c : out) c = table.value(c, c);
    return out;
}

const QHash<char32_t, markup::NumberedStone> &NUMBERED_STONE_SYMBOLS() {
    static const QHash<char32_t, markup::NumberedStone> symbols = [] {
        QHash<char32_t, markup::NumberedStone> map;
        for (const auto &[first, last] :
             {std::pair<char32_t, char32_t>{0x2776, 0x277F}, {0x24EB, 0x24F4}, {0x2460, 0x2473}, {0x24F5, 0x24FE}})
            for (char32_t c = first; c <= last; ++c)
                if (auto stone = markup::numbered_stone(c, markup::MarkupSide::Editor)) map.insert(c, *stone);
        return map;
    }();
    return symbols;
}

} // namespace eklo::book
