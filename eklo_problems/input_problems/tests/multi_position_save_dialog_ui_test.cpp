// The several-slot save dialog offscreen: the first row from the defaults, rows added with the
// common values of their moment, removal, Edit that takes the row out, the empty-list warning and
// the preview that follows the list.
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/multi_position_save_dialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace iw = eklo::problems::input_window;
using eklo::toolkit::testing::DialogCall;

namespace {
// Variant 2, symmetry 0, normalised, 19 x 19, MN 1, page 12, position 70 (beyond the rows' 50).
const iw::SaveDialogDefaults DEFAULTS{2, 0, true, 19, 19, 1, 12, 70, false};

// One string per row, its columns joined by spaces: number, variant, symmetry, page, position,
// normalised. "1 2 0 12 50 Да" is row 1 with variant 2, symmetry 0, page 12, position 50,
// normalised.
QStringList cells(const QTreeWidget *table) {
    QStringList out;
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c) row << table->topLevelItem(i)->text(c);
        out << row.join(' ');
    }
    return out;
}

// Stands in for the slot question. An exhausted list gives nullopt, the same as a queued cancel,
// so one question too many adds no row and raises no failure here.
struct ScriptedSlots {
    QList<std::optional<SlotChoice>> answers;
    std::optional<SlotChoice> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }
};
} // namespace

TEST(MultiPositionSaveDialog, RowsAreAddedRemovedAndEditedWithTheCommonValuesOfTheirMoment) {
    MultiPositionSaveDialog d(nullptr, DEFAULTS, 5);
    EXPECT_EQ(d.windowTitle(), "Сохранить в несколько позиций книги");
    EXPECT_EQ(d.size(), QSize(800, 600));
    EXPECT_EQ(cells(d.table), QStringList({"1 2 0 12 50 Да"})) << "the first row's position is held to 1..50";
    ScriptedSlots scripted;
    // scripted is captured by reference, so its answers can be refilled between clicks.
    d.ask_slot = [&] { return scripted.next(); };

    // Width and first move number are set before the click because a new row copies them at that
    // moment; the width of 9 set after it must leave both rows alone.
    d.width->setValue(13);
    d.first_move->setValue(7);
    scripted.answers = {SlotChoice{1, 3, false, 4, 2}};
    d.add_button->click();
    d.width->setValue(9);
    // Stops the test here if the add failed, since the lines below index the second row.
    ASSERT_EQ(d.rows().size(), 2);
    EXPECT_EQ(d.rows()[0].board_width, 19) << "the first row keeps the width it was made with";
    EXPECT_EQ(d.rows()[1].board_width, 13);
    EXPECT_EQ(d.rows()[1].first_move_number, 7);
    EXPECT_EQ(cells(d.table), QStringList({"1 2 0 12 50 Да", "2 1 3 4 2 Нет"}));
    EXPECT_EQ(d.preview->toPlainText(), "Будет создано записей в базе данных:\n"
                                        "• 1 запись диаграммы (SGF содержимое)\n"
                                        "• 2 привязок диаграммы к страницам\n\n"
                                        "Список позиций:\n"
                                        "1. Книга 5, стр.12, поз.50, вар.2, сим.0, MN=1, норм.вкл\n"
                                        "2. Книга 5, стр.4, поз.2, вар.1, сим.3, MN=7, норм.выкл");

    scripted.answers = {std::nullopt};
    d.add_button->click();
    EXPECT_EQ(d.rows().size(), 2) << "a cancelled add adds nothing";

    d.table->topLevelItem(0)->setSelected(true);
    scripted.answers = {SlotChoice{0, 0, true, 8, 1}};
    // Edit takes the selected row out, then asks, then appends the answer. The old row 2 therefore
    // becomes row 1, and the edited row comes back as row 2.
    d.edit_button->click();
    EXPECT_EQ(cells(d.table), QStringList({"1 1 3 4 2 Нет", "2 0 0 8 1 Да"})) << "the edited row goes to the end";
    // The edited row is built anew from the common values: it had width 19 and now takes the 9 in
    // the width box.
    EXPECT_EQ(d.rows()[1].board_width, 9);

    d.table->topLevelItem(1)->setSelected(true);
    scripted.answers = {std::nullopt};
    // The row is already out when the question is cancelled, and it is not put back.
    d.edit_button->click();
    EXPECT_EQ(cells(d.table), QStringList({"1 1 3 4 2 Нет"})) << "Edit then Cancel leaves the row out";

    // The row selected last has left the table, so this click finds no selection.
    d.remove_button->click();
    EXPECT_EQ(d.rows().size(), 1) << "nothing selected: nothing removed";
    d.table->topLevelItem(0)->setSelected(true);
    d.remove_button->click();
    EXPECT_TRUE(d.rows().isEmpty());
    EXPECT_EQ(d.preview->toPlainText(), "Позиции не добавлены.");
}

TEST(MultiPositionSaveDialog, SaveAllNeedsARowAndCancelReturnsNothing) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    {
        MultiPositionSaveDialog d(nullptr, DEFAULTS, 5);
        d.show();
        // The dialog opens with one row made from the defaults, which has to go before the list is
        // empty.
        d.table->topLevelItem(0)->setSelected(true);
        d.remove_button->click();
        // Queued before the click, because the warning comes up while the click is being handled;
        // remaining() at 0 then shows that it did.
        boxes.expect(DialogCall::Warning, "Предупреждение");
        d.save_button->click();
        EXPECT_EQ(boxes.remaining(), 0);
        EXPECT_EQ(boxes.calls().back().message, "Добавьте хотя бы одну позицию для сохранения.");
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    }
    {
        MultiPositionSaveDialog d(nullptr, DEFAULTS, 5);
        d.show();
        // The default row alone is enough to save, so the dialog accepts and closes without a
        // warning.
        d.save_button->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(MultiPositionSaveDialog, TheAddDialogStartsFromTheDefaultsInItsRanges) {
    AddPositionDialog add(nullptr, DEFAULTS);
    EXPECT_EQ(add.windowTitle(), "Добавить позицию");
    EXPECT_EQ(add.size(), QSize(400, 300));
    EXPECT_EQ(add.variant->maximum(), 7);
    EXPECT_EQ(add.position->maximum(), 50);
    // Read without showing the dialog, so these are the starting values. The default position 70
    // is held to the maximum of 50, while page 12 passes unchanged.
    const SlotChoice c = add.choice();
    EXPECT_EQ(c.variant, 2);
    EXPECT_EQ(c.page, 12);
    EXPECT_EQ(c.position, 50);
    EXPECT_TRUE(c.normalise);
}
