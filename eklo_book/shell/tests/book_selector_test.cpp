/*
 * Runs the book selector, its details dialog and the making of new books against a SQLite
 * bookshelf rebuilt for each test. The fixture points the settings path and the active database
 * profile at temporary folders, so free functions such as get_books_from_db reach the same four
 * rows without being handed a connection. Message and file dialogs are scripted: a test creates
 * ScriptedDialogs first and names the dialogs it expects before the step that raises them. Tests
 * act through widgets or re-exported methods, then check the selector as well as what reached the
 * shelf and the settings.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/book_selector.h"
#include "eklo_book/shell/new_book_host.h"
#include "eklo_book/shell/settings_window.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_recognition/testing/foreign_diagrams.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The using-declarations make these members callable from a test without finding the matching
// control. Nothing is overridden, so the behaviour tested is that of BookSelector itself.
class SelectorUnderTest : public BookSelector {
public:
    using BookSelector::_open_selected;
    using BookSelector::_show_details;
    using BookSelector::_sort_by;
    using BookSelector::BookSelector;
};

class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_config_ = book_editor_config_path();
        // The call yields a reference, so this assignment changes the path for the whole process.
        // TearDown has to put the old value back, or later tests in the same run would inherit a
        // path inside a deleted folder.
        book_editor_config_path() = dir_.filePath("book_editor_config.json");
        const QString shelf = home_.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        // The ids are inserted out of order on purpose of the list check: rows 2, 3, 9 match
        // neither insertion order (9, 2, 3) nor title order (3, 2, 9), which leaves ascending id
        // as the initial order.
        const QList<QVariantList> books = {
            {9, "tesuji.pdf", "secret"}, {10, "", ""}, {2, "/b/zeta.pdf", ""}, {3, "alpha.pdf", ""}};
        for (const QVariantList &b : books)
            c->execute("INSERT INTO books (book_id, primary_language, pdf_path, password) VALUES (?, 'en', ?, ?)", b);
        c->execute("INSERT INTO book_translations (book_id, language, title, author) VALUES "
                   "(9, 'en', 'Tesuji', 'Davies'), (10, 'en', 'European Go Journal 2021', ''), "
                   "(2, 'en', 'Life and Death', 'Cho'), (3, 'en', 'Joseki', 'Ishida')");
        // The rows must be committed before closing, since the code under test reads the shelf
        // through the profile written below and not through this connection.
        c->commit();
        c->close();
        QJsonObject profiles{{"t", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(shelf).to_dict())}};
        home_.write_config_file("db_profiles.json",
                                QJsonDocument(QJsonObject{{"active_profile", "t"}, {"profiles", profiles}}).toJson());
    }
    void TearDown() override { book_editor_config_path() = old_config_; }

    // Gives the row ids as text in display order; filtered or hidden books are absent, so one
    // comparison covers both filtering and sorting.
    QStringList rows(BookSelector &s) { return s.book_list->children(); }

    // Declared first, so it exists before the other members and outlives them, as well as the
    // windows created on the stack of a test body.
    eklo::toolkit::VirtualScheduler clock_;
    fx::TemporaryDataHome home_;
    QTemporaryDir dir_;
    QString old_config_;
};

} // namespace

TEST_F(SelectorTest, ListsFiltersSortsAndOpens) {
    ScriptedDialogs boxes;
    SelectorUnderTest selector(nullptr, 3);
    EXPECT_EQ(selector.windowTitle(), QStringLiteral("Select Go Book"));
    EXPECT_EQ(rows(selector), (QStringList{"2", "3", "9"})) << "the journal is hidden";
    EXPECT_EQ(selector.book_list->selection(), QStringList{"3"}) << "the initial book";
    EXPECT_EQ(selector.count_label->text(), QStringLiteral("3 of 4 books"));
    EXPECT_FALSE(selector.book_list->exists("10")) << "hidden";
    // The letters "egj" appear nowhere in "European Go Journal 2021", so this match needs the
    // initials of the title. The hide-journals box is still ticked here: a filter that names the
    // journal brings it back.
    selector.filter_entry->setText("egj 2021");
    EXPECT_EQ(rows(selector), QStringList{"10"});
    EXPECT_EQ(selector.book_list->value("10", "author"), QStringLiteral("Unknown"));
    selector.filter_entry->setText("");
    selector.hide_journal_check->setChecked(false);
    // The fallback of true makes a missing key fail the check, so unticking the box must really
    // have stored false.
    EXPECT_FALSE(BookEditorSettings().get("book_selector_hide_journal").toBool(true));
    selector._sort_by(BookSortColumn::Pdf);
    // Sorting goes by file name, not by full path: "/b/zeta.pdf" as a whole would come before
    // "alpha.pdf" because '/' precedes 'a', yet book 2 is expected last.
    EXPECT_EQ(rows(selector), (QStringList{"10", "3", "9", "2"}));
    // Sorting by the same column again reverses the direction, which moves zeta.pdf from last to
    // first.
    selector._sort_by(BookSortColumn::Pdf);
    EXPECT_EQ(rows(selector).first(), QStringLiteral("2"));
    selector.filter_entry->setText("nothing like it");
    EXPECT_EQ(selector.count_label->text(), QStringLiteral("0 of 4 books"));
    // With no row left there is nothing to open, so the call must leave selected_book empty and
    // the selector open for the steps that follow.
    selector._open_selected();
    EXPECT_FALSE(selector.selected_book);
    // The two words are matched separately and across columns: one comes from the author, the
    // other from the title, and their order does not matter.
    selector.filter_entry->setText("cho life");
    QTest::keyClick(selector.filter_entry, Qt::Key_Return);
    ASSERT_TRUE(selector.selected_book);
    EXPECT_EQ(selector.selected_book->book_id, 2);
    // The selector lives on the stack, so closing it marks it as destroyed but must not delete it;
    // that is also why selected_book can still be read.
    EXPECT_TRUE(selector.is_destroyed());
}

TEST_F(SelectorTest, DetailsMaskThePasswordAndAnUnreadableShelfShowsNoBooks) {
    ScriptedDialogs boxes;
    SelectorUnderTest selector(nullptr, 9);
    selector._show_details();
    // The dialog is found through the selector's children, so it has to be created with the
    // selector as its parent.
    const QList<BookDetailsDialog *> dialogs = selector.findChildren<BookDetailsDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("Book Details: Tesuji"));
    const QString text = book_details_text(*get_book_details(9));
    EXPECT_TRUE(text.contains("Password: ••••••"));
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_TRUE(text.contains("ISBN: —"));
    EXPECT_TRUE(text.contains("Preface:\n—"));
    EXPECT_TRUE(book_details_text(*get_book_details(2)).contains("Password: —"));

    // Filtering out book 9 also removes the selection it had, so asking for details now leads to
    // the request to choose a book.
    selector.filter_entry->setText("nothing like it");
    boxes.expect(DialogCall::Info, "Details");
    selector._show_details();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Please choose a book first."));

    home_.write_config_file(
        "db_profiles.json",
        R"({"active_profile": "t", "profiles": {"t": {"db_type": "sqlite", "sqlite_path": "/nowhere.sqlite"}}})");
    // The profile file is read anew here. The filter still matches nothing, so the empty count
    // label, rather than "0 of 4 books", is what tells an unreadable shelf from a filter without
    // hits. The message sits in a row with the id "none", which opening must not take for a book.
    selector.load_books();
    EXPECT_EQ(selector.book_list->value("none", "name"), QStringLiteral("No books found"));
    EXPECT_TRUE(selector.count_label->text().isEmpty());
    selector._open_selected();
    EXPECT_FALSE(selector.selected_book);
}

TEST_F(SelectorTest, ANewBookFromAPdfIsMadeInTheBookshelfAndChosen) {
    QString why;
    // Produces a real PDF through LibreOffice; when that fails the result is empty and the reason
    // is left in why, which the assertion prints.
    const std::optional<QByteArray> pdf = eklo::recognition::test_pages::typeset_with_libreoffice(
        QStringLiteral("<html><body><h1>Shape up</h1><p>White to live.</p></body></html>"), {}, &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    QFile file(home_.path("Shape up.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*pdf);
    file.close();

    // A value other than 0 is stored first, so the page check at the end fails if the new book
    // takes over this page.
    BookEditorSettings().set("last_page_index", 7); // the page last shown in another book
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::OpenFile, "Select the book's PDF").answer_with(file.fileName());
    SelectorUnderTest selector(nullptr, 3);
    QPushButton *new_book = nullptr;
    // The button is found by its label, so changing that text in the selector breaks this search.
    for (QPushButton *b : selector.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("New Book from PDF...")) new_book = b;
    ASSERT_TRUE(new_book);
    new_book->click();
    // One step: no viewer stands between the chosen file and the book.
    EXPECT_FALSE(selector.findChild<pdf_viewer::PDFViewerWindow *>());

    EXPECT_TRUE(selector.is_destroyed()) << "the new book is the choice";
    ASSERT_TRUE(selector.selected_book);
    EXPECT_EQ(selector.selected_book->name, QStringLiteral("Shape up"));
    EXPECT_EQ(selector.selected_book->pdf_path, QFileInfo(file).absoluteFilePath());
    const std::optional<BookEntry> stored = _get_book_tuple_by_id(selector.selected_book->book_id);
    ASSERT_TRUE(stored) << "in the bookshelf's list";
    // Compares the whole entry, so the selector cannot hand its caller values that differ from the
    // row read back by id.
    EXPECT_EQ(*stored, *selector.selected_book);
    EXPECT_EQ(BookEditorSettings().get("last_book_id").toInt(), selector.selected_book->book_id);
    // The page is kept under a key for each book; for id 11 it would be "book_11_page_index".
    EXPECT_EQ(BookEditorSettings().get(QStringLiteral("book_%1_page_index").arg(selector.selected_book->book_id)),
              QJsonValue(0))
        << "the new book opens at its first page";
    EXPECT_EQ(get_books_from_db().size(), 5);
}

// "Create Eklo Book..." on a fresh data folder: the book goes to the suite's default bookshelf,
// which becomes the active profile, or to a bookshelf file the user picks; an active profile the
// profile file lacks is named; with no bookshelf at all nothing is made and the caller hears so.
TEST_F(SelectorTest, ABookMadeOnAFreshDataFolderGoesToTheDefaultBookshelf) {
    // Removes the profile that SetUp wrote but leaves shelf.sqlite in place, which the calls below
    // pass as the default bookshelf.
    QFile::remove(profiles_file_path());
    ASSERT_FALSE(database_set_up());
    QFile pdf(home_.path("Corner.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    const QString sample = home_.path("shelf.sqlite");
    ScriptedDialogs boxes;
    std::optional<BookEntry> made;
    // Records the book handed to the caller. made is reset before each call expected to fail, so
    // an earlier success cannot hide a wrong callback.
    const auto taken = [&made](const BookEntry &b) { made = b; };

    // The default bookshelf exists: no question, the book is its fifth.
    EXPECT_TRUE(book_creation_host(nullptr, taken, sample)(pdf.fileName(), std::nullopt));
    ASSERT_TRUE(made);
    // The host has to write and activate a profile for the default shelf; without one,
    // get_books_from_db below would have no shelf to read.
    EXPECT_EQ(get_active_config().sqlite_path, QFileInfo(sample).absoluteFilePath());
    EXPECT_EQ(get_books_from_db().size(), 5);
    EXPECT_TRUE(boxes.calls().empty());

    // An active profile that is not there is named.
    home_.write_config_file("db_profiles.json", R"({"active_profile": "gone", "profiles": {}})");
    made.reset();
    boxes.expect(DialogCall::Error, "Create Eklo Book");
    EXPECT_FALSE(book_creation_host(nullptr, taken, sample)(pdf.fileName(), std::nullopt));
    EXPECT_FALSE(made);
    EXPECT_TRUE(boxes.calls().back().message.startsWith(
        QStringLiteral("The active database profile \"gone\" is missing from ") + profiles_file_path()))
        << boxes.calls().back().message.toStdString();

    // No profile and no default bookshelf: the user picks one, or none.
    QFile::remove(profiles_file_path());
    boxes.expect(DialogCall::OpenFile, "Select the bookshelf for the new book").answer_with(sample);
    EXPECT_TRUE(book_creation_host(nullptr, taken, home_.path("none.sqlite"))(pdf.fileName(), std::nullopt));
    ASSERT_TRUE(made);
    // The same PDF is added to the same shelf again and still counts as a new book: five after the
    // first call, none from the failed one, now six.
    EXPECT_EQ(get_books_from_db().size(), 6);
    // The successful pick set up a profile again, so it must be removed to get back to the state
    // without one.
    QFile::remove(profiles_file_path());
    made.reset();
    // An empty file name is what a cancelled Qt file dialog gives back.
    boxes.expect(DialogCall::OpenFile, "Select the bookshelf for the new book").answer_with(QString());
    boxes.expect(DialogCall::Error, "Create Eklo Book");
    EXPECT_FALSE(book_creation_host(nullptr, taken)(pdf.fileName(), std::nullopt));
    EXPECT_FALSE(made);
    EXPECT_TRUE(boxes.calls().back().message.startsWith("No database profile is set up in "))
        << boxes.calls().back().message.toStdString();
}

// Every window of the book editor's entry, opened as the launcher and the selector open it on a
// small bookshelf, shown offscreen and closed (see "Window smoke tests" in the toolkit's README).
TEST_F(SelectorTest, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    ScriptedDialogs boxes;
    BookEditorSettings settings(dir_.filePath("config.json"));
    // This selector serves as the parent of the details dialog and is not shown itself, so it is
    // deleted by hand after the run. QPointer becomes null if it has already gone, which prevents
    // a second delete.
    QPointer<SelectorUnderTest> selector;
    eklo::toolkit::WindowOpeners openers;
    openers.add("BookSelector", [] { (new BookSelector(nullptr, 3))->show(); });
    openers.add("BookDetailsDialog", [&] {
        selector = new SelectorUnderTest(nullptr, 9);
        selector->_show_details();
    });
    openers.add("BookEditorSettingsWindow",
                [&] { (new BookEditorSettingsWindow(nullptr, &settings, std::optional<qint64>(9)))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    if (selector) delete selector.data();
    // Compares the window classes found in the folder above this one with the names added to
    // openers, so a new window class there needs its own opener.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
