// The caption of a diagram read from the text layer around its frame: the title the book prints,
// never a coordinate row, a move note or a page number.
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/recognition/printed_captions.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// The box is 12 units high and y grows downwards, so a line placed a little beyond 300 lies just
// under the test frame.
PrintedLine line(const char *text, double x, double y, double w = 90) {
    return PrintedLine{QString::fromUtf8(text), QRectF(x, y, w, 12)};
}

// A title wins over plain text even when the plain line is nearer the frame, and a title under the
// frame wins over one beside it. Plain text is accepted only from below, since text beside a board
// may be ordinary prose.
TEST(PrintedCaptions, TheTitleIsReadPastCoordinatesNotesAndPageNumbers) {
    const QRectF frame(100, 100, 200, 200); // bottom at 300
    struct Case {
        const char *what;
        QList<PrintedLine> lines;
        // An empty string means that no caption is found. Qt compares null and empty strings as
        // equal, so either form passes.
        QString caption;
    };
    // The coordinate row is recognised even with M and N run together, or when its letters come as
    // separate lines. In "257:Figure 1" the page number is cut off and the title kept.
    const QList<Case> cases{
        {"the coordinate row under the board, then the title",
         {line("A B C D E F G H J K L MN O P Q R S T", 100, 302, 200), line("Diagram 1: 1-25", 150, 316)},
         QStringLiteral("Diagram 1: 1-25")},
        {"a coordinate row cut into letters", {line("A", 102, 302, 8), line("B", 114, 302, 8)}, QString()},
        {"row numbers", {line("1 2 3 4 5 6 7 8 9", 100, 304, 200)}, QString()},
        {"a move note, then the title",
         {line("34 at 22", 150, 304), line("5, 9 at 1", 150, 317), line("Figure 2", 150, 330)},
         QStringLiteral("Figure 2")},
        {"move notes alone", {line("12 = 6", 150, 304), line("Black 7 connects", 150, 317)}, QString()},
        {"a page number", {line("257", 190, 306, 20)}, QString()},
        {"a page number run into the title", {line("257:Figure 1", 150, 306)}, QStringLiteral("Figure 1")},
        {"a title beyond a plain line",
         {line("Black to live", 150, 304), line("Dia. 3", 150, 318)},
         QStringLiteral("Dia. 3")},
        {"a plain line when there is no title", {line("Black to live", 150, 304)}, QStringLiteral("Black to live")},
        {"a title beside the frame", {line("Problem 4", 310, 150)}, QStringLiteral("Problem 4")},
        {"plain text beside the frame", {line("White answers here.", 310, 150)}, QString()},
        {"a title under it before one beside it",
         {line("Problem 4", 310, 150), line("Diagram 5", 150, 306)},
         QStringLiteral("Diagram 5")},
        {"a title in Ukrainian", {line("Діаграма 6", 150, 306)}, QStringLiteral("Діаграма 6")},
    };
    for (const Case &c : cases) EXPECT_EQ(printed_caption(frame, c.lines), c.caption) << c.what;
}

// Every line of the page as the book editor reads its text layer.
QList<PrintedLine> page_lines(const QString &name) {
    // The folder comes from a macro that expands to a string literal, so it has to be defined when
    // this test is compiled.
    const editor::PdfDictReader reader(QStringLiteral(EKLO_CAPTION_PAGES) + u'/' + name);
    QList<PrintedLine> lines;
    for (const editor::PdfTextBlock &block : reader.page(0).blocks)
        for (const editor::PdfTextLine &text_line : block.lines) {
            QString text;
            // A text line may be split into several spans; joining them lets a title be matched as
            // a whole.
            for (const editor::PdfTextSpan &span : text_line.spans) text += span.text;
            lines.append({text, text_line.bbox});
        }
    return lines;
}

// Only for failure messages: shows each line with its left and top, which tells whether the text
// or its place made the caption differ.
QString all_lines(const QList<PrintedLine> &lines) {
    QStringList out;
    for (const PrintedLine &l : lines)
        out << QStringLiteral("%1 @ %2,%3").arg(l.text).arg(l.box.left()).arg(l.box.top());
    return out.join(u'\n');
}

// Pages other programs typeset (tests/data/captions_README.md): the frames are the boards' boxes
// as Scan Book draws them, half a line beyond the outer lines.
TEST(PrintedCaptions, PagesOfSgf2dgAndPsgoGiveTheirTitles) {
    // Both boards of this page span x 301 to 528, so only height tells their captions apart, and
    // each frame must get its own.
    const QList<PrintedLine> sgf2dg = page_lines(QStringLiteral("captions_sgf2dg.pdf"));
    EXPECT_EQ(printed_caption(QRectF(QPointF(301, 86), QPointF(528, 313)), sgf2dg), QStringLiteral("Diagram 1: 1-12"))
        << all_lines(sgf2dg).toStdString();
    EXPECT_EQ(printed_caption(QRectF(QPointF(301, 365), QPointF(528, 592)), sgf2dg),
              QStringLiteral("Diagram 2: 13-24"));
    // Here the words after the number belong to the title and are kept, although "Black to live"
    // alone would count as a plain line.
    const QList<PrintedLine> psgo = page_lines(QStringLiteral("captions_psgo.pdf"));
    EXPECT_EQ(printed_caption(QRectF(QPointF(236, 158), QPointF(392, 329)), psgo),
              QStringLiteral("Figure 1: Black to live"))
        << all_lines(psgo).toStdString();
}

} // namespace
