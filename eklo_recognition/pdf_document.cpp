/*
 * Opens documents with MuPDF and hands out pages that can be measured, rendered and read as paths
 * and text. A document and its pages share one state object that owns the MuPDF handles, so a page
 * stays usable after its document object is gone. MuPDF reports a failure by jumping to the catch
 * block, where the code turns it into an exception or into an empty or partial result. Reading a
 * page's content first runs it through a collecting device for the paths, then extracts the text,
 * and keeps both.
 */
#include "eklo_recognition/pdf_document.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace eklo::recognition {

// Owns the MuPDF handles and lives until the last document or page that shares it is gone.
struct PdfPage::State {
    fz_context *ctx = nullptr;
    fz_document *doc = nullptr;
    QByteArray bytes; // kept alive for documents opened from memory
    std::map<int, fz_page *> pages;
    ~State() {
        // The drop calls need the context, so it goes last. It is null when its creation failed,
        // and then there is nothing else to drop.
        if (!ctx) return;
        for (auto &[i, p] : pages) fz_drop_page(ctx, p);
        if (doc) fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
    // Opens a page at first use and keeps it until the state dies. The pointer is borrowed: a
    // caller that dropped it would leave a dead entry in `pages`.
    fz_page *load(int index) {
        auto it = pages.find(index);
        if (it != pages.end()) return it->second;
        fz_page *page = nullptr;
        // The variable is set inside the try and read after it. `fz_var` keeps its value from
        // being lost when MuPDF leaves the block by a long jump.
        fz_var(page);
        QString error;
        fz_try(ctx) { page = fz_load_page(ctx, doc, index); }
        fz_catch(ctx) { error = QString::fromUtf8(fz_caught_message(ctx)); }
        if (!page) throw core::RuntimeError(QStringLiteral("Cannot load PDF page %1: %2").arg(index + 1).arg(error));
        pages[index] = page;
        return page;
    }
};

// Copies of a page share this through a pointer, so reading one serves the others. Two calls of
// page() for the same index get separate caches.
struct PdfPage::Cache {
    bool read = false;
    PageContent content;
};

QString PageLine::text() const {
    QString out;
    // Characters beyond the 16-bit range become two QChars, so the string can be longer than
    // `chars` and its indexes need not match.
    for (const PageChar &c : chars) out += QString::fromUcs4(&c.code, 1);
    return out;
}

namespace {

const auto log = core::get_logger(QStringLiteral("eklo_recognition.pdf"));

void to_log(void *, const char *message) { log.debug(QString::fromUtf8(message)); }

std::shared_ptr<PdfPage::State> new_state() {
    auto s = std::make_shared<PdfPage::State>();
    s->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!s->ctx) throw core::RuntimeError(QStringLiteral("MuPDF context could not be created"));
    // MuPDF's own messages go to the debug log, not the console; failures reach callers as errors.
    fz_set_warning_callback(s->ctx, to_log, nullptr);
    fz_set_error_callback(s->ctx, to_log, nullptr);
    // Handlers must be registered before a document can be opened. A failure here is not reported
    // at once but shows when the opening fails.
    fz_try(s->ctx) { fz_register_document_handlers(s->ctx); }
    fz_catch(s->ctx) {}
    return s;
}

// Brightness by the usual luma weights, 0 black to 1 white: pure red gives 0.299. A missing colour
// or a failed conversion counts as black.
double grey_of(fz_context *ctx, fz_colorspace *cs, const float *color) {
    if (!cs || !color) return 0;
    float rgb[3] = {0, 0, 0};
    fz_try(ctx) { fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params); }
    fz_catch(ctx) { return 0; }
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
}

// Receives the path callbacks and applies the matrix to each point, so that the stored path is in
// page coordinates.
struct Walk {
    PagePath *path;
    fz_matrix ctm;
    void add(float x, float y, bool start) {
        const fz_point p = fz_transform_point(fz_make_point(x, y), ctm);
        // A segment that comes before any move still needs a subpath to go into.
        if (start || path->subpaths.empty()) path->subpaths.emplace_back();
        path->subpaths.back().emplace_back(p.x, p.y);
    }
};

void walk_moveto(fz_context *, void *arg, float x, float y) { static_cast<Walk *>(arg)->add(x, y, true); }
void walk_lineto(fz_context *, void *arg, float x, float y) { static_cast<Walk *>(arg)->add(x, y, false); }
// Keeps the curve's end point and drops its control points. A circle of four quarter arcs thus
// becomes its four extreme points, which still span its full box; an arc that bulges past its ends
// gets too small a box.
void walk_curveto(fz_context *, void *arg, float, float, float, float, float x3, float y3) {
    auto *w = static_cast<Walk *>(arg);
    w->path->has_curves = true;
    w->add(x3, y3, false);
}
void walk_close(fz_context *, void *arg) {
    auto *w = static_cast<Walk *>(arg);
    w->path->closed = true;
    // Repeating the first point makes the closing side an ordinary segment for readers of the
    // points.
    if (!w->path->subpaths.empty() && !w->path->subpaths.back().empty())
        w->path->subpaths.back().push_back(w->path->subpaths.back().front());
}

// `base` must stay the first member, because the callbacks cast the device pointer MuPDF passes
// them back to this type. `content` is borrowed from the page's cache.
struct CollectDevice {
    fz_device base;
    PageContent *content;
};

PagePath read_path(fz_context *ctx, const fz_path *path, fz_matrix ctm) {
    PagePath out;
    // The optional callbacks stay null, so MuPDF delivers a rectangle as a move, lines and a
    // close.
    fz_path_walker walker{};
    walker.moveto = walk_moveto;
    walker.lineto = walk_lineto;
    walker.curveto = walk_curveto;
    walker.closepath = walk_close;
    Walk w{&out, ctm};
    fz_walk_path(ctx, path, &walker, &w);
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto &sp : out.subpaths)
        for (const QPointF &p : sp) {
            x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y());
            x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
        }
    // The limits start inverted, so a path without points fails this test and keeps a null
    // rectangle.
    if (x1 >= x0) out.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    return out;
}

// MuPDF reports fill and stroke separately, so a shape with both yields two entries with the same
// points.
void dev_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int, fz_matrix ctm, fz_colorspace *cs,
                   const float *color, float, fz_color_params) {
    PagePath p = read_path(ctx, path, ctm);
    p.filled = true;
    p.fill_grey = grey_of(ctx, cs, color);
    reinterpret_cast<CollectDevice *>(dev)->content->paths.push_back(std::move(p));
}

void dev_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                     fz_colorspace *cs, const float *color, float, fz_color_params) {
    PagePath p = read_path(ctx, path, ctm);
    p.stroked = true;
    p.stroke_grey = grey_of(ctx, cs, color);
    // The width is given before the matrix is applied: 1.5 under a scale of 2 on both axes becomes
    // 3.
    const float scale = fz_matrix_expansion(ctm);
    p.line_width = stroke ? stroke->linewidth * scale : scale;
    reinterpret_cast<CollectDevice *>(dev)->content->paths.push_back(std::move(p));
}

// A rotated or slanted character gets the upright rectangle around its four corners.
QRectF quad_box(const fz_quad &q) {
    const fz_rect r = fz_rect_from_quad(q);
    return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1));
}

} // namespace

namespace {
// An encrypted document is read only with its password.
void unlock(PdfPage::State &s, const QString &password) {
    int locked = 0;
    fz_var(locked);
    const QByteArray pw = password.toUtf8();
    fz_try(s.ctx) {
        // A document that needs no password skips the second test, so a password given for it is
        // ignored.
        locked = fz_needs_password(s.ctx, s.doc) && !fz_authenticate_password(s.ctx, s.doc, pw.constData());
    }
    // An error during the check counts as locked, not as open.
    fz_catch(s.ctx) { locked = 1; }
    if (locked) throw core::ValueError(QStringLiteral("Cannot open PDF: password is missing or incorrect"));
}
} // namespace

PdfDocument PdfDocument::open_file(const QString &path, const QString &password) {
    auto s = new_state();
    QString error;
    const QByteArray p = path.toUtf8();
    fz_try(s->ctx) { s->doc = fz_open_document(s->ctx, p.constData()); }
    fz_catch(s->ctx) { error = QString::fromUtf8(fz_caught_message(s->ctx)); }
    if (!s->doc) throw core::ValueError(QStringLiteral("Cannot open PDF: %1").arg(error));
    unlock(*s, password);
    return PdfDocument(s);
}

PdfDocument PdfDocument::open_bytes(const QByteArray &bytes, const QString &password) {
    auto s = new_state();
    // MuPDF reads from this buffer without copying it, also when pages load later, so the pointer
    // below must come from the state's own member and not from the argument.
    s->bytes = bytes;
    QString error;
    fz_stream *stream = nullptr;
    fz_var(stream);
    fz_try(s->ctx) {
        stream = fz_open_memory(s->ctx, reinterpret_cast<const unsigned char *>(s->bytes.constData()),
                                static_cast<size_t>(s->bytes.size()));
        s->doc = fz_open_document_with_stream(s->ctx, "application/pdf", stream);
    }
    // The document holds its own reference to the stream, so this one is dropped on success and on
    // failure. Dropping null does nothing.
    fz_always(s->ctx) { fz_drop_stream(s->ctx, stream); }
    fz_catch(s->ctx) { error = QString::fromUtf8(fz_caught_message(s->ctx)); }
    if (!s->doc) throw core::ValueError(QStringLiteral("Cannot open PDF: %1").arg(error));
    unlock(*s, password);
    return PdfDocument(s);
}

// A failed count gives 0, and page() then refuses every index.
int PdfDocument::page_count() const {
    int n = 0;
    fz_var(n);
    fz_try(state_->ctx) { n = fz_count_pages(state_->ctx, state_->doc); }
    fz_catch(state_->ctx) { n = 0; }
    return n;
}

PdfPage PdfDocument::page(int index) const {
    if (index < 0 || index >= page_count())
        throw core::IndexError(QStringLiteral("PDF page %1 is outside the document").arg(index + 1));
    // Loading now makes a broken page fail here and not at its first use.
    state_->load(index);
    return PdfPage(state_, index);
}

PdfPage::PdfPage(std::shared_ptr<State> state, int index)
    : state_(std::move(state)), index_(index), cache_(std::make_shared<Cache>()) {}

QSizeF PdfPage::size() const {
    fz_rect r{};
    fz_var(r);
    fz_try(state_->ctx) { r = fz_bound_page(state_->ctx, state_->load(index_)); }
    // The default QSizeF is invalid, with both sides -1, so a caller can tell a failure from a
    // real size.
    fz_catch(state_->ctx) { return {}; }
    return QSizeF(r.x1 - r.x0, r.y1 - r.y0);
}

cv::Mat PdfPage::render_bgr(double scale) const {
    fz_context *ctx = state_->ctx;
    fz_page *page = state_->load(index_);
    fz_pixmap *pix = nullptr;
    fz_var(pix);
    QString error;
    fz_try(ctx) {
        // At scale 2 a page of 612 by 792 points becomes 1224 by 1584 pixels. The last argument
        // asks for no alpha, which gives the three bytes per pixel that CV_8UC3 expects.
        pix = fz_new_pixmap_from_page(ctx, page, fz_scale(float(scale), float(scale)), fz_device_rgb(ctx), 0);
    }
    fz_catch(ctx) { error = QString::fromUtf8(fz_caught_message(ctx)); }
    if (!pix) throw core::RuntimeError(QStringLiteral("Cannot render PDF page %1: %2").arg(index_ + 1).arg(error));
    const int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
    // This matrix only wraps the pixmap's memory, row stride included. The conversion writes to a
    // buffer of its own, so the pixmap may be dropped after it but not before.
    cv::Mat rgb(h, w, CV_8UC3, fz_pixmap_samples(ctx, pix), static_cast<size_t>(fz_pixmap_stride(ctx, pix)));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    fz_drop_pixmap(ctx, pix);
    return bgr;
}

namespace {

// A glyph name that says nothing of the character: a letter or two and the glyph's number, as
// bitmap fonts name their glyphs (`a97` is glyph 97, whatever it shows).
bool generic_glyph_name(const char *name) {
    // Digits must follow the letters to the end, so `A` or `seven` counts as a telling name.
    static const QRegularExpression generic(QStringLiteral("^(?:[A-Za-z]{1,3}[0-9]+|\\.notdef)$"));
    return generic.match(QString::fromLatin1(name)).hasMatch();
}

// The names, as MuPDF gives them, of the page's Type 3 fonts that map their codes to no text:
// no ToUnicode and only generic glyph names, so that the code MuPDF reports is the glyph's number.
std::set<QString> unmapped_type3_fonts(fz_context *ctx, fz_page *page) {
    std::set<QString> out;
    pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
    // Null means the open document is not a PDF, so it has no PDF font dictionaries to look
    // through.
    if (!pdf) return out;
    fz_try(ctx) {
        pdf_obj *fonts = pdf_dict_get(ctx, pdf_page_resources(ctx, pdf), PDF_NAME(Font));
        for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
            pdf_obj *font = pdf_dict_get_val(ctx, fonts, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3))) continue;
            if (pdf_dict_get(ctx, font, PDF_NAME(ToUnicode))) continue;
            pdf_obj *differences = pdf_dict_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(Encoding)),
                                                PDF_NAME(Differences));
            // A font without a Differences array has no name to test and stays generic. One
            // telling name is enough to clear the flag.
            bool generic = true;
            for (int k = 0, m = pdf_array_len(ctx, differences); k < m && generic; ++k) {
                pdf_obj *entry = pdf_array_get(ctx, differences, k);
                // The array mixes start codes with names, as in `97 /a97 /a98`; only the names are
                // tested.
                if (pdf_is_name(ctx, entry)) generic = generic_glyph_name(pdf_to_name(ctx, entry));
            }
            if (!generic) continue;
            pdf_obj *name = pdf_dict_get(ctx, font, PDF_NAME(Name));
            // content() looks fonts up by the name MuPDF reports, so the fallback has to equal the
            // one MuPDF gives a nameless Type 3 font.
            out.insert(QString::fromUtf8(pdf_is_name(ctx, name) ? pdf_to_name(ctx, name) : "Unnamed-T3"));
        }
    }
    fz_catch(ctx) {}
    return out;
}

} // namespace

const PageContent &PdfPage::content() const {
    if (cache_->read) return cache_->content;
    // Set before the work, so a read that fails midway is not repeated and cannot append the same
    // paths twice.
    cache_->read = true;
    fz_context *ctx = state_->ctx;
    fz_page *page = state_->load(index_);
    PageContent &content = cache_->content;
    CollectDevice *dev = nullptr;
    fz_var(dev);
    fz_try(ctx) {
        dev = fz_new_derived_device(ctx, CollectDevice);
        dev->content = &content;
        dev->base.fill_path = dev_fill_path;
        dev->base.stroke_path = dev_stroke_path;
        // The identity matrix keeps coordinates in points.
        fz_run_page(ctx, page, &dev->base, fz_identity, nullptr);
        fz_close_device(ctx, &dev->base);
    }
    fz_always(ctx) { fz_drop_device(ctx, reinterpret_cast<fz_device *>(dev)); }
    // Paths collected before a failure stay, and the text is still read.
    fz_catch(ctx) {}
    fz_stext_page *text = nullptr;
    fz_var(text);
    fz_try(ctx) {
        fz_stext_options options{};
        text = fz_new_stext_page_from_page(ctx, page, &options);
    }
    fz_catch(ctx) { text = nullptr; }
    if (!text) return content;
    const std::set<QString> unmapped = unmapped_type3_fonts(ctx, page);
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
        // Only text blocks hold lines in the union read below.
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
            PageLine line;
            line.box = QRectF(QPointF(l->bbox.x0, l->bbox.y0), QPointF(l->bbox.x1, l->bbox.y1));
            for (fz_stext_char *c = l->first_char; c; c = c->next) {
                const QString font = QString::fromUtf8(fz_font_name(ctx, c->font));
                // The Type 3 test comes first, so an ordinary font that shares a name with an
                // unmapped one stays mapped.
                const bool mapped = !fz_font_t3_procs(ctx, c->font) || !unmapped.count(font);
                line.chars.push_back({static_cast<char32_t>(c->c), quad_box(c->quad), font, c->size, mapped});
            }
            content.lines.push_back(std::move(line));
        }
    }
    // Everything kept has been copied into Qt types by now, so nothing points into the text page.
    fz_drop_stext_page(ctx, text);
    return content;
}

} // namespace eklo::recognition
