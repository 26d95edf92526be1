// Problem books as other PDF programs read them: qpdf's structural check, poppler's text and fonts,
// ghostscript's interpreter.
#include "eklo_book/problem_book/booklet_imposition.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_core/testing/pdf_readers.h"
#include "eklo_core/testing/pinned_fonts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

using namespace eklo::book::problem_book;
namespace readers = eklo::testing;

namespace {

// The problems differ in their id alone, from 700 up; board, question and explanation are shared.
// Each SGF has two variations.
std::vector<ProblemSnapshot> problems(int n, const QString &question, const QString &explanation) {
    std::vector<ProblemSnapshot> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].problem_id = 700 + i;
        out[size_t(i)].canonical_sgf = "(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp]C[Correct];W[bo])(;B[ar]))";
        out[size_t(i)].question = question;
        out[size_t(i)].explanation = explanation;
    }
    return out;
}

// Removes blanks and line breaks alike, because extracted text may break a line anywhere: "Black
// to", a line end and "play" become "Blacktoplay". Strings searched for in the result must be
// written without blanks too.
QString simplified(const QString &text) { return text.simplified().remove(u' '); }

// How many glyph widths each composite font of the file lists, by its name.
std::vector<std::pair<QString, int>> listed_widths(const QString &path) {
    std::vector<std::pair<QString, int>> out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    const QByteArray name = QFile::encodeName(path);
    pdf_document *doc = pdf_open_document(ctx, name.constData());
    // Object 0 heads the list of free objects in a PDF, so counting starts at 1.
    for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
        pdf_obj *font = pdf_load_object(ctx, doc, num);
        // On an object that is no composite font, these lookups give null instead of failing, and
        // the object is skipped below. The pointers they return are borrowed; only font itself has
        // to be dropped.
        pdf_obj *cid = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
        if (cid) {
            pdf_obj *w = pdf_dict_get(ctx, cid, PDF_NAME(W));
            int widths = 0;
            // A width array mixes two forms: a first glyph with a list of widths, or a first
            // glyph, a last glyph and one width for them all. In 3 [500 600] 10 14 700 the first
            // form adds 2 and moves on by two entries, the second adds 14 - 10 + 1 = 5 and moves
            // on by three, 7 in total. A font without the array counts 0.
            for (int i = 0; i + 1 < pdf_array_len(ctx, w);) {
                pdf_obj *second = pdf_array_get(ctx, w, i + 1);
                if (pdf_is_array(ctx, second)) {
                    widths += pdf_array_len(ctx, second);
                    i += 2;
                } else {
                    widths += pdf_to_int(ctx, second) - pdf_array_get_int(ctx, w, i) + 1;
                    i += 3;
                }
            }
            out.emplace_back(QString::fromLatin1(pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)))),
                             widths);
        }
        pdf_drop_obj(ctx, font);
    }
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

} // namespace

TEST(ProblemBookReaders, EveryPageIsAnObjectOfItsOwn) {
    // Books padded for booklet printing with two or three equal blank pages: equal pages once became
    // one object listed several times in the page tree.
    const struct {
        int problems;
        const char *format;
    } cases[] = {{7, "A6"}, {40, "A5"}, {13, "A6"}, {2, "A7"}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        // Made anew for each case, because generating a book writes into its options, such as the
        // text of the information page.
        ProblemBookOptions options;
        options.title = "Blank pages";
        options.page_format = c.format;
        const PdfBuildResult built = generate_problem_book_pdf(problems(c.problems, "Black to play", "Lives"), options,
                                                               path);
        // Guards the premise: with fewer than two blank pages there would be no equal pages to
        // confuse.
        ASSERT_GE(built.booklet_blank_pages.size(), 2u) << c.problems << " at " << c.format;
        EXPECT_TRUE(readers::passes_qpdf_check(path)) << c.problems << " at " << c.format;
        EXPECT_TRUE(readers::passes_ghostscript(path)) << c.problems << " at " << c.format;
        // Poppler counts the pages by walking the file itself, so this compares the page tree with
        // the number the generator reports.
        EXPECT_EQ(readers::poppler_info(path, "Pages"), QString::number(built.page_count))
            << c.problems << " at " << c.format;
    }
}

TEST(ProblemBookReaders, UkrainianAndChineseTextsPrintInEmbeddedSubsetFonts) {
    for (const readers::CjkFont cjk : readers::CJK_FONTS) {
        SCOPED_TRACE(readers::cjk_font_name(cjk));
        // Has to exist before the book is generated and stays alive until the end of the pass.
        const readers::PinnedFonts pinned(cjk);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        ProblemBookOptions options;
        options.title = QStringLiteral("Задачі 围棋题");
        options.page_format = "A5";
        // The question is wholly Chinese, while the explanation mixes Ukrainian and Chinese in one
        // line, so a change of font within a line is covered as well.
        const PdfBuildResult built = generate_problem_book_pdf(
            problems(4, QStringLiteral("白棋怎么办？"), QStringLiteral("Чорні живуть: 这本书")), options, path);
        EXPECT_TRUE(readers::passes_qpdf_check(path));
        EXPECT_TRUE(readers::passes_ghostscript(path));
        int cjk_pages = 0;
        for (int page = 1; page <= built.page_count; ++page) {
            // One string belongs to the question and the other to the explanation, so both task
            // pages and answer pages are picked up. The title uses other characters and does not
            // count.
            if (!readers::poppler_text(path, page).contains(QStringLiteral("这本书")) &&
                !readers::poppler_text(path, page).contains(QStringLiteral("白棋")))
                continue;
            ++cjk_pages;
            EXPECT_TRUE(readers::cjk_words_print(path, page)) << "page " << page;
        }
        // At least one task page and one answer page. Without this check, text that cannot be
        // extracted would leave the loop with nothing to test and the test would still pass.
        EXPECT_GE(cjk_pages, 2);
        const QString text = simplified(readers::poppler_text(path));
        for (const QString &expected :
             {QStringLiteral("Задачі围棋题"), QStringLiteral("白棋怎么办？"), QStringLiteral("Чорніживуть:这本书")})
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing from:\n" << text.toStdString();
        const QList<readers::PdfFontRow> fonts = readers::poppler_fonts(path);
        // The loop below would pass on an empty list.
        ASSERT_FALSE(fonts.isEmpty());
        EXPECT_TRUE(readers::embeds_cjk_font_form(fonts, cjk));
        for (const readers::PdfFontRow &font : fonts) {
            EXPECT_TRUE(font.embedded) << font.name.toStdString();
            EXPECT_TRUE(font.subset) << font.name.toStdString() << " " << font.type.toStdString();
        }
    }
}

TEST(ProblemBookReaders, ATenPageBookEmbedsOnlyTheGlyphsItShows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    ProblemBookOptions options;
    options.title = "Ten pages";
    const PdfBuildResult built = generate_problem_book_pdf(problems(45, "Black to play", "The hane at the edge lives"),
                                                           options, path);
    // At 15 tasks and 12 answers a page, 45 problems take 3 + 4 pages, and title and information
    // make it 9.
    ASSERT_GE(built.page_count, 8);
    // Whole DejaVu fonts alone came to 735 kB; the widths of every glyph of the whole fonts to 52 kB.
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024);
    // A range counts with its full length, so a table for a whole font fails here even if it is
    // written as one short range.
    for (const auto &[font, widths] : listed_widths(path))
        EXPECT_LT(widths, 120) << font.toStdString() << " lists the widths of glyphs the book does not show";
    EXPECT_TRUE(readers::passes_qpdf_check(path));
    EXPECT_TRUE(readers::passes_ghostscript(path));
    EXPECT_TRUE(simplified(readers::poppler_text(path)).contains("Blacktoplay"));
}

TEST(ProblemBookReaders, ABookImposedOnA4SheetsReadsBackWhole) {
    QTemporaryDir dir;
    const QString book = dir.filePath("book.pdf");
    ProblemBookOptions options;
    options.title = QStringLiteral("Задачі на А4");
    options.page_format = "A6";
    generate_problem_book_pdf(problems(7, QStringLiteral("白棋怎么办？"), "Lives"), options, book);
    // The sheets are read from the path that the call returns.
    const QString sheets = impose_pdf_on_a4(book, dir.filePath("sheets.pdf"));
    EXPECT_TRUE(readers::passes_qpdf_check(sheets));
    EXPECT_TRUE(readers::passes_ghostscript(sheets));
    // Shows that poppler can open the sheets; how many there are is left open.
    EXPECT_FALSE(readers::poppler_info(sheets, "Pages").isEmpty());
    // Imposing moves pages around on the sheets, so the checks look for whole phrases and not for
    // their order.
    const QString text = simplified(readers::poppler_text(sheets));
    EXPECT_TRUE(text.contains(QStringLiteral("ЗадачінаА4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("白棋怎么办？"))) << text.toStdString();
}

TEST(ProblemBookReaders, ALongTitleShrinksIntoItsBoxInsteadOfLosingItsEnd) {
    // At A7 the end of a 95-character title and of its second title were dropped without a word.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    ProblemBookOptions options;
    options.title = QStringLiteral(
        "Сто задач на жизнь и смерть в углу доски для тех, кто только начинает играть, том первый");
    options.language = QStringLiteral("ru");
    options.secondary_language = QStringLiteral("en");
    options.secondary_title = QStringLiteral(
        "One hundred life and death problems in the corner for beginners, the first volume end");
    options.page_format = "A7";
    // Keeps the test meaningful: a shorter title could fit without shrinking.
    ASSERT_GE(options.title.size(), 85);
    generate_problem_book_pdf(problems(2, "Black to play", "Lives"), options, path);
    // Only page 1 is read, because the information page names the title too and would hide a loss
    // here.
    const QString title_page = simplified(readers::poppler_text(path, 1));
    EXPECT_TRUE(title_page.contains(simplified(options.title))) << title_page.toStdString();
    EXPECT_TRUE(title_page.contains(simplified(options.secondary_title))) << title_page.toStdString();
    EXPECT_TRUE(readers::passes_qpdf_check(path));
    EXPECT_TRUE(readers::passes_ghostscript(path));
}
