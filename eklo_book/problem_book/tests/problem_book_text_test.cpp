/*
 * Draws marked-up text into a PDF with PdfBookWriter, then opens the file with MuPDF and checks
 * the characters that come back, along with their fonts and boxes. The checks therefore see what a
 * reader of the PDF would get, not what the writer was asked to draw. The writer has to be closed
 * before the file is read, which is why each test keeps it in a block of its own. Without the
 * fonts needed, the tests are skipped.
 */
#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/problem_book_text.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

using namespace eklo::book::problem_book;
using eklo::book::layouts::pdf::PdfBookWriter;

namespace {

// Every character MuPDF reads back, with the font it is set in and its box.
struct Glyph {
    uint code;
    QString font;
    QRectF box;
};

std::vector<Glyph> glyphs_of_first_page(const QString &path) {
    std::vector<Glyph> out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    // MuPDF cannot open a document until its format handlers are registered in the context.
    fz_register_document_handlers(ctx);
    const QByteArray name = QFile::encodeName(path);
    fz_document *doc = fz_open_document(ctx, name.constData());
    fz_page *page = fz_load_page(ctx, doc, 0);
    fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, nullptr);
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
        // The text member belongs to a union and is valid for text blocks only; an image block has
        // no lines to walk.
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char *c = l->first_char; c; c = c->next) {
                // A character's quad may be slanted, so the upright rectangle around it is taken.
                // In these coordinates y grows downwards.
                const fz_rect r = fz_rect_from_quad(c->quad);
                out.push_back({uint(c->c), QString::fromUtf8(fz_font_name(ctx, c->font)),
                               QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1))});
            }
        }
    }
    // The glyphs hold copies of the font names and boxes, so the MuPDF objects can go now. The
    // context is dropped last because the other drops need it.
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

// Lines are joined without a separator, so a search in the result should stay within one line of
// the page.
QString text_of(const std::vector<Glyph> &glyphs) {
    QString out;
    for (const Glyph &g : glyphs) out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&g.code), 1);
    return out;
}

// Returns the first match in reading order, or null. The pointer is valid as long as the vector is
// left unchanged.
const Glyph *find(const std::vector<Glyph> &glyphs, uint code) {
    for (const Glyph &g : glyphs)
        if (g.code == code) return &g;
    return nullptr;
}

// An empty list also means that the pdffonts tool is not installed; the caller then leaves out the
// font checks. The first two lines of its output are the column titles and a rule.
QStringList embedded_fonts(const QString &path) {
    const QString pdffonts = QStandardPaths::findExecutable("pdffonts");
    if (pdffonts.isEmpty()) return {};
    QProcess p;
    p.start(pdffonts, {path});
    p.waitForFinished();
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines.mid(2);
}

} // namespace

TEST(ProblemBookText, MarkedUpTextIsLaidOutWithItsStylesAndRealSymbolGlyphs) {
    if (symbol_font_file().isEmpty() || font_file(true).isEmpty()) GTEST_SKIP() << "no symbol or text font";
    QTemporaryDir dir;
    const QString path = dir.filePath("text.pdf");
    {
        PdfBookWriter writer(path, font_file(true));
        writer.begin_page(page_size_points("A5"));
        insert_markup_text(writer, QRectF(30, 30, 360, 400),
                           "## Ladder\n**Bold** and *slanted* <tag> & more\n❸ at ① ● ▲ @GOMARK:BLACK_SQUARE@ end", 9.0);
        insert_text(writer, QRectF(30, 500, 300, 40), "Page 7", 8.0, true);
        insert_markup_text(writer, QRectF(30, 550, 300, 40), "   \n ", 8.0); // blank: nothing drawn
        writer.end_page();
        writer.close();
    }
    const std::vector<Glyph> glyphs = glyphs_of_first_page(path);
    const QString text = text_of(glyphs);
    EXPECT_TRUE(text.contains("Ladder")) << text.toStdString();
    EXPECT_TRUE(text.contains("<tag> & more")) << text.toStdString(); // escaped in, read back as written
    EXPECT_FALSE(text.contains('#'));
    EXPECT_FALSE(text.contains('*'));
    // The mark's name must have been replaced by a symbol, not printed as text.
    EXPECT_FALSE(text.contains("GOMARK"));
    EXPECT_TRUE(text.contains("Page 7"));

    // the heading is larger than the body, and set in bold
    const Glyph *heading = find(glyphs, 'L');
    const Glyph *body = find(glyphs, 'm');
    ASSERT_TRUE(heading && body);
    EXPECT_GT(heading->box.height(), body->box.height() * 1.2);
    EXPECT_TRUE(heading->font.contains("Bold", Qt::CaseInsensitive)) << heading->font.toStdString();
    EXPECT_LT(heading->box.top(), body->box.top());

    // Go symbols are glyphs of the symbol font, not boxes of a fallback
    for (uint code : {0x2778u, 0x2460u, 0x25CFu, 0x25B2u}) {
        // The four codes are ❸, ①, ● and ▲ from the text above.
        const Glyph *g = find(glyphs, code);
        ASSERT_TRUE(g) << std::hex << code;
        EXPECT_TRUE(g->font.contains("Symbola", Qt::CaseInsensitive) || g->font.contains("Segoe", Qt::CaseInsensitive))
            << g->font.toStdString();
        EXPECT_GT(g->box.width(), 0.0);
    }

    // each font is embedded once, whole or as a subset
    const QStringList fonts = embedded_fonts(path);
    if (!fonts.isEmpty()) {
        QStringList names;
        for (const QString &line : fonts) {
            EXPECT_TRUE(line.contains(" yes ")) << line.toStdString();
            // The name column comes first. A subset is listed with a prefix, as in 'ABCDEF+Arial',
            // and cutting at the plus leaves 'Arial', so two subsets of one font count as a
            // duplicate.
            names << line.left(37).trimmed().section('+', -1);
        }
        names.sort();
        EXPECT_EQ(names.removeDuplicates(), 0) << fonts.join('\n').toStdString();
        for (const QString &name : names) EXPECT_FALSE(name.contains("Nimbus")) << name.toStdString(); // no fallback
    }
}

TEST(ProblemBookText, TextTallerThanItsBoxShrinksInsteadOfVanishing) {
    if (symbol_font_file().isEmpty()) GTEST_SKIP() << "no symbol font";
    QTemporaryDir dir;
    const QString path = dir.filePath("strip.pdf");
    const QRectF strip(20, 20, 180, 15.65); // the question strip above an A4 task board
    {
        PdfBookWriter writer(path, font_file(true));
        writer.begin_page(page_size_points("A6"));
        insert_markup_text(writer, strip, "Black to play ❶", 7.0, "Arial", {1.0, 1.55, 1.3, 1.12},
                           std::array<QString, 4>{"Arial", "Arial", "Arial", "Arial"},
                           std::array<double, 4>{7.0, 13.0, 10.0, 8.5});
        writer.end_page();
        writer.close();
    }
    const std::vector<Glyph> glyphs = glyphs_of_first_page(path);
    // Exact equality shows that no character was lost or drawn twice.
    EXPECT_EQ(text_of(glyphs), "Black to play ❶");
    // The centre is tested, with one point of tolerance, because a glyph's box may reach past the
    // strip.
    for (const Glyph &g : glyphs) EXPECT_TRUE(strip.adjusted(-1, -1, 1, 1).contains(g.box.center()));
}
