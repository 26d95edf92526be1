#pragma once
// The token patterns and character tables that the book text window, its edit dialog and the
// move review share. The reader's own patterns differ slightly (its token pattern has pictures
// where this one has Go marks, its numbered stones stop at 10).
#include "eklo_book/markup/go_symbols.h"

#include <QChar>
#include <QHash>
#include <QRegularExpression>

namespace eklo::book {

// "@DIAGRAM" n ":" label "@" in upper case: captures the number and the label (may be empty).
const QRegularExpression &DIAGRAM_TOKEN_PATTERN();
// "pg" and one to four digits as a whole word, any case.
const QRegularExpression &PAGE_LINK_PATTERN();
// A diagram token, a page link or "@GOMARK:" name "@", any case.
const QRegularExpression &SPECIAL_TOKEN_PATTERN();
// "***…***", then "**…**", then "*…*" (the last without line breaks); captures nothing.
const QRegularExpression &INLINE_STYLE_TOKEN_PATTERN();
// "**…**" without line breaks and with no asterisk directly around it.
const QRegularExpression &BOLD_ONLY_TOKEN_PATTERN();
const QRegularExpression &BOLD_TOKEN_PATTERN();

// OCR misreadings of board column letters, to lower-case Latin "a" to "d".
const QHash<QChar, QChar> &OCR_GO_LABEL_TRANSLATION();
// OCR misreadings of move digits ("З" 3, "О" 0, "l" 1, "б" 6, ...).
const QHash<QChar, QChar> &OCR_MOVE_DIGIT_TRANSLATION();
// One to three characters, each a digit or a misread digit of the table above.
const QRegularExpression &OCR_MOVE_NUMBER_TOKEN();
// Translates every character the table knows, leaving the rest.
QString translate_characters(const QString &text, const QHash<QChar, QChar> &table);

// Every numbered stone character of the editor: black 1-20, white 1-20 and the double-circled
// white 1-10.
const QHash<char32_t, markup::NumberedStone> &NUMBERED_STONE_SYMBOLS();

} // namespace eklo::book
