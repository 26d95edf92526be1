// The save dialog of one book save, offscreen: its fields from the defaults, the pinned target,
// the connection-map hint and button, the next free position, the share memory, the preview and
// the values it returns.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace iw = eklo::problems::input_window;
using eklo::toolkit::testing::DialogCall;

namespace {
// Stands in for the editor around the dialog and records what the dialog asks of it. The callbacks
// capture `this`, so the fixture has to outlive the dialog; the tests ensure this by declaring it
// first.
struct DialogFixture {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QList<int> next_free_pages;
    QList<bool> remembered;
    int previews = 0;

    BookSaveDialogContext context() {
        BookSaveDialogContext c;
        // Variant 2, symmetry 0, normalising on, 19 x 19, first move 1, page 12, position 2, not
        // shared. The tests change single fields from here.
        c.defaults = {2, 0, true, 19, 19, 1, 12, 2, false};
        c.book_id = 5;
        c.page_num = 12;
        c.proposal = [](int page, int position) -> std::optional<iw::SlotProposalView> {
            // The one slot with a proposal is page 12, position 3. The default position is 2, so a
            // dialog opens without a hint unless a test moves it there.
            if (page != 12 || position != 3) return std::nullopt;
            return iw::SlotProposalView{"Задача и решения", 12, 1, 40, 12, 3, 4, true};
        };
        c.next_free_position = [this](int page) -> std::optional<int> {
            // Recorded before the throw, so a failed request for page 13 still shows up in the
            // list.
            next_free_pages << page;
            if (page == 13) throw eklo::core::RuntimeError("database is locked");
            return 6;
        };
        c.preview_sgf = [this](int symmetry, bool, int) {
            // Counted before the throw, so failed previews count as well.
            ++previews;
            if (symmetry == 5) throw eklo::core::ValueError("no tree");
            return QStringLiteral("(;SZ[19])");
        };
        c.remember_share = [this](bool on) { remembered << on; };
        return c;
    }
};
} // namespace

TEST(BookSaveDialog, TheMapProposalIsShownForItsSlotAndTakenByTheButton) {
    DialogFixture f;
    BookSaveDialog d(nullptr, f.context());
    EXPECT_EQ(d.relation_label->text(), iw::NO_RELATION_HINT);
    EXPECT_FALSE(d.map_button->isEnabled());
    d.position->setValue(3);
    EXPECT_TRUE(d.relation_label->text().startsWith("Карта: Задача и решения. Базовая диаграмма: 12-1 (SGF 40)."));
    ASSERT_TRUE(d.map_button->isEnabled());
    // The proposal carries variant 4 and sharing. Taking it sets both fields, and the changed
    // share box is remembered exactly once.
    d.map_button->click();
    EXPECT_EQ(d.variant->value(), 4);
    EXPECT_TRUE(d.share->isChecked());
    EXPECT_EQ(f.remembered, QList<bool>{true});
    // No proposal exists for page 14, so the hint and the button must fall back to their opening
    // state.
    d.page->setValue(14);
    EXPECT_EQ(d.relation_label->text(), iw::NO_RELATION_HINT);
    EXPECT_FALSE(d.map_button->isEnabled());
}

TEST(BookSaveDialog, ASourceFromAnotherSlotShowsItsLinesAndTheFullPreview) {
    DialogFixture f;
    auto c = f.context();
    // The source is position 1 while the dialog saves to position 2; this difference is what
    // brings up the source line.
    c.source_reference = QVariantMap{{"dia_id", 40}, {"page_num", 12}, {"dia_position", 1}, {"n_var", 1}};
    c.loaded_dia_id = 40;
    c.defaults.share = true;
    BookSaveDialog d(nullptr, c);
    d.show();
    // Runs the delayed first preview, so the size checks and the picture see the filled dialog.
    f.clock.advance(100);
    QStringList lines;
    for (const QLabel *l : d.findChildren<QLabel *>()) lines << l->text();
    EXPECT_TRUE(lines.contains("Источник SGF: Dia_ID 40, стр. 12, поз. 1, вар. 1. Его связь будет сохранена."));
    EXPECT_TRUE(lines.contains("Проверка: текущая SGF из Book DB, Dia_ID 40."));
    EXPECT_TRUE(d.share->isChecked());
    EXPECT_EQ(d.size().width(), 660);
    EXPECT_GE(d.size().height(), 560);
    // Saves a picture only when the variable names a folder; the checks do not depend on it.
    const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) d.grab().save(folder + "/book_save_dialog.png");
}

TEST(BookSaveDialog, APinnedTargetLocksTheSlotFieldsAndForgetsNothing) {
    DialogFixture f;
    auto c = f.context();
    // Position 3 has a proposal, so the disabled map button below comes from the pinning and not
    // from an empty slot.
    c.target_pinned = true;
    c.defaults.share = true;
    c.defaults.position = 3;
    BookSaveDialog d(nullptr, c);
    for (QWidget *w : std::initializer_list<QWidget *>{d.variant, d.page, d.position, d.next_free_button, d.share})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(d.share->isChecked());
    EXPECT_FALSE(d.map_button->isEnabled()) << "the map cannot move a pinned save";
    QStringList lines;
    for (const QLabel *l : d.findChildren<QLabel *>()) lines << l->text();
    EXPECT_TRUE(lines.contains(iw::PINNED_TARGET_LINE));
    // A disabled box can still be changed from code. The change must not reach the share memory,
    // which would otherwise carry over to later saves.
    d.share->setChecked(true);
    EXPECT_TRUE(f.remembered.isEmpty());
}

TEST(BookSaveDialog, NextFreePositionAsksThePageAndReportsFailures) {
    DialogFixture f;
    BookSaveDialog d(nullptr, f.context());
    d.next_free_button->click();
    EXPECT_EQ(d.position->value(), 6);
    d.page->setValue(13);
    // The error box is announced before the click that raises it.
    f.boxes.expect(DialogCall::Error, "Ошибка");
    d.next_free_button->click();
    EXPECT_EQ(f.boxes.calls().back().message, "Не удалось получить следующую позицию: database is locked");
    // The failed request leaves the position found for page 12 in place.
    EXPECT_EQ(d.position->value(), 6);
    EXPECT_EQ(f.next_free_pages, (QList<int>{12, 13}));

    auto c = f.context();
    c.book_id.reset();
    BookSaveDialog without_book(nullptr, c);
    f.boxes.expect(DialogCall::Error, "Ошибка");
    without_book.next_free_button->click();
    EXPECT_EQ(f.boxes.calls().back().message, "Book context is required");
    // Still two requests: without a book the dialog reports the error before asking for a
    // position.
    EXPECT_EQ(f.next_free_pages.size(), 2);
}

TEST(BookSaveDialog, ThePreviewFollowsTheFieldsFromOneTenthOfASecondAfterOpening) {
    DialogFixture f;
    BookSaveDialog d(nullptr, f.context());
    EXPECT_TRUE(d.preview->toPlainText().isEmpty());
    // One millisecond short of the delay nothing has been generated; the next one triggers exactly
    // one preview.
    f.clock.advance(99);
    EXPECT_EQ(f.previews, 0);
    f.clock.advance(1);
    EXPECT_EQ(f.previews, 1);
    EXPECT_TRUE(d.preview->toPlainText().contains("• Полная ссылка: Книга 5, стр. 12, поз. 2, вар. 2\n"));
    // From here on the clock stands still, so the new text shows that field changes refresh the
    // preview at once.
    d.width->setValue(9);
    EXPECT_TRUE(d.preview->toPlainText().contains("• Размер доски: 9x19 (исходная: 19x19)\n"));
    // The callback throws for symmetry 5, and the message appears in the preview itself, with no
    // error box scripted.
    d.symmetry->setValue(5);
    EXPECT_EQ(d.preview->toPlainText(), "Ошибка при создании предварительного просмотра: no tree");
}

TEST(BookSaveDialog, SaveReturnsTheNineValues) {
    DialogFixture f;
    BookSaveDialog d(nullptr, f.context());
    // Four fields are changed and the other five keep their defaults, so the final comparison
    // covers both edited and untouched values.
    d.symmetry->setValue(3);
    d.normalise->setChecked(false);
    d.height->setValue(13);
    d.first_move->setValue(7);
    d.save_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto v = d.values();
    ASSERT_TRUE(v);
    EXPECT_EQ(std::tuple(v->variant, v->symmetry, v->normalise, v->page.toInt(), v->position.toInt(),
                         v->board_width.toInt(), v->board_height.toInt(), v->first_move_number, v->share),
              std::tuple(2, 3, false, 12, 2, 19, 13, 7, false));
}
