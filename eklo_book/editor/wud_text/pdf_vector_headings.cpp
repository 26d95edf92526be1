/*
 * Finds short headings drawn as filled shapes and turns them into heading lines by rendering and
 * recognising them. Geometry comes first: small filled drawings clear of text and diagrams are
 * joined into rows, and each surviving row is rendered, padded with white and passed to Tesseract.
 * Text that passes the acceptance test becomes a line record and other text is dropped, whereas a
 * failed render or recognition throws and loses the headings already read.
 */
#include "eklo_book/editor/wud_text/pdf_vector_headings.h"

#include "eklo_core/errors.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::book::editor::wud_text {

namespace {

// Sizes are in page points except BORDER_PX, which counts pixels of the rendered image.
// MAX_PIECE_SHARE is a fraction of the page width: on a page 600 wide a piece may be up to 480
// wide. MAX_HEIGHT limits both a single piece and the joined row.
constexpr double MIN_PIECE_HEIGHT = 3, MAX_HEIGHT = 25, MIN_PIECE_WIDTH = 0.3, MAX_PIECE_SHARE = 0.8;
constexpr double ROW_TOLERANCE = 5, MIN_REGION_WIDTH = 20;
constexpr double GROW = 2, RENDER_SCALE = 4;
constexpr int BORDER_PX = 16;
constexpr float MIN_CONFIDENCE = 35;

// QRectF::intersects needs a shared area, so a rectangle that only touches the edge of a blocked
// one is kept.
bool hits_any(const QRectF &r, const QList<QRectF> &blocked) {
    return std::any_of(blocked.cbegin(), blocked.cend(), [&](const QRectF &b) { return r.intersects(b); });
}

QImage with_border(const QImage &image, int border) {
    QImage out(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(border, border, image);
    return out;
}

} // namespace

QList<QRectF> vector_heading_regions(const ExtractionPage &page, const QList<QRectF> &diagram_boxes) {
    const QList<PdfDrawing> drawings = page.drawings();
    if (drawings.isEmpty()) return {};
    QList<QRectF> blocked = diagram_boxes;
    // Without a text dictionary only the diagram boxes block anything.
    if (const std::optional<PdfPageDict> dict = page.dict())
        for (const PdfTextBlock &block : dict->blocks)
            for (const PdfTextLine &line : block.lines) blocked << line.bbox;
    const QSizeF size = page.size();
    QList<QRectF> pieces;
    for (const PdfDrawing &d : drawings) {
        const QRectF &r = d.rect;
        // NaN bounds fail every comparison and so every test below.
        if (!d.filled || !(r.left() >= 0 && r.top() >= 0 && r.right() <= size.width() && r.bottom() <= size.height()))
            continue;
        if (!(r.height() >= MIN_PIECE_HEIGHT && r.height() <= MAX_HEIGHT)) continue;
        if (!(r.width() >= MIN_PIECE_WIDTH && r.width() <= MAX_PIECE_SHARE * size.width())) continue;
        if (hits_any(r, blocked)) continue;
        pieces << r;
    }
    // The grouping below looks only at the latest row, so the pieces must arrive from top to
    // bottom.
    std::stable_sort(pieces.begin(), pieces.end(), [](const QRectF &a, const QRectF &b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    QList<QRectF> regions;
    double row_top = 0;
    for (const QRectF &piece : pieces) {
        // The distance is taken from the first piece of the row, so a row cannot drift: tops 100,
        // 104 and 108 give a row of two and a new row at 108.
        if (regions.isEmpty() || std::abs(piece.top() - row_top) > ROW_TOLERANCE) {
            regions << piece;
            row_top = piece.top();
        } else {
            regions.last() = regions.last().united(piece);
        }
    }
    QList<QRectF> out;
    for (const QRectF &region : regions) {
        // The tests are repeated on the union, because pieces that are clear one by one can span a
        // text line or a frame between them.
        if (region.width() < MIN_REGION_WIDTH || region.height() > MAX_HEIGHT || hits_any(region, blocked)) continue;
        out << region;
        if (out.size() == MAX_HEADING_REGIONS) break;
    }
    return out;
}

int &vector_heading_time_limit_ms() {
    // Callers get a reference to the one shared value, so a change holds for later recognitions
    // until it is set back.
    static int limit = 15000;
    return limit;
}

std::optional<QString> accepted_heading(const QList<caption_ocr::OcrWord> &words) {
    QStringList texts;
    for (const caption_ocr::OcrWord &w : words) {
        const QString t = w.text.trimmed();
        if (t.isEmpty()) continue;
        // One doubtful word rejects the whole line; blank words are skipped before their
        // confidence counts.
        if (w.confidence < MIN_CONFIDENCE) return std::nullopt;
        texts << t;
    }
    if (texts.isEmpty()) return std::nullopt;
    const QString text = texts.join(u' ');
    if (text.size() > 100) return std::nullopt;
    if (std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }) < 3) return std::nullopt;
    // The Unicode option is what lets \w match Cyrillic letters; without it Russian headings would
    // be refused.
    static const QRegularExpression allowed(QStringLiteral("^[\\w\\s().,\\x{2013}\\x{2014}-]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!allowed.match(text).hasMatch()) return std::nullopt;
    return text;
}

QList<PdfReadingLine> recover_vector_headings(const ExtractionPage &page, const QList<QRectF> &diagram_boxes) {
    const QList<QRectF> regions = vector_heading_regions(page, diagram_boxes);
    if (regions.isEmpty()) return {};
    if (caption_ocr::tesseract_data_folder().isEmpty()) return {};
    const QRectF bounds(QPointF(0, 0), page.size());
    QList<PdfReadingLine> lines;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QRectF &region = regions[i];
        const QRectF clip = region.adjusted(-GROW, -GROW, GROW, GROW).intersected(bounds);
        const QImage rendered = page.render(RENDER_SCALE, clip);
        if (rendered.isNull()) throw core::RuntimeError(QStringLiteral("Could not render an outlined heading"));
        const auto words = caption_ocr::recognise_line(
            with_border(rendered.convertToFormat(QImage::Format_RGB32), BORDER_PX), QStringLiteral("rus+eng"), 7,
            vector_heading_time_limit_ms());
        if (!words) throw core::RuntimeError(QStringLiteral("Tesseract could not read an outlined heading"));
        const std::optional<QString> text = accepted_heading(*words);
        if (!text) continue;
        // The record keeps the ungrown region. Its block number is unique within the result, -1000
        // for region 0 and -1001 for region 1, and a rejected region leaves a gap.
        lines << PdfReadingLine{region.left(), region.top(),   QStringLiteral("### ") + *text,
                                *text,         int(-1000 - i), region.right()};
    }
    return lines;
}

} // namespace eklo::book::editor::wud_text
