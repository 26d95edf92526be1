// Page editing through MuPDF. As in mupdf_document.cpp, every fz_try block holds plain C values
// only, so no C++ object with a destructor lives across one of MuPDF's long jumps.
#include "eklo_book/editor/pdf/covered_paths.h"
#include "eklo_book/editor/pdf/mupdf_handles.h"
#include "eklo_core/errors.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace eklo::book {

namespace {

// Edits pages of PDF documents: inserts and deletes them, removes text or drawings inside given
// areas, and copies pages from one document to another whole, clipped or drawn over an existing
// page. Methods that edit get the PDF handle from pdf_of first, which throws for other formats.
// MuPdfPageCopier keeps its state in Maps: a graft map for each source document and a Form XObject
// for each source page used by add_clipped_page or overlay_page. Those two go through page_form,
// which makes the form or finds it, and then place it with a matrix that leads through displayed
// coordinates. Helpers that rethrow MuPDF errors must be called from within an fz_try.
pdf_document *pdf_of(const MuPdfDocument &document) {
    pdf_document *pdf = pdf_specifics(document.handles().ctx, document.handles().doc);
    if (!pdf) throw core::RuntimeError(QStringLiteral("not a PDF document"));
    return pdf;
}

// The page's content streams as one buffer (an array of streams is joined as the PDF reader
// joins it, with white space between the parts).
fz_buffer *page_contents(fz_context *ctx, pdf_obj *contents) {
    // The caller owns the returned buffer in each case and must drop it. Errors leave as MuPDF
    // jumps, so the call has to stand inside an fz_try.
    if (pdf_is_array(ctx, contents)) {
        fz_buffer *all = fz_new_buffer(ctx, 1024);
        fz_try(ctx) {
            const int n = pdf_array_len(ctx, contents);
            for (int i = 0; i < n; ++i) {
                fz_buffer *part = pdf_load_stream(ctx, pdf_array_get(ctx, contents, i));
                fz_append_buffer(ctx, all, part);
                fz_drop_buffer(ctx, part);
                // Keeps the last token of one part from running into the first of the next: "10"
                // followed by "0 l" would otherwise read as "100 l".
                fz_append_byte(ctx, all, '\n');
            }
        }
        fz_catch(ctx) {
            fz_drop_buffer(ctx, all);
            fz_rethrow(ctx);
        }
        return all;
    }
    if (pdf_is_stream(ctx, contents)) return pdf_load_stream(ctx, contents);
    // A page without content gives an empty buffer instead of null, so callers need no special
    // case.
    return fz_new_buffer(ctx, 1);
}

pdf_document *new_pdf(fz_context *ctx) {
    pdf_document *pdf = nullptr;
    fz_var(pdf);
    fz_try(ctx) { pdf = pdf_create_document(ctx); }
    fz_catch(ctx) { return nullptr; }
    return pdf;
}

} // namespace

std::unique_ptr<MuPdfDocument> MuPdfDocument::create(const MuPdfDocument *sharing) {
    auto handles = std::make_unique<Handles>();
    // With `sharing` the new document joins that one's context, which it needs if pages are to be
    // copied between them.
    handles->context = sharing ? sharing->handles_->context : Handles::new_context();
    handles->ctx = handles->context.get();
    pdf_document *pdf = new_pdf(handles->ctx);
    if (!pdf) raise_caught(handles->ctx, "cannot create a PDF document");
    // The PDF document starts with its generic part, so the handle can be kept as an fz_document
    // and is released by ~Handles like an opened one.
    handles->doc = &pdf->super;
    // The empty path marks a document that has no file yet; its content is written with save_full,
    // full_copy or save_encrypted.
    return std::unique_ptr<MuPdfDocument>(new MuPdfDocument(QString(), std::move(handles)));
}

QRectF MuPdfDocument::page_rect(int index) const {
    fz_context *ctx = handles_->ctx;
    fz_page *page = nullptr;
    fz_rect rect = fz_empty_rect;
    bool failed = false;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, handles_->doc, index);
        // The bounds come in displayed coordinates, with the page's rotation applied: a page of
        // 595 x 842 points turned by 90 degrees is 842 wide and 595 high.
        rect = fz_bound_page(ctx, page);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot read the page");
    return QRectF(QPointF(rect.x0, rect.y0), QPointF(rect.x1, rect.y1));
}

bool MuPdfDocument::is_encrypted() const {
    fz_context *ctx = handles_->ctx;
    pdf_document *pdf = pdf_specifics(ctx, handles_->doc);
    // False for other formats and for a PDF without an encryption dictionary. It tells how the
    // file is protected, not whether a password is still wanted; needs_password answers that.
    return pdf && pdf->crypt && pdf_crypt_version(ctx, pdf->crypt) != 0;
}

void MuPdfDocument::insert_blank_page(int at, const QSizeF &size) {
    pdf_document *pdf = pdf_of(*this);
    fz_context *ctx = handles_->ctx;
    // Sizes are in points, with the page's lower left corner at the origin.
    const fz_rect box{0, 0, float(size.width()), float(size.height())};
    pdf_obj *resources = nullptr;
    fz_buffer *contents = nullptr;
    pdf_obj *page = nullptr;
    bool failed = false;
    fz_var(resources);
    fz_var(contents);
    fz_var(page);
    fz_try(ctx) {
        resources = pdf_new_dict(ctx, pdf, 1);
        contents = fz_new_buffer(ctx, 1);
        // pdf_add_page only creates the page object; it becomes part of the document when
        // pdf_insert_page hangs it into the page tree. An `at` equal to the page count puts it at
        // the end.
        page = pdf_add_page(ctx, pdf, box, 0, resources, contents);
        pdf_insert_page(ctx, pdf, at, page);
    }
    fz_always(ctx) {
        // The document holds its own references by now, so these drops release only the local
        // ones; after an error they free what was made so far.
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot insert a page");
}

void MuPdfDocument::delete_page(int index) {
    pdf_document *pdf = pdf_of(*this);
    fz_context *ctx = handles_->ctx;
    bool failed = false;
    // Later pages move down by one. Several pages are therefore deleted from the highest index
    // down: once page 2 is gone, the former page 5 is page 4.
    fz_try(ctx) { pdf_delete_page(ctx, pdf, index); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot delete the page");
}

namespace {

// What the text filter needs, handed through MuPDF's opaque pointer. `areas` is borrowed and must
// live until the filter has run.
struct TextRemoval {
    fz_matrix to_display;
    const std::vector<fz_rect> *areas;
    int removed;
};

// A character goes when the centre of its box, in displayed coordinates, lies in one of the areas.
int remove_text_in_areas(fz_context *, void *opaque, int *, int, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
    auto *removal = static_cast<TextRemoval *>(opaque);
    const fz_rect box = fz_transform_rect(bbox, fz_concat(fz_concat(trm, ctm), removal->to_display));
    const fz_point centre = fz_make_point((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    // The centre decides, so a character only touched by an area stays: for an area starting at x
    // = 100, a box from 96 to 102 (centre 99) is kept and one from 98 to 104 (centre 101) goes.
    // Returning at the first match counts a character once even where areas overlap.
    for (const fz_rect &area : *removal->areas) {
        if (fz_is_point_inside_rect(centre, area)) {
            ++removal->removed;
            return 1;
        }
    }
    return 0;
}

} // namespace

int MuPdfDocument::remove_text_in(int index, const QList<QRectF> &areas) {
    pdf_document *pdf = pdf_of(*this);
    fz_context *ctx = handles_->ctx;
    std::vector<fz_rect> rects;
    // Converted before fz_try, so the vector is not built while a long jump could pass over it.
    for (const QRectF &area : areas)
        rects.push_back(fz_make_rect(float(area.left()), float(area.top()), float(area.right()), float(area.bottom())));
    TextRemoval removal{fz_identity, &rects, 0};
    pdf_page *page = nullptr;
    bool failed = false;
    fz_var(page);
    fz_try(ctx) {
        page = pdf_load_page(ctx, pdf, index);
        fz_rect box;
        // Sets the transform that the filter callback reads, so it has to come before
        // pdf_filter_page_contents.
        pdf_page_transform(ctx, page, &box, &removal.to_display);
        pdf_filter_options filter{};
        filter.opaque = &removal;
        filter.text_filter = &remove_text_in_areas;
        filter.sanitize = 1;
        filter.recurse = 0;        // patterns, soft masks and Type 3 glyphs stay as they are
        filter.instance_forms = 0; // and so do the overlays drawn over the page before
        pdf_filter_page_contents(ctx, pdf, page, &filter);
    }
    // `page` is null when loading failed, and the address of a member must not be taken from it.
    fz_always(ctx) { fz_drop_page(ctx, page ? &page->super : nullptr); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot rewrite the page's text");
    return removal.removed;
}

int remove_drawings_in(MuPdfDocument &document, int index, const QList<QRectF> &areas) {
    pdf_document *pdf = pdf_of(document);
    fz_context *ctx = document.handles().ctx;
    pdf_page *page = nullptr;
    fz_buffer *buffer = nullptr;
    fz_matrix to_display = fz_identity;
    bool failed = false;
    fz_var(page);
    fz_var(buffer);
    fz_try(ctx) {
        page = pdf_load_page(ctx, pdf, index);
        fz_rect box;
        pdf_page_transform(ctx, page, &box, &to_display);
        buffer = page_contents(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Contents)));
    }
    fz_catch(ctx) { failed = true; }
    if (failed) {
        // Reading the content is the last step of the block, so after a failure there is no buffer
        // yet and only the page needs dropping.
        fz_drop_page(ctx, page ? &page->super : nullptr);
        raise_caught(ctx, "cannot read the page's content");
    }
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    // QTransform takes the six matrix values in MuPDF's order. On an unrotated page 842 points
    // high the matrix is 1, 0, 0, -1, 0, 842, so the content's point (100, 742) is compared with
    // the areas as (100, 100). With the default margin, an area from x = 100 to 200 accepts points
    // from 98 to 202.
    const CoveredPaths kept = remove_covered_paths(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
        QTransform(to_display.a, to_display.b, to_display.c, to_display.d, to_display.e, to_display.f), areas);
    fz_drop_buffer(ctx, buffer);
    // Cleared because the same variable takes the new buffer below, and fz_always would otherwise
    // drop the old one twice if that allocation failed.
    buffer = nullptr;
    // When nothing was covered the page is not written at all, so the call leaves the document
    // unchanged.
    if (kept.removed > 0) {
        const char *bytes = kept.content.constData();
        const size_t length = size_t(kept.content.size());
        fz_try(ctx) {
            buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes), length);
            pdf_obj *contents = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
            // A single stream gets its new data in place. An array of streams is replaced as a
            // whole by one new stream, because the kept content was joined from all its parts;
            // storing it in one of them would draw the others twice.
            if (pdf_is_stream(ctx, contents)) pdf_update_stream(ctx, pdf, contents, buffer, 0);
            else pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Contents), pdf_add_stream(ctx, pdf, buffer, nullptr, 0));
        }
        fz_always(ctx) { fz_drop_buffer(ctx, buffer); }
        fz_catch(ctx) { failed = true; }
    }
    fz_drop_page(ctx, &page->super);
    if (failed) raise_caught(ctx, "cannot rewrite the page's drawings");
    return kept.removed;
}

// Source documents are recognised by address, so each must stay alive while the copier is in use.
// `ctx` is borrowed from the target, which therefore has to outlive the copier.
struct MuPdfPageCopier::Maps {
    fz_context *ctx = nullptr;
    // One graft map per source document: a map copies from a single source.
    std::map<const MuPdfDocument *, pdf_graft_map *> by_source;
    // The Form XObject made of each source page for its clipped copies.
    std::map<std::pair<const MuPdfDocument *, int>, pdf_obj *> page_forms;
    // The Form XObject of page `from` (made once, then kept) and its transform into displayed
    // coordinates.
    pdf_obj *page_form(const MuPdfDocument &source, int from, pdf_document *target, fz_matrix *to_display);
    // Releases the copier's own references; pages that use a form keep theirs, so the finished
    // target is not affected.
    ~Maps() {
        for (auto &[key, form] : page_forms) pdf_drop_obj(ctx, form);
        for (auto &[source, map] : by_source) pdf_drop_graft_map(ctx, map);
    }
};

MuPdfPageCopier::MuPdfPageCopier(MuPdfDocument &target) : target_(target), maps_(std::make_unique<Maps>()) {
    // Called only for its check: it throws when the target is no PDF. The maps are still empty
    // then, so their destructor never uses the null context.
    pdf_of(target_);
    maps_->ctx = target_.handles().ctx;
}

MuPdfPageCopier::~MuPdfPageCopier() = default;

namespace {

pdf_graft_map *map_for(fz_context *ctx, std::map<const MuPdfDocument *, pdf_graft_map *> &maps,
                       const MuPdfDocument &source, pdf_document *target) {
    // Objects and reference counts belong to a context, so this is checked before anything is
    // grafted. Documents meet it when opened or created with the other one as `sharing`.
    if (source.handles().ctx != ctx)
        throw core::RuntimeError(QStringLiteral("pages can only be copied between documents of one MuPDF context"));
    pdf_of(source);
    auto found = maps.find(&source);
    // Reusing the map lets MuPDF know which objects it has copied already, so a font used by ten
    // pages of the source is stored in the target once.
    if (found != maps.end()) return found->second;
    pdf_graft_map *map = nullptr;
    bool failed = false;
    fz_var(map);
    fz_try(ctx) { map = pdf_new_graft_map(ctx, target); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot copy pages");
    // Stored only after success, so the table never holds a null map.
    maps.emplace(&source, map);
    return map;
}

// The source page as a Form XObject of the target: its content, its resources copied through the
// map, its box in the page's own space. Sets `to_display` to the page's transform into displayed
// coordinates (MuPDF's: crop box origin and rotation applied, y downwards).
pdf_obj *page_as_form(fz_context *ctx, pdf_graft_map *map, pdf_document *target, pdf_document *source, int from,
                      fz_matrix *to_display) {
    pdf_page *page = nullptr;
    fz_buffer *contents = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *form = nullptr;
    fz_var(page);
    fz_var(contents);
    fz_var(resources);
    fz_var(form);
    fz_try(ctx) {
        page = pdf_load_page(ctx, source, from);
        fz_rect box;
        pdf_page_transform(ctx, page, &box, to_display);
        // A form has exactly one stream, whereas a page may have an array of them, so the parts
        // are joined first.
        contents = page_contents(ctx, pdf_page_contents(ctx, page));
        pdf_obj *own_resources = pdf_page_resources(ctx, page);
        // `own_resources` is borrowed from the page, while both branches give a reference of our
        // own, which is why `resources` can be dropped in either case. A page without resources
        // gets an empty dictionary.
        resources = own_resources ? pdf_graft_mapped_object(ctx, map, own_resources) : pdf_new_dict(ctx, target, 1);
        form = pdf_new_xobject(ctx, target, box, fz_identity, resources, contents);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    // The error is passed on to the fz_try in form_and_transform, which is the one that turns it
    // into nullptr.
    fz_catch(ctx) { fz_rethrow(ctx); }
    return form;
}

// The page's transform into displayed coordinates, and its Form XObject (`known`, or made now);
// nullptr after an error.
pdf_obj *form_and_transform(fz_context *ctx, pdf_graft_map *map, pdf_document *target, pdf_document *src, int from,
                            pdf_obj *known, fz_matrix *to_display) {
    pdf_obj *form = known;
    pdf_page *page = nullptr;
    fz_var(form);
    fz_var(page);
    fz_try(ctx) {
        if (form) {
            // A form kept from before comes without its matrix, so the page is loaded again just
            // to work out the transform.
            page = pdf_load_page(ctx, src, from);
            fz_rect box;
            pdf_page_transform(ctx, page, &box, to_display);
        } else {
            form = page_as_form(ctx, map, target, src, from, to_display);
        }
    }
    fz_always(ctx) { fz_drop_page(ctx, page ? &page->super : nullptr); }
    // A `known` form is not dropped here: it still belongs to page_forms.
    fz_catch(ctx) { return nullptr; }
    return form;
}

} // namespace

pdf_obj *MuPdfPageCopier::Maps::page_form(const MuPdfDocument &source, int from, pdf_document *target,
                                          fz_matrix *to_display) {
    pdf_graft_map *map = map_for(ctx, by_source, source, target);
    const auto key = std::make_pair(&source, from);
    auto found = page_forms.find(key);
    // A form is keyed by source and page, so a page placed many times is stored once. It holds the
    // content as it was at first use; later edits of the source page do not reach it.
    pdf_obj *form = form_and_transform(ctx, map, target, pdf_of(source), from,
                                       found != page_forms.end() ? found->second : nullptr, to_display);
    if (!form) raise_caught(ctx, "cannot copy the page");
    // For a key already present emplace does nothing, so the single reference held by the table is
    // not counted twice. The returned form is borrowed: callers must not drop it.
    page_forms.emplace(key, form);
    return form;
}

void MuPdfPageCopier::copy_page(const MuPdfDocument &source, int from, int at) {
    fz_context *ctx = maps_->ctx;
    pdf_document *target = pdf_of(target_);
    pdf_graft_map *map = map_for(ctx, maps_->by_source, source, target);
    pdf_document *src = pdf_of(source);
    bool failed = false;
    // Copies the page as a page, not as a form, and through the same map as the forms, so both
    // ways share the resources already copied. Positions count from 0.
    fz_try(ctx) { pdf_graft_mapped_page(ctx, map, at, src, from); }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot copy the page");
}

void MuPdfPageCopier::add_clipped_page(const MuPdfDocument &source, int from, const QRectF &area,
                                       const std::optional<QSizeF> &page_size) {
    fz_context *ctx = maps_->ctx;
    pdf_document *target = pdf_of(target_);
    fz_matrix to_display = fz_identity;
    pdf_obj *form = maps_->page_form(source, from, target, &to_display);

    // Page space of the source -> displayed -> the area's corner at the origin -> the new page's
    // space (y upwards).
    const float width = float(area.width()), height = float(area.height());
    // The new page is never smaller than the area, so the clip rectangle below cannot start under
    // the page's lower edge.
    const float page_width = page_size ? std::max(width, float(page_size->width())) : width;
    const float page_height = page_size ? std::max(height, float(page_size->height())) : height;
    fz_matrix m = fz_concat(to_display, fz_translate(-float(area.left()), -float(area.top())));
    // Turns y upwards and sets the area at the top left. For an area at (50, 30) of 200 x 100 on a
    // page 842 high, the displayed corner (50, 30) goes to (0, 0) and then to (0, 842); the corner
    // (50, 130) ends at (0, 742).
    m = fz_concat(m, fz_make_matrix(1, 0, 0, -1, 0, page_height));
    // The clip comes before cm and so is given in the new page's space: in the example above it
    // reads "0 742 200 100 re W n". Numbers are written with 'f' because PDF knows no exponent
    // notation.
    const QByteArray content = QByteArrayLiteral("q 0 ") + QByteArray::number(page_height - height, 'f', 4) + ' ' +
                               QByteArray::number(width, 'f', 4) + ' ' + QByteArray::number(height, 'f', 4) +
                               QByteArrayLiteral(" re W n ") + QByteArray::number(m.a, 'f', 6) + ' ' +
                               QByteArray::number(m.b, 'f', 6) + ' ' + QByteArray::number(m.c, 'f', 6) + ' ' +
                               QByteArray::number(m.d, 'f', 6) + ' ' + QByteArray::number(m.e, 'f', 4) + ' ' +
                               QByteArray::number(m.f, 'f', 4) + QByteArrayLiteral(" cm /EkloPage Do Q\n");
    const fz_rect box{0, 0, page_width, page_height};
    bool failed = false;
    pdf_obj *resources = nullptr;
    fz_buffer *buffer = nullptr;
    pdf_obj *page = nullptr;
    fz_var(resources);
    fz_var(buffer);
    fz_var(page);
    fz_try(ctx) {
        resources = pdf_new_dict(ctx, target, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        // The name must be the one the content draws with Do. The dictionary takes its own
        // reference, so the form stays with page_forms.
        pdf_dict_puts(ctx, xobjects, "EkloPage", form);
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                size_t(content.size()));
        page = pdf_add_page(ctx, target, box, 0, resources, buffer);
        // INT_MAX makes MuPDF append the page at the end.
        pdf_insert_page(ctx, target, INT_MAX, page);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot add the page");
}

void MuPdfPageCopier::overlay_page(const MuPdfDocument &source, int from, int onto, const QString &key) {
    fz_context *ctx = maps_->ctx;
    pdf_document *target = pdf_of(target_);
    fz_matrix to_display = fz_identity;
    pdf_obj *form = maps_->page_form(source, from, target, &to_display);
    // With a key the overlay has a fixed name and can be replaced by a later call; without one
    // each call adds another overlay.
    const QByteArray keyed = key.isEmpty() ? QByteArray() : "EkloOverlay_" + key.toLatin1();

    bool failed = false;
    pdf_page *page = nullptr;
    fz_buffer *before = nullptr;
    fz_buffer *after = nullptr;
    pdf_obj *contents = nullptr;
    fz_var(page);
    fz_var(before);
    fz_var(after);
    fz_var(contents);
    fz_try(ctx) {
        page = pdf_load_page(ctx, target, onto);
        fz_rect box;
        fz_matrix target_to_display;
        // The target's transform is inverted in the next step, so rotation and crop box of both
        // pages are taken into account. For two unrotated pages of equal size the two matrices
        // cancel out and the overlay is drawn unmoved.
        pdf_page_transform(ctx, page, &box, &target_to_display);
        // Source page space -> displayed -> the target page's own space.
        const fz_matrix m = fz_concat(to_display, fz_invert_matrix(target_to_display));
        pdf_obj *resources = pdf_dict_get(ctx, page->obj, PDF_NAME(Resources));
        if (!resources) {
            pdf_obj *inherited = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources));
            // A page's own Resources entry hides the inherited one completely, so the copy has to
            // carry over the fonts and images that the existing content uses.
            resources = inherited ? pdf_copy_dict(ctx, inherited) : pdf_new_dict(ctx, target, 1);
            // Hands our reference to the page; from here on `resources` is borrowed, as when it
            // was found on the page.
            pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Resources), resources);
        }
        pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        if (!xobjects) xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        QByteArray name = keyed;
        // Runs only without a key and counts up to the first free name: with EkloOverlay1 and
        // EkloOverlay2 present it stops at EkloOverlay3.
        for (int k = 1; name.isEmpty(); ++k) {
            name = "EkloOverlay" + QByteArray::number(k);
            if (pdf_dict_gets(ctx, xobjects, name.constData())) name.clear();
        }
        // An overlay of this key already drawn: the page's content shows it by name, so the new form
        // takes its place and the old one is left for the next save's collection.
        const bool replacing = !keyed.isEmpty() && pdf_dict_gets(ctx, xobjects, name.constData());
        // When replacing, this is the only change: the content is left alone, so the matrix
        // written by the first call also places the new form.
        pdf_dict_puts(ctx, xobjects, name.constData(), form);
        if (!replacing) {
            // The first Q closes the "q" put before the old content, which undoes its matrix and
            // clip changes, so the overlay starts from the page's own space. The leading newline
            // separates it from the last token of the old content.
            const QByteArray tail = QByteArrayLiteral("\nQ\nq ") + QByteArray::number(m.a, 'f', 6) + ' ' +
                                    QByteArray::number(m.b, 'f', 6) + ' ' + QByteArray::number(m.c, 'f', 6) + ' ' +
                                    QByteArray::number(m.d, 'f', 6) + ' ' + QByteArray::number(m.e, 'f', 4) + ' ' +
                                    QByteArray::number(m.f, 'f', 4) + " cm /" + name + " Do Q\n";
            before = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>("q\n"), 2);
            after = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(tail.constData()),
                                                   size_t(tail.size()));
            // The old streams are not rewritten but listed between the two new ones, giving q, old
            // content, then Q and the overlay. An array is spread out, since Contents may not hold
            // nested arrays.
            pdf_obj *old = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
            contents = pdf_new_array(ctx, target, 4);
            pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, target, before, nullptr, 0));
            if (pdf_is_array(ctx, old)) {
                for (int k = 0; k < pdf_array_len(ctx, old); ++k)
                    pdf_array_push(ctx, contents, pdf_array_get(ctx, old, k));
            } else if (old) {
                // A page without content skips both branches and gets just the two new streams.
                pdf_array_push(ctx, contents, old);
            }
            pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, target, after, nullptr, 0));
            // Replaces the entry only after the old streams have been pushed, so the new array
            // already holds references to them when the old entry is released.
            pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), contents);
        }
    }
    fz_always(ctx) {
        // `contents` is null when an overlay was replaced, and so are both buffers; MuPDF's drop
        // functions accept that.
        pdf_drop_obj(ctx, contents);
        fz_drop_buffer(ctx, after);
        fz_drop_buffer(ctx, before);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx) { failed = true; }
    if (failed) raise_caught(ctx, "cannot draw over the page");
}

} // namespace eklo::book
