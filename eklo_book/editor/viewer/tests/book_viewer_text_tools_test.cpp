// The main window's text tools, offscreen: "Replace Trash Symbols" over a folder, the thesaurus
// window kept once, the corrections window of the book's page.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/profiles/diagram_style_batch_dialog.h"
#include "eklo_book/editor/translator/translation_corrections_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/stand_in_window.h"
#include "eklo_book/editor/wud_text/specialized_text_cleaner_windows.h"
#include "eklo_book/editor/wud_text/text_cleaner.h"
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// The using-declarations lift the tool slots to public and inherit the constructors. Nothing is
// overridden, so the tests run the viewer's real code.
class TextToolsViewer : public BookViewer {
public:
    using BookViewer::_clean_text_1kyu_tool;
    using BookViewer::_clean_text_mav_life_death_tool;
    using BookViewer::_clean_text_meijin_tool;
    using BookViewer::_clean_text_tool;
    using BookViewer::_extract_text_from_pdf;
    using BookViewer::_open_six_language_thesaurus;
    using BookViewer::_open_translation_corrections;
    using BookViewer::_replace_text_in_current_book;
    using BookViewer::_replace_trash_symbols;
    using BookViewer::_six_language_thesaurus_window;
    using BookViewer::BookViewer;
};

// A viewer opened on book 7 of a small SQLite shelf, with a three-page PDF.
struct Fixture {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    // Initialised from dir, so it has to stay declared after it.
    QString pdf = dir.filePath("book.pdf");
    std::unique_ptr<TextToolsViewer> viewer;

    // Order matters: the shelf is committed and closed, then made the active profile, and only
    // then is the viewer built with book id 7, so the book can be found from the start.
    Fixture() {
        const QString shelf = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c, {});
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (7, 'T', 'book.pdf')");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
        fx::write_pdf(pdf, QList<QSizeF>(3, QSizeF(400, 600)));
        viewer = std::make_unique<TextToolsViewer>(nullptr, pdf, std::nullopt, 7,
                                                   dir.filePath("book_editor_config.json"));
    }
    // The name may hold a subfolder, but that has to exist already, since QFile creates no
    // folders. A failed assertion returns from this helper only, and the calling test goes on.
    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST(BookViewerTextTools, ReplaceTrashSymbolsAsksThenReportsTheFolder) {
    Fixture f;
    ASSERT_TRUE(f.viewer->opened());
    ScriptedDialogs boxes;

    // Answering no stops the tool after its first box, so no folder is asked for.
    boxes.expect(DialogCall::YesNo, "Replace Trash Symbols").answer_with(false);
    f.viewer->_replace_trash_symbols();
    EXPECT_TRUE(boxes.calls().back().message.endsWith("Start?"));

    // The folder exists but is still empty, which leads to the "No Files" warning rather than a
    // report.
    QDir(f.dir.path()).mkpath("sgf");
    const QString folder = f.dir.filePath("sgf");
    boxes.expect(DialogCall::YesNo, "Replace Trash Symbols").answer_with(true);
    boxes.expect(DialogCall::Directory, QString::fromUtf8("Выберите папку с SGF файлами")).answer_with(folder);
    boxes.expect(DialogCall::Warning, "No Files");
    f.viewer->_replace_trash_symbols();
    EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8("В папке %1 не найдено SGF файлов").arg(folder));

    f.write("sgf/a.sgf", "(;GM[1]LB[aa:#](;B[bb])(;W[cc]))");
    // The byte 0xFF never occurs in valid UTF-8, so this file contradicts its own CA[UTF-8] and
    // counts as the one error. The run still goes on to handle the good file.
    f.write("sgf/b.sgf", "(;CA[UTF-8]GM[1]C[\xff])");
    boxes.expect(DialogCall::YesNo, "Replace Trash Symbols").answer_with(true);
    boxes.expect(DialogCall::Directory).answer_with(folder);
    boxes.expect(DialogCall::Info, "Replace Trash Symbols");
    f.viewer->_replace_trash_symbols();
    // Results go to a subfolder of the chosen folder, so the sources are not overwritten.
    const QString out = QDir(folder).filePath("NoTrash_SGF");
    EXPECT_EQ(
        boxes.calls().back().message.toStdString(),
        QString::fromUtf8("Обработано файлов: 1\nОшибок: 1\n\nРезультаты сохранены в:\n%1").arg(out).toStdString());
    QFile written(QDir(out).filePath("a.sgf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The label "#" on aa has become a circle mark, CR[aa], and the first node of each variation
    // has gained N[Correct]. The moves themselves stay as they were.
    EXPECT_EQ(written.readAll(), "(;GM[1]CR[aa](;N[Correct]B[bb])(;N[Correct]W[cc]))");
}

TEST(BookViewerTextTools, TheThesaurusOpensOnceBesideTheSettings) {
    Fixture f;
    f.viewer->_open_six_language_thesaurus();
    auto *window = qobject_cast<thesaurus::SixLanguageThesaurusDialog *>(f.viewer->_six_language_thesaurus_window);
    ASSERT_NE(window, nullptr);
    // The thesaurus file lies in the folder that holds the editor's config.
    EXPECT_EQ(window->path, QDir(f.dir.path()).absoluteFilePath("book_six_language_thesaurus.json"));
    f.viewer->_open_six_language_thesaurus();
    EXPECT_EQ(f.viewer->_six_language_thesaurus_window, window) << "a second call raises the same window";
    // Deleting the window directly stands for the user closing it. The viewer's pointer has to
    // notice, or the next call would try to raise a dead object.
    delete window;
    f.viewer->_open_six_language_thesaurus();
    // Only non-null is checked: a new window may land at the address of the deleted one, so
    // comparing the two pointers would prove nothing.
    EXPECT_NE(f.viewer->_six_language_thesaurus_window, nullptr) << "a closed window counts as absent";
    delete f.viewer->_six_language_thesaurus_window.data();
}

TEST(BookViewerTextTools, TheCorrectionsOpenForTheBookAndPage) {
    Fixture f;
    f.viewer->_open_translation_corrections();
    // The search covers the viewer's children, so the dialog has to be parented to the viewer to
    // be found here. The second search below would show a duplicate as a size of 2.
    const auto windows = f.viewer->findChildren<translator::CorrectionsDialog *>();
    ASSERT_EQ(windows.size(), 1);
    f.viewer->_open_translation_corrections();
    EXPECT_EQ(f.viewer->findChildren<translator::CorrectionsDialog *>().size(), 1) << "the open one is raised";
    delete windows.first();
}

// The source is Chinese only if the book has cn texts and no ru ones. So cn with en gives cn, cn
// with ru gives ru, and a book with no texts falls back to ru. The target stays uk throughout.
TEST(BookViewerTextTools, TheCorrectionsOfABookWithOnlyChineseTextsAreChineseToUkrainian) {
    struct Case {
        const char *name;
        QStringList languages; // of the book's page texts
        QString source;
    };
    const Case cases[] = {
        {"no texts", {}, "ru"},
        {"Russian", {"ru", "uk"}, "ru"},
        {"Chinese", {"cn", "en"}, "cn"},
        {"Chinese beside Russian", {"cn", "ru"}, "ru"},
    };
    for (const Case &c : cases) {
        // Names the case in failure output, since the assertions below are the same for each one.
        SCOPED_TRACE(c.name);
        Fixture f;
        {
            // The viewer is already open when these rows are written, so the languages have to be
            // read when the corrections window opens, not when the book does. The commit has to
            // come first, because other connections don't see uncommitted rows.
            ConnectionPtr db = Connection::open_sqlite(f.home.path("shelf.sqlite"), {});
            // The page row goes in before the texts that refer to it by page_id 70.
            db->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (70, 7, 1)");
            for (const QString &language : c.languages)
                db->execute("INSERT INTO page_translations (page_id, language, content) VALUES (70, ?, 'x')",
                            {language});
            db->commit();
            db->close();
        }
        f.viewer->_open_translation_corrections();
        const auto windows = f.viewer->findChildren<translator::CorrectionsDialog *>();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows.first()->languages(), translator::LanguagePair(c.source, "uk"));
        delete windows.first();
    }
}

TEST(BookViewerTextTools, CleanTextOpensTheCleanerOverTheViewer) {
    Fixture f;
    f.viewer->_clean_text_tool();
    const auto windows = f.viewer->findChildren<editor::wud_text::TextCleanerWindow *>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->windowTitle(), "Clean Text Tool");
    EXPECT_TRUE(windows.first()->isVisible());
    EXPECT_TRUE(f.viewer->findChildren<StandInToolWindow *>().isEmpty());
    delete windows.first();
}

TEST(BookViewerTextTools, AutoDiagramStylesOpensTheBatchDialogOverTheStylePanel) {
    Fixture f;
    QWidget panel;
    generator::GeneratorViewer &v = f.viewer->generator_viewer();
    // The viewer supplies this hook to the generator side, so it is checked to be set before it is
    // called.
    ASSERT_TRUE(v.open_diagram_style_batch);
    // The parent is the widget passed in, not the viewer. Both searches below are needed to tell
    // the two apart.
    v.open_diagram_style_batch(&panel, v);
    const auto dialogs = panel.findChildren<editor::diagram_style_batch::BatchDialog *>();
    ASSERT_EQ(dialogs.size(), 1) << "the dialog is the panel's";
    EXPECT_TRUE(f.viewer->findChildren<editor::diagram_style_batch::BatchDialog *>().isEmpty());
    delete dialogs.first();
}

TEST(BookViewerTextTools, EachToolOpensItsWindow) {
    Fixture f;
    // The using-declarations name BookViewer's members, and C++ converts a pointer to a base
    // member implicitly to one of the derived class, so the table can hold them.
    struct Tool {
        void (TextToolsViewer::*open)();
        const char *title;
    };
    // The three book cleaners open their own windows over the editor.
    const Tool cleaners[] = {
        {&TextToolsViewer::_clean_text_1kyu_tool, "Clean Text - 1 kyu"},
        {&TextToolsViewer::_clean_text_meijin_tool, "Clean Text - Zuvuri"},
        {&TextToolsViewer::_clean_text_mav_life_death_tool, "Clean Text - Mav Life & Death"},
    };
    for (const auto &c : cleaners) {
        ((*f.viewer).*c.open)();
        const auto windows = f.viewer->findChildren<editor::text_cleaners::SpecializedCleanerDialog *>();
        ASSERT_EQ(windows.size(), 1) << c.title;
        EXPECT_EQ(windows.first()->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_TRUE(f.viewer->findChildren<StandInToolWindow *>().isEmpty()) << c.title;
        // The three cleaners share one class, so each window has to go before the next opens, or
        // the search would find two.
        delete windows.first();
    }

    // The built tools open their own windows: the replacement on the book, the extraction on its PDF.
    f.viewer->_replace_text_in_current_book();
    const auto replace = f.viewer->findChildren<ReplaceTextInBookDialog *>();
    ASSERT_EQ(replace.size(), 1);
    // The optional can be dereferenced because the fixture opens the viewer with book id 7.
    EXPECT_EQ(replace.first()->context.book_id, *f.viewer->book_id);
    delete replace.first();
    f.viewer->_extract_text_from_pdf();
    const auto extraction = f.viewer->findChildren<pdf_viewer::TextExtractionWindow *>();
    ASSERT_EQ(extraction.size(), 1);
    EXPECT_EQ(extraction.first()->pdf_path, f.viewer->pdf_path);
    delete extraction.first();

    // The same PDF opened without a book id. Replacing stored text needs a book, so the tool has
    // to refuse with a warning and open nothing.
    auto bookless = std::make_unique<TextToolsViewer>(nullptr, f.pdf, std::nullopt, std::nullopt,
                                                      f.dir.filePath("book_editor_config.json"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Replace Text in Book");
    bookless->_replace_text_in_current_book();
    EXPECT_EQ(boxes.calls().back().message, "Open a book before replacing its stored text.");
    EXPECT_TRUE(bookless->findChildren<StandInToolWindow *>().isEmpty());
}
