/*
 * Checks on real widgets what a profile does to a tagged text. The first test reads back the tags,
 * fonts and body colours that configure() sets, the second makes sure a faulty profile changes
 * nothing. The third builds a text with emphasis inside and outside one paragraph, then follows
 * the ranges, fonts and order of the inline tags. Expected values not set by a test come from
 * defaults().
 */
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <gtest/gtest.h>

using namespace eklo::book::book_text_styles;
using eklo::toolkit::TaggedText;
using eklo::toolkit::TextRange;
namespace core = eklo::core;

namespace {

// Overwrites the given fields of one style and keeps its others, writing the copied maps back from
// the inside out. The result is a new profile, so calls can be chained.
QVariantMap changed_style(QVariantMap profile, const QString &id, const QVariantMap &fields) {
    QVariantMap styles = profile["styles"].toMap();
    QVariantMap record = styles[id].toMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    styles[id] = record;
    profile["styles"] = styles;
    return profile;
}

TEST(StyleTags, ConfigureGivesEveryStyleItsTag) {
    TaggedText text;
    QVariantMap profile = changed_style(
        defaults(), "H2",
        {{"family", "DejaVu Serif"}, {"size", 14.6}, {"align", "center"}, {"color", "#aa0011"}, {"underline", true}});
    profile = changed_style(profile, "Body", {{"family", "DejaVu Sans"}, {"size", 11}, {"color", "#102030"}});
    configure(text, profile);

    for (const QString &id : STYLE_IDS) EXPECT_TRUE(text.tag_style(style_tag(id)).has_value()) << id.toStdString();
    const auto h2 = *text.tag_style("book_H2");
    EXPECT_EQ(*h2.family, QString("DejaVu Serif"));
    EXPECT_EQ(*h2.size, 15); // rounded to whole points
    // The change above sets the underline but not bold; bold comes from the default H2.
    EXPECT_TRUE(*h2.bold && *h2.underline && !*h2.italic);
    EXPECT_EQ(*h2.foreground, QColor("#aa0011"));
    EXPECT_EQ(*h2.alignment, Qt::AlignHCenter);
    EXPECT_EQ(*h2.spacing_above, 8);
    EXPECT_EQ(*h2.spacing_below, 4);
    const auto note = *text.tag_style("book_Note");
    EXPECT_EQ(*note.left_margin_first, 18);
    EXPECT_EQ(*note.left_margin_rest, 18);
    EXPECT_TRUE(*note.italic);
    EXPECT_EQ(*text.tag_style("book_TOC4")->left_margin_first, 42);
    // One font per style, since configure() replaces the record and no inline tag has been made
    // yet.
    EXPECT_EQ(kept_fonts(text).size(), STYLE_IDS.size());
    // The text's own font and colour are Body's.
    EXPECT_EQ(text.font().family(), QString("DejaVu Sans"));
    EXPECT_EQ(text.font().pointSize(), 11);
    EXPECT_EQ(text.palette().color(QPalette::Text), QColor("#102030"));

    // The tags survive a refill of the text.
    text.append_text("Title\n", {"book_H2"});
    // Clearing takes the text away but must leave the tag's configuration, so a refill needs no
    // second configure().
    text.clear_content();
    EXPECT_TRUE(text.tag_style("book_H2").has_value());

    TaggedText plain;
    const QFont before = plain.font();
    // With set_body off the tags are made and the widget's own font stays, although Body differs
    // in this profile.
    configure(plain, profile, false);
    EXPECT_EQ(plain.font(), before);
}

TEST(StyleTags, ABadProfileLeavesTheTextAsItWas) {
    TaggedText text;
    const QVariantMap bad = changed_style(defaults(), "D3", {{"size", 400}});
    try {
        configure(text, bad);
        ADD_FAILURE();
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), QString("Font size must be between 6 and 96 pt."));
    }
    // Body is the first style, so if tags were configured while the styles were still being
    // checked, this one would exist by the time the fault in D3 was found.
    EXPECT_FALSE(text.tag_style("book_Body").has_value());
    EXPECT_TRUE(kept_fonts(text).isEmpty());
    QVariantMap missing = defaults();
    missing.remove("styles");
    EXPECT_THROW(configure(text, missing), core::KeyError);
}

TEST(StyleTags, EmphasisInsideAStyledParagraphKeepsThatParagraphsFont) {
    TaggedText text;
    // Bold is switched off for D1, so any bold seen in its inline tags must come from the markup.
    const QVariantMap profile = changed_style(defaults(), "D1",
                                              {{"family", "DejaVu Serif"}, {"size", 16}, {"bold", false}});
    configure(text, profile);
    eklo::toolkit::TagStyle markup_bold, markup_italic;
    markup_bold.bold = true;
    markup_italic.italic = true;
    text.tag_configure(MARKUP_BOLD, markup_bold);
    text.tag_configure(MARKUP_ITALIC, markup_italic);
    text.append_text("Before ");
    text.append_text("bold", {MARKUP_BOLD});
    text.append_text("\nDia. ");
    text.append_text("strong", {MARKUP_BOLD});
    text.append_text(" and ");
    text.append_text("slanted", {MARKUP_ITALIC});
    text.append_text(" text\n");

    apply_paragraph(text, profile, "D1", "2.0", "2.end");
    EXPECT_EQ(text.tag_ranges("book_D1"), (QList<TextRange>{{{2, 0}, {2, 28}}}));
    // Only the emphasis inside the paragraph gets the paragraph's inline tags.
    EXPECT_EQ(text.tag_ranges("book_inline_D1_markup_bold"), (QList<TextRange>{{{2, 5}, {2, 11}}}));
    EXPECT_EQ(text.tag_ranges("book_inline_D1_markup_italic"), (QList<TextRange>{{{2, 16}, {2, 23}}}));
    // No text carries the combined markup, and a tag is configured only once an overlap is found.
    EXPECT_FALSE(text.tag_style("book_inline_D1_markup_bold_italic").has_value());
    const auto bold = *text.tag_style("book_inline_D1_markup_bold");
    EXPECT_EQ(*bold.family, QString("DejaVu Serif"));
    EXPECT_EQ(*bold.size, 16);
    EXPECT_TRUE(*bold.bold);
    EXPECT_FALSE(*bold.italic);
    const auto italic = *text.tag_style("book_inline_D1_markup_italic");
    EXPECT_TRUE(*italic.italic);
    EXPECT_FALSE(*italic.bold);
    // The paragraph's tags win over the markup's where they overlap.
    const QStringList at_bold = text.tag_names("2.6");
    EXPECT_GT(at_bold.indexOf("book_inline_D1_markup_bold"), at_bold.indexOf("book_D1"));
    EXPECT_GT(at_bold.indexOf("book_inline_D1_markup_bold"), at_bold.indexOf(MARKUP_BOLD));

    // The name is refused before any tag is added.
    EXPECT_THROW(apply_paragraph(text, profile, "D9", "1.0", "1.end"), core::ValueError);

    // A single inline tag: bold when asked, italic when the style is italic.
    apply_inline(text, profile, "Note", "book_inline_Note_markup_bold", true, false);
    const auto note_bold = *text.tag_style("book_inline_Note_markup_bold");
    EXPECT_TRUE(*note_bold.bold && *note_bold.italic);
    EXPECT_EQ(*note_bold.family, QString("Segoe UI"));
    // 19 style fonts, two inline fonts of D1 and the one for Note make 22. Applying the same
    // paragraph again overwrites its two entries by tag name, so the count must not grow.
    const qsizetype fonts = kept_fonts(text).size();
    apply_paragraph(text, profile, "D1", "2.0", "2.end");
    EXPECT_EQ(kept_fonts(text).size(), fonts);
}

} // namespace
