/*
 * Opens a PDF through Qt's QPdfDocument and gives its page count, page sizes and pictures of its
 * pages. Opening either yields a loaded document or throws, so the other methods work on one that
 * has loaded. Rendering takes the page size in points from the size method, which also checks the
 * index, and turns scale into pixels.
 */
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

namespace eklo::book {

namespace {

// Unknown, like a value outside the list, leaves the switch and gets the general text with the
// path.
QString qtpdf_error_text(QPdfDocument::Error error, const QString &path) {
    switch (error) {
    case QPdfDocument::Error::None: return {};
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("File not found: ") + path;
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("Invalid PDF file: ") + path;
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("Incorrect password");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("Unsupported security scheme");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("Data not yet available");
    case QPdfDocument::Error::Unknown: break;
    }
    return QStringLiteral("Failed to load document: ") + path;
}

} // namespace

struct QtPdfDocument::Impl {
    QPdfDocument doc;
};

QtPdfDocument::QtPdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete: unique_ptr needs the full type to delete it.
QtPdfDocument::~QtPdfDocument() = default;

std::unique_ptr<QtPdfDocument> QtPdfDocument::open(const QString &path, const QString &password) {
    auto impl = std::make_unique<Impl>();
    // The password has to be set before load, which decides with it whether an encrypted file
    // opens.
    if (!password.isEmpty()) impl->doc.setPassword(password);
    // QtPdf reports a missing file as a damaged one; name it plainly.
    const QPdfDocument::Error error = QFileInfo::exists(path) ? impl->doc.load(path)
                                                              : QPdfDocument::Error::FileNotFound;
    if (error != QPdfDocument::Error::None) throw core::RuntimeError(qtpdf_error_text(error, path));
    return std::unique_ptr<QtPdfDocument>(new QtPdfDocument(std::move(impl)));
}

int QtPdfDocument::page_count() const { return impl_->doc.pageCount(); }

QSizeF QtPdfDocument::page_size(int index) const {
    // Indexes count from 0 and the message from 1: index 2 of a two-page document gives "Page 3
    // does not exist".
    if (index < 0 || index >= impl_->doc.pageCount())
        throw core::RuntimeError(QStringLiteral("Page %1 does not exist").arg(index + 1));
    return impl_->doc.pagePointSize(index);
}

QImage QtPdfDocument::render(int index, double scale) const {
    const QSizeF size = page_size(index);
    // Rounded to whole pixels, at least one each way, so a thin page at a small scale still has a
    // picture: 595 x 842 at 0.2 gives 119 x 168.
    const QSize pixels(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    const QImage page = impl_->doc.render(index, pixels);
    QImage image(pixels, QImage::Format_RGB888);
    // A missing page picture and a failed allocation are reported alike, as the exception on which
    // render_shrinking tries a smaller scale.
    if (page.isNull() || image.isNull()) throw RenderOutOfMemory{};
    // QtPdf leaves the paper transparent; MuPDF's pictures are on white.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    painter.end();
    return image;
}

} // namespace eklo::book
