/*
 * Renders small hand-made books through the PDF backend into temporary folders and judges the
 * files by reading them again. The helpers at the top build the input: a layout with a grid and a
 * free template, a book with a unit for each, and page plans that tie the two together by id. A
 * test renders such a plan, then takes the file apart with MuPDF or hands it to poppler, qpdf and
 * Ghostscript. Extracted text shows what was drawn, while the page dictionaries and the raw
 * content stream show with which fonts, colours and pictures.
 */
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_book/layouts/pdf/unicode_font_resolver.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/pdf_readers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The origin is the start of the character's baseline in points, with y running down from the top
// edge; the colour is packed as 0xRRGGBB.
struct Char {
    QChar c;
    QPointF origin;
    int color;
    QString font;
};

// What a page reads back as with MuPDF: its size, characters, font base names, pictures and whether
// its content stream strokes in the frame colour.
struct PageBack {
    QSizeF size;
    std::vector<Char> chars;
    QStringList fonts;
    QStringList font_keys; // the keys of the page's Font resources
    QStringList picture_filters;
    QList<int> picture_widths;
    bool framed = false;
    QByteArray contents;
    QString text() const {
        QString out;
        for (const Char &ch : chars) out += ch.c;
        return out;
    }
};

// Goes over each page twice: through MuPDF's structured text for the characters, then through the
// PDF objects for resources and operators. The path must name a readable PDF whose pages each have
// a single content stream, so callers render successfully first.
std::vector<PageBack> read_back(const QString &path) {
    std::vector<PageBack> out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    const QByteArray name = QFile::encodeName(path);
    pdf_document *doc = pdf_open_document(ctx, name.constData());
    for (int i = 0; i < pdf_count_pages(ctx, doc); ++i) {
        PageBack back;
        fz_page *page = fz_load_page(ctx, &doc->super, i);
        const fz_rect box = fz_bound_page(ctx, page);
        back.size = QSizeF(box.x1 - box.x0, box.y1 - box.y0);
        fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, nullptr);
        for (fz_stext_block *b = text->first_block; b; b = b->next) {
            // Picture blocks sit in the same list, and the text member of the union is valid for
            // text blocks alone.
            if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
                for (fz_stext_char *c = l->first_char; c; c = c->next)
                    back.chars.push_back({QChar(char16_t(c->c)), QPointF(c->origin.x, c->origin.y), c->color,
                                          QString::fromUtf8(fz_font_name(ctx, c->font))});
        }
        fz_drop_stext_page(ctx, text);
        pdf_obj *page_obj = pdf_lookup_page_obj(ctx, doc, i);
        // Resources may sit on a parent node of the page tree, which a plain lookup on the page
        // would miss. The objects these dictionary lookups return are borrowed, so they are not
        // dropped here.
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, page_obj, PDF_NAME(Resources));
        pdf_obj *fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
        // A page without fonts has no such dictionary; its length then counts as 0 and the lists
        // stay empty. The same holds for the pictures below.
        for (int k = 0; k < pdf_dict_len(ctx, fonts); ++k) {
            back.fonts << QString::fromUtf8(
                pdf_to_name(ctx, pdf_dict_get(ctx, pdf_dict_get_val(ctx, fonts, k), PDF_NAME(BaseFont))));
            back.font_keys << QString::fromUtf8(pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, k)));
        }
        pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        for (int k = 0; k < pdf_dict_len(ctx, xobjects); ++k) {
            pdf_obj *x = pdf_dict_get_val(ctx, xobjects, k);
            // A missing filter, or one given as an array, reads as an empty string, so this list
            // keeps one entry per XObject and stays in step with picture_widths.
            back.picture_filters << QString::fromUtf8(pdf_to_name(ctx, pdf_dict_get(ctx, x, PDF_NAME(Filter))));
            back.picture_widths << pdf_dict_get_int(ctx, x, PDF_NAME(Width));
        }
        // Loading the stream also undoes its compression, which is what lets the tests search for
        // operators as plain text.
        fz_buffer *contents = pdf_load_stream(ctx, pdf_dict_get(ctx, page_obj, PDF_NAME(Contents)));
        unsigned char *data = nullptr;
        const size_t n = fz_buffer_storage(ctx, contents, &data);
        // This constructor copies the bytes; data points into the buffer that is dropped a few
        // lines below.
        back.contents = QByteArray(reinterpret_cast<const char *>(data), qsizetype(n));
        back.framed = back.contents.contains(".62 .6 .55 RG");
        fz_drop_buffer(ctx, contents);
        fz_drop_page(ctx, page);
        out.push_back(back);
    }
    // Text pages, buffers and pages were released inside the loop, so the document can go now, and
    // the context it was opened with goes last.
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

// The tests refer to these template and block ids, so renaming one breaks them. A rect_mm is left,
// top, width and height: the body block spans 40 to 70 mm down the page. The fixed grid of 2 by 1
// gives a grid page two cells.
LayoutDefinition definition() {
    return LayoutDefinition::from_mapping(json(R"({"id": "L", "name": "L",
        "styles": {"body": {"size_pt": 9, "text_color": "#ff8000"}, "h3": {"size_pt": 12}},
        "page_templates": [
          {"id": "grid", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [2, 1]},
           "blocks": [{"id": "cell", "type": "go_diagram", "source": "problem.sgf"}]},
          {"id": "free", "name": "F", "accepts": ["text"], "mode": "free",
           "blocks": [{"id": "title", "type": "heading", "options": {"rect_mm": [20, 20, 60, 12]}},
                      {"id": "body", "type": "text", "options": {"rect_mm": [20, 40, 60, 30]}}]}],
        "defaults": {"problems": "grid", "text": "free"}})"));
}

// The unit ids must match those in the page slices below. The units carry no source, so what a
// page shows follows from its slice and from the resolver, if one is given.
BookPlan book() {
    ContentUnit unit{.id = "u", .kind = ContentKind::PROBLEMS};
    ContentUnit text{.id = "t", .kind = ContentKind::TEXT};
    return BookPlan{.id = "book",
                    .layout_id = "L",
                    .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .units = {unit, text}}}}}};
}

LayoutPlan plan_of(std::vector<PlannedPage> pages) {
    return LayoutPlan{.book_id = "book", .layout_id = "L", .pages = pages};
}

// The slice is half-open and counts from zero: 3 to 5 covers items 3 and 4, which the placeholders
// print as #4 and #5.
PlannedPage grid_page(int number, int start, int end) {
    return PlannedPage{
        .number = number, .template_id = "grid", .mode = LayoutMode::GRID, .slices = {PageSlice{"u", start, end}}};
}
PlannedPage free_page(int number) {
    return PlannedPage{
        .number = number, .template_id = "free", .mode = LayoutMode::FREE, .slices = {PageSlice{"t", 0, 1}}};
}

// Turns an expected error into one comparable string, kind and message together. Exceptions of
// other types pass through and fail the test, and "no failure" cannot be mistaken for an expected
// message.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

// Encodes a square picture in memory. The buffer writes into bytes, so it has to be open before
// the image is saved to it.
QByteArray png(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(GenericPdfBackend, PlaceholdersPageNumbersAndBlankPages) {
    QTemporaryDir dir;
    // Neither folder exists yet, so the backend has to create both before it can write.
    const QString path = dir.filePath("proofs/nested/book.pdf");
    GenericPdfBackend backend;
    // The empty context leaves the defaults in force: placeholders instead of content, and frames
    // drawn.
    const QVariant out = backend.render(
        book(), definition(),
        plan_of({grid_page(1, 3, 5), PlannedPage{.number = 2, .template_id = BLANK_TEMPLATE_ID, .blank = true}}), path,
        {});
    // A variant holding another type would yield a default-constructed result here, which the path
    // check below would catch.
    const auto result = out.value<GenericPdfResult>();
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.page_count, 2);
    EXPECT_EQ(result.geometry.pages.size(), 2u);
    EXPECT_TRUE(result.geometry_issues.empty());
    const std::vector<PageBack> pages = read_back(path);
    ASSERT_EQ(pages.size(), 2u);
    // A4 in points: 210 mm * 72 / 25.4 = 595.28 and 297 mm * 72 / 25.4 = 841.89.
    EXPECT_NEAR(pages[0].size.width(), 595.28, 0.01);
    EXPECT_NEAR(pages[0].size.height(), 841.89, 0.01);
    const QString text = pages[0].text();
    EXPECT_TRUE(text.contains("cell #4")) << text.toStdString();
    EXPECT_TRUE(text.contains("cell #5"));
    EXPECT_EQ(text.count("go_diagram"), 2);
    EXPECT_EQ(text.count("problem.sgf"), 2);
    EXPECT_TRUE(pages[0].framed) << pages[0].contents.left(400).toStdString();
    // The page number at x 294.64, baseline 830.55, in grey.
    const Char &number = pages[0].chars.back();
    EXPECT_EQ(number.c, QChar('1'));
    EXPECT_NEAR(number.origin.x(), 294.64, 0.01);
    // Measured from the top, so the baseline lies 841.89 - 830.55 = 11.34 points, or 4 mm, above
    // the bottom edge.
    EXPECT_NEAR(number.origin.y(), 830.55, 0.01);
    EXPECT_EQ(number.color, 0x595959);
    // The blank page holds its number alone.
    EXPECT_EQ(pages[1].text(), "2");
    EXPECT_FALSE(pages[1].framed);
    // The finished file must have replaced its temporary one, leaving none beside it.
    EXPECT_TRUE(QDir(dir.filePath("proofs/nested")).entryList({"*.tmp"}).isEmpty());
}

TEST(GenericPdfBackend, ContentsFontsColoursAndFrames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    // The variable is declared with the resolver type rather than auto, because the variant in the
    // context records the exact type and a bare lambda would be a different one. The two blocks
    // also cover two forms of content: plain text, and text together with a picture.
    const BlockContentResolver resolver = [](const BlockPlacement &p) -> std::optional<BlockContent> {
        if (p.block_id == "title") return QString::fromUtf8("Ход чёрных");
        if (p.block_id == "body") return PdfBlockContent{.text = "Over", .image_bytes = png(900)};
        return std::nullopt;
    };
    QVariantMap context{{"block_content_resolver", QVariant::fromValue(resolver)}, {"show_frames", false}};
    GenericPdfBackend().render(book(), definition(), plan_of({free_page(1)}), path, context);
    const std::vector<PageBack> pages = read_back(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0].framed);
    EXPECT_TRUE(pages[0].text().startsWith(QString::fromUtf8("Ход чёрных"))) << pages[0].text().toStdString();
    EXPECT_TRUE(pages[0].text().contains("Over"));
    // Free blocks are set in the body style's colour, the Cyrillic text in the DejaVu file under its
    // resource name.
    EXPECT_TRUE(pages[0].contents.contains("1 .50196 0 rg")) << pages[0].contents.left(300).toStdString();
    // A substring is enough, since the resource name goes on with a digest of the font's path and
    // a subset may carry a prefix.
    const bool named = std::any_of(pages[0].fonts.begin(), pages[0].fonts.end(),
                                   [](const QString &f) { return f.contains("EkloDejaVuSans"); });
    EXPECT_TRUE(named) << pages[0].fonts.join(", ").toStdString();
    // The page's Font resources are keyed by the fonts' own resource names, and its text operators
    // name them so.
    UnicodeFontResolver fonts;
    // Which files are found depends on the machine, so the names are resolved here rather than
    // written out. When one file serves both texts its name comes up twice, hence the removal of
    // duplicates; sorting makes the comparison independent of dictionary order.
    QStringList expected{fonts.resolve(QString::fromUtf8("Ход чёрных"), "Arial", false).name,
                         fonts.resolve("Over", "Arial", false).name, "helv"}; // helv: the page number
    expected.removeDuplicates();
    QStringList keys = pages[0].font_keys;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected) << pages[0].fonts.join(", ").toStdString();
    for (const QString &key : expected)
        EXPECT_TRUE(QRegularExpression("/" + QRegularExpression::escape(key) + "\\s+[0-9.]+\\s+Tf")
                        .match(QString::fromLatin1(pages[0].contents))
                        .hasMatch())
            << key.toStdString();
    // The picture is one Flate stream of its 900 columns.
    EXPECT_EQ(pages[0].picture_filters, QStringList{"FlateDecode"});
    EXPECT_EQ(pages[0].picture_widths, QList<int>{900});
}

TEST(GenericPdfBackend, EveryFontOfAProofIsASubsetThePageNumberOneIncluded) {
    // The built-in Helvetica of the page numbers was embedded whole: 27 kB of an 84 kB one-page proof.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    // Without a resolver the pages hold placeholders. Two pages make the page numbers use
    // different digits, so the subset must contain both.
    GenericPdfBackend().render_proof(book(), definition(), plan_of({free_page(1), free_page(2)}), path);
    const QList<eklo::testing::PdfFontRow> fonts = eklo::testing::poppler_fonts(path);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(fonts.isEmpty());
    for (const eklo::testing::PdfFontRow &font : fonts) {
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
        EXPECT_TRUE(font.subset) << font.name.toStdString();
    }
    EXPECT_LT(QFileInfo(path).size(), 16 * 1024);
    EXPECT_EQ(read_back(path).at(1).chars.back().c, QChar('2'));
    EXPECT_TRUE(eklo::testing::poppler_text(path, 2).contains("2"));
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
    EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
}

TEST(GenericPdfBackend, TextsShrinkToFitAndAreClippedBelowHalfSize) {
    QTemporaryDir dir;
    const QString longer = QString("word ").repeated(40);
    const QString far_too_long = QString("word ").repeated(2000);
    for (const auto &[given, clipped] : std::vector<std::pair<QString, bool>>{{longer, false}, {far_too_long, true}}) {
        // A plain local for the lambda to capture, as not every compiler lets a lambda capture a
        // structured binding.
        const QString text = given;
        SCOPED_TRACE(clipped);
        const BlockContentResolver resolver = [&](const BlockPlacement &p) -> std::optional<BlockContent> {
            if (p.block_id == "body") return text;
            return QString("T");
        };
        const QString path = dir.filePath(clipped ? "clipped.pdf" : "fitted.pdf");
        const GenericPdfResult result = GenericPdfBackend().render_proof(book(), definition(), plan_of({free_page(1)}),
                                                                         path, resolver);
        const std::vector<PageBack> pages = read_back(path);
        const QString back = pages.at(0).text();
        if (clipped) {
            ASSERT_EQ(result.geometry_issues.size(), 1u);
            EXPECT_EQ(result.geometry_issues[0],
                      (GeometryIssue{
                          "warning", "text_clipped", "Text of block 'body' does not fit and is clipped", 1, {"body"}}));
            // The bounds are loose because the exact number of words left depends on the font
            // found: some text must be drawn, but not the whole of it.
            EXPECT_GT(back.count("word"), 20);
            EXPECT_LT(back.count("word"), 2000);
        } else {
            EXPECT_TRUE(result.geometry_issues.empty());
            EXPECT_EQ(back.count("word"), 40); // every word, at a smaller size
        }
    }
}

TEST(GenericPdfBackend, RefusalsWriteNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    LayoutDefinition outside = definition();
    // Moves the title of the free template to 200 mm from the left; with its width of 60 mm it
    // would end at 260 mm on a page 210 mm wide.
    outside.page_templates[1].blocks[0].options = json(R"({"rect_mm": [200, 20, 60, 12]})");
    EXPECT_EQ(failure([&] { GenericPdfBackend().render(book(), outside, plan_of({free_page(1)}), path, {}); }),
              "ValueError: Invalid page geometry: Block 'title' extends outside the page");
    EXPECT_EQ(failure([&] {
                  GenericPdfBackend().render(book(), definition(), plan_of({free_page(1)}), path,
                                             {{"block_content_resolver", QString("not a function")}});
              }),
              "TypeError: block_content_resolver must be callable");
    // A picture that cannot be read ends the rendering; the half-written proof is removed.
    const BlockContentResolver broken = [](const BlockPlacement &) -> std::optional<BlockContent> {
        return PdfBlockContent{.image_bytes = QByteArray("not a picture")};
    };
    EXPECT_EQ(
        failure([&] { GenericPdfBackend().render_proof(book(), definition(), plan_of({free_page(1)}), path, broken); }),
        "ValueError: The picture cannot be read");
    // No name filter is set, so a leftover temporary file counts as much as a book.pdf, from any
    // of the three attempts above.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
