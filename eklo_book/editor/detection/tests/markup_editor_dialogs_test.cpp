/*
 * Drives the markup editor's small dialogs without a user: a test fills the line edits, calls the
 * slot behind the accept button or sends a key, and reads the dialog's result member. Message
 * boxes go to ScriptedDialogs, so the expected kind and title are queued before the call that
 * raises the box, and the text is compared afterwards with the last recorded call. Refused input
 * leaves result empty and the dialog alive, which lets one object go through several refusals
 * before it accepts.
 */
#include "eklo_book/editor/detection/markup_editor_dialogs.h"

#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

TEST(InsertPositionDialog, OffersTheNextPlaceAndRefusesWhatIsNoPosition) {
    ScriptedDialogs boxes;
    // An empty result also means that the dialog must stay open, and a null warning that no
    // message box is due.
    const struct {
        const char *typed;
        std::optional<int> result;
        const char *warning;
    } cases[] = {{"4", 4, nullptr},
                 {"9", 9, nullptr}, // beyond the count: the caller appends
                 {"four", std::nullopt, "Введите корректное число"},
                 {"0", std::nullopt, "Позиция должна быть больше 0"}};
    for (const auto &c : cases) {
        // A new dialog per case, because an accepted one is destroyed. With a count of 3 the field
        // proposes 3 + 1 = 4.
        InsertPositionDialog dialog(nullptr, 3);
        EXPECT_EQ(dialog.windowTitle(), "Insert Diagram Position");
        EXPECT_EQ(dialog.position->text(), "4");
        if (c.warning) boxes.expect(DialogCall::Warning, "Warning");
        dialog.position->setText(c.typed);
        dialog.ok();
        EXPECT_EQ(dialog.result, c.result) << c.typed;
        EXPECT_EQ(dialog.is_destroyed(), c.result.has_value()) << c.typed;
        if (c.warning) EXPECT_EQ(boxes.calls().back().message, c.warning);
    }
    // Escape gives no result even though the field already holds the valid default 4.
    InsertPositionDialog escaped(nullptr, 3);
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_FALSE(escaped.result.has_value());
    EXPECT_TRUE(escaped.is_destroyed());
}

TEST(SwapDiagramsDialog, TwoDifferentNumbersWithinTheCount) {
    ScriptedDialogs boxes;
    {
        // With a single diagram the proposed second number stays at 1, since 2 would be out of
        // range. Swapping straight away therefore meets the check for equal numbers.
        SwapDiagramsDialog one(nullptr, 1);
        EXPECT_EQ(one.first->text(), "1");
        EXPECT_EQ(one.second->text(), "1");
        boxes.expect(DialogCall::AutoClose, "Same Numbers");
        one.swap();
        EXPECT_EQ(boxes.calls().back().message, "Номера диаграмм должны быть разными");
        EXPECT_FALSE(one.result.has_value());
    }
    // The count is 4, so 5 fails as the first number and 0 as the second, while 3 and 3 are both
    // in range and get as far as the equality check.
    const struct {
        const char *first, *second, *title, *message;
    } refused[] = {{"5", "2", "Invalid Number", "Первый номер должен быть от 1 до 4"},
                   {"2", "0", "Invalid Number", "Второй номер должен быть от 1 до 4"},
                   {"3", "3", "Same Numbers", "Номера диаграмм должны быть разными"}};
    SwapDiagramsDialog dialog(nullptr, 4);
    EXPECT_EQ(dialog.windowTitle(), "Change places");
    for (const auto &r : refused) {
        boxes.expect(DialogCall::AutoClose, r.title);
        dialog.first->setText(r.first);
        dialog.second->setText(r.second);
        dialog.swap();
        EXPECT_EQ(boxes.calls().back().message, r.message);
        EXPECT_FALSE(dialog.result.has_value());
    }
    // A message that must not appear can be seen only by an unchanged number of calls, so the
    // number is taken first.
    const size_t shown = boxes.calls().size();
    dialog.first->setText("x");
    dialog.swap(); // no message for text that is no number
    EXPECT_EQ(boxes.calls().size(), shown);
    dialog.first->setText("3");
    dialog.second->setText("1");
    // Return in the second field has to act like swap(). The pair keeps the order of entry: 3 and
    // 1 give (3, 1), not a sorted pair.
    QTest::keyClick(dialog.second, Qt::Key_Return);
    EXPECT_EQ(dialog.result, std::make_pair(3, 1));
}

TEST(EditCoordinatesAndInsertDiagramDialogs, CheckTheBoxAndThePlace) {
    ScriptedDialogs boxes;
    EditCoordinatesDialog edit(nullptr, 10, 20, 30, 40);
    EXPECT_EQ(edit.windowTitle(), "Редактирование координат");
    EXPECT_EQ(edit.width->text(), "30");
    // The decimal comma in "1,5" is no number here. In the second row both texts are numbers and
    // the negative x is let through, so the complaint is about the width of 0.
    const struct {
        const char *x, *w, *error;
    } edits[] = {{"1,5", "30", "Введите корректные числовые значения"},
                 {"-5", "0", "Ширина и высота должны быть положительными"}};
    for (const auto &e : edits) {
        boxes.expect(DialogCall::Error, "Ошибка");
        edit.x->setText(e.x);
        edit.width->setText(e.w);
        edit.ok();
        EXPECT_EQ(boxes.calls().back().message, e.error);
        EXPECT_FALSE(edit.result.has_value());
    }
    // x still holds -5 from the last refused row; putting the width right is enough for the box to
    // be accepted.
    edit.width->setText("30");
    edit.ok();
    EXPECT_EQ(edit.result, QRectF(-5, 20, 30, 40)); // x and y are free

    InsertDiagramDialog insert(nullptr, 0);
    EXPECT_EQ(insert.windowTitle(), "Вставить диаграмму");
    EXPECT_EQ(QStringList({insert.position->text(), insert.x->text(), insert.y->text(), insert.width->text(),
                           insert.height->text()}),
              QStringList({"1", "100.0", "100.0", "150.0", "150.0"}));
    boxes.expect(DialogCall::Error, "Ошибка");
    // With no diagrams yet, 1 is the sole place allowed and 2 is refused. InsertPositionDialog
    // differs: it takes 9 with a count of 3.
    insert.position->setText("2");
    insert.insert();
    EXPECT_EQ(boxes.calls().back().message, "Позиция должна быть от 1 до 1");
    boxes.expect(DialogCall::Error, "Ошибка");
    insert.position->setText("1");
    insert.height->setText("-1");
    insert.insert();
    EXPECT_EQ(boxes.calls().back().message, "Ширина и высота должны быть положительными");
    insert.height->setText("150");
    insert.insert();
    ASSERT_TRUE(insert.result.has_value());
    EXPECT_EQ(insert.result->position, 1);
    EXPECT_EQ(insert.result->frame, QRectF(100, 100, 150, 150));

    // Closed by the window manager: no result.
    InsertDiagramDialog closed(nullptr, 3);
    closed.show();
    closed.close();
    EXPECT_FALSE(closed.result.has_value());
    EXPECT_TRUE(closed.is_destroyed());
}
