#pragma once
// A book PDF opened by one of the two PDF libraries: MuPDF (the primary one) or QtPdf (the
// fallback renderer, used only when MuPDF is not available). Both render pages to QImage at a
// scale (1.0: one PDF point per pixel) and give page sizes in points.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace eklo::book {

enum class PdfBackend { MuPDF, QtPdf };
QString pdf_backend_name(PdfBackend backend);

class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    virtual PdfBackend backend() const = 0;
    virtual int page_count() const = 0;
    // RuntimeError for a page that cannot be read.
    virtual QSizeF page_size(int index) const = 0;
    // RenderOutOfMemory when the image cannot be allocated; RuntimeError otherwise.
    virtual QImage render(int index, double scale) const = 0;
};

// Which libraries this program may use, with the reason one cannot be used. Both are linked into
// the suite; tests switch MuPDF off to reach the fallback renderer.
struct PdfLibraries {
    bool mupdf = true;
    QString mupdf_error;
    bool qtpdf = true;
    QString qtpdf_error;
    bool image_library = true;
};
PdfLibraries &pdf_libraries();

class MuPdfDocument : public PdfDocument {
public:
    // Opens the file; RuntimeError with MuPDF's message when it is missing or damaged.
    static std::unique_ptr<MuPdfDocument> open(const QString &path);
    ~MuPdfDocument() override;

    PdfBackend backend() const override { return PdfBackend::MuPDF; }
    int page_count() const override;
    QSizeF page_size(int index) const override;
    QImage render(int index, double scale) const override;

    // The area `clip` (points from the page's top-left corner) alone, at scale pixels per point,
    // on white: the image is round(clip width x scale) by round(clip height x scale) pixels.
    QImage render_clip(int index, const QRectF &clip, double scale) const;

    bool needs_password() const;
    bool authenticate(const QString &password);
    const QString &path() const { return path_; }

    // For the PDF writers of the editor.
    struct Handles;
    Handles &handles() const { return *handles_; }
    // Whether changes can be appended to the file.
    bool can_save_incrementally() const;
    // Appends the changes to the file it was opened from.
    void save_incremental();
    // Writes the whole document with the strongest clean-up, compressed streams and its
    // encryption unchanged.
    void save_full(const QString &target);

private:
    MuPdfDocument(QString path, std::unique_ptr<Handles> handles);
    QString path_;
    std::unique_ptr<Handles> handles_;
};

class QtPdfDocument : public PdfDocument {
public:
    // RuntimeError naming the library's error (a wrong password included).
    static std::unique_ptr<QtPdfDocument> open(const QString &path, const QString &password = QString());
    ~QtPdfDocument() override;

    PdfBackend backend() const override { return PdfBackend::QtPdf; }
    int page_count() const override;
    QSizeF page_size(int index) const override;
    QImage render(int index, double scale) const override;

private:
    struct Impl;
    explicit QtPdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes an encrypted copy of a PDF (AES-256) with MuPDF: the user password opens it.
void write_encrypted_pdf(const QString &source, const QString &target, const QString &user_password,
                         const QString &owner_password);

} // namespace eklo::book
