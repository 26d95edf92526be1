#pragma once
// The structured text of a PDF page as MuPDF groups it: text blocks, their lines and the spans of
// a line (runs of one font, size and flags). Span flags: 2 italic, 4 serif, 8 monospaced, 16 bold.
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

namespace eklo::book::editor {

struct PdfTextSpan {
    QString text;
    QString font;
    double size = 0;
    int flags = 0;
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

class PdfDictReader {
public:
    // RuntimeError "Cannot open PDF: ..." for a file MuPDF cannot open.
    explicit PdfDictReader(const QString &path);
    ~PdfDictReader();
    PdfDictReader(const PdfDictReader &) = delete;
    PdfDictReader &operator=(const PdfDictReader &) = delete;

    int page_count() const;
    // RuntimeError for a page MuPDF cannot read.
    PdfPageDict page(int index) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace eklo::book::editor
