/*
 * Checks how a page kind and a typed list of numbers become a JSON page object, and how that
 * object is read back as a row label, a format text and the original pair. Malformed numbers must
 * be refused with the exact message shown to the user. The last test covers a flag on the whole
 * scheme, which is kept or dropped depending on the scheme's pages.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/wud_text/scheme_pages.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book::editor;

TEST(SchemePages, KindsAndNumbersMakePagesThatReadBack) {
    const struct {
        int kind;
        QString numbers;
        QString label, format, numbers_back;
    } cases[] = {
        {0, "3, 3", "1. Задачи", "3 × 3", "3, 3"},
        {1, " 3,2 , 3", "1. Ответы", "3 строк; 2–3 вариантов", "3, 2, 3"},
        {2, "2, 2, 1", "1. Ответы", "Варианты по задачам: 2, 2, 1", "2, 2, 1"},
        {3, "ignored", "1. Задача + ответы", "Задача и ответы на одной странице; ответы могут продолжаться", ""},
        {4, "", "1. Задача + ответы", "Задача и ответы на одной странице; ответы могут продолжаться", ""},
    };
    for (const auto &c : cases) {
        // The numbers come back normalized, not as typed: " 3,2 , 3" returns as "3, 2, 3", and
        // kinds 3 and 4 drop whatever was entered. Those two kinds also share label and format, so
        // only kind_of() tells them apart.
        const QJsonObject page = scheme_pages::page_of(c.kind, c.numbers);
        EXPECT_EQ(scheme_pages::row_label(0, page), c.label);
        EXPECT_EQ(scheme_pages::format(page), c.format);
        EXPECT_EQ(scheme_pages::kind_of(page), std::pair(c.kind, c.numbers_back));
    }
    // The presets' pages read the same way.
    const QJsonArray pages = page_cycle_scheme::preset("26").value("pages").toArray();
    // Rows are counted from 0 but labelled from 1, so row 3 reads "4.".
    EXPECT_EQ(scheme_pages::row_label(3, pages[3].toObject()), "4. Ответы");
    EXPECT_EQ(scheme_pages::format(pages[1].toObject()), "3 строк; 2–3 вариантов");
}

// Two refusals are told apart: a wrong count of numbers for the kind, and entries that are not
// acceptable integers. "3, -1" has the right count for kind 0 and still gets the integer message,
// so a negative number is treated like "x" or "1.5".
TEST(SchemePages, WrongNumbersAreRefused) {
    const struct {
        int kind;
        QString numbers, failure;
    } cases[] = {
        {0, "3", "Введите строки, столбцы."},
        {0, "3, 3, 3", "Введите строки, столбцы."},
        {1, "3, 2", "Введите число строк, минимум и максимум вариантов."},
        {2, "2, x", "Введите целые числа через запятую."},
        {0, "3, -1", "Введите целые числа через запятую."},
        {1, "1.5, 2, 3", "Введите целые числа через запятую."},
    };
    for (const auto &c : cases) {
        try {
            scheme_pages::page_of(c.kind, c.numbers);
            // Reached only when page_of() accepts the numbers; without it a case that throws
            // nothing would pass unnoticed.
            ADD_FAILURE() << c.numbers.toStdString();
        } catch (const eklo::core::ValueError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.failure);
        }
    }
}

TEST(SchemePages, ContinueAnswersOnlyWithAMixedPage) {
    QJsonObject mixed = page_cycle_scheme::preset("53");
    scheme_pages::set_continue_answers(mixed, false);
    EXPECT_EQ(mixed.value("continue_answers"), QJsonValue(false));
    QJsonObject cycle = page_cycle_scheme::preset("1");
    // The key is put in first so that the check below proves its removal. Even a request for true
    // removes it from this preset, whereas preset "53" above stores the value false.
    cycle.insert("continue_answers", true);
    scheme_pages::set_continue_answers(cycle, true);
    EXPECT_FALSE(cycle.contains("continue_answers"));
}
