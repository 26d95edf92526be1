/*
 * Checks A4 booklet imposition from end to end: a source PDF is built with MuPDF, laid out by
 * impose_pdf_on_a4, then rendered back to see which page landed in which slot. Source pages carry
 * a grey level instead of text; write_source encodes the page number in it and page_at decodes it,
 * so the two formulas have to change together. read_sheets returns the result in the same Sheet
 * form as the expected tables. Format detection and sheet order are tested directly, without a
 * PDF, and refused input is checked for its message and for the files it leaves.
 */
#include "eklo_book/problem_book/booklet_imposition.h"
#include "eklo_core/errors.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

namespace {

// PDF lengths are in points, 72 to the inch of 25.4 mm: 210 mm gives 595.28 points.
constexpr double POINTS_PER_MM = 72.0 / 25.4;

// How the source's content streams are stored: as written, deflated, or the first page's drawing
// split over two streams (colour, then the fill).
enum class Streams { Plain, Deflated, SplitFirstPage };

// Page i of the source is filled with the grey level 10 + 20 * i, so a sample of a sheet tells
// which page landed there (0 for none: white).
void write_source(const QString &path, const std::vector<std::pair<double, double>> &sizes_mm,
                  Streams streams = Streams::Plain) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = pdf_create_document(ctx);
    for (size_t i = 0; i < sizes_mm.size(); ++i) {
        const double w = sizes_mm[i].first * POINTS_PER_MM, h = sizes_mm[i].second * POINTS_PER_MM;
        fz_buffer *content = fz_new_buffer(ctx, 64);
        // The operators set the fill grey and fill the whole page, so a sample at any place inside
        // the page gives its level. Page index 8 is written as 170 / 255.
        fz_append_printf(ctx, content, "%g g 0 0 %g %g re f", (10 + 20.0 * double(i)) / 255.0, w, h);
        pdf_obj *res = pdf_new_dict(ctx, doc, 1);
        pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, float(w), float(h)), 0, res, content);
        // Replaces the single content stream with an array of two. The grey is the one page index
        // 0 has anyway, so the expected slots stay the same as for an unsplit source.
        if (streams == Streams::SplitFirstPage && i == 0) {
            fz_buffer *colour = fz_new_buffer(ctx, 16);
            fz_buffer *fill = fz_new_buffer(ctx, 32);
            fz_append_printf(ctx, colour, "%g g", 10 / 255.0);
            fz_append_printf(ctx, fill, "0 0 %g %g re f", w, h);
            pdf_obj *parts = pdf_new_array(ctx, doc, 2);
            // The _drop variants hand the new object's reference to the container, so neither the
            // streams nor the array need a drop of their own.
            pdf_array_push_drop(ctx, parts, pdf_add_stream(ctx, doc, colour, nullptr, 0));
            pdf_array_push_drop(ctx, parts, pdf_add_stream(ctx, doc, fill, nullptr, 0));
            pdf_dict_put_drop(ctx, page, PDF_NAME(Contents), parts);
            fz_drop_buffer(ctx, colour);
            fz_drop_buffer(ctx, fill);
        }
        // Position -1 appends, which keeps the page order equal to the order of sizes_mm and so to
        // the grey levels.
        pdf_insert_page(ctx, doc, -1, page);
        // The document holds its own references by now; these drops release only the ones this
        // function made.
        pdf_drop_obj(ctx, page);
        pdf_drop_obj(ctx, res);
        fz_drop_buffer(ctx, content);
    }
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = streams == Streams::Deflated;
    pdf_save_document(ctx, doc, path.toUtf8().constData(), &options);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
}

// One side of a printed sheet, used both for what was read back and for what a case expects. Width
// and height are in points.
struct Sheet {
    double width, height;
    std::vector<int> in_slots; // page number (1-based) in each slot, row by row, left then right; 0 empty
    int mark_lines;
};

// Turns the grey at a point into a 1-based page number, or 0 for white paper. Integer division
// leaves room for rendering differences: grey 30 gives 30 / 20 + 1 = 2, as does every level from
// 20 to 39. Pixmap and page share one scale, so x and y can be given in points, counted from the
// top left.
int page_at(fz_context *ctx, fz_pixmap *pix, double x, double y) {
    const int px = int(x), py = int(y);
    const unsigned char grey = fz_pixmap_samples(
        ctx, pix)[(py * fz_pixmap_width(ctx, pix) + px) * fz_pixmap_components(ctx, pix)];
    if (grey > 250) return 0;
    return (int(grey) - 10 + 10) / 20 + 1;
}

// Renders each page of the imposed PDF and samples the centre of every slot. copies_for_slots is
// the number of slot rows, each with two pages side by side; 0 means one slot that fills the
// sheet.
std::vector<Sheet> read_sheets(const QString &path, int copies_for_slots) {
    std::vector<Sheet> out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    pdf_document *doc = pdf_open_document(ctx, path.toUtf8().constData());
    for (int i = 0; i < pdf_count_pages(ctx, doc); ++i) {
        fz_page *page = fz_load_page(ctx, &doc->super, i);
        const fz_rect box = fz_bound_page(ctx, page);
        Sheet sheet{box.x1 - box.x0, box.y1 - box.y0, {}, 0};
        // The identity matrix renders one pixel per point, which page_at relies on, and grey
        // without alpha gives one byte per pixel.
        fz_pixmap *pix = fz_new_pixmap_from_page(ctx, page, fz_identity, fz_device_gray(ctx), 0);
        const int columns = copies_for_slots == 0 ? 1 : 2;
        const int rows = copies_for_slots == 0 ? 1 : copies_for_slots;
        // Rows outside and columns inside give the slot order of Sheet::in_slots. On an A4 sheet
        // with 4 rows the first sample is at a quarter of the width and an eighth of the height.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                sheet.in_slots.push_back(
                    page_at(ctx, pix, sheet.width / columns * (c + 0.5), sheet.height / rows * (r + 0.5)));
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        pdf_obj *stream = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Contents));
        // pdf_load_stream returns the decoded bytes, so the operators can be searched as text even
        // in a compressed file. A page whose Contents is not a single stream counts as having no
        // marks.
        fz_buffer *contents = pdf_is_stream(ctx, stream) ? pdf_load_stream(ctx, stream) : fz_new_buffer(ctx, 1);
        const QByteArray text(reinterpret_cast<const char *>(contents->data), qsizetype(contents->len));
        // Each crop mark is counted by the end of its path, a line-to followed directly by a
        // stroke. The count therefore depends on every mark being stroked on its own.
        sheet.mark_lines = int(text.count(" l S"));
        if (sheet.mark_lines > 0) EXPECT_TRUE(text.contains("0.35 w")) << i;
        fz_drop_buffer(ctx, contents);
        out.push_back(sheet);
    }
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

// Runs f and returns the message of the project error it throws, or "no failure". Exceptions of
// other types are not caught and fail the test.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "no failure";
}

const std::pair<double, double> SIZE_A4{210, 297}, SIZE_A5{148, 210}, SIZE_A6{105, 148}, SIZE_A7{74, 105};
const std::pair<double, double> SIZE_A7_LANDSCAPE{105, 74};

} // namespace

// Orientation does not matter, and a size may be a few points off: 600 is 4.72 points from A4's
// 595.28 and still matches, while 601 is 5.72 away and does not. The optional last argument widens
// that tolerance, so 6 accepts 601.
TEST(BookletImposition, FormatDetection) {
    const std::vector<std::tuple<double, double, std::optional<QString>>> cases = {
        {595, 842, "A4"},         {842, 595, "A4"},     {600, 842, "A4"},     {601, 842, std::nullopt},
        {419.5, 595.3, "A5"},     {297.6, 419.5, "A6"}, {209.8, 297.6, "A7"}, {297.6, 209.8, "A7"},
        {500, 500, std::nullopt}, {0, 0, std::nullopt}};
    for (const auto &[w, h, format] : cases) EXPECT_EQ(detect_iso_page_format(w, h), format) << w << "x" << h;
    EXPECT_EQ(detect_iso_page_format(601, 842, 6), "A4");
}

// Pages are 0-based here and -1 is a blank. The page count is padded to a multiple of four, and
// each sheet gives a front and a back side, taking pages from both ends inwards. Nine pages are
// padded to 12: the first front would be (11, 0), but page 11 does not exist, so it becomes (-1,
// 0). Zero pages still give one blank sheet.
TEST(BookletImposition, SheetOrders) {
    using Sides = std::vector<std::pair<int, int>>;
    EXPECT_EQ(booklet_sheet_sides(8), (Sides{{7, 0}, {1, 6}, {5, 2}, {3, 4}}));
    EXPECT_EQ(booklet_sheet_sides(9), (Sides{{11 < 9 ? 11 : -1, 0}, {1, -1}, {-1, 2}, {3, 8}, {7, 4}, {5, 6}}));
    EXPECT_EQ(booklet_sheet_sides(5), (Sides{{-1, 0}, {1, -1}, {-1, 2}, {3, 4}}));
    EXPECT_EQ(booklet_sheet_sides(1), (Sides{{-1, 0}, {1 < 1 ? 1 : -1, -1}}));
    EXPECT_EQ(booklet_sheet_sides(0), (Sides{{-1, -1}, {-1, -1}}));
}

TEST(BookletImposition, SheetsOfEveryFormat) {
    QTemporaryDir dir;
    const double sheet_short = 210 * POINTS_PER_MM, sheet_long = 297 * POINTS_PER_MM;
    struct Case {
        const char *name;
        std::vector<std::pair<double, double>> pages;
        int copies; // 0: SIZE_A4, one page per sheet
        std::vector<Sheet> sheets;
        Streams streams = Streams::Plain;
    };
    // Slots are 1-based here, so side (7, 0) would appear as {8, 1}. Below A4 the same pair is
    // repeated in every row, and each row has two mark lines: 2 for A5, 4 for A6, 8 for A7. A side
    // with blank slots keeps its marks.
    const std::vector<Case> cases = {
        {"a4",
         {SIZE_A4, SIZE_A4, SIZE_A4},
         0,
         {{sheet_short, sheet_long, {1}, 0}, {sheet_short, sheet_long, {2}, 0}, {sheet_short, sheet_long, {3}, 0}}},
        {"a5",
         std::vector(9, SIZE_A5),
         1,
         {{sheet_long, sheet_short, {0, 1}, 2},
          {sheet_long, sheet_short, {2, 0}, 2},
          {sheet_long, sheet_short, {0, 3}, 2},
          {sheet_long, sheet_short, {4, 9}, 2},
          {sheet_long, sheet_short, {8, 5}, 2},
          {sheet_long, sheet_short, {6, 7}, 2}}},
        {"a6", {SIZE_A6}, 2, {{sheet_short, sheet_long, {0, 1, 0, 1}, 4}, {sheet_short, sheet_long, {0, 0, 0, 0}, 4}}},
        // Stored content streams are taken over compressed, several streams of a page joined.
        {"a6_deflated",
         {SIZE_A6, SIZE_A6},
         2,
         {{sheet_short, sheet_long, {0, 1, 0, 1}, 4}, {sheet_short, sheet_long, {2, 0, 2, 0}, 4}},
         Streams::Deflated},
        {"a6_split",
         {SIZE_A6, SIZE_A6},
         2,
         {{sheet_short, sheet_long, {0, 1, 0, 1}, 4}, {sheet_short, sheet_long, {2, 0, 2, 0}, 4}},
         Streams::SplitFirstPage},
        {"a7",
         std::vector(4, SIZE_A7_LANDSCAPE),
         4,
         {{sheet_short, sheet_long, {4, 1, 4, 1, 4, 1, 4, 1}, 8},
          {sheet_short, sheet_long, {2, 3, 2, 3, 2, 3, 2, 3}, 8}}},
    };
    for (const Case &c : cases) {
        const QString source = dir.filePath(QStringLiteral("%1.pdf").arg(c.name));
        write_source(source, c.pages, c.streams);
        // The "out" folder is not created by the test, so the call has to make it, and it returns
        // the absolute path of the file written.
        const QString output = impose_pdf_on_a4(source, dir.filePath(QStringLiteral("out/%1_A4.pdf").arg(c.name)),
                                                true);
        EXPECT_EQ(output, QDir(dir.path()).absoluteFilePath(QStringLiteral("out/%1_A4.pdf").arg(c.name)));
        // QFile::copy does not overwrite, so sheets kept from an earlier run stay until they are
        // removed.
        if (const QByteArray keep = qgetenv("EKLO_BOOKLET_KEEP_DIR"); !keep.isEmpty()) // to look at the sheets
            QFile::copy(output, QDir(QString::fromLocal8Bit(keep)).filePath(QFileInfo(output).fileName()));
        const std::vector<Sheet> sheets = read_sheets(output, c.copies);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(sheets.size(), c.sheets.size()) << c.name;
        for (size_t i = 0; i < sheets.size(); ++i) {
            EXPECT_NEAR(sheets[i].width, c.sheets[i].width, 0.01) << c.name << i;
            EXPECT_NEAR(sheets[i].height, c.sheets[i].height, 0.01) << c.name << i;
            EXPECT_EQ(sheets[i].in_slots, c.sheets[i].in_slots) << c.name << " side " << i;
            EXPECT_EQ(sheets[i].mark_lines, c.sheets[i].mark_lines) << c.name << " side " << i;
        }
    }
    // Without crop marks no line is drawn.
    const QString a6 = dir.filePath("a6.pdf");
    // Reads the source that the "a6" case wrote, and writes beside it so that the count of files
    // in "out" is not changed.
    EXPECT_EQ(read_sheets(impose_pdf_on_a4(a6, dir.filePath("plain.pdf"), false), 2)[0].mark_lines, 0);
    // One output for each of the six cases. Hidden entries are listed too, so a temporary file
    // with a leading dot would raise the count.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 6); // no temporary left
}

// The title is built from the source's file name without its extension, not from the output's
// name.
TEST(BookletImposition, InformationOfTheOutput) {
    QTemporaryDir dir;
    write_source(dir.filePath("My Book.pdf"), {SIZE_A5, SIZE_A5});
    const QString output = impose_pdf_on_a4(dir.filePath("My Book.pdf"), dir.filePath("print.pdf"));
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_document *doc = fz_open_document(ctx, output.toUtf8().constData());
    char buffer[256];
    fz_lookup_metadata(ctx, doc, "info:Title", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "A4 duplex print - My Book");
    fz_lookup_metadata(ctx, doc, "info:Creator", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Eklo Create Booklet");
    fz_lookup_metadata(ctx, doc, "info:CreationDate", buffer, sizeof buffer);
    EXPECT_TRUE(QString::fromUtf8(buffer).endsWith("+00:00")) << buffer;
    // The time differs on each run, so the sample date only supplies the expected length: 32
    // characters, with microseconds and offset.
    EXPECT_EQ(QString::fromUtf8(buffer).size(), QString("2024-05-01T09:30:00.123456+00:00").size()) << buffer;
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}

TEST(BookletImposition, RefusalsLeaveNoFile) {
    QTemporaryDir dir;
    write_source(dir.filePath("a7_portrait.pdf"), {SIZE_A7});
    write_source(dir.filePath("mixed.pdf"), {SIZE_A5, SIZE_A6});
    write_source(dir.filePath("square.pdf"), {{150, 150}});
    write_source(dir.filePath("a5_landscape.pdf"), {{210, 148}});
    write_source(dir.filePath("empty.pdf"), {});
    // Pages smaller than A4 are accepted in one orientation only: landscape for A7, portrait for
    // A5.
    const std::vector<std::pair<QString, QString>> cases = {
        {"a7_portrait.pdf", "A7 source pages must be landscape."},
        {"a5_landscape.pdf", "A5 source pages must be portrait."},
        {"mixed.pdf", "All source PDF pages must have the same ISO format."},
        {"square.pdf", "Create Booklet expects an A4, A5, A6, or A7 source PDF."},
        {"empty.pdf", "Source PDF has no pages."},
    };
    for (const auto &c : cases) {
        // Named references instead of a structured binding, which a lambda cannot capture before
        // C++20.
        const QString &file = c.first, &message = c.second;
        EXPECT_EQ(failure([&] { impose_pdf_on_a4(dir.filePath(file), dir.filePath("out.pdf")); }), message);
        EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf"))) << file.toStdString();
    }
    // The two paths are spelled differently but name the same file, so comparing the strings would
    // not be enough. The mixed formats would be refused as well; this message shows that the paths
    // are checked first.
    EXPECT_EQ(failure([&] { impose_pdf_on_a4(dir.filePath("mixed.pdf"), dir.filePath("./mixed.pdf")); }),
              "Output PDF must be different from the source PDF.");
    EXPECT_NE(failure([&] { impose_pdf_on_a4(dir.filePath("missing.pdf"), dir.filePath("out.pdf")); }), "no failure");
    // An existing output survives a refused run.
    QFile keep(dir.filePath("kept.pdf"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
    keep.close();
    EXPECT_NE(failure([&] { impose_pdf_on_a4(dir.filePath("mixed.pdf"), dir.filePath("kept.pdf")); }), "no failure");
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "old");
    // The patterns cover temporary names made from the output's name, and names whose placeholder
    // was never filled in.
    EXPECT_EQ(QDir(dir.path()).entryList({".*.XXXXXX", ".out.pdf.*", ".kept.pdf.*"}, QDir::Files | QDir::Hidden).size(),
              0);
}
