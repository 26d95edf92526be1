/*
 * Checks how the illustrated table of contents is put together from entries, diagram frames and a
 * formatter. A table of cases gives the inputs and the exact page text wanted, covering where each
 * frame goes, which caption labels it and how blank lines are kept. The formatter is a small
 * function of the test's own, so the wanted text depends on the placing and not on real entry
 * markup.
 */
#include "eklo_book/editor/profiles/illustrated_toc_text.h"

#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace it = eklo::book::editor::illustrated_toc;

namespace {

// Left, top, right, bottom, with the vertical values growing downwards: the heading at 100 comes
// before the one at 300.
QJsonArray box(double l, double t, double r, double b) { return {l, t, r, b}; }

QJsonObject heading(const char *name, QJsonArray heading_box, QJsonArray captions = {}) {
    return {{"name", QString::fromUtf8(name)}, {"toc_heading_box", heading_box}, {"toc_caption_lines", captions}};
}

QJsonObject caption(QJsonArray bbox, const char *text) { return {{"bbox", bbox}, {"text", QString::fromUtf8(text)}}; }

// Each edge may be missing, which the second case below uses to send a frame to the last heading.
it::TocFrame frame(int position, std::optional<double> l, std::optional<double> t, std::optional<double> r,
                   std::optional<double> b) {
    return {position, {l, t, r, b}};
}

// The generator's formatter as seen from here: the entry's name, a title line when asked, a
// trailing blank line that the page text must not keep.
QString format(const QList<QJsonObject> &entries, bool include_title) {
    // Only the first entry is read, so the cases with two chapters can come out right only if the
    // formatter is called for one entry at a time. An empty list gives an empty name.
    const QString name = entries.value(0).value("name").toString();
    return (include_title ? QStringLiteral("## Оглавление\n") : QString()) + name + QStringLiteral("  \n\n");
}

// In the first case frame 1 runs from 120 to 200, so its centre at 160 lies under the heading at
// 100 and above the one at 300, and it goes to chapter 1. Frame 3 has its centre at 360 and goes
// to chapter 2. The frames are listed out of order to show that the position decides.
TEST(IllustratedToc, PlacesFramesUnderTheirHeadingsAndLabelsThemByNearestCaption) {
    const struct {
        const char *name;
        QList<QJsonObject> entries;
        QList<it::TocFrame> frames;
        bool include_title;
        const char *text;
    } cases[] = {
        {"frames under the last heading above their centre, ordered by position",
         {heading("Глава 1 .... 5", box(50, 100, 500, 110)), heading("Глава 2 .... 9", box(50, 300, 500, 310))},
         {frame(3, 300, 320, 400, 400), frame(1, 50, 120, 150, 200), frame(2, 300, 120, 400, 200)},
         false,
         "Глава 1 .... 5\n\n[D1] @DIAGRAM1:@\n\n[D1] @DIAGRAM2:@\n\nГлава 2 .... 9\n\n[D1] @DIAGRAM3:@\n"},
        {"a frame above the first heading or with a null value goes to the last heading",
         {heading("Глава 1", box(50, 100, 500, 110)), heading("Глава 2", box(50, 300, 500, 310))},
         {frame(1, 50, 10, 150, 60), frame(2, 50, 120, std::nullopt, 200), frame(3, 50, 120, 150, 200)},
         false,
         "Глава 1\n\n[D1] @DIAGRAM3:@\n\nГлава 2\n\n[D1] @DIAGRAM1:@\n\n[D1] @DIAGRAM2:@\n"},
        {"no heading box: every frame after the last entry",
         {QJsonObject{{"name", "Введение"}}, QJsonObject{{"name", "Глава 1"}}},
         {frame(2, 0, 0, 10, 10), frame(1, 0, 500, 10, 510)},
         false,
         "Введение\n\nГлава 1\n\n[D1] @DIAGRAM1:@\n\n[D1] @DIAGRAM2:@\n"},
        {"only the first entry carries the title",
         {heading("Глава 1", box(0, 0, 1, 1)), heading("Глава 2", box(0, 2, 1, 3))},
         {},
         true,
         "## Оглавление\nГлава 1\n\nГлава 2\n"},
        {"two captions nearest one frame: it keeps the first, the other frame stays unlabelled",
         {heading("Глава 1", box(0, 100, 600, 110),
                  {caption(box(40, 260, 120, 270), "Диа. 1"), caption(box(60, 260, 140, 270), "Диа. 2")})},
         {frame(1, 0, 120, 200, 250), frame(2, 400, 120, 600, 250)},
         false,
         "Глава 1\n\n[D1] @DIAGRAM1:Диа. 1@\n\n[D1] @DIAGRAM2:@\n"},
        {"each caption to the frame beneath it; a tie takes the first frame in position order",
         {heading("Глава 1", box(0, 100, 600, 110),
                  {caption(box(420, 260, 580, 270), "Диа. 2"), caption(box(200, 260, 400, 270), "Диа. 1")})},
         {frame(2, 400, 120, 600, 250), frame(1, 0, 120, 200, 250)},
         false,
         "Глава 1\n\n[D1] @DIAGRAM1:Диа. 1@\n\n[D1] @DIAGRAM2:Диа. 2@\n"},
        {"an @ or a line break in a caption becomes a blank, so the token stays whole",
         {heading("Глава 1", box(0, 100, 600, 110), {caption(box(0, 260, 200, 270), " Диа.@1\r\nчёрные ")})},
         {frame(1, 0, 120, 200, 250)},
         false,
         "Глава 1\n\n[D1] @DIAGRAM1:Диа. 1  чёрные@\n"},
        {"nothing at all is a single line feed", {}, {}, false, "\n"},
    };
    // In the tie case the caption runs from 200 to 400, midway between frames at 0 to 200 and 400
    // to 600, and frame 1 gets it. In the line break case the @ turns into one blank and the two
    // characters of the line break into two, while the blanks at the ends go.
    for (const auto &c : cases)
        EXPECT_EQ(it::format_illustrated_toc(c.entries, c.frames, format, c.include_title), QString::fromUtf8(c.text))
            << c.name;
}

} // namespace
