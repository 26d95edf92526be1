/*
 * Checks the scanner that cuts page text into text, diagram, page link and picture tokens. Each
 * table row is scanned, written in a short form and compared; then the tokens' own text is joined
 * again and must equal the input. A second test covers the picture parser on its own and the test
 * for upper-case diagram tokens.
 */
#include "eklo_book/markup/page_tokens.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::markup;

namespace {

// One token per bracket: "text" for text, D<n>{label}, P<n>, I{caption}, X for a dropped picture.
QString describe(const QVector<PageToken> &tokens) {
    QStringList parts;
    for (const auto &t : tokens) {
        switch (t.kind) {
        case PageToken::Kind::Text: parts << QLatin1Char('"') + t.text + QLatin1Char('"'); break;
        case PageToken::Kind::Diagram: parts << QStringLiteral("D%1{%2}").arg(t.number).arg(t.label); break;
        case PageToken::Kind::PageLink: parts << QStringLiteral("P%1").arg(t.number); break;
        // The rectangle is left out of the short form; the picture test below compares it.
        case PageToken::Kind::Picture: parts << QStringLiteral("I{%1}").arg(t.picture.caption); break;
        case PageToken::Kind::BadPicture: parts << QStringLiteral("X"); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

struct Case {
    const char *text;
    const char *tokens;
};

} // namespace

// Some rows show less obvious rules. Leading zeros are dropped, so pg007 is page 7, while five
// digits make no link. A diagram number too large to hold becomes 0 and the token is kept. An
// unclosed diagram token stays text, yet a whole one after it is still read. Lower case is
// accepted for a diagram, but for a picture it leads to a dropped token.
TEST(PageTokens, FormsAndDamagedMarkup) {
    const Case cases[] = {
        {"", ""},
        {"plain text", "\"plain text\""},
        // diagram tokens: label trimmed, empty label, any case, label over a line break
        {"see @DIAGRAM2: Dia. 3 @ now", "\"see \" D2{Dia. 3} \" now\""},
        {"@DIAGRAM2:@", "D2{}"},
        {"@diagram3:x@", "D3{x}"},
        {"@DIAGRAM1:two\nlines@", "D1{two\nlines}"},
        {"@DIAGRAM1:a@@DIAGRAM2:b@", "D1{a} D2{b}"},
        // page links: whole words only, one to four digits, any case
        {"pg12, (pg3) PG7 Pg8 pg007", "P12 \", (\" P3 \") \" P7 \" \" P8 \" \" P7"},
        {"xpg12 pg12a pg12345 pg_1 _pg1", "\"xpg12 pg12a pg12345 pg_1 _pg1\""},
        {"pg0", "P0"},
        {"pg12\nnext", "P12 \"\nnext\""},
        {"end of line pg9\npg10 starts", "\"end of line \" P9 \"\n\" P10 \" starts\""},
        {"щpg5 pg5ы", "\"щpg5 pg5ы\""},
        // pictures: the exact form is a picture; other candidates are dropped
        {"@IMAGE:10,20.5,30,40: cap @", "I{cap}"},
        {"a@IMAGE:10,20,30:cap@b", "\"a\" X \"b\""},
        {"@image:1,2,3,4:c@", "X"},
        {"@IMAGE:1,2,3,4.:c@", "X"},
        // damaged tokens stay text, and do not swallow a sound token after them
        {"@DIAGRAM3:no end", "\"@DIAGRAM3:no end\""},
        {"@DIAGRAM1:open @DIAGRAM2:B@", "\"@DIAGRAM1:open \" D2{B}"},
        {"@DIAGRAM1:x @GOMARK:BLACK_TRIANGLE@", "\"@DIAGRAM1:x @GOMARK:BLACK_TRIANGLE@\""},
        {"@DIAGRAMx:A@ and @DIAGRAM:A@", "\"@DIAGRAMx:A@ and @DIAGRAM:A@\""},
        {"@DIAGRAM99999999999999999999:big@", "D0{big}"},
        {"@IMAGE:1,2,3,4:unclosed pg4", "\"@IMAGE:1,2,3,4:unclosed \" P4"},
    };
    for (const auto &c : cases) {
        // Read as UTF-8 because some rows put Cyrillic letters next to a link, to show that they
        // count as word characters.
        const QString text = QString::fromUtf8(c.text);
        const auto tokens = scan_page_tokens(text);
        EXPECT_EQ(describe(tokens), QString::fromUtf8(c.tokens)) << c.text;
        QString joined;
        // A dropped picture also carries its source text, so it does not break this comparison.
        for (const auto &t : tokens) joined += t.text;
        EXPECT_EQ(joined, text) << "no character may be lost: " << c.text;
    }
}

// The picture parser takes a string that is one whole token, so text after the closing sign gives
// no result. The diagram check needs both upper case and the closing sign.
TEST(PageTokens, PictureRectangleAndUpperCaseDiagramTest) {
    const auto p = parse_picture_token(QStringLiteral("@IMAGE:10.5,20,30,40.25:Fig. 1@"));
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (PictureToken{10.5, 20, 30, 40.25, QStringLiteral("Fig. 1")}));
    EXPECT_FALSE(parse_picture_token(QStringLiteral("@IMAGE:10,20,30,40:a@ tail")));

    EXPECT_TRUE(has_upper_case_diagram_token(QStringLiteral("x @DIAGRAM1:A@")));
    EXPECT_FALSE(has_upper_case_diagram_token(QStringLiteral("x @diagram1:A@")));
    EXPECT_FALSE(has_upper_case_diagram_token(QStringLiteral("x @DIAGRAM1:A")));
}
