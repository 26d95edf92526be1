/*
 * Renders whole books and reads them back with MuPDF to check page order, text, metadata and card
 * geometry. Further tests cover what happens on failure, when an existing file must survive, and
 * whether equal input gives equal bytes, one run after another or in parallel threads. Byte
 * comparisons need fresh options for each run, because generating a book fills in some of their
 * fields.
 */
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

extern "C" {
#include <mupdf/fitz.h>
}

using namespace eklo::book::problem_book;

namespace {

// Ids start at 500, so 501 is the second problem. Each one has two variations, numbered 1 and 2.
std::vector<ProblemSnapshot> problems(int n) {
    std::vector<ProblemSnapshot> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].problem_id = 500 + i;
        out[size_t(i)].canonical_sgf = "(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp]C[Correct];W[bo])(;B[ar]))";
        out[size_t(i)].question = "Black to play";
        out[size_t(i)].explanation = "The hane works";
    }
    return out;
}

// Returns one string per page, with runs of blanks and line breaks reduced to single blanks, so
// that tests do not depend on where a line ends.
QStringList page_texts(const QString &path) {
    QStringList out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    const QByteArray name = QFile::encodeName(path);
    fz_document *doc = fz_open_document(ctx, name.constData());
    for (int i = 0; i < fz_count_pages(ctx, doc); ++i) {
        fz_page *page = fz_load_page(ctx, doc, i);
        fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, nullptr);
        fz_buffer *buffer = fz_new_buffer_from_stext_page(ctx, text);
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        // data points into the buffer and is not a terminated string: the size must be passed, and
        // the text copied before the buffer is dropped.
        out << QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).simplified();
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

using eklo::testing::read_file;

} // namespace

TEST(ProblemBookPdf, A4BookOfTwentyProblems) {
    QTemporaryDir dir;
    const auto list = problems(20);
    ProblemBookOptions o;
    o.title = "Twenty";
    // The folder "out" does not exist yet, so generating has to create it.
    const QString path = dir.filePath("out/book.pdf");
    const PdfBuildResult result = generate_problem_book_pdf(list, o, path);
    // Title, information, two task pages (15 + 5) and two answer pages (12 + 8).
    EXPECT_EQ(result.page_count, 6);
    EXPECT_EQ(result.tasks_start_page, 3);
    EXPECT_EQ(result.solutions_start_page, 5);
    // Twenty tasks and twenty answers, one answer per problem.
    ASSERT_EQ(result.placements.size(), 40u);
    // The options came in without this text; the generator wrote its default into them.
    EXPECT_TRUE(o.book_info_text->startsWith("# About this book"));
    const QStringList texts = page_texts(path);
    ASSERT_EQ(texts.size(), 6);
    EXPECT_TRUE(texts[0].contains("20 problems - A4 - monochrome")) << texts[0].toStdString();
    // the information page's markup is laid out, not printed
    EXPECT_TRUE(texts[1].startsWith("About this book")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("Title: Twenty")) << texts[1].toStdString();
    EXPECT_FALSE(texts[1].contains('*') || texts[1].contains('#')) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith("Problems")) << texts[2].toStdString();
    EXPECT_TRUE(texts[2].contains("Problem 15")) << texts[2].toStdString();
    EXPECT_TRUE(texts[4].contains("Solutions"));
    EXPECT_TRUE(texts[4].contains("Solution 1.1"));
    EXPECT_TRUE(texts[4].contains("The hane works"));
    // Starts at page 2 because the title page shows no number. Splitting at blanks makes the
    // number match as a word of its own, not as part of a longer one.
    for (int page = 2; page <= 6; ++page) EXPECT_TRUE(texts[page - 1].split(' ').contains(QString::number(page)));
    // every board square lies inside its card
    for (const DiagramPlacement &p : result.placements) {
        const QRectF card = problem_book_card_rect(o, p.section, p.position_on_page);
        // rect holds two opposite corners, as x and y of the one and then x and y of the other.
        const QRectF square(QPointF(p.rect[0], p.rect[1]), QPointF(p.rect[2], p.rect[3]));
        EXPECT_TRUE(card.contains(square)) << p.page_number << " " << p.position_on_page;
    }
    {
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        const QByteArray name = QFile::encodeName(path);
        fz_document *doc = fz_open_document(ctx, name.constData());
        char buffer[256];
        fz_lookup_metadata(ctx, doc, "info:Subject", buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "Go problem book");
        fz_lookup_metadata(ctx, doc, "info:Creator", buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "Eklo Problem Book Generator");
        fz_lookup_metadata(ctx, doc, "info:Title", buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "Twenty");
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
    // New options, since the first run has already changed o. Equal bytes mean that the file holds
    // nothing that differs between runs, such as the time of its creation.
    ProblemBookOptions again_options;
    again_options.title = "Twenty";
    generate_problem_book_pdf(list, again_options, dir.filePath("out/again.pdf"));
    EXPECT_EQ(read_file(path), read_file(dir.filePath("out/again.pdf")));
}

TEST(ProblemBookPdf, AnswersCarryTheirReplayNotes) {
    QTemporaryDir dir;
    auto list = problems(1);
    // the second move is played where the first one stands
    list[0].canonical_sgf = "(;SZ[19]AB[cq](;W[dq];B[dq]))";
    list[0].explanation = "Retake";
    ProblemBookOptions o;
    o.title = "Notes";
    generate_problem_book_pdf(list, o, dir.filePath("book.pdf"));
    const QStringList texts = page_texts(dir.filePath("book.pdf"));
    // Title, information, one task page and one answer page, so texts[3] is the answer.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[3].contains("Retake")) << texts[3].toStdString();
    // Neither the question nor the explanation contains this word, so it has to come from the
    // replay note.
    EXPECT_TRUE(texts[3].contains(" at ")) << texts[3].toStdString();
}

TEST(ProblemBookPdf, AFailedRenderWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    {
        // The inner block closes the file, so its content is on disk before generating starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    ProblemBookOptions o;
    o.title = "Broken";
    // Problem 501 has two variations, so number 9 cannot be found.
    o.selected_solution_variations["501"] = {9};
    EXPECT_THROW(generate_problem_book_pdf(problems(3), o, path), eklo::core::ValueError);
    // Cleared so that the next failure can come from the SGF alone.
    o.selected_solution_variations.clear();
    auto bad = problems(3);
    // The last of three problems is the bad one, so the failure comes after good input.
    bad[2].canonical_sgf = "no sgf";
    EXPECT_THROW(generate_problem_book_pdf(bad, o, path), eklo::core::Error);
    EXPECT_EQ(read_file(path), "older");
    // No partly written or temporary file may stay beside the old book either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"book.pdf"});
}

TEST(ProblemBookPdf, FourThreadsWriteTheSameBytes) {
    QTemporaryDir dir;
    const auto list = problems(30);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it. The list and the directory are shared
        // by reference and outlive the threads, which are joined below; each thread has its own
        // options and its own file.
        threads.emplace_back([&list, &dir, t] {
            ProblemBookOptions o;
            o.title = "Threads";
            o.secondary_language = "uk";
            o.page_format = "A6";
            generate_problem_book_pdf(list, o, dir.filePath(QStringLiteral("book%1.pdf").arg(t)));
        });
    }
    for (std::thread &t : threads) t.join();
    const QByteArray first = read_file(dir.filePath("book0.pdf"));
    // Four empty files would be equal as well.
    EXPECT_FALSE(first.isEmpty());
    for (int t = 1; t < 4; ++t) EXPECT_EQ(read_file(dir.filePath(QStringLiteral("book%1.pdf").arg(t))), first);
}
