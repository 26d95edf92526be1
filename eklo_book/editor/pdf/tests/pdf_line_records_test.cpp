/*
 * Follows a page's text from MuPDF-style blocks to styled book text: pdf_records turns blocks into
 * line records, infer_groups gathers records that look alike and gives each group a style, and
 * apply_groups writes those styles into the text. Between the last two, restore_group_styles and
 * merge_style_rules carry saved choices from one run to the next. Pages, records and keys are
 * built by hand in memory, so a stage is tested without the output of the one before it. The
 * helpers below fix the fields a test does not care about.
 */
#include "eklo_book/editor/pdf/pdf_line_records.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::pdf_text_structure;

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in QString's own
// namespace, which these macros open when Qt is built with one. Without it a failed comparison
// would not show plain text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

PdfTextSpan span(const QString &text, const QString &font = "Serif", double size = 10, int flags = 0) {
    return {text, font, size, flags};
}
PdfTextLine line(double x0, double y0, double x1, double y1, QList<PdfTextSpan> spans) {
    return {QRectF(QPointF(x0, y0), QPointF(x1, y1)), std::move(spans)};
}
// The block's box is the union of its lines, so edges and gaps can be read off the line
// coordinates: lines starting at y 312, 324 and 336 give a block from 312 to 346.
PdfTextBlock block(QList<PdfTextLine> lines) {
    QRectF box;
    for (const PdfTextLine &l : lines) box = box.isNull() ? l.bbox : box.united(l.bbox);
    return {box, std::move(lines)};
}

TEST(PdfRecords, FormatGeometryAndSkippedLines) {
    PdfPageDict page;
    page.width = 400;
    // Listed out of reading order: the blocks are visited top to bottom.
    const PdfTextBlock body = block({
        line(62.5, 312, 350, 322, {span("Ab", "Sans"), span("  "), span("cd", "Serif", 10.25), span("e", "Sans")}),
        line(67.5, 324, 350, 334, {span("12", "Serif", 10.25)}),
        line(67.5, 336, 350, 346, {span("12.", "Serif", 10.25)}),
    });
    // The flags 16 and 2 stand for bold and italic, and the size 14.2 is expected back as 14.0.
    const PdfTextBlock heading = block({line(150, 32.5, 250, 47, {span("Глава 1", "ABCDEF+Bold", 14.2, 16 | 2)})});
    // Reaches 10 points past the frame on both sides (50..350 against 60..340) and still gives no
    // record, so a block need not lie wholly inside a frame to be dropped.
    const PdfTextBlock in_frame = block({line(50, 100, 350, 300, {span("board letters")})});
    const PdfTextBlock blank = block({line(10, 5, 20, 10, {span("   ")})});
    page.blocks = {body, heading, in_frame, blank, PdfTextBlock{QRectF(0, 0, 1, 1), {}}};
    // The repair callback pads its result with blanks to show that the text is trimmed after the
    // repair, not just before it.
    const QList<PdfLineRecord> records = pdf_records(page, 7, {QRectF(60, 90, 280, 220)},
                                                     [](QString t) { return " " + t.replace("cd", "CD") + " "; });
    ASSERT_EQ(records.size(), 3);

    const PdfLineRecord &h = records[0];
    EXPECT_EQ(h.page, 7);
    EXPECT_EQ(h.text, "Глава 1");
    EXPECT_EQ(h.font, "ABCDEF+Bold");
    EXPECT_EQ(h.size, 14.0);
    EXPECT_TRUE(h.bold);
    EXPECT_TRUE(h.italic);
    // Text area 10..350 (the blank block and the frame's block count); centre 180 vs 200: not centred.
    EXPECT_EQ(h.align, "left");
    // The left edge of 10 comes from the blank block: 150 - 10 = 140. Positions are rounded to
    // steps of 5.
    EXPECT_EQ(h.indent, 140);
    EXPECT_EQ(h.gap, 20); // 22.5 below the blank block (no record, but its bottom counts), half to even

    const PdfLineRecord &first = records[1];
    EXPECT_EQ(first.text, "AbCDe"); // blank spans dropped, joined, repaired, stripped
    EXPECT_EQ(first.font, "Sans");  // 3 Sans characters against 2 of Serif
    EXPECT_EQ(first.size, 10.0);
    EXPECT_EQ(first.indent, 50); // 52.5 from the left edge
    EXPECT_EQ(first.gap, 10);    // 12 below the frame block's bottom
    EXPECT_EQ(records[2].text, "12.");
    EXPECT_EQ(records[2].gap, 0);
    EXPECT_EQ(records[2].size, 10.0); // 10.25 rounds to 10.0
    EXPECT_EQ(PdfLineRecord::from_json(records[2].to_json()), records[2]);
}

TEST(PdfRecords, CentringIndentRoundingAndEqualTallies) {
    PdfPageDict page;
    page.width = 300;
    // The wide line fixes the text area at 0..200, so a centred line has x0 + x1 near 200. The
    // page width of 300 plays no part here.
    page.blocks = {block({line(0, 0, 200, 10, {span("wide")})}),
                   block({line(12.5, 20, 22.5, 30, {span("a")}), line(17.5, 32, 30, 42, {span("b")})}),
                   block({line(94.1, 50, 105.9, 60, {span("ab", "First"), span("cd", "Second")})}),
                   block({line(90, 62, 112, 72, {span("off")})})};
    const QList<PdfLineRecord> r = pdf_records(page, 1);
    ASSERT_EQ(r.size(), 5);
    // Both halves go to the even step: 12.5 / 5 = 2.5 becomes 2 and gives 10, while 17.5 / 5 = 3.5
    // becomes 4 and gives 20.
    EXPECT_EQ(r[1].indent, 10);
    EXPECT_EQ(r[2].indent, 20);
    EXPECT_EQ(r[3].align, "center"); // 94.1 + 105.9 - 200 = 0
    // Each font covers two characters, and on a tie the one met first in the line wins.
    EXPECT_EQ(r[3].font, "First");
    EXPECT_EQ(r[4].align, "center"); // |202 - 200| < 12
    page.blocks[3] = block({line(90, 62, 122, 72, {span("off")})});
    // The sum of the edges is twice the centre, so the limit of 12 lets the centre drift by less
    // than 6 points. A difference of exactly 12 is already too much.
    EXPECT_EQ(pdf_records(page, 1)[4].align, "left"); // |212 - 200| = 12
    PdfPageDict empty;
    empty.width = 300;
    EXPECT_TRUE(pdf_records(empty, 1).isEmpty());
}

// Leaves italic, indent and gap at their defaults, so two records fall into different groups
// through the arguments alone.
PdfLineRecord record(int page, const QString &text, double size, bool bold = false, const QString &align = "left",
                     const QString &font = "F") {
    PdfLineRecord r;
    r.page = page;
    r.text = text;
    r.size = size;
    r.bold = bold;
    r.align = align;
    r.font = font;
    return r;
}

QStringList styles_of(const QList<PdfStyleGroup> &groups) {
    QStringList out;
    for (const PdfStyleGroup &g : groups) out << g.style;
    return out;
}

TEST(InferGroups, BodySizeCandidatesAndRanks) {
    // The size 10 line holds 900 of the characters, which makes 10 the body size the probes are
    // measured against. The 12 line takes H1, so a probe that counts as a heading can get H2 at
    // best.
    const QList<PdfLineRecord> base{record(1, QString(900, 'x'), 10), record(1, QString(100, 'y'), 12)};
    const struct {
        PdfLineRecord probe;
        const char *style;
    } cases[] = {
        {record(1, "t", 10.9), "H2"}, // above 1.08 x 10, below the 12 group (H1)
        {record(1, "t", 10.8), "Body"},
        {record(1, "t", 10.8, true), "H2"},
        {record(1, "t", 10.8, false, "center"), "H2"},
        {record(1, QString(160, 'b'), 10, true), "Body"}, // mean length 160
    };
    for (const auto &c : cases) {
        const QList<PdfStyleGroup> groups = infer_groups(QList<PdfLineRecord>(base) << c.probe);
        ASSERT_EQ(groups.size(), 3);
        // Groups keep the order in which their first record appears, so the probe's group is the
        // last one.
        EXPECT_EQ(groups[0].style, "Body");
        EXPECT_EQ(groups[1].style, "H1");
        EXPECT_EQ(groups[2].style, c.style) << c.probe.size;
    }
    // Italic splits the line off into a group of its own but does not make it a heading.
    PdfLineRecord italic = record(1, "i", 10);
    italic.italic = true;
    EXPECT_EQ(styles_of(infer_groups({record(1, QString(50, 'x'), 10), italic})), (QStringList{"Body", "Body"}));

    // Larger sizes rank higher, and bold goes before plain at the same size: 18, bold 14, plain
    // 14, then bold 12, which is a heading through its weight alone.
    const QList<PdfLineRecord> ranked{record(1, QString(500, 'x'), 12), record(1, "a", 18), record(1, "b", 14, true),
                                      record(1, "c", 14), record(1, "d", 12, true)};
    EXPECT_EQ(styles_of(infer_groups(ranked)), (QStringList{"Body", "H1", "H2", "H3", "H4"}));
    QList<PdfLineRecord> seven{record(1, QString(500, 'x'), 10)};
    // Seven heading sizes meet six levels, so the smallest two share H6.
    for (double size : {20, 19, 18, 17, 16, 15, 14}) seven << record(1, "h", size);
    EXPECT_EQ(styles_of(infer_groups(seven)), (QStringList{"Body", "H1", "H2", "H3", "H4", "H5", "H6", "H6"}));
    // The page is not part of what makes a group: the two size 10 lines stand on pages 1 and 2 and
    // still come together.
    const QList<PdfStyleGroup> same = infer_groups({record(1, "a", 10), record(2, "b", 10), record(2, "c", 11, true)});
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(same[0].records.size(), 2);
    EXPECT_TRUE(infer_groups({}).isEmpty());
}

GroupKey key(const QString &font, const QString &align = "left") {
    return GroupKey{font, 12, true, false, 0, align, 10};
}

TEST(StyleRules, SubsetTagsUnknownStylesAndMerging) {
    // A PDF subset tag is exactly six capitals and a plus sign. It can differ between files with
    // the same font, so a saved rule must not depend on it; five or seven letters, or lower case,
    // are part of the name.
    EXPECT_EQ(style_rule_key(key("ABCDEF+Times")), key("Times"));
    EXPECT_EQ(style_rule_key(key("ABCDE+Times")), key("ABCDE+Times"));
    EXPECT_EQ(style_rule_key(key("ABCDEFG+Times")), key("ABCDEFG+Times"));
    EXPECT_EQ(style_rule_key(key("abcdef+Times")), key("abcdef+Times"));

    QList<PdfStyleGroup> groups{{key("QWERTY+Times"), {}, "H3"}, {key("Sans"), {}, "H1"}, {key("Mono"), {}, "H2"}};
    // The later of two rules for one key wins, so Times gets H2. D1 is no style for a group here,
    // and its rule leaves Sans at H1.
    const QList<PdfStyleRule> rules{{key("Times"), "H4"}, {key("Times"), "H2"}, {key("Sans"), "D1"}};
    EXPECT_EQ(restore_group_styles(groups, rules), 2);
    EXPECT_EQ(styles_of(groups), (QStringList{"H2", "H1", "H2"}));
    // With false, a group that no rule restyles falls back to Body instead of keeping its inferred
    // style.
    EXPECT_EQ(restore_group_styles(groups, rules, false), 2);
    EXPECT_EQ(styles_of(groups), (QStringList{"H2", "Body", "Body"}));

    groups[0].style = "Body";
    // Saved rules keep their place and equal keys collapse: Other stays first with its last style
    // H6, the tagged Times key is reduced to Times and takes the group's Body, then Sans and Mono
    // are appended.
    const QList<PdfStyleRule> saved{{key("Other"), "H5"}, {key("ZZZZZZ+Times"), "H1"}, {key("Other"), "H6"}};
    const QList<PdfStyleRule> merged = merge_style_rules(groups, saved);
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0].key, key("Other"));
    EXPECT_EQ(merged[0].style, "H6");
    EXPECT_EQ(merged[1].key, key("Times"));
    EXPECT_EQ(merged[1].style, "Body"); // a reviewed Body is remembered
    EXPECT_EQ(merged[2].key, key("Sans"));
    EXPECT_EQ(merged[3].key, key("Mono"));
    EXPECT_EQ(PdfStyleRule::from_json(merged[1].to_json()).key, key("Times"));
    // A key array with too few entries is refused as a whole instead of being filled up with
    // defaults.
    EXPECT_THROW(PdfStyleRule::from_json(QJsonObject{{"key", QJsonArray{"F", 1}}, {"style", "H1"}}),
                 eklo::core::ValueError);
}

TEST(ApplyGroups, StylesOnlyBodyLinesOfTheirOwnPage) {
    const QString soft{QChar(SOFT_BREAK)};
    // The same words can carry different styles on different pages: "Глава 1" is H1 on page 1 and
    // Body on page 2.
    const QList<PdfStyleGroup> groups{
        {key("A"), {record(1, "Глава 1", 14), record(2, "Тема", 14)}, "H1"},
        {key("B"), {record(2, "Глава 1", 14), record(1, "Простий рядок", 10), record(1, "Діа. 3", 10)}, "Body"},
        {key("C"), {record(1, "Уже", 10), record(1, "Крок", 10)}, "H2"},
    };
    const QString text = "Глава 1\n@1\r\n" + soft + "**Глава** 1\r\n" + soft + "Простий *рядок*\n## Уже\n[D1] Крок\n" +
                         "@DIAGRAM1:Діа. 3@\n@2  \nГлава 1\nТема";
    // The first line precedes any page marker and stays as it is. Matching ignores emphasis, so
    // "**Глава** 1" finds its record, and its soft break gives way to the heading mark. Lines that
    // already have a style and the diagram link are left alone, "@2" counts despite its trailing
    // blanks, and CRLF endings survive.
    EXPECT_EQ(apply_groups(text, groups), "Глава 1\n@1\r\n# **Глава** 1\r\n" + soft +
                                              "Простий *рядок*\n## Уже\n[D1] Крок\n" +
                                              "@DIAGRAM1:Діа. 3@\n@2  \nГлава 1\n# Тема");
    // The flag also clears word emphasis, in the Body line as well as in the new heading.
    EXPECT_EQ(apply_groups(text, groups, true), "Глава 1\n@1\r\n# Глава 1\r\n" + soft +
                                                    "Простий рядок\n## Уже\n[D1] Крок\n" +
                                                    "@DIAGRAM1:Діа. 3@\n@2  \nГлава 1\n# Тема");
}

} // namespace
