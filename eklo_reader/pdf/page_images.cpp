/*
 * Cuts photos out of one book's PDF and keeps them as PNG bytes. png() does the work under a
 * mutex: it looks in the cache, opens the document when first needed, checks the page and
 * rectangle, renders, encodes and stores the result. photo() turns those bytes into a pixmap, and
 * close() drops the document and the cuts together. The document, the cache and the render counter
 * share the one mutex.
 */
#include "eklo_reader/pdf/page_images.h"

#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.photos");
    return logger;
}

constexpr int MAX_CACHED = 64;

} // namespace

// The numbers take no sign or exponent, so a token with "-5" does not match at all.
// "@IMAGE:110,250,310,390:A mill@" gives the four numbers and "A mill"; the caption may be empty.
const QRegularExpression IMAGE_TOKEN(
    QStringLiteral("@IMAGE:(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?):([^@]*)@"));

PictureToken parse(const QRegularExpressionMatch &match) {
    PictureToken p;
    p.x0 = match.captured(1).toDouble();
    p.y0 = match.captured(2).toDouble();
    p.x1 = match.captured(3).toDouble();
    p.y1 = match.captured(4).toDouble();
    p.caption = match.captured(5).trimmed();
    return p;
}

bool is_photo_rect(const PictureToken &r, const QSizeF &page) {
    constexpr double slack = 0.5;
    return r.x1 > r.x0 && r.y1 > r.y0 && r.x0 >= -slack && r.y0 >= -slack && r.x1 <= page.width() + slack &&
           r.y1 <= page.height() + slack;
}

// Covers the same fields as the key's equality. A field added to one belongs in the other, or cuts
// that differ would be mixed up or equal ones missed.
size_t qHash(const PageImages::Key &key, size_t seed) {
    return qHashMulti(seed, key.page, key.x0, key.y0, key.x1, key.y1, key.width);
}

PageImages::PageImages(QString path_, std::optional<QString> password_)
    : path(std::move(path_)), password(std::move(password_)) {}

PageImages::~PageImages() = default;

// The caller holds mutex_, and the reference is good only until close() resets doc_.
book::MuPdfDocument &PageImages::document() {
    if (!doc_) {
        auto doc = book::MuPdfDocument::open(path);
        // Only the book's own password: photos never ask or try others.
        if (doc->needs_password() && !(password && !password->isEmpty() && doc->authenticate(*password)))
            throw core::RuntimeError(QStringLiteral("the PDF needs a password it was not given"));
        // Stored only after the password was accepted, so a failed attempt leaves doc_ empty and
        // the next call tries again.
        doc_ = std::move(doc);
    }
    return *doc_;
}

std::optional<QByteArray> PageImages::png(int page, const PictureToken &rect, int width) {
    std::lock_guard lock(mutex_);
    const Key key{page, rect.x0, rect.y0, rect.x1, rect.y1, width};
    // Looked up before the document is touched, so a cached cut needs no open PDF. Failures are
    // not cached.
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    try {
        book::MuPdfDocument &doc = document();
        if (page < 1 || page > doc.page_count()) return std::nullopt;
        if (!is_photo_rect(rect, doc.page_size(page - 1))) {
            log().warning(
                QStringLiteral("Photo of page %1 unavailable: the rectangle is inverted, flat or off the page")
                    .arg(page));
            return std::nullopt;
        }
        const QRectF clip(QPointF(rect.x0, rect.y0), QPointF(rect.x1, rect.y1));
        // For x from 100 to 320 and a width of 440 the zoom is 440 / 220 = 2. The lower bounds
        // keep the divisor at one point or more and the zoom above zero even for a width of 0.
        const double zoom = std::max(0.1, width / std::max(1.0, clip.width()));
        // Counted in doubles and before rendering, so a huge request neither overflows an int nor
        // allocates its image. The 220 by 148 point photo at zoom 2 counts 440 * 296 = 130240
        // pixels.
        if (double(clip.width()) * zoom * clip.height() * zoom > double(MAX_PHOTO_PIXELS)) {
            log().warning(QStringLiteral("Photo of page %1 unavailable: %2 pixels wide it would be too large")
                              .arg(page)
                              .arg(width));
            return std::nullopt;
        }
        const QImage image = doc.render_clip(page - 1, clip, zoom);
        ++renders_;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) throw core::RuntimeError(QStringLiteral("the cut could not be encoded"));
        // The cache keeps no order of use, so it is emptied whole instead of dropping the oldest
        // cut.
        if (cache_.size() > MAX_CACHED) cache_.clear();
        cache_.insert(key, bytes);
        return bytes;
    } catch (const core::Error &e) {
        log().warning(QStringLiteral("Photo of page %1 unavailable: %2").arg(page).arg(e.message()));
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Photo of page %1 unavailable: %2").arg(page).arg(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

// The lock is already released when the bytes are decoded. A QPixmap belongs to the GUI thread,
// while png() returns plain bytes.
QPixmap PageImages::photo(QWidget *, int page, const PictureToken &rect, int width) {
    const auto bytes = png(page, rect, width);
    QPixmap pixmap;
    if (bytes) pixmap.loadFromData(*bytes, "PNG");
    return pixmap;
}

// Waits for a cut in progress, since png() holds the mutex throughout. The render counter keeps
// its value.
void PageImages::close() {
    std::lock_guard lock(mutex_);
    doc_.reset();
    cache_.clear();
}

int PageImages::cached() const {
    std::lock_guard lock(mutex_);
    return int(cache_.size());
}

int PageImages::renders() const {
    std::lock_guard lock(mutex_);
    return renders_;
}

PhotoWindowSize photo_window_size(const QSize &screen, const PictureToken &r, bool with_caption) {
    const double aspect = (r.y1 - r.y0) / std::max(1.0, r.x1 - r.x0);
    PhotoWindowSize size;
    size.width = std::min(int(screen.width() * 0.6), int((r.x1 - r.x0) * 2.5));
    size.height = std::min(int(screen.height() * 0.75), int(size.width * aspect));
    // When the screen's height is the tighter bound, the width follows it to keep the proportions.
    // On a 1920 by 1080 screen a 200 by 400 point photo starts 500 wide, is held to 810 high, and
    // so becomes 405 wide. The test of aspect prevents a division by zero.
    if (size.height < size.width * aspect && aspect > 0) size.width = int(size.height / aspect);
    size.window_height = size.height + (with_caption ? 60 : 0);
    return size;
}

} // namespace eklo::reader
