#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/problem_pages/page_slot_rows.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using eklo::book::problem_pages::sequence_number_of_card_name;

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

const QString TWO_LINES = QStringLiteral("(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp];W[bo])(;B[ar]))");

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
            ADD_FAILURE() << variation;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Answer variation %1 is not available (1-2).").arg(variation));
        }
    }
    EXPECT_EQ(dark_pixels(doc->render(0, 1.0)), 0);
}

TEST(BoardOnlyRedraw, TheBoardLandsInItsRectangleOnly) {
    auto doc = eklo::book::MuPdfDocument::create();
    doc->insert_blank_page(0, QSizeF(420, 595));
    eklo::book::problem_pages::draw_board_over_page(*doc, 0, TWO_LINES, 2, "corner", 8, 8, QRectF(50, 300, 150, 150));
    const QImage page = doc->render(0, 1.0);
    EXPECT_GT(dark_pixels(page.copy(50, 300, 150, 150)), 500);
    EXPECT_EQ(dark_pixels(page.copy(0, 0, 420, 290)), 0);
    EXPECT_EQ(dark_pixels(page.copy(210, 0, 210, 595)), 0);
}
