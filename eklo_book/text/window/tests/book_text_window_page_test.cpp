/*
 * Tests how the book text window turns the rows of a shelf into language tabs, buttons, selector
 * and status line, and how user actions go back out through its host. The fixture writes a small
 * SQLite shelf and offers a host whose callbacks append strings to one list, so a test acts on the
 * window and then compares that list with what it expected. Slots that are not public are reached
 * through the test peer. Later tests load pages repeatedly to check that nothing piles up, and
 * replace the go boards with fakes to check the inline display. The database manager and the board
 * maker are global and have to be put back after use.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::TaggedText;

namespace {

// A 3-page shelf: page 1 has English and Russian texts (only the Russian one with a diagram
// token, and one token past the page's diagrams) and two links of diagram 12; page 2 one answer
// link of diagram 40 and no text; page 3 nothing.
class ShelfWindow : public ::testing::Test {
protected:
    fx::TemporaryDataHome home;
    QStringList calls;
    // No page has number 0, so no page counts as an index page until a test sets this.
    int index_page = 0;
    std::optional<int> later_page;
    // The host reads these fields when it is called, not when it is made, so a test may change
    // them while its window is open.
    QString primary = "ru";

    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2), (30, 3, 3)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES "
                   "(10, 'en', 'Intro, see pg3.'), (10, 'ru', 'Текст @DIAGRAM1:Задача 1@ и @DIAGRAM5:лишняя@')");
        c->execute("INSERT INTO book_diagrams (diagram_id, book_id) VALUES (12, 3), (40, 3)");
        // The last two numbers are the position on the page and the variation. Diagram 12 is
        // linked twice on page 1, as variation 0 and 1, so code that tells links apart by diagram
        // alone would mix them up.
        c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var) VALUES "
                   "(1, 10, 12, 1, 0), (2, 10, 12, 2, 1), (3, 20, 40, 1, 2)");
        c->commit();
        c->close();
        // The profile file is written by hand with one active profile, before the manager is
        // reset, so that the next connection goes to this shelf.
        const QJsonObject file{
            {"active_profile", "t"},
            {"profiles",
             QJsonObject{{"t", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict())}}}};
        home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
        _reset_db_manager();
    }
    void TearDown() override { _reset_db_manager(); }

    BookTextHost host() {
        BookTextHost h;
        h.book_id = [] { return std::optional<qint64>(3); };
        h.total_pages = [] { return std::optional<int>(3); };
        h._get_book_primary_language = [this] { return primary; };
        // Only records the request. When a test then finds the window on another page, the window
        // has turned by itself.
        h._goto_page = [this](int page) { calls << QStringLiteral("goto %1").arg(page); };
        h._open_input_problems_for_diagram = [this](qint64 id, int var, bool nav) {
            calls << QStringLiteral("open %1 %2 %3").arg(id).arg(var).arg(nav);
        };
        h._is_pdf_index_navigation_page = [this](int page) { return page == index_page; };
        h._find_later_page_for_diagram = [this](qint64, int) { return later_page; };
        h._open_answer_board_area = [this](qint64 id, int var) {
            calls << QStringLiteral("answer %1 %2").arg(id).arg(var);
        };
        return h;
    }
};

// The index "end-1c" leaves out the last character, the closing line break of a Tk-style text, so
// the expected strings hold only what was put in.
QString text_of(BookTextWindow &w, const char *code) { return w.text_widgets.value(code)->get("1.0", "end-1c"); }

// The captions in the order of the embedded widgets. Buttons take no characters in the text, so
// text_of() shows a gap where they stand.
QStringList buttons_of(BookTextWindow &w, const char *code) {
    QStringList texts;
    for (QWidget *widget : w.text_widgets.value(code)->embedded_widgets())
        if (auto *b = qobject_cast<QPushButton *>(widget)) texts << b->text();
    return texts;
}

QStringList tab_labels(BookTextWindow &w) {
    QStringList labels;
    for (int i = 0; i < w.text_notebook->count(); ++i) labels << w.text_notebook->tab_label(i);
    return labels;
}

// Sends the press directly and synchronously; the handler has finished on return. The widget may
// then belong to a page that has been replaced.
void press(QWidget *widget, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(ShelfWindow, FillsEveryLanguageTabOfThePage) {
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    // Only the Russian text has a diagram token: the other tabs list the page's diagrams.
    EXPECT_EQ(text_of(w, "en"), "Intro, see .\n\nDiagrams on page:\n  Dia 12\n  Dia 12 | var 1\n");
    // " 3" is the page link made from "pg3"; " 1" and " 2" are the page's two diagrams, numbered
    // by position.
    EXPECT_EQ(buttons_of(w, "en"), (QStringList{" 3", " 1", " 2"}));
    // Token 1 becomes a button with its caption. Token 5 has no diagram, as the page has two. A
    // text with a token of its own gets no list of diagrams below it.
    EXPECT_EQ(text_of(w, "ru"), "Текст  Задача 1 и лишняя\n");
    EXPECT_EQ(buttons_of(w, "ru"), QStringList{" 1"}) << "a token past the page's diagrams keeps its caption only";
    EXPECT_EQ(text_of(w, "uk"), "[UK] No text\n\n\nDiagrams on page:\n  Dia 12\n  Dia 12 | var 1\n");
    EXPECT_TRUE(text_of(w, "cn").startsWith("[中] No text\n"));
    // Two of the six languages have a text on this page.
    EXPECT_EQ(w.status_var.get(), "Page 1 • Diagrams: 2 • Languages: 2/6");
    ASSERT_EQ(w.diagram_combo->count(), 2);
    EXPECT_EQ(w.diagram_combo->itemText(1), "Dia 12 | var 1");
    EXPECT_EQ(w.diagram_combo->currentIndex(), 0);
    EXPECT_EQ(w.page_var.get(), "1");
    EXPECT_EQ(w.page_entry->count(), 3);
    EXPECT_EQ(w.current_language, "ru") << "the book's primary language is shown first";
    EXPECT_EQ(tab_labels(w), (QStringList{"EN", "RU (PDF)", "UK", "中", "日", "한"}));
    EXPECT_TRUE(w.text_widget->isReadOnly());

    w.update_for_page(3, 3);
    EXPECT_EQ(text_of(w, "en"), "Page text not available.\n\n");
    EXPECT_EQ(text_of(w, "ru"), "Текст страницы отсутствует.\n\n");
    // With no text in any language, the status line drops its languages part.
    EXPECT_EQ(w.status_var.get(), "Page 3 • Diagrams: 0");
    EXPECT_EQ(w.diagram_combo->count(), 0);

    // Without a book the page number does not matter: every tab is cleared.
    w.update_for_page(std::nullopt, 1);
    EXPECT_EQ(text_of(w, "ko"), "Page text unavailable");
    EXPECT_EQ(w.status_var.get(), "No page selected");
}

TEST_F(ShelfWindow, PrimaryLanguageAndLanguageChoice) {
    primary = "de";
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    EXPECT_EQ(w.primary_language, "en") << "a language outside the six is taken as English";
    EXPECT_EQ(tab_labels(w).first(), "EN (PDF)");
    const struct {
        const char *asked;
        const char *shown;
    } cases[] = {{" RU ", "ru"}, {"fr", "ru"}, {"ko", "ko"}, {"", "ko"}};
    for (const auto &c : cases) {
        w.set_language(c.asked);
        EXPECT_EQ(w.current_language, c.shown) << c.asked;
        EXPECT_EQ(w.text_notebook->current_index(), w.language_codes.indexOf(c.shown)) << c.asked;
        EXPECT_EQ(w.text_widget, w.text_widgets.value(c.shown)) << c.asked;
    }
    w.update_for_page(3, 2);
    EXPECT_EQ(w.current_language, "ko") << "the user's tab lasts across pages of the same book";
}

// The key covers page and diagram, and only the last one is remembered: reloading page 1 opens
// nothing, while coming back to it after page 2 opens its diagram again.
TEST_F(ShelfWindow, AutoOpensTheFirstDiagramOncePerKey) {
    BookTextWindow w(host());
    w.auto_open_first.set(true);
    w.update_for_page(3, 1);
    w.update_for_page(3, 1); // reloaded after a save
    w.update_for_page(3, 2);
    w.update_for_page(3, 3);
    w.update_for_page(3, 1);
    // Five loads give three entries: the reload is skipped and page 3 has no diagram to open.
    EXPECT_EQ(calls, (QStringList{"open 12 0 0", "open 40 2 0", "open 12 0 0"}));
}

TEST_F(ShelfWindow, DiagramButtonsNavigateOrOpen) {
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    // Asks for the list anew each time, because a page load replaces the buttons and old pointers
    // would dangle.
    auto embedded = [&] { return w.text_widgets.value("en")->embedded_widgets(); };
    // Position 0 is the page link and 1 the first diagram, so 2 is diagram 12 with variation 1.
    press(embedded().at(2), Qt::LeftButton); // " 2", not an index page
    EXPECT_EQ(calls, QStringList{"open 12 1 0"});
    EXPECT_EQ(w.diagram_combo->currentIndex(), 1) << "the selector follows";

    // On an index page a diagram linked later turns to that page; a right click still opens it.
    calls.clear();
    index_page = 1;
    later_page = 3;
    press(embedded().at(1), Qt::RightButton);
    EXPECT_EQ(calls, QStringList{"open 12 0 0"});
    calls.clear();
    press(embedded().at(1), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"goto 3"});
    // The host only recorded "goto 3", so this shows the window loading the page itself as well.
    EXPECT_EQ(w.current_page, 3);
}

TEST_F(ShelfWindow, SelectorChoiceOpensAnswerAreasOnly) {
    BookTextWindow w(host());
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    w.update_for_page(3, 1);
    w.diagram_combo->setCurrentIndex(0);
    BookTextWindowTestPeer(w).on_diagram_selected();
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The first entry has variation 0, a problem diagram, and gets a message instead of a board.
    EXPECT_EQ(boxes.calls()[0].message, "This is a problem diagram. Click it in the text to open VedavAdaredid.");
    w.diagram_combo->setCurrentIndex(1);
    BookTextWindowTestPeer(w).on_diagram_selected();
    // Variation 1 counts as an answer. The single entry also shows that setting the index does not
    // itself run the choice; the call through the peer does.
    EXPECT_EQ(calls, QStringList{"answer 12 1"});
}

TEST_F(ShelfWindow, PageFieldAndStepping) {
    BookTextWindow w(host());
    w.update_for_page(3, 2);
    const struct {
        const char *entered;
        int page;
        const char *field;
    } cases[] = {{"abc", 2, "2"}, {"0", 1, "1"}, {"99", 3, "3"}, {" 2 ", 2, "2"}};
    for (const auto &c : cases) {
        w.page_var.set(c.entered);
        BookTextWindowTestPeer(w).on_page_entry();
        EXPECT_EQ(w.current_page, c.page) << c.entered;
        EXPECT_EQ(w.page_var.get(), c.field) << c.entered;
    }
    w.update_for_page(3, 3);
    // Drops the entries made by the page field above, so that only the steps are checked.
    calls.clear();
    BookTextWindowTestPeer(w).change_page(1);
    EXPECT_TRUE(calls.isEmpty()) << "nothing after the last page";
    BookTextWindowTestPeer(w).change_page(-1);
    EXPECT_EQ(calls, QStringList{"goto 2"});
    EXPECT_EQ(w.current_page, 2);
    EXPECT_EQ(w.status_var.get(), "Page 2 • Diagrams: 1");
}

TEST_F(ShelfWindow, SaveRoundTrip) {
    BookTextWindow w(host());
    w.update_for_page(3, 2);
    BookTextWindowTestPeer(w).persist_all_translations({{"uk", "Новий **текст** **тут**"}});
    w.update_for_page(3, 2);
    // Two bold runs parted by a single space come back as one, so "**текст** **тут**" reads
    // "**текст тут**" after saving and loading.
    EXPECT_EQ(w.texts_by_lang.value("uk"), "Новий **текст тут**");
    EXPECT_EQ(w.status_var.get(), "Page 2 • Diagrams: 1 • Languages: 1/6");
}

TEST_F(ShelfWindow, FailedLoadClearsTheWindowAndTheNextLoadTriesAgain) {
    BookTextWindow w(host());
    {
        ConnectionPtr c = get_db_manager().get_connection();
        // The text tables stay intact and only the links cannot be read, yet the whole window is
        // cleared instead of showing half a page.
        c->execute("ALTER TABLE page_diagram_links RENAME TO moved_links");
        c->commit();
    }
    w.update_for_page(3, 1);
    EXPECT_EQ(text_of(w, "en"), "Page text unavailable");
    EXPECT_EQ(w.status_var.get(), "No page selected");
    {
        ConnectionPtr c = get_db_manager().get_connection();
        c->execute("ALTER TABLE moved_links RENAME TO page_diagram_links");
        c->commit();
    }
    // The same book and page as in the failed load: the window must not take them as already
    // loaded and skip the work.
    w.update_for_page(3, 1);
    EXPECT_EQ(w.status_var.get(), "Page 1 • Diagrams: 2 • Languages: 2/6");
}

// Every load frees what the previous page embedded and bound, and its character formats.
TEST_F(ShelfWindow, PageLoadsReleaseWhatTheLastOneEmbedded) {
    BookTextWindow w(host());
    const auto totals = [&] {
        int widgets = 0, bindings = 0, tags = 0, formats = 0;
        for (TaggedText *t : std::as_const(w.text_widgets)) {
            widgets += int(t->findChildren<QPushButton *>().size());
            bindings += t->binding_count();
            tags += t->tag_count();
            // Pending edits are finished first, as the formats would otherwise be counted halfway.
            t->flush_edits();
            // The document's whole format table is counted, not just the formats in use, because
            // that is what grows with repeated loads.
            formats += int(t->document()->allFormats().size());
        }
        return std::tuple{widgets, bindings, tags, formats};
    };
    w.update_for_page(3, 1);
    // Buttons removed by a load are still children until their deferred deletion is delivered, and
    // would be counted too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto first = totals();
    // Guards against comparing nothing with nothing. Page 1 embeds 3 buttons in English, 1 in
    // Russian and 2 in each of the four other tabs, 12 in all.
    EXPECT_GT(std::get<0>(first), 10);
    // Tables kept outside the window (the accessibility cache) forget the old page's buttons too.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(
        w.text_widgets.value("en")->findChildren<QPushButton *>().value(0));
    ASSERT_NE(accessible, nullptr);
    // The id is kept and not the interface, since the interface goes away with its button.
    const QAccessible::Id first_button = QAccessible::uniqueId(accessible);
    // Turns between pages 1 and 2 and ends on page 2, so the load after the loop is a real change
    // back to the first state.
    for (int i = 0; i < 500; ++i) w.update_for_page(3, 1 + i % 2);
    w.update_for_page(3, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(totals(), first);
    // Looking up the old id finds nothing; an entry left behind would still refer to a deleted
    // button.
    EXPECT_EQ(QAccessible::accessibleInterface(first_button), nullptr);
}

// The sample shelf's Russian page on a fixed offscreen screen, saved for a look.
TEST(BookTextWindowSample, RussianPageShown) {
    fx::TemporaryDataHome home;
    fx::activate_profile(home, DatabaseConfig::create_sqlite(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)));
    _reset_db_manager();
    BookTextHost host;
    host._get_book_primary_language = [] { return QStringLiteral("ru"); };
    BookTextWindow w(host);
    w.update_for_page(2, 2);
    EXPECT_EQ(w.current_language, "ru");
    EXPECT_TRUE(w.text_widgets.value("ru")->get().startsWith("Форма камней\n"));
    w.show();
    // Lets the layout and painting events run, so the picture shows the finished window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/book_text_window_ru.png")));
    _reset_db_manager();
}

// The book's saved paragraph styles are read at every load: a profile saved between two loads
// styles the next one, and every tab is configured with it.
TEST_F(ShelfWindow, SavedParagraphStylesStyleTheNextLoad) {
    {
        // The changed row is committed, and its connection given back, before the window loads the
        // page.
        ConnectionPtr c = get_db_manager().get_connection();
        c->execute("UPDATE page_translations SET content = '## Intro' WHERE page_id = 10 AND language = 'en'");
        c->commit();
    }
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    // Without a saved profile the heading gets no style tag.
    EXPECT_FALSE(BookTextWindowTestPeer(w).book_text_style_profile());
    EXPECT_TRUE(w.text_widgets.value("en")->tag_ranges("book_H2").isEmpty());
    book_text_style_store::save(3, book_text_styles::defaults());
    w.update_for_page(3, 1);
    ASSERT_TRUE(BookTextWindowTestPeer(w).book_text_style_profile());
    // The first save of a book's styles has revision 1.
    EXPECT_EQ(book_text_styles::profile_revision(*BookTextWindowTestPeer(w).book_text_style_profile()), 1);
    TaggedText *en = w.text_widgets.value("en");
    ASSERT_EQ(en->tag_ranges("book_H2").size(), 1);
    // The range covers "Intro" alone, without the "## " marker.
    EXPECT_EQ(en->get(en->tag_ranges("book_H2")[0].first.to_string(), en->tag_ranges("book_H2")[0].last.to_string()),
              "Intro");
    // Korean has no text on this page, so its tab gets the tag through configuration and not
    // through its content.
    EXPECT_TRUE(w.text_widgets.value("ko")->tag_style("book_H2")) << "every tab is configured";
    w.update_for_page(3, 2);
    EXPECT_TRUE(BookTextWindowTestPeer(w).book_text_style_profile()) << "the same book's profile for the next page";
}

// The current tab alone: a page text, a page without text, and the status line's page links.
TEST_F(ShelfWindow, SingleTabFill) {
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    w.set_language("en");
    // Fills the shown tab from the text passed in. The database is not touched, so the diagrams
    // are handed over too, here those of the loaded page.
    BookTextWindowTestPeer(w).populate_text("Intro, see pg3 and pg4.", BookTextWindowTestPeer(w).diagram_items());
    EXPECT_EQ(text_of(w, "en"),
              QString::fromUtf8("Intro, see  and .\n\nДиаграммы на странице:\n Dia 12\n Dia 12 | var 1\n"));
    // Both page references are counted, including pg4, which lies past the three pages of this
    // shelf.
    EXPECT_EQ(w.status_var.get(), "Page 1 • Diagrams: 2 • Page links: 2");
    // A text of blanks alone is treated as no text.
    BookTextWindowTestPeer(w).populate_text("  ", {});
    EXPECT_EQ(text_of(w, "en"), QString::fromUtf8("Текст страницы отсутствует.\n\nДиаграмм для этой страницы нет.\n"));
    EXPECT_EQ(w.status_var.get(), "Page 1 • Diagrams: 0");
}

namespace {

// Boards of the test's own for the text window's inline pages: each remembers its coordinates; the
// maker remembers the records read, the boards made and the windows opened.
class FakeBoard : public QWidget, public inline_page::InlineBoard {
public:
    // The parent given here owns the board; Qt deletes it with the card it sits in.
    FakeBoard(QWidget *parent, std::function<void()> opener) : QWidget(parent), opener(std::move(opener)) {}
    QWidget *widget() override { return this; }
    QList<QWidget *> wheel_widgets() override { return {}; }
    void set_coordinates(bool value) override { coordinates = value; }
    bool coordinates_shown() const override { return coordinates; }
    int natural_width() const override { return 200; }
    // Square, as a real board would be, so the page can lay it out from its width.
    void fit_width(int width) override { setFixedSize(width, width); }
    void stop_auto() override {}
    // A fixed move that no default would give, so it can be recognised in the list of opened
    // windows.
    int shown_move() const override { return 4; }
    void on_double_click(std::function<void()>) override {}
    std::function<void()> opener;
    bool coordinates = true;
};

class FakeBoards : public InlineBoardMaker {
public:
    // Answers with an empty 9x9 game and no database access, and notes each request so that
    // repeated reads show up.
    std::optional<Diagram> record(BookTextWindow &, int dia_id) override {
        records << dia_id;
        Diagram d;
        d.dia_id = dia_id;
        d.sgf = QStringLiteral("(;GM[1]SZ[9])");
        return d;
    }
    inline_page::InlineBoard *make_board(BookTextWindow &, QWidget *card, const Diagram &, const PageDiagram &diagram,
                                         const QString &language, std::function<void()> open_window) override {
        auto *board = new FakeBoard(card, std::move(open_window));
        made << QStringLiteral("%1:%2").arg(language).arg(diagram.dia_id);
        // Kept as guarded pointers: the page owns the boards, and an entry turns null when its
        // page is dropped.
        boards << board;
        return board;
    }
    // The entry reads language, diagram, variation and move, with -1 when no move is given.
    void open_window(BookTextWindow &, QWidget *, const Diagram &, const PageDiagram &diagram, const QString &language,
                     std::optional<int> move) override {
        opened << QStringLiteral("%1:%2:%3:%4")
                      .arg(language)
                      .arg(diagram.dia_id)
                      .arg(diagram.n_var)
                      .arg(move.value_or(-1));
    }
    QList<int> records;
    QStringList made, opened;
    QList<QPointer<FakeBoard>> boards;
};

// Language, page text and number of diagrams in one string, or "none" for a missing page, so one
// comparison covers all three.
QString described(const inline_page::InlineDiagramPage *page) {
    return page ? QStringLiteral("%1:%2:%3").arg(page->language, page->page_text()).arg(page->diagrams.size())
                : QStringLiteral("none");
}

} // namespace

// The "diagrams" display: the current language's inline page built in its tab in place of the
// text, the others when their tab is shown, all built again after a page load, and the texts back
// in the "links" display; the boards come from the installed maker and follow the coordinates.
TEST_F(ShelfWindow, InlinePagesOfTheDiagramsDisplay) {
    // Created before the window, since the inline pages build their boards in scheduled steps.
    eklo::toolkit::VirtualScheduler clock;
    auto boards = std::make_shared<FakeBoards>();
    install_inline_boards(boards);
    BookTextWindow w(host());
    BookTextWindowTestPeer peer(w);
    w.update_for_page(3, 1);
    EXPECT_TRUE(peer.inline_pages().isEmpty()) << "the links display shows the texts";
    w.diagram_display_mode.set("diagrams");
    // Setting the variable does not switch the display by itself; the handler is called as the
    // control would do it.
    peer.change_diagram_display();
    QPointer<inline_page::InlineDiagramPage> ru = peer.inline_pages().value("ru");
    // The inline page gets the raw text with its tokens, and both diagrams of the page, although
    // only one token matches.
    EXPECT_EQ(described(ru), QString::fromUtf8("ru:Текст @DIAGRAM1:Задача 1@ и @DIAGRAM5:лишняя@:2"));
    EXPECT_EQ(peer.inline_pages().size(), 1);
    EXPECT_TRUE(w.text_widgets.value("ru")->isHidden());
    EXPECT_EQ(ru->parentWidget(), w.text_widgets.value("ru")->parentWidget()) << "in the language's tab";
    w.set_language("en");
    // The English page did not exist until its tab was shown; the map had one entry before.
    QPointer<inline_page::InlineDiagramPage> en = peer.inline_pages().value("en");
    EXPECT_EQ(described(en), "en:Intro, see pg3.:2");
    w.set_language("ru");
    EXPECT_EQ(peer.inline_pages().value("ru"), ru) << "a language's page is built once";
    EXPECT_EQ(peer.inline_pages().size(), 2);

    // The boards: the Russian token's diagram, both of the English page, which has no token.
    ru->resize(600, 800);
    // The pages are given a size by hand, as the window is never shown and boards are fitted to a
    // width.
    en->resize(600, 800);
    // Twenty steps of 50 ms make one second, enough for the scheduled building to finish.
    for (int i = 0; i < 20; ++i) clock.advance(50);
    // Russian gets one board, from token 1; token 5 has no diagram. The English text has no token,
    // so both of its links get a board.
    EXPECT_EQ(boards->made, (QStringList{"ru:12", "en:12", "en:12"}));
    // The two English boards are variations of diagram 12 and share one read, so two pages give
    // two records.
    EXPECT_EQ(boards->records, (QList<int>{12, 12})) << "each page reads its record once";
    ASSERT_EQ(boards->boards.size(), 3);
    boards->boards[0]->opener();
    EXPECT_EQ(boards->opened, QStringList{"ru:12:0:4"}) << "the window opens at the board's move";
    w.diagram_coordinates.set(false);
    peer.change_diagram_coordinates();
    // Boards already built follow the switch, not only those made later.
    for (const QPointer<FakeBoard> &board : boards->boards) EXPECT_FALSE(board->coordinates);

    w.update_for_page(3, 2);
    // Page 2 has no Russian text and one diagram, hence the empty middle part.
    EXPECT_EQ(described(peer.inline_pages().value("ru")), "ru::1")
        << "a new page builds the shown language's page again";
    // The English page of the previous load is gone and would be built again when its tab is
    // shown.
    EXPECT_EQ(peer.inline_pages().size(), 1);
    w.diagram_display_mode.set("links");
    peer.change_diagram_display();
    EXPECT_TRUE(peer.inline_pages().isEmpty());
    EXPECT_FALSE(w.text_widgets.value("ru")->isHidden());
    // The maker is shared by the whole process; removing it keeps later tests, the next one
    // included, from getting these fakes.
    install_inline_boards(nullptr);
}

// Without boards installed the "diagrams" display keeps the texts.
TEST_F(ShelfWindow, TheDiagramsDisplayWithoutBoardsShowsTheTexts) {
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    w.diagram_display_mode.set("diagrams");
    BookTextWindowTestPeer(w).change_diagram_display();
    // The mode is set to "diagrams" all the same, but with no maker no page is built and the text
    // widget is not hidden, so the reader is not left with an empty tab.
    EXPECT_TRUE(BookTextWindowTestPeer(w).inline_pages().isEmpty());
    EXPECT_FALSE(w.text_widgets.value("ru")->isHidden());
}
