#pragma once
// What the reader's PDF viewer does without a window: the password candidates of a book PDF, the
// opening of the document with them (MuPDF, or QtPdf when MuPDF cannot be loaded), the zoom steps
// and the page bound, and a render that stays within the pixel limits.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <QImage>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::reader {

// The fallback passwords when the configuration has none: the deployment's book password (when
// one is configured), then two of the makers' older books.
QStringList default_fallback_passwords();
// The configured list ("pdf_viewer.fallback_passwords"), or the default one when it is not a list.
QStringList fallback_passwords(const QJsonValue &configured);
// The book's password, then the fallbacks in order; empty and repeated entries left out.
QStringList password_candidates(const std::optional<QString> &book_password, const QStringList &fallbacks);

struct OpenedPdf {
    std::unique_ptr<book::PdfDocument> doc;
    std::optional<QString> password; // the one the document accepted
};

// Opens the file with the candidates, then (once) with the answer of ask. RuntimeError with the
// text of the error box: "Failed to open PDF: password is missing or incorrect." or
// "Failed to open PDF:\n<error>". Passwords never appear in the errors or the log.
OpenedPdf open_reader_pdf(const QString &path, book::PdfBackend backend, const QStringList &candidates,
                          const std::function<std::optional<QString>()> &ask);

// The backend the viewer uses, or the reasons none can be loaded ("MuPDF: ...; QtPdf: ...").
std::optional<book::PdfBackend> choose_pdf_backend(QString *reasons = nullptr);

inline constexpr double MAX_ZOOM = 4.0;
inline constexpr double MIN_ZOOM = 0.2;
double zoom_in(double scale);
double zoom_out(double scale);
// The 0-based page shown for a 1-based request: first held to the book's readable pages (0: no
// bound), then to the document.
int page_index_for(int page_num, int readable_pages, int total_pages);

struct RenderedPage {
    QImage image;
    double scale = 1.0; // the scale actually used: lower than asked when the page was too big
};
// The page at scale pixels per point, lowered as far as the pixel limits need.
RenderedPage render_within_limits(const book::PdfDocument &doc, int index, double scale);

} // namespace eklo::reader
