/*
 * Makes the pages of an open PDF share one object for identical images. It first lists each image
 * entry in the pages' resources, then reads each distinct image once and builds a key from its
 * dictionary and a hash of its stored bytes. Entries whose key was seen before are pointed at the
 * first object with that key. MuPDF errors are caught inside the helpers, which report them as
 * false, and only the outer function turns them into C++ exceptions.
 */
#include "eklo_book/layouts/pdf/image_sharing.h"

#include "eklo_core/errors.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <map>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace eklo::book::layouts::pdf {

namespace {

struct ImageUse {
    pdf_obj *xobjects = nullptr; // the page's XObject dictionary (borrowed from the document)
    int index = 0;               // the entry naming the image
    int number = 0;              // the image's object number
};

// Call it straight after a helper has failed, as the text comes from the last error the context
// caught.
[[noreturn]] void raise(const char *what, fz_context *ctx) {
    const QString message = QString::fromUtf8(fz_caught_message(ctx));
    throw core::RuntimeError(QString::fromLatin1(what) +
                             (message.isEmpty() ? QString() : QStringLiteral(": ") + message));
}

// Plain MuPDF calls inside fz_try, no C++ object made between them: a throw jumps over nothing.
bool find_image_uses(fz_context *ctx, pdf_document *doc, std::vector<ImageUse> &uses) {
    bool ok = true;
    fz_try(ctx) {
        const int pages = pdf_count_pages(ctx, doc);
        for (int p = 0; p < pages; ++p) {
            pdf_obj *page = pdf_lookup_page_obj(ctx, doc, p);
            // Resources may be inherited from a parent node of the page tree. MuPDF reads a
            // missing dictionary as empty, so a page without XObjects adds nothing.
            pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
            pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
            const int count = pdf_dict_len(ctx, xobjects);
            for (int i = 0; i < count; ++i) {
                pdf_obj *ref = pdf_dict_get_val(ctx, xobjects, i);
                // Only indirect image streams count, since sharing works by object number.
                if (pdf_is_indirect(ctx, ref) && pdf_is_stream(ctx, ref) &&
                    pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image)))
                    uses.push_back({xobjects, i, pdf_to_num(ctx, ref)});
            }
        }
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The image's dictionary printed and its stored bytes; no text when the dictionary refers to other
// objects (a soft mask, say), which need not be equal for equal-looking dictionaries.
bool read_image(fz_context *ctx, pdf_document *doc, int number, char **text, size_t *length, fz_buffer **bytes) {
    bool ok = true;
    fz_try(ctx) {
        pdf_obj *image = pdf_load_object(ctx, doc, number);
        fz_try(ctx) {
            bool refers = false;
            const int entries = pdf_dict_len(ctx, image);
            // A single reference among the dictionary's values is enough to leave the image out of
            // sharing.
            for (int i = 0; i < entries; ++i) refers = refers || pdf_is_indirect(ctx, pdf_dict_get_val(ctx, image, i));
            if (!refers) {
                *text = pdf_sprint_obj(ctx, nullptr, 0, length, image, 1, 1);
                *bytes = pdf_load_raw_stream_number(ctx, doc, number);
            }
        }
        // The inner block frees the object on both paths, then passes the error to the outer one.
        fz_always(ctx) { pdf_drop_obj(ctx, image); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool name_through(fz_context *ctx, pdf_document *doc, const ImageUse &use, int target) {
    bool ok = true;
    fz_try(ctx) {
        // The key already exists, so only its value changes. The entries keep their positions, and
        // the indexes stored in the other uses stay valid.
        pdf_dict_put_drop(ctx, use.xobjects, pdf_dict_get_key(ctx, use.xobjects, use.index),
                          pdf_new_indirect(ctx, doc, target, 0));
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

} // namespace

void share_equal_images(fz_context *ctx, pdf_document *doc) {
    std::vector<ImageUse> uses;
    if (!find_image_uses(ctx, doc, uses)) raise("Cannot read the pictures", ctx);
    std::map<QByteArray, int> first_with; // an image's key -> the first object number with it
    std::map<int, int> standing_for;      // object number -> the object number that names it now
    for (const ImageUse &use : uses) {
        // Each image starts out standing for itself, and a number met again is not read a second
        // time. With uses 5, 9, 5 and equal images, 9 is mapped to 5 and only the second use is
        // rewritten.
        auto [it, added] = standing_for.emplace(use.number, use.number);
        if (added) {
            char *text = nullptr;
            size_t length = 0;
            fz_buffer *bytes = nullptr;
            const bool read = read_image(ctx, doc, use.number, &text, &length, &bytes);
            QByteArray key;
            if (read && text && bytes) {
                unsigned char *data = nullptr;
                const size_t size = fz_buffer_storage(ctx, bytes, &data);
                // The dictionary is part of the key because equal bytes with another width or
                // colour space are a different picture.
                key = QByteArray(text, qsizetype(length)) +
                      QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)),
                                               QCryptographicHash::Sha256);
            }
            // Both are freed before the possible throw below.
            fz_free(ctx, text);
            fz_drop_buffer(ctx, bytes);
            if (!read) raise("Cannot read a picture", ctx);
            // emplace keeps an existing entry, so this yields the first object number with the
            // key, or the image's own. An empty key leaves the image unshared.
            if (!key.isEmpty()) it->second = first_with.emplace(key, use.number).first->second;
        }
        if (it->second != use.number && !name_through(ctx, doc, use, it->second)) raise("Cannot share a picture", ctx);
    }
}

} // namespace eklo::book::layouts::pdf
