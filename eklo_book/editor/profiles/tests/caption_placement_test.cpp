/*
 * Checks the text rewriting that decides where a diagram caption stands relative to its
 * @DIAGRAMn:...@ token. A caption may sit inside the token or directly after an empty one, and the
 * functions move it across, split long titles off, join short move titles and repair line breaks.
 * Each test feeds small page texts through one or two of these functions and compares the whole
 * result, so emphasis marks, spaces and line endings count too.
 */
#include "eklo_book/editor/profiles/caption_placement.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::caption_placement;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

struct Case {
    QString in, out;
};

} // namespace

TEST(CaptionPlacement, OutsideTokensAndOneLinkPerFrame) {
    // The token closes empty and the caption follows it. Its name is written in capitals, and an
    // emphasis mark that opened before the token moves behind it, so the pair still encloses the
    // wording. A caption already outside stays as it is.
    const Case outside[] = {
        {"@DIAGRAM1:Диа. 1@ и далее", "@DIAGRAM1:@Диа. 1 и далее"},
        {"@diagram1:Диа. 1@", "@DIAGRAM1:@Диа. 1"},
        {"*@DIAGRAM1:Диа. 1@ вступление*", "@DIAGRAM1:@*Диа. 1 вступление*"},
        {"@DIAGRAM2:@Діа. 2", "@DIAGRAM2:@Діа. 2"},
    };
    for (const Case &c : outside) EXPECT_EQ(move_captions_outside_tokens(c.in), c.out);
    // Numbers are compared by value, so 03 repeats 3. A repeated token disappears but its caption
    // text stays, while the first link to frame 4 is untouched.
    EXPECT_EQ(keep_first_diagram_link("@DIAGRAM3:Диа. 3@ x @DIAGRAM03:Диа. 3@ y @DIAGRAM3:@z @DIAGRAM4:@"),
              "@DIAGRAM3:Диа. 3@ x Диа. 3 y z @DIAGRAM4:@");
}

TEST(CaptionPlacement, LongTitlesLeaveInnerCaptions) {
    // The two titles lie on either side of the default limit: 40 characters stay in the token, 41
    // are moved out.
    const QString forty(40, u'ж'), forty_one(41, u'ж');
    // Emphasis around the caption moves outside the token, and bold that spans caption and title
    // still closes after the title. With "см." before the caption the token is left whole, however
    // long it is.
    const Case cases[] = {
        {"@DIAGRAM2:Диа. 5 " + forty + "@", "@DIAGRAM2:Диа. 5 " + forty + "@"},
        {"@DIAGRAM2:Диа. 5 " + forty_one + "@", "@DIAGRAM2:Диа. 5@ " + forty_one},
        {"@DIAGRAM2:*Диа. 5* " + forty_one + "@", "*@DIAGRAM2:Диа. 5@* " + forty_one},
        {"@DIAGRAM2:**Диа. 5 " + forty_one + "**@", "**@DIAGRAM2:Диа. 5@ " + forty_one + "**"},
        {"@DIAGRAM2:см. Диа. 5 " + forty_one + "@", "@DIAGRAM2:см. Диа. 5 " + forty_one + "@"},
    };
    for (const Case &c : cases) EXPECT_EQ(limit_diagram_caption_titles(c.in), c.out);
    EXPECT_EQ(limit_diagram_caption_titles("@DIAGRAM2:*Диа. 5*@", std::nullopt, 0), "*@DIAGRAM2:Диа. 5@*");
    // A limit of 0 moves out even a title of one letter.
    EXPECT_EQ(limit_diagram_caption_titles("@DIAGRAM2:Диа. 5 a@", std::nullopt, 0), "@DIAGRAM2:Диа. 5@ a");
    const QString message = "Максимальная длина заголовка должна быть целым числом >= 0.";
    // A negative and a fractional limit must end in the same message.
    for (const QString value : {QStringLiteral("-1"), QStringLiteral("2.5")}) {
        try {
            limit_external_caption_titles("x", std::nullopt, parse_title_limit(value));
            FAIL() << value.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    EXPECT_THROW(limit_diagram_caption_titles("x", std::nullopt, -1), eklo::core::ValueError);
}

TEST(CaptionPlacement, MoveTitlesJoinTheirCaption) {
    // A title made of a move mark or move number joins the caption inside the token, even across a
    // blank line, and the line ending, including CRLF, is kept. A closing full stop makes the line
    // a sentence, and "Белые — ход" names no move mark or number, so both stay apart.
    const Case cases[] = {
        {"@DIAGRAM4:Диа. 7@\n❶ — белые\nДалее.", "@DIAGRAM4:Диа. 7 ❶ — белые@\nДалее."},
        {"@DIAGRAM4:Диа. 7@\n\n❶ — белые\n", "@DIAGRAM4:Диа. 7 ❶ — белые@\n"},
        {"@DIAGRAM4:Диа. 7@\n❶ — белые.\n", "@DIAGRAM4:Диа. 7@\n❶ — белые.\n"},
        {"[D1] @DIAGRAM4:Диа. 7@ *12 ход*\r\n", "[D1] @DIAGRAM4:Диа. 7 *12 ход*@\r\n"},
        {"@DIAGRAM4:Диа. 7@\nБелые — ход\n", "@DIAGRAM4:Диа. 7@\nБелые — ход\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(join_move_caption_titles(c.in), c.out);
    EXPECT_EQ(join_move_caption_titles(cases[0].in, std::nullopt, 0), cases[0].in);
}

TEST(CaptionPlacement, ExternalTitlesAreSplitIntoAParagraph) {
    // This title has 46 characters and is split off, while "коротко" stays beside its caption. The
    // split-off title takes in the next text line but not a heading, and emphasis is closed and
    // reopened so that both parts keep it.
    const QString long_title = "Белые начинают и выигрывают в углу доски сразу";
    const Case cases[] = {
        {"@DIAGRAM1:@Диа. 1. " + long_title + "\nи дальше\n", "@DIAGRAM1:@Диа. 1.\n" + long_title + " и дальше\n"},
        {"@DIAGRAM1:@*Диа. 1 " + long_title + "*\n", "@DIAGRAM1:@*Диа. 1*\n*" + long_title + "*\n"},
        {"@DIAGRAM1:@Диа. 1 коротко\n", "@DIAGRAM1:@Диа. 1 коротко\n"},
        {"@DIAGRAM1:@Диа. 1 " + long_title + ".\n## Глава\n", "@DIAGRAM1:@Диа. 1\n" + long_title + ".\n## Глава\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(limit_external_caption_titles(c.in), c.out);
}

TEST(CaptionPlacement, ChosenPlacementAndWrappedMentions) {
    // The flag chooses the side: false puts the caption inside the token, true behind it.
    EXPECT_EQ(format_caption_placement("@DIAGRAM3:@*Диа. 5* белые", false), "*@DIAGRAM3:Диа. 5@* белые");
    EXPECT_EQ(format_caption_placement("@DIAGRAM3:Диа. 5@\n*Тесуджи*\nТекст.", false),
              "@DIAGRAM3:Диа. 5@ *Тесуджи*\nТекст.");
    EXPECT_EQ(format_caption_placement("@DIAGRAM3:Диа. 5@ и", true), "@DIAGRAM3:@Диа. 5 и");

    const Case wrapped[] = {
        {"см. Д.\n12 и далее", "см. Д. 12 и далее"},
        {"Задача\nрешение", "Задача\nрешение"},
        {"Диа.\n\n  \uE0003.\nи Ответ\n5", "Диа. 3.\nи Ответ 5"},
        {"`Диа.\n5`", "`Диа.\n5`"},
    };
    for (const Case &c : wrapped) EXPECT_EQ(join_wrapped_diagram_references(c.in), c.out);
}

TEST(CaptionPlacement, StyledCaptionsGetALineOfTheirOwn) {
    // Ordinary text after a styled caption starts a new line, but a move title stays beside it.
    // Two lines in the same style merge into one emphasis, different styles just share the line,
    // and emphasis without a diagram number is left alone.
    const Case cases[] = {
        {"**Диа. 1** Белые начинают.", "**Диа. 1**\nБелые начинают."},
        {"**Диа. 1**\n\n\nБелые.", "**Диа. 1**\nБелые."},
        {"**Диа. 1** ❶ — белые", "**Диа. 1** ❶ — белые"},
        {"*Диа. 2*\n*Тесуджи*\n", "*Диа. 2 Тесуджи*\n"},
        {"**Диа. 2**\n*Тесуджи*\n", "**Диа. 2** *Тесуджи*\n"},
        {"*Курсив* текст", "*Курсив* текст"},
    };
    for (const Case &c : cases) EXPECT_EQ(caption_line_breaks(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(caption_line_breaks("*Диа. 2*\n*Тесуджи*\n", std::nullopt, false), "*Диа. 2*\n*Тесуджи*\n");
}
