/*
 * Opens the translator from the viewer's Tools menu on a seven-page book and checks that the two
 * windows stay in step: the viewer's page picks the first unit, and page moves in the translator
 * turn the PDF. An edit must reach the store once the virtual clock has moved on. Triggering the
 * menu entry a second time must bring back the same window.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/book_viewer.h"
#include "eklo_book/editor/tests/pdf_fixtures.h"
#include "eklo_book/editor/tests/translator_shelf.h"
#include "eklo_book/editor/translator_dialog.h"
#include "eklo_book/editor/translator_text.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The using-declarations make inherited members public here, so the test can turn pages, close the
// book and look at the translator window directly.
class TranslatingViewer : public BookViewer {
public:
    using BookViewer::_goto_page;
    using BookViewer::_on_close;
    using BookViewer::_translator_window;
    using BookViewer::BookViewer;
};

// Matches the visible texts exactly, dots and arrow included. Gives null when no entry fits, so
// the caller has to check before triggering.
QAction *tools_entry(QMainWindow &window, const QString &text) {
    for (QAction *menu : window.menuBar()->actions())
        if (menu->text() == "Tools")
            for (QAction *action : menu->menu()->actions())
                if (action->text() == text) return action;
    return nullptr;
}

} // namespace

TEST(BookViewerTranslator, OpensOneTranslatorOverTheBookAndFollowsItsPages) {
    eklo::toolkit::VirtualScheduler clock;
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = dir.filePath("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    // The shelf is filled and closed before the profile points to it; the viewer then opens it
    // through that profile.
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(7, QSizeF(400, 600)));
    auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 7,
                                                      dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    viewer->_goto_page(3);
    QAction *entry = tools_entry(*viewer, "Translator (RU → UK)...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto *window = qobject_cast<translator::TranslatorDialog *>(viewer->_translator_window.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Translator — Book 7 — RU → UK");
    EXPECT_EQ(window->units[*window->current].page, 3);
    EXPECT_TRUE(window->original->source_text().contains("Чёрные 3 на D4."));

    window->translation->insert("end-1c", " Ще рядок");
    // Time moves only when the test advances it. The zero step runs what is due at once and the
    // second step passes the delay before saving, so the store must not be read earlier.
    clock.advance(0);
    clock.advance(500);
    const std::optional<JsonRecord> saved = window->store->get(*window->current);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->text("text").endsWith(" Ще рядок"));

    window->go_page(7);
    // Pages count from 1 in the translator and from 0 in the viewer, so page 7 is index 6.
    EXPECT_EQ(viewer->current_page_index, 6) << "the PDF follows the translation";
    window->go_page(3);
    window->resize(1320, 850);
    window->show();
    clock.advance(0);
    QCoreApplication::processEvents();
    window->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("translator_window.png"));

    entry->trigger();
    EXPECT_EQ(viewer->_translator_window.data(), window) << "raised, not built again";
    window->close();
    viewer->_on_close();
}
