/*
 * Writes a book's PDF through MuPDF, from drawing calls to the finished file. Between begin_page
 * and end_page the board canvas, plain text, pictures and HTML boxes all draw on the one current
 * page device held in State, which also owns the context and the loaded fonts. Pages go to a
 * temporary file beside the target. close() then reopens that file, renames font resources, shares
 * equal images, subsets fonts, saves a second file and moves it over the target. If close() is not
 * reached or fails, the destructor removes the temporary file and the target is not replaced.
 */
#include "eklo_book/layouts/pdf/pdf_book_writer.h"

#include "eklo_book/layouts/pdf/font_subset.h"
#include "eklo_book/layouts/pdf/image_sharing.h"
#include "eklo_book/layouts/pdf/unicode_font_resolver.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <array>
#include <cmath>
#include <map>
#include <set>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <mupdf/ucdn.h>
}

namespace eklo::book::layouts::pdf {

namespace {

constexpr float KAPPA = 0.5522847f; // control point distance of a quarter circle

// QColor keeps 16 bits a channel: rounded to five decimals, 0.62 is written as 0.62 again.
float channel(double value) { return static_cast<float>(std::round(value * 1e5) / 1e5); }

void set_rgb(const QColor &c, float rgb[3]) {
    rgb[0] = channel(c.redF());
    rgb[1] = channel(c.greenF());
    rgb[2] = channel(c.blueF());
}

// The character's glyph in the font, else in the font MuPDF's fallback loader gives for its script
// (`used` is set to the font that has it; the fallback belongs to the context).
int glyph_of(fz_context *ctx, fz_font *f, uint code, fz_font **used) {
    // Common is script 0, which tells MuPDF to look up the script from the character itself.
    return fz_encode_character_with_fallback(ctx, f, int(code), UCDN_SCRIPT_COMMON, FZ_LANG_UNSET, used);
}

// Measures with the same glyph and fallback choice as add_glyphs; if the two differed, lines would
// be broken and centred by widths that are not the ones drawn. Advances are in units of the text
// size: 0.5 at 10 pt adds 5 pt.
float advances(fz_context *ctx, fz_font *f, const QList<uint> &codes, float size) {
    float width = 0;
    for (uint code : codes) {
        fz_font *used = f;
        const int gid = glyph_of(ctx, f, code, &used);
        width += fz_advance_glyph(ctx, used, gid, 0) * size;
    }
    return width;
}

void add_glyphs(fz_context *ctx, fz_text *t, fz_font *f, const QList<uint> &codes, float size, float x,
                float baseline) {
    for (uint code : codes) {
        fz_font *used = f;
        const int gid = glyph_of(ctx, f, code, &used);
        // The vertical scale is negative because glyph outlines grow upwards while page
        // coordinates grow downwards.
        const fz_matrix trm = {size, 0, 0, -size, x, baseline};
        // The character code goes along with the glyph so that the PDF's text can be searched and
        // copied.
        fz_show_glyph(ctx, t, used, trm, gid, int(code), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        x += fz_advance_glyph(ctx, used, gid, 0) * size;
    }
}

// A font of MuPDF's over the bytes of one font face; nullptr after an error.
fz_font *font_from_bytes(fz_context *ctx, const char *name, const QByteArray &bytes) {
    // MuPDF errors are long jumps. A local changed inside fz_try and read after it has to be
    // volatile, or its value may be lost; the same holds for the other volatile locals here.
    fz_buffer *volatile buffer = nullptr;
    fz_font *volatile font = nullptr;
    fz_try(ctx) {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
        font = fz_new_font_from_buffer(ctx, name, buffer, 0, 0);
    }
    // The font holds its own reference to the buffer, so this one is dropped on success as well.
    fz_always(ctx) { fz_drop_buffer(ctx, buffer); }
    fz_catch(ctx) { return nullptr; }
    return font;
}

// The font MuPDF asks for when a text's font lacks a character: the installed CJK font for Chinese,
// Japanese and Korean (and for the common punctuation they use), DejaVu for Latin, Greek and
// Cyrillic. A collection's first face, which is the one a reader of the embedded file sees.
fz_font *script_fallback_font(fz_context *ctx, int script, int, int, int bold, int) {
    QString kind;
    switch (script) {
    case UCDN_SCRIPT_HAN:
    case UCDN_SCRIPT_HIRAGANA:
    case UCDN_SCRIPT_KATAKANA:
    case UCDN_SCRIPT_HANGUL:
    case UCDN_SCRIPT_BOPOMOFO:
    case UCDN_SCRIPT_COMMON: kind = QStringLiteral("cjk"); break;
    case UCDN_SCRIPT_LATIN:
    case UCDN_SCRIPT_GREEK:
    case UCDN_SCRIPT_CYRILLIC: kind = QStringLiteral("cyrillic"); break;
    // A null font hands the search back to MuPDF.
    default: return nullptr;
    }
    QByteArray bytes;
    // MuPDF calls this function from C, so no C++ exception may leave it.
    try {
        const std::optional<QString> file = UnicodeFontResolver().script_font(kind, bold != 0);
        if (!file) return nullptr;
        bytes = single_face_font_file(*file);
    } catch (const std::exception &) {
        return nullptr; // MuPDF goes on to its own fallbacks
    }
    return font_from_bytes(ctx, kind == QStringLiteral("cjk") ? "eklo-cjk" : "eklo-fallback", bytes);
}

// The hook for CJK collections: whichever one is asked for, it gets the regular-weight font used
// for Han.
fz_font *cjk_fallback_font(fz_context *ctx, const char *, int, int serif) {
    return script_fallback_font(ctx, UCDN_SCRIPT_HAN, FZ_LANG_UNSET, serif, 0, 0);
}

// Passes every drawing call on to the page, first giving the fonts of each text the digests of the
// font files they were read from. The PDF device finds a font's resource by the digest of its file;
// the story layout reads its fonts anew for every box, and hashing a megabyte of font per card
// would cost most of a book's rendering time.
struct DigestSeedingDevice {
    // Must stay the first member: MuPDF allocates and passes the whole struct as an fz_device, and
    // the casts below rely on both having the same address.
    fz_device super;
    // Borrowed: closing or dropping this device leaves the page's device open.
    fz_device *target;
    // Also borrowed, so the map must outlive the device.
    const std::map<const fz_buffer *, std::array<unsigned char, 16>> *digests;

    static void seed(fz_device *dev, const fz_text *text) {
        const auto *self = reinterpret_cast<const DigestSeedingDevice *>(dev);
        for (const fz_text_span *span = text->head; span; span = span->next) {
            fz_font *font = span->font;
            if (!font || font->has_digest) continue;
            // The lookup is by buffer address. It works because fonts loaded from the archive keep
            // the very buffer that archived_font stored there. A font from elsewhere is not found,
            // and MuPDF hashes it itself.
            const auto it = self->digests->find(font->buffer);
            if (it == self->digests->end()) continue;
            std::copy(it->second.begin(), it->second.end(), font->digest);
            font->has_digest = 1;
        }
    }
    static fz_device *to(fz_device *dev) { return reinterpret_cast<DigestSeedingDevice *>(dev)->target; }

    static fz_device *create(fz_context *ctx, fz_device *target,
                             const std::map<const fz_buffer *, std::array<unsigned char, 16>> &digests) {
        // MuPDF clears the new struct, and a hook left null makes the call do nothing. A kind of
        // drawing not forwarded below would therefore silently miss the page. close_device is left
        // null, so closing this device does not close the target.
        auto *d = fz_new_derived_device(ctx, DigestSeedingDevice);
        d->target = target;
        d->digests = &digests;
        fz_device &v = d->super;
        v.fill_path = [](fz_context *c, fz_device *dev, const fz_path *p, int eo, fz_matrix m, fz_colorspace *cs,
                         const float *col, float a,
                         fz_color_params cp) { fz_fill_path(c, to(dev), p, eo, m, cs, col, a, cp); };
        v.stroke_path = [](fz_context *c, fz_device *dev, const fz_path *p, const fz_stroke_state *st, fz_matrix m,
                           fz_colorspace *cs, const float *col, float a,
                           fz_color_params cp) { fz_stroke_path(c, to(dev), p, st, m, cs, col, a, cp); };
        v.clip_path = [](fz_context *c, fz_device *dev, const fz_path *p, int eo, fz_matrix m, fz_rect sc) {
            fz_clip_path(c, to(dev), p, eo, m, sc);
        };
        v.clip_stroke_path = [](fz_context *c, fz_device *dev, const fz_path *p, const fz_stroke_state *st, fz_matrix m,
                                fz_rect sc) { fz_clip_stroke_path(c, to(dev), p, st, m, sc); };
        v.fill_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix m, fz_colorspace *cs,
                         const float *col, float a, fz_color_params cp) {
            // The digest has to be there before the target sees the text, since that is when it
            // looks up the font; the other text hooks keep the same order.
            seed(dev, t);
            fz_fill_text(c, to(dev), t, m, cs, col, a, cp);
        };
        v.stroke_text = [](fz_context *c, fz_device *dev, const fz_text *t, const fz_stroke_state *st, fz_matrix m,
                           fz_colorspace *cs, const float *col, float a, fz_color_params cp) {
            seed(dev, t);
            fz_stroke_text(c, to(dev), t, st, m, cs, col, a, cp);
        };
        v.clip_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix m, fz_rect sc) {
            seed(dev, t);
            fz_clip_text(c, to(dev), t, m, sc);
        };
        v.clip_stroke_text = [](fz_context *c, fz_device *dev, const fz_text *t, const fz_stroke_state *st, fz_matrix m,
                                fz_rect sc) {
            seed(dev, t);
            fz_clip_stroke_text(c, to(dev), t, st, m, sc);
        };
        v.ignore_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix m) {
            seed(dev, t);
            fz_ignore_text(c, to(dev), t, m);
        };
        v.fill_shade = [](fz_context *c, fz_device *dev, fz_shade *sh, fz_matrix m, float a, fz_color_params cp) {
            fz_fill_shade(c, to(dev), sh, m, a, cp);
        };
        v.fill_image = [](fz_context *c, fz_device *dev, fz_image *img, fz_matrix m, float a, fz_color_params cp) {
            fz_fill_image(c, to(dev), img, m, a, cp);
        };
        v.fill_image_mask = [](fz_context *c, fz_device *dev, fz_image *img, fz_matrix m, fz_colorspace *cs,
                               const float *col, float a,
                               fz_color_params cp) { fz_fill_image_mask(c, to(dev), img, m, cs, col, a, cp); };
        v.clip_image_mask = [](fz_context *c, fz_device *dev, fz_image *img, fz_matrix m, fz_rect sc) {
            fz_clip_image_mask(c, to(dev), img, m, sc);
        };
        v.pop_clip = [](fz_context *c, fz_device *dev) { fz_pop_clip(c, to(dev)); };
        v.begin_mask = [](fz_context *c, fz_device *dev, fz_rect r, int lum, fz_colorspace *cs, const float *bc,
                          fz_color_params cp) { fz_begin_mask(c, to(dev), r, lum, cs, bc, cp); };
        v.end_mask = [](fz_context *c, fz_device *dev) { fz_end_mask(c, to(dev)); };
        v.begin_group = [](fz_context *c, fz_device *dev, fz_rect r, fz_colorspace *cs, int iso, int ko, int bm,
                           float a) { fz_begin_group(c, to(dev), r, cs, iso, ko, bm, a); };
        v.end_group = [](fz_context *c, fz_device *dev) { fz_end_group(c, to(dev)); };
        // The result must be passed back: it tells the caller whether the tile's content is
        // already known and need not be drawn again.
        v.begin_tile = [](fz_context *c, fz_device *dev, fz_rect area, fz_rect view, float xs, float ys, fz_matrix m,
                          int id) { return fz_begin_tile_id(c, to(dev), area, view, xs, ys, m, id); };
        v.end_tile = [](fz_context *c, fz_device *dev) { fz_end_tile(c, to(dev)); };
        v.render_flags = [](fz_context *c, fz_device *dev, int set, int clear) {
            fz_render_flags(c, to(dev), set, clear);
        };
        v.set_default_colorspaces = [](fz_context *c, fz_device *dev, fz_default_colorspaces *dcs) {
            fz_set_default_colorspaces(c, to(dev), dcs);
        };
        v.begin_layer = [](fz_context *c, fz_device *dev, const char *name) { fz_begin_layer(c, to(dev), name); };
        v.end_layer = [](fz_context *c, fz_device *dev) { fz_end_layer(c, to(dev)); };
        return &d->super;
    }
};

// Places the story into a box of the given size at the largest scale up to 1 at which all of it
// fits, as an HTML box does: a card's text shrinks rather than vanishing from a narrow strip.
// Returns the scale; the story is left placed at it.
float fit_story(fz_context *ctx, fz_story *story, float width, float height) {
    fz_rect filled;
    // The story is laid out in an enlarged box and drawn reduced. At scale 0.5 a box of 100 x 40
    // offers 200 x 80. Zero from fz_place_story means nothing was left over.
    const auto fits = [&](float scale) {
        return fz_place_story(ctx, story, fz_make_rect(0, 0, width / scale, height / scale), &filled) == 0;
    };
    if (fits(1)) return 1;
    // Ten halvings narrow the range of 0.95 to about 0.001. If no tried scale fits, low stays at
    // 0.05 and only the part of the story that was placed is drawn.
    float low = 0.05f, high = 1;
    for (int step = 0; step < 10; ++step) {
        const float middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    // The last trial may have been one that failed, and drawing uses the latest placement, so the
    // story is placed again at the scale returned.
    fits(low);
    return low;
}

// Gives each page's fonts one key each in the page's Font resources: the resource name a font was
// loaded under (the first font that wants a name gets it), else the first key MuPDF gave it. MuPDF's
// PDF device adds a key for every font object it is handed, and the story layout hands it the same
// font anew for every box: a page named one font under up to 17 keys, which ghostscript reports as
// an error it repaired. The page's "Tf" operators follow the keys.
void name_font_resources(fz_context *ctx, pdf_document *doc, const std::map<QByteArray, QByteArray> &names) {
    // Matches a font selection such as "/F3 12 Tf": the first group is the key, the second the
    // size and operator, which are copied unchanged.
    static const QRegularExpression tf(QStringLiteral("/([A-Za-z0-9_.+-]+)(\\s+-?[0-9.]+\\s+Tf)"));
    for (int i = 0; i < pdf_count_pages(ctx, doc); ++i) {
        pdf_obj *page = pdf_lookup_page_obj(ctx, doc, i);
        pdf_obj *fonts = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), PDF_NAME(Font));
        // The page's keys in order with the font each names (a direct font names itself alone).
        struct Entry {
            QByteArray key;
            // The font's object number, which shows when two keys mean the same font. Direct fonts
            // get -1, -2 and so on by position, which cannot clash with a real number.
            int font;
            QByteArray wanted;
        };
        std::vector<Entry> entries;
        for (int k = 0; k < pdf_dict_len(ctx, fonts); ++k) {
            pdf_obj *value = pdf_dict_get_val(ctx, fonts, k);
            QByteArray base = pdf_to_name(ctx, pdf_dict_get(ctx, value, PDF_NAME(BaseFont)));
            // For example, "ABCDEF+Arial" is looked up as "Arial".
            if (base.size() > 7 && base[6] == '+') base = base.mid(7); // a subset tag
            const auto it = names.find(base);
            entries.push_back({pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, k)),
                               pdf_is_indirect(ctx, value) ? pdf_to_num(ctx, value) : -1 - k,
                               it != names.end() ? it->second : QByteArray()});
        }
        // Two passes, so that wanted names are handed out before any leftover key can occupy them.
        // With F0 and F2 naming object 5, F1 naming object 7 and "helv" wanted for 5, object 5
        // becomes helv and object 7 keeps F1.
        std::map<int, QByteArray> key_of_font;
        std::set<QByteArray> taken;
        for (const Entry &e : entries) {
            if (e.wanted.isEmpty() || key_of_font.count(e.font) || taken.count(e.wanted)) continue;
            key_of_font.emplace(e.font, e.wanted);
            taken.insert(e.wanted);
        }
        for (const Entry &e : entries) {
            if (key_of_font.count(e.font)) continue;
            QByteArray key = e.key;
            // A key already handed out is replaced by the first free one of F0, F1 and so on. A
            // later font that finds its own key gone moves on in the same way.
            for (int n = 0; taken.count(key); ++n) key = "F" + QByteArray::number(n);
            key_of_font.emplace(e.font, key);
            taken.insert(key);
        }
        std::map<QString, QString> renamed;
        for (const Entry &e : entries)
            if (key_of_font[e.font] != e.key)
                renamed.emplace(QString::fromLatin1(e.key), QString::fromLatin1(key_of_font[e.font]));
        // A page whose keys are all right already is left untouched.
        if (renamed.empty()) continue;
        // The dictionary is emptied before it is refilled. The references kept here hold direct
        // fonts alive in between and are dropped once the entries are back.
        std::vector<std::pair<QByteArray, pdf_obj *>> kept;
        std::set<int> placed;
        // Only the first entry of each font is kept; the text is redirected to its new key below.
        for (const Entry &e : entries)
            if (placed.insert(e.font).second)
                kept.emplace_back(key_of_font[e.font], pdf_keep_obj(ctx, pdf_dict_gets(ctx, fonts, e.key.constData())));
        while (pdf_dict_len(ctx, fonts) > 0) pdf_dict_del(ctx, fonts, pdf_dict_get_key(ctx, fonts, 0));
        for (auto &[key, value] : kept) {
            pdf_dict_puts(ctx, fonts, key.constData(), value);
            pdf_drop_obj(ctx, value);
        }
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        // A page's content may be a single stream or an array of them.
        const int streams = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int k = 0; k < streams; ++k) {
            pdf_obj *stream = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, k) : contents;
            fz_buffer *buffer = pdf_load_stream(ctx, stream);
            unsigned char *data = nullptr;
            const size_t n = fz_buffer_storage(ctx, buffer, &data);
            // Latin-1 maps each byte to one character and back, so binary data in the stream
            // survives the trip through QString.
            const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(n));
            fz_drop_buffer(ctx, buffer);
            QString out;
            out.reserve(text.size());
            qsizetype at = 0;
            // One pass over the original text, copying the stretches between matches. A replaced
            // key is not looked at again, so F0 can become F1 while F1 becomes something else.
            for (auto m = tf.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const auto it = renamed.find(match.captured(1));
                if (it == renamed.end()) continue;
                out += QStringView(text).mid(at, match.capturedStart(0) - at);
                out += u'/' + it->second + match.captured(2);
                at = match.capturedEnd(0);
            }
            out += QStringView(text).mid(at);
            const QByteArray bytes = out.toLatin1();
            fz_buffer *replaced = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
            // The last argument says that the data is not compressed; the final save compresses
            // it.
            fz_try(ctx) { pdf_update_stream(ctx, doc, stream, replaced, 0); }
            fz_always(ctx) { fz_drop_buffer(ctx, replaced); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        }
    }
}

} // namespace

// Holds all that the writer owns and is itself the canvas that begin_page returns. Every handle
// belongs to ctx, so ctx has to be released last.
struct PdfBookWriter::State : shared::BoardCanvas {
    fz_context *ctx = nullptr;
    fz_document_writer *writer = nullptr;
    // Set only while a page is open and owned by the document writer. close() and the destructor
    // read it to see whether a page still has to be ended.
    fz_device *device = nullptr;
    fz_font *font = nullptr;
    // Keyed by weight and file, for example "b:" before the path; owned here.
    std::map<QString, fz_font *> text_fonts;
    // Stays null until the first HTML font is added.
    fz_archive *archive = nullptr;
    std::map<QString, QByteArray> archive_names;
    // Keyed by the address of the buffer. The archive keeps these buffers alive, so an address is
    // not reused while its entry is in use.
    std::map<const fz_buffer *, std::array<unsigned char, 16>> font_digests;
    QString target;
    // The file to remove when the book is not finished; close() switches it to the second file.
    QString temp;
    std::vector<std::pair<QByteArray, QByteArray>> info;
    // BaseFont of a font given a resource name -> that name (the PDF device numbers its own).
    std::map<QByteArray, QByteArray> resource_names;
    // Set only after the target has been replaced; until then the destructor removes temp.
    bool closed = false;
    bool subset_fonts = true;

    // For use right after a MuPDF error, as the message is the last one caught by the context.
    [[noreturn]] void fail(const char *what) const {
        throw core::RuntimeError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(fz_caught_message(ctx))));
    }

    // Takes over the path and frees it whether drawing succeeds or not, so callers must not use it
    // afterwards. An invalid colour leaves out the fill or the outline, and so does a pen width of
    // 0 for the outline.
    void draw(fz_path *path, const QColor &fill, const shared::CanvasPen &pen) {
        float rgb[3];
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

    float advance(uint code) {
        volatile float a = 0;
        fz_try(ctx) {
            fz_font *used = font;
            const int gid = glyph_of(ctx, font, code, &used);
            a = fz_advance_glyph(ctx, used, gid, 0);
        }
        fz_catch(ctx) { fail("Cannot set text"); }
        return a;
    }

    fz_path *new_path() {
        fz_path *volatile path = nullptr;
        fz_try(ctx) { path = fz_new_path(ctx); }
        fz_catch(ctx) { fail("Cannot draw"); }
        return path;
    }

    // Nothing to remove: shapes are not kept but go straight to the page. The tags of the other
    // calls are ignored for the same reason.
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
    void create_oval(const QRectF &r, const QColor &fill, const shared::CanvasPen &outline,
                     const QStringList &) override {
        const float cx = float(r.center().x()), cy = float(r.center().y());
        const float rx = float(r.width() / 2), ry = float(r.height() / 2);
        // An oval is four Bézier quarters, starting at its rightmost point. With a radius of 10
        // the control points lie 5.52 from the axis.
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
    float width_of(fz_font *f, const QList<uint> &codes, float size) {
        volatile float width = 0;
        fz_try(ctx) { width = advances(ctx, f, codes, size); }
        fz_catch(ctx) { fail("Cannot set text"); }
        return width;
    }

    // One line of glyphs from its baseline start.
    void show_line(fz_font *f, float x, float baseline, const QList<uint> &codes, float size, const QColor &color) {
        float rgb[3];
        set_rgb(color, rgb);
        fz_text *volatile t = nullptr;
        fz_try(ctx) {
            t = fz_new_text(ctx);
            add_glyphs(ctx, t, f, codes, size, x, baseline);
            fz_fill_text(ctx, device, t, fz_identity, fz_device_rgb(ctx), rgb, 1, fz_default_color_params);
        }
        fz_always(ctx) { fz_drop_text(ctx, t); }
        fz_catch(ctx) { fail("Cannot set text"); }
    }

    void create_text(const QPointF &centre, const QString &text, const shared::CanvasFont &canvas_font,
                     const QColor &color, const QStringList &) override {
        const float size = float(canvas_font.size);
        const QList<uint> codes = text.toUcs4();
        const float width = width_of(font, codes, size);
        // Half the width to the left centres the line. The baseline lies 0.34 of the size below
        // the centre, which puts capitals and digits about midway: at 10 pt and y 100 it is 103.4.
        show_line(font, float(centre.x()) - width / 2, float(centre.y()) + 0.34f * size, codes, size, color);
    }

    // The text font of a file and weight, loaded once per writer.
    fz_font *text_font(bool bold, const QString &file, const QString &name = {}) {
        // The name is not part of the key, so the first call for a file and weight decides the
        // font's resource name. Later calls with another name get the same font.
        const QString key = (bold ? QStringLiteral("b:") : QStringLiteral("r:")) + file;
        if (const auto it = text_fonts.find(key); it != text_fonts.end()) return it->second;
        const QByteArray font_name = name.isEmpty() ? QByteArray(bold ? "eklo-bold" : "eklo-regular") : name.toUtf8();
        fz_font *f = file.isEmpty() ? base14(bold ? "Helvetica-Bold" : "Helvetica")
                                    : font_from_bytes(ctx, font_name.constData(), face_of(file));
        if (!f) fail("Cannot load a font");
        // Remembered under the name the font is expected to carry as BaseFont in the file, which
        // is how name_font_resources finds it during close().
        if (!name.isEmpty())
            resource_names.emplace(file.isEmpty() ? QByteArray(bold ? "Helvetica-Bold" : "Helvetica") : font_name,
                                   name.toUtf8());
        text_fonts.emplace(key, f);
        return f;
    }

    fz_font *base14(const char *name) {
        fz_font *volatile f = nullptr;
        fz_try(ctx) { f = fz_new_base14_font(ctx, name); }
        fz_catch(ctx) { return nullptr; }
        return f;
    }

    // The bytes of a font file's first face (a collection holds several; a PDF embeds one).
    static QByteArray face_of(const QString &file) {
        // All errors of the font reader reach callers as RuntimeError with the original message.
        try {
            return single_face_font_file(file);
        } catch (const core::Error &e) {
            throw core::RuntimeError(QStringLiteral("Cannot load a font: ") + e.message());
        }
    }

    // The archive name of a font file the HTML boxes use, its bytes read once per writer.
    QByteArray archived_font(const QString &file) {
        if (const auto it = archive_names.find(file); it != archive_names.end()) return it->second;
        // Entries are never removed, so the count gives a new name each time: font-0.ttf,
        // font-1.ttf.
        const QByteArray name = QByteArrayLiteral("font-") + QByteArray::number(qulonglong(archive_names.size())) +
                                QByteArrayLiteral(".ttf");
        const QByteArray face = face_of(file);
        fz_buffer *volatile bytes = nullptr;
        fz_try(ctx) {
            if (!archive) archive = fz_new_tree_archive(ctx, nullptr);
            bytes = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(face.constData()),
                                                   size_t(face.size()));
            fz_tree_archive_add_buffer(ctx, archive, name.constData(), bytes);
            std::array<unsigned char, 16> digest{};
            // This is the MD5 that MuPDF would compute for a font over this buffer, so the device
            // finds the same resource with or without it.
            fz_md5_buffer(ctx, bytes, digest.data());
            font_digests[static_cast<const fz_buffer *>(bytes)] = digest;
        }
        fz_always(ctx) { fz_drop_buffer(ctx, bytes); }
        fz_catch(ctx) { fail("Cannot load a font"); }
        // Recorded only after the archive has the font; a failed load leaves no name pointing at
        // nothing.
        archive_names.emplace(file, name);
        return name;
    }

    // The context goes last because the other drops need it. Dropping null does nothing in MuPDF,
    // so this also works after a constructor that got only part of the way.
    void release() {
        for (auto &[key, f] : text_fonts) fz_drop_font(ctx, f);
        text_fonts.clear();
        fz_drop_archive(ctx, archive);
        archive = nullptr;
        fz_drop_document_writer(ctx, writer);
        writer = nullptr;
        fz_drop_font(ctx, font);
        font = nullptr;
        fz_drop_context(ctx);
        ctx = nullptr;
    }
};

namespace {

struct SetLine {
    double baseline;
    QList<uint> codes;
};

// The lines of a text box: paragraphs broken at blanks to the box's width, one line height of
// 1.2 x size apart from the first baseline one size below the top. `fits` tells whether every line
// stays inside the box.
template <typename Width>
std::vector<SetLine> set_lines(const QRectF &box, const QString &text, double size, Width width_of, bool &fits) {
    std::vector<SetLine> lines;
    fits = true;
    const double line_height = 1.2 * size;
    // For size 10 and a box top of 0 the baselines are 10, 22 and 34; a box 30 high holds two of
    // the lines.
    double baseline = box.top() + size;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        const auto flush = [&]() {
            // Only the baseline counts, so descenders may reach below the box. The 0.01 absorbs
            // rounding.
            if (baseline > box.bottom() + 0.01) fits = false;
            const QList<uint> codes = line.toUcs4();
            // True only of a single word wider than the box, as words are never broken. It keeps
            // its line and makes the text count as not fitting.
            if (width_of(codes) > box.width() + 0.01) fits = false;
            lines.push_back({baseline, codes});
            baseline += line_height;
            line.clear();
        };
        // Runs of blanks collapse to one, and leading blanks disappear.
        for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // The first word of a line is taken whatever its width; otherwise a long word would
            // first push out an empty line.
            if (!line.isEmpty() && width_of(candidate.toUcs4()) > box.width()) {
                flush();
                line = word;
            } else {
                line = candidate;
            }
        }
        // Ends the paragraph. An empty paragraph passes only here and gives an empty line, so
        // blank lines keep their height.
        flush();
    }
    return lines;
}

} // namespace

// Draws from the top and drops the lines that do not fit. It does not shrink the text: the caller
// passes the size that fitting_scale led to.
void PdfBookWriter::text_box(const QRectF &box, const QString &text, double size, bool bold, const QString &font_file,
                             const QColor &color, const QString &font_name) {
    if (text.isEmpty()) return;
    State &s = *state_;
    fz_font *f = s.text_font(bold, font_file, font_name);
    const float points = float(size);
    bool fits = true;
    const auto lines = set_lines(
        box, text, size, [&](const QList<uint> &codes) { return s.width_of(f, codes, points); }, fits);
    for (const SetLine &line : lines) {
        // The same limit as in set_lines. Baselines only grow, so no later line could fit either.
        // Lines that are too wide are still drawn whole.
        if (line.baseline > box.bottom() + 0.01) break;
        s.show_line(f, float(box.left()), float(line.baseline), line.codes, points, color);
    }
}

// A trial run of text_box through the same line breaking, so both agree on what fits. It loads the
// font too, which means that the font name given here may be the one that sticks.
bool PdfBookWriter::text_fits(const QRectF &box, const QString &text, double size, bool bold, const QString &font_file,
                              const QString &font_name) {
    if (text.isEmpty()) return true;
    State &s = *state_;
    fz_font *f = s.text_font(bold, font_file, font_name);
    const float points = float(size);
    bool fits = true;
    set_lines(
        box, text, size, [&](const QList<uint> &codes) { return s.width_of(f, codes, points); }, fits);
    return fits;
}

// Finds the largest scale up to 1 by halving, precise to about 0.0002. If the limit is 0.7, the
// first trial at 0.525 fits and the next at 0.7625 does not. It returns 0.0 if not even 0.05 fits,
// which callers must handle before multiplying a size by it.
double PdfBookWriter::fitting_scale(const QRectF &box, const QString &text, double size, bool bold,
                                    const QString &font_file, const QString &font_name) {
    const auto fits = [&](double scale) { return text_fits(box, text, size * scale, bold, font_file, font_name); };
    if (fits(1.0)) return 1.0;
    double low = 0.05, high = 1.0;
    for (int step = 0; step < 12; ++step) {
        const double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    // low may still be the 0.05 that was never tried, so it is checked here.
    return fits(low) ? low : 0.0;
}

// Decodes the picture to plain RGB and places it centred in the box with its proportions kept.
// Unreadable data throws ValueError before anything is drawn.
void PdfBookWriter::picture_box(const QRectF &box, const QByteArray &encoded) {
    QImage image;
    if (!image.loadFromData(encoded) || image.isNull())
        throw core::ValueError(QStringLiteral("The picture cannot be read"));
    // Transparent pictures are painted onto white, because the image below is stored without a
    // mask.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    const int w = image.width(), h = image.height();
    QByteArray samples;
    samples.reserve(qsizetype(w) * h * 3);
    // Copied row by row because QImage pads rows to four bytes: a row 5 pixels wide uses 15 of 16
    // bytes, and the padding would shift the rows that follow.
    for (int y = 0; y < h; ++y)
        samples.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(w) * 3);
    // A zlib stream is what FlateDecode reads: qCompress puts a four-byte length before it. Level 1:
    // diagrams are flat colours, and a book of 2,100 pictures deflates in a third less time.
    const QByteArray deflated = qCompress(samples, 1).mid(4);
    // The smaller ratio wins, and small pictures are enlarged as well. A 200 x 100 picture in a 50
    // x 50 box gets scale 0.25, so it is 50 x 25 with 12.5 free above and below.
    const double scale = std::min(box.width() / w, box.height() / h);
    const double dw = w * scale, dh = h * scale;
    const double x = box.left() + (box.width() - dw) / 2, y = box.top() + (box.height() - dh) / 2;
    State &s = *state_;
    fz_context *ctx = s.ctx;
    fz_compressed_buffer *volatile compressed = nullptr;
    fz_image *volatile picture = nullptr;
    fz_try(ctx) {
        compressed = fz_malloc_struct(ctx, fz_compressed_buffer);
        compressed->buffer = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(deflated.constData()), size_t(deflated.size()));
        // These values must match the samples made above: three colours of 8 bits, with predictor
        // 1, meaning none.
        compressed->params.type = FZ_IMAGE_FLATE;
        compressed->params.u.flate.columns = w;
        compressed->params.u.flate.colors = 3;
        compressed->params.u.flate.bpc = 8;
        compressed->params.u.flate.predictor = 1;
        // The call below takes over the buffer even when it fails. The variable is cleared first
        // so that the cleanup does not free it a second time.
        fz_compressed_buffer *owned = compressed;
        compressed = nullptr;
        picture = fz_new_image_from_compressed_buffer(ctx, w, h, 8, fz_device_rgb(ctx), 96, 96, 0, 0, nullptr, nullptr,
                                                      owned, nullptr);
        // MuPDF draws an image into the unit square, so the matrix alone sets its size and its
        // upper left corner.
        fz_fill_image(ctx, s.device, picture, fz_make_matrix(float(dw), 0, 0, float(dh), float(x), float(y)), 1,
                      fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, picture);
        fz_drop_compressed_buffer(ctx, compressed);
    }
    fz_catch(ctx) { s.fail("Cannot draw a picture"); }
}

// Sets marked-up text in a box, shrunk as a whole if it is too tall. Each face becomes an
// @font-face rule whose source is a name in the writer's archive, where the story layout looks it
// up.
void PdfBookWriter::html_box(const QRectF &box, const QString &html, const QString &css,
                             const std::vector<FontFace> &faces) {
    if (html.isEmpty()) return;
    State &s = *state_;
    QString rules;
    for (const FontFace &face : faces) {
        // A face without a file gets no rule, so its family is left to MuPDF's own choice.
        if (face.file.isEmpty()) continue;
        rules += QStringLiteral("@font-face{font-family:\"%1\";font-weight:%2;font-style:%3;src:url(\"%4\");}\n")
                     .arg(face.family, face.bold ? QStringLiteral("bold") : QStringLiteral("normal"),
                          face.italic ? QStringLiteral("italic") : QStringLiteral("normal"),
                          QString::fromLatin1(s.archived_font(face.file)));
    }
    const QByteArray style = (rules + css).toUtf8();
    const QByteArray document = (QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>")).toUtf8();
    fz_context *ctx = s.ctx;
    fz_buffer *volatile buffer = nullptr;
    fz_story *volatile story = nullptr;
    fz_device *volatile seeding = nullptr;
    fz_try(ctx) {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(document.constData()),
                                                size_t(document.size()));
        // The 12 is the base text size in points, which applies where the CSS sets none.
        story = fz_new_story(ctx, buffer, style.constData(), 12, s.archive);
        // Has to come before drawing, which uses the placement that this call leaves behind.
        const float scale = fit_story(ctx, story, float(box.width()), float(box.height()));
        seeding = DigestSeedingDevice::create(ctx, s.device, s.font_digests);
        // Scales first and moves second, so the enlarged layout shrinks back to the box's size and
        // the offset itself is not scaled.
        fz_draw_story(ctx, story, seeding,
                      fz_concat(fz_scale(scale, scale), fz_translate(float(box.left()), float(box.top()))));
        // Ends only the wrapping device; the page stays open for more drawing.
        fz_close_device(ctx, seeding);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, seeding);
        fz_drop_story(ctx, story);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) { s.fail("Cannot set marked-up text"); }
}

// Reserves the temporary file, starts MuPDF and opens the document writer. A constructor that
// throws gets no destructor call, so the failure paths here clean up by hand.
PdfBookWriter::PdfBookWriter(const QString &target, const QString &board_font_file)
    : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.target = target;
    {
        const QFileInfo info(target);
        // Created in the target's folder, which must exist, so that the final move stays within
        // one file system.
        QTemporaryFile reserve(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".XXXXXX.tmp")));
        // The file has to outlast this object, because MuPDF opens it again by name.
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(target, reserve.errorString()));
        s.temp = reserve.fileName();
    }
    QByteArray board_face;
    try {
        if (!board_font_file.isEmpty()) board_face = State::face_of(board_font_file);
    } catch (...) {
        QFile::remove(s.temp);
        state_.reset();
        throw;
    }
    s.ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!s.ctx) throw core::RuntimeError(QStringLiteral("Cannot start MuPDF"));
    // The fallback hooks belong to the context and have to be in place before any text is
    // measured.
    fz_install_load_system_font_funcs(s.ctx, nullptr, &cjk_fallback_font, &script_fallback_font);
    const QByteArray temp = QFile::encodeName(s.temp);
    s.font = board_face.isEmpty() ? s.base14("Helvetica-Bold") : font_from_bytes(s.ctx, "eklo-board", board_face);
    fz_try(s.ctx) {
        // Raised as a MuPDF error so that a missing font takes the same cleanup path as a writer
        // that cannot be opened.
        if (!s.font) fz_throw(s.ctx, FZ_ERROR_GENERIC, "cannot load the board font");
        // No merging of equal objects: MuPDF would make equal pages (blank ones) one page object.
        s.writer = fz_new_document_writer(s.ctx, temp.constData(), "pdf", "compress,garbage=compact");
    }
    fz_catch(s.ctx) {
        // Copied before release() frees the context that holds the message.
        const QString message = QString::fromUtf8(fz_caught_message(s.ctx));
        s.release();
        QFile::remove(s.temp);
        state_.reset();
        throw core::RuntimeError(QStringLiteral("Cannot write %1: %2").arg(target, message));
    }
}

// After a successful close() this only frees memory. Otherwise it ends a page still open, ignores
// errors because a destructor must not throw, and removes the unfinished file.
PdfBookWriter::~PdfBookWriter() {
    if (!state_) return;
    State &s = *state_;
    fz_try(s.ctx) {
        if (s.writer && !s.closed) {
            if (s.device) fz_end_page(s.ctx, s.writer);
        }
    }
    fz_catch(s.ctx) {}
    // Comes before the removal so that MuPDF no longer has the file open.
    s.release();
    if (!s.closed) QFile::remove(s.temp);
}

// Starts a page with the origin at its upper left corner and sizes in points. The canvas returned
// is the same object for every page and lives as long as the writer; draw on it only until
// end_page.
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
    // Marks that no page is open, so close() does not end this one again.
    s.device = nullptr;
}

// Only stored here and written by close(), so it must be called before that. A later call replaces
// all four values.
void PdfBookWriter::set_info(const QString &title, const QString &author, const QString &subject,
                             const QString &creator) {
    state_->info = {{"Title", title.toUtf8()},
                    {"Author", author.toUtf8()},
                    {"Subject", subject.toUtf8()},
                    {"Creator", creator.toUtf8()}};
}

// Read once, in close().
void PdfBookWriter::set_subset_fonts(bool subset) { state_->subset_fonts = subset; }

// Finishes the file and puts it in place of the target. An error at any step throws and leaves
// closed false, so the destructor removes the temporary file.
void PdfBookWriter::close() {
    State &s = *state_;
    if (s.device) end_page();
    fz_try(s.ctx) { fz_close_document_writer(s.ctx, s.writer); }
    fz_catch(s.ctx) { s.fail("Cannot save the PDF"); }
    // The writer embeds whole font files, has no document information of its own, numbers the font
    // resources itself and adds every picture it draws as a new image: a second save gives the file
    // font subsets, the information, the fonts' own resource names and one image per picture.
    const QString final_temp = s.temp + QStringLiteral(".final");
    const QByteArray from = QFile::encodeName(s.temp), to = QFile::encodeName(final_temp);
    pdf_document *volatile doc = nullptr;
    // Releases the document before removing the second file, then throws. The first file is left
    // to the destructor.
    const auto give_up = [&](const QString &message) {
        pdf_drop_document(s.ctx, doc);
        QFile::remove(final_temp);
        throw core::RuntimeError(QStringLiteral("Cannot save the PDF: ") + message);
    };
    bool failed = false;
    fz_try(s.ctx) {
        doc = pdf_open_document(s.ctx, from.constData());
        if (!s.info.empty()) {
            pdf_obj *info = pdf_add_new_dict(s.ctx, doc, 4);
            // The trailer takes over the reference, so info is not dropped here and stays usable
            // in the loop.
            pdf_dict_put_drop(s.ctx, pdf_trailer(s.ctx, doc), PDF_NAME(Info), info);
            for (const auto &[key, value] : s.info)
                pdf_dict_put_text_string(s.ctx, info, pdf_new_name(s.ctx, key.constData()), value.constData());
        }
        name_font_resources(s.ctx, doc, s.resource_names);
    }
    fz_catch(s.ctx) { failed = true; }
    if (failed) give_up(QString::fromUtf8(fz_caught_message(s.ctx)));
    try {
        // Must run before the save, whose garbage collection then drops the image copies that
        // nothing names any more.
        share_equal_images(s.ctx, doc);
        if (s.subset_fonts) subset_embedded_fonts(s.ctx, doc);
    } catch (const core::Error &e) {
        give_up(e.message());
    }
    fz_try(s.ctx) {
        pdf_write_options opts = pdf_default_write_options;
        // Collected and compacted, equal objects not merged (equal pages would become one object).
        opts.do_garbage = 2;
        // Also compresses the page contents that name_font_resources stored as plain text.
        opts.do_compress = 1;
        opts.do_compress_images = 1;
        opts.do_compress_fonts = 1;
        pdf_save_document(s.ctx, doc, to.constData(), &opts);
    }
    fz_catch(s.ctx) { failed = true; }
    if (failed) give_up(QString::fromUtf8(fz_caught_message(s.ctx)));
    // The document reads from the first file while it is open, so it is closed before that file is
    // removed.
    pdf_drop_document(s.ctx, doc);
    QFile::remove(s.temp);
    // From here on the destructor would remove the second file if syncing or moving it fails.
    s.temp = final_temp;
    // The book is the old one or the new one after a power loss, never a cut file.
    core::sync_file(s.temp);
    core::commit_temp_file(s.temp, s.target);
    s.closed = true;
}

} // namespace eklo::book::layouts::pdf
