// Guessing the book's moves on a recorded board, with the viewer's timers on the virtual clock.
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_shared/render/recording_canvas.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

class RecordSource : public DiagramViewerSource {
public:
    QString sgf;
    QVariantMap settings;
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<eklo::book::Diagram> get_diagram_for_viewer(int) override {
        return eklo::book::Diagram::from_json(QVariantMap{{"Dia_ID", 1}, {"SGF", sgf}});
    }
    bool has_settings() const override { return true; }
    QVariant setting(const QString &key, const QVariant &fallback) const override {
        return settings.value(key, fallback);
    }
    std::optional<QString> content_language() const override { return QStringLiteral("en"); }
};

class GuessViewer : public DiagramViewerBehavior {
public:
    using DiagramViewerBehavior::_guess;
    using DiagramViewerBehavior::_step_forward;
    using DiagramViewerBehavior::_toggle_auto;
    using DiagramViewerBehavior::_toggle_guess;
    using DiagramViewerBehavior::DiagramViewerBehavior;
    using DiagramViewerBehavior::GuessMark;
    eklo::shared::RecordingCanvas recording;
    QObject owner;
    QString guess_label = QStringLiteral("Guess");
    QString shown_status;

    void open() {
        _load_diagram_from_db();
        _configure_viewport();
        _select_sequence();
        _draw();
    }
    // A left click on the board point (column, row), or off it by (dx, dy) pixels.
    void click(int column, int row, double dx = 0, double dy = 0) {
        const DiagramGeometry g = *_geometry;
        _guess_click(QPointF(g.x0 + (column - start_x) * g.step + dx, g.y0 + (row - start_y) * g.step + dy));
    }
    QString message() const { return _guess ? _guess->message : QString(); }
    int tagged(const QString &tag) const { return static_cast<int>(recording.with_tag(tag).size()); }

protected:
    eklo::shared::BoardCanvas *board_canvas() override { return &recording; }
    QSize canvas_size() const override { return {500, 500}; }
    quint64 _after(int ms, std::function<void()> fn) override {
        return eklo::toolkit::scheduler().after(&owner, ms, std::move(fn));
    }
    void _cancel_after(quint64 id) override { eklo::toolkit::scheduler().cancel(id); }
    void _show_guess_label(const QString &text) override { guess_label = text; }
    void _show_status(const QString &text) override { shown_status = text; }
};

struct Game {
    RecordSource source;
    GuessViewer viewer{&source, 1, 1};
    explicit Game(const QString &sgf) {
        source.sgf = sgf;
        viewer.open();
    }
};

TEST(DiagramGuess, RepliesComeByThemselvesAndTheScoreIsKept) {
    eklo::toolkit::VirtualScheduler clock;
    // Black cc, White dd, Black ee: the reader plays black, white replies.
    Game game("(;SZ[9];B[cc];W[dd];B[ee])");
    GuessViewer &v = game.viewer;
    v._toggle_guess();
    ASSERT_TRUE(v._guess);
    EXPECT_EQ(v._guess->color, "B");
    EXPECT_EQ(v.guess_label, "Stop");
    EXPECT_EQ(v.current_move, 0);
    EXPECT_EQ(v.shown_status, "Black to play: click the next move.");

    // Half way between columns 3 and 4 (2.5 steps from the left edge) goes to the even one: 3.
    ASSERT_EQ(v.start_x, 1);
    v.click(4, 3, -0.5 * v.stone_diameter);
    EXPECT_EQ(v.message(), "Right.");
    EXPECT_EQ(v.current_move, 1);
    // No click counts while the reply is pending.
    v.click(5, 5);
    EXPECT_EQ(v._guess->asked, 1);
    // The reply comes after the larger of 300 ms and half the auto-play delay (1000 ms).
    clock.advance(499);
    EXPECT_EQ(v.current_move, 1);
    clock.advance(1);
    EXPECT_EQ(v.current_move, 2);
    clock.advance(500);
    EXPECT_EQ(v.message(), "Black to play: click the next move.");

    // A wrong click, then the right one: asked but not found at the first try.
    v.click(1, 1);
    EXPECT_EQ(v.message(), "Not this one. Try again.");
    EXPECT_EQ(v._guess->marks, (QList<GuessViewer::GuessMark>{{QPoint(1, 1), "miss"}}));
    EXPECT_EQ(v.tagged("miss"), 2); // a cross of two lines
    v.click(5, 5);
    EXPECT_TRUE(v._guess->marks.isEmpty());
    clock.advance(500);
    EXPECT_FALSE(v._guess);
    EXPECT_EQ(v.shown_status, "Done: 1 of 2 moves guessed at the first try.");
    EXPECT_EQ(v.guess_label, "Guess");
    EXPECT_EQ(v.current_move, 3);
}

TEST(DiagramGuess, TwoMissesShowTheAnswerThenPlayIt) {
    eklo::toolkit::VirtualScheduler clock;
    Game game("(;SZ[9];W[cc])");
    GuessViewer &v = game.viewer;
    v._toggle_guess();
    EXPECT_EQ(v.message(), "White to play: click the next move.");
    v.click(1, 1);
    v.click(4, 3);
    EXPECT_EQ(v.message(), "The move is here.");
    EXPECT_EQ(v._guess->marks, (QList<GuessViewer::GuessMark>{{QPoint(4, 3), "miss"}, {QPoint(3, 3), "answer"}}));
    EXPECT_EQ(v.tagged("answer"), 1);
    EXPECT_EQ(v.current_move, 0);
    clock.advance(1199);
    EXPECT_EQ(v.current_move, 0);
    clock.advance(1);
    EXPECT_EQ(v.current_move, 1);
    EXPECT_EQ(v.tagged("guess"), 0);
    clock.advance(500);
    EXPECT_EQ(v.shown_status, "Done: 0 of 1 moves guessed at the first try.");
}

TEST(DiagramGuess, PassesAreSkippedAndClicksOffTheBoardMiss) {
    eklo::toolkit::VirtualScheduler clock;
    {
        Game passes("(;SZ[9];B[];W[])");
        passes.viewer._toggle_guess();
        EXPECT_FALSE(passes.viewer._guess);
        EXPECT_EQ(passes.viewer.guess_label, "Guess");
    }
    // White passes, then black has to play again: the pass is passed over without asking.
    Game game("(;SZ[9];B[cc];W[];B[dd])");
    GuessViewer &v = game.viewer;
    game.source.settings["diagram_viewer_auto_play_ms"] = 2000;
    v._toggle_guess();
    v.click(3, 3);
    clock.advance(999);
    EXPECT_EQ(v.current_move, 1);
    clock.advance(1);
    EXPECT_EQ(v.current_move, 2);
    EXPECT_EQ(v.message(), "Black to play: click the next move.");
    v.click(-3, 3);
    EXPECT_EQ(v.message(), "Not this one. Try again.");
    EXPECT_EQ(v.tagged("miss"), 0); // outside the view: counted, not drawn
    // Any move stops the game; so does auto-play.
    v._step_forward();
    EXPECT_FALSE(v._guess);
    v._toggle_guess();
    ASSERT_TRUE(v._guess);
    v._toggle_auto();
    EXPECT_FALSE(v._guess);
    EXPECT_EQ(clock.pending(), 1); // only the auto-play step
}

} // namespace
