#pragma once
// A long page for the layout benchmarks: about 20,000 characters of text with 40 diagram tokens,
// headings, emphasis, underline, page links, Go marks and numbered stones.
#include <QString>

namespace eklo::reader {

inline constexpr int LONG_PAGE_DIAGRAMS = 40;

inline QString long_page_text() {
    QString text;
    int token = 0;
    while (text.size() < 20000) {
        text += QStringLiteral("[H2] Section heading\n");
        text += QStringLiteral("White plays **the key move** at the *vital point*, pg12, and \u2776 answers; "
                               "@GOMARK:BLACK_TRIANGLE@ shows the cutting point. <u>Black must not</u> ");
        if (token < LONG_PAGE_DIAGRAMS) text += QStringLiteral("@DIAGRAM%1: Dia. %1 @ ").arg(++token);
        text += QStringLiteral("The sequence continues as in the game record.\n");
    }
    while (token < LONG_PAGE_DIAGRAMS) text += QStringLiteral("@DIAGRAM%1:Dia. %1@\n").arg(++token);
    return text;
}

} // namespace eklo::reader
