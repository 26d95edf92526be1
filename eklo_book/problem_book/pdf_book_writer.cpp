/*
 * Writes a PDF through MuPDF into a temporary file beside the target and moves it over the target
 * once it is fully saved. State holds the MuPDF handles and is also the canvas that begin_page
 * hands out, so shapes, centred text and wrapped text boxes go to the device of the open page.
 * Pages run begin_page, drawing, end_page, one at a time; close then finishes the file, adds the
 * document information and does the move. State::fail turns a caught MuPDF error into
 * core::RuntimeError.
 */
#include "eklo_book/problem_book/pdf_book_writer.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace eklo::book::problem_book {

namespace {

constexpr float KAPPA = 0.5522847f; // control point distance of a quarter circle

void set_rgb(const QColor &c, float rgb[3]) {
    rgb[0] = static_cast<float>(c.redF());
    rgb[1] = static_cast<float>(c.greenF());
    rgb[2] = static_cast<float>(c.blueF());
}

} // namespace

// device is set only while a page is open, so it doubles as the flag for that; it belongs to the
// writer and is not dropped here. While closed is false, temp names a file that still has to be
// moved or removed.
struct PdfBookWriter::State : shared::BoardCanvas {
    fz_context *ctx = nullptr;
    fz_document_writer *writer = nullptr;
    fz_device *device = nullptr;
    fz_font *font = nullptr;
    QString target;
    QString temp;
    std::vector<std::pair<QByteArray, QByteArray>> info;
    bool closed = false;

    // Reads the message of the last caught MuPDF error, so call it before another fitz call can
    // replace that message.
    [[noreturn]] void fail(const char *what) const {
        throw core::RuntimeError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(fz_caught_message(ctx))));
    }

    // Takes over the path and drops it whether drawing works or not, so callers must not use it
    // afterwards. An invalid fill colour means no fill; an invalid pen colour or a width of 0
    // means no outline. The fill comes first so that the outline stays visible on top.
    void draw(fz_path *path, const QColor &fill, const shared::CanvasPen &pen) {
        float rgb[3];
        // Volatile because fz_try is built on setjmp: a plain local changed inside the block may
        // have lost its value when fz_always reads it after an error.
        fz_stroke_state *volatile stroke = nullptr;
        fz_try(ctx) {
            if (fill.isValid()) {
                set_rgb(fill, rgb);
                fz_fill_path(ctx, device, path, 0, fz_identity, fz_device_rgb(ctx), rgb, 1, fz_default_color_params);
            }
            if (pen.color.isValid() && pen.width > 0) {
                stroke = fz_new_stroke_state(ctx);
                stroke->linewidth = static_cast<float>(pen.width);
                set_rgb(pen.color, rgb);
                fz_stroke_path(ctx, device, path, stroke, fz_identity, fz_device_rgb(ctx), rgb, 1,
                               fz_default_color_params);
            }
        }
        fz_always(ctx) {
            fz_drop_stroke_state(ctx, stroke);
            fz_drop_path(ctx, path);
        }
        fz_catch(ctx) { fail("Cannot draw"); }
    }

    // Gives the width of a character as a share of the font size: 0.6 at size 10 takes 6 points.
    float advance(uint code) {
        volatile float a = 0;
        fz_try(ctx) { a = fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, int(code)), 0); }
        fz_catch(ctx) { fail("Cannot set text"); }
        return a;
    }

    fz_path *new_path() {
        fz_path *volatile path = nullptr;
        fz_try(ctx) { path = fz_new_path(ctx); }
        fz_catch(ctx) { fail("Cannot draw"); }
        return path;
    }

    void delete_all() override {}
    void create_line(const QLineF &line, const shared::CanvasPen &pen, const QStringList &) override {
        fz_path *path = new_path();
        fz_moveto(ctx, path, float(line.x1()), float(line.y1()));
        fz_lineto(ctx, path, float(line.x2()), float(line.y2()));
        draw(path, QColor(), pen);
    }
    void create_rectangle(const QRectF &r, const QColor &fill, const shared::CanvasPen &outline,
                          const QStringList &) override {
        fz_path *path = new_path();
        fz_rectto(ctx, path, float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
        draw(path, fill, outline);
    }
    // Joins four quarter curves, starting at the rightmost point. For a box 20 wide and 10 high,
    // rx is 10 and ry is 5, so kx is about 5.52 and ky about 2.76.
    void create_oval(const QRectF &r, const QColor &fill, const shared::CanvasPen &outline,
                     const QStringList &) override {
        const float cx = float(r.center().x()), cy = float(r.center().y());
        const float rx = float(r.width() / 2), ry = float(r.height() / 2);
        const float kx = KAPPA * rx, ky = KAPPA * ry;
        fz_path *path = new_path();
        fz_moveto(ctx, path, cx + rx, cy);
        fz_curveto(ctx, path, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
        fz_curveto(ctx, path, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
        fz_curveto(ctx, path, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
        fz_curveto(ctx, path, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
        fz_closepath(ctx, path);
        draw(path, fill, outline);
    }
    void create_polygon(const QList<QPointF> &points, const QColor &fill, const shared::CanvasPen &outline,
                        const QStringList &) override {
        if (points.isEmpty()) return;
        fz_path *path = new_path();
        fz_moveto(ctx, path, float(points[0].x()), float(points[0].y()));
        for (qsizetype i = 1; i < points.size(); ++i) fz_lineto(ctx, path, float(points[i].x()), float(points[i].y()));
        fz_closepath(ctx, path);
        draw(path, fill, outline);
    }
    // Centres the text on the point in two passes, the first for glyphs and total width, the
    // second for placing. Three glyphs with an advance of 0.5 at size 10 are 15 wide, so around x
    // = 100 they start at 92.5, 97.5 and 102.5. Of the canvas font only the size is used.
    void create_text(const QPointF &centre, const QString &text, const shared::CanvasFont &canvas_font,
                     const QColor &color, const QStringList &) override {
        const float size = float(canvas_font.size);
        // UCS-4 keeps a surrogate pair as one code, so glyphs and codes have the same length and
        // share an index below.
        const QList<uint> codes = text.toUcs4();
        std::vector<int> glyphs;
        float width = 0;
        fz_try(ctx) {
            for (uint code : codes) {
                const int gid = fz_encode_character(ctx, font, int(code));
                glyphs.push_back(gid);
                width += fz_advance_glyph(ctx, font, gid, 0) * size;
            }
        }
        fz_catch(ctx) { fail("Cannot set text"); }
        const float start_x = float(centre.x()) - width / 2;
        const float y = float(centre.y()) + 0.34f * size;
        float rgb[3];
        set_rgb(color, rgb);
        fz_text *volatile t = nullptr;
        fz_try(ctx) {
            t = fz_new_text(ctx);
            float x = start_x;
            for (size_t i = 0; i < glyphs.size(); ++i) {
                // Glyph outlines have y pointing up while the page has it pointing down, hence the
                // negative vertical scale.
                const fz_matrix trm = {size, 0, 0, -size, x, y};
                fz_show_glyph(ctx, t, font, trm, glyphs[i], int(codes[qsizetype(i)]), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
                x += fz_advance_glyph(ctx, font, glyphs[i], 0) * size;
            }
            fz_fill_text(ctx, device, t, fz_identity, fz_device_rgb(ctx), rgb, 1, fz_default_color_params);
        }
        fz_always(ctx) { fz_drop_text(ctx, t); }
        fz_catch(ctx) { fail("Cannot set text"); }
    }
};

// Sets left-aligned text, breaking at newlines and spaces. At size 10 in a box 36 high the
// baselines lie 10, 22 and 34 below the top; a fourth line at 46 is left out without an error.
void PdfBookWriter::text_box(const QRectF &box, const QString &text, double size, const QColor &color) {
    State &s = *state_;
    const auto width_of = [&s, size](const QString &t) {
        double w = 0;
        for (uint code : t.toUcs4()) w += s.advance(code) * size;
        return w;
    };
    const double line_height = 1.2 * size;
    double baseline = box.top() + size;
    const shared::CanvasFont font{QStringLiteral("eklo-board"), size, true};
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        const auto flush = [&]() {
            // The baseline does not move on this return, so after one line that is too low all
            // later ones are skipped too.
            if (baseline > box.bottom() + 0.01) return;
            const double w = width_of(line);
            // create_text centres its text, so it gets the middle of the line, and the 0.34 taken
            // off here cancels the shift it adds.
            s.create_text(QPointF(box.left() + w / 2, baseline - 0.34 * size), line, font, color, {});
            baseline += line_height;
            line.clear();
        };
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // A word wider than the box gets a line of its own and runs past the right edge; the
            // test for an empty line avoids flushing a blank line before it.
            if (!line.isEmpty() && width_of(candidate) > box.width()) {
                flush();
                line = word;
            } else {
                line = candidate;
            }
        }
        // Runs for a blank paragraph as well, which therefore takes up one line of space.
        flush();
    }
}

PdfBookWriter::PdfBookWriter(const QString &target, const QString &board_font_file)
    : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.target = target;
    {
        const QFileInfo info(target);
        // The file is made in the target's folder so that the final replacement stays on one file
        // system. Opening it settles the unique name, and without auto-removal it outlives this
        // block for MuPDF to write to.
        QTemporaryFile reserve(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".XXXXXX.tmp")));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(target, reserve.errorString()));
        s.temp = reserve.fileName();
    }
    s.ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!s.ctx) throw core::RuntimeError(QStringLiteral("Cannot start MuPDF"));
    const QByteArray temp = QFile::encodeName(s.temp);
    const QByteArray font_path = QFile::encodeName(board_font_file);
    fz_try(s.ctx) {
        s.font = font_path.isEmpty() ? fz_new_base14_font(s.ctx, "Helvetica-Bold")
                                     : fz_new_font_from_file(s.ctx, "eklo-board", font_path.constData(), 0, 0);
        s.writer = fz_new_document_writer(s.ctx, temp.constData(), "pdf", "compress,garbage=4");
    }
    // The destructor does not run when the constructor throws, so everything is released by hand.
    // The message is copied first because it belongs to the context.
    fz_catch(s.ctx) {
        const QString message = QString::fromUtf8(fz_caught_message(s.ctx));
        fz_drop_font(s.ctx, s.font);
        fz_drop_context(s.ctx);
        QFile::remove(s.temp);
        state_.reset();
        throw core::RuntimeError(QStringLiteral("Cannot write %1: %2").arg(target, message));
    }
}

// Ends a page left open, then drops the font before the context it was made in. Errors are
// swallowed because a destructor must not throw. After a successful close the temporary file has
// become the target, so there is nothing to remove.
PdfBookWriter::~PdfBookWriter() {
    if (!state_) return;
    State &s = *state_;
    fz_try(s.ctx) {
        if (s.writer && !s.closed) {
            if (s.device) fz_end_page(s.ctx, s.writer);
        }
    }
    fz_catch(s.ctx) {}
    fz_drop_document_writer(s.ctx, s.writer);
    fz_drop_font(s.ctx, s.font);
    fz_drop_context(s.ctx);
    if (!s.closed) QFile::remove(s.temp);
}

shared::BoardCanvas &PdfBookWriter::begin_page(const QSizeF &size) {
    State &s = *state_;
    fz_try(s.ctx) {
        s.device = fz_begin_page(s.ctx, s.writer, fz_make_rect(0, 0, float(size.width()), float(size.height())));
    }
    fz_catch(s.ctx) { s.fail("Cannot begin a page"); }
    return s;
}

void PdfBookWriter::end_page() {
    State &s = *state_;
    fz_try(s.ctx) { fz_end_page(s.ctx, s.writer); }
    fz_catch(s.ctx) { s.fail("Cannot end a page"); }
    s.device = nullptr;
}

// The values are only stored here and reach the file in close, so they must be set before it.
void PdfBookWriter::set_info(const QString &title, const QString &author, const QString &subject,
                             const QString &creator) {
    state_->info = {{"Title", title.toUtf8()},
                    {"Author", author.toUtf8()},
                    {"Subject", subject.toUtf8()},
                    {"Creator", creator.toUtf8()}};
}

void PdfBookWriter::close() {
    State &s = *state_;
    if (s.device) end_page();
    fz_try(s.ctx) { fz_close_document_writer(s.ctx, s.writer); }
    fz_catch(s.ctx) { s.fail("Cannot save the PDF"); }
    if (!s.info.empty()) {
        // The writer has no document information of its own: the saved file gets it in a second save.
        const QString final_temp = s.temp + QStringLiteral(".info");
        const QByteArray from = QFile::encodeName(s.temp), to = QFile::encodeName(final_temp);
        pdf_document *volatile doc = nullptr;
        bool failed = false;
        fz_try(s.ctx) {
            doc = pdf_open_document(s.ctx, from.constData());
            pdf_obj *info = pdf_add_new_dict(s.ctx, doc, 4);
            // The trailer takes over the reference to the dictionary and keeps it alive, so info
            // stays usable for the entries added next.
            pdf_dict_put_drop(s.ctx, pdf_trailer(s.ctx, doc), PDF_NAME(Info), info);
            for (const auto &[key, value] : s.info)
                pdf_dict_put_text_string(s.ctx, info, pdf_new_name(s.ctx, key.constData()), value.constData());
            pdf_write_options opts = pdf_default_write_options;
            opts.do_garbage = 4;
            opts.do_compress = 1;
            opts.do_compress_images = 1;
            opts.do_compress_fonts = 1;
            pdf_save_document(s.ctx, doc, to.constData(), &opts);
        }
        fz_always(s.ctx) { pdf_drop_document(s.ctx, doc); }
        fz_catch(s.ctx) { failed = true; }
        if (failed) {
            QFile::remove(final_temp);
            // The caught message is still available here because no fitz call has come in between.
            s.fail("Cannot save the PDF");
        }
        QFile::remove(s.temp);
        // From now on this is the file to move, or the one the destructor removes if the
        // replacement throws.
        s.temp = final_temp;
    }
    core::replace_file(s.temp, s.target);
    s.closed = true;
}

} // namespace eklo::book::problem_book
