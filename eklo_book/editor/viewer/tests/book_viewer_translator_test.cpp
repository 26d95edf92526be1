/*
 * Drives the translator from the editor's File menu, and from its start-up tick, over real shelf
 * databases. Each test fills and closes a shelf, activates it as the profile and only then builds
 * a viewer on a generated PDF. The full path from page to saved translation is one shared routine,
 * run on SQLite and, if a test server is there, on PostgreSQL; a SavedBook hides the difference
 * when results are read back. Time is virtual and moves only through clock.advance(), and message
 * boxes are answered by a scripted set that has to be installed and removed around their use.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/translator/book31_translator_dialog.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

class TranslatingViewer : public BookViewer {
public:
    using BookViewer::_goto_page;
    using BookViewer::_on_close;
    using BookViewer::_translator_window;
    using BookViewer::BookViewer;
};

// Reads results back from the shelf on its own connection, so what it finds has really been
// committed and is not just held by the window.
struct SavedBook {
    std::function<ConnectionPtr()> connect;
    QString schema; // with its dot, or empty on SQLite
    // The %1 in the query takes the schema prefix and the ? takes the id, so "FROM
    // %1page_translations" reads from the schema on PostgreSQL and from the bare table on SQLite.
    // A missing row and a NULL value both come back as nullopt.
    std::optional<QString> one(const QString &sql, const QVariant &id) const {
        ConnectionPtr c = connect();
        const auto row = c->execute(sql.arg(schema), {id}).fetchone();
        c->close();
        if (!row || (*row)[0].isNull()) return std::nullopt;
        return (*row)[0].toString();
    }
};

// Page 5: a chapter that opens with its heading and carries each kind of reference.
const QString RICH_PAGE = QStringLiteral("## Глава 2\n\nЧёрные 5 ходят в D4, белые ❶ отвечают @GOMARK:TRIANGLE@.\n"
                                         "**Важно:** смотри pg3 и @DIAGRAM5: вариант 2@");

// Needs book 7 on the shelf already. Table names carry no prefix here, so on PostgreSQL the
// connection itself has to resolve them to the test schema. The contents entry repeats the page's
// heading, "Глава 2", and points to page 5, which lets a save offer to update both together.
void add_rich_page(const ConnectionPtr &c) {
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (705, 7, 5)", {});
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (705, 'ru', ?)", {RICH_PAGE});
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (715, 7, 5, 1)", {});
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (715, 'ru', 'Глава 2')", {});
    c->commit();
}

// Looks only at the direct entries of the File menu, not into submenus, and compares the full
// text, ellipsis included. Returns null if nothing matches.
QAction *file_entry(QMainWindow &window, const QString &text) {
    for (QAction *menu : window.menuBar()->actions())
        if (menu->text() == "File")
            for (QAction *action : menu->menu()->actions())
                if (action->text() == text) return action;
    return nullptr;
}

// From the editor over a shelf with Russian pages: the translator opens from the Tools menu on the
// PDF's page, follows the PDF, translates the page through a loopback provider and saves it with
// its contents title into the book; the activity log names events, never book text.
void translate_and_save_from_the_editor(const SavedBook &book, const fx::TranslationShelf &shelf,
                                        const QString &screenshot) {
    // Declared first, so it is destroyed last and outlives the viewer that schedules work on it.
    eklo::toolkit::VirtualScheduler clock;
    fx::ServiceFake fake;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("book.pdf");
    // Seven pages, because the test later sends the PDF to page 7.
    fx::write_pdf(pdf, QList<QSizeF>(7, QSizeF(400, 600)));
    auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 7,
                                                      dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    viewer->_goto_page(5);
    QAction *entry = file_entry(*viewer, "Translator (RU → UK)...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto *window = qobject_cast<translator::TranslatorDialog *>(viewer->_translator_window.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Translator — Book 7 — RU → UK");
    EXPECT_EQ(window->units[*window->current].page, 5);
    // The translator has opened on the page the PDF was showing, with the stored Russian text
    // unchanged.
    EXPECT_EQ(window->original->source_text(), RICH_PAGE);

    window->go_page(7);
    // Pages count from 1 in the translator and current_page_index from 0, so page 7 is index 6.
    EXPECT_EQ(viewer->current_page_index, 6) << "the PDF follows the translation";
    window->go_page(5);
    EXPECT_EQ(viewer->current_page_index, 4);

    // Key, certificate and model have to be in place before the click starts the run. The fake
    // server's own CA file lets the client accept its certificate on the loopback connection.
    window->keys.insert("gemini", fx::RUN_KEY);
    window->client_hooks.ca_bundle = fake.server.ca_file();
    window->options.set("gemini_model", "gemini-test");
    window->engine->setCurrentText("Gemini API");
    window->translate_button->click();
    // Waiting covers the run itself, but virtual time stands still meanwhile. The advance lets the
    // window's scheduled work take in the result, after which busy has to be off.
    window->wait_for_run();
    clock.advance(150);
    EXPECT_FALSE(window->busy);
    // The page has one blank line, which splits it into the heading and the two-line paragraph.
    // The line break inside the paragraph starts no new block.
    EXPECT_EQ(fake.translations, 2) << "one request per paragraph block";
    const QString translated = window->translation->source_text();
    // The fake puts "Переклад: " before what it is given. The prefix lands after "## " and after
    // "@DIAGRAM5: ", which shows that the markers were kept out of the translated text and put
    // back around it.
    EXPECT_TRUE(translated.startsWith("## Переклад: Глава 2\n\nПереклад: Чёрные 5 ")) << translated.toStdString();
    EXPECT_TRUE(translated.endsWith("@DIAGRAM5: Переклад: вариант 2@")) << translated.toStdString();
    // Checks the translation against its source, and an empty list means no complaint.
    EXPECT_TRUE(translator::validate(RICH_PAGE, translated).isEmpty());

    window->resize(1320, 850);
    window->show();
    // Runs the work due now, then lets Qt lay out and paint, so the grab shows a finished window.
    clock.advance(0);
    QCoreApplication::processEvents();
    if (!screenshot.isEmpty()) window->grab().save(screenshot);

    eklo::toolkit::testing::ScriptedDialogs dialogs;
    // The installed pointer refers to a local object, so it has to be cleared again before this
    // function returns.
    eklo::toolkit::install_dialogs(&dialogs);
    // Yes saves the page and its contents title in one go, hence the "2 texts" in the status line
    // below.
    dialogs.expect(eklo::toolkit::testing::DialogCall::YesNoCancel, "Update heading and TOC together?")
        .answer_with(true);
    window->save_button->click();
    eklo::toolkit::install_dialogs(nullptr);
    EXPECT_EQ(dialogs.remaining(), 0);
    EXPECT_EQ(window->status->text(), "Page 5, TOC and linked contents translations saved together (2 texts).");
    EXPECT_EQ(book.one("SELECT content FROM %1page_translations WHERE page_id = ? AND language = 'uk'", 705),
              std::optional<QString>(translated));
    EXPECT_EQ(book.one("SELECT name FROM %1content_translations WHERE content_id = ? AND language = 'uk'", 715),
              std::optional<QString>("Переклад: Глава 2"));
    // A translation that was on the shelf beforehand has to survive, so the save must touch the
    // current page only.
    EXPECT_EQ(
        book.one("SELECT content FROM %1page_translations WHERE page_id = ? AND language = 'uk'", shelf.chapter_page),
        std::optional<QString>("## Розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@"))
        << "other pages stay as they were";
    // The draft store and the tree are checked separately, because the saved state has to reach
    // both.
    EXPECT_EQ(window->store->get(*window->current)->text("status"), "Accepted");
    EXPECT_EQ(window->tree->currentItem()->text(2), "Accepted");
    if (!screenshot.isEmpty()) window->grab().save(QString(screenshot).replace(".png", "_saved.png"));

    QFile log(window->journal->path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains("\"page_saved\""));
    // The words come from the heading, the body, the bold lead, the diagram caption and the
    // translated prefix, so a leak from any of these parts would show.
    for (const QString &text : QStringList{"Глава", "Чёрные", "вариант", "Переклад", "Важно"})
        EXPECT_FALSE(lines.contains(text)) << "book text in the activity log: " << text.toStdString();

    entry->trigger();
    EXPECT_EQ(viewer->_translator_window.data(), window) << "raised, not built again";
    // Both are closed while the scheduler, the fake server and the folder still exist.
    window->close();
    viewer->_on_close();
}

} // namespace

TEST(BookViewerTranslator, TranslatesAPageFromTheEditorAndSavesItIntoTheBook) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = dir.filePath("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    const fx::TranslationShelf shelf = fx::fill_translation_shelf(c, QString(), 7);
    add_rich_page(c);
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    // The lambda captures shelf_path by reference, which is fine because the call ends before the
    // path goes out of scope. Each query opens the file again.
    translate_and_save_from_the_editor({[&] { return Connection::open_sqlite(shelf_path, {}); }, QString()}, shelf,
                                       QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("translator_window.png"));
}

TEST(BookViewerTranslator, TranslatesAPageFromTheEditorAndSavesItIntoTheBookOnPostgresql) {
    fx::PgTestSchema schema;
    // Without a server the test is skipped, not failed, so the suite also runs on machines that
    // have none.
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    const fx::TranslationShelf shelf = fx::fill_translation_shelf(c, schema.schema(), 7);
    add_rich_page(c);
    c->close();
    fx::activate_profile(home, schema.config());
    // The prefix carries its dot, ready to go in front of a table name. The empty screenshot path
    // turns both grabs off.
    translate_and_save_from_the_editor({[&] { return schema.connect(); }, schema.schema() + "."}, shelf, QString());
}

TEST(BookViewerTranslator, ABookWithoutTextsSaysSoAndKeepsNoWindow) {
    eklo::toolkit::VirtualScheduler clock;
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = dir.filePath("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    // Book 8 gets a row in books but no pages or texts, while book 7 on the same shelf has them.
    // The check therefore has to look at the open book, not at the whole shelf.
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (8, 'Порожня', 'e.pdf')", {});
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(2, QSizeF(400, 600)));
    auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 8,
                                                      dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    eklo::toolkit::testing::ScriptedDialogs dialogs;
    eklo::toolkit::install_dialogs(&dialogs);
    dialogs.expect(eklo::toolkit::testing::DialogCall::Error, "Translator");
    file_entry(*viewer, "Translator (RU → UK)...")->trigger();
    eklo::toolkit::install_dialogs(nullptr);
    EXPECT_EQ(dialogs.calls().back().message, "This book has no saved Russian or Ukrainian text.");
    // The failed attempt must leave no half-built window behind, or a later call would raise it.
    EXPECT_EQ(viewer->_translator_window.data(), nullptr);
    EXPECT_EQ(dialogs.remaining(), 0);
    viewer->_on_close();
}

TEST(BookViewerTranslator, TheBookTheSettingNamesGetsTheScannedBooksWindowOnceItsFolderIsSet) {
    eklo::toolkit::VirtualScheduler clock;
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = dir.filePath("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (8, 'Скан', 'e.pdf')", {});
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(2, QSizeF(400, 600)));
    auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 8,
                                                      dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    // The id is stored as a string and still has to match the numeric book id 8. Both settings are
    // written after the viewer is built, so they have to be read when the menu entry is triggered.
    viewer->settings_manager->set("book31_book_id", QJsonValue("8"));
    // The scans folder is never created; the window opens on the path alone.
    viewer->settings_manager->set("book31_source", QJsonValue(dir.filePath("scans")));
    eklo::toolkit::testing::ScriptedDialogs dialogs;
    eklo::toolkit::install_dialogs(&dialogs);
    file_entry(*viewer, "Translator (RU → UK)...")->trigger();
    eklo::toolkit::install_dialogs(nullptr);
    EXPECT_TRUE(dialogs.calls().empty()) << "the scanned book needs no saved texts";
    auto *window = dynamic_cast<translator::Book31TranslatorDialog *>(viewer->_translator_window.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->source, dir.filePath("scans"));
    // The window counts pages from 1, so it opens on the PDF's page with the zero-based index
    // raised by one.
    EXPECT_EQ(window->page, viewer->current_page_index + 1);
    file_entry(*viewer, "Translator (RU → UK)...")->trigger();
    EXPECT_EQ(viewer->_translator_window.data(), window) << "the open window is raised";
    viewer->_on_close();
}

namespace {

// The journal holds one JSON record per line. Event names come back in file order, blank pieces
// such as the one after the last newline are skipped, and a file that can't be opened gives an
// empty list.
QStringList journal_events(const QString &path) {
    QStringList out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << JsonRecord::from_json(QString::fromUtf8(line)).text("event");
    return out;
}

// The draft store and journal the editor's start-up tick opens for a book.
std::unique_ptr<translator::GeminiJournal> book_journal(const QTemporaryDir &dir, qint64 book) {
    // Call it only once the profile is active, because the book's identity is looked up there and
    // dereferenced at once. The path starts from the same config file the viewer gets, which is
    // why both reach the same drafts.
    auto store = std::make_shared<translator::DraftStore>(
        translator::translation_sessions_dir(dir.filePath("book_editor_config.json")) + "/drafts.sqlite3",
        *translator::active_book_identity(book));
    return std::make_unique<translator::GeminiJournal>(store);
}

} // namespace

TEST(BookViewerTranslator, TheStartUpTickResumesAnEnabledAutomaticRunAndKeepsItsFailuresSilent) {
    eklo::toolkit::VirtualScheduler clock;
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = dir.filePath("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (8, 'Порожня', 'e.pdf')", {});
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(3, QSizeF(400, 600)));
    // Resuming is on but both tasks are off, so the tick has a reason to open the translator while
    // the run finds no work and sends no request.
    JsonRecord options;
    options.set("gemini_auto_resume", true);
    options.set("auto_translate", false);
    options.set("auto_edit", false);
    // Written before either viewer exists, so the first tick finds the options. Each temporary
    // journal is released at the end of its turn.
    for (const qint64 book : {7, 8}) book_journal(dir, book)->store->put("@options", options);

    eklo::toolkit::testing::ScriptedDialogs dialogs; // any box shown fails the test
    eklo::toolkit::install_dialogs(&dialogs);
    {
        auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 7,
                                                          dir.filePath("book_editor_config.json"));
        ASSERT_TRUE(viewer->opened());
        // The first tick is due at 800 ms: nothing may happen at 799, and the one remaining
        // millisecond sets it off.
        clock.advance(799);
        EXPECT_EQ(viewer->_translator_window.data(), nullptr);
        clock.advance(1);
        auto *window = qobject_cast<translator::TranslatorDialog *>(viewer->_translator_window.data());
        ASSERT_NE(window, nullptr) << "the tick opens the book's translator";
        window->wait_for_run();
        clock.advance(150);
        EXPECT_FALSE(window->busy);
        // the automatic run went through its scope: both tasks are off, so it had nothing to do
        EXPECT_EQ(journal_events(window->journal->path), QStringList{"nothing_to_process"});
        EXPECT_EQ(window->status->text(),
                  "No pending tasks in the selected scope. Existing drafts and editor proposals were kept.");
        window->close();
        viewer->_on_close();
    }
    {
        // a book the translator cannot list: the tick pauses automatic runs and says nothing
        auto viewer = std::make_unique<TranslatingViewer>(nullptr, pdf, std::nullopt, 8,
                                                          dir.filePath("book_editor_config.json"));
        ASSERT_TRUE(viewer->opened());
        // The same tick for book 8, which has no texts. From the menu this book brings up an error
        // box, but here it must not.
        clock.advance(800);
        EXPECT_EQ(viewer->_translator_window.data(), nullptr);
        // A journal of the test's own reads the state back, so the pause has to be stored on disk
        // and not just held by the viewer.
        const auto journal = book_journal(dir, 8);
        EXPECT_TRUE(journal->state().value("paused").toBool());
        EXPECT_TRUE(journal_events(journal->path).contains("startup_error"));
        clock.advance(30000); // still ticking: paused now, so nothing is due
        // The count stays at 1, which shows that the pause stops the failure from being tried and
        // logged again on later ticks.
        EXPECT_EQ(journal_events(journal->path).count("startup_error"), 1);
        viewer->_on_close();
    }
    eklo::toolkit::install_dialogs(nullptr);
    // Covers both halves, because the scripted set stayed installed from before the first viewer
    // was built.
    EXPECT_TRUE(dialogs.calls().empty());
}
