#pragma once
// A book PDF opened by one of the two PDF libraries: MuPDF (the primary one) or QtPdf (the
// fallback renderer, used only when MuPDF is not available). Both render pages to QImage at a
// scale (1.0: one PDF point per pixel) and give page sizes in points.
#include <QByteArray>
#include <QImage>
#include <QList>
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
    PdfDocument();
    virtual ~PdfDocument() = default;
    // A number no other document of this run had, renewed when the document saves into its file:
    // what is kept about a document's file is keyed by it, never by the document's address, which a
    // document opened again after a save often reuses.
    quint64 serial() const { return serial_; }
    virtual PdfBackend backend() const = 0;
    virtual int page_count() const = 0;
    // RuntimeError for a page that cannot be read.
    virtual QSizeF page_size(int index) const = 0;
    // RenderOutOfMemory when the image cannot be allocated; RuntimeError otherwise.
    virtual QImage render(int index, double scale) const = 0;

protected:
    void renew_serial();

private:
    quint64 serial_;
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
    // The same in the MuPDF context of `sharing` (nullptr: a context of its own). Pages are copied
    // only between documents of one context.
    static std::unique_ptr<MuPdfDocument> open(const QString &path, const MuPdfDocument *sharing);
    // An empty PDF without a file, in the context of `sharing` (nullptr: its own).
    static std::unique_ptr<MuPdfDocument> create(const MuPdfDocument *sharing = nullptr);
    ~MuPdfDocument() override;

    PdfBackend backend() const override { return PdfBackend::MuPDF; }
    int page_count() const override;
    QSizeF page_size(int index) const override;
    QImage render(int index, double scale) const override;

    // The area `clip` (points from the page's top-left corner) alone, at scale pixels per point,
    // on white: the image is round(clip width x scale) by round(clip height x scale) pixels.
    QImage render_clip(int index, const QRectF &clip, double scale) const;

    // The page as an 8-bit greyscale image without alpha (0 black, 255 white).
    QImage render_grey(int index, double scale) const;
    // The page's text in MuPDF's plain-text form (lines ended by line feeds); empty for a page
    // without a text layer. RuntimeError for a page that cannot be read.
    QString page_text(int index) const;

    bool needs_password() const;
    bool authenticate(const QString &password);
    const QString &path() const { return path_; }

    // The bookmarks in reading order: level from 1, title, 1-based page (0 when an entry names
    // no page of the document). Empty when the document has none or they cannot be read.
    struct OutlineItem {
        int level = 1;
        QString title;
        int page = 0;
    };
    QList<OutlineItem> outline() const;

    // The page's displayed rectangle in points (x0, y0, x1, y1: crop box and rotation applied);
    // RuntimeError for a page that cannot be read.
    QRectF page_rect(int index) const;
    // Whether the document is encrypted (whether or not it needs a password to open).
    bool is_encrypted() const;

    // Page editing (PDF documents only; RuntimeError otherwise or on MuPDF's errors).
    // An empty page of `size` points inserted before page `at` (page_count(): appended).
    void insert_blank_page(int at, const QSizeF &size);
    void delete_page(int index);
    // The text of the page's own content whose characters stand in one of `areas` (displayed
    // coordinates, as page_rect) removed from the content stream, so no reader finds it there;
    // drawings and Form XObjects (earlier overlays) are kept. Returns how many characters went.
    int remove_text_in(int index, const QList<QRectF> &areas);

    // For the PDF writers of the editor.
    struct Handles;
    Handles &handles() const { return *handles_; }
    // Whether changes can be appended to the file.
    bool can_save_incrementally() const;
    // Appends the changes to the file it was opened from.
    void save_incremental();
    // Writes the whole document with unused objects dropped (equal objects are not merged, so every
    // page stays an object of its own), compressed streams and its encryption unchanged.
    void save_full(const QString &target);
    // The same file's bytes, for a caller that stores them itself.
    QByteArray full_copy() const;
    // Whether MuPDF had to rebuild the file's cross-reference table to open it: what it could not
    // rebuild would be lost by writing the document over its file.
    bool was_repaired() const;
    // The same clean-up and compression, encrypted with AES-256: the user password opens it, the
    // owner password lifts the restrictions, `permissions` holds the granted permission flags (the
    // security handler's P value; its reserved bits are set by MuPDF). ValueError for a password of
    // more than 127 bytes.
    void save_encrypted(const QString &target, const QString &user_password, const QString &owner_password,
                        int permissions);

private:
    MuPdfDocument(QString path, std::unique_ptr<Handles> handles);
    QString path_;
    std::unique_ptr<Handles> handles_;
};

// Copies pages of other documents of its context into one target document. Objects shared by a
// source's pages (fonts, images) are copied once per source, however many pages use them.
class MuPdfPageCopier {
public:
    explicit MuPdfPageCopier(MuPdfDocument &target);
    ~MuPdfPageCopier();
    MuPdfPageCopier(const MuPdfPageCopier &) = delete;
    MuPdfPageCopier &operator=(const MuPdfPageCopier &) = delete;

    // Page `from` of source inserted before page `at` of the target (-1: appended).
    void copy_page(const MuPdfDocument &source, int from, int at = -1);
    // A page appended to the target, the size of `area` (displayed coordinates of the source page,
    // as page_rect), that shows this area of the source page at 1:1: the page's content as a Form
    // XObject, clipped, so text and drawings stay vector.
    // With page_size (at least the area's size), the page has that size and the area sits at its
    // top-left corner, blank to its right and below it.
    void add_clipped_page(const MuPdfDocument &source, int from, const QRectF &area,
                          const std::optional<QSizeF> &page_size = std::nullopt);
    // Page `from` of source drawn over page `onto` of the target, displayed corner on displayed
    // corner: the source's content as a Form XObject after the target's own content, which is
    // wrapped in a saved graphics state so that its state cannot leak into the overlay.
    // With a key (letters, digits and underscores), an earlier overlay of that key on the page is
    // replaced rather than drawn over: redrawing the same part again does not stack overlays.
    void overlay_page(const MuPdfDocument &source, int from, int onto, const QString &key = {});

private:
    struct Maps;
    MuPdfDocument &target_;
    std::unique_ptr<Maps> maps_;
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
