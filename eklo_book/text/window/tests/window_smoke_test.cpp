// Every window of the book text window's library, opened from a text window on a small bookshelf
// the way its menus open them, shown offscreen and closed (see "Window smoke tests" in the
// toolkit's README).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_book/text/window/move_review_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

// The openers share one shelf, one host and one text window variable, and each opener brings up
// one window for the smoke run. Cleanup runs in a fixed order: the text window goes first, then
// deletions still queued, then the database manager.
TEST(BookTextWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2)");
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'en', 'One'), "
               "(10, 'ru', 'Один')");
    // The rows are committed and this connection closed before the profile names the file, so the
    // windows find the finished shelf through their own connection.
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    _reset_db_manager();
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    BookTextHost host;
    // The host's answers agree with the rows above: book 3 has two pages, and its page 10 has a
    // Russian text.
    host.total_pages = [] { return std::optional<int>(2); };
    host._get_book_primary_language = [] { return QStringLiteral("ru"); };
    // A QPointer turns null when the window is destroyed, so the cleanup below cannot delete it
    // twice.
    QPointer<BookTextWindow> window;
    const auto open_window = [&] {
        window = new BookTextWindow(host);
        window->show();
        // Book 3 and page number 1 lead to the row with page_id 10, the page that has texts.
        window->update_for_page(3, 1);
    };

    eklo::toolkit::WindowOpeners openers;
    openers.add_at_given_size("BookTextWindow",
                              "opens 600 wide as its description gives; its toolbar needs some 20 more", open_window);
    openers.add_at_given_size("BookTextEditDialog",
                              "opens at the 900 x 700 of its description; its tool row needs more width", [&] {
                                  open_window();
                                  ASSERT_TRUE(open_edit_dialog(window));
                              });
    // This opener and those after it use whatever window the latest open_window call left, so one
    // of the first two must have run before them.
    openers.add("AutoReplaceDictionaryDialog", [&] { ASSERT_TRUE(open_autoreplace_dictionary(window)); });
    openers.add("_EntryDialog", [&] {
        // The asker hands back an answer instead of a window; with no entry confirmed, that answer
        // has to test as false.
        EXPECT_FALSE(AutoReplaceDictionaryDialog::entry_asker()(window, QStringLiteral("Add Auto Replace Entry"), {}));
    });
    openers.add_at_given_size("Go Symbols",
                              "opens 650 wide as its description gives; its palette needs a few pixels more",
                              [&] { ASSERT_TRUE(open_go_keyboard(window)); });
    openers.add("MoveReviewWindow", [&] {
        // The review starts from an edit dialog, so that is opened first. ASSERT_TRUE leaves just
        // this lambda when it fails, not the whole test.
        BookTextEditDialog *dialog = open_edit_dialog(window);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(review_move_numbers(dialog));
    });
    // The path lies in the temporary home, which keeps the rule dialogs away from a user's own
    // dictionary.
    const QString dictionary = home.path("ocr_dictionary.json");
    openers.add("RuleDialog", [&] { (new RuleDialog(window, ocr_dictionary::Rule{}, dictionary))->show(); });
    openers.add("ReviewDialog", [&] {
        (new ReviewDialog(window, dictionary, QStringLiteral("3"), QStringLiteral("ru"), QStringLiteral("Один"), [] {
            // The callback gives the same text as the argument before it, so the dialog sees a
            // page that has not changed meanwhile.
            return QStringLiteral("Один");
        }))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    if (window) delete window.data();
    // No event loop runs here to carry out deleteLater, so the pending deletions are delivered by
    // hand, while the database manager is still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _reset_db_manager();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // The folder above the tests is searched for window classes, so a new window there without an
    // opener fails the test.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
