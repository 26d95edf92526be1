/*
 * Checks layout_page_text by comparing the plain text, the runs and the paragraph tags it produces
 * with expected values. The helpers lay out a text under the default styles, with or without a
 * revision, and collect the paragraph tags line by line. The last test checks the default profile
 * itself, on which the other tests rest.
 */
#include "eklo_reader/ui/layout/page_layout.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::book::markup::PictureToken;

namespace {

// BOX marks a diagram link and PAGE a page link. SYMBOL is U+FFFC, the object replacement
// character, which holds the place of a drawn stone or Go mark in the plain text.
const QString BOX = QStringLiteral("\U0001F532");
const QString PAGE = QStringLiteral("\U0001F4C4");
const QChar SYMBOL(0xFFFC);

// Setting a revision makes has_revision() true while the styles stay the defaults, so a difference
// between the two kinds of layout comes from the revision alone.
PageLayout lay_out(const QString &text, const QStringList &labels, bool stored_profile = false) {
    ParagraphStyleProfile profile = default_paragraph_profile();
    if (stored_profile) profile.revision = 3;
    return layout_page_text(text, labels, profile, DefaultParagraphStyleSource());
}

// Gives one entry per line, with an empty string for a line that has no paragraph tag.
QStringList paragraph_tags(const PageLayout &layout) {
    QStringList tags;
    for (const auto &line : layout.lines()) tags << line.paragraph_tag;
    return tags;
}

} // namespace

TEST(PageLayout, TokensBecomeLinksWithPositionedTags) {
    // Only two labels are given, so the token for diagram 3 has no diagram to lead to and shows as
    // "[diagram 3]" without the box. "pg0" is not a page number and stays as written.
    const auto layout = lay_out(QStringLiteral("ab\ncd @DIAGRAM1: A @ and @DIAGRAM3:@ pg12, pg0"),
                                {QStringLiteral("Dia 5"), QStringLiteral("Dia 6")});
    EXPECT_EQ(layout.plain_text(), QStringLiteral("ab\ncd [") + BOX + QStringLiteral(" 1] A and [diagram 3] [") + PAGE +
                                       QStringLiteral("12], pg0\n"));
    const auto links = layout.runs_with_tag(QStringLiteral("diagram_inline_1_2_3"));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0]->kind, LayoutRun::Kind::DiagramLink);
    EXPECT_EQ(links[0]->number, 1);
    // "cd [🔲 1] A and [diagram 3] " is 27 code points: the page link starts at column 27.
    const auto pages = layout.runs_with_tag(QStringLiteral("page_link_12_2_27"));
    // In UTF-16 units the column would be 28, because the box sign takes two of them.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0]->number, 12);
}

TEST(PageLayout, DiagramListAndEmptyPages) {
    // The second label in the cases is empty, so the list makes the name "Diagram 2" from the
    // number.
    const QString list_head = QStringLiteral("\nDiagrams on this page:\n[") + BOX + QStringLiteral(" 1] Dia 5\n[") +
                              BOX + QStringLiteral(" 2] Diagram 2\n");
    // Each case holds the page text, the labels and the expected plain text. With labels, the list
    // follows unless the text has an upper-case diagram token. Without labels, "No diagrams on
    // this page." ends the page, even when the text has tokens.
    const std::tuple<QString, QStringList, QString> cases[] = {
        {QStringLiteral("  \n "),
         {QStringLiteral("Dia 5"), QString()},
         QStringLiteral("Page text is empty.\n\n") + list_head},
        {QStringLiteral("text"), {QStringLiteral("Dia 5"), QString()}, QStringLiteral("text\n") + list_head},
        // lower-case tokens are buttons, yet the list follows as for a text without tokens
        {QStringLiteral("@diagram1:A@"),
         {QStringLiteral("Dia 5"), QString()},
         QStringLiteral("[") + BOX + QStringLiteral(" 1] A\n") + list_head},
        {QStringLiteral("@DIAGRAM2:@"),
         {QStringLiteral("x"), QStringLiteral("y")},
         QStringLiteral("[") + BOX + QStringLiteral(" 2]\n")},
        {QStringLiteral("@DIAGRAM1:Dia. 1@ @DIAGRAM2:@"),
         {},
         QStringLiteral("Dia. 1 [diagram 2]\nNo diagrams on this page.")},
        {QString(), {}, QStringLiteral("Page text is empty.\n\nNo diagrams on this page.")},
    };
    for (const auto &[text, labels, shown] : cases)
        EXPECT_EQ(lay_out(text, labels).plain_text(), shown) << text.toStdString();

    const auto listed = lay_out(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")});
    // Buttons of the list are tagged diagram_btn_ and the number, without the line and column that
    // a link inside the text carries.
    const auto buttons = listed.runs_with_tag(QStringLiteral("diagram_btn_2"));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->kind, LayoutRun::Kind::DiagramButton);
}

TEST(PageLayout, EmphasisSymbolsAndDamagedTokens) {
    // A bold pair that encloses a diagram token is not read as emphasis, so its asterisks stay. A
    // token with a letter for its number, or without the closing @, stays as written too.
    const auto layout = lay_out(QStringLiteral("**see @DIAGRAM1:A@** then *b* \u2776@GOMARK:WHITE_TRIANGLE@ "
                                               "@DIAGRAMx:y@ <u>u</u> @DIAGRAM1:open"),
                                {QStringLiteral("d")});
    EXPECT_EQ(layout.plain_text(), QStringLiteral("**see [") + BOX + QStringLiteral(" 1] A** then b ") + SYMBOL +
                                       SYMBOL + QStringLiteral(" @DIAGRAMx:y@ u @DIAGRAM1:open\n"));
    const auto &runs = layout.lines()[0].runs;
    // Returns the first run whose whole text matches, or null. The ASSERT_TRUE before each use
    // ends the test before a null pointer is dereferenced.
    auto find = [&](const QString &text) -> const LayoutRun * {
        for (const auto &r : runs)
            if (r.text == text) return &r;
        return nullptr;
    };
    ASSERT_TRUE(find(QStringLiteral("b")));
    EXPECT_EQ(find(QStringLiteral("b"))->tags, QStringList{QStringLiteral("markup_italic")});
    ASSERT_TRUE(find(QStringLiteral("u")));
    EXPECT_EQ(find(QStringLiteral("u"))->tags, QStringList{QStringLiteral("markup_underline")});
    // The counts are needed because the checks inside the loop would pass unnoticed if no such run
    // existed. The character U+2776, a white 1 on a black disc, has to give black stone number 1.
    int stones = 0, marks = 0;
    for (const auto &r : runs) {
        if (r.kind == LayoutRun::Kind::Stone) {
            ++stones;
            EXPECT_EQ(r.number, 1);
            EXPECT_TRUE(r.black);
            EXPECT_TRUE(r.tags.isEmpty());
        }
        if (r.kind == LayoutRun::Kind::GoMark) {
            ++marks;
            EXPECT_EQ(r.mark_name, QStringLiteral("WHITE_TRIANGLE"));
        }
    }
    EXPECT_EQ(stones, 1);
    EXPECT_EQ(marks, 1);
}

TEST(PageLayout, PicturesShowAsPhotoLinks) {
    // The first token has four numbers and becomes a link, with its label trimmed to "Fig". The
    // second has only three and vanishes, which leaves the two spaces between "b" and "c".
    const auto layout = lay_out(QStringLiteral("a @IMAGE:10,20,30,40: Fig @ b @IMAGE:1,2,3:x@ c"), {});
    EXPECT_EQ(layout.plain_text(), QStringLiteral("a [\U0001F5BC] Fig b  c\nNo diagrams on this page."));
    const auto photos = layout.runs_with_tag(QStringLiteral("photo_1_2"));
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0]->picture, (PictureToken{10, 20, 30, 40, QStringLiteral("Fig")}));
}

TEST(PageLayout, HeadingsWithAndWithoutStoredProfile) {
    // Without a revision "####" and ">" are ordinary text, while "[H2]" is a style mark in both
    // modes. With a revision the signs of all these forms are removed and each of the six lines
    // gets a book_ tag.
    const QString text = QStringLiteral("# One\n### Three\n#### Four\n[H2] **Bold** head\n> Note\nBody");
    const auto plain = lay_out(text, {QStringLiteral("d")});
    EXPECT_TRUE(plain.plain_text().startsWith(QStringLiteral("One\nThree\n#### Four\nBold head\n> Note\nBody\n")));
    EXPECT_EQ(paragraph_tags(plain).mid(0, 6), (QStringList{QStringLiteral("h1"), QStringLiteral("h3"), QString(),
                                                            QStringLiteral("book_H2"), QString(), QString()}));
    // Emphasis inside a styled paragraph gets a tag that joins the style id with the emphasis.
    EXPECT_TRUE(plain.runs_with_tag(QStringLiteral("book_inline_H2_markup_bold")).size() == 1);

    const auto stored = lay_out(text, {QStringLiteral("d")}, true);
    EXPECT_TRUE(stored.plain_text().startsWith(QStringLiteral("One\nThree\nFour\nBold head\nNote\nBody\n")));
    EXPECT_EQ(paragraph_tags(stored).mid(0, 6),
              (QStringList{QStringLiteral("book_H1"), QStringLiteral("book_H3"), QStringLiteral("book_H4"),
                           QStringLiteral("book_H2"), QStringLiteral("book_Note"), QStringLiteral("book_Body")}));
    // The diagram list after the text is not a paragraph of the page text.
    EXPECT_TRUE(paragraph_tags(stored).last().isEmpty());
}

// The values pass through paragraph_profile_from_map, so a key that did not match there would show
// here as 0, false or an empty string; the size of H1, for example, would be 0 and not 18.
TEST(PageLayout, DefaultProfileMatchesTheBuiltInStyles) {
    const auto p = default_paragraph_profile();
    EXPECT_FALSE(p.has_revision());
    EXPECT_EQ(p.styles.size(), 19);
    EXPECT_EQ(p.style(QStringLiteral("H1")).size, 18);
    EXPECT_EQ(p.style(QStringLiteral("H2")).size, 14);
    EXPECT_TRUE(p.style(QStringLiteral("D1")).bold);
    EXPECT_FALSE(p.style(QStringLiteral("TOC1")).bold);
    EXPECT_EQ(p.style(QStringLiteral("TOC3")).indent, 28);
    EXPECT_EQ(p.style(QStringLiteral("Note")).color, QStringLiteral("#44546A"));
    EXPECT_TRUE(p.style(QStringLiteral("Note")).italic);
    EXPECT_EQ(p.style(QStringLiteral("H0")).space_before, 8);
    EXPECT_EQ(p.style(QStringLiteral("Body")).space_before, 0);
}
