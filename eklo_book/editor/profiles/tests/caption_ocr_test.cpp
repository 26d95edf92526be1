/*
 * Checks how printed captions are found, matched to diagram frames and turned into links in the
 * page text. The matching rules run on a fake page with fixed text lines, so distances can be
 * given exactly in points. Two further tests draw a real PDF with the caption as text or as a
 * picture, and send it through MuPDF and, for the picture, Tesseract. The picture test changes a
 * process-wide time limit and an environment variable, and resets both.
 */
#include "eklo_book/editor/profiles/caption_ocr.h"

#include "eklo_recognition/pdf_document.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

using namespace eklo::book::editor::caption_ocr;
namespace dp = eklo::book::editor::diagram_profiles;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

Frame frame(int position, double x0, double y0, double x1, double y1) { return Frame{position, {x0, y0, x1, y1}}; }

// A page with given text lines and no picture: render_clip returns a null image, so a caption can
// come from the lines alone.
class FakePage : public CaptionPage {
public:
    explicit FakePage(QList<PageTextLine> lines) : lines_(std::move(lines)) {}
    QList<PageTextLine> lines() const override { return lines_; }
    QSizeF size() const override { return {600, 800}; }
    QImage render_clip(const QRectF &, double) const override { return {}; }

private:
    QList<PageTextLine> lines_;
};

// A caption line of width 60 centred on x = 150 whose top is at y.
PageTextLine line_at(const QString &text, double y) { return {text, QRectF(120, y, 60, 10)}; }

// Flattens captions to "title=position" joined by commas, so an empty string means that no frame
// got a title.
QString titles(const QList<LiteralCaption> &captions) {
    QStringList out;
    for (const auto &c : captions) out << QStringLiteral("%1=%2").arg(c.title).arg(c.position);
    return out.join(u',');
}

// One A5-sized page (420 x 595 pt) with a stroked frame at (100, 100)-(300, 300) and under it a
// caption either as text or as a picture of text.
QString write_caption_pdf(const QString &path, const QString &caption, bool as_image) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Makes one drawing unit one point, which lets the tests pass the same 100 to 300 coordinates
    // as the frame.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawRect(QRectF(100, 100, 200, 200));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    if (as_image) {
        // The picture has four pixels per point: 400 x 64 pixels are drawn into 100 x 16 pt, and
        // the 48-pixel font ends up at the 12 pt size of the text variant.
        QImage image(400, 64, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter ip(&image);
        QFont big = font;
        big.setPixelSize(48);
        ip.setFont(big);
        ip.setPen(Qt::black);
        ip.drawText(QRect(0, 0, 400, 64), Qt::AlignCenter, caption);
        // Painting on the image has to end before the image is drawn into the page.
        ip.end();
        painter.drawImage(QRectF(150, 304, 100, 16), image);
    } else {
        painter.setFont(font);
        painter.drawText(QRectF(100, 304, 200, 16), Qt::AlignHCenter | Qt::AlignTop, caption);
    }
    // Ending the painter writes out the document, so the caller can open the returned path at
    // once.
    painter.end();
    return path;
}

} // namespace

// Dot leaders and the page number after them are cut off, as in a table of contents. A line gives
// no title when it has 81 characters, is a bare number, or ends in a comma, full stop, question
// mark or soft hyphen, since it is then a sentence or a broken word. "№ 12" passes although "123"
// does not.
TEST(CaptionOcr, CaptionTitlesAreShortFreeWording) {
    const struct {
        QString line;
        std::optional<QString> title;
    } cases[] = {
        {"Ладья в углу ........ 17", "Ладья в углу"},
        {"Ладья в углу … стр. 17", "Ладья в углу"},
        {"Corner shape ·· p. 9", "Corner shape"},
        {"Шичо", "Шичо"},
        {QString(81, u'а'), std::nullopt},
        {"Белые начинают,", std::nullopt},
        {"Смотри: угол", std::nullopt},
        {"Что дальше?", std::nullopt},
        {"123", std::nullopt},
        {"№ 12", "№ 12"},
        {"конец.", std::nullopt},
        {"пере\u00AD", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(caption_title(c.line), c.title) << c.line.toStdString();
}

TEST(CaptionOcr, LiteralCaptionsBelongToTheUniqueNearestFrame) {
    // The bottoms lie at 100 and 101, so a line at 104 is 4 pt from one frame and 3 pt from the
    // other. A lead of one point is not enough to choose, and neither gets the title.
    const QList<Frame> stacked = {frame(1, 100, 0, 200, 100), frame(2, 100, 0, 200, 101)};
    EXPECT_EQ(titles(physical_captions(FakePage({line_at("Шичо", 104)}), stacked)), "") << "3 and 4 pt: too close";
    // The third frame has an empty box and must be passed over without taking a caption.
    const QList<Frame> one = {frame(1, 100, 0, 200, 100), frame(2, 100, 300, 200, 400), Frame{3, {}}};
    EXPECT_EQ(titles(physical_captions(FakePage({line_at("Шичо", 116), line_at("Гэта", 393)}), one)), "Шичо=1")
        << "16 pt below is near, 7 pt inside is not";
    EXPECT_EQ(titles(physical_captions(FakePage({line_at("Шичо", 102), line_at("Шичо", 402)}), one)), "")
        << "one title under two frames names neither";
    EXPECT_EQ(titles(physical_captions(FakePage({line_at("Шичо", 102), line_at("Гэта", 112)}), one)), "Шичо=1")
        << "the nearer of two proposals wins";
    // The line spans x 400 to 460 while the frame ends at 200, so the good vertical distance of 2
    // pt does not help.
    EXPECT_EQ(titles(physical_captions(FakePage({PageTextLine{"Шичо", QRectF(400, 102, 60, 10)}}), one)), "")
        << "outside the frame's widened extent";
}

// The longer caption takes its words first, so "большая лестница" links to frame 2 and not to
// "лестница". Matching ignores case but keeps the spelling of the text. Parts of hyphenated words,
// code spans, existing tokens and web addresses are not free mentions. In dictionary mode a bold
// headword at the start of a line wins over an earlier mention; without bold marks the earlier one
// is linked. A frame that already has a token in the text gets no second link.
TEST(CaptionOcr, LiteralCaptionsLinkTheirFirstFreeMention) {
    const struct {
        QString text;
        QList<std::pair<QString, int>> captions;
        bool dictionary;
        QString out;
        int links;
    } cases[] = {
        {"Лестница и большая лестница.",
         {{"лестница", 1}, {"большая лестница", 2}},
         false,
         "@DIAGRAM1:Лестница@ и @DIAGRAM2:большая лестница@.",
         2},
        {"сверх-лестница и `лестница` и @GOMARK:лестница@ https://x/лестница",
         {{"лестница", 1}},
         false,
         "сверх-лестница и `лестница` и @GOMARK:лестница@ https://x/лестница",
         0},
        {"Про шичо.\n**Шичо**: лестница\n", {{"шичо", 3}}, true, "Про шичо.\n**@DIAGRAM3:Шичо@**: лестница\n", 1},
        {"Про шичо.\nШичо — лестница\n", {{"шичо", 3}}, true, "Про @DIAGRAM3:шичо@.\nШичо — лестница\n", 1},
        {"@DIAGRAM3:@ Шичо", {{"шичо", 3}}, false, "@DIAGRAM3:@ Шичо", 0},
    };
    for (const auto &c : cases) {
        const auto [text, links] = link_literal_captions(c.text, c.captions, c.dictionary);
        EXPECT_EQ(text, c.out);
        EXPECT_EQ(links, c.links);
    }
}

TEST(CaptionOcr, TextCaptionsOfARenderedPage) {
    QTemporaryDir dir;
    const auto doc = eklo::recognition::PdfDocument::open_file(
        write_caption_pdf(dir.filePath("text.pdf"), QStringLiteral("Большая лестница"), false));
    const auto page = doc.page(0);
    const MuPdfCaptionPage captions(page);
    // The caption is drawn from y = 304, 4 pt under the frame's bottom edge and centred on it.
    EXPECT_EQ(titles(physical_captions(captions, {frame(1, 100, 100, 300, 300)})), "Большая лестница=1");
}

TEST(CaptionOcr, RasterCaptionsAreReadWithTesseract) {
    if (tesseract_data_folder().isEmpty()) GTEST_SKIP() << "no Tesseract data with rus.traineddata";
    // What is read is checked here, not the limit: a busy machine must not turn it into a time-out.
    struct Limit {
        // Raises the limit through the returned reference and keeps the old value; the destructor
        // restores it even when a failed ASSERT leaves the test early.
        int saved = std::exchange(caption_ocr_time_limit_ms(), 60000);
        ~Limit() { caption_ocr_time_limit_ms() = saved; }
    } limit;
    QTemporaryDir dir;
    const auto doc = eklo::recognition::PdfDocument::open_file(
        write_caption_pdf(dir.filePath("image.pdf"), QStringLiteral("Диа. 12"), true));
    const auto page = doc.page(0);
    const MuPdfCaptionPage captions(page);
    // With no text lines on the page, the label below can come only from the rendered picture.
    EXPECT_TRUE(captions.lines().isEmpty()) << "the caption is no text";
    // The second frame has an empty box and gets no label, hence the single result.
    const auto labels = caption_labels(captions, {frame(1, 100, 100, 300, 300), Frame{2, {}}}, dp::defaults());
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first, (dp::CaptionKey{"diagram", "12"}));
    EXPECT_EQ(labels[0].second, 1);

    // Without the Russian model the caption stays unread and nothing fails.
    qputenv("EKLO_TESSDATA", dir.path().toUtf8());
    // The temporary folder holds just the PDF, so no model is found there and the result is an
    // empty list, not an exception.
    EXPECT_TRUE(caption_labels(captions, {frame(1, 100, 100, 300, 300)}, dp::defaults()).isEmpty());
    qunsetenv("EKLO_TESSDATA");
}
