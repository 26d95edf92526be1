/*
 * Reads a PDF through MuPDF and hands its pages out as Qt values: structured text, plain text, a
 * rendered image, picture boxes and path bounds. The constructor sets up the context and the
 * document, which are all the reader keeps. The page methods load their page afresh by zero-based
 * index and drop it in fz_always, whether or not the work succeeded. The two text methods turn a
 * MuPDF error into a RuntimeError, thrown only after fz_catch has ended; the others answer with an
 * empty result.
 */
#include "eklo_book/editor/pdf/pdf_page_dict.h"

#include "eklo_core/errors.h"

#include <QChar>

extern "C" {
#include <mupdf/fitz.h>
}

namespace eklo::book::editor {

struct PdfDictReader::State {
    fz_context *ctx = nullptr;
    fz_document *doc = nullptr;
    // The document goes first, since dropping it still needs the context. If the reader's
    // constructor throws halfway, the state already built is destroyed too, so whatever was opened
    // by then is released.
    ~State() {
        if (doc) fz_drop_document(ctx, doc);
        if (ctx) fz_drop_context(ctx);
    }
};

namespace {

// Packs the font's traits into the bits of PdfTextSpan::flags: a bold italic serif font gives 16 +
// 2 + 4 = 22.
int span_flags(fz_context *ctx, fz_font *font) {
    int flags = 0;
    if (fz_font_is_italic(ctx, font)) flags |= 2;
    if (fz_font_is_serif(ctx, font)) flags |= 4;
    if (fz_font_is_monospaced(ctx, font)) flags |= 8;
    if (fz_font_is_bold(ctx, font)) flags |= 16;
    return flags;
}

QRectF rect(const fz_rect &r) { return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)); }

// A device that only notes the bounds of the paths drawn on it.
struct DrawingsDevice {
    // Must stay the first member: MuPDF passes the callbacks a pointer to super, and they cast it
    // back to DrawingsDevice.
    fz_device super;
    // Borrowed: points at the list local to drawings(), which outlives the device.
    QList<PdfDrawing> *out;
};

void note_fill(fz_context *ctx, fz_device *dev, const fz_path *path, int, fz_matrix ctm, fz_colorspace *, const float *,
               float, fz_color_params) {
    // A null stroke asks for the bounds of the bare outline. Clipping is not applied, so a box may
    // reach past what is visible.
    reinterpret_cast<DrawingsDevice *>(dev)->out->append({rect(fz_bound_path(ctx, path, nullptr, ctm)), true});
}

// Passing the stroke state widens the bounds by the line's thickness, so a thin rule gets a box
// with some height instead of a flat one.
void note_stroke(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                 fz_colorspace *, const float *, float, fz_color_params) {
    reinterpret_cast<DrawingsDevice *>(dev)->out->append({rect(fz_bound_path(ctx, path, stroke, ctm)), false});
}

// A note mark as typesetters set it: digits or a note sign, raised and smaller than the text.
bool is_note_mark(const fz_stext_char *mark, const fz_stext_char *next, fz_point dir) {
    const int c = mark->c;
    if (!((c >= '0' && c <= '9') || c == '*' || c == 0x2020 || c == 0x2021 || c == 0x00A7 || c == 0x00B6)) return false;
    // Sizes are compared with the next character: before text of size 10 a mark of 6 passes (the
    // limit is 8) and one of 9 does not.
    if (next->size <= 0 || mark->size > 0.8f * next->size) return false;
    // How far the mark's baseline lies above the next character's, across the line's direction.
    const float rise = (next->origin.y - mark->origin.y) * dir.x - (next->origin.x - mark->origin.x) * dir.y;
    // Page y grows downwards, so on a horizontal line (dir 1, 0) the rise is the next y minus the
    // mark's y: 700 - 696 = 4, above the 2 needed at size 10. The dir.y term does the same for
    // turned lines.
    return rise > 0.2f * next->size;
}

// A note mark right against the note's first word ("¹The") is a word of its own, as other
// readers keep it: a space goes between them, so a word index finds the word.
void separate_note_marks(fz_context *ctx, fz_stext_page *text) {
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char *c = l->first_char; c && c->next; c = c->next) {
                fz_stext_char *next = c->next;
                // Only the last sign of a mark has a letter after it: in a raised "12" before
                // "The" the 1 is passed over and the space goes after the 2.
                if (!QChar::isLetter(char32_t(next->c)) || !is_note_mark(c, next, l->dir)) continue;
                // The node comes from the page's own pool, so it goes away with the page and must
                // not be freed alone. As a copy of the mark it keeps the mark's box, size and
                // origin. It always lands between two characters, so the line's last character
                // stays the same.
                auto *space = static_cast<fz_stext_char *>(fz_pool_alloc(ctx, text->pool, sizeof(fz_stext_char)));
                *space = *c;
                space->c = ' ';
                space->font = fz_keep_font(ctx, c->font); // each character holds its font, dropped with the page
                c->next = space;
                // Step onto the new space, so that the loop goes on with the letter after it.
                c = space;
            }
        }
    }
}

} // namespace

PdfDictReader::PdfDictReader(const QString &path, const QString &password) : state_(std::make_unique<State>()) {
    // No lock callbacks are given, so the context must not be used by two threads at once. The
    // const methods use it as well: one reader serves one thread at a time.
    state_->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!state_->ctx) throw core::RuntimeError(QStringLiteral("Cannot open PDF: no MuPDF context"));
    fz_context *ctx = state_->ctx;
    const QByteArray file = path.toUtf8();
    QString error;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        state_->doc = fz_open_document(ctx, file.constData());
    }
    fz_catch(ctx) { error = QString::fromUtf8(fz_caught_message(ctx)); }
    // A failed open leaves doc null, which is what is tested here. The throw stands outside fz_try
    // because an exception leaving that block would skip MuPDF's own unwinding.
    if (!state_->doc) throw core::RuntimeError(QStringLiteral("Cannot open PDF: ") + error);
    if (fz_needs_password(ctx, state_->doc)) {
        const QByteArray secret = password.toUtf8();
        // An empty password is refused without a try when the file asks for one.
        if (password.isEmpty() || !fz_authenticate_password(ctx, state_->doc, secret.constData()))
            throw core::RuntimeError(QStringLiteral("Could not open PDF: a password is required."));
    }
}

// Defined here because State is complete only in this file; the unique_ptr could not delete it
// from the header.
PdfDictReader::~PdfDictReader() = default;

int PdfDictReader::page_count() const {
    // volatile, because the value is set inside fz_try and read after a possible longjmp. A
    // failure gives 0, the same as a document without pages.
    volatile int count = 0;
    fz_try(state_->ctx) { count = fz_count_pages(state_->ctx, state_->doc); }
    fz_catch(state_->ctx) { count = 0; }
    return count;
}

PdfPageDict PdfDictReader::page(int index) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    // fz_var keeps the pointers' current values across a longjmp; without it fz_always could see
    // the old nulls and drop nothing.
    fz_var(page);
    fz_var(text);
    PdfPageDict out;
    QString error;
    bool failed = false;
    fz_try(ctx) {
        page = fz_load_page(ctx, state_->doc, index);
        const fz_rect bounds = fz_bound_page(ctx, page);
        out.width = bounds.x1 - bounds.x0;
        out.height = bounds.y1 - bounds.y0;
        fz_stext_options options{};
        text = fz_new_stext_page_from_page(ctx, page, &options);
        for (fz_stext_block *b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
            PdfTextBlock block{rect(b->bbox), {}};
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
                PdfTextLine line{rect(l->bbox), {}};
                for (fz_stext_char *c = l->first_char; c; c = c->next) {
                    const QString font = QString::fromUtf8(fz_font_name(ctx, c->font));
                    const int flags = span_flags(ctx, c->font);
                    // A span grows while font name, size and flags all equal those of the last
                    // span. Characters of sizes 10, 10, 6, 10 in one font give three spans.
                    if (line.spans.isEmpty() || line.spans.back().font != font || line.spans.back().size != c->size ||
                        line.spans.back().flags != flags)
                        line.spans << PdfTextSpan{{}, font, c->size, flags};
                    const char32_t code = static_cast<char32_t>(c->c);
                    PdfTextSpan &span = line.spans.back();
                    span.text += QString::fromUcs4(&code, 1);
                    const QRectF box = rect(fz_rect_from_quad(c->quad));
                    span.chars << PdfTextChar{code, box};
                    span.bbox = span.bbox.isNull() ? box : span.bbox.united(box);
                }
                block.lines << line;
            }
            out.blocks << block;
        }
    }
    fz_always(ctx) {
        if (text) fz_drop_stext_page(ctx, text);
        if (page) fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        failed = true;
        error = QString::fromUtf8(fz_caught_message(ctx));
    }
    // index counts from 0, the message from 1.
    if (failed) throw core::RuntimeError(QStringLiteral("Cannot read PDF page %1: %2").arg(index + 1).arg(error));
    return out;
}

QString PdfDictReader::plain_text(int index) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(page);
    fz_var(text);
    fz_var(buffer);
    QString out, error;
    bool failed = false;
    fz_try(ctx) {
        page = fz_load_page(ctx, state_->doc, index);
        fz_stext_options options{};
        text = fz_new_stext_page_from_page(ctx, page, &options);
        // Must run before the buffer is made, which copies the characters out. It changes only
        // this call's text page: page() gives the same mark and word without the space, so offsets
        // in the two texts can differ.
        separate_note_marks(ctx, text);
        buffer = fz_new_buffer_from_stext_page(ctx, text);
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        // data belongs to the buffer, so it is copied into a QString before fz_always drops the
        // buffer.
        out = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    fz_always(ctx) {
        if (buffer) fz_drop_buffer(ctx, buffer);
        if (text) fz_drop_stext_page(ctx, text);
        if (page) fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        failed = true;
        error = QString::fromUtf8(fz_caught_message(ctx));
    }
    if (failed) throw core::RuntimeError(QStringLiteral("Cannot read PDF page %1: %2").arg(index + 1).arg(error));
    return out;
}

QImage PdfDictReader::render(int index, double scale, const QRectF &clip) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    QImage out;
    fz_try(ctx) {
        page = fz_load_page(ctx, state_->doc, index);
        fz_rect area = fz_bound_page(ctx, page);
        // clip is in points, so it is cut to the page before scaling; a null clip means the whole
        // page.
        if (!clip.isNull())
            area = fz_intersect_rect(
                area, fz_make_rect(float(clip.left()), float(clip.top()), float(clip.right()), float(clip.bottom())));
        const fz_matrix ctm = fz_scale(float(scale), float(scale));
        // At scale 2 a clip from (10, 10) to (60, 30) becomes the pixel box (20, 20) to (120, 60),
        // an image of 100 by 40. The pixmap remembers that origin, so ctm needs no shift.
        const fz_irect box = fz_round_rect(fz_transform_rect(area, ctm));
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        // Filled first, since the device paints only where the page draws something.
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_page(ctx, page, device, ctm, nullptr);
        fz_close_device(ctx, device);
        const int w = fz_pixmap_width(ctx, pixmap), h = fz_pixmap_height(ctx, pixmap);
        const int stride = int(fz_pixmap_stride(ctx, pixmap));
        QImage image(fz_pixmap_samples(ctx, pixmap), w, h, stride, QImage::Format_RGB888);
        // image merely wraps the pixmap's samples. Converting to another format makes the copy
        // that lets out survive the drop of the pixmap below.
        out = image.convertToFormat(QImage::Format_RGB32);
    }
    fz_always(ctx) {
        if (device) fz_drop_device(ctx, device);
        if (pixmap) fz_drop_pixmap(ctx, pixmap);
        if (page) fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { out = QImage(); }
    return out;
}

QList<QRectF> PdfDictReader::pictures(int index) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_var(page);
    fz_var(text);
    QList<QRectF> out;
    fz_try(ctx) {
        page = fz_load_page(ctx, state_->doc, index);
        fz_stext_options options{};
        // Without this flag MuPDF leaves picture blocks out and the list would stay empty.
        options.flags = FZ_STEXT_PRESERVE_IMAGES;
        text = fz_new_stext_page_from_page(ctx, page, &options);
        for (fz_stext_block *b = text->first_block; b; b = b->next)
            if (b->type == FZ_STEXT_BLOCK_IMAGE) out << rect(b->bbox);
    }
    fz_always(ctx) {
        if (text) fz_drop_stext_page(ctx, text);
        if (page) fz_drop_page(ctx, page);
    }
    // A partial list is thrown away, so an unreadable page looks like one without pictures.
    fz_catch(ctx) { out.clear(); }
    return out;
}

QList<PdfDrawing> PdfDictReader::drawings(int index) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = nullptr;
    fz_device *device = nullptr;
    fz_var(page);
    fz_var(device);
    QList<PdfDrawing> out;
    fz_try(ctx) {
        page = fz_load_page(ctx, state_->doc, index);
        // Only the two path callbacks are set; MuPDF skips the null ones, so text and pictures
        // leave no entries.
        auto *noting = fz_new_derived_device(ctx, DrawingsDevice);
        noting->out = &out;
        noting->super.fill_path = note_fill;
        noting->super.stroke_path = note_stroke;
        device = &noting->super;
        fz_run_page(ctx, page, device, fz_identity, nullptr);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        if (device) fz_drop_device(ctx, device);
        if (page) fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { out.clear(); }
    return out;
}

} // namespace eklo::book::editor
