/*
 * Draws cards and single boards over pages of generated PDFs, saves them in place and examines the
 * result with several readers. The main concern is what repeated redraws leave behind: old text,
 * old drawings, extra fonts and file growth must not pile up. Most cases follow one path, in which
 * a book is generated, opened once, drawn over and saved several times through the same document
 * pointer, and then measured against its original size, its first redraw or a freshly generated
 * book. No database is needed, because the slot rows are built by hand.
 */
#include "eklo_book/editor/pdf/covered_paths.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/problem_pages/page_slot_rows.h"
#include "eklo_book/editor/problem_pages/tests/card_rows.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/pdf_readers.h"
#include "eklo_core/testing/pinned_fonts.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::book::problem_pages::sequence_number_of_card_name;

// Matching is strict about case, spacing and the end of the name: "Problem 7b" gives nothing, not
// 7. The solution number itself may be absent, as long as the blank before it is there.
TEST(CardNames, TaskAndAnswerNamesGiveTheirSequenceNumber) {
    const struct {
        const char *name;
        std::optional<int> sequence;
    } cases[] = {
        {"Problem 7", 7},
        {"Problem 12 - solution 3", 12},
        {"Problem 12 - solution ", 12},
        {"Problem 12 - solution", std::nullopt}, // the answer form needs its trailing blank
        {"Problem 7b", std::nullopt},
        {"problem 7", std::nullopt},
        {"Problem  7", std::nullopt},
        {"Problem 7 - answer 2", std::nullopt},
        {"Diagram 7", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sequence_number_of_card_name(QString::fromUtf8(c.name)), c.sequence) << c.name;
}

namespace {

// Two lines branch from the root, B[bp] W[bo] and B[ar], so variations 1 and 2 exist.
const QString TWO_LINES = QStringLiteral("(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp];W[bo])(;B[ar]))");

// Counts pixels with a grey value below 128. White paper and light antialiasing fall out, while
// black lines, stones and letters count.
int dark_pixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

TEST(BoardOnlyRedraw, AVariationOutsideTheSgfNamesTheAvailableRange) {
    auto doc = eklo::book::MuPdfDocument::create();
    doc->insert_blank_page(0, QSizeF(420, 595));
    for (const int variation : {0, 3, -1}) {
        try {
            eklo::book::problem_pages::draw_board_over_page(*doc, 0, TWO_LINES, variation, "corner", 8, 8,
                                                            QRectF(50, 50, 200, 200));
            // Reached when the call returns without throwing, which would mean that a wrong
            // variation was accepted.
            ADD_FAILURE() << variation;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Answer variation %1 is not available (1-2).").arg(variation));
        }
    }
    // The variation is checked before anything is painted, so the page is still blank after three
    // refusals.
    EXPECT_EQ(dark_pixels(doc->render(0, 1.0)), 0);
}

TEST(BoardOnlyRedraw, TheBoardLandsInItsRectangleOnly) {
    auto doc = eklo::book::MuPdfDocument::create();
    doc->insert_blank_page(0, QSizeF(420, 595));
    // The rectangle spans x 50 to 200 and y 300 to 450. At scale 1.0 one pixel is one point, so
    // the areas checked below can be given in the same numbers, with a gap of 10 points to the
    // board.
    eklo::book::problem_pages::draw_board_over_page(*doc, 0, TWO_LINES, 2, "corner", 8, 8, QRectF(50, 300, 150, 150));
    const QImage page = doc->render(0, 1.0);
    EXPECT_GT(dark_pixels(page.copy(50, 300, 150, 150)), 500);
    EXPECT_EQ(dark_pixels(page.copy(0, 0, 420, 290)), 0);
    EXPECT_EQ(dark_pixels(page.copy(210, 0, 210, 595)), 0);
}

namespace {

using eklo::book::problem_pages::SlotRow;

// A generated A5 book of six problems and the slot rows of its first answer page.
struct RedrawnBook {
    // The directory is declared before path, whose initial value needs it; members are initialised
    // in this order. The directory and the book in it are removed with this object, so it must
    // outlive the work on the file.
    QTemporaryDir dir;
    QString path = dir.filePath("book.pdf");
    std::map<qint64, eklo::book::problem_book::ProblemSnapshot> problems;
    eklo::book::problem_book::ProblemBookOptions options;
    int answer_page = 0; // 0-based

    RedrawnBook() {
        std::vector<eklo::book::problem_book::ProblemSnapshot> list(6);
        for (int i = 0; i < 6; ++i) {
            // The ids run from 1 to 6 because the slot rows use a position as its problem id, and
            // the drawing code looks the problem up in the map by that id.
            list[size_t(i)].problem_id = i + 1;
            list[size_t(i)].canonical_sgf = TWO_LINES;
            list[size_t(i)].question = QStringLiteral("Black to play");
            list[size_t(i)].explanation = QStringLiteral("Чорні живуть");
            problems.emplace(i + 1, list[size_t(i)]);
        }
        options.title = QStringLiteral("Redraws");
        options.page_format = QStringLiteral("A5");
        // The generator counts pages from 1 and the drawing calls from 0: a first answer page 5 is
        // stored as 4.
        answer_page = *eklo::book::problem_book::generate_problem_book_pdf(list, options, path).solutions_start_page -
                      1;
    }
    std::vector<SlotRow> rows(std::initializer_list<int> positions) const {
        return eklo::book::problem_pages::testing::card_rows(TWO_LINES, positions);
    }
};

} // namespace

TEST(PageRedraw, RedrawsSavedOneAfterAnotherLeaveABookEveryReaderOpens) {
    RedrawnBook book;
    auto doc = eklo::book::MuPdfDocument::open(book.path);
    const int pages = doc->page_count();
    qsizetype texts_after_first = 0;
    for (int redraw = 1; redraw <= 3; ++redraw) {
        // The result is the number of cards drawn, one for each of the two rows.
        ASSERT_EQ(eklo::book::problem_pages::draw_cards_over_page(*doc, book.answer_page, book.rows({1, 2}),
                                                                  book.problems, book.options),
                  2);
        ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, book.path)) << redraw;
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(book.path)) << "after redraw " << redraw;
        EXPECT_EQ(eklo::testing::poppler_info(book.path, "Pages"), QString::number(pages)) << redraw;
        EXPECT_EQ(eklo::book::MuPdfDocument::open(book.path)->page_count(), pages) << redraw;
        // The cards' texts as poppler reads them: a card drawn again replaces its earlier drawing
        // instead of adding one more under the white of the newest.
        const qsizetype texts = eklo::testing::poppler_text(book.path, book.answer_page + 1)
                                    .count(QStringLiteral("Чорні живуть"));
        // The first redraw sets the measure for the later ones. Text left under a new card would
        // raise the count with each round.
        if (redraw == 1) texts_after_first = texts;
        // Equality alone would also hold if the text were missing every time, so it has to occur
        // at least once.
        EXPECT_GT(texts, 0) << redraw;
        EXPECT_EQ(texts, texts_after_first) << redraw;
    }
}

TEST(PageRedraw, FiveRedrawsOfAPageGrowTheBookByOneRedrawAtMost) {
    RedrawnBook book;
    const qint64 original = QFileInfo(book.path).size();
    auto doc = eklo::book::MuPdfDocument::open(book.path);
    qint64 after_first = 0;
    for (int redraw = 1; redraw <= 5; ++redraw) {
        eklo::book::problem_pages::draw_cards_over_page(*doc, book.answer_page, book.rows({1, 2}), book.problems,
                                                        book.options);
        ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, book.path));
        if (redraw == 1) after_first = QFileInfo(book.path).size();
    }
    // If the book has 100000 bytes and the first redraw brings it to 106000, five redraws may end
    // at 107024 at most. Keeping every drawing would bring it near 130000.
    const qint64 one_redraw = after_first - original;
    EXPECT_LE(QFileInfo(book.path).size() - original, one_redraw + 1024)
        << "original " << original << ", after one redraw " << after_first;
    // A redraw of another card adds that card and keeps the two drawn before.
    eklo::book::problem_pages::draw_cards_over_page(*doc, book.answer_page, book.rows({3}), book.problems,
                                                    book.options);
    ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, book.path));
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(book.path));
    // Card 3 was not drawn over before, so there is no earlier redraw for it to replace, and the
    // file must grow beyond its size after the first round.
    EXPECT_GT(QFileInfo(book.path).size(), after_first);
}

// The replaced cards' drawings go from the page as their text does: the page keeps nothing under
// the new cards' white paint, everything outside the cards looks as it did, and the book grows by
// far less than the drawings of the cards it replaced.
TEST(PageRedraw, TheReplacedCardsDrawingsLeaveThePage) {
    RedrawnBook book;
    const qint64 original = QFileInfo(book.path).size();
    QList<QRectF> cards;
    const QSizeF size = eklo::book::MuPdfDocument::open(book.path)->page_rect(book.answer_page).size();
    for (const int position : {1, 2})
        cards << eklo::book::problem_book::problem_book_card_rect(book.options, "solutions", position, size);
    {
        // Counting removes the drawings, so it is done on a separate document that is never saved.
        // More than 20 finds prove that the rectangles cover real content and give the zero
        // further down its meaning.
        auto untouched = eklo::book::MuPdfDocument::open(book.path);
        ASSERT_GT(eklo::book::remove_drawings_in(*untouched, book.answer_page, cards), 20) << "the cards' lines";
    }
    auto doc = eklo::book::MuPdfDocument::open(book.path);
    // Taken before drawing, since the same document is changed afterwards.
    const QImage before = doc->render(book.answer_page, 1.0);
    ASSERT_EQ(eklo::book::problem_pages::draw_cards_over_page(*doc, book.answer_page, book.rows({1, 2}), book.problems,
                                                              book.options),
              2);
    ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, book.path));
    // Zero shows that nothing of the replaced cards is left in these rectangles, and also that the
    // newly drawn cards are not counted as removable page drawings.
    EXPECT_EQ(eklo::book::remove_drawings_in(*doc, book.answer_page, cards), 0);
    const QImage after = doc->render(book.answer_page, 1.0);
    ASSERT_EQ(after.size(), before.size());
    int changed_outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            bool in_card = false;
            // Each card is widened by 2 points, so that antialiased pixels along its border do not
            // count as changes outside it.
            for (const QRectF &card : cards) in_card = in_card || card.adjusted(-2, -2, 2, 2).contains(x, y);
            changed_outside += !in_card && after.pixel(x, y) != before.pixel(x, y);
        }
    EXPECT_EQ(changed_outside, 0);
    // Compared with the size before any redraw, both new cards together may add less than 8 KiB.
    EXPECT_LT(QFileInfo(book.path).size() - original, 8 * 1024) << "original " << original;
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(book.path));
    EXPECT_TRUE(eklo::testing::passes_ghostscript(book.path));
    EXPECT_GT(eklo::testing::poppler_text(book.path, book.answer_page + 1).count(QStringLiteral("Чорні живуть")), 0);
}

TEST(BoardOnlyRedraw, DrawnAgainAtItsPlaceReplacesItsEarlierDrawing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    {
        // The block ends the blank document before the file is opened again. The redraws then
        // start from a saved file, as they do for a book.
        auto blank = eklo::book::MuPdfDocument::create();
        blank->insert_blank_page(0, QSizeF(420, 595));
        blank->save_full(path);
    }
    auto doc = eklo::book::MuPdfDocument::open(path);
    std::vector<qint64> sizes;
    for (int draw = 1; draw <= 4; ++draw) {
        // draw % 2 + 1 gives variations 2, 1, 2, 1, so each board replaces one that looks
        // different, and sizes can be compared two draws apart.
        eklo::book::problem_pages::draw_board_over_page(*doc, 0, TWO_LINES, draw % 2 + 1, "corner", 8, 8,
                                                        QRectF(50, 300, 150, 150));
        ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, path));
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path)) << draw;
        sizes.push_back(QFileInfo(path).size());
    }
    // Draws 1 and 3, 2 and 4 show the same variation: the file holds one board, as after the first
    // of each. The book's font keeps the label glyphs of every board drawn (one more after draw 2).
    EXPECT_EQ(sizes[3], sizes[1]);
    // The third draw may be slightly larger than the first, because the font has meanwhile taken
    // in a label glyph from the second.
    EXPECT_LE(sizes[2], sizes[0] + 256);
    EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
    EXPECT_GT(dark_pixels(doc->render(0, 1.0).copy(50, 300, 150, 150)), 500);
}

TEST(PageRedraw, AfterFiveRedrawsThePageTextIsTheLastCardsTextAlone) {
    // The cards' old text used to stay under the white paint: every reader of the page's text
    // (search, copying, poppler, the corpus) read the old answers interleaved with the new ones.
    RedrawnBook book;
    auto doc = eklo::book::MuPdfDocument::open(book.path);
    const std::vector<SlotRow> rows = book.rows({1, 2, 3, 4, 5, 6});
    // A copy, so that the texts can change in each round while the book's own problems stay as
    // generated.
    std::map<qint64, eklo::book::problem_book::ProblemSnapshot> problems = book.problems;
    for (int redraw = 1; redraw <= 5; ++redraw) {
        // Each text carries its problem and its round: problem 3 in round 4 reads "RU: ход 3
        // «ханэ» 修改4。". A leftover from an earlier round can therefore be told from the newest
        // text.
        for (auto &[id, problem] : problems)
            problem.explanation = QStringLiteral("RU: ход %1 «ханэ» 修改%2。").arg(id).arg(redraw);
        ASSERT_EQ(eklo::book::problem_pages::draw_cards_over_page(*doc, book.answer_page, rows, problems, book.options),
                  6);
        ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, book.path)) << redraw;
    }
    // The same page of a book generated with the last texts.
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh.pdf");
    std::vector<eklo::book::problem_book::ProblemSnapshot> list;
    // The map yields the problems in order of id, the order in which the first book was generated,
    // so the same cards fall on the same answer page.
    for (const auto &[id, problem] : problems) list.push_back(problem);
    eklo::book::problem_book::generate_problem_book_pdf(list, book.options, fresh);
    const QString expected = eklo::testing::poppler_text(fresh, book.answer_page + 1);
    // Makes sure the reference page really has the texts of round 5; two empty pages would
    // otherwise compare equal.
    ASSERT_TRUE(expected.contains(QStringLiteral("修改5")));
    EXPECT_EQ(eklo::testing::poppler_text(book.path, book.answer_page + 1).toStdString(), expected.toStdString());
    // Six cards have the word once each. If the text of all five rounds had stayed on the page, it
    // would be found 30 times.
    EXPECT_EQ(doc->page_text(book.answer_page).count(QStringLiteral("ход")), 6);
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(book.path));
    EXPECT_TRUE(eklo::testing::passes_ghostscript(book.path));
}

TEST(PageRedraw, RedrawsOfFivePagesReuseTheBooksFonts) {
    // Each redraw of another page embedded its fonts once more: 18 font objects and +93 kB a page.
    for (const eklo::testing::CjkFont cjk : eklo::testing::CJK_FONTS) {
        SCOPED_TRACE(eklo::testing::cjk_font_name(cjk));
        // Holds the chosen fonts for this pass of the loop. It has to live through generation and
        // redraws, since both must work with the same font form.
        const eklo::testing::PinnedFonts pinned(cjk);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        std::vector<eklo::book::problem_book::ProblemSnapshot> list(36);
        std::map<qint64, eklo::book::problem_book::ProblemSnapshot> problems;
        for (int i = 0; i < 36; ++i) {
            auto &p = list[size_t(i)];
            p.problem_id = i + 1;
            p.canonical_sgf = TWO_LINES;
            p.question = QStringLiteral("Black to play");
            p.explanation = QStringLiteral("Чорні живуть 两只眼");
            problems.emplace(p.problem_id, p);
        }
        eklo::book::problem_book::ProblemBookOptions options;
        options.title = QStringLiteral("Fonts");
        const auto built = eklo::book::problem_book::generate_problem_book_pdf(list, options, path);
        // A book of at least 7 pages guarantees that pages 3 to 7, which are redrawn below, exist.
        ASSERT_GE(built.page_count - 2, 5);
        const qint64 original = QFileInfo(path).size();
        const auto fonts_before = eklo::testing::poppler_fonts(path);
        EXPECT_TRUE(eklo::testing::embeds_cjk_font_form(fonts_before, cjk));
        auto doc = eklo::book::MuPdfDocument::open(path);
        for (int page = 3; page <= 7; ++page) {
            // Pages from the first answer page on get solution cards, earlier ones task cards. The
            // rows name problems 1 and 2 on every page, whichever problems stood there before.
            const std::vector<SlotRow> rows = eklo::book::problem_pages::testing::card_rows(
                TWO_LINES, {1, 2}, page >= *built.solutions_start_page);
            // The text of problem 1 changes with the page number, so the fonts already in the book
            // must take in new glyphs instead of being embedded again.
            problems[1].explanation = QStringLiteral("Ход %1 «ханэ» 修改").arg(page); // glyphs the book lacked
            ASSERT_EQ(eklo::book::problem_pages::draw_cards_over_page(*doc, page - 1, rows, problems, options), 2);
            ASSERT_TRUE(eklo::book::_save_locally_redrawn_document(doc, path)) << page;
        }
        const auto fonts_after = eklo::testing::poppler_fonts(path);
        // Five redrawn pages must not add a single font object, even though new glyphs were
        // needed.
        EXPECT_EQ(fonts_after.size(), fonts_before.size());
        for (const auto &font : fonts_after) {
            EXPECT_TRUE(font.embedded) << font.name.toStdString();
            // Fonts extended with new glyphs must still be subsets; embedding a complete font
            // would also make the text readable, but at the cost of a much larger file.
            EXPECT_TRUE(font.subset) << font.name.toStdString() << " " << font.type.toStdString();
        }
        // The limit covers all five pages together, which leaves about 8 KiB for each.
        EXPECT_LT(QFileInfo(path).size() - original, 40 * 1024) << "original " << original;
        EXPECT_TRUE(
            eklo::testing::poppler_text(path, *built.solutions_start_page).contains(QStringLiteral("«ханэ» 修改")));
        // The answer pages, redrawn or not, print their explanations' Chinese.
        for (int page = *built.solutions_start_page; page <= built.page_count - 1; ++page)
            EXPECT_TRUE(eklo::testing::cjk_words_print(path, page)) << page;
        // The structure check and a full interpretation by Ghostscript come last, after five saves
        // have changed the fonts and pages of one file.
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
        EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
    }
}
