#pragma once
// The structured text of a PDF page as MuPDF groups it: text blocks, their lines and the spans of
// a line (runs of one font, size and flags). Span flags: 2 italic, 4 serif, 8 monospaced, 16 bold.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

namespace eklo::book::editor {

struct PdfTextChar {
    char32_t code = 0;
    QRectF bbox;
};

struct PdfTextSpan {
    QString text;
    QString font;
    double size = 0;
    int flags = 0;
    QRectF bbox;              // the union of its characters' boxes
    QList<PdfTextChar> chars; // each character with its own box
};

struct PdfTextLine {
    QRectF bbox;
    QList<PdfTextSpan> spans;
};

struct PdfTextBlock {
    QRectF bbox;
    QList<PdfTextLine> lines;
};

struct PdfPageDict {
    double width = 0;
    double height = 0;
    QList<PdfTextBlock> blocks; // text blocks only
};

struct PdfDrawing {
    QRectF rect;
    bool filled = false;
};

class PdfDictReader {
public:
    // RuntimeError "Cannot open PDF: ..." for a file MuPDF cannot open, "Could not open PDF: a
    // password is required." when the password (tried when the file asks for one) does not open it.
    explicit PdfDictReader(const QString &path, const QString &password = QString());
    ~PdfDictReader();
    PdfDictReader(const PdfDictReader &) = delete;
    PdfDictReader &operator=(const PdfDictReader &) = delete;

    int page_count() const;
    // RuntimeError for a page MuPDF cannot read.
    PdfPageDict page(int index) const;
    // The page's plain text as MuPDF reads it, a raised note mark set against the note's first word
    // kept apart from it by a space; RuntimeError for a page it cannot read.
    QString plain_text(int index) const;
    // The page at `scale` pixels per point, white behind it (RGB32); a null image on failure.
    QImage render(int index, double scale, const QRectF &clip = QRectF()) const;
    // Boxes of the embedded pictures, in points.
    QList<QRectF> pictures(int index) const;
    // The vector paths the page draws, in drawing order: bounds in points and whether the path is
    // filled (a stroked path is not). Empty when the page cannot be read.
    QList<PdfDrawing> drawings(int index) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace eklo::book::editor
