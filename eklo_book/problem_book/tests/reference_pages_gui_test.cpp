// Whole problem-book pages rendered back from the PDF and compared with checked-in pictures: the
// card geometry, the vector boards and the laid-out texts in one look.
#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_book/problem_book/vector_board.h"
#include "image_compare.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

using namespace eklo::book::problem_book;
using eklo::book::layouts::pdf::PdfBookWriter;

namespace {

const QString DATA = QStringLiteral(EKLO_TEST_DATA_DIR);

// Page `index` (from 0) at `dpi`, through MuPDF's rasteriser.
QImage render_page(const QString &path, int index, float dpi) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    const QByteArray name = QFile::encodeName(path);
    fz_document *doc = fz_open_document(ctx, name.constData());
    // PDF lengths are in points of 1/72 inch, so dpi / 72 is the scale: at 144 dpi a 220-point
    // page becomes 440 pixels wide. The final 0 leaves out alpha, which gives the three bytes per
    // pixel that Format_RGB888 expects.
    fz_pixmap *pix = fz_new_pixmap_from_page_number(ctx, doc, index, fz_scale(dpi / 72, dpi / 72), fz_device_rgb(ctx),
                                                    0);
    QImage image(fz_pixmap_samples(ctx, pix), fz_pixmap_width(ctx, pix), fz_pixmap_height(ctx, pix),
                 fz_pixmap_stride(ctx, pix), QImage::Format_RGB888);
    // The QImage above only wraps MuPDF's buffer, so the pixels are copied before the pixmap is
    // dropped.
    QImage copy = image.copy();
    // The context goes last, because the other two are released through it.
    fz_drop_pixmap(ctx, pix);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return copy;
}

// Odd indices get a bold question and even ones a circled number, so both kinds of markup reach
// the layout. The stones sit in the bottom-left corner, and the first of the two answer lines
// carries a triangle and a label.
std::vector<ProblemSnapshot> problems(int n) {
    std::vector<ProblemSnapshot> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ProblemSnapshot &p = out[size_t(i)];
        p.problem_id = 700 + i;
        p.canonical_sgf = "(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[fr];W[gr];B[er]TR[dq]LB[bq:A])(;B[br]))";
        p.question = i % 2 ? "**Black** to live" : "Black to play ❶";
        p.explanation = "The *hane* at ❶ works; ② at **A** fails.";
    }
    return out;
}

} // namespace

// The start pages count from 1 and render_page from 0, hence the - 1; value() throws if the result
// holds no page. compare_with_reference returns an empty string on a match, so a failed check
// prints its message.
TEST(ProblemBookReferencePages, A4TaskPageAndA6AnswerPage) {
    QTemporaryDir dir;
    ProblemBookOptions a4;
    a4.title = "Reference";
    const QString a4_path = dir.filePath("a4.pdf");
    const PdfBuildResult a4_book = generate_problem_book_pdf(problems(15), a4, a4_path);
    EXPECT_EQ(eklo::shared::testing::compare_with_reference(
                  render_page(a4_path, a4_book.tasks_start_page.value() - 1, 50), DATA, "a4_task_page.png"),
              QString());

    ProblemBookOptions a6;
    a6.title = "Reference";
    a6.page_format = "A6";
    a6.secondary_language = "uk";
    const QString a6_path = dir.filePath("a6.pdf");
    const PdfBuildResult a6_book = generate_problem_book_pdf(problems(2), a6, a6_path);
    EXPECT_EQ(eklo::shared::testing::compare_with_reference(
                  render_page(a6_path, a6_book.solutions_start_page.value() - 1, 100), DATA, "a6_answer_page.png"),
              QString());
}

TEST(ProblemBookReferencePages, CornerWindowWithTails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.pdf");
    {
        PdfBookWriter writer(path, font_file(true));
        eklo::shared::BoardCanvas &page = writer.begin_page(QSizeF(220, 220));
        // The window takes columns 0 to 9 and rows 9 to 18, the bottom-left corner, so the stone
        // at dd (3, 3) must not appear. The triangle at dq sits on a setup stone, not on a
        // numbered move, and is therefore drawn.
        insert_vector_board(page, QRectF(10, 10, 200, 200),
                            "(;SZ[19]AB[cq][dq][dd]AW[cp][dp](;B[bp];W[bo];B[cr]TR[dq]LB[er:A]))", VariationPath{0},
                            Viewport{0, 9, 10, 10});
        writer.end_page();
        // The file has to be finished before render_page opens it.
        writer.close();
    }
    EXPECT_EQ(eklo::shared::testing::compare_with_reference(render_page(path, 0, 144), DATA, "corner_window.png"),
              QString());
}
