/*
 * Tests PdfBookWriter by writing small books and reading them back with MuPDF, and with outside
 * PDF tools for the font checks. The order of calls is begin_page, drawing, end_page for each
 * page, then close, which is what puts the book in place. A writer destroyed before close must
 * leave an older file at the path as it was. Two runs over the same content have to give identical
 * bytes.
 */
#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/pdf_readers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

using namespace eklo::book::problem_book;
using eklo::book::layouts::pdf::PdfBookWriter;

namespace {

// Three moves follow the first branch, and the last one adds a triangle and the label A. These
// give the words 1, 2, 3 and A that the text check looks for.
const QString ANSWER = "(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp];W[bo];B[cr]TR[dq]LB[er:A]))";

// Draws the same diagram on an A4 and an A6 page, so one book has mixed page sizes and both pages
// use one font.
void write_book(const QString &path) {
    PdfBookWriter writer(path, font_file(true));
    for (const QString &format : {QStringLiteral("A4"), QStringLiteral("A6")}) {
        eklo::shared::BoardCanvas &page = writer.begin_page(page_size_points(format));
        insert_vector_board(page, QRectF(40, 40, 200, 200), ANSWER, VariationPath{0}, Viewport{0, 9, 10, 10});
        writer.end_page();
    }
    writer.close();
}

using eklo::testing::read_file;

// Page sizes and the text of every page, read back with MuPDF.
struct ReadBack {
    std::vector<QSizeF> sizes;
    QStringList texts;
};

ReadBack read_back(const QString &path) {
    ReadBack out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    // MuPDF takes a byte string, so the path is encoded the way Qt encodes file names.
    const QByteArray name = QFile::encodeName(path);
    fz_document *doc = fz_open_document(ctx, name.constData());
    const int n = fz_count_pages(ctx, doc);
    for (int i = 0; i < n; ++i) {
        fz_page *page = fz_load_page(ctx, doc, i);
        const fz_rect box = fz_bound_page(ctx, page);
        out.sizes.emplace_back(box.x1 - box.x0, box.y1 - box.y0);
        fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, nullptr);
        fz_buffer *buffer = fz_new_buffer_from_stext_page(ctx, text);
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        // data points into the buffer and has no terminating zero, so the text is copied with its
        // size before the buffer is dropped. simplified() turns line breaks into single spaces,
        // which lets the tests split the text into words.
        out.texts << QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).simplified();
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

} // namespace

TEST(PdfBookWriter, WritesPagesThatReadBackWithTheirTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    write_book(path);
    const ReadBack back = read_back(path);
    ASSERT_EQ(back.sizes.size(), 2u);
    EXPECT_NEAR(back.sizes[0].width(), 595.28, 0.01);
    // A6 is 148 mm high: 148 * 72 / 25.4 = 419.53 points.
    EXPECT_NEAR(back.sizes[1].height(), 419.53, 0.01);
    // Splitting into words makes the check exact: a "1" inside a longer number would not count.
    for (const QString &text : back.texts) {
        for (const QString &word : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("A")})
            EXPECT_TRUE(text.split(' ').contains(word)) << text.toStdString();
    }
    // the same book twice gives the same bytes; nothing is left beside the file
    const QString again = dir.filePath("again.pdf");
    write_book(again);
    // Holds only while nothing that changes between runs, such as a time or a random id, gets into
    // the file.
    EXPECT_EQ(read_file(path), read_file(again));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    const QString pdffonts = QStandardPaths::findExecutable("pdffonts");
    // The font check runs only where pdffonts is installed and a font file was found.
    if (!pdffonts.isEmpty() && !font_file(true).isEmpty()) {
        QProcess p;
        p.start(pdffonts, {path});
        ASSERT_TRUE(p.waitForFinished());
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Both pages must share one font object; a font added per page would give a fourth line.
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString(); // header, rule, one font
        EXPECT_TRUE(lines[2].contains(" yes ")) << lines[2].toStdString();
    }
}

TEST(PdfBookWriter, AnUnfinishedBookLeavesTheOlderFileUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    {
        // The inner scope closes the file, so its content is on disk before the writer opens the
        // same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older book");
    }
    {
        // Leaving this scope with a page still open stands for an exception while drawing: only
        // the destructor runs.
        PdfBookWriter writer(path, QString());
        writer.begin_page(page_size_points("A5"));
        // an error while drawing: the writer goes away without close
    }
    EXPECT_EQ(read_file(path), "older book");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"book.pdf"});
    // The constructor itself fails when the folder is missing, before any page is drawn; the
    // writer does not create folders.
    EXPECT_THROW(PdfBookWriter(dir.filePath("missing/folder/book.pdf"), QString()), eklo::core::Error);
}

TEST(PdfBookWriter, APageNamesEachFontOnceAndGhostscriptReadsItWithoutRepairs) {
    // Every marked-up box hands MuPDF's PDF device its fonts anew, and each got one more key on the
    // page for the same font object: ghostscript read such a page as a circular reference it repaired.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    {
        PdfBookWriter writer(path, font_file(true));
        writer.begin_page(page_size_points("A5"));
        const std::vector<PdfBookWriter::FontFace> faces{{"Body", false, false, font_file(false)}};
        // Boxes are 50 points high and start 60 apart, from 40 to 340, so they do not overlap each
        // other or the text box at 420.
        for (int box = 0; box < 6; ++box)
            writer.html_box(QRectF(40, 40 + 60 * box, 300, 50), QStringLiteral("<p>Box %1 живе</p>").arg(box),
                            "p{font-family:Body;font-size:10pt}", faces);
        writer.text_box(QRectF(40, 420, 300, 20), "12", 7, false, QString(), Qt::black, "helv");
        writer.end_page();
        writer.close();
    }
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    const QByteArray name = QFile::encodeName(path);
    pdf_document *doc = pdf_open_document(ctx, name.constData());
    // Resources may sit on a parent node of the page tree, hence the inheritable lookup. The
    // returned objects are borrowed from the document and are valid only until it is dropped.
    pdf_obj *fonts = pdf_dict_get(
        ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, doc, 0), PDF_NAME(Resources)), PDF_NAME(Font));
    QStringList keys;
    std::set<int> objects;
    for (int k = 0; k < pdf_dict_len(ctx, fonts); ++k) {
        keys << QString::fromLatin1(pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, k)));
        // The set keeps each object number once, so it is smaller than the key list as soon as two
        // keys name the same font object.
        objects.insert(pdf_to_num(ctx, pdf_dict_get_val(ctx, fonts, k)));
    }
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    EXPECT_EQ(size_t(keys.size()), objects.size()) << keys.join(u' ').toStdString();
    EXPECT_TRUE(keys.contains("helv")) << keys.join(u' ').toStdString();
    // The last box must still read correctly, which fails if a font key goes away while the page's
    // content still uses it.
    EXPECT_TRUE(read_back(path).texts.value(0).contains(QStringLiteral("Box 5 живе")));
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
    EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
}
