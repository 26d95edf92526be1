// The reader's Diagrams view on the sample bookshelf (offscreen): the book's placements from its
// presentation, the reader's cards, each link occurrence with its own range, problem cards, the
// page text rendered into the blocks; leaves inline_problems_page.png in the build folder.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/ui/inline_text.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/changed_bookshelf.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace eklo;
using namespace eklo::reader;
using eklo::toolkit::testing::DialogCall;

namespace {

// isHidden() is true for a button hidden itself, not for one whose parent is not on screen, so
// buttons of cards not yet shown are counted.
QStringList button_texts(QWidget *w) {
    QStringList out;
    for (auto *b : w->findChildren<QPushButton *>())
        if (!b->isHidden()) out << b->text();
    return out;
}

// Opens a guest window on a bookshelf and puts it in the Diagrams view. Derived fixtures change
// the bookshelf through shelf() or the starting view through start_in_diagrams. Time comes from
// the virtual clock, so delayed work runs when settle() moves it on.
class InlineTextTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp() returns from that function alone; the macro stops
        // this one as well.
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)));
        open_window(shelf());
    }
    // Called from SetUp() and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual QString shelf() { return QStringLiteral(EKLO_SAMPLE_BOOKSHELF); }
    // A writable copy of the sample bookshelf changed by one SQL statement.
    QString shelf_copy_with(const QString &statement) {
        const QString copy = state_path(QStringLiteral("shelf.db"));
        test_support::copy_bookshelf_with(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), copy, statement);
        return copy;
    }
    // The window goes before the app it was built on, and the base clean-up comes last, when
    // neither is left.
    void TearDown() override {
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }
    void open_window(const QString &shelf) {
        main.reset();
        app.reset();
        // The options are set on the app before the window is made, so that the window starts with
        // them.
        app = test_support::offline_reader_app(state_path(QStringLiteral("none.json")));
        app->config->set(QStringLiteral("reader.auto_open_first_diagram"), false);
        if (start_in_diagrams) app->config->set(QStringLiteral("reader.diagram_display"), QStringLiteral("diagrams"));
        main = test_support::open_guest_window(*app, shelf);
        reader = qobject_cast<MainReaderWindow *>(main.get());
        // An open book id shows that start-up really opened the bookshelf; the tests rely on
        // `reader` from here on.
        ASSERT_TRUE(reader && reader->book_id);
        reader->resize(640, 900);
        reader->show();
        // The view was already chosen through the configuration; switching it here would hide
        // whether the window starts in it by itself.
        if (start_in_diagrams) return;
        reader->diagram_display_mode.set(QStringLiteral("diagrams"));
        peer().change_diagram_display();
    }
    bool start_in_diagrams = false;
    InlineDiagramPage *show_page(int number) {
        peer().goto_page(number);
        settle();
        return page();
    }
    InlineDiagramPage *page() const { return qobject_cast<InlineDiagramPage *>(peer().inline_page().data()); }
    // Forty rounds of 50 make 2000 units of virtual time. Events and clock take turns because a
    // handled event can schedule delayed work, and delayed work can post new events.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            clock.advance(50);
        }
    }
    // Made anew on each call, so it follows `reader` when open_window() replaces the window.
    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(reader); }
    // Null when no diagram window is open or when it is of another class.
    LightweightDiagramViewerWindow *viewer() const {
        return qobject_cast<LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    }
    // The page's diagram blocks (text-only blocks left out).
    static QList<DiagramTextBlock *> cards(InlineDiagramPage *p) {
        QList<DiagramTextBlock *> out;
        for (DiagramTextBlock *b : p->blocks)
            if (b->card) out << b;
        return out;
    }
    // Scrolls through the page so that every board is made.
    void scroll_through(InlineDiagramPage *p) {
        QScrollBar *bar = p->canvas->verticalScrollBar();
        // Moves 300 at a time and settles after each step so that the boards coming into view get
        // built. The limit of 20 steps ends the loop even if the page keeps growing.
        for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) {
            bar->setValue(bar->value() + 300);
            settle();
        }
    }
    QStringList placements(InlineDiagramPage *p) const {
        QStringList out;
        for (int i = 0; i < p->diagrams.size(); ++i) out << p->placement(i);
        return out;
    }

    // The clock and the scripted dialogs are declared before the app and the window, so they are
    // destroyed after them.
    toolkit::VirtualScheduler clock;
    toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    MainReaderWindow *reader = nullptr;
};

} // namespace

TEST_F(InlineTextTest, PlacementsComeFromTheBooksPresentation) {
    struct Case {
        int page;
        QStringList expected;
        const char *why;
    };
    // Each page takes its placement from a different rule of the presentation, and `why` names
    // that rule in a failure message.
    const QList<Case> cases{
        {3, {"Right"}, "the D1 style rule over the book's Left"},
        {4, {"Left", "Left"}, "the book"},
        {6, {"Block", "Block"}, "the page's material template for D1 over the style rule"},
        {9, {"Left", "Left", "Left"}, "the book"},
        {10, {"Row of 3", "Row of 3", "Row of 3"}, "the problems page"},
    };
    for (const Case &c : cases) {
        InlineDiagramPage *p = show_page(c.page);
        ASSERT_TRUE(p) << c.page;
        EXPECT_FALSE(reader->text_widget->isVisible()) << "the page stands in the text area's place";
        EXPECT_EQ(placements(p), c.expected) << c.page << ": " << c.why;
    }
    InlineDiagramPage *problems = show_page(10);
    ASSERT_EQ(problems->items.size(), 2) << "the heading's text block, then the row";
    // The three diagrams of this page share one row item, so the page has fewer items than
    // diagrams.
    auto *row = qobject_cast<DiagramRow *>(problems->items.last());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->blocks.size(), 3);

    // Stacked diagrams are blocks whatever the presentation says.
    app->config->set(QStringLiteral("reader.diagram_layout"), QStringLiteral("stacked"));
    // The page is shown again after the change, and the same three diagrams now stand as separate
    // blocks.
    EXPECT_EQ(placements(show_page(10)), (QStringList{"Block", "Block", "Block"}));
}

namespace {
// The sample bookshelf without its presentation row, as a book from a source without one reads.
class WithoutPresentationTest : public InlineTextTest {
protected:
    // SetUp() calls this after the base SetUp(), so the state folder is ready for the copy.
    QString shelf() override { return shelf_copy_with(QStringLiteral("DELETE FROM book_presentation")); }
};

// The sample bookshelf with page 4's whole board on the close-up's view too: one diagram and view
// linked twice on a page, with a range on the second link only. The diagram is no problem then.
class TwiceLinkedViewTest : public InlineTextTest {
protected:
    QString shelf() override { return shelf_copy_with(test_support::page_four_links_one_view()); }
};
} // namespace

TEST_F(WithoutPresentationTest, ABookWithoutPresentationShowsBlocks) {
    auto *file = dynamic_cast<DatabaseManager *>(reader->db_manager.get());
    ASSERT_TRUE(file && file->db_path);
    // Makes sure the window reads the changed copy and not the sample file itself.
    EXPECT_EQ(*file->db_path, state_path(QStringLiteral("shelf.db")));
    EXPECT_EQ(placements(show_page(4)), (QStringList{"Block", "Block"}));
    EXPECT_EQ(placements(show_page(10)), (QStringList{"Block", "Block", "Block"}));
}

TEST_F(InlineTextTest, CardsOfTheReaderOpenAndOfferNoPlacementChoice) {
    InlineDiagramPage *p = show_page(3);
    ASSERT_EQ(cards(p).size(), 1);
    DiagramTextBlock *block = cards(p).first();
    // `position` is the card's placement choice; the reader leaves it null.
    EXPECT_EQ(block->position, nullptr);
    EXPECT_TRUE(button_texts(block->card).contains("Open"));
    EXPECT_FALSE(button_texts(block->card).contains("Edit"));
    // The block text is the page's text with its paragraph styles: the note shows without "> ".
    ASSERT_TRUE(block->rest || block->side);
    // A wrapped block splits its text between the part beside the board and the rest below, so
    // both are joined before searching.
    const QString shown = (block->wrapped ? block->side->get() + block->rest->get() : block->rest->get());
    EXPECT_TRUE(shown.contains("Count the liberties of a group")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("> ")) << shown.toStdString();
    EXPECT_FALSE(reader->text_widget->get().contains("> Count"));
}

TEST_F(TwiceLinkedViewTest, ADiagramLinkedTwiceShowsEachOccurrenceWithItsRange) {
    InlineDiagramPage *p = show_page(4);
    ASSERT_EQ(p->diagrams.size(), 2);
    // Without two equal entries the test would not show that occurrences are told apart, so it
    // stops here if the changed bookshelf does not give them.
    ASSERT_EQ(p->diagrams[0], p->diagrams[1]) << "the same diagram and view twice";
    // Boards are built as they scroll into view, and both are needed below.
    scroll_through(p);
    const QList<DiagramTextBlock *> both = cards(p);
    ASSERT_EQ(both.size(), 2);
    ASSERT_TRUE(both[0]->board && both[1]->board);
    // The first link has no range and shows the whole 9 by 9 board; the second is cut to 5 by 5.
    EXPECT_EQ(std::tuple(inline_viewer(*both[0])->visible_w, inline_viewer(*both[0])->visible_h), std::tuple(9, 9));
    EXPECT_EQ(std::tuple(inline_viewer(*both[1])->visible_w, inline_viewer(*both[1])->visible_h), std::tuple(5, 5));

    struct Case {
        int place;
        int width;
    };
    // The order 1, 0, 1 changes the width with every click, so a diagram window that kept its old
    // range for the same diagram would fail.
    for (const Case c : {Case{1, 5}, Case{0, 9}, Case{1, 5}}) {
        for (auto *b : both[c.place]->card->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Open")) b->click();
        settle();
        ASSERT_TRUE(viewer()) << c.place;
        EXPECT_EQ(viewer()->visible_w, c.width) << "the diagram window opened from link " << c.place;
        // The diagram is the same in both entries, so the index is what shows which occurrence was
        // opened.
        EXPECT_EQ(reader->diagram_combo->currentIndex(), c.place);
    }
}

TEST_F(InlineTextTest, ProblemsSolveAndHiddenAnswersShowAfterTheReveal) {
    InlineDiagramPage *problems = show_page(10);
    ASSERT_EQ(cards(problems).size(), 3);
    for (DiagramTextBlock *block : cards(problems)) {
        EXPECT_TRUE(button_texts(block->card).contains("Solve"));
        ASSERT_TRUE(block->board);
        EXPECT_FALSE(button_texts(block->board->widget()).contains(QStringLiteral("\u29C9")));
    }
    InlineDiagramPage *answers = show_page(11);
    ASSERT_EQ(cards(answers).size(), 4);
    DiagramTextBlock *first = cards(answers).first();
    // A hidden answer has no board at all; the placeholder text and the reveal button stand in its
    // place.
    EXPECT_FALSE(first->board);
    ASSERT_TRUE(first->show_answer);
    EXPECT_EQ(first->placeholder->text(), QStringLiteral("Answer hidden until the problem is solved."));
    // The answer is scripted before the click, because the click brings up the question.
    boxes.expect(DialogCall::YesNoCancel, QStringLiteral("Hidden answer")).answer_with(true);
    first->show_answer->click();
    settle();
    // The page is fetched again because revealing an answer may rebuild it; `first` and `answers`
    // are not used after this.
    InlineDiagramPage *after = page();
    ASSERT_TRUE(after);
    EXPECT_TRUE(cards(after)[0]->board) << "the answer shown";
    EXPECT_TRUE(cards(after)[1]->show_answer) << "the other answers stay hidden";
}

TEST_F(InlineTextTest, PictureOfTheProblemsPage) {
    InlineDiagramPage *p = show_page(10);
    ASSERT_TRUE(p);
    // Checked before the picture is taken, so that it does not show a page with boards still
    // missing.
    EXPECT_EQ(p->boards_built, 3);
    const QString dir = QStringLiteral(EKLO_TEST_OUTPUT_DIR);
    EXPECT_TRUE(reader->grab().save(dir + QStringLiteral("/inline_problems_page.png")));
    // And a page whose text flows beside its boards, one diagram linked there twice.
    show_page(4);
    // Confirms that page 4 really has text beside its board before it is saved as the example of
    // that layout.
    EXPECT_TRUE(cards(page()).first()->wrapped);
    EXPECT_TRUE(reader->grab().save(dir + QStringLiteral("/inline_wrapped_page.png")));
}

TEST_F(TwiceLinkedViewTest, TheTextsTokensOpenEachOccurrenceWithItsRange) {
    reader->diagram_display_mode.set(QStringLiteral("links"));
    peer().change_diagram_display();
    peer().goto_page(4);
    // In the links view there is no inline page, and the text area is back in its place.
    EXPECT_FALSE(page());
    EXPECT_TRUE(reader->text_widget->isVisible());
    auto click_token = [this](int number) {
        // The underscore at the end keeps token 1 from matching the tags of token 10 or 12.
        const QString stem = QStringLiteral("diagram_inline_%1_").arg(number);
        for (const QString &tag : reader->text_widget->tag_names()) {
            if (!tag.startsWith(stem)) continue;
            // Clicks at the start of the tag's first range, which is enough to reach the token.
            const auto ranges = reader->text_widget->tag_ranges(tag);
            reader->text_widget->simulate_tag_event(ranges.first().first.to_string(), toolkit::TagEvent::Click);
        }
        settle();
    };
    // Tokens count from 1 and the combo box from 0, so token 2 selects index 1. As with the cards,
    // the alternating order makes a range left over from the last click visible.
    for (const auto &[number, width] : {std::pair(2, 5), std::pair(1, 9), std::pair(2, 5)}) {
        click_token(number);
        ASSERT_TRUE(viewer()) << number;
        EXPECT_EQ(viewer()->visible_w, width) << "token " << number;
        EXPECT_EQ(reader->diagram_combo->currentIndex(), number - 1);
    }
}

TEST_F(InlineTextTest, TheCoordinatesOptionReachesTheInlineBoards) {
    // `p` is kept through both switches, so the option has to reach boards already built, without
    // the page being shown anew.
    InlineDiagramPage *p = show_page(10);
    ASSERT_EQ(p->boards_built, 3);
    reader->diagram_coordinates.set(false);
    peer().change_diagram_coordinates();
    settle();
    for (DiagramTextBlock *block : cards(p)) EXPECT_FALSE(inline_viewer(*block)->show_coordinates);
    // Switching back on proves that the boards follow the option both ways and do not just lose
    // their coordinates once.
    reader->diagram_coordinates.set(true);
    peer().change_diagram_coordinates();
    settle();
    for (DiagramTextBlock *block : cards(p)) EXPECT_TRUE(inline_viewer(*block)->show_coordinates);
}

TEST_F(InlineTextTest, ThePageShowsTheContentLanguage) {
    // The window and its database manager each hold a language; both are set before the page is
    // built.
    reader->content_language = QStringLiteral("uk");
    reader->db_manager->language = QStringLiteral("uk");
    InlineDiagramPage *p = show_page(4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->language, QStringLiteral("uk"));
    QStringList captions;
    // The first label found in a card is its caption.
    for (DiagramTextBlock *block : cards(p)) captions << block->card->findChildren<QLabel *>().first()->text();
    EXPECT_EQ(captions, (QStringList{"Діаграма 2. Білі в атарі", "Діаграма 2 зблизька"}));
    ASSERT_TRUE(cards(p).first()->board);
    EXPECT_TRUE(inline_viewer(*cards(p).first())->comment_text->toPlainText().startsWith("У білого каменя"))
        << "comments in Ukrainian";
}

namespace {
class StartInDiagramsTest : public InlineTextTest {
protected:
    void SetUp() override {
        // Has to come before the base SetUp(), which opens the window and reads this flag while
        // doing so.
        start_in_diagrams = true;
        ASSERT_NO_FATAL_FAILURE(InlineTextTest::SetUp());
    }
};
} // namespace

TEST_F(StartInDiagramsTest, AWindowOpenedInTheDiagramsViewShowsItsFirstPageInline) {
    // The test settles without going to a page, since show_page() would build the inline page
    // itself and hide a window that did not start with one.
    settle();
    ASSERT_TRUE(page()) << "the restored page is shown inline";
    EXPECT_FALSE(reader->text_widget->isVisible());
    // The inline page must hold as many diagrams as the window lists for the page.
    EXPECT_EQ(page()->diagrams.size(), peer().diagram_items().size());
}
