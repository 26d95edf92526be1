#pragma once
// PDF pages over MuPDF: open a document (file or bytes), render a page as a BGR image at a scale,
// and read what the page draws: paths (segments, curves, fill and stroke colours) and text
// characters with their fonts, in points with the origin at the page's top left.
#include <opencv2/core.hpp>

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace eklo::recognition {

struct PagePath {
    bool stroked = false;
    bool filled = false;
    std::vector<std::vector<QPointF>> subpaths; // points (curves flattened to their end points)
    bool has_curves = false;
    bool closed = false;
    QRectF bounds;
    double fill_grey = 1; // 0 black .. 1 white
    double stroke_grey = 0;
    double line_width = 0;
};

struct PageChar {
    char32_t code = 0;
    QRectF box;
    QString font;
    double size = 0;
    // False for a glyph of a font that maps its codes to no text (a Type 3 font without ToUnicode
    // whose glyphs bear generic names): `code` is then only the glyph's number in the font.
    bool text_mapped = true;
};

struct PageLine {
    std::vector<PageChar> chars;
    QRectF box;
    QString text() const;
};

struct PageContent {
    std::vector<PagePath> paths;
    std::vector<PageLine> lines; // text lines in reading order
};

class PdfPage {
public:
    QSizeF size() const; // points
    int index() const { return index_; }
    // BGR 8-bit image of the page at `scale` pixels per point. RuntimeError on a MuPDF failure.
    cv::Mat render_bgr(double scale) const;
    // Read once and kept.
    const PageContent &content() const;

    struct State;

private:
    friend class PdfDocument;
    PdfPage(std::shared_ptr<State> state, int index);
    std::shared_ptr<State> state_;
    int index_ = 0;
    struct Cache;
    std::shared_ptr<Cache> cache_;
};

// Not thread-safe: one document per thread.
class PdfDocument {
public:
    // ValueError "Cannot open PDF: {reason}" for a file or bytes MuPDF cannot open, and
    // "Cannot open PDF: password is missing or incorrect" for an encrypted one that `password`
    // does not open.
    static PdfDocument open_file(const QString &path, const QString &password = {});
    static PdfDocument open_bytes(const QByteArray &bytes, const QString &password = {});
    int page_count() const;
    // IndexError for an index outside the document.
    PdfPage page(int index) const;

private:
    explicit PdfDocument(std::shared_ptr<PdfPage::State> state) : state_(std::move(state)) {}
    std::shared_ptr<PdfPage::State> state_;
};

} // namespace eklo::recognition
