/*
 * Runs the contents window and its dialogs on SQLite, with message boxes answered by a script.
 * Five tests fill a shelf and pass it to the shared checks, which hold the assertions and also
 * have branches for PostgreSQL. Two more write their own database state for cases the filled shelf
 * cannot show: older tables, no entries at all, and a load that fails. The last two drive the
 * dialogs without a database, by setting their fields and triggering their commands.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/contents/contents_entry_dialog.h"
#include "eklo_book/editor/contents/contents_import_dialogs.h"
#include "eklo_book/editor/contents/tests/contents_window_checks.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include <QPlainTextEdit>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::editor::BookContentsWindow;
using eklo::book::editor::ContentsEntryDialog;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

TEST(BookContentsWindow, TreeByLevelsWithTitlesDiagramMarksAndUnnamedEntries) {
    fx::SqliteTestShelf sqlite;
    fx::check_contents_tree(fx::fill_contents_shelf(sqlite.shelf));
}

TEST(BookContentsWindow, LevelBarRefusesRowsChangedSinceLoadingAndChangesNone) {
    fx::SqliteTestShelf sqlite;
    fx::check_level_bar_refuses_changed_rows(fx::fill_contents_shelf(sqlite.shelf));
}

TEST(BookContentsWindow, AddEditDeleteEachInOneTransaction) {
    fx::SqliteTestShelf sqlite;
    // This check drops a table near its end, so the shelf is of no use afterwards; that is why a
    // test fills its own and shares it with no other.
    fx::check_entry_commands(fx::fill_contents_shelf(sqlite.shelf));
}

TEST(BookContentsWindow, GoDiagramClickAndCloseFocus) {
    fx::SqliteTestShelf sqlite;
    fx::check_navigation(fx::fill_contents_shelf(sqlite.shelf));
}

TEST(BookContentsWindow, OlderPartsAndChaptersWhenTheBookHasNoEntries) {
    fx::SqliteTestShelf sqlite;
    ConnectionPtr c = sqlite.shelf.connect();
    // fill_contents_shelf() is not used here because it writes book_contents rows, and the older
    // tables are shown for a book that has none.
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name, primary_language) VALUES (5, 'b', 'en')");
    c->execute("CREATE TABLE Book_Parts (Part_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Part_Name TEXT, Start_Page "
               "INTEGER)");
    c->execute("CREATE TABLE Book_Chapters (Chapter_ID INTEGER PRIMARY KEY, Part_ID INTEGER, Chapter_Name TEXT, "
               "Start_Page INTEGER)");
    // Part 3 belongs to book 6 and must not appear. The expected order of the others follows the
    // page (none, 3, 40), which neither the insertion order nor the ids 1, 2, 4 would give.
    c->execute("INSERT INTO Book_Parts VALUES (2, 5, 'Middle game', 40), (1, 5, 'Opening', 3), (3, 6, 'Other', 1), "
               "(4, 5, 'Notes', NULL)");
    c->execute("INSERT INTO Book_Chapters VALUES (11, 1, 'Corners', 9), (10, 1, 'Sides', 4), (12, 2, 'Fights', 41)");
    // The window reads through a connection of its own, which sees these rows only once they are
    // committed.
    c->commit();
    c->close();
    fx::RecordingViewer viewer;
    BookContentsWindow window(&viewer.window, viewer.hooks(sqlite.shelf), 5);
    EXPECT_EQ(window.status(), "Contents loaded");
    EXPECT_EQ(window.windowTitle(), "Table of Contents") << "a book row without a title";
    QStringList shown;
    for (const QString &part : window.tree->children()) {
        shown << window.tree->text(part) + " " + window.tree->value(part, "page");
        for (const QString &chapter : window.tree->children(part))
            shown << "  " + window.tree->text(chapter) + " " + window.tree->value(chapter, "page");
    }
    // A part without a page has an empty page value, hence the trailing space after "Notes", and
    // it comes first because SQLite sorts NULL before numbers.
    EXPECT_EQ(shown, QStringList({"Part: Notes ", "Part: Opening 3", "  Chapter: Sides 4", "  Chapter: Corners 9",
                                  "Part: Middle game 40", "  Chapter: Fights 41"}));
    // Index 1, because the part without a page takes index 0.
    const QString opening = window.tree->children()[1];
    EXPECT_TRUE(window.tree->is_open(opening));
    // Their pages can be visited; their levels cannot be set.
    window.tree->selection_set({opening});
    window.go_to_selected();
    EXPECT_EQ(viewer.calls, QStringList({"goto 3", "text 3"}));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "TOC levels");
    window.level_bar.apply->click();
    // ASSERT stops the test here if no box was shown; the next line would otherwise read past the
    // end of an empty list.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Select entries with a contents ID.");
}

TEST(BookContentsWindow, NoEntriesNoOlderFormAndAFailedLoad) {
    fx::SqliteTestShelf sqlite;
    ConnectionPtr c = sqlite.shelf.connect();
    create_bookshelf_schema(c, {});
    c->close();
    fx::RecordingViewer viewer;
    {
        // The shelf has no books row either, so the window is also opened for a book ID that
        // matches nothing.
        BookContentsWindow window(&viewer.window, viewer.hooks(sqlite.shelf), 5);
        EXPECT_EQ(window.status(), "No table of contents found");
        ASSERT_EQ(window.tree->children().size(), 1);
        EXPECT_EQ(window.tree->text(window.tree->children()[0]), "No contents available");
    }
    eklo::book::editor::ContentsViewerHooks hooks = viewer.hooks(sqlite.shelf);
    hooks.open_connection = [&]() -> BooksConnection {
        // The connection opens normally and then loses a table, so the error arises in the load
        // and not in connecting.
        ConnectionPtr broken = sqlite.shelf.connect();
        broken->execute("DROP TABLE content_translations");
        broken->commit();
        return {broken, nullptr, sqlite.shelf.config};
    };
    BookContentsWindow window(&viewer.window, hooks, 5);
    EXPECT_TRUE(window.status().startsWith("Error: ")) << window.status().toStdString();
    // A failed load leaves the tree empty; the placeholder row appears only after a load that
    // worked and found nothing.
    EXPECT_TRUE(window.tree->children().isEmpty());
}

TEST(BookContentsWindow, BulkImportPreviewsAndInsertsWhatIsMissing) {
    fx::SqliteTestShelf sqlite;
    fx::check_bulk_import(fx::fill_contents_shelf(sqlite.shelf));
}

TEST(ContentsEntryDialog, ChecksTitleAndPageAndHoldsTheLevel) {
    // Each row holds the typed texts, the level handed to the dialog and the expected outcome. The
    // stored values are compared only where warning is nullptr, so the {} and 0 of the refused
    // rows carry no meaning.
    const struct {
        const char *title, *page;
        int level;
        const char *warning; // nullptr: accepted
        std::optional<int> stored_page;
        int stored_level;
    } cases[] = {
        {"", "3", 1, "Title is required.", {}, 0},
        {"  ", "3", 1, "Title is required.", {}, 0},
        {"Openings", "x3", 1, "Page must be a number.", {}, 0},
        {"Openings", "3.5", 1, "Page must be a number.", {}, 0},
        {"Openings", "", 2, nullptr, std::nullopt, 2},
        {"Openings", " 12 ", 6, nullptr, 12, 5}, // a level 6 from the level bar is shown, then held to 5
    };
    for (const auto &c : cases) {
        ScriptedDialogs boxes;
        auto *dialog = new ContentsEntryDialog(nullptr, "Edit TOC Item", {"old", 1, c.level});
        EXPECT_EQ(dialog->level_spin->value(), c.level);
        dialog->title_entry->setText(QString::fromUtf8(c.title));
        dialog->page_entry->setText(QString::fromUtf8(c.page));
        // The box has to be announced before the click, because the click itself brings it up.
        if (c.warning) boxes.expect(DialogCall::Warning, "Edit TOC Item");
        dialog->ok_button->click();
        if (c.warning) {
            ASSERT_EQ(boxes.calls().size(), 1u) << c.title << "|" << c.page;
            EXPECT_EQ(boxes.calls()[0].message, c.warning);
            EXPECT_FALSE(dialog->is_destroyed()) << "the dialog stays open";
            EXPECT_FALSE(dialog->result());
            delete dialog;
            continue;
        }
        ASSERT_TRUE(dialog->result()) << c.title << "|" << c.page;
        EXPECT_EQ(dialog->result()->page, c.stored_page);
        EXPECT_EQ(dialog->result()->level, c.stored_level);
        // is_destroyed() is already true while the object can still be read, so the test takes the
        // result first and then deletes the dialog itself.
        EXPECT_TRUE(dialog->is_destroyed());
        delete dialog;
    }
}

} // namespace
TEST(ContentsImportDialogs, PasteChecksTheTextAndPreviewAnswersApplyAll) {
    QWidget parent;
    ScriptedDialogs boxes;
    // Lets message boxes come up without an expect() for each; they are still recorded in calls().
    boxes.allow_messages();
    auto *paste = new eklo::book::editor::PasteContentsDialog(&parent);
    paste->show();
    paste->parse_button->click(); // blank text: the dialog stays
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Please paste TOC text first.");
    EXPECT_FALSE(paste->result());
    paste->text->setPlainText("Title .... 4");
    paste->parse();
    // The text comes back exactly as it was entered; the dialog's result holds no parsed entries.
    EXPECT_EQ(paste->result(), "Title .... 4");

    for (const bool apply : {true, false}) {
        // On the heap: closing deletes the window later.
        auto *preview = new eklo::book::editor::ContentsPreviewDialog(
            &parent, "Import Text TOC", {{5, 1, "ru", "Глава 1"}, {9, 2, "ru", "Задачи"}});
        EXPECT_EQ(preview->list->children().size(), 2);
        EXPECT_EQ(preview->list->topLevelItem(1)->text(2), "Задачи");
        (apply ? preview->apply_button : preview->cancel_button)->click();
        // Either button ends the preview, and only the result tells them apart: true after
        // apply_button, false after cancel_button.
        EXPECT_EQ(preview->result(), apply);
    }
}
