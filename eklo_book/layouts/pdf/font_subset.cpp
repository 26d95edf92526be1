// MuPDF reports errors by long jumps: the device callbacks and the document pass below keep no C++
// object with a destructor alive across a call into MuPDF that may throw.
#include "eklo_book/layouts/pdf/font_subset.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <hb-subset.h>
#include <hb.h>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace eklo::book::layouts::pdf {

namespace {

using Digest = std::array<unsigned char, 16>;

struct BlobFace {
    hb_blob_t *blob = nullptr;
    hb_face_t *face = nullptr;
    BlobFace(const QByteArray &bytes, int index) {
        blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face = hb_face_create(blob, unsigned(index));
    }
    ~BlobFace() {
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    BlobFace(const BlobFace &) = delete;
    BlobFace &operator=(const BlobFace &) = delete;
};

QByteArray bytes_of(hb_blob_t *blob) {
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    QByteArray bytes(data, qsizetype(length));
    hb_blob_destroy(blob);
    return bytes;
}

bool is_collection(const QByteArray &bytes) { return bytes.startsWith("ttcf"); }

// The glyphs each font file shows, by the digest of the file (the one MuPDF keeps for a font).
struct GlyphCollector {
    fz_device super;
    std::map<Digest, std::set<unsigned>> *used;

    static void note(fz_context *ctx, fz_device *dev, const fz_text *text) {
        auto *self = reinterpret_cast<GlyphCollector *>(dev);
        for (const fz_text_span *span = text->head; span; span = span->next) {
            fz_font *font = span->font;
            if (!font || !font->buffer) continue;
            Digest digest{};
            fz_font_digest(ctx, font, digest.data());
            std::set<unsigned> &glyphs = (*self->used)[digest];
            for (int i = 0; i < span->len; ++i) {
                if (span->items[i].gid >= 0) glyphs.insert(unsigned(span->items[i].gid));
            }
        }
    }

    static fz_device *create(fz_context *ctx, std::map<Digest, std::set<unsigned>> &used) {
        auto *d = fz_new_derived_device(ctx, GlyphCollector);
        d->used = &used;
        d->super.fill_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix, fz_colorspace *,
                                const float *, float, fz_color_params) { note(c, dev, t); };
        d->super.stroke_text = [](fz_context *c, fz_device *dev, const fz_text *t, const fz_stroke_state *, fz_matrix,
                                  fz_colorspace *, const float *, float, fz_color_params) { note(c, dev, t); };
        d->super.clip_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix, fz_rect) {
            note(c, dev, t);
        };
        d->super.clip_stroke_text = [](fz_context *c, fz_device *dev, const fz_text *t, const fz_stroke_state *,
                                       fz_matrix, fz_rect) { note(c, dev, t); };
        d->super.ignore_text = [](fz_context *c, fz_device *dev, const fz_text *t, fz_matrix) { note(c, dev, t); };
        return &d->super;
    }
};

bool collect_glyphs(fz_context *ctx, pdf_document *doc, std::map<Digest, std::set<unsigned>> &used) {
    fz_device *volatile device = nullptr;
    fz_page *volatile page = nullptr;
    bool failed = false;
    fz_try(ctx) {
        device = GlyphCollector::create(ctx, used);
        const int pages = pdf_count_pages(ctx, doc);
        for (int i = 0; i < pages; ++i) {
            page = fz_load_page(ctx, &doc->super, i);
            fz_run_page(ctx, page, device, fz_identity, nullptr);
            fz_drop_page(ctx, page);
            page = nullptr;
        }
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Six capital letters from the subset's bytes, as a subset tag.
QByteArray subset_tag(const QByteArray &subset) {
    const QByteArray hash = QCryptographicHash::hash(subset, QCryptographicHash::Md5);
    QByteArray tag(6, 'A');
    for (int i = 0; i < 6; ++i) tag[i] = char('A' + static_cast<unsigned char>(hash[i]) % 26);
    return tag;
}

// The subset of one font file, or the file itself when it cannot be made smaller.
QByteArray smaller_font(const QByteArray &font, const std::set<unsigned> &glyphs) {
    try {
        QByteArray subset = subset_font(is_collection(font) ? single_face_font(font, 0) : font, glyphs);
        return subset.size() < font.size() ? subset : font;
    } catch (const core::ValueError &) {
        return font;
    }
}

[[noreturn]] void raise(const char *what, fz_context *ctx) {
    const QString message = QString::fromUtf8(fz_caught_message(ctx));
    throw core::RuntimeError(QString::fromLatin1(what) +
                             (message.isEmpty() ? QString() : QStringLiteral(": ") + message));
}

// The object numbers of the document's font dictionaries and of the font descriptors that embed a
// TrueType file.
bool find_fonts(fz_context *ctx, pdf_document *doc, std::vector<int> &fonts, std::vector<int> &descriptors) {
    pdf_obj *volatile ref = nullptr;
    bool failed = false;
    fz_try(ctx) {
        const int objects = pdf_xref_len(ctx, doc);
        for (int num = 1; num < objects; ++num) {
            ref = pdf_new_indirect(ctx, doc, num, 0);
            pdf_obj *type = pdf_dict_get(ctx, ref, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Font))) fonts.push_back(num);
            else if (pdf_name_eq(ctx, type, PDF_NAME(FontDescriptor)) &&
                     pdf_is_stream(ctx, pdf_dict_get(ctx, ref, PDF_NAME(FontFile2))))
                descriptors.push_back(num);
            pdf_drop_obj(ctx, ref);
            ref = nullptr;
        }
    }
    fz_always(ctx) { pdf_drop_obj(ctx, ref); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The descriptor's font file, decoded, and its digest; nullptr after an error.
fz_buffer *load_font_file(fz_context *ctx, pdf_document *doc, int descriptor, unsigned char digest[16]) {
    fz_buffer *volatile buffer = nullptr;
    pdf_obj *volatile ref = nullptr;
    fz_try(ctx) {
        ref = pdf_new_indirect(ctx, doc, descriptor, 0);
        buffer = pdf_load_stream(ctx, pdf_dict_get(ctx, ref, PDF_NAME(FontFile2)));
        fz_md5_buffer(ctx, buffer, digest);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, ref); }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        return nullptr;
    }
    return buffer;
}

// The descriptor's font file replaced by `subset`, and the font's name tagged in the descriptor and
// in every font dictionary that uses it (a composite font through its descendant).
bool replace_font_file(fz_context *ctx, pdf_document *doc, int descriptor_num, const std::vector<int> &fonts,
                       const char *subset, size_t size, const char *tag) {
    fz_buffer *volatile replaced = nullptr;
    pdf_obj *volatile ref = nullptr;
    pdf_obj *volatile font = nullptr;
    bool failed = false;
    fz_try(ctx) {
        ref = pdf_new_indirect(ctx, doc, descriptor_num, 0);
        pdf_obj *descriptor = ref;
        pdf_obj *file = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2));
        replaced = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(subset), size);
        pdf_update_stream(ctx, doc, file, replaced, 0);
        pdf_dict_put_int(ctx, file, PDF_NAME(Length1), int64_t(size));
        const char *old_name = pdf_to_name(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontName)));
        if (std::strlen(old_name) > 7 && old_name[6] == '+') old_name += 7;
        char name[256];
        fz_snprintf(name, sizeof name, "%s+%s", tag, old_name);
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), name);
        for (const int font_num : fonts) {
            font = pdf_new_indirect(ctx, doc, font_num, 0);
            pdf_obj *descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
            pdf_obj *own = pdf_dict_get(ctx, descendant ? descendant : font, PDF_NAME(FontDescriptor));
            if (pdf_is_indirect(ctx, own) && pdf_to_num(ctx, own) == descriptor_num)
                pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), name);
            pdf_drop_obj(ctx, font);
            font = nullptr;
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, replaced);
        pdf_drop_obj(ctx, font);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

} // namespace

QByteArray single_face_font_file(const QString &path, int index) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read the font %1: %2").arg(path, file.errorString()));
    return single_face_font(file.readAll(), index);
}

QByteArray single_face_font(const QByteArray &bytes, int index) {
    if (!is_collection(bytes)) return bytes;
    hb_blob_t *blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    const unsigned faces = hb_face_count(blob);
    hb_blob_destroy(blob);
    if (index < 0 || unsigned(index) >= faces)
        throw core::ValueError(QStringLiteral("The font collection has no face %1").arg(index));
    const BlobFace source(bytes, index);
    hb_face_t *builder = hb_face_builder_create();
    std::array<hb_tag_t, 64> tags{};
    for (unsigned start = 0;;) {
        unsigned count = unsigned(tags.size());
        hb_face_get_table_tags(source.face, start, &count, tags.data());
        for (unsigned i = 0; i < count; ++i) {
            hb_blob_t *table = hb_face_reference_table(source.face, tags[i]);
            hb_face_builder_add_table(builder, tags[i], table);
            hb_blob_destroy(table);
        }
        if (count < tags.size()) break;
        start += count;
    }
    QByteArray face = bytes_of(hb_face_reference_blob(builder));
    hb_face_destroy(builder);
    if (face.isEmpty()) throw core::ValueError(QStringLiteral("The font collection's face %1 is empty").arg(index));
    return face;
}

QByteArray subset_font(const QByteArray &bytes, const std::set<unsigned> &glyphs) {
    const BlobFace source(bytes, 0);
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input) throw core::ValueError(QStringLiteral("No memory to subset a font"));
    hb_set_t *kept = hb_subset_input_glyph_set(input);
    hb_set_add(kept, 0);
    for (unsigned glyph : glyphs) hb_set_add(kept, glyph);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t *dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *table : {"GSUB", "GPOS", "GDEF", "JSTF", "kern", "morx", "mort", "feat", "DSIG"})
        hb_set_add(dropped, hb_tag_from_string(table, 4));
    hb_face_t *subset = hb_subset_or_fail(source.face, input);
    hb_subset_input_destroy(input);
    if (!subset) throw core::ValueError(QStringLiteral("The font cannot be subset"));
    QByteArray out = bytes_of(hb_face_reference_blob(subset));
    hb_face_destroy(subset);
    if (out.isEmpty()) throw core::ValueError(QStringLiteral("The font cannot be subset"));
    return out;
}

void subset_embedded_fonts(fz_context *ctx, pdf_document *doc) {
    std::map<Digest, std::set<unsigned>> used;
    if (!collect_glyphs(ctx, doc, used)) raise("Cannot read the fonts' glyphs", ctx);
    std::vector<int> fonts, descriptors;
    if (!find_fonts(ctx, doc, fonts, descriptors)) raise("Cannot read the fonts", ctx);
    for (const int descriptor : descriptors) {
        Digest digest{};
        fz_buffer *buffer = load_font_file(ctx, doc, descriptor, digest.data());
        if (!buffer) raise("Cannot read an embedded font", ctx);
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        const QByteArray font(reinterpret_cast<const char *>(data), qsizetype(size));
        fz_drop_buffer(ctx, buffer);
        const auto shown = used.find(digest);
        const QByteArray subset = smaller_font(font, shown == used.end() ? std::set<unsigned>{} : shown->second);
        if (subset == font) continue;
        if (!replace_font_file(ctx, doc, descriptor, fonts, subset.constData(), size_t(subset.size()),
                               subset_tag(subset).constData()))
            raise("Cannot embed a font subset", ctx);
    }
}

} // namespace eklo::book::layouts::pdf
