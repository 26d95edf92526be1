#include "eklo_reader/ui/main_window.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_reader/ui/layout/stored_paragraph_styles.h"

#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/data/library_sync.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"
#include "eklo_reader/ui/tests/test_bookshelf.h"

#include "eklo_core/toolkit/tree_table.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

const QString BOX = QStringLiteral("\U0001F532");
const QString PAGE = QStringLiteral("\U0001F4C4");

// Answers the next book selection dialog: types the search text and presses OK, or cancels.
// offered: set to the number of books the dialog listed before the search.
// note: set to the dialog's note above the list (empty without one).
void answer_book_dialog(const QString &search, bool ok = true, int *offered = nullptr, QString *note = nullptr) {
    QTimer::singleShot(0, [search, ok, offered, note] {
        auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no book selection dialog is open";
        if (offered) *offered = int(dialog->book_list()->children().size());
        if (note) *note = dialog->note_label() ? dialog->note_label()->text() : QString();
        dialog->search_entry()->setText(search);
        if (ok) dialog->choose_selected();
        else dialog->reject();
    });
}

class ReaderWindowTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = test_support::write_test_bookshelf(state_path(QStringLiteral("bookshelf.db")));
        app = test_support::offline_reader_app(state_path(QStringLiteral("none.json")));
        window = std::make_unique<MainReaderWindow>(*app);
        window->show();
    }

    void TearDown() override {
        window.reset();
        app.reset();
        StateDirTest::TearDown();
    }

    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(window.get()); }
    QString shown() const { return window->text_widget->get(QStringLiteral("1.0"), QStringLiteral("end-1c")); }

    // Clicks the link whose tag starts with the stem and lets the queued action run.
    void click_link(const QString &stem) {
        QString tag;
        for (const QString &t : window->text_widget->tag_names())
            if (t.startsWith(stem)) tag = t;
        ASSERT_FALSE(tag.isEmpty()) << stem.toStdString();
        const auto ranges = window->text_widget->tag_ranges(tag);
        ASSERT_FALSE(ranges.isEmpty());
        window->text_widget->simulate_tag_event(ranges.first().first.to_string(), eklo::toolkit::TagEvent::Click);
        QCoreApplication::processEvents();
    }

    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<MainReaderWindow> window;
};

} // namespace

TEST_F(ReaderWindowTest, OpensShelfPicksBookTurnsPagesAndFollowsLinks) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Eklo Vuvaro - Tesuji Lessons - A. Teacher"));
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Opened: ") + shelf);
    EXPECT_EQ(window->book_id, test_support::TEST_BOOK_ID);
    EXPECT_EQ(window->total_pages, 3);
    EXPECT_EQ(window->page_entry->count(), 3);
    EXPECT_EQ(window->page_var.get(), QStringLiteral("1"));

    // Page 1: a heading, a bold span, two diagram buttons, a white stone, a page link, a Go mark.
    EXPECT_EQ(shown(), QStringLiteral("The cut\nBlack cuts at the key point [") + BOX +
                           QStringLiteral(" 1] Dia. 1 and White answers .\nSee [") + PAGE +
                           QStringLiteral("3] for the answer;  marks the cut.\n[") + BOX + QStringLiteral(" 2]\n"));
    EXPECT_TRUE(window->text_widget->tag_names(QStringLiteral("1.0")).contains(QStringLiteral("h1")));
    EXPECT_TRUE(window->text_widget->tag_names(QStringLiteral("2.14")).contains(QStringLiteral("markup_bold")));
    EXPECT_EQ(window->text_widget->tag_ranges(QStringLiteral("diagram_inline_1_2_28")).size(), 1);
    EXPECT_EQ(window->text_widget->tag_ranges(QStringLiteral("diagram_inline_2_4_0")).size(), 1);
    EXPECT_EQ(window->text_widget->embedded_count(), 2);
    ASSERT_EQ(peer().embedded_marker_widgets().size(), 2);
    auto *stone = qobject_cast<eklo::book::markup::SymbolCanvas *>(peer().embedded_marker_widgets()[0].data());
    ASSERT_TRUE(stone);
    EXPECT_EQ(stone->symbol().number, 1);
    EXPECT_FALSE(stone->symbol().black);
    EXPECT_EQ(window->diagram_combo->count(), 2);
    EXPECT_EQ(window->diagram_var.get(), QStringLiteral("Dia 11 – Cut"));
    EXPECT_EQ(app->session->get_current_page(), 1);

    // A click on a diagram button selects it in the list.
    click_link(QStringLiteral("diagram_inline_2_"));
    EXPECT_EQ(window->diagram_combo->currentIndex(), 1);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Diagram: Dia 12 | var 1 – Answer"));

    // Next page: a text without tokens lists the page's diagrams after it.
    peer().next_page();
    EXPECT_EQ(window->current_page, 2);
    EXPECT_EQ(shown(), QStringLiteral("Page two has no tokens.\n\nDiagrams on this page:\n[") + BOX +
                           QStringLiteral(" 1] Dia 13 – Later\n"));
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Page 2 of 3"));

    // The page link of page 1 goes to page 3, whose bracket heading takes the book's H2 style.
    peer().prev_page();
    click_link(QStringLiteral("page_link_3_"));
    EXPECT_EQ(window->current_page, 3);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("Answer\nThe answer is in [") + BOX));
    EXPECT_TRUE(window->text_widget->tag_names(QStringLiteral("1.0")).contains(QStringLiteral("book_H2")));
    EXPECT_TRUE(window->text_widget->tag_names(QStringLiteral("2.4")).contains(QStringLiteral("markup_italic")));

    // Next on the last page does nothing; the page entry is bounded by the page count.
    peer().next_page();
    EXPECT_EQ(window->current_page, 3);
    window->page_entry->setEditText(QStringLiteral("250"));
    peer().on_page_entry();
    EXPECT_EQ(window->current_page, 3);
    for (const char *bad : {"0", "-3", "abc"}) {
        window->page_entry->setEditText(QString::fromLatin1(bad));
        peer().on_page_entry();
        EXPECT_EQ(window->current_page, 3) << bad;
    }
    window->page_entry->setEditText(QStringLiteral("1"));
    peer().on_page_entry();
    EXPECT_EQ(window->current_page, 1);
    EXPECT_EQ(app->session->get_current_book().second, test_support::TEST_BOOK_ID);
}

TEST_F(ReaderWindowTest, CancelledChoiceClosesTheSourceAndRecentFilesStayUnique) {
    answer_book_dialog(QString(), false);
    peer().open_database_file(shelf);
    EXPECT_EQ(window->db_manager, nullptr);
    EXPECT_FALSE(window->book_id);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Opened: ") + shelf);

    answer_book_dialog(QStringLiteral("opening"));
    peer().open_database_file(shelf);
    EXPECT_EQ(window->book_id, 2);
    const QJsonArray recent = app->config->get(QStringLiteral("database.recent_files")).toArray();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].toString(), shelf);
    const auto entries = window->recent_menu->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), shelf);

    peer().close_database();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Eklo Vuvaro"));
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Database closed"));
    EXPECT_TRUE(shown().isEmpty());
}

// Cancel in Change Book... keeps the open bookshelf, book and page; Cancel right after opening a
// bookshelf still closes it (the test above).
TEST_F(ReaderWindowTest, CancelledChangeOfBookKeepsTheOpenBook) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    ASSERT_EQ(window->book_id, test_support::TEST_BOOK_ID);
    peer().next_page();
    const QString title = window->windowTitle();
    const QString page_text = shown();

    answer_book_dialog(QString(), false);
    peer().change_book();
    EXPECT_NE(window->db_manager, nullptr);
    EXPECT_EQ(window->book_id, test_support::TEST_BOOK_ID);
    EXPECT_EQ(window->current_page, 2);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(shown(), page_text);
    EXPECT_TRUE(boxes.calls().empty());

    // The kept source still serves the next choice.
    answer_book_dialog(QString());
    peer().change_book();
    EXPECT_NE(window->db_manager, nullptr);
    EXPECT_EQ(window->current_page, 1);
}

// A bookshelf file on this computer holds the user's own books, offered to a guest beyond the
// guests' list (a book a book tool just added included); a book the library sync brought into it
// from a server keeps the list (the sync itself against the server stand-in:
// main_window_server_net_test.cpp).
TEST_F(ReaderWindowTest, GuestsReadTheOwnBooksOfALocalShelfNotItsServerBooksAndChangeBookNeedsASource) {
    boxes.expect(eklo::toolkit::testing::DialogCall::Warning, QStringLiteral("No Database"));
    peer().change_book();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("Please connect to a database first using File → Change Data Source..."));
    // The menu the box points to is there.
    QStringList file_entries;
    for (QAction *a : window->file_menu->actions()) file_entries << a->text().section(u'\t', 0, 0);
    EXPECT_TRUE(file_entries.contains(QStringLiteral("Change Data Source..."))) << file_entries.join('|').toStdString();

    app->auth->activate_guest_mode();
    ASSERT_EQ(app->auth->get_allowed_books(), QList<int>{1});
    int offered = 0;
    QString note;
    answer_book_dialog(QStringLiteral("opening"), true, &offered, &note);
    peer().open_database_file(shelf);
    EXPECT_EQ(offered, 2);
    EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    EXPECT_EQ(window->book_id, 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Eklo Vuvaro - Opening Ideas - B. Writer"));

    mark_imported(*app->config, 2, QFileInfo(shelf).absoluteFilePath());
    answer_book_dialog(QString(), true, &offered, &note);
    peer().change_book();
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(window->book_id, 1);
    EXPECT_TRUE(note.startsWith(QStringLiteral("1 more book of this bookshelf is not listed"))) << note.toStdString();
}

TEST_F(ReaderWindowTest, SessionRestoreOpensTheConfiguredBookshelf) {
    app->config->set(QStringLiteral("database.last_sqlite_path"), shelf);
    app->session->set_current_book(shelf, 1);
    app->session->set_current_page(3);
    MainReaderWindow restored(*app);
    EXPECT_EQ(restored.book_id, 1);
    EXPECT_EQ(restored.current_page, 3);
    EXPECT_EQ(restored.status_var.get(), QStringLiteral("Opened: ") + shelf);
    EXPECT_TRUE(restored.text_widget->get(QStringLiteral("1.0"), QStringLiteral("end-1c"))
                    .startsWith(QStringLiteral("Answer\n")));

    // A book id that the bookshelf lacks falls back to its first book.
    app->session->set_current_book(shelf, 99);
    MainReaderWindow fallback(*app);
    EXPECT_EQ(fallback.book_id, 2);
    EXPECT_EQ(fallback.current_page, 1);
}

TEST_F(ReaderWindowTest, TextIsReadOnlyAndMenusAreComplete) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    const QString before = shown();
    window->text_widget->setFocus();
    QTest::keyClicks(window->text_widget, QStringLiteral("typed"));
    QTest::keyClick(window->text_widget, Qt::Key_Backspace);
    QTest::keyClick(window->text_widget, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shown(), before);
    window->text_widget->set_selection(QStringLiteral("2.0"), QStringLiteral("2.5"));
    peer().copy_selection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Black"));

    QStringList menus;
    for (QAction *a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Book", "View", "Settings / Налаштування", "Navigation", "Bookmarks",
                                  "Search", "Help"}));
    QStringList file_entries;
    for (QAction *a : window->file_menu->actions())
        if (!a->isSeparator()) file_entries << a->text();
    EXPECT_TRUE(file_entries.contains(QStringLiteral("Not signed in")));
    EXPECT_TRUE(file_entries.contains(QStringLiteral("Change Data Source...\tCtrl+Shift+D")));
    EXPECT_EQ(window->minimumSize(), QSize(420, 520));
    // Without a saved geometry: "window.width" (600) wide, the screen's height less 100, top left.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->width(), 600);
    EXPECT_EQ(window->height(), std::max(520, screen.height() - 100));
}

// Underline markup is drawn underlined, with the emphasis inside it.
TEST_F(ReaderWindowTest, UnderlinedTextIsUnderlined) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    peer().display_text(QStringLiteral("x <u>**a**</u> y"));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("x a y\n")));
    const QStringList tags = window->text_widget->tag_names(QStringLiteral("1.2"));
    EXPECT_TRUE(tags.contains(QStringLiteral("markup_underline")));
    EXPECT_TRUE(tags.contains(QStringLiteral("markup_bold")));
    const auto look = window->text_widget->tag_style(QStringLiteral("markup_underline"));
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->underline.value_or(false));
}

// A book with a stored style profile: every prefix is removed and its line takes the book's style,
// and the text area takes the stored Body font.
TEST_F(ReaderWindowTest, StoredStyleProfileStylesEveryLine) {
    {
        QVariantMap profile = eklo::book::book_text_styles::defaults();
        QVariantMap records = profile.value(QStringLiteral("styles")).toMap();
        QVariantMap body = records.value(QStringLiteral("Body")).toMap();
        body.insert(QStringLiteral("size"), 15);
        records.insert(QStringLiteral("Body"), body);
        profile.insert(QStringLiteral("styles"), records);
        auto c = eklo::book::Connection::open_sqlite(shelf);
        eklo::book::Cursor(c).execute(
            QStringLiteral("INSERT INTO book_text_styles (book_id, profile, revision) VALUES (1, ?, 2)"),
            {QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson())});
        c->commit();
        c->close();
    }
    install_paragraph_style_source(std::make_shared<StoredParagraphStyleSource>());
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    peer().display_text(QStringLiteral("# The cut\n> A note\n#### Four\nBody"));
    install_paragraph_style_source(nullptr);

    EXPECT_TRUE(shown().startsWith(QStringLiteral("The cut\nA note\nFour\nBody\n")));
    const std::pair<const char *, const char *> lines[] = {
        {"1.0", "book_H1"}, {"2.0", "book_Note"}, {"3.0", "book_H4"}, {"4.0", "book_Body"}};
    for (const auto &[index, tag] : lines)
        EXPECT_TRUE(window->text_widget->tag_names(QString::fromLatin1(index)).contains(QString::fromLatin1(tag)))
            << index;
    EXPECT_EQ(window->text_widget->font().pointSize(), 15);

    // The next book without a stored profile gets the reader's own font back.
    answer_book_dialog(QStringLiteral("opening"));
    peer().change_book();
    EXPECT_EQ(window->text_widget->font().pointSize(), 11);
}

// The navigation row wraps instead of cutting its buttons in the default and the narrowest window.
TEST_F(ReaderWindowTest, NavigationRowFitsNarrowWindows) {
    QWidget *row = window->pdf_button->parentWidget();
    for (const int width : {600, 420, 1200}) {
        window->resize(width, 700);
        QCoreApplication::processEvents();
        ASSERT_EQ(window->width(), width);
        QList<QWidget *> items;
        for (QWidget *w : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) items << w;
        ASSERT_EQ(items.size(), 7);
        for (QWidget *w : items) {
            EXPECT_TRUE(row->rect().contains(w->geometry())) << width;
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << width;
            for (QWidget *other : items) {
                if (other != w) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry())) << width;
                }
            }
        }
        for (QPushButton *b : row->findChildren<QPushButton *>())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " at " << width;
        EXPECT_GE(window->text_widget->height(), 200) << width;
    }
    // A wide window keeps the whole row on one line.
    EXPECT_EQ(window->pdf_button->y(),
              window->diagram_combo->parentWidget()->y() +
                  (window->diagram_combo->parentWidget()->height() - window->pdf_button->height()) / 2);
}

// A bookshelf file that went away after it was opened: "Change Book..." reports it.
TEST_F(ReaderWindowTest, ChangeBookOnAVanishedBookshelfShowsAnError) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    ASSERT_TRUE(QFile::remove(shelf));
    boxes.expect(eklo::toolkit::testing::DialogCall::Error, QStringLiteral("Error"));
    peer().change_book();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(
        boxes.calls()[0].message.startsWith(QStringLiteral("Failed to open database:\nDatabase file not found: ")));
}

// The reader's first run on the sample bookshelf: start-up chose the local bookshelf for a guest,
// and the main window opens the guest's first book at page 1.
TEST_F(ReaderWindowTest, FirstRunOnTheSampleBookshelf) {
    const QString sample = QStringLiteral(EKLO_SAMPLE_BOOKSHELF);
    ASSERT_TRUE(QFileInfo::exists(sample)) << sample.toStdString();
    const auto main = test_support::open_guest_window(*app, sample);
    auto *reader = qobject_cast<MainReaderWindow *>(main.get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->book_id);
    EXPECT_EQ(reader->current_page, 1);
    EXPECT_GT(reader->total_pages, 1);
    const QString first = reader->text_widget->get(QStringLiteral("1.0"), QStringLiteral("end-1c"));
    EXPECT_FALSE(first.startsWith(QStringLiteral("Page text is empty.")));
    ReaderWindowTestPeer(reader).next_page();
    EXPECT_EQ(reader->current_page, 2);
    EXPECT_NE(reader->text_widget->get(QStringLiteral("1.0"), QStringLiteral("end-1c")), first);
    ReaderWindowTestPeer(reader).prev_page();
    reader->resize(900, 760);
    reader->show();
    QCoreApplication::processEvents();
    const QString out = QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR))
                            .filePath(QStringLiteral("main_reader_window_sample.png"));
    ASSERT_TRUE(reader->grab().save(out));
}

TEST_F(ReaderWindowTest, ScreenshotOfTheMainWindow) {
    answer_book_dialog(QStringLiteral("tesuji"));
    peer().open_database_file(shelf);
    window->resize(900, 700);
    QCoreApplication::processEvents();
    const QString out = QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath(QStringLiteral("main_reader_window.png"));
    ASSERT_TRUE(window->grab().save(out));
}
