// The inline diagram page with an owner of its own (as the book editor's text window is one):
// wrapping, rows, boards made near the view, problem cards, records and their board ranges.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"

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
using namespace eklo::reader;

namespace {

const QString FULL_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd][pd]AW[dp][pp];B[qf];W[nc])");
const QString SMALL_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[9]AB[cc]AW[gg];B[ee])");
const QString LONG_TEXT = QStringLiteral(
    "The text after a diagram belongs to it and flows beside its board when the board stands at the left or "
    "the right of the page, and it goes on under the board once the board ends. Each sentence here adds a "
    "line or two, so that the text is sure to be longer than the board is high when it is laid out beside it "
    "in a narrow column of about two hundred and fifty pixels. One more sentence, and another one, and a "
    "last one to make sure the text runs past the bottom of the card. And then the text goes on for a while "
    "longer, with more words about boards and stones, liberties and eyes, ladders and nets, so that the column "
    "beside the board is filled to its end and the rest of the text has to continue under the card at the "
    "full width of the page, where the lines are longer and fewer. The last words of this text stand there.");

class MemoryStore : public InlineSettingsStore {
public:
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override {
        return data.contains(key) ? data.value(key) : fallback;
    }
    void set(const QString &key, const QJsonValue &value) override { data.insert(key, value); }
    void save() override { ++saves; }
    QJsonObject data;
    int saves = 0;
};

class Records : public DiagramViewerSource {
public:
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) override {
        ++reads;
        if (!records.contains(dia_id)) return std::nullopt;
        return records.value(dia_id);
    }
    QMap<int, book::Diagram> records;
    int reads = 0;
};

class Owner : public InlinePageOwner {
public:
    DiagramViewerSource *viewer() override { return &source; }
    InlineSettingsStore *settings_manager() override { return &store; }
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
        if (reveal) states.clear();
        return reveal;
    }
    QList<book::Placement> load_page_placements() override {
        ++placement_reads;
        return placements;
    }

    void add(int dia_id, const QString &sgf) {
        book::Diagram d;
        d.dia_id = dia_id;
        d.sgf = sgf;
        source.records.insert(dia_id, d);
    }
    void set_book_placement(const QString &value) {
        store.data.insert("text_inline_book_placements", QJsonObject{{"7", value}});
    }

    Records source;
    MemoryStore store;
    QMap<int, QString> states;
    bool reveal = true;
    QList<int> opened, solved;
    QList<book::Placement> placements;
    int placement_reads = 0;
};

QList<PageDiagram> links(int count, int first_id = 1) {
    QList<PageDiagram> out;
    for (int i = 0; i < count; ++i) out << PageDiagram{first_id + i, 0, QStringLiteral("D%1").arg(i + 1)};
    return out;
}

QString tokens(int count, const QString &text_after = QStringLiteral("x")) {
    QString out;
    for (int i = 1; i <= count; ++i) out += QStringLiteral("@DIAGRAM%1:Caption %1@\n%2\n").arg(i).arg(text_after);
    return out;
}

bool has_button(QWidget *card, const QString &text) {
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
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    // Runs the pending layout passes (each 40 ms later) until none is left.
    void settle() {
        for (int i = 0; i < 50; ++i) clock.advance(50);
    }

    toolkit::VirtualScheduler clock;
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
            EXPECT_EQ(block->side->width(), c.width - 340 - 14) << name;
            EXPECT_EQ(block->side->x(), c.placement == "Left" ? 354 : 0) << name;
            EXPECT_EQ(block->side->height(), card_height) << name;
            // What does not fit beside the card continues under it, nothing twice, nothing lost.
            const QString beside = block->side->get("1.0", "end-1c");
            const QString under = block->rest->get("1.0", "end-1c");
            EXPECT_GT(under.size(), 0) << name;
            EXPECT_EQ((beside + under).toStdString(), LONG_TEXT.toStdString()) << name;
            EXPECT_EQ(block->rest->y(), card_height) << name;
        } else {
            EXPECT_FALSE(block->side && block->side->isVisibleTo(block)) << name;
            EXPECT_EQ(block->rest->get("1.0", "end-1c"), LONG_TEXT) << name;
            EXPECT_EQ(block->rest->width(), c.width) << name;
        }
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
    const QList<QWidget *> before = page->items;
    QComboBox *choice = page->blocks[0]->position;
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->currentText(), QStringLiteral("Left"));

    emit choice->textActivated(QStringLiteral("Right"));
    settle();
    EXPECT_EQ(page->items, before) << "Left to Right lays the page out again";
    EXPECT_EQ(page->placement(0), QStringLiteral("Right"));
    EXPECT_EQ(page->blocks[0]->card->x(), page->canvas->viewport()->width() - page->blocks[0]->card->width());

    emit page->blocks[0]->position->textActivated(QStringLiteral("Row of 2"));
    settle();
    EXPECT_NE(page->items.first(), before.first()) << "entering a row builds the blocks anew";
    ASSERT_EQ(page->items.size(), 2);
    EXPECT_TRUE(qobject_cast<DiagramRow *>(page->items[0]));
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
        EXPECT_LE(b->mapTo(page->body, QPoint(0, 0)).y(), 500 + 200);
    }
    // A jump to the end makes the last boards only; scrolling back through makes each board once.
    QScrollBar *bar = page->canvas->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_LT(page->boards_built, first + 5);
    while (bar->value() > 0) {
        bar->setValue(bar->value() - 400);
        settle();
    }
    EXPECT_EQ(page->boards_built, count) << "every board once scrolled through";
    EXPECT_EQ(owner.source.reads, count) << "each record read once";
    EXPECT_EQ(owner.placement_reads, 1) << "the page's ranges read once";
}

TEST_F(InlinePageTest, ProblemCardsSolveAndHiddenAnswersWaitForTheReveal) {
    owner.add(1, SMALL_BOARD);
    owner.add(2, SMALL_BOARD);
    owner.states = {{1, "problem"}, {2, "hidden"}};
    auto page = make(tokens(2), {{1, 1, QString("Problem")}, {2, 1, QString("Answer")}});
    settle();
    DiagramTextBlock *problem = page->blocks[0];
    DiagramTextBlock *answer = page->blocks[1];
    EXPECT_TRUE(has_button(problem->card, "Solve"));
    EXPECT_TRUE(has_button(problem->card, "Edit"));
    ASSERT_TRUE(problem->board);
    EXPECT_FALSE(has_button(problem->board, QStringLiteral("\u29C9"))) << "a problem has no window opener";
    QTest::mouseDClick(problem->board->canvas->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(owner.solved, QList<int>{1});

    EXPECT_FALSE(answer->board);
    EXPECT_EQ(answer->placeholder->text(), QStringLiteral("Answer hidden until the problem is solved."));
    ASSERT_TRUE(answer->show_answer);
    owner.reveal = false;
    answer->show_answer->click();
    EXPECT_FALSE(answer->board) << "a refused reveal keeps the answer hidden";
    owner.reveal = true;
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
        book::Placement p;
        p.diagram_id = id;
        p.stored = shared::BoardView(from, from ? std::optional<int>(*from + 3) : std::nullopt, 1, 4);
        return p;
    };
    // The third link of the page is of diagram 2, the third diagram of the page is diagram 1.
    owner.placements = {placed(1, 1), placed(2, 2), placed(2, 5)};
    const QList<PageDiagram> diagrams{{1, 0, std::nullopt}, {2, 0, std::nullopt}, {1, 0, std::nullopt}};
    auto page = make(QStringLiteral("text"), diagrams);
    EXPECT_EQ(page->diagram_data(0).col_from, 1);
    EXPECT_EQ(page->diagram_data(1).col_from, 2);
    EXPECT_EQ(page->diagram_data(2).col_from, std::nullopt);
    EXPECT_EQ(owner.source.reads, 2);

    book::Diagram empty;
    empty.dia_id = 3;
    owner.source.records.insert(3, empty);
    auto broken = make(QStringLiteral("@DIAGRAM1:Broken@"), {{3, 0, std::nullopt}});
    settle();
    ASSERT_TRUE(broken->blocks.first()->placeholder);
    EXPECT_EQ(broken->blocks.first()->placeholder->text(), QStringLiteral("Diagram unavailable: SGF is missing"));
}

TEST_F(InlinePageTest, TheBoardsWindowContinuesAtItsMoveAndCoordinatesFollow) {
    owner.add(1, FULL_BOARD);
    auto page = make(QStringLiteral("@DIAGRAM1:One@"), {{1, 1, QString("One")}});
    settle();
    InlineDiagramViewer *board = page->blocks.first()->board;
    ASSERT_TRUE(board);
    board->current_move = 1;
    board->redraw();
    // The board's own opener: the window continues at the board's move.
    QPushButton *opener = nullptr;
    for (auto *b : board->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("\u29C9")) opener = b;
    ASSERT_TRUE(opener);
    opener->click();
    LightweightDiagramViewerWindow *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<LightweightDiagramViewerWindow *>(w)) window = v;
    ASSERT_TRUE(window);
    std::unique_ptr<LightweightDiagramViewerWindow> owned(window);
    EXPECT_EQ(window->dia_id, 1);
    EXPECT_EQ(window->n_var, 1);
    EXPECT_EQ(window->current_move, 1);

    EXPECT_TRUE(board->show_coordinates);
    const int wide = page->blocks.first()->card->width();
    page->set_coordinates(false);
    settle();
    EXPECT_FALSE(board->show_coordinates);
    EXPECT_LE(page->blocks.first()->card->width(), wide);
}

TEST_F(InlinePageTest, TheWheelScrollsThePageAndTheOwnersListsAreGivenBack) {
    for (int id = 1; id <= 4; ++id) owner.add(id, FULL_BOARD);
    {
        auto page = make(tokens(4, LONG_TEXT), links(4), 620, 400);
        settle();
        EXPECT_EQ(owner.markers.size(), 4) << "one text widget a block that does not wrap";
        QScrollBar *bar = page->canvas->verticalScrollBar();
        ASSERT_EQ(bar->value(), 0);
        QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->canvas->viewport(), &down);
        EXPECT_EQ(bar->value(), 2 * bar->singleStep()) << "two units for two wheel steps";
        QWheelEvent small(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 100), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->blocks.first()->rest->viewport(), &small);
        EXPECT_EQ(bar->value(), 2 * bar->singleStep()) << "less than a step rounds towards zero";

        page->rebuild();
        settle();
        EXPECT_EQ(owner.markers.size(), 4) << "a rebuild gives back what the old blocks took";
        owner.markers << new QWidget; // not the page's
    }
    ASSERT_EQ(owner.markers.size(), 1) << "the page's entries go with it, others stay";
    delete owner.markers.first().data();
}
