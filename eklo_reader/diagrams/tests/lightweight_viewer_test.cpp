// The diagram window and the inline board, offscreen.
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/diagrams/tests/diagram_viewer_test_peer.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/ui.h"

#include "eklo_core/errors.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

class RecordSource : public DiagramViewerSource {
public:
    QMap<int, QVariantMap> records;
    DiagramViewerBehavior *registered = nullptr;
    int closed = 0;
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<eklo::book::Diagram> get_diagram_for_viewer(int dia_id) override {
        if (!records.contains(dia_id)) return std::nullopt;
        return eklo::book::Diagram::from_json(records.value(dia_id));
    }
    void set_lightweight_diagram_viewer(DiagramViewerBehavior *v) override { registered = v; }
    DiagramViewerBehavior *lightweight_diagram_viewer() const override { return registered; }
    void viewer_closed(DiagramViewerBehavior *v) override {
        if (registered == v) registered = nullptr;
        ++closed;
    }
};

QVariantMap record(const QString &sgf, const QVariantMap &extra = {}) {
    QVariantMap r{{"SGF", sgf}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
}

// Black stones, white stones and numbers drawn on a canvas.
struct Drawn {
    int black = 0;
    int white = 0;
    QStringList numbers;
};

Drawn drawn(const eklo::toolkit::TagCanvas &canvas) {
    Drawn d;
    d.black = int(canvas.find_withtag("black").size());
    d.white = int(canvas.find_withtag("white").size());
    for (int id : canvas.find_withtag("number")) {
        if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(canvas.item(id))) d.numbers << text->text();
        else if (auto *rich = dynamic_cast<QGraphicsTextItem *>(canvas.item(id))) d.numbers << rich->toPlainText();
    }
    return d;
}

QPushButton *find_button(QWidget *root, const QString &text) {
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
}

const char *LADDER = "(;SZ[9]AB[cc]AW[dc]EKFR[1];B[ed];W[dd];B[de]C[Atari again.]EKFR[2];W[ce];B[cd]EKST[1]EKFR[3])";

} // namespace

TEST(DiagramWindow, StepsThroughTheVariantAndRedraws) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    source.records[7] = record(LADDER);
    LightweightDiagramViewerWindow window(nullptr, &source, 7, 2, "Ladder");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(source.registered, &window);
    EXPECT_EQ(window.windowTitle(), "Diagram - Ladder");
    // Its step row needs more than the least width of 480: the window opens wide enough for it,
    // "Coordinates" and the spacing buttons whole.
    EXPECT_GE(window.width(), window.minimumSizeHint().width());
    EXPECT_GE(window.coordinates_check->width(), window.coordinates_check->sizeHint().width());
    for (const char *text : {"<<", ">|", "Guess", "+", "-"}) {
        QPushButton *b = find_button(&window, text);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_LE(b->mapTo(&window, QPoint(b->width(), 0)).x(), window.width()) << text;
    }
    EXPECT_EQ(window.current_move, 3);
    Drawn d = drawn(*window.canvas);
    EXPECT_EQ(d.black, 3);
    EXPECT_EQ(d.white, 2);
    EXPECT_EQ(d.numbers.size(), 3);

    QTest::mouseClick(find_button(&window, "<"), Qt::LeftButton);
    d = drawn(*window.canvas);
    EXPECT_EQ(window.current_move, 2);
    EXPECT_EQ(d.black, 2);
    EXPECT_EQ(d.numbers.size(), 2);
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(window.current_move, 0);
    EXPECT_EQ(drawn(*window.canvas).numbers.size(), 0);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.current_move, 1);
    EXPECT_EQ(drawn(*window.canvas).numbers, QStringList{"1"});
    QTest::mouseClick(find_button(&window, ">|"), Qt::LeftButton);
    EXPECT_EQ(window.current_move, 3);
    EXPECT_TRUE(window.status_label->text().startsWith("Ladder | variant 2, move 3/3 | MN 1 | full 9x9"));
    ASSERT_NE(window.comment_text, nullptr);
    EXPECT_EQ(window.comment_text->toPlainText(), "Atari again.");

    // Auto-play from the end starts again at the variant's start, one move per delay.
    QTest::mouseClick(find_button(&window, QStringLiteral("\u25B6")), Qt::LeftButton);
    EXPECT_EQ(window.current_move, 0);
    EXPECT_EQ(DiagramViewerTestPeer::auto_button(window)->text(), QStringLiteral("\u25A0"));
    clock.advance(1000);
    EXPECT_EQ(window.current_move, 1);
    clock.advance(2000);
    EXPECT_EQ(window.current_move, 3);
    EXPECT_EQ(DiagramViewerTestPeer::auto_button(window)->text(), QStringLiteral("\u25B6"));

    // The reload takes another frame: the reset leaves the captured-free position, numbered from 1.
    window.reload_diagram(7, 3, "Ladder 3");
    EXPECT_EQ(window.variation_start, 4);
    d = drawn(*window.canvas);
    EXPECT_EQ(d.numbers, (QStringList{"1"}));
    EXPECT_EQ(window.windowTitle(), "Diagram - Ladder 3");

    // A failed reload keeps what the window showed.
    // It is not read again: the opener may by now give another record (such as one without the
    // page's range) for the diagram shown.
    source.records[7] = record("(;SZ[13];B[aa]EKFR[3])");
    source.records[9] = record("(;SZ[9];B[aa]EKFR[1])");
    const QString status = window.status_label->text();
    EXPECT_THROW(window.reload_diagram(8, 1, "Missing"), eklo::core::RuntimeError);
    EXPECT_THROW(window.reload_diagram(9, 2, "No frame 2"), eklo::core::ValueError);
    EXPECT_EQ(window.dia_id, 7);
    EXPECT_EQ(window.n_var, 3);
    EXPECT_EQ(window.diagram_name, "Ladder 3");
    EXPECT_EQ(window.board_w, 9);
    EXPECT_EQ(window.moves.size(), 5);
    EXPECT_EQ(window.status_label->text(), status);
    EXPECT_EQ(window.windowTitle(), "Diagram - Ladder 3");
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(window.current_move, 4);

    // Without navigation in the source the previous/next keys ring the bell.
    int rings = 0;
    eklo::toolkit::set_bell_handler([&] { ++rings; });
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(rings, 1);
    eklo::toolkit::set_bell_handler({});

    DiagramViewerTestPeer::on_close(window);
    EXPECT_EQ(source.registered, nullptr);
    EXPECT_EQ(source.closed, 1);
}

TEST(DiagramWindow, LayoutOfVariantZeroAndOfComments) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    source.records[1] = record("(;SZ[19]AB[pd]C[Look at the corner.];B[dd])");
    source.records[2] = record("(;SZ[19]AB[aa];B[ab]C[Note.];W[ac])",
                               {{"col_from", 1}, {"col_to", 4}, {"row_from", 1}, {"row_to", 19}});
    {
        LightweightDiagramViewerWindow window(nullptr, &source, 1, 0);
        window.show();
        EXPECT_EQ(find_button(&window, "<"), nullptr);
        EXPECT_NE(find_button(&window, "Previous Diagram"), nullptr);
        EXPECT_NE(find_button(&window, "Next Diagram"), nullptr);
        EXPECT_EQ(window.moves.size(), 0);
        EXPECT_TRUE(window.status_label->text().contains("initial position"));
        // The comment of the root goes under the board: 110 pixels more.
        ASSERT_NE(window.comment_text, nullptr);
        const int canvas_h = 2 * 22 + 18 * 28 + 28;
        // That size, as far as the screen holds it (the test screen is 800 pixels high).
        const QRect screen = window.screen()->availableGeometry();
        const int frame = window.frameGeometry().height() - window.height();
        EXPECT_EQ(window.height(), std::min(canvas_h + 82 + 110 + 32, screen.height() - frame));
        DiagramViewerTestPeer::on_close(window);
    }
    {
        // A tall narrow view puts the comments beside the board: 260 pixels wider.
        LightweightDiagramViewerWindow window(nullptr, &source, 2, 1);
        window.show();
        EXPECT_EQ(window.visible_w, 4);
        EXPECT_EQ(window.visible_h, 19);
        ASSERT_NE(window.comment_text, nullptr);
        // (or as wide as its rows of buttons need, when that is more)
        EXPECT_EQ(window.width(), std::max({480, 2 * 22 + 3 * 28 + 28 + 16 + 260, window.minimumSizeHint().width()}));
        DiagramViewerTestPeer::on_close(window);
    }
}

TEST(DiagramWindow, AtItsSmallestTheWindowShowsTheWholeBoard) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    source.records[1] = record("(;SZ[19]AB[pd]C[A comment of several lines.\nSecond.\nThird.];B[dd]C[More.])");
    LightweightDiagramViewerWindow window(nullptr, &source, 1, 1);
    window.show();
    ASSERT_NE(window.comment_text, nullptr);
    window.resize(1, 1); // the smallest the window allows
    QCoreApplication::processEvents();
    clock.advance(80);
    QCoreApplication::processEvents();
    const QSize canvas = window.canvas->viewport()->size();
    const int pad = 22;
    // 19 rows at the spacing the fitting chose stand inside the canvas.
    EXPECT_GE(canvas.height(), 2 * pad + 18 * 14 + 14);
    EXPECT_LE(2 * pad + 18 * window.stone_diameter, canvas.height());
    EXPECT_LE(window.comment_text->height(), window.comment_text->maximumHeight());
    DiagramViewerTestPeer::on_close(window);
}

TEST(DiagramWindow, ConstructionErrorsReachTheOpener) {
    RecordSource source;
    source.records[1] = record("(;SZ[99])");
    source.records[2] = record("(;SZ[9]EKFR[1];B[aa]EKFR[2])");
    EXPECT_THROW(LightweightDiagramViewerWindow(nullptr, &source, 1, 0), eklo::core::ValueError);
    EXPECT_THROW(LightweightDiagramViewerWindow(nullptr, &source, 2, 5), eklo::core::ValueError);
    EXPECT_THROW(LightweightDiagramViewerWindow(nullptr, &source, 3, 0), eklo::core::RuntimeError);
    EXPECT_EQ(source.registered, nullptr);
}

TEST(InlineBoard, DrawsWhatTheWindowDrawsAndFitsItsWidth) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    source.records[7] = record(LADDER);
    LightweightDiagramViewerWindow window(nullptr, &source, 7, 2);
    window.show();
    QWidget page;
    InlineDiagramViewer board(&page, &source, source.records[7], 7, 2, "Ladder", "en");
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(source.registered, &window); // the inline board registers nowhere
    EXPECT_EQ(board.current_move, window.current_move);
    const Drawn a = drawn(*window.canvas);
    const Drawn b = drawn(*board.canvas);
    EXPECT_EQ(a.black, b.black);
    EXPECT_EQ(a.white, b.white);
    QStringList an = a.numbers, bn = b.numbers;
    an.sort();
    bn.sort();
    EXPECT_EQ(an, bn);
    EXPECT_EQ(board.canvas->width(), 340);
    EXPECT_DOUBLE_EQ(board.stone_diameter, 24.0); // a 9x9 board is held at the largest spacing

    // The arrow keys act once the board has the focus.
    board.canvas->setFocus();
    QTest::keyClick(board.canvas, Qt::Key_Left);
    EXPECT_EQ(board.current_move, 2);
    QTest::keyClick(board.canvas, Qt::Key_Home);
    EXPECT_EQ(board.current_move, 0);
    DiagramViewerTestPeer::on_close(window);

    source.records[8] = record("(;SZ[19]AB[dd])");
    InlineDiagramViewer full(&page, &source, source.records[8], 8, 0);
    EXPECT_NEAR(full.stone_diameter, 296.0 / 19, 1e-9);
    EXPECT_EQ(full.canvas->size(), QSize(340, 340));
    EXPECT_EQ(find_button(&full, "<"), nullptr);
}

TEST(DiagramWindow, ZoomAndFittingToTheWindow) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    source.records[1] = record("(;SZ[9]AB[ee])");
    LightweightDiagramViewerWindow window(nullptr, &source, 1, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clock.advance(100);
    const double before = window.stone_diameter;
    QWheelEvent wheel(QPointF(10, 10), window.canvas->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.canvas->viewport(), &wheel);
    EXPECT_EQ(window.stone_diameter, before + 2);
    window.stone_diameter = 72;
    DiagramViewerTestPeer::change_stone_diameter(window, 2);
    EXPECT_EQ(window.stone_diameter, 72);

    // A bigger window: 80 ms after the last change the spacing fills the canvas.
    window.stone_diameter = 28;
    window.resize(900, 900);
    QCoreApplication::processEvents();
    clock.advance(79);
    EXPECT_EQ(window.stone_diameter, 28);
    clock.advance(1);
    const QSize canvas = window.canvas->viewport()->size();
    const int expected = std::clamp(std::min((canvas.width() - 44) / 9, (canvas.height() - 44) / 9), 14, 72);
    EXPECT_EQ(window.stone_diameter, expected);
    DiagramViewerTestPeer::on_close(window);
}

namespace {

// The glyphs of every coordinate label and the stone discs as drawn in the scene: every label
// must stay clear of every stone (outline included).
QStringList labels_touching_stones(const eklo::toolkit::TagCanvas &canvas) {
    struct Disc {
        QPointF centre;
        double radius;
    };
    QList<Disc> discs;
    for (int id : canvas.find_withtag("stone")) {
        auto *stone = dynamic_cast<QGraphicsEllipseItem *>(canvas.item(id));
        if (!stone) continue;
        const QRectF r = stone->mapRectToScene(stone->rect());
        discs.append({r.center(), r.width() / 2 + stone->pen().widthF() / 2});
    }
    QStringList touching;
    for (int id : canvas.find_withtag("coordinate")) {
        auto *label = dynamic_cast<QGraphicsSimpleTextItem *>(canvas.item(id));
        if (!label) continue;
        const QFontMetricsF metrics(label->font());
        const QRectF glyphs = label->mapRectToScene(
            metrics.tightBoundingRect(label->text()).translated(0, metrics.ascent()));
        for (const Disc &d : discs) {
            const double nx = std::clamp(d.centre.x(), glyphs.left(), glyphs.right());
            const double ny = std::clamp(d.centre.y(), glyphs.top(), glyphs.bottom());
            if (std::hypot(nx - d.centre.x(), ny - d.centre.y()) < d.radius) touching << label->text();
        }
    }
    return touching;
}

} // namespace

// Stones on the edge lines never hide a coordinate label, on any side, at any spacing.
TEST(DiagramWindow, CoordinatesStayClearOfEdgeStonesAtEveryZoom) {
    eklo::toolkit::VirtualScheduler clock;
    RecordSource source;
    // A 9x9 board with a stone on every edge point: labels left and above.
    QString edge = QStringLiteral("(;SZ[9]AB");
    for (const QChar c : QStringLiteral("abcdefghi")) edge += QStringLiteral("[%1a][a%1]").arg(c);
    edge += QStringLiteral("AW");
    for (const QChar c : QStringLiteral("bcdefghi")) edge += QStringLiteral("[%1i][i%1]").arg(c);
    source.records[1] = record(edge + ")");
    // The bottom-right corner of a 19x19 board, stones on both edges: labels right and below.
    source.records[2] = record("(;SZ[19]AB[sm][sn][so][sp][sq][sr][ss]AW[ms][ns][os][ps][qs][rs])",
                               {{"Board_Part", "br"}, {"Width", 7}, {"Height", 7}});
    for (int id : {1, 2}) {
        LightweightDiagramViewerWindow window(nullptr, &source, id, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int spacing : {14, 18, 28, 44, 72}) {
            window.stone_diameter = spacing - 2;
            DiagramViewerTestPeer::change_stone_diameter(window, 2);
            ASSERT_EQ(window.stone_diameter, spacing);
            ASSERT_FALSE(window.canvas->find_withtag("coordinate").isEmpty());
            EXPECT_EQ(labels_touching_stones(*window.canvas), QStringList())
                << "diagram " << id << ", spacing " << spacing;
        }
        DiagramViewerTestPeer::on_close(window);
    }
    // The inline board's spacing is a fraction of a pixel.
    QWidget page;
    for (int width : {150, 260, 340, 600}) {
        InlineDiagramViewer board(&page, &source, source.records[2], 2, 0);
        board.fit_width(width);
        EXPECT_EQ(labels_touching_stones(*board.canvas), QStringList()) << "inline width " << width;
    }
}
