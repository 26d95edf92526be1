#pragma once
// PDFs for the viewer's tests, written by hand: pages of given sizes carrying words in Helvetica at
// given places, optionally rotated or with a media box away from the origin; and the words of an
// output read back with poppler's pdftotext, with their places.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace eklo::book::pdf_viewer::testing {

struct Word {
    QString text;
    QPointF at; // baseline start, points from the page's top-left corner (unrotated page)
};

struct TextPage {
    QSizeF size;
    QList<Word> words;
    int rotate;
    QPointF origin; // the media box's lower-left corner
    bool frame;     // a thin stroked frame 2 points inside the page's edges
    TextPage(QSizeF size_ = QSizeF(200, 300), QList<Word> words_ = {}, int rotate_ = 0, QPointF origin_ = {},
             bool frame_ = true)
        : size(size_), words(std::move(words_)), rotate(rotate_), origin(origin_), frame(frame_) {}
};

QByteArray make_text_pdf(const QList<TextPage> &pages);
void write_text_pdf(const QString &path, const QList<TextPage> &pages);
// `count` pages of one size, page i (1-based) carrying the word "P<i>".
void write_numbered_pdf(const QString &path, int count, const QSizeF &size = QSizeF(200, 300));
// Pages of two-page spreads (width 2 x 200): page i carries "L<i>" in its left half and "R<i>" in
// its right half.
void write_spread_pdf(const QString &path, int count);

struct FoundWord {
    QString text;
    QRectF box; // points from the page's top-left corner, as pdftotext reports it
};
// Every page's words in order (pdftotext -bbox).
QList<QList<FoundWord>> read_words(const QString &path, const QString &password = QString());
// Every page's words as texts joined by spaces.
QStringList page_texts(const QString &path, const QString &password = QString());
// Every page's size as pdfinfo reports it (points, rotation applied).
QList<QSizeF> page_sizes(const QString &path, const QString &password = QString());

} // namespace eklo::book::pdf_viewer::testing
