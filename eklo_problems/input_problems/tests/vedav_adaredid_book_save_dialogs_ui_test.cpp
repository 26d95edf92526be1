// The book save dialogs as the window opens them over a bookshelf file: the save dialog's reads
// beside the save's own connection, and "Save multiple variations…" into marked slots.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/multi_position_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace bt = eklo::book::testing;
namespace iw = eklo::problems::input_window;
using eklo::toolkit::testing::DialogCall;

namespace {

// Opens an editor on a book slot with an unsaved white stone already placed, so a test can go
// straight to saving. The helpers read the database directly and do not rely on what the window
// reports.
struct DialogWindow {
    bt::SqliteTestShelf shelf;
    bt::FixtureIds ids;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    // The editor on page 1, position 2 of the book (diagram9), the save dialog on.
    DialogWindow() {
        auto c = shelf.shelf.connect();
        ids = bt::make_current_bookshelf(c);
        c->close();
        // The slot names no diagram, so the diagram is loaded by the explicit call further down,
        // once the database is set and the window is exposed.
        VedavAdaredidWindow::BookSlot slot{ids.book_en, QVariant(), 0, 1, 2, false};
        window = new VedavAdaredidWindow(nullptr,
                                         QVariantMap{{"book_diagram_open_mode", "setup"},
                                                     {"show_book_save_dialog", true},
                                                     {"confirm_game_save", false}},
                                         SettingsLocation{shelf.home.path("data"), shelf.home.path("work")}, slot);
        window->db_config = eklo::book::DatabaseConfig::create_sqlite(shelf.path);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->load_from_book_db(ids.diagram9, 0);
        // The edit comes after the load, which would otherwise replace it. Point 5, 5 is written
        // as "ee" in SGF, so a saved edit shows up as AW[ee].
        window->editor().set_mode("setup");
        window->editor().current_stone_color = "White";
        window->editor().on_board_click(5, 5);
    }
    ~DialogWindow() {
        // Deletes without asking whether the window has already gone, so a test using this struct
        // must not let the window close and destroy itself.
        delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString stored_sgf(qint64 diagram) {
        // A fresh connection sees what has been committed, so changes that exist only in the
        // editor or in an open transaction do not show. A missing diagram gives an empty string.
        auto c = shelf.shelf.connect();
        const auto row = c->execute("SELECT sgf FROM book_diagrams WHERE diagram_id = ?", {diagram}).fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
    qint64 linked_at(qint64 page_id, int position) {
        auto c = shelf.shelf.connect();
        const auto row = c->execute("SELECT diagram_id FROM page_diagram_links WHERE page_id = ? AND "
                                    "position_on_page = ?",
                                    {page_id, position})
                             .fetchone();
        c->close();
        // Returns 0 when the place has no link.
        return row ? (*row)[0].toLongLong() : 0;
    }
};

} // namespace

TEST(ProblemEditorBookSaveDialogs, TheDialogsReadsLeaveTheSavesConnectionAlone) {
    DialogWindow w;
    const QString before = w.stored_sgf(w.ids.diagram9);
    QString hint;
    bool map_enabled = true;
    int next_free = 0;
    // The save dialog is modal and blocks the key press until it closes, so the steps that operate
    // it are queued beforehand and run in the dialog's own event loop. The locals captured by
    // reference remain valid because the test is still waiting in that key press.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<BookSaveDialog *>(QApplication::activeModalWidget());
        // A failed assertion leaves the callback alone, not the test. The starting values of hint,
        // map_enabled and next_free differ from the expected ones, so the checks below would still
        // fail.
        ASSERT_NE(d, nullptr);
        hint = d->relation_label->text();
        map_enabled = d->map_button->isEnabled();
        d->next_free_button->click();
        next_free = d->position->value();
        // The next free place has no link made by markup: save into the opened slot instead.
        d->position->setValue(2);
        d->save_button->click();
    });
    QTest::keyClick(w.window->canvas, Qt::Key_F10);
    EXPECT_EQ(hint, iw::NO_RELATION_HINT) << "a book whose map holds no group";
    EXPECT_FALSE(map_enabled);
    // Positions 1 and 2 of page 1 are taken, so the next free one is 3.
    EXPECT_EQ(next_free, 3) << "two links on page 1";
    EXPECT_EQ(w.boxes.count(DialogCall::Error), 0);
    EXPECT_NE(w.stored_sgf(w.ids.diagram9), before) << "the save went on after the dialog's reads";
    EXPECT_TRUE(w.stored_sgf(w.ids.diagram9).contains("AW[ee]"));
}

TEST(ProblemEditorBookSaveDialogs, SaveMultipleWritesOneSgfIntoEveryMarkedSlot) {
    DialogWindow w;
    const QString diagram19 = w.stored_sgf(w.ids.diagram19);
    // Runs one multiple save: queues the answers for the modal dialog, then opens it. The call
    // returns after the dialog has been dealt with.
    const auto run = [&](QList<SlotChoice> added) {
        QTimer::singleShot(0, [&w, added] {
            auto *d = qobject_cast<MultiPositionSaveDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            QList<SlotChoice> answers = added;
            // Replaces the slot prompt with prepared answers, one for each click on the add
            // button, and no choice once they run out. The list is local to this callback, so the
            // prompt must not be used after the callback ends.
            d->ask_slot = [&answers]() -> std::optional<SlotChoice> {
                if (answers.isEmpty()) return std::nullopt;
                return answers.takeFirst();
            };
            for (qsizetype i = 0; i < added.size(); ++i) d->add_button->click();
            d->save_button->click();
        });
        w.window->save_to_book_db_multiple();
    };
    {
        SCOPED_TRACE("a slot without a link refuses the whole save");
        w.boxes.expect(DialogCall::Error, "Ошибка при сохранении");
        // The first value is the variant and the last two are page and position: this is page 3,
        // position 1, variant 0, just as the error names it.
        run({SlotChoice{0, 0, true, 3, 1}});
        ASSERT_EQ(w.boxes.remaining(), 0);
        EXPECT_EQ(w.boxes.calls().back().message,
                  "Произошла ошибка: Нет заранее размеченных ссылок для:\nстр.3, поз.1, вар.0");
        // The refusal leaves existing links as they were. The opened slot is valid, but one slot
        // without a link is enough to stop the save.
        EXPECT_EQ(w.linked_at(w.ids.page1, 1), w.ids.diagram19);
    }
    // Two slots are added to the one already open, which makes the three positions listed in the
    // status message.
    run({SlotChoice{0, 0, true, 1, 1}, SlotChoice{1, 0, true, 2, 1}});
    // The count runs over the whole test, so 1 is the earlier refusal and the second run adds no
    // error.
    EXPECT_EQ(w.boxes.count(DialogCall::Error), 1);
    for (const auto &[page, position] : {std::pair{w.ids.page1, 1}, {w.ids.page1, 2}, {w.ids.page2, 1}})
        EXPECT_EQ(w.linked_at(page, position), w.ids.diagram9) << page << " " << position;
    EXPECT_TRUE(w.stored_sgf(w.ids.diagram9).contains("AW[ee]"));
    // Page 1, position 1 used to show diagram19 and now points to diagram9. The link changes; the
    // old record is not overwritten.
    EXPECT_EQ(w.stored_sgf(w.ids.diagram19), diagram19) << "the record shown before keeps its SGF";
    EXPECT_EQ(w.window->editor().status_message,
              QStringLiteral("Диаграмма обновлена (Dia_ID %1). SGF сохранен в 3 позиций: • стр.1, поз.2, вар.0 • "
                             "стр.1, поз.1, вар.0 • стр.2, поз.1, вар.1")
                  .arg(w.ids.diagram9));
    EXPECT_EQ(w.window->editor().page_num, 1) << "the multiple save leaves the editor's slot";
    EXPECT_EQ(w.window->editor().dia_position, 2);
}

TEST(ProblemEditorBookSaveDialogs, SaveMultipleNeedsABook) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    bt::SqliteTestShelf shelf;
    // No book slot is given. The window can live on the stack here because the test neither closes
    // it nor lets it delete itself.
    VedavAdaredidWindow window(nullptr, QVariantMap{},
                               SettingsLocation{shelf.home.path("data"), shelf.home.path("work")});
    boxes.expect(DialogCall::Error, "Ошибка");
    window.save_to_book_db_multiple();
    ASSERT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(boxes.calls().back().message, "Контекст книги отсутствует. Невозможно сохранить в книжную БД.");
    // The refusal comes before the slot dialog is opened, so no modal window is left behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
