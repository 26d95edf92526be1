// The inline diagram page with an owner of its own (as the book editor's text window is one) and
// boards of the test's own: wrapping, rows, boards made near the view, problem cards, records and
// their board ranges, the boards' windows.
#include "eklo_book/editor/profiles/inline_diagram_page.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo;
using namespace eklo::book;
using namespace eklo::book::inline_page;

namespace {

// Boards of 19 and 9 visible columns: 19 x 24 + 44 and 9 x 24 + 44 pixels wide with coordinates.
constexpr int FULL_BOARD = 19;
// With coordinates the two boards want 500 and 260 pixels. The page cuts the first down to a card
// of 340, while the second keeps its full width.
constexpr int SMALL_BOARD = 9;
// One paragraph without a line feed, so a split beside the card has to fall inside it and the two
// parts can be joined and compared as they are.
const QString LONG_TEXT = QStringLiteral(
    "The text after a diagram belongs to it and flows beside its board when the board stands at the left or "
    "the right of the page, and it goes on under the board once the board ends. Each sentence here adds a "
    "line or two, so that the text is sure to be longer than the board is high when it is laid out beside it "
    "in a narrow column of about two hundred and fifty pixels. One more sentence, and another one, and a "
    "last one to make sure the text runs past the bottom of the card. And then the text goes on for a while "
    "longer, with more words about boards and stones, liberties and eyes, ladders and nets, so that the column "
    "beside the board is filled to its end and the rest of the text has to continue under the card at the "
    "full width of the page, where the lines are longer and fewer. The last words of this text stand there.");

// Keeps the settings in a JSON object that the tests can fill and read directly; saving only
// counts.
class MemoryStore : public InlineSettingsStore {
public:
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override {
        // The fallback is for an absent key; a stored null is returned as null.
        return data.contains(key) ? data.value(key) : fallback;
    }
    void set(const QString &key, const QJsonValue &value) override { data.insert(key, value); }
    void save() override { ++saves; }
    QJsonObject data;
    int saves = 0;
};

// A board as wide as its columns, as high as it is wide, that remembers what the page asked of it.
class FakeBoard : public QWidget, public InlineBoard {
public:
    FakeBoard(QWidget *parent, int columns, std::function<void()> opener)
        : QWidget(parent), columns(columns), opener(std::move(opener)) {}
    QWidget *widget() override { return this; }
    QList<QWidget *> wheel_widgets() override { return {}; }
    void set_coordinates(bool value) override { coordinates = value; }
    bool coordinates_shown() const override { return coordinates; }
    int natural_width() const override { return columns * 24 + (coordinates ? 44 : 16); }
    // The fixed square makes a card's height follow from its width, so the layout tests can work
    // with exact sizes.
    void fit_width(int width) override { setFixedSize(width, width); }
    void stop_auto() override { ++stops; }
    int shown_move() const override { return move; }
    void on_double_click(std::function<void()> action) override { double_click = std::move(action); }

    const int columns;
    std::function<void()> opener, double_click;
    bool coordinates = true;
    int move = 0;
    int stops = 0;
};

// Null while the block has no board yet, so tests assert on it before they use the board.
FakeBoard *fake(DiagramTextBlock *block) { return block->board ? dynamic_cast<FakeBoard *>(block->board) : nullptr; }

// What one request for a board window carried. The col_from value shows whether the record came
// with the link's own range.
struct OpenedWindow {
    qint64 dia_id;
    QString language;
    std::optional<int> move;
    std::optional<int> col_from;
    bool operator==(const OpenedWindow &) const = default;
};

// The page's owner, which answers from maps the tests fill and notes what the page asks of it. Its
// counters let a test tell a cached record from one that was read again.
class Owner : public InlinePageOwner {
public:
    std::optional<Diagram> diagram_record(int dia_id) override {
        // Counted before the lookup, so a request for an unknown diagram counts as well.
        ++reads;
        if (!records.contains(dia_id)) return std::nullopt;
        return records.value(dia_id);
    }
    InlineBoard *make_board(QWidget *card, const Diagram &, const PageDiagram &diagram, const QString &,
                            std::function<void()> open_window) override {
        // The card is the Qt parent and deletes the board with itself. An id that was not added
        // gets 0 columns.
        return new FakeBoard(card, columns.value(int(diagram.dia_id)), std::move(open_window));
    }
    void open_board_window(QWidget *, const Diagram &record, const PageDiagram &diagram, const QString &language,
                           std::optional<int> move) override {
        windows << OpenedWindow{diagram.dia_id, language, move, record.col_from};
    }
    InlineSettingsStore *settings_manager() override { return &store; }
    // The book 7 here and the page 3 below come back as the start of the key under which a
    // placement is stored.
    std::optional<int> book_id() const override { return 7; }
    std::optional<int> current_page() const override { return 3; }
    void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                 const QList<PageDiagram> &) override {
        widget.append_text(text);
        // As a renderer keeps its embedded symbols alive in the owner's list.
        markers << new QWidget(widget.viewport());
    }
    QList<QPointer<QWidget>> *embedded_marker_widgets() override { return &markers; }
    QList<QPointer<QWidget>> markers;
    void open_diagram(const PageDiagram &, int index) override { opened << index; }
    std::optional<QString> problem_state(const PageDiagram &d) override {
        if (states.contains(d.dia_id)) return states.value(d.dia_id);
        return std::nullopt;
    }
    void solve_problem(const PageDiagram &d) override { solved << d.dia_id; }
    bool reveal_answer(const PageDiagram &) override {
        // A granted reveal clears the state of each diagram, so the page finds an ordinary diagram
        // when it asks again; a refused one leaves the states as they were.
        if (reveal) states.clear();
        return reveal;
    }
    QList<Placement> load_page_placements() override {
        ++placement_reads;
        return placements;
    }

    // The record and the board's width are filed under the same id. The SGF must not be empty, or
    // the page shows a notice in place of the board.
    void add(int dia_id, int board_columns) {
        Diagram d;
        d.dia_id = dia_id;
        d.sgf = QStringLiteral("(;GM[1]FF[4]SZ[%1])").arg(board_columns);
        records.insert(dia_id, d);
        columns.insert(dia_id, board_columns);
    }
    void set_book_placement(const QString &value) {
        // The placement is filed under the book's id as text, so the 7 has to agree with book_id()
        // above.
        store.data.insert("text_inline_book_placements", QJsonObject{{"7", value}});
    }

    QMap<int, Diagram> records;
    QMap<int, int> columns;
    int reads = 0;
    QList<OpenedWindow> windows;
    MemoryStore store;
    QMap<int, QString> states;
    bool reveal = true;
    QList<int> opened, solved;
    QList<Placement> placements;
    int placement_reads = 0;
};

// Diagram ids count up from first_id, while captions start at D1 whatever the first id is.
QList<PageDiagram> links(int count, int first_id = 1) {
    QList<PageDiagram> out;
    for (int i = 0; i < count; ++i) out << PageDiagram{first_id + i, 0, QStringLiteral("D%1").arg(i + 1)};
    return out;
}

// Tokens are numbered from 1, so @DIAGRAM1 goes with the first link, which the page's own lists
// hold at index 0.
QString tokens(int count, const QString &text_after = QStringLiteral("x")) {
    QString out;
    for (int i = 1; i <= count; ++i) out += QStringLiteral("@DIAGRAM%1:Caption %1@\n%2\n").arg(i).arg(text_after);
    return out;
}

bool has_button(QWidget *card, const QString &text) {
    // Tests isHidden and not isVisible, so a button counts even if a widget above it is not on
    // screen.
    for (auto *b : card->findChildren<QPushButton *>())
        if (b->text() == text && !b->isHidden()) return true;
    return false;
}

class InlinePageTest : public ::testing::Test {
protected:
    std::unique_ptr<InlineDiagramPage> make(const QString &text, const QList<PageDiagram> &diagrams, int width = 620,
                                            int height = 700) {
        auto page = std::make_unique<InlineDiagramPage>(nullptr, owner, QStringLiteral("en"), text, diagrams);
        page->resize(width, height);
        // Showing the page and handling its events gives the viewport its real size before the
        // tests measure anything.
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    // Runs the pending layout passes (each 40 ms later) until none is left.
    void settle() {
        // Each step is longer than the 40 ms delay, so a pass that asks for another one gets it in
        // a later step. The time is virtual and the loop does not wait.
        for (int i = 0; i < 50; ++i) clock.advance(50);
    }

    toolkit::VirtualScheduler clock;
    // A page made in a test is a local variable there, so it is destroyed before this owner, which
    // it keeps using until the end.
    Owner owner;
};

} // namespace

TEST_F(InlinePageTest, WrapsBesideTheCardOnlyWhenEnoughWidthRemains) {
    owner.add(1, FULL_BOARD);
    struct Case {
        QString placement;
        int width;
        bool wrapped;
        int card_x;
    };
    // A 19 x 19 board is 340 wide: 260 pixels remain in a page of 600, 160 in one of 500.
    const QList<Case> cases{
        {"Left", 600, true, 0},    {"Left", 500, false, 80},   {"Right", 600, true, 260},
        {"Right", 500, false, 80}, {"Block", 600, false, 130},
    };
    for (const Case &c : cases) {
        owner.set_book_placement(c.placement);
        auto page = make(QStringLiteral("@DIAGRAM1:One@\n") + LONG_TEXT, links(1));
        // The board is made in a delayed pass, so it has to exist before layout() can be called
        // with a width of the test's choice.
        settle();
        DiagramTextBlock *block = page->blocks.first();
        ASSERT_TRUE(block->board) << c.placement.toStdString();
        const int height = block->layout(c.width);
        const std::string name = c.placement.toStdString() + " at " + std::to_string(c.width);
        EXPECT_EQ(block->card->width(), 340) << name;
        EXPECT_EQ(block->wrapped, c.wrapped) << name;
        EXPECT_EQ(block->card->x(), c.card_x) << name;
        const int card_height = block->card->height();
        if (c.wrapped) {
            EXPECT_TRUE(block->side->isVisibleTo(block)) << name;
            // A gap of 14 parts card and text: 600 - 340 - 14 = 246 pixels remain for the text,
            // which starts at 354 when the card stands at the left.
            EXPECT_EQ(block->side->width(), c.width - 340 - 14) << name;
            EXPECT_EQ(block->side->x(), c.placement == "Left" ? 354 : 0) << name;
            EXPECT_EQ(block->side->height(), card_height) << name;
            // What does not fit beside the card continues under it, nothing twice, nothing lost.
            const QString beside = block->side->get("1.0", "end-1c");
            const QString under = block->rest->get("1.0", "end-1c");
            EXPECT_GT(under.size(), 0) << name;
            // The two parts are joined with nothing between them, so even a blank lost at the
            // split would show.
            EXPECT_EQ((beside + under).toStdString(), LONG_TEXT.toStdString()) << name;
            EXPECT_EQ(block->rest->y(), card_height) << name;
        } else {
            // The side text may not exist at all if the block never wrapped, hence the null test
            // first.
            EXPECT_FALSE(block->side && block->side->isVisibleTo(block)) << name;
            EXPECT_EQ(block->rest->get("1.0", "end-1c"), LONG_TEXT) << name;
            EXPECT_EQ(block->rest->width(), c.width) << name;
        }
        // The block's height is the card, the text under it and 10 pixels of space.
        EXPECT_EQ(height, card_height + block->rest->height() + 10) << name;
    }
}

TEST_F(InlinePageTest, ShortTextBesideTheBoardLeavesNothingUnderIt) {
    owner.add(1, FULL_BOARD);
    owner.set_book_placement("Left");
    auto page = make(QStringLiteral("@DIAGRAM1:One@\nA short note.\n"), links(1));
    settle();
    DiagramTextBlock *block = page->blocks.first();
    const int height = block->layout(600);
    ASSERT_TRUE(block->wrapped);
    EXPECT_EQ(block->side->get("1.0", "end-1c"), QStringLiteral("A short note."));
    // With nothing left over the lower text is hidden, and the height below no longer counts it.
    EXPECT_FALSE(block->rest->isVisibleTo(block));
    EXPECT_EQ(height, block->card->height() + 10);
}

TEST_F(InlinePageTest, RowPlacementsLineCardsUpAndCentreAShortRow) {
    for (int id = 1; id <= 3; ++id) owner.add(id, SMALL_BOARD);
    owner.set_book_placement("Row of 2");
    auto page = make(tokens(3, "after"), links(3));
    settle();
    ASSERT_EQ(page->items.size(), 2);
    auto *first = qobject_cast<DiagramRow *>(page->items[0]);
    auto *second = qobject_cast<DiagramRow *>(page->items[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->blocks.size(), 2);
    EXPECT_EQ(second->blocks.size(), 1);
    const int width = page->canvas->viewport()->width();
    // Two columns share the width left by a gap of 12. In a viewport of 612 each is 300 wide, the
    // second card starts at 312 and a single one at (612 - 300) / 2 = 156.
    const int column = (width - 12) / 2;
    EXPECT_EQ(first->blocks[0]->x(), 0);
    EXPECT_EQ(first->blocks[1]->x(), column + 12);
    EXPECT_EQ(second->blocks[0]->x(), (width - column) / 2) << "the single card is centred";
    // The texts of a row's sections stand together under its cards.
    ASSERT_TRUE(first->text);
    EXPECT_EQ(first->text->text, QStringLiteral("after\n\nafter"));
    EXPECT_EQ(first->text->y(), first->cards->height());
    EXPECT_EQ(page->boards_built, 3);
}

TEST_F(InlinePageTest, ChangingAPlacementRebuildsOnlyForRows) {
    for (int id = 1; id <= 2; ++id) owner.add(id, SMALL_BOARD);
    owner.set_book_placement("Left");
    auto page = make(tokens(2), links(2));
    settle();
    // Pointers, so comparing the lists later tells whether the same widgets are still in use.
    const QList<QWidget *> before = page->items;
    QComboBox *choice = page->blocks[0]->position;
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->currentText(), QStringLiteral("Left"));

    // Qt sends textActivated for a choice made by the user and not for one set from code, so the
    // test emits it itself.
    emit choice->textActivated(QStringLiteral("Right"));
    settle();
    EXPECT_EQ(page->items, before) << "Left to Right lays the page out again";
    EXPECT_EQ(page->placement(0), QStringLiteral("Right"));
    EXPECT_EQ(page->blocks[0]->card->x(), page->canvas->viewport()->width() - page->blocks[0]->card->width());

    // Only the first diagram enters a row. The second keeps the book's placement, so there are
    // still two items: a row of one and a plain block.
    emit page->blocks[0]->position->textActivated(QStringLiteral("Row of 2"));
    settle();
    EXPECT_NE(page->items.first(), before.first()) << "entering a row builds the blocks anew";
    ASSERT_EQ(page->items.size(), 2);
    EXPECT_TRUE(qobject_cast<DiagramRow *>(page->items[0]));
    // The second choice replaced the first under the same key, although each of the two was saved.
    EXPECT_EQ(owner.store.data.value("text_inline_placements").toObject(), (QJsonObject{{"7:3:0:1:0", "Row of 2"}}));
    EXPECT_EQ(owner.store.saves, 2);
}

TEST_F(InlinePageTest, BoardsAreMadeOnlyNearTheView) {
    const int count = 12;
    for (int id = 1; id <= count; ++id) owner.add(id, FULL_BOARD);
    auto page = make(tokens(count, LONG_TEXT), links(count), 620, 500);
    settle();
    const int first = page->boards_built;
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 5) << "only the blocks within 200 pixels of the view";
    for (DiagramTextBlock *b : page->blocks) {
        if (!b->board) continue;
        // The view is still at the top, so a board may start at most 200 pixels below its 500
        // pixels of height.
        EXPECT_LE(b->mapTo(page->body, QPoint(0, 0)).y(), 500 + 200);
    }
    // A jump to the end makes the last boards only; scrolling back through makes each board once.
    QScrollBar *bar = page->canvas->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    // The blocks jumped over must stay without boards, so the count may grow by just a few.
    EXPECT_LT(page->boards_built, first + 5);
    while (bar->value() > 0) {
        // Steps of 400 are shorter than the view, so no block is passed over. The bar stops at 0,
        // which ends the loop.
        bar->setValue(bar->value() - 400);
        settle();
    }
    EXPECT_EQ(page->boards_built, count) << "every board once scrolled through";
    // Boards were asked for over many passes, so equal counts show that a record is kept once it
    // has been read.
    EXPECT_EQ(owner.reads, count) << "each record read once";
    EXPECT_EQ(owner.placement_reads, 1) << "the page's ranges read once";
}

TEST_F(InlinePageTest, ProblemCardsSolveAndHiddenAnswersWaitForTheReveal) {
    owner.add(1, SMALL_BOARD);
    owner.add(2, SMALL_BOARD);
    // Diagram 1 is a problem still to be solved and diagram 2 an answer held back until then.
    owner.states = {{1, "problem"}, {2, "hidden"}};
    auto page = make(tokens(2), {{1, 1, QString("Problem")}, {2, 1, QString("Answer")}});
    settle();
    DiagramTextBlock *problem = page->blocks[0];
    DiagramTextBlock *answer = page->blocks[1];
    EXPECT_TRUE(has_button(problem->card, "Solve"));
    EXPECT_TRUE(has_button(problem->card, "Edit"));
    ASSERT_TRUE(fake(problem));
    EXPECT_FALSE(fake(problem)->opener) << "a problem has no window opener";
    // On a problem card the double click leads to solving, so the list of opened windows stays
    // empty.
    fake(problem)->double_click();
    EXPECT_EQ(owner.solved, QList<int>{1});
    EXPECT_TRUE(owner.windows.isEmpty());

    EXPECT_FALSE(answer->board);
    EXPECT_EQ(answer->placeholder->text(), QStringLiteral("Answer hidden until the problem is solved."));
    ASSERT_TRUE(answer->show_answer);
    owner.reveal = false;
    answer->show_answer->click();
    EXPECT_FALSE(answer->board) << "a refused reveal keeps the answer hidden";
    owner.reveal = true;
    // The owner now clears its states, and the board that was held back is made in the passes that
    // follow. The button goes away with the notice.
    answer->show_answer->click();
    settle();
    EXPECT_TRUE(answer->board);
    EXPECT_FALSE(answer->show_answer);
    EXPECT_FALSE(has_button(answer->card, "Solve"));
}

TEST_F(InlinePageTest, RecordsTakeTheRangeOfTheLinkAtTheirPlaceOnly) {
    owner.add(1, SMALL_BOARD);
    owner.add(2, SMALL_BOARD);
    auto placed = [](qint64 id, std::optional<int> from) {
        Placement p;
        p.diagram_id = id;
        // The range covers four columns from the given one and rows 1 to 4; without a start the
        // columns stay open.
        p.stored = shared::BoardView(from, from ? std::optional<int>(*from + 3) : std::nullopt, 1, 4);
        return p;
    };
    // The third link of the page is of diagram 2, the third diagram of the page is diagram 1.
    owner.placements = {placed(1, 1), placed(2, 2), placed(2, 5)};
    const QList<PageDiagram> diagrams{{1, 0, std::nullopt}, {2, 0, std::nullopt}, {1, 0, std::nullopt}};
    auto page = make(QStringLiteral("text"), diagrams);
    // A range needs both the place and the diagram to match. The first two agree; the third
    // placement is for diagram 2 while diagram 1 stands there, so that record gets no range, not
    // even the one diagram 1 has at the first place.
    EXPECT_EQ(page->diagram_data(0).col_from, 1);
    EXPECT_EQ(page->diagram_data(1).col_from, 2);
    EXPECT_EQ(page->diagram_data(2).col_from, std::nullopt);
    // Diagram 1 appears twice but is read once, and still the two places have different ranges, so
    // a range set for one must not show in the other.
    EXPECT_EQ(owner.reads, 2);

    // The record is found but has no SGF, which leads to a notice naming the reason.
    Diagram empty;
    empty.dia_id = 3;
    owner.records.insert(3, empty);
    auto broken = make(QStringLiteral("@DIAGRAM1:Broken@"), {{3, 0, std::nullopt}});
    settle();
    ASSERT_TRUE(broken->blocks.first()->placeholder);
    EXPECT_EQ(broken->blocks.first()->placeholder->text(), QStringLiteral("Diagram unavailable: SGF is missing"));
}

TEST_F(InlinePageTest, TheBoardsWindowContinuesAtItsMoveAndCoordinatesFollow) {
    owner.add(1, SMALL_BOARD);
    owner.placements = {[] {
        Placement p;
        p.diagram_id = 1;
        p.stored = shared::BoardView(2, 6, 1, 4);
        return p;
    }()};
    auto page = make(QStringLiteral("@DIAGRAM1:One@"), {{1, 1, QString("One")}});
    settle();
    FakeBoard *board = fake(page->blocks.first());
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->opener);
    // The board's own button and a double click open the window at the board's move, with the
    // link's range; the board stops playing first.
    board->move = 1;
    board->opener();
    board->move = 3;
    board->double_click();
    EXPECT_EQ(owner.windows, (QList<OpenedWindow>{{1, "en", 1, 2}, {1, "en", 3, 2}}));
    EXPECT_EQ(board->stops, 2);
    page->open_window(0);
    EXPECT_EQ(owner.windows.last(), (OpenedWindow{1, "en", std::nullopt, 2})) << "without a board, no move";

    EXPECT_TRUE(board->coordinates);
    const int wide = page->blocks.first()->card->width();
    EXPECT_EQ(wide, 9 * 24 + 44);
    // The board's natural width drops from 260 to 232, and a later layout pass brings the card
    // along.
    page->set_coordinates(false);
    settle();
    EXPECT_FALSE(board->coordinates);
    EXPECT_EQ(page->blocks.first()->card->width(), 9 * 24 + 16) << "the card narrows with the board";
}

TEST_F(InlinePageTest, AnOwnerWithoutBoardsShowsWhy) {
    class NoBoards : public Owner {
    public:
        InlineBoard *make_board(QWidget *, const Diagram &, const PageDiagram &, const QString &,
                                std::function<void()>) override {
            return nullptr;
        }
    } none;
    none.add(1, SMALL_BOARD);
    // Built directly, because make() passes the test's common owner. The page is declared after
    // its own owner and so is destroyed first.
    InlineDiagramPage page(nullptr, none, QStringLiteral("en"), QStringLiteral("@DIAGRAM1:One@"), links(1));
    page.resize(620, 700);
    page.show();
    settle();
    ASSERT_TRUE(page.blocks.first()->placeholder);
    EXPECT_EQ(page.blocks.first()->placeholder->text(), QStringLiteral("Diagram unavailable: No board viewer"));
    EXPECT_EQ(page.boards_built, 0);
}

TEST_F(InlinePageTest, TheWheelScrollsThePageAndTheOwnersListsAreGivenBack) {
    for (int id = 1; id <= 4; ++id) owner.add(id, FULL_BOARD);
    {
        auto page = make(tokens(4, LONG_TEXT), links(4), 620, 400);
        settle();
        EXPECT_EQ(owner.markers.size(), 4) << "one text widget a block that does not wrap";
        QScrollBar *bar = page->canvas->verticalScrollBar();
        ASSERT_EQ(bar->value(), 0);
        // Qt counts 120 for one notch of a usual wheel, so -240 is two notches down.
        QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->canvas->viewport(), &down);
        EXPECT_EQ(bar->value(), 2 * bar->singleStep()) << "two units for two wheel steps";
        // 100 is short of one notch and gives 0 units. It is sent to a text inside the page, which
        // must not scroll on its own account or move the page.
        QWheelEvent small(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 100), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->blocks.first()->rest->viewport(), &small);
        EXPECT_EQ(bar->value(), 2 * bar->singleStep()) << "less than a step rounds towards zero";

        // If the old blocks left their entries behind, the list would hold 8 here.
        page->rebuild();
        settle();
        EXPECT_EQ(owner.markers.size(), 4) << "a rebuild gives back what the old blocks took";
        // Added after the page's own entries, so cutting the list back to an earlier length would
        // lose it. It has no parent, and the test deletes it below.
        owner.markers << new QWidget; // not the page's
    }
    // Null pointers would still count in the size, so 1 means that the page removed its entries
    // and did not just let their widgets die.
    ASSERT_EQ(owner.markers.size(), 1) << "the page's entries go with it, others stay";
    delete owner.markers.first().data();
}
