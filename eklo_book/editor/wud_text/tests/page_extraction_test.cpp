/*
 * Checks how a PDF page becomes marked text: emphasis, escapes, soft breaks, text on boards,
 * triangle marks and answer headings, and when plain text or OCR is used instead. Most pages are
 * FakePage objects built with span() and text_line(), which give full control over the positions
 * that the extraction reasons from. A drawing can be added for marks that exist only in the image.
 * The last test writes a small PDF and reads it back through MuPDF, so the same path also runs on
 * real data.
 */
#include "eklo_book/editor/wud_text/page_extraction.h"

#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

namespace {

// In the expected texts two of these after a newline mean that the line carries on its paragraph,
// and one means that a new paragraph starts in the same block. Between blocks there is a plain
// newline.
const QString S{QChar(PDF_SOFT_BREAK)};

PdfTextSpan span(const QString &text, const QRectF &box, int flags = 0, const QString &font = "Serif") {
    PdfTextSpan out{text, font, box.height() * 0.8, flags, box, {}};
    // Empty text has no characters to place, and the test avoids dividing by its length of 0.
    const double step = text.isEmpty() ? 0 : box.width() / double(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out.chars << PdfTextChar{text[i].unicode(),
                                 QRectF(box.left() + step * double(i), box.top(), step, box.height())};
    return out;
}

PdfTextLine text_line(QList<PdfTextSpan> spans) {
    QRectF box;
    // The first span supplies the starting box, and later ones widen it. A line without spans
    // keeps a null box.
    for (const PdfTextSpan &s : spans) box = box.isNull() ? s.bbox : box.united(s.bbox);
    return PdfTextLine{box, spans};
}

// A page made in memory: its text dictionary, plain text and a drawing of what it prints besides text.
class FakePage : public ExtractionPage {
public:
    PdfPageDict page{420, 595, {}};
    QString plain;
    // Paints in page points, since render() sets up scale and offset before calling it. When
    // unset, the page image is plain white.
    std::function<void(QPainter &)> draw;
    // When false, dict() returns nothing, as for a page whose text layer cannot be loaded.
    bool readable = true;

    int number() const override { return 5; }
    QSizeF size() const override { return {page.width, page.height}; }
    std::optional<PdfPageDict> dict() const override {
        if (!readable) return std::nullopt;
        return page;
    }
    QString plain_text() const override { return plain; }
    QImage render(double scale, const QRectF &clip) const override {
        // A null clip stands for the whole page.
        const QRectF area = clip.isNull() ? QRectF(0, 0, page.width, page.height) : clip;
        QImage image(int(area.width() * scale), int(area.height() * scale), QImage::Format_RGB32);
        image.fill(Qt::white);
        if (draw) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(-area.topLeft());
            draw(p);
        }
        return image;
    }
    QList<QRectF> pictures() const override { return {}; }
};

// A paragraph of three lines (the last one short), a new paragraph line in the same block.
FakePage paragraph_page() {
    FakePage page;
    // The block reaches x = 300. The second line ends at 298 and so runs on, but the third ends at
    // 100, which makes the line at y = 142 the start of a new paragraph.
    page.page.blocks << PdfTextBlock{
        QRectF(40, 100, 260, 60),
        {text_line({span("Белые делают ", QRectF(40, 100, 90, 12)), span("Ход", QRectF(130, 100, 30, 12), 16),
                    span(" здесь", QRectF(160, 100, 140, 12))}),
         text_line({span("и дальше *звезда", QRectF(40, 114, 258, 12))}),
         text_line({span("конец.", QRectF(40, 128, 60, 12))}),
         text_line({span("Новый абзац строка", QRectF(40, 142, 260, 12))})}};
    return page;
}

} // namespace

TEST(PageExtraction, EmphasisEscapesAndSoftBreaks) {
    const FakePage page = paragraph_page();
    // Flag 16 turns "Ход" into bold. The printed asterisk is escaped, because otherwise it would
    // read as the start of emphasis.
    EXPECT_EQ(extract_pdf_page_text_with_markup(page),
              QStringLiteral("Белые делают **Ход** здесь\n") + S + S + QStringLiteral("и дальше \\*звезда\n") + S + S +
                  QStringLiteral("конец.\n") + S + QStringLiteral("Новый абзац строка"));
    FakePage unreadable = page;
    unreadable.readable = false;
    EXPECT_EQ(extract_pdf_page_text_with_markup(unreadable), QString());
}

TEST(PageExtraction, SpanStylesAndEscapes) {
    // Flag 16 means bold and 2 italic, while 4 adds no style. The font name counts as well: "Bold"
    // or "Black" gives bold and "Oblique" italic even with flags 0.
    EXPECT_EQ(pdf_span_style("Times", 16 | 2), "bold_italic");
    EXPECT_EQ(pdf_span_style("ABCDEF+DejaVuSans-Bold", 0), "bold");
    EXPECT_EQ(pdf_span_style("Minion-BlackOblique", 0), "bold_italic");
    EXPECT_EQ(pdf_span_style("Serif", 2), "italic");
    EXPECT_EQ(pdf_span_style("Serif", 4), "");
    // Asterisks and backslashes are escaped, but an underscore is left as it is.
    EXPECT_EQ(markdown_escape_pdf_span("a*b\\c_d"), "a\\*b\\\\c_d");
}

TEST(PageExtraction, BoardsCaptionsAndDetachedAnswerNumbers) {
    FakePage page;
    const QRectF board(100, 200, 150, 150);
    // The bold "252" is part of the same PDF line, yet it starts 160 points to the right of where
    // the text ends. It is the number of the next answer and has to get its own line.
    page.page.blocks << PdfTextBlock{QRectF(),
                                     {text_line({span("Конец ответа.", QRectF(40, 100, 100, 12)),
                                                 span("252", QRectF(300, 96, 24, 18), 16)})}}
                     << PdfTextBlock{QRectF(), {text_line({span("Ж 5 на доске", QRectF(120, 250, 60, 10))})}}
                     << PdfTextBlock{QRectF(), {text_line({span("Диа. 5", QRectF(150, 356, 40, 10))})}}
                     << PdfTextBlock{QRectF(), {text_line({span("Текст после доски.", QRectF(40, 400, 200, 12))})}};
    // The board covers x 100 to 250 and y 200 to 350. The span at y = 250 lies on it and is
    // dropped in both layouts. The caption at y = 356, just below the board, is dropped here and
    // kept for "problem_answer".
    EXPECT_EQ(extract_pdf_page_text_with_markup(page, {board}),
              QStringLiteral("Конец ответа.\n") + S + QStringLiteral("**252**\nТекст после доски."));
    EXPECT_EQ(extract_pdf_page_text_with_markup(page, {board}, "problem_answer"),
              QStringLiteral("Конец ответа.\n") + S + QStringLiteral("**252**\nДиа. 5\nТекст после доски."));
    // In answer layouts a span on the board that is a whole answer caption stays.
    FakePage captioned;
    captioned.page.blocks << PdfTextBlock{QRectF(), {text_line({span("Диаграмма 3", QRectF(120, 210, 60, 10))})}};
    EXPECT_EQ(extract_pdf_page_text_with_markup(captioned, {board}, "problem_answer"), QStringLiteral("Диаграмма 3"));
    EXPECT_EQ(extract_pdf_page_text_with_markup(captioned, {board}), QString());
}

TEST(PageExtraction, TriangleMarkDrawnInTheProse) {
    FakePage page;
    // "Камень" [gap with a black stone and a white triangle] "стоит" ... and a white stone before "."
    page.page.blocks << PdfTextBlock{
        QRectF(),
        {text_line({span("Камень", QRectF(40, 100, 60, 12)), span("стоит плохо", QRectF(118, 100, 90, 12)),
                    span(".", QRectF(226, 100, 4, 12))})}};
    page.draw = [](QPainter &p) {
        // The words are painted as well, so that the image shows the marks between real letters.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        p.setFont(font);
        p.drawText(QPointF(40, 110), QStringLiteral("Камень"));
        p.drawText(QPointF(118, 110), QStringLiteral("стоит плохо"));
        const auto triangle = [](QPointF c) {
            // The point c is the triangle's centroid: one corner lies 3.5 above it and two lie
            // 1.75 below, which balances to zero.
            return QPolygonF({c + QPointF(0, -3.5), c + QPointF(-3, 1.75), c + QPointF(3, 1.75)});
        };
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(109, 106), 5, 5);
        p.setBrush(Qt::white);
        p.drawPolygon(triangle(QPointF(109, 106)));
        // The brush is still white here, so this stone is a white disc that only its outline makes
        // visible. The triangle on it is drawn as a thinner outline.
        p.setPen(QPen(Qt::black, 0.8));
        p.drawEllipse(QPointF(218, 106), 5, 5);
        p.setPen(QPen(Qt::black, 0.6));
        p.drawPolygon(triangle(QPointF(218, 106)));
    };
    // The first mark gets a space on both sides, while the second stands directly before the full
    // stop.
    EXPECT_EQ(extract_pdf_page_text_with_markup(page),
              QStringLiteral("Камень @GOMARK:BLACK_TRIANGLE@ стоит плохо @GOMARK:WHITE_TRIANGLE@."));
}

TEST(PageExtraction, Book34AnswerCaptionsMoveBeforeTheirHeading) {
    // The bold heading comes out first and the plain line with the same number follows it, without
    // the soft break that stood between them. 13 and 14 are different numbers, so those two lines
    // keep their order.
    EXPECT_EQ(relocate_book34_answer_captions(QStringLiteral("Ответ 12а. Белые\n") + S +
                                              QStringLiteral("**Ответ 12a (ошибка)**\nтекст\nОтвет 13\n*Ответ 14*")),
              QStringLiteral("**Ответ 12a (ошибка)**\nОтвет 12а. Белые\nтекст\nОтвет 13\n*Ответ 14*"));
}

TEST(PageExtraction, DamageTests) {
    // The number and its letter are bold separately with a dash between them, unlike the single
    // heading "**12-b**".
    EXPECT_TRUE(has_split_answer_variants("текст\n**12** – **б**:\n"));
    EXPECT_FALSE(has_split_answer_variants("**12-b**"));
    EXPECT_TRUE(has_out_of_order_answer_headers("**251** a **253** b **252**"));
    EXPECT_FALSE(has_out_of_order_answer_headers("**251** a **252** b **253-a**"));
    // A lowercase line after a heading looks like the middle of a sentence from another column. A
    // soft break marks it as a real continuation, and a capital letter as a new sentence, so
    // neither of those counts.
    EXPECT_TRUE(has_interleaved_answer_columns("**251**\n\n  ходом белые"));
    EXPECT_FALSE(has_interleaved_answer_columns("**251**\n" + S + "ходом белые"));
    EXPECT_FALSE(has_interleaved_answer_columns("**251**\nБелые ходят"));
    EXPECT_TRUE(has_malformed_answer_heading("** **252**"));
}

TEST(PageExtraction, FallbacksToPlainTextAndOcr) {
    FakePage sparse;
    sparse.page.blocks << PdfTextBlock{QRectF(), {text_line({span("Коротко...", QRectF(40, 100, 60, 12))})}};
    sparse.plain = QString(300, u'ж');
    // The marked text has 10 characters against 300 in the plain text, so too much was lost and
    // the plain text is used.
    EXPECT_EQ(extract_wud_page_text(sparse), sparse.plain);

    FakePage answers;
    answers.page.blocks << PdfTextBlock{
        QRectF(),
        {text_line({span("251", QRectF(40, 100, 20, 12), 16), span(" Белые живут.", QRectF(60, 100, 90, 12))}),
         text_line({span("253", QRectF(40, 200, 20, 12), 16), span(" Черные живут.", QRectF(60, 200, 90, 12))}),
         text_line({span("252", QRectF(40, 300, 20, 12), 16), span(" Никто не живет.", QRectF(60, 300, 90, 12))})}};
    answers.plain = QStringLiteral("251 Белые живут. 252 Никто не живет. 253 Черные живут.");
    // From top to bottom the headings read 251, 253, 252, while the plain text has them in rising
    // order.
    EXPECT_EQ(extract_wud_page_text(answers), answers.plain);
    // Swapping the two numbers makes the marked headings rise, and the marked text with its bold
    // is preferred again.
    std::swap(answers.page.blocks[0].lines[1].spans[0].text, answers.page.blocks[0].lines[2].spans[0].text);
    EXPECT_TRUE(extract_wud_page_text(answers).startsWith(QStringLiteral("**251**")));

    // Boxes and a damaged text layer: the OCR text when it is complete, else the marked text.
    FakePage damaged;
    damaged.page.blocks << PdfTextBlock{QRectF(), {text_line({span("Б4а7 кЖЖЖЖ 123", QRectF(40, 100, 200, 12))})}};
    const QString complete = QStringLiteral("Белые ходят первыми и захватывают камни ").repeated(4);
    ExtractionContext context;
    QList<QRectF> whitened;
    // Stands in for the recognizer and records the boxes it is given, so the test can see that the
    // boards are passed on to be left out.
    context.ocr = [&](const ExtractionPage &, const QList<QRectF> &boxes) {
        whitened = boxes;
        return complete;
    };
    const QList<QRectF> boxes{QRectF(300, 300, 80, 80)};
    EXPECT_EQ(extract_wud_page_text(damaged, boxes, "auto", context), complete);
    EXPECT_EQ(whitened, boxes);
    context.ocr = [](const ExtractionPage &, const QList<QRectF> &) { return QStringLiteral("мало"); };
    // A short OCR result is not trusted over the text layer, even when that layer looks damaged.
    EXPECT_EQ(extract_wud_page_text(damaged, boxes, "auto", context), QStringLiteral("Б4а7 кЖЖЖЖ 123"));
    // A page without any text: OCR of the whole page.
    FakePage empty;
    context.ocr = [&](const ExtractionPage &, const QList<QRectF> &b) {
        whitened = b;
        return QStringLiteral("распознано");
    };
    EXPECT_EQ(extract_wud_page_text(empty, {}, "auto", context), QStringLiteral("распознано"));
    // The variable held one box from the earlier call, so being empty now shows that this call
    // received no boxes.
    EXPECT_TRUE(whitened.isEmpty());
}

TEST(PageExtraction, RealPdfThroughMuPdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.pdf");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit equals one point, so the drawing positions match
        // the 400 x 500 page directly.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont regular(QStringLiteral("DejaVu Sans"));
        regular.setPixelSize(10);
        QFont bold = regular;
        bold.setBold(true);
        QFont italic = regular;
        italic.setItalic(true);
        painter.setFont(regular);
        painter.drawText(QPointF(40, 100), QStringLiteral("Черные играют"));
        painter.setFont(bold);
        painter.drawText(QPointF(120, 100), QStringLiteral("Ход"));
        painter.setFont(italic);
        painter.drawText(QPointF(40, 140), QStringLiteral("курсив"));
        painter.setFont(regular);
        painter.drawText(QPointF(190, 480), QStringLiteral("5"));
        // Painter and writer are finished before the reader opens the path below; until then the
        // PDF is not complete on disk.
        painter.end();
    }
    const PdfDictReader reader(path);
    // The page index counts from 0, while number() counts from 1.
    const MuPdfExtractionPage page(reader, 0);
    EXPECT_EQ(page.number(), 1);
    const QString text = extract_wud_page_text(page);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Черные играют"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("**Ход**"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("*курсив*"))) << text.toStdString();
    // The digit printed at the bottom is 5 and the page asked about is 1, so no line may be
    // removed.
    EXPECT_EQ(strip_repeated_page_number(text, 1).count(u'\n'), text.count(u'\n'));
    EXPECT_FALSE(page.render(1.0).isNull());
    EXPECT_TRUE(page.plain_text().contains(QStringLiteral("курсив")));
}
