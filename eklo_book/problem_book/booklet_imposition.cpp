/*
 * Recognises ISO page sizes in PDFs and turns a book into A4 sheets for printing. The imposition
 * first checks the source's pages, then copies each one into the output as a reusable form, and
 * lastly writes sheet pages that only place those forms. Slots are reckoned from the top left in
 * points and turned into PDF's upward coordinates when the drawing operators are written. MuPDF
 * reports failure by jumping to the nearest fz_catch, so its errors become C++ exceptions only
 * after the context has been dropped. The result is saved under a temporary name and renamed at
 * the end.
 */
#include "eklo_book/problem_book/booklet_imposition.h"

#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/errors.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

namespace eklo::book::problem_book {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so the 210 mm width of A4 is about 595.28 points.
constexpr double POINTS_PER_MM = 72.0 / 25.4;
constexpr double CROP_MARK_LENGTH = 4 * POINTS_PER_MM;

struct Slot {
    double x, y, width, height; // points, origin at the top left of the sheet
};

// The box stays in the source page's own coordinates, and its lower left corner need not be at 0,
// 0. The form is a reference held until every sheet side has been written.
struct SourcePage {
    pdf_obj *xobject = nullptr; // in the output document
    fz_rect box;
};

// A page of one content stream keeps it as stored (compressed): the form is that stream under a
// form's dictionary, so the output holds no decoded page content.
pdf_obj *stored_stream_as_form(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_obj *stream,
                               pdf_obj *resources, fz_rect box) {
    // Loads the bytes without undoing their filters.
    fz_buffer *raw = pdf_load_raw_stream(ctx, stream);
    pdf_obj *dict = nullptr;
    pdf_obj *form = nullptr;
    // fz_try is built on setjmp, so a local changed inside it and read afterwards must be marked
    // with fz_var, or its value may be lost after a jump.
    fz_var(dict);
    fz_try(ctx) {
        dict = pdf_new_dict(ctx, out, 7);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), box);
        pdf_dict_put_matrix(ctx, dict, PDF_NAME(Matrix), fz_identity);
        pdf_dict_put(ctx, dict, PDF_NAME(Resources), resources);
        // The bytes are still encoded, so the form must name the same filters and parameters;
        // without them a reader would take compressed data for drawing operators. The values
        // belong to the source document and have to be grafted into the output.
        for (pdf_obj *key : {PDF_NAME(Filter), PDF_NAME(DecodeParms)})
            if (pdf_obj *value = pdf_dict_get(ctx, stream, key))
                pdf_dict_put_drop(ctx, dict, key, pdf_graft_mapped_object(ctx, map, value));
        // The last argument says that the data is already compressed and must be kept as it is.
        form = pdf_add_stream(ctx, out, raw, dict, 1);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, dict);
        fz_drop_buffer(ctx, raw);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return form;
}

// The source page as a form in the output, its resources grafted: one content stream as stored,
// several joined (decoded, since compressed streams cannot be joined as they are).
pdf_obj *page_as_form(fz_context *ctx, pdf_document *out, pdf_graft_map *map, pdf_obj *page, fz_rect box) {
    // A page's Contents may be one stream, an array of streams or absent, which gives a count of
    // 1, the array's length or 0.
    pdf_obj *streams = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    const int count = pdf_is_array(ctx, streams) ? pdf_array_len(ctx, streams) : (streams ? 1 : 0);
    // Resources may stand on a parent node of the page tree instead of on the page itself. A page
    // with none at all gets an empty dictionary.
    pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj *grafted = resources ? pdf_graft_mapped_object(ctx, map, resources) : pdf_new_dict(ctx, out, 1);
    fz_buffer *contents = nullptr;
    pdf_obj *form = nullptr;
    fz_var(contents);
    fz_try(ctx) {
        if (count == 1) {
            pdf_obj *stream = pdf_is_array(ctx, streams) ? pdf_array_get(ctx, streams, 0) : streams;
            form = stored_stream_as_form(ctx, out, map, stream, grafted, box);
        } else {
            // A page without content also comes this way and becomes an empty form.
            contents = fz_new_buffer(ctx, 1024);
            for (int i = 0; i < count; ++i) {
                pdf_obj *stream = pdf_is_array(ctx, streams) ? pdf_array_get(ctx, streams, i) : streams;
                fz_buffer *part = pdf_load_stream(ctx, stream);
                fz_append_buffer(ctx, contents, part);
                // The break keeps the last token of one stream apart from the first of the next:
                // "Q" followed by "q" would otherwise read as the unknown operator "Qq".
                fz_append_byte(ctx, contents, '\n');
                fz_drop_buffer(ctx, part);
            }
            form = pdf_new_xobject(ctx, out, box, fz_identity, grafted, contents);
        }
    }
    fz_always(ctx) {
        // These are this function's own references; the finished form holds what it needs.
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, grafted);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return form;
}

// "q a 0 0 d e f cm /Xn Do Q": the page scaled into the slot, proportions kept, centred.
void place(fz_context *ctx, fz_buffer *content, const SourcePage &page, int index, const Slot &slot,
           double sheet_height) {
    // The smaller ratio makes the whole page fit. An A5 page of 419.53 x 595.28 points in half a
    // landscape A4 sheet, 420.94 x 595.28, gets scale 1 and moves 0.71 points to the right to
    // stand centred.
    const double w = page.box.x1 - page.box.x0, h = page.box.y1 - page.box.y0;
    const double scale = std::min(slot.width / w, slot.height / h);
    const double x = slot.x + (slot.width - w * scale) / 2;
    const double top = slot.y + (slot.height - h * scale) / 2;
    const double y = sheet_height - top - h * scale; // PDF space grows upwards
    // The matrix scales before it moves, so a box starting at x0 would land x0 * scale too far
    // along; subtracting that brings its corner to the wanted place.
    fz_append_printf(ctx, content, "q %g 0 0 %g %g %g cm /P%d Do Q\n", scale, scale, x - page.box.x0 * scale,
                     y - page.box.y0 * scale, index);
}

// Takes points measured from the top of the sheet. Colour and line width come from the graphics
// state the caller has set.
void line(fz_context *ctx, fz_buffer *content, double x0, double y0, double x1, double y1, double sheet_height) {
    fz_append_printf(ctx, content, "%g %g m %g %g l S\n", x0, sheet_height - y0, x1, sheet_height - y1);
}

[[noreturn]] void refuse(const QString &message) { throw core::ValueError(message); }

} // namespace

// Comparing shorter with shorter and longer with longer side makes orientation irrelevant, so a
// caller that cares must check it separately. 420 x 595 points is within half a point of A5, while
// US Letter, 612 x 792, is about 17 points wider than A4 and gets no name.
std::optional<QString> detect_iso_page_format(double width, double height, double tolerance_points) {
    const double shorter = std::min(width, height), longer = std::max(width, height);
    for (const auto &[name, size] : PAGE_SIZES_MM) {
        const double a = std::min(size.first, size.second) * POINTS_PER_MM;
        const double b = std::max(size.first, size.second) * POINTS_PER_MM;
        if (std::abs(shorter - a) <= tolerance_points && std::abs(longer - b) <= tolerance_points)
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

std::optional<QString> detect_pdf_format(const QString &path) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw core::RuntimeError(QStringLiteral("Cannot create a MuPDF context"));
    pdf_document *doc = nullptr;
    std::optional<QString> format;
    fz_var(doc);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, QFileInfo(path).absoluteFilePath().toUtf8().constData());
        if (pdf_count_pages(ctx, doc) > 0) {
            // The MediaBox may be inherited from a parent node of the page tree, so the page's own
            // dictionary is not enough.
            const fz_rect box = pdf_to_rect(
                ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, doc, 0), PDF_NAME(MediaBox)));
            format = detect_iso_page_format(box.x1 - box.x0, box.y1 - box.y0);
        }
    }
    fz_always(ctx) pdf_drop_document(ctx, doc);
    fz_catch(ctx) {
        // The message belongs to the context and must be copied before the context is dropped.
        const QString message = QString::fromUtf8(fz_caught_message(ctx));
        fz_drop_context(ctx);
        throw core::RuntimeError(message);
    }
    fz_drop_context(ctx);
    return format;
}

// The count is rounded up to a multiple of 4, as a folded sheet has four pages, and is never below
// 4. Each pair adds up to the padded count less 1. Six pages are padded to 8 and give (-1, 0), (1,
// -1), (5, 2), (3, 4): the two blanks fall at the end of the book.
std::vector<std::pair<int, int>> booklet_sheet_sides(int page_count) {
    const int padded = std::max(4, (page_count + 3) / 4 * 4);
    auto slot = [page_count](int index) { return index < page_count ? index : -1; };
    std::vector<std::pair<int, int>> sides;
    for (int low = 0, high = padded - 1; low < high; low += 2, high -= 2) {
        sides.emplace_back(slot(high), slot(low));
        sides.emplace_back(slot(low + 1), slot(high - 1));
    }
    return sides;
}

QString impose_pdf_on_a4(const QString &source_path, const QString &output_path, bool crop_marks) {
    const QString source = QFileInfo(source_path).absoluteFilePath();
    const QString output = QFileInfo(output_path).absoluteFilePath();
    // Canonical paths follow symbolic links, so an output that is a link to the source is refused
    // as well.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(output).canonicalFilePath() || source == output)
        refuse(QStringLiteral("Output PDF must be different from the source PDF."));
    const QString folder = QFileInfo(output).absolutePath();
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create %1").arg(folder));

    // A context of its own: MuPDF contexts belong to one thread.
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw core::RuntimeError(QStringLiteral("Cannot create a MuPDF context"));
    pdf_document *in = nullptr;
    pdf_document *out = nullptr;
    pdf_graft_map *map = nullptr;
    // Refusals found inside fz_try are only noted here. A C++ exception leaving that block would
    // skip MuPDF's cleanup, so the throw waits until the context is gone.
    QString refusal;
    QString temporary;
    fz_var(in);
    fz_var(out);
    fz_var(map);
    fz_try(ctx) {
        in = pdf_open_document(ctx, source.toUtf8().constData());
        const int n = pdf_count_pages(ctx, in);
        std::optional<QString> format;
        fz_rect first{};
        for (int i = 0; i < n && refusal.isEmpty(); ++i) {
            const fz_rect box = pdf_to_rect(
                ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, in, i), PDF_NAME(MediaBox)));
            const std::optional<QString> page_format = detect_iso_page_format(box.x1 - box.x0, box.y1 - box.y0);
            // The first page sets the format that the later pages must share; the loop ends at the
            // first refusal.
            if (i == 0) {
                first = box;
                format = page_format;
                if (!format) refusal = QStringLiteral("Create Booklet expects an A4, A5, A6, or A7 source PDF.");
            } else if (page_format != format) {
                refusal = QStringLiteral("All source PDF pages must have the same ISO format.");
            }
        }
        if (n == 0) refusal = QStringLiteral("Source PDF has no pages.");
        if (refusal.isEmpty()) {
            const bool landscape = (first.x1 - first.x0) > (first.y1 - first.y0);
            const bool a7 = *format == QLatin1String("A7");
            // A7 must be landscape and the other formats portrait, so a page is refused exactly
            // when the two flags differ.
            if (landscape != a7)
                refusal = QStringLiteral("%1 source pages must be %2.")
                              .arg(*format, a7 ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        }
        if (refusal.isEmpty()) {
            PrintLayout layout{};
            for (const auto &[name, row] : PRINT_LAYOUTS)
                if (*format == QLatin1String(name)) layout = row;
            const int copies = layout.spread_copies;
            const bool sheet_landscape = QLatin1String(layout.sheet_orientation) == QLatin1String("landscape");
            const double sheet_w = (sheet_landscape ? 297 : 210) * POINTS_PER_MM;
            const double sheet_h = (sheet_landscape ? 210 : 297) * POINTS_PER_MM;
            const bool a4 = *format == QLatin1String("A4");
            out = pdf_create_document(ctx);
            // One map serves all pages, so a font or image that several of them share is copied
            // into the output once.
            map = pdf_new_graft_map(ctx, out);
            // Each page becomes a form once, before any side is laid out; a spread repeated on a
            // sheet then refers to the same form and adds no second copy of its content.
            std::vector<SourcePage> pages;
            for (int i = 0; i < n; ++i) {
                pdf_obj *page = pdf_lookup_page_obj(ctx, in, i);
                const fz_rect box = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
                pages.push_back({page_as_form(ctx, out, map, page, box), box});
            }
            std::vector<std::pair<int, int>> sides;
            // A4 pages are already sheet size: they keep their order, one to a side, with neither
            // padding nor a right-hand page.
            if (a4)
                for (int i = 0; i < n; ++i) sides.emplace_back(i, -1);
            else sides = booklet_sheet_sides(n);
            for (const auto &[left, right] : sides) {
                fz_buffer *content = fz_new_buffer(ctx, 256);
                pdf_obj *resources = pdf_new_dict(ctx, out, 1);
                fz_try(ctx) {
                    pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 2);
                    auto put = [&](int index, const Slot &slot) {
                        if (index < 0) return;
                        // The name must match the "/P%d" that place writes. A repeated spread sets
                        // the same key again, which changes nothing.
                        pdf_dict_puts(ctx, xobjects, QByteArray("P" + QByteArray::number(index)).constData(),
                                      pages[size_t(index)].xobject);
                        place(ctx, content, pages[size_t(index)], index, slot, sheet_h);
                    };
                    if (a4) {
                        put(left, Slot{0, 0, sheet_w, sheet_h});
                    } else {
                        // Every row holds the same spread, so cutting between the rows yields
                        // equal booklets. Two copies on a sheet 297 mm high get 148.5 mm each.
                        const double row_h = sheet_h / copies;
                        for (int row = 0; row < copies; ++row) {
                            put(left, Slot{0, row * row_h, sheet_w / 2, row_h});
                            put(right, Slot{sheet_w / 2, row * row_h, sheet_w / 2, row_h});
                        }
                        if (crop_marks) {
                            fz_append_string(ctx, content, "q 0 G 0.35 w\n"); // black lines 0.35 points wide
                            // These two marks show the fold at the top and bottom edges; those in
                            // the loop show the cuts between rows.
                            line(ctx, content, sheet_w / 2, 0, sheet_w / 2, CROP_MARK_LENGTH, sheet_h);
                            line(ctx, content, sheet_w / 2, sheet_h, sheet_w / 2, sheet_h - CROP_MARK_LENGTH, sheet_h);
                            // Starts at 1 because the top of row 0 is the sheet's own edge; a
                            // single copy has no cut to mark.
                            for (int row = 1; row < copies; ++row) {
                                const double y = row * row_h;
                                line(ctx, content, 0, y, CROP_MARK_LENGTH, y, sheet_h);
                                line(ctx, content, sheet_w, y, sheet_w - CROP_MARK_LENGTH, y, sheet_h);
                            }
                            fz_append_string(ctx, content, "Q\n");
                        }
                    }
                    pdf_obj *page = pdf_add_page(ctx, out, fz_make_rect(0, 0, float(sheet_w), float(sheet_h)), 0,
                                                 resources, content);
                    // pdf_add_page only creates the page object; it joins the page tree here, with
                    // -1 meaning at the end. The tree keeps its own reference, so the local one is
                    // dropped.
                    pdf_insert_page(ctx, out, -1, page);
                    pdf_drop_obj(ctx, page);
                }
                fz_always(ctx) {
                    pdf_drop_obj(ctx, resources);
                    fz_drop_buffer(ctx, content);
                }
                fz_catch(ctx) fz_rethrow(ctx);
            }
            // The sheets' resources refer to the forms by now, so the list can give up its
            // references.
            for (const SourcePage &page : pages) pdf_drop_obj(ctx, page.xobject);

            pdf_obj *info = pdf_dict_put_dict(ctx, pdf_trailer(ctx, out), PDF_NAME(Info), 3);
            const QString title = QStringLiteral("A4 duplex print - ") + QFileInfo(source).completeBaseName();
            pdf_dict_put_text_string(ctx, info, PDF_NAME(Title), title.toUtf8().constData());
            pdf_dict_put_text_string(ctx, info, PDF_NAME(Creator), "Eklo Create Booklet");
            const QString now = QDateTime::currentDateTimeUtc().toString(
                QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000+00:00"));
            pdf_dict_put_text_string(ctx, info, PDF_NAME(CreationDate), now.toUtf8().constData());

            // Lying in the output's folder keeps the file on the same file system, which the
            // rename at the end needs.
            QTemporaryFile file(folder + QStringLiteral("/.") + QFileInfo(output).fileName() +
                                QStringLiteral(".XXXXXX"));
            // Otherwise the destructor would delete the saved PDF at the end of this block, before
            // it could be renamed.
            file.setAutoRemove(false);
            if (!file.open()) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot create a temporary file beside the output");
            temporary = file.fileName();
            file.close();
            pdf_write_options options = pdf_default_write_options;
            // No merging of equal objects: equal sheets would become one page object listed twice.
            options.do_garbage = 2;
            options.do_compress = 1;
            pdf_save_document(ctx, out, temporary.toUtf8().constData(), &options);
        }
    }
    fz_always(ctx) {
        pdf_drop_graft_map(ctx, map);
        pdf_drop_document(ctx, out);
        pdf_drop_document(ctx, in);
    }
    fz_catch(ctx) {
        const QString message = QString::fromUtf8(fz_caught_message(ctx));
        fz_drop_context(ctx);
        // Empty when the failure came before the temporary file existed.
        if (!temporary.isEmpty()) QFile::remove(temporary);
        throw core::RuntimeError(message);
    }
    fz_drop_context(ctx);
    // By now the documents and the context are released, and a refused source has not led to a
    // temporary file.
    if (!refusal.isEmpty()) refuse(refusal);
    // std::rename replaces an existing output on POSIX systems, whereas QFile::rename refuses to
    // overwrite one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) != 0) {
        QFile::remove(temporary);
        throw core::OSError(QStringLiteral("Cannot write %1").arg(output));
    }
    return output;
}

} // namespace eklo::book::problem_book
