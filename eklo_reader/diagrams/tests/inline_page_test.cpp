// The reader's side of the inline diagram page: its boards (InlineDiagramViewer) read the records
// through the owner's DiagramViewerSource, open the reader's diagram window at their move, follow
// the coordinates option, and a problem's board solves on a double click and has no window button.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo;
using namespace eklo::reader;

namespace {

// Two moves follow the setup stones, so move 1 is neither the start nor the end: a window that
// opened at either of those would fail the check on its current move.
const QString FULL_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd][pd]AW[dp][pp];B[qf];W[nc])");
const QString SMALL_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[9]AB[cc]AW[gg];B[ee])");

class Records : public DiagramViewerSource {
public:
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) override {
        // Counted before the lookup, so a request for an id that is not held counts too.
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
    void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                 const QList<PageDiagram> &) override {
        widget.append_text(text);
    }
    void open_diagram(const PageDiagram &, int) override {}
    std::optional<QString> problem_state(const PageDiagram &d) override {
        // Only ids listed in states count as problems; for the others the empty optional is the
        // answer, which differs from an empty string.
        if (states.contains(d.dia_id)) return states.value(d.dia_id);
        return std::nullopt;
    }
    void solve_problem(const PageDiagram &d) override { solved << d.dia_id; }
    QList<book::Placement> load_page_placements() override { return {}; }

    void add(int dia_id, const QString &sgf) {
        book::Diagram d;
        d.dia_id = dia_id;
        d.sgf = sgf;
        // A second add() with the same id replaces the first record, as QMap holds one value per
        // key.
        source.records.insert(dia_id, d);
    }

    Records source;
    QMap<int, QString> states;
    QList<int> solved;
};

// Gives the first descendant button with exactly this text, hidden ones included, or nullptr. The
// tests use both answers: one needs the button, the other needs it to be absent.
QPushButton *button(QWidget *parent, const QString &text) {
    for (auto *b : parent->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

class ReaderInlinePageTest : public ::testing::Test {
protected:
    // Shows the page at a fixed size, lets Qt deliver the pending events, then moves the virtual
    // clock on by 50 steps of 50, 2500 ms in all, so that work the page has scheduled within that
    // time runs before a test looks at it.
    std::unique_ptr<InlineDiagramPage> make(const QString &text, const QList<PageDiagram> &diagrams) {
        auto page = std::make_unique<InlineDiagramPage>(nullptr, owner, QStringLiteral("en"), text, diagrams);
        page->resize(620, 700);
        page->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 50; ++i) clock.advance(50);
        return page;
    }

    // The clock and the owner are fixture members, so they outlive the page, which each test holds
    // in a local variable.
    toolkit::VirtualScheduler clock;
    Owner owner;
};

} // namespace

TEST_F(ReaderInlinePageTest, TheBoardsWindowContinuesAtItsMoveAndCoordinatesFollow) {
    owner.add(1, FULL_BOARD);
    auto page = make(QStringLiteral("@DIAGRAM1:One@"), {{1, 1, QString("One")}});
    InlineDiagramViewer *board = inline_viewer(*page->blocks.first());
    ASSERT_TRUE(board);
    EXPECT_EQ(owner.source.reads, 1) << "the record comes through the owner's source";
    // Setting the field alone is not enough here; redraw() brings the board to that move before
    // its button is clicked.
    board->current_move = 1;
    board->redraw();
    // The board's own opener: the window continues at the board's move.
    QPushButton *opener = button(board, QStringLiteral("\u29C9"));
    ASSERT_TRUE(opener);
    opener->click();
    LightweightDiagramViewerWindow *window = nullptr;
    // The click hands back no pointer, so the new window is looked up among the application's
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<LightweightDiagramViewerWindow *>(w)) window = v;
    ASSERT_TRUE(window);
    // Deletes the window when the test ends, also after a failed check; declared after page, it
    // goes before the page does.
    std::unique_ptr<LightweightDiagramViewerWindow> owned(window);
    EXPECT_EQ(window->dia_id, 1);
    EXPECT_EQ(window->n_var, 1);
    EXPECT_EQ(window->current_move, 1);

    EXPECT_TRUE(board->show_coordinates);
    EXPECT_TRUE(page->blocks.first()->board->coordinates_shown());
    const int wide = page->blocks.first()->card->width();
    page->set_coordinates(false);
    for (int i = 0; i < 50; ++i) clock.advance(50);
    EXPECT_FALSE(board->show_coordinates);
    // Not strictly less: the card may keep its width without the labels, but it must not grow.
    EXPECT_LE(page->blocks.first()->card->width(), wide);
}

TEST_F(ReaderInlinePageTest, AProblemsBoardSolvesOnADoubleClickAndHasNoWindowButton) {
    owner.add(1, SMALL_BOARD);
    // Set before make(), so the state is already known while the page builds its board and
    // buttons.
    owner.states = {{1, "problem"}};
    auto page = make(QStringLiteral("@DIAGRAM1:Problem@"), {{1, 1, QString("Problem")}});
    InlineDiagramViewer *board = inline_viewer(*page->blocks.first());
    ASSERT_TRUE(board);
    EXPECT_FALSE(button(board, QStringLiteral("\u29C9")));
    // Sent to the viewport because a scroll area receives its mouse events there, not on the outer
    // widget.
    QTest::mouseDClick(board->canvas->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    // Comparing the whole list also catches a double click that asks for the solver twice.
    EXPECT_EQ(owner.solved, QList<int>{1});
}
