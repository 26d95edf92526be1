#pragma once
// Captions printed beneath diagram frames. Literal captions (free wording from the PDF text
// layer) are tied to the frame above them and linked at their first free mention in the page
// text; raster captions (numbered captions printed as an image) are read with Tesseract for the
// frames the text layer left without one. OCR never fails a caller: without Tesseract or its
// Russian model, or on a time-out, a frame simply stays unread (logged).
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace eklo::recognition {
class PdfPage;
}

namespace eklo::book::editor::caption_ocr {

// One frame of a page: its position and box (x0, y0, x1, y1; any may be missing).
struct Frame {
    int position = 0;
    std::array<std::optional<double>, 4> box{};
    std::optional<qint64> link_id;
    std::optional<QRectF> rect() const;
};

struct PageTextLine {
    QString text;
    QRectF box;
};

// What the caption readers need of a PDF page.
class CaptionPage {
public:
    virtual ~CaptionPage() = default;
    virtual QList<PageTextLine> lines() const = 0;
    virtual QSizeF size() const = 0;
    // The clip rendered at `scale` pixels per point on white; a null image when the page cannot
    // be rendered.
    virtual QImage render_clip(const QRectF &clip, double scale) const = 0;
};

// A page of the recognition package's MuPDF documents.
class MuPdfCaptionPage : public CaptionPage {
public:
    explicit MuPdfCaptionPage(const recognition::PdfPage &page);
    ~MuPdfCaptionPage() override;
    QList<PageTextLine> lines() const override;
    QSizeF size() const override;
    QImage render_clip(const QRectF &clip, double scale) const override;

private:
    const recognition::PdfPage &page_;
    mutable QMap<int, QImage> rendered_; // whole page per scale (x1000)
};

std::optional<QString> caption_title(const QString &text);

struct LiteralCaption {
    QString title;
    int position = 0;
    QRectF line_box;
};
// Titles accepted for exactly one frame, in the order of the page's lines.
QList<LiteralCaption> physical_captions(const CaptionPage &page, const QList<Frame> &frames);

// (new text, links made). Captions: title -> frame position, in the map's order.
std::pair<QString, int> link_literal_captions(const QString &text, const QList<std::pair<QString, int>> &captions,
                                              bool dictionary = false);

// The Tesseract language-data folder holding "rus.traineddata": EKLO_TESSDATA alone when set,
// else TESSDATA_PREFIX or the Debian folders; empty when none does.
QString tesseract_data_folder();

// (caption identity, frame position) in frame order for the frames given.
QList<std::pair<diagram_profiles::CaptionKey, int>> caption_labels(const CaptionPage &page, const QList<Frame> &frames,
                                                                   const QJsonObject &scope);

// One recognition call (exposed for the tests): words with confidences, or nullopt on a failure
// or time-out.
struct OcrWord {
    QString text;
    float confidence = 0;
};
std::optional<QList<OcrWord>> recognise_line(const QImage &image, const QString &languages, int psm,
                                             int timeout_ms = 3000, const QString &whitelist = {});
// The limit of each recognition call of caption_labels, 3000 ms. Tests that check what is read,
// rather than the limit, raise it so that a loaded machine does not turn a reading into a time-out.
int &caption_ocr_time_limit_ms();

} // namespace eklo::book::editor::caption_ocr
