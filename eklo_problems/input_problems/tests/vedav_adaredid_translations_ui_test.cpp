// A book save from the window writes the per-language SGF of the languages it changed, in the
// save's transaction, over a bookshelf file that has the store.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/data/diagram_translations_db.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace bt = eklo::book::testing;

// Follows a Russian comment from the comment box through a book save into the database. The test
// prepares a SQLite bookshelf with the translation store, loads a diagram from it, gives the root
// an English text directly and a Russian one through the window, and saves. It then reads the
// stored rows over a new connection and compares them with the diagram's own SGF. The language
// must be switched before the text is typed, since the edit goes to the current language.
TEST(ProblemEditorTranslations, ASaveWritesTheEditedLanguagesSgfAndALoadChecksIt) {
    bt::SqliteTestShelf shelf;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    bt::FixtureIds ids;
    {
        auto c = shelf.shelf.connect();
        ids = bt::make_current_bookshelf(c);
        // The store in place of the bookshelf's comment table of the same name.
        c->run("DROP TABLE diagram_translations");
        // The dropped table is committed before the store is created under the same name.
        c->commit();
        eklo::book::create_diagram_translations_store(c);
        c->close();
    }
    VedavAdaredidWindow::BookSlot slot{ids.book_en, QVariant(), 0, 1, 2, false};
    auto *window = new VedavAdaredidWindow(nullptr,
                                           QVariantMap{{"book_diagram_open_mode", "setup"},
                                                       {"show_book_save_dialog", false},
                                                       {"confirm_game_save", false}},
                                           SettingsLocation{shelf.home.path("data"), shelf.home.path("work")}, slot);
    // The same file as the shelf, so the window's save and the checks below meet in one database.
    window->db_config = eklo::book::DatabaseConfig::create_sqlite(shelf.path);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->load_from_book_db(ids.diagram9, 0);
    ProblemEditor &e = window->editor();
    // Written straight to the node, without passing through the comment box, so English is not
    // flagged as edited. That is why only one translation row is expected later.
    e.root_node->comments_by_lang.set("en", "Save the corner");
    e.root_node->comment = "Save the corner";
    // Shows the node again, so the widgets take up the text that was set behind their back.
    e.load_node(e.root_node.get());
    window->set_language("ru");
    window->comment_box->setPlainText(QStringLiteral("Спасите угол"));
    ASSERT_EQ(e.texts_modified.value("ru"), true);
    window->save_to_book_db();
    ASSERT_FALSE(boxes.count(eklo::toolkit::testing::DialogCall::Error));

    // A new connection sees only what was committed, so these reads prove that the save completed
    // its transaction.
    auto c = shelf.shelf.connect();
    eklo::book::DiagramTranslationsDB store(c);
    const QList<QVariantMap> rows = store.get_all_translations(ids.diagram9);
    const auto row = c->execute("SELECT sgf FROM book_diagrams WHERE diagram_id = ?", {ids.diagram9}).fetchone();
    const QString base = (*row)[0].toString();
    c->close();
    // Fatal, as the lines below read rows[0].
    ASSERT_EQ(rows.size(), 1) << "only the edited language";
    EXPECT_EQ(rows[0].value("language"), "ru");
    // The stored hash ties the translation to the base SGF as saved, which now includes both
    // texts; a hash taken before the save's changes would not match.
    EXPECT_EQ(rows[0].value("last_base_sgf_hash"), eklo::book::calculate_sgf_hash(base));
    const QString ru = rows[0].value("sgf_translated").toString();
    // The translated SGF carries the Russian text alone, while the base keeps both languages in
    // one comment, each behind its prefix.
    EXPECT_TRUE(ru.contains(QStringLiteral("C[Спасите угол]"))) << ru.toStdString();
    EXPECT_FALSE(ru.contains("Save the corner"));
    EXPECT_TRUE(base.contains(QStringLiteral("EN: Save the corner\nRU: Спасите угол"))) << base.toStdString();
    EXPECT_TRUE(e.texts_modified.isEmpty()) << "the save clears the flags";
    delete window;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
