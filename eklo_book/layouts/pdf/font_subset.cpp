// MuPDF reports errors by long jumps: the device callbacks and the document pass below keep no C++
// object with a destructor alive across a call into MuPDF that may throw.
#include "eklo_book/layouts/pdf/font_subset.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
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

// The glyphs every page shows (`only`: that page alone).
bool collect_glyphs(fz_context *ctx, pdf_document *doc, std::map<Digest, std::set<unsigned>> &used, int only = -1) {
    fz_device *volatile device = nullptr;
    fz_page *volatile page = nullptr;
    bool failed = false;
    fz_try(ctx) {
        device = GlyphCollector::create(ctx, used);
        const int pages = pdf_count_pages(ctx, doc);
        for (int i = std::max(only, 0); i < (only >= 0 ? std::min(only + 1, pages) : pages); ++i) {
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

// A bare CFF font (no OpenType table directory starts it: a CFF header is version 1, a header size).
bool is_bare_cff(const QByteArray &bytes) { return bytes.size() > 4 && bytes[0] == 1 && bytes[1] == 0; }

// What a CFF font's Top DICT tells: its glyph count (the count of its CharStrings INDEX, whose
// offset operator 17 gives; 0 when the data cannot be read) and whether it is CID-keyed (operator
// 12 30, ROS: its charset gives each glyph's CID).
struct CffTop {
    unsigned glyphs = 0;
    bool cid_keyed = false;
};
CffTop read_cff_top(const QByteArray &cff) {
    const auto *data = reinterpret_cast<const unsigned char *>(cff.constData());
    const qsizetype size = cff.size();
    const auto u16 = [&](qsizetype at) { return at + 2 <= size ? unsigned(data[at] << 8 | data[at + 1]) : 0u; };
    const auto offset = [&](qsizetype at, int bytes) {
        unsigned value = 0;
        for (int i = 0; i < bytes && at + i < size; ++i) value = value << 8 | data[at + i];
        return value;
    };
    // An INDEX: count, offset size, count + 1 offsets, data. Returns where it ends and where its first
    // item starts and ends.
    struct Index {
        qsizetype end = 0, first = 0, first_end = 0;
    };
    const auto index_at = [&](qsizetype at) {
        Index index;
        const unsigned count = u16(at);
        if (count == 0) {
            index.end = at + 2;
            return index;
        }
        const int bytes = at + 2 < size ? data[at + 2] : 0;
        const qsizetype offsets = at + 3;
        const qsizetype base = offsets + qsizetype(count + 1) * bytes - 1;
        index.first = base + offset(offsets, bytes);
        index.first_end = base + offset(offsets + bytes, bytes);
        index.end = base + offset(offsets + qsizetype(count) * bytes, bytes);
        return index;
    };
    CffTop read;
    if (size < 4) return read;
    const Index names = index_at(data[2]);
    const Index top = index_at(names.end);
    std::vector<long> operands;
    for (qsizetype at = top.first; at < top.first_end && at < size;) {
        const unsigned char b = data[at];
        if (b <= 21) {
            const unsigned op = b == 12 && at + 1 < size ? 0x0c00u | data[at + 1] : b;
            if (op == 17 && !operands.empty()) {
                const qsizetype charstrings = qsizetype(operands.back());
                read.glyphs = charstrings > 0 && charstrings < size ? u16(charstrings) : 0;
            }
            if (op == 0x0c1e) read.cid_keyed = true;
            at += b == 12 ? 2 : 1;
            operands.clear();
        } else if (b == 28) {
            operands.push_back(short(u16(at + 1)));
            at += 3;
        } else if (b == 29) {
            operands.push_back(long(int(offset(at + 1, 4))));
            at += 5;
        } else if (b == 30) {
            for (++at; at < size && (data[at] & 0x0f) != 0x0f && (data[at] >> 4) != 0x0f; ++at) {
            }
            ++at;
            operands.push_back(0);
        } else if (b >= 32 && b <= 246) {
            operands.push_back(long(b) - 139);
            ++at;
        } else if (b >= 247 && b <= 250) {
            operands.push_back((long(b) - 247) * 256 + (at + 1 < size ? data[at + 1] : 0) + 108);
            at += 2;
        } else if (b >= 251 && b <= 254) {
            operands.push_back(-(long(b) - 251) * 256 - (at + 1 < size ? data[at + 1] : 0) - 108);
            at += 2;
        } else {
            return {};
        }
    }
    return read;
}

// A bare CFF font's subset, through an OpenType font holding it: harfbuzz subsets fonts, not bare
// CFF data. ValueError when it cannot be subset.
QByteArray subset_bare_cff(const QByteArray &cff, const std::set<unsigned> &glyphs) {
    const unsigned count = read_cff_top(cff).glyphs;
    if (count == 0) throw core::ValueError(QStringLiteral("The CFF font cannot be read"));
    // maxp version 0.5: the glyph count alone, which harfbuzz reads the glyphs' number from.
    QByteArray maxp("\x00\x00\x50\x00", 4);
    maxp.append(char(count >> 8)).append(char(count & 0xff));
    hb_face_t *builder = hb_face_builder_create();
    const std::pair<const char *, const QByteArray *> tables[] = {{"CFF ", &cff}, {"maxp", &maxp}};
    for (const auto &[name, table] : tables) {
        const hb_tag_t tag = hb_tag_from_string(name, 4);
        hb_blob_t *blob = hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        hb_face_builder_add_table(builder, tag, blob);
        hb_blob_destroy(blob);
    }
    const QByteArray wrapped = bytes_of(hb_face_reference_blob(builder));
    hb_face_destroy(builder);
    const QByteArray subset = subset_font(wrapped, glyphs);
    const BlobFace face(subset, 0);
    QByteArray out = bytes_of(hb_face_reference_table(face.face, hb_tag_from_string("CFF ", 4)));
    if (out.isEmpty()) throw core::ValueError(QStringLiteral("The CFF font cannot be subset"));
    return out;
}

QByteArray subset_face(const QByteArray &bytes, const std::set<unsigned> &glyphs, bool keep_glyph_numbers);

QByteArray cff_table(const QByteArray &open_type) {
    const BlobFace face(open_type, 0);
    return bytes_of(hb_face_reference_table(face.face, hb_tag_from_string("CFF ", 4)));
}

// The subset of one font file, or the file itself when it cannot be made smaller. The glyph numbers
// stay as they were, but for an OpenType font of CID-keyed CFF outlines (Noto Sans CJK): the PDF
// draws those by CID, which the subset's charset keeps for every glyph, so the subset is its bare
// CFF table with the glyphs numbered anew (kept in place, a CJK font's 65,000 glyph slots cost
// 50 kB of empty outlines; readers map a bare CFF font's CIDs through its charset, where poppler
// takes an OpenType font's CIDs for glyph numbers).
QByteArray smaller_font(const QByteArray &font, const std::set<unsigned> &glyphs) {
    try {
        const QByteArray face = is_collection(font) ? single_face_font(font, 0) : font;
        QByteArray subset;
        if (is_bare_cff(font)) subset = subset_bare_cff(font, glyphs);
        else if (read_cff_top(cff_table(face)).cid_keyed) subset = cff_table(subset_face(face, glyphs, false));
        else subset = subset_font(face, glyphs);
        if (subset.isEmpty()) return font;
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

// Whether the descriptor embeds a font file of a form MuPDF writes a composite font in: a TrueType
// file (FontFile2), or a FontFile3 of CFF outlines, bare (CIDFontType0C) or inside an OpenType font
// (OpenType: how MuPDF embeds an OpenType font with CFF outlines, Noto Sans CJK among them).
bool embeds_subsettable_file(fz_context *ctx, pdf_obj *descriptor) {
    if (pdf_is_stream(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2)))) return true;
    pdf_obj *file = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
    if (!pdf_is_stream(ctx, file)) return false;
    pdf_obj *subtype = pdf_dict_get(ctx, file, PDF_NAME(Subtype));
    return pdf_name_eq(ctx, subtype, PDF_NAME(CIDFontType0C)) || pdf_name_eq(ctx, subtype, PDF_NAME(OpenType));
}

// The object numbers of the document's font dictionaries and of the font descriptors whose file can
// be subset (embeds_subsettable_file).
bool find_fonts(fz_context *ctx, pdf_document *doc, std::vector<int> &fonts, std::vector<int> &descriptors) {
    pdf_obj *volatile ref = nullptr;
    bool failed = false;
    fz_try(ctx) {
        const int objects = pdf_xref_len(ctx, doc);
        for (int num = 1; num < objects; ++num) {
            ref = pdf_new_indirect(ctx, doc, num, 0);
            pdf_obj *type = pdf_dict_get(ctx, ref, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Font))) fonts.push_back(num);
            else if (pdf_name_eq(ctx, type, PDF_NAME(FontDescriptor)) && embeds_subsettable_file(ctx, ref))
                descriptors.push_back(num);
            pdf_drop_obj(ctx, ref);
            ref = nullptr;
        }
    }
    fz_always(ctx) { pdf_drop_obj(ctx, ref); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The descriptor's font file, decoded; nullptr after an error. `open_type`: whether it is embedded
// as an OpenType font with CFF outlines (FontFile3 of subtype OpenType).
fz_buffer *load_font_file(fz_context *ctx, pdf_document *doc, int descriptor, bool &open_type) {
    fz_buffer *volatile buffer = nullptr;
    pdf_obj *volatile ref = nullptr;
    fz_try(ctx) {
        ref = pdf_new_indirect(ctx, doc, descriptor, 0);
        pdf_obj *file = pdf_dict_get(ctx, ref, PDF_NAME(FontFile2));
        if (!file) file = pdf_dict_get(ctx, ref, PDF_NAME(FontFile3));
        open_type = pdf_name_eq(ctx, pdf_dict_get(ctx, file, PDF_NAME(Subtype)), PDF_NAME(OpenType));
        buffer = pdf_load_stream(ctx, file);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, ref); }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        return nullptr;
    }
    return buffer;
}

// The descriptor's font file and the digest MuPDF knows the font by when it draws the pages: that
// of the file, or for an OpenType font with CFF outlines that of its CFF table, the one part of the
// file MuPDF loads.
QByteArray font_file_of(fz_context *ctx, pdf_document *doc, int descriptor, Digest &digest) {
    bool open_type = false;
    fz_buffer *buffer = load_font_file(ctx, doc, descriptor, open_type);
    if (!buffer) raise("Cannot read an embedded font", ctx);
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    fz_drop_buffer(ctx, buffer);
    QByteArray loaded = bytes;
    if (open_type) {
        const BlobFace face(bytes, 0);
        loaded = bytes_of(hb_face_reference_table(face.face, hb_tag_from_string("CFF ", 4)));
    }
    const QByteArray md5 = QCryptographicHash::hash(loaded, QCryptographicHash::Md5);
    std::copy(md5.begin(), md5.end(), reinterpret_cast<char *>(digest.data()));
    return bytes;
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
        const bool true_type = file != nullptr;
        if (!true_type) file = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
        replaced = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(subset), size);
        pdf_update_stream(ctx, doc, file, replaced, 0);
        if (true_type) pdf_dict_put_int(ctx, file, PDF_NAME(Length1), int64_t(size));
        // An OpenType font replaced by a bare CFF subset (smaller_font) is embedded as one.
        if (!true_type && size > 4 && subset[0] == 1 && subset[1] == 0) {
            pdf_dict_put(ctx, file, PDF_NAME(Subtype), PDF_NAME(CIDFontType0C));
            pdf_dict_del(ctx, file, PDF_NAME(Length1));
        }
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

// The CIDFont (the descendant of a composite font) that draws from the descriptor, or nullptr.
pdf_obj *cid_font_of(fz_context *ctx, pdf_document *doc, int descriptor_num, const std::vector<int> &fonts,
                     int *font_num) {
    for (const int num : fonts) {
        pdf_obj *font = pdf_load_object(ctx, doc, num);
        pdf_obj *descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
        pdf_obj *own = pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor));
        pdf_drop_obj(ctx, font);
        if (descendant && pdf_is_indirect(ctx, own) && pdf_to_num(ctx, own) == descriptor_num) {
            if (font_num) *font_num = num;
            return descendant;
        }
    }
    return nullptr;
}

// The number of the composite font that draws from the descriptor; 0 when there is none.
int cid_font_number(fz_context *ctx, pdf_document *doc, int descriptor_num, const std::vector<int> &fonts) {
    int num = 0;
    fz_try(ctx) { cid_font_of(ctx, doc, descriptor_num, fonts, &num); }
    fz_catch(ctx) { num = 0; }
    return num;
}

using Widths = std::map<unsigned, float>;

// The widths (the W array) of the CIDFont that draws from the descriptor, by glyph: MuPDF writes its
// fonts with an identity CID-to-glyph map, so the CIDs are the glyphs. Empty for a simple font.
// `default_width`: the width of the glyphs the array leaves out (DW, else 1000).
bool widths_of(fz_context *ctx, pdf_document *doc, int descriptor_num, const std::vector<int> &fonts, Widths &out,
               float *default_width = nullptr) {
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *cid_font = cid_font_of(ctx, doc, descriptor_num, fonts, nullptr);
        pdf_obj *widths = pdf_dict_get(ctx, cid_font, PDF_NAME(W));
        if (default_width) {
            pdf_obj *dw = pdf_dict_get(ctx, cid_font, PDF_NAME(DW));
            *default_width = pdf_is_number(ctx, dw) ? pdf_to_real(ctx, dw) : 1000;
        }
        const int n = pdf_array_len(ctx, widths);
        for (int i = 0; i + 1 < n;) {
            const int first = pdf_array_get_int(ctx, widths, i);
            pdf_obj *second = pdf_array_get(ctx, widths, i + 1);
            if (pdf_is_array(ctx, second)) {
                for (int k = 0; k < pdf_array_len(ctx, second); ++k)
                    out[unsigned(std::max(first + k, 0))] = pdf_array_get_real(ctx, second, k);
                i += 2;
            } else {
                const int last = std::min(pdf_to_int(ctx, second), first + 0xffff);
                const float width = pdf_array_get_real(ctx, widths, i + 2);
                for (int cid = std::max(first, 0); cid <= last; ++cid) out[unsigned(cid)] = width;
                i += 3;
            }
        }
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The CIDFont's W array made of `widths`, runs of consecutive glyphs as one entry each.
bool set_widths(fz_context *ctx, pdf_document *doc, int descriptor_num, const std::vector<int> &fonts,
                const Widths &widths) {
    pdf_obj *volatile kept = nullptr;
    bool failed = false;
    fz_try(ctx) {
        pdf_obj *cid_font = cid_font_of(ctx, doc, descriptor_num, fonts, nullptr);
        if (cid_font) {
            kept = pdf_new_array(ctx, doc, 16);
            pdf_obj *run = nullptr;
            long next = -1;
            for (const auto &[glyph, width] : widths) {
                if (long(glyph) != next || !run) {
                    pdf_array_push_int(ctx, kept, int64_t(glyph));
                    run = pdf_array_push_array(ctx, kept, 8);
                }
                pdf_array_push_real(ctx, run, width);
                next = long(glyph) + 1;
            }
            pdf_dict_put(ctx, cid_font, PDF_NAME(W), kept);
        }
    }
    fz_always(ctx) { pdf_drop_obj(ctx, kept); }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The widths of the kept glyphs alone, each listed (those the array left out with the default
// width), so the array also tells which glyphs a subset kept: MuPDF lists every glyph of the whole
// font, 20 kB for a font of which a book shows a few dozen glyphs.
Widths kept_widths(const Widths &all, const std::set<unsigned> &glyphs, float default_width) {
    Widths kept;
    for (const unsigned glyph : glyphs) {
        const auto it = all.find(glyph);
        kept.emplace(glyph, it != all.end() ? it->second : default_width);
    }
    return kept;
}

// A ToUnicode CMap's entries: the text (UTF-16BE, in hex) of each CID.
using Unicodes = std::map<unsigned, QByteArray>;

Unicodes read_to_unicode(const QByteArray &cmap) {
    Unicodes out;
    static const QRegularExpression sections(QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tokens(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    const QString text = QString::fromLatin1(cmap);
    for (auto section = sections.globalMatch(text); section.hasNext();) {
        const auto m = section.next();
        const bool range = m.captured(1) == QLatin1String("bfrange");
        std::vector<QString> items; // hex strings, "[" and "]"
        for (auto token = tokens.globalMatch(m.captured(2)); token.hasNext();) {
            const auto t = token.next();
            items.push_back(t.captured(1).isNull() ? t.captured(0) : t.captured(1));
        }
        for (std::size_t i = 0; i < items.size();) {
            if (!range) {
                if (i + 1 < items.size()) out[items[i].toUInt(nullptr, 16)] = items[i + 1].toLatin1();
                i += 2;
                continue;
            }
            if (i + 2 >= items.size()) break;
            const unsigned low = items[i].toUInt(nullptr, 16),
                           high = std::min(items[i + 1].toUInt(nullptr, 16), low + 0xffff);
            if (items[i + 2] == QLatin1String("[")) {
                std::size_t k = i + 3;
                for (unsigned cid = low; cid <= high && k < items.size() && items[k] != QLatin1String("]"); ++cid, ++k)
                    out[cid] = items[k].toLatin1();
                while (k < items.size() && items[k] != QLatin1String("]")) ++k;
                i = k + 1;
            } else {
                const QString &first = items[i + 2];
                const qsizetype last_digits = std::min<qsizetype>(first.size(), 4);
                const QString stem = first.left(first.size() - last_digits);
                const unsigned start = first.right(last_digits).toUInt(nullptr, 16);
                for (unsigned cid = low; cid <= high; ++cid)
                    out[cid] = (stem +
                                QStringLiteral("%1").arg(start + (cid - low), int(last_digits), 16, QLatin1Char('0')))
                                   .toLatin1();
                i += 3;
            }
        }
    }
    return out;
}

QByteArray write_to_unicode(const Unicodes &unicodes) {
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo <</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = unicodes.begin();
    while (it != unicodes.end()) {
        const std::size_t block = std::min<std::size_t>(100, std::size_t(std::distance(it, unicodes.end())));
        out += QByteArray::number(qulonglong(block)) + " beginbfchar\n";
        for (std::size_t i = 0; i < block; ++i, ++it)
            out += "<" + QByteArray::number(it->first, 16).rightJustified(4, '0') + "> <" + it->second + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The ToUnicode CMap stream of composite font `font_num` as stored: empty when it has none,
// nullopt when it cannot be read.
std::optional<QByteArray> to_unicode_stream(fz_context *ctx, pdf_document *doc, int font_num) {
    pdf_obj *volatile font = nullptr;
    fz_buffer *volatile buffer = nullptr;
    QByteArray cmap;
    bool failed = false;
    fz_try(ctx) {
        font = pdf_new_indirect(ctx, doc, font_num, 0);
        pdf_obj *stream = pdf_dict_get(ctx, font, PDF_NAME(ToUnicode));
        if (pdf_is_stream(ctx, stream)) {
            buffer = pdf_load_stream(ctx, stream);
            unsigned char *data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buffer, &data);
            cmap = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, font);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) return std::nullopt;
    return cmap;
}

// The ToUnicode CMap of composite font `font_num` made to list `kept`'s CIDs only, their text taken
// from its own CMap or else from `more`: MuPDF lists every character of the whole font, 90 kB for a
// CJK font of which a book shows a few dozen.
bool keep_unicodes(fz_context *ctx, pdf_document *doc, int font_num, const std::set<unsigned> &kept,
                   const Unicodes &more = {}) {
    const std::optional<QByteArray> cmap = to_unicode_stream(ctx, doc, font_num);
    if (!cmap) return false;
    if (cmap->isEmpty()) return true;
    const Unicodes all = read_to_unicode(*cmap);
    Unicodes shown;
    for (const unsigned cid : kept) {
        if (const auto it = all.find(cid); it != all.end()) shown.emplace(cid, it->second);
        else if (const auto other = more.find(cid); other != more.end()) shown.emplace(cid, other->second);
    }
    const QByteArray written = write_to_unicode(shown);
    pdf_obj *volatile font = nullptr;
    fz_buffer *volatile buffer = nullptr;
    bool failed = false;
    fz_try(ctx) {
        font = pdf_new_indirect(ctx, doc, font_num, 0);
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(written.constData()),
                                                size_t(written.size()));
        pdf_update_stream(ctx, doc, pdf_dict_get(ctx, font, PDF_NAME(ToUnicode)), buffer, 0);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, font);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// The entries of composite font `font_num`'s ToUnicode CMap; empty when it has none.
Unicodes unicodes_of(fz_context *ctx, pdf_document *doc, int font_num) {
    return read_to_unicode(to_unicode_stream(ctx, doc, font_num).value_or(QByteArray()));
}

QByteArray font_name_of(fz_context *ctx, pdf_document *doc, int descriptor_num) {
    QByteArray name;
    fz_try(ctx) {
        pdf_obj *descriptor = pdf_load_object(ctx, doc, descriptor_num);
        name = pdf_to_name(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontName)));
        pdf_drop_obj(ctx, descriptor);
    }
    fz_catch(ctx) { name.clear(); }
    return name;
}

// Every Font resource that names font object `from` made to name `to` instead.
bool redirect_font(fz_context *ctx, pdf_document *doc, int from, int to) {
    pdf_obj *volatile ref = nullptr;
    pdf_obj *volatile target = nullptr;
    bool failed = false;
    fz_try(ctx) {
        target = pdf_new_indirect(ctx, doc, to, 0);
        const int objects = pdf_xref_len(ctx, doc);
        for (int num = 1; num < objects; ++num) {
            ref = pdf_new_indirect(ctx, doc, num, 0);
            if (pdf_is_dict(ctx, ref)) {
                pdf_obj *lists[2] = {pdf_dict_get(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Resources)), PDF_NAME(Font)),
                                     pdf_dict_get(ctx, ref, PDF_NAME(Font))};
                for (pdf_obj *list : lists) {
                    for (int k = 0; pdf_is_dict(ctx, list) && k < pdf_dict_len(ctx, list); ++k) {
                        pdf_obj *value = pdf_dict_get_val(ctx, list, k);
                        if (pdf_is_indirect(ctx, value) && pdf_to_num(ctx, value) == from)
                            pdf_dict_put(ctx, list, pdf_dict_get_key(ctx, list, k), target);
                    }
                }
            }
            pdf_drop_obj(ctx, ref);
            ref = nullptr;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, target);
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
    return subset_face(bytes, glyphs, true);
}

namespace {

// The font with the outlines of `glyphs` only (and .notdef), its glyph numbers kept or not.
QByteArray subset_face(const QByteArray &bytes, const std::set<unsigned> &glyphs, bool keep_glyph_numbers) {
    const BlobFace source(bytes, 0);
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input) throw core::ValueError(QStringLiteral("No memory to subset a font"));
    hb_set_t *kept = hb_subset_input_glyph_set(input);
    hb_set_add(kept, 0);
    for (unsigned glyph : glyphs) hb_set_add(kept, glyph);
    hb_subset_input_set_flags(input, (keep_glyph_numbers ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT) |
                                         HB_SUBSET_FLAGS_NO_HINTING);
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

} // namespace

void subset_embedded_fonts(fz_context *ctx, pdf_document *doc) {
    std::map<Digest, std::set<unsigned>> used;
    if (!collect_glyphs(ctx, doc, used)) raise("Cannot read the fonts' glyphs", ctx);
    std::vector<int> fonts, descriptors;
    if (!find_fonts(ctx, doc, fonts, descriptors)) raise("Cannot read the fonts", ctx);
    for (const int descriptor : descriptors) {
        Digest digest{};
        const QByteArray font = font_file_of(ctx, doc, descriptor, digest);
        const auto shown = used.find(digest);
        std::set<unsigned> glyphs = shown == used.end() ? std::set<unsigned>{} : shown->second;
        glyphs.insert(0);
        Widths widths;
        float default_width = 1000;
        if (!widths_of(ctx, doc, descriptor, fonts, widths, &default_width) ||
            !set_widths(ctx, doc, descriptor, fonts, kept_widths(widths, glyphs, default_width)))
            raise("Cannot write a font's widths", ctx);
        if (const int font_num = cid_font_number(ctx, doc, descriptor, fonts);
            font_num != 0 && !keep_unicodes(ctx, doc, font_num, glyphs))
            raise("Cannot write a font's text map", ctx);
        const QByteArray subset = smaller_font(font, glyphs);
        if (subset == font) continue;
        if (!replace_font_file(ctx, doc, descriptor, fonts, subset.constData(), size_t(subset.size()),
                               subset_tag(subset).constData()))
            raise("Cannot embed a font subset", ctx);
    }
}

namespace {

bool is_tagged(const QByteArray &name) { return name.size() > 7 && name[6] == '+'; }

// A quick test before the exact one: an OpenType subset keeps its font's revision, units and dates
// (the head table's bytes 4 to 8 and 18 to 36).
bool may_be_subset_of(const QByteArray &subset, const QByteArray &font) {
    // A bare CFF subset of an OpenType font (smaller_font): the exact test decides.
    if (is_bare_cff(subset) && !is_bare_cff(font)) return !cff_table(font).isEmpty();
    if (is_bare_cff(subset) || is_bare_cff(font)) return is_bare_cff(subset) && is_bare_cff(font);
    const BlobFace a(subset, 0), b(font, 0);
    hb_blob_t *head_a = hb_face_reference_table(a.face, hb_tag_from_string("head", 4));
    hb_blob_t *head_b = hb_face_reference_table(b.face, hb_tag_from_string("head", 4));
    unsigned size_a = 0, size_b = 0;
    const char *da = hb_blob_get_data(head_a, &size_a);
    const char *db = hb_blob_get_data(head_b, &size_b);
    const bool same = size_a >= 36 && size_b >= 36 && std::memcmp(da + 4, db + 4, 4) == 0 &&
                      std::memcmp(da + 18, db + 18, 18) == 0;
    hb_blob_destroy(head_a);
    hb_blob_destroy(head_b);
    return same;
}

} // namespace

void reuse_document_fonts(fz_context *ctx, pdf_document *doc, int page) {
    std::vector<int> fonts, descriptors;
    if (!find_fonts(ctx, doc, fonts, descriptors)) raise("Cannot read the fonts", ctx);
    std::map<int, QByteArray> names;
    for (const int descriptor : descriptors) names[descriptor] = font_name_of(ctx, doc, descriptor);
    std::map<Digest, std::set<unsigned>> shown;
    bool read = false;
    bool changed = false;
    for (const int whole : descriptors) {
        const QByteArray name = names[whole];
        if (name.isEmpty() || is_tagged(name)) continue;
        if (!read && !collect_glyphs(ctx, doc, shown, page)) raise("Cannot read the fonts' glyphs", ctx);
        read = true;
        Digest digest{};
        const QByteArray bytes = font_file_of(ctx, doc, whole, digest);
        std::set<unsigned> glyphs = shown[digest];
        glyphs.insert(0);
        Widths widths;
        float default_width = 1000;
        const int whole_font = cid_font_number(ctx, doc, whole, fonts);
        if (!widths_of(ctx, doc, whole, fonts, widths, &default_width) || whole_font == 0) continue;
        // The subsets of the same name first: the story layout names a font by its own name where
        // the text boxes name it by its resource name, so a subset of another name may be the same font.
        std::vector<int> candidates;
        for (const int subset : descriptors)
            if (is_tagged(names[subset]) && names[subset].mid(7) == name) candidates.push_back(subset);
        for (const int subset : descriptors)
            if (is_tagged(names[subset]) && names[subset].mid(7) != name) candidates.push_back(subset);
        bool merged = false;
        for (const int subset : candidates) {
            // The subset was made of this very font when subsetting it again with the glyphs it lists
            // gives its bytes: then the union of both keeps every glyph number valid for both.
            Widths subset_widths;
            const int subset_font = cid_font_number(ctx, doc, subset, fonts);
            if (!widths_of(ctx, doc, subset, fonts, subset_widths) || subset_widths.empty() || subset_font == 0)
                continue;
            std::set<unsigned> kept;
            for (const auto &[glyph, width] : subset_widths) kept.insert(glyph);
            Digest subset_digest{};
            const QByteArray subset_bytes = font_file_of(ctx, doc, subset, subset_digest);
            if (!may_be_subset_of(subset_bytes, bytes) || smaller_font(bytes, kept) != subset_bytes) continue;
            // The merged subset keeps the glyphs it kept and those the page's overlays show; finding
            // which of its glyphs only the replaced overlays showed would mean reading every page of
            // the book on every redraw (four times the redraw's time on a 300-page book).
            const std::size_t before = kept.size();
            for (const unsigned glyph : glyphs) {
                if (!kept.insert(glyph).second) continue;
                const auto it = widths.find(glyph);
                subset_widths[glyph] = it != widths.end() ? it->second : default_width;
            }
            if (kept.size() != before) {
                const QByteArray union_subset = smaller_font(bytes, kept);
                if (!replace_font_file(ctx, doc, subset, fonts, union_subset.constData(), size_t(union_subset.size()),
                                       subset_tag(union_subset).constData()) ||
                    !set_widths(ctx, doc, subset, fonts, subset_widths) ||
                    !keep_unicodes(ctx, doc, subset_font, kept, unicodes_of(ctx, doc, whole_font)))
                    raise("Cannot merge a font into the document's subset", ctx);
            }
            if (!redirect_font(ctx, doc, whole_font, subset_font))
                raise("Cannot merge a font into the document's subset", ctx);
            merged = true;
            break;
        }
        if (!merged) {
            // A font the document did not hold yet: subset like the rest, so a later redraw can merge into it.
            const QByteArray subset = smaller_font(bytes, glyphs);
            if (!set_widths(ctx, doc, whole, fonts, kept_widths(widths, glyphs, default_width)) ||
                !keep_unicodes(ctx, doc, whole_font, glyphs) ||
                (subset != bytes && !replace_font_file(ctx, doc, whole, fonts, subset.constData(),
                                                       size_t(subset.size()), subset_tag(subset).constData())))
                raise("Cannot embed a font subset", ctx);
        }
        changed = true;
    }
    // Fonts already loaded from the replaced files would draw the new glyphs as blanks.
    if (changed) fz_empty_store(ctx);
}

} // namespace eklo::book::layouts::pdf
