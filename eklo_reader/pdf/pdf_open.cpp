/*
 * Opens a book PDF with a list of passwords and renders its pages at a bounded scale, without any
 * widgets. The password functions build an ordered list, which open_reader_pdf() tries on the
 * chosen backend before it turns to the ask callback. The document comes back together with the
 * password that opened it, if one was used. Failures to open or render are thrown as RuntimeError,
 * so callers have to catch.
 */
#include "eklo_reader/pdf/pdf_open.h"

#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.pdf");
    return logger;
}

// Also serves as a marker: open_reader_pdf() compares a caught error's text with it.
const QString WRONG_PASSWORD = QStringLiteral("Failed to open PDF: password is missing or incorrect.");

} // namespace

QStringList default_fallback_passwords() {
    QStringList out;
    if (const QString deployed = book::BOOK_PASSWORD(); !deployed.isEmpty()) out << deployed;
    out << QStringLiteral("qTz7ybo-3") << QStringLiteral("=qR~ze|Hn");
    return out;
}

// An empty array is still a list and means no fallbacks at all; a missing value or one of another
// type brings the defaults. Entries that are not strings are skipped.
QStringList fallback_passwords(const QJsonValue &configured) {
    if (!configured.isArray()) return default_fallback_passwords();
    QStringList out;
    for (const QJsonValue &v : configured.toArray())
        if (v.isString()) out << v.toString();
    return out;
}

// The order is the order of the attempts, so the book's own password goes first. Password "a" with
// fallbacks "", "b", "a", "b" gives "a", "b".
QStringList password_candidates(const std::optional<QString> &book_password, const QStringList &fallbacks) {
    QStringList out;
    if (book_password && !book_password->isEmpty()) out << *book_password;
    for (const QString &p : fallbacks)
        if (!p.isEmpty() && !out.contains(p)) out << p;
    return out;
}

// MuPDF is preferred when both load. The reasons are written only when neither does, and can be an
// empty string if the libraries gave no error text.
std::optional<book::PdfBackend> choose_pdf_backend(QString *reasons) {
    const book::PdfLibraries &libraries = book::pdf_libraries();
    if (libraries.mupdf) return book::PdfBackend::MuPDF;
    if (libraries.qtpdf) return book::PdfBackend::QtPdf;
    if (reasons) {
        QStringList why;
        if (!libraries.mupdf_error.isEmpty()) why << QStringLiteral("MuPDF: ") + libraries.mupdf_error;
        if (!libraries.qtpdf_error.isEmpty()) why << QStringLiteral("QtPdf: ") + libraries.qtpdf_error;
        *reasons = why.join(QStringLiteral("; "));
    }
    return std::nullopt;
}

OpenedPdf open_reader_pdf(const QString &path, book::PdfBackend backend, const QStringList &candidates,
                          const std::function<std::optional<QString>()> &ask) {
    // A missing callback, a cancelled question and an empty answer all count as no password, so
    // none of them leads to another attempt.
    const auto typed = [&]() -> std::optional<QString> {
        if (!ask) return std::nullopt;
        auto answer = ask();
        if (answer && answer->isEmpty()) return std::nullopt;
        return answer;
    };
    OpenedPdf out;
    try {
        if (backend == book::PdfBackend::MuPDF) {
            auto doc = book::MuPdfDocument::open(path);
            // A document that needs no password skips the candidates, and out.password stays
            // empty.
            if (doc->needs_password()) {
                for (const QString &candidate : candidates) {
                    if (doc->authenticate(candidate)) {
                        out.password = candidate;
                        break;
                    }
                }
                if (!out.password) {
                    const auto answer = typed();
                    if (answer && doc->authenticate(*answer)) out.password = answer;
                }
                if (!out.password) throw core::RuntimeError(WRONG_PASSWORD);
            }
            out.doc = std::move(doc);
        } else {
            QString last_error;
            // QtPdf takes the password while opening, so each attempt opens the file anew. The
            // exception of a failed attempt is kept as text, and a later failure overwrites it.
            const auto attempt = [&](const QString &password) -> bool {
                try {
                    out.doc = book::QtPdfDocument::open(path, password);
                    return true;
                } catch (const std::exception &e) {
                    last_error = QString::fromUtf8(e.what());
                    return false;
                }
            };
            for (const QString &candidate : candidates) {
                if (attempt(candidate)) {
                    out.password = candidate;
                    break;
                }
            }
            // The empty password is tried after the candidates and before the user is asked. When
            // it works, out.password stays unset.
            if (!out.doc && !attempt(QString())) {
                const auto answer = typed();
                if (answer && attempt(*answer)) out.password = answer;
            }
            if (!out.doc) {
                log().warning(QStringLiteral("Could not open PDFium document: %1").arg(last_error));
                throw core::RuntimeError(WRONG_PASSWORD);
            }
        }
    } catch (const core::RuntimeError &e) {
        // The password error passes through unchanged; wrapping it would put a second "Failed to
        // open PDF" in front.
        if (QString::fromUtf8(e.what()) == WRONG_PASSWORD) throw;
        throw core::RuntimeError(QStringLiteral("Failed to open PDF:\n") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        throw core::RuntimeError(QStringLiteral("Failed to open PDF:\n") + QString::fromUtf8(e.what()));
    }
    // Stands after the try block because its text already has the prefix that the handlers add.
    if (out.doc->page_count() <= 0)
        throw core::RuntimeError(QStringLiteral("Failed to open PDF:\nThe document has no pages."));
    log().info(QStringLiteral("Opened PDF: %1, pages: %2").arg(path).arg(out.doc->page_count()));
    return out;
}

// Each step is bounded in its own direction: 3.5 * 1.2 = 4.2 is held to 4.0, and 0.22 / 1.2 is
// held to 0.2.
double zoom_in(double scale) { return std::min(scale * 1.2, MAX_ZOOM); }
double zoom_out(double scale) { return std::max(scale / 1.2, MIN_ZOOM); }

// Page 12 with 10 readable pages of 300 gives index 9; with 0 readable pages it gives 11. The
// inner max keeps the upper bound at 0 for an empty document, since std::clamp needs its bounds in
// order.
int page_index_for(int page_num, int readable_pages, int total_pages) {
    if (readable_pages > 0) page_num = std::clamp(page_num, 1, readable_pages);
    return std::clamp(page_num - 1, 0, std::max(0, total_pages - 1));
}

// The scale is first lowered from the page's size alone, then render_shrinking() calls the render
// with the scale it chooses. The scale that worked is returned with the image, because the caller
// needs it to place PDF points on the picture.
RenderedPage render_within_limits(const book::PdfDocument &doc, int index, double scale) {
    const QSizeF size = doc.page_size(index);
    const double safe = book::whole_pixel_safe_scale(size.width(), size.height(), scale);
    const auto result = book::render_shrinking(safe, [&](double s) { return doc.render(index, s); });
    if (!result) throw core::RuntimeError(QStringLiteral("Out of memory rendering page %1").arg(index + 1));
    RenderedPage page;
    page.image = result->image;
    page.scale = result->scale;
    return page;
}

} // namespace eklo::reader
