#pragma once
// Photos of a book's pages: a picture token of the page text names an area of the printed page,
// and the photo is that area cut out of the book's PDF when it is shown. PageImages is the open PDF
// of one book with its cuts; PhotoWindow shows one photo in a window of its own.
#include "eklo_book/markup/page_tokens.h"

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QLabel;
class QWidget;

namespace eklo::book {
class MuPdfDocument;
}

namespace eklo::reader {

using book::markup::PictureToken;

// "@IMAGE:" x0 "," y0 "," x1 "," y1 ":" caption "@": decimal numbers, a caption without "@".
// Captures 1 to 4 are the numbers, 5 the caption.
extern const QRegularExpression IMAGE_TOKEN;

// The rectangle and the trimmed caption of a token match.
PictureToken parse(const QRegularExpressionMatch &match);

// A rectangle that can be cut out of a page of that size: neither inverted nor flat, and on the
// page (to half a point).
bool is_photo_rect(const PictureToken &rect, const QSizeF &page_size);

// The most pixels one cut may have.
inline constexpr qint64 MAX_PHOTO_PIXELS = 16'000'000;

class PageImages {
public:
    explicit PageImages(QString path, std::optional<QString> password = std::nullopt);
    ~PageImages();
    PageImages(const PageImages &) = delete;
    PageImages &operator=(const PageImages &) = delete;

    // The area of the 1-based page as PNG bytes, width pixels wide; nothing for a page outside the
    // PDF, a rectangle that is not a photo's, or a PDF that cannot be opened or rendered.
    std::optional<QByteArray> png(int page, const PictureToken &rect, int width);
    // The same photo as an image for the widget; a null pixmap for nothing.
    QPixmap photo(QWidget *master, int page, const PictureToken &rect, int width);
    // Closes the document and empties the cache; the next photo opens it again.
    void close();

    const QString path;
    const std::optional<QString> password;

    // What the cache holds and how many cuts were rendered (for tests and benchmarks).
    int cached() const;
    int renders() const;

private:
    // Under the lock.
    book::MuPdfDocument &document();

    struct Key {
        int page;
        double x0, y0, x1, y1;
        int width;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &key, size_t seed);

    mutable std::mutex mutex_;
    std::unique_ptr<book::MuPdfDocument> doc_;
    QHash<Key, QByteArray> cache_;
    int renders_ = 0;
};

// The photo window's size for a rectangle on a screen: the photo's area, and the window (60 pixels
// higher with a caption).
struct PhotoWindowSize {
    int width = 0;
    int height = 0;
    int window_height = 0;
};
PhotoWindowSize photo_window_size(const QSize &screen, const PictureToken &rect, bool with_caption);

} // namespace eklo::reader
