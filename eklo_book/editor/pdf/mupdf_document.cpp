// MuPDF reports errors by long jumps inside fz_try; each call into it sits in its own small
// function so no C++ object with a destructor lives across a jump.
#include "eklo_book/editor/pdf/mupdf_handles.h"
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace eklo::book {

// Opens documents through MuPDF, reads page counts, outlines, text and images from them, and
// writes them back as an appended change, a full copy or an encrypted copy. The methods reach
// MuPDF through the document's Handles, whose context may be shared with other documents. Where a
// failure is to be thrown, fz_catch only sets a flag, and raise_caught throws after the MuPDF
// block has been left, reading the error that the context still stores. No other MuPDF call that
// may fail belongs between the two, as it could replace that error. page_count and outline swallow
// errors instead and give 0 or an empty list. Rendering ends in take_image, which takes over the
// pixmap.
void raise_caught(fz_context *ctx, const char *what) {
    const int code = fz_caught(ctx);
    const QString message = QString::fromUtf8(fz_caught_message(ctx));
    if (code == FZ_ERROR_MEMORY) throw RenderOutOfMemory{};
    throw core::RuntimeError(message.isEmpty() ? QString::fromLatin1(what) : message);
}

namespace {

// MuPDF's own notes (repairs, damaged objects) go to the log instead of standard error.
void report_mupdf(void *, const char *message) {
    // Function-local static, so the logger is made at the first message and then reused. MuPDF
    // calls this from C code, hence the plain function with an unused user pointer.
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.mupdf"));
    logger.debug(QString::fromUtf8(message));
}

fz_document *open_document(fz_context *ctx, const char *path) {
    fz_document *doc = nullptr;
    // Without fz_var a local changed inside fz_try may have lost its new value after the long
    // jump; the same holds for every fz_var below.
    fz_var(doc);
    fz_try(ctx) { doc = fz_open_document(ctx, path); }
    // The error stays stored in the context, so the caller can still fetch its message after
    // getting nullptr.
    fz_catch(ctx) { return nullptr; }
    return doc;
}

// Unused objects dropped and the cross-reference table compacted, but no merging of equal objects:
// MuPDF's merging also makes equal pages (blank ones, say) one object listed several times in the
// page tree, which other readers refuse.
constexpr int GARBAGE_WITHOUT_MERGING = 2;

// Counts up from 1, so 0 is never handed out before the counter wraps. Atomic, because documents
// may be made on several threads.
quint64 next_document_serial() {
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

PdfDocument::PdfDocument() : serial_(next_document_serial()) {}

// Gives the document a serial that no other has had, so a serial noted earlier no longer matches
// it.
void PdfDocument::renew_serial() { serial_ = next_document_serial(); }

QString pdf_backend_name(PdfBackend backend) {
    return backend == PdfBackend::MuPDF ? QStringLiteral("MuPDF") : QStringLiteral("QtPdf");
}

PdfLibraries &pdf_libraries() {
    // Made at the first call; every caller gets a reference to the same object, so a change made
    // through it is seen by all.
    static PdfLibraries libraries;
    return libraries;
}

MuPdfDocument::MuPdfDocument(QString path, std::unique_ptr<Handles> handles)
    : path_(std::move(path)), handles_(std::move(handles)) {}

// Defined here because Handles is complete only with mupdf_handles.h, and deleting it through the
// unique_ptr needs the full type.
MuPdfDocument::~MuPdfDocument() = default;

std::shared_ptr<fz_context> MuPdfDocument::Handles::new_context() {
    // The second nullptr means no lock functions, so the context, and with it all documents
    // sharing it, may be used by only one thread at a time.
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw core::RuntimeError(QStringLiteral("cannot create the MuPDF context"));
    fz_set_error_callback(ctx, &report_mupdf, nullptr);
    fz_set_warning_callback(ctx, &report_mupdf, nullptr);
    // Until the handlers are registered, fz_open_document recognises no file format.
    fz_register_document_handlers(ctx);
    // The deleter runs when the last sharing document lets go, so documents of one context may be
    // closed in any order.
    return std::shared_ptr<fz_context>(ctx, [](fz_context *c) { fz_drop_context(c); });
}

MuPdfDocument::Handles::~Handles() {
    // The body runs before the members are destroyed, so the document is dropped while `context`
    // still keeps its context alive. `ctx` is null when making the context threw; `doc` may be
    // null after a failed open, which MuPDF accepts.
    if (ctx) fz_drop_document(ctx, doc);
}

std::unique_ptr<MuPdfDocument> MuPdfDocument::open(const QString &path) { return open(path, nullptr); }

std::unique_ptr<MuPdfDocument> MuPdfDocument::open(const QString &path, const MuPdfDocument *sharing) {
    auto handles = std::make_unique<Handles>();
    // Sharing the context of `sharing` is what later allows pages to be copied between the two:
    // MuPdfPageCopier refuses documents of different contexts.
    handles->context = sharing ? sharing->handles_->context : Handles::new_context();
    handles->ctx = handles->context.get();
    fz_context *ctx = handles->ctx;
    const QByteArray file = path.toUtf8();
    handles->doc = open_document(ctx, file.constData());
    // On this throw the unique_ptr destroys the handles, and a context made for this document goes
    // with them.
    if (!handles->doc) throw core::RuntimeError(QString::fromUtf8(fz_caught_message(ctx)));
    return std::unique_ptr<MuPdfDocument>(new MuPdfDocument(path, std::move(handles)));
}

bool MuPdfDocument::needs_password() const { return fz_needs_password(handles_->ctx, handles_->doc) != 0; }

bool MuPdfDocument::authenticate(const QString &password) {
    const QByteArray bytes = password.toUtf8();
    // MuPDF answers with bits telling which password matched (user, owner or both); any non-zero
    // answer counts as success here.
    return fz_authenticate_password(handles_->ctx, handles_->doc, bytes.constData()) != 0;
}

QList<MuPdfDocument::OutlineItem> MuPdfDocument::outline() const {
    fz_context *ctx = handles_->ctx;
    QList<OutlineItem> items;
    fz_outline *root = nullptr;
    fz_var(root);
    fz_try(ctx) {
        root = fz_load_outline(ctx, handles_->doc);
        // Depth first without recursion: a damaged outline may nest deeply.
        std::vector<std::pair<fz_outline *, int>> stack;
        if (root) stack.emplace_back(root, 1);
        while (!stack.empty()) {
            auto [node, level] = stack.back();
            stack.pop_back();
            // The sibling is pushed before the child, so the child is popped first and the list
            // follows reading order. For A with child B and sibling C, C and then B go on the
            // stack, giving A (1), B (2), C (1).
            if (node->next) stack.emplace_back(node->next, level);
            // Pages are listed from 1, which leaves 0 free for "no page".
            int page = 0;
            // An entry without a destination (no link) names no page, whatever its location says.
            if (node->uri && node->page.page >= 0)
                page = fz_page_number_from_location(ctx, handles_->doc, node->page) + 1;
            items.append({level, node->title ? QString::fromUtf8(node->title) : QString(), page});
            if (node->down) stack.emplace_back(node->down, level + 1);
        }
    }
    fz_always(ctx) { fz_drop_outline(ctx, root); }
    // A failure part way gives an empty list, not the entries gathered so far.
    fz_catch(ctx) { return {}; }
    return items;
}

int MuPdfDocument::page_count() const {
    fz_context *ctx = handles_->ctx;
    int count = 0;
    fz_var(count);
    fz_try(ctx) { count = fz_count_pages(ctx, handles_->doc); }
    // An unreadable document and one without pages look the same to the caller: both give 0.
    fz_catch(ctx) { return 0; }
    return count;
}

QSizeF MuPdfDocument::page_size(int index) const { return page_rect(index).size(); }

namespace {

// The pixmap as an image; the pixmap is dropped.
QImage take_image(fz_context *ctx, fz_pixmap *pix) {
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const int n = fz_pixmap_components(ctx, pix);
    const int stride = int(fz_pixmap_stride(ctx, pix));
    // One component is grey, up to three are RGB, more are RGB with alpha. The format must match
    // the pixmap's bytes per pixel, since the rows are copied unconverted.
    QImage image(w, h, n == 1 ? QImage::Format_Grayscale8 : n < 4 ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    if (image.isNull()) {
        // The pixmap belongs to this function from the call on, so it has to be dropped on the
        // failing path as well.
        fz_drop_pixmap(ctx, pix);
        throw RenderOutOfMemory{};
    }
    const unsigned char *samples = fz_pixmap_samples(ctx, pix);
    // QImage pads its lines to four bytes and the pixmap has a stride of its own, so rows are
    // copied one by one and only their pixels. At 5 pixels of 3 components a row holds 15 bytes,
    // while the image line takes 16.
    const int row_bytes = std::min<int>(int(image.bytesPerLine()), w * n);
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), samples + qsizetype(y) * stride, size_t(row_bytes));
    fz_drop_pixmap(ctx, pix);
    return image;
}

// A copy of the buffer's bytes.
QByteArray bytes_of(fz_context *ctx, fz_buffer *buffer) {
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// One page drawn whole at `scale` in the given colour space.
QImage render_page(fz_context *ctx, fz_document *doc, int index, double scale, fz_colorspace *colorspace) {
    fz_pixmap *pix = nullptr;
    bool failed = false;
    fz_var(pix);
    fz_try(ctx) {
        // Scale 1 gives one pixel per point (1/72 inch): a page of 612 x 792 points at scale 2
        // becomes 1224 x 1584 pixels. The last argument asks for no alpha, so the page lies on an
        // opaque white ground.
        pix = fz_new_pixmap_from_page_number(ctx, doc, index, fz_scale(float(scale), float(scale)), colorspace, 0);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot render the page");
    return take_image(ctx, pix);
}

} // namespace

QImage MuPdfDocument::render(int index, double scale) const {
    return render_page(handles_->ctx, handles_->doc, index, scale, fz_device_rgb(handles_->ctx));
}

QImage MuPdfDocument::render_grey(int index, double scale) const {
    // The grey colour space gives one component per pixel, which take_image turns into a
    // Grayscale8 image of one byte per pixel.
    return render_page(handles_->ctx, handles_->doc, index, scale, fz_device_gray(handles_->ctx));
}

QString MuPdfDocument::page_text(int index) const {
    fz_context *ctx = handles_->ctx;
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_buffer *buffer = nullptr;
    QByteArray bytes;
    bool failed = false;
    fz_var(page);
    fz_var(text);
    fz_var(buffer);
    fz_try(ctx) {
        page = fz_load_page(ctx, handles_->doc, index);
        fz_stext_options options{};
        text = fz_new_stext_page_from_page(ctx, page, &options);
        buffer = fz_new_buffer_from_stext_page(ctx, text);
        // Copied out here because the buffer is dropped in fz_always, before the text is decoded.
        bytes = bytes_of(ctx, buffer);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot read the page's text");
    return QString::fromUtf8(bytes);
}

QImage MuPdfDocument::render_clip(int index, const QRectF &clip, double scale) const {
    fz_context *ctx = handles_->ctx;
    // The corner is rounded down and the size rounded separately, so the image size depends on the
    // clip's size and not on where it lies. With left 10.3, width 5.2 and scale 2 the box starts
    // at 20 and is 10 pixels wide. std::max keeps a tiny or empty clip at one pixel.
    const int left = int(std::floor(clip.left() * scale));
    const int top = int(std::floor(clip.top() * scale));
    const fz_irect box{left, top, left + std::max(1, int(std::lround(clip.width() * scale))),
                       top + std::max(1, int(std::lround(clip.height() * scale)))};
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx) {
        page = fz_load_page(ctx, handles_->doc, index);
        // The pixmap keeps the box's position as its origin, so the page is drawn with the plain
        // scale and needs no shift to bring the clip to 0, 0.
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        // A new pixmap has undefined content and a page paints no background of its own, so it is
        // filled with white first.
        fz_clear_pixmap_with_value(ctx, pix, 0xff);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, fz_scale(float(scale), float(scale)), nullptr);
        // Closing finishes pending drawing and can raise an error, so it belongs inside fz_try;
        // dropping alone does not finish the device.
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) {
        // Not dropped in fz_always, because after success the pixmap goes on to take_image, which
        // drops it.
        fz_drop_pixmap(ctx, pix);
        raise_caught(ctx, "cannot render the page area");
    }
    return take_image(ctx, pix);
}

bool MuPdfDocument::can_save_incrementally() const {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    // pdf_specifics gives null for formats other than PDF, and the answer is then false.
    return pdf && pdf_can_be_saved_incrementally(ctx, pdf);
}

void MuPdfDocument::save_incremental() {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    pdf_write_options opts = pdf_default_write_options;
    // Appends the changes to the file the document was opened from. The other options stay at
    // their defaults, since MuPDF refuses garbage collection in an incremental save. A document
    // made by create has an empty path and thus no file to append to.
    opts.do_incremental = 1;
    const QByteArray file = path_.toUtf8();
    bool failed = false;
    fz_try(ctx) { pdf_save_document(ctx, pdf, file.constData(), &opts); }
    fz_catch(ctx) { failed = true; }
    renew_serial(); // the file changed, also when the append failed half way
    if (failed) raise_caught(ctx, "cannot save the document");
}

namespace {

pdf_write_options full_copy_options() {
    pdf_write_options opts = pdf_default_write_options;
    opts.do_garbage = GARBAGE_WITHOUT_MERGING;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    // Keeps the document's present encryption, so a copy of a protected document asks for the same
    // passwords and a plain one stays plain.
    opts.do_encrypt = PDF_ENCRYPT_KEEP;
    return opts;
}

} // namespace

void MuPdfDocument::save_full(const QString &target) {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    const pdf_write_options opts = full_copy_options();
    const QByteArray file = target.toUtf8();
    bool failed = false;
    // Writes a new file from the document in memory; neither path_ nor the serial changes, so the
    // object still stands for the file it was opened from.
    fz_try(ctx) { pdf_save_document(ctx, pdf, file.constData(), &opts); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot save the document");
}

QByteArray MuPdfDocument::full_copy() const {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    const pdf_write_options opts = full_copy_options();
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    QByteArray bytes;
    bool failed = false;
    fz_var(buffer);
    fz_var(out);
    fz_try(ctx) {
        // 64 KB is only the starting size; the buffer grows as the document is written.
        buffer = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, buffer);
        pdf_write_document(ctx, pdf, out, &opts);
        // Closing flushes what the output still holds, so the bytes may be taken only afterwards.
        fz_close_output(ctx, out);
        bytes = bytes_of(ctx, buffer);
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot save the document");
    return bytes;
}

bool MuPdfDocument::was_repaired() const {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    return pdf && pdf_was_repaired(ctx, pdf);
}

void MuPdfDocument::save_encrypted(const QString &target, const QString &user_password, const QString &owner_password,
                                   int permissions) {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    pdf_write_options opts = pdf_default_write_options;
    opts.do_garbage = GARBAGE_WITHOUT_MERGING;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    opts.do_encrypt = PDF_ENCRYPT_AES_256;
    opts.permissions = permissions;
    // MuPDF keeps at most 127 bytes of each password, so a longer one is refused rather than cut.
    const QByteArray user = user_password.toUtf8();
    const QByteArray owner = owner_password.toUtf8();
    // Checked before the copies below, which go into fixed arrays of the options. The limit counts
    // UTF-8 bytes, not characters: 70 letters "é" make 140 bytes and are refused.
    if (user.size() > 127 || owner.size() > 127)
        throw core::ValueError(QStringLiteral("A password may hold at most 127 bytes."));
    // The default options hold zeroed password fields, so the copied bytes end in a zero without
    // one being written.
    std::memcpy(opts.upwd_utf8, user.constData(), size_t(user.size()));
    std::memcpy(opts.opwd_utf8, owner.constData(), size_t(owner.size()));
    const QByteArray file = target.toUtf8();
    bool failed = false;
    fz_try(ctx) { pdf_save_document(ctx, pdf, file.constData(), &opts); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot write the encrypted PDF");
}

void write_encrypted_pdf(const QString &source, const QString &target, const QString &user_password,
                         const QString &owner_password) {
    // Works on its own instance of the source in a context of its own, so a document already open
    // on the same file is not touched.
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(source);
    fz_context *ctx = doc->handles().ctx;
    pdf_document *pdf = pdf_specifics(ctx, doc->handles().doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_256;
    // All permission bits set: the reader is restricted in nothing once the file is open.
    opts.permissions = -1;
    const QByteArray user = user_password.toUtf8().left(127);
    const QByteArray owner = owner_password.toUtf8().left(127);
    std::memcpy(opts.upwd_utf8, user.constData(), size_t(user.size()));
    std::memcpy(opts.opwd_utf8, owner.constData(), size_t(owner.size()));
    const QByteArray file = target.toUtf8();
    bool failed = false;
    fz_try(ctx) { pdf_save_document(ctx, pdf, file.constData(), &opts); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot write the encrypted PDF");
}

} // namespace eklo::book
