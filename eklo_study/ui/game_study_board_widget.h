#pragma once
// A self-contained study panel for one game: board 1 (the static diagram) and board 2 (the moves
// found so far) side by side, board 2's navigation, the information labels, a feedback line and
// the hint, skip and give-up buttons. It keeps its own study state: the diagrams of its
// StaticDiagramRenderer, its MoveGuesser and its HintSystem; it knows the full study of the
// diagrams only.
//
// After the attempts on a move ran out, the correct move is shown a second later; clicks wait
// meanwhile, and the pending showing adds that very move only if it is still the one to find.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_study/core/board_geometry.h"
#include "eklo_study/core/hint_system.h"
#include "eklo_study/core/move_guesser.h"
#include "eklo_study/core/static_diagram.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::study {

class OverlapOverlay;

// Seconds on some steady scale: the wall clock by default, a test's own clock otherwise.
using StudyClock = std::function<double()>;
StudyClock wall_clock();

struct BoardWidgetGameOptions {
    QString diagram_mode = QStringLiteral("all");
    int moves_per_diagram = 25;
    int max_attempts = 3;
    int hint_size = 5; // kept, not used by the widget
    bool hide_move_numbers = false;
    bool hint_board1_enabled = true;
    int hint_board1_size = 5;
    bool hint_board2_enabled = true;
    int hint_board2_size = 5;
    int hint_board2_after = 2;
};

class GameStudyBoardWidget : public QWidget {
    friend class GameStudyBoardWidgetTestPeer;

public:
    // on_move_completed(seconds spent on the move, the guesser's statistics before its reset).
    using MoveCompleted = std::function<void(double, const GuessStatistics &)>;
    GameStudyBoardWidget(QWidget *parent, int board1_size = 1000, int board2_size = 600,
                         MoveCompleted on_move_completed = {}, StudyClock clock = {});
    ~GameStudyBoardWidget() override;

    // Raises what goes wrong, after logging it; a record of another size than 19 lines is refused.
    void load_game(const QString &sgf_content, const BoardWidgetGameOptions &options = {});
    GuessStatistics get_statistics() const { return move_guesser.get_statistics(); }
    void set_paused(bool paused);

    // Study state
    std::unique_ptr<StaticDiagramRenderer> diagram_renderer;
    std::optional<StaticDiagram> current_diagram;
    int diagram_index = 0;
    int current_move_index = 0; // moves found so far
    int total_moves = 0;
    std::map<BoardPoint, StoneColor> board_stones;
    std::vector<Move> played_moves;
    bool is_paused = false;
    int navigation_move_index = 0;
    MoveGuesser move_guesser{3};
    HintSystem hint_system{19};
    std::optional<double> move_start_time;

    // Options (load_game)
    QString diagram_mode = QStringLiteral("all");
    int moves_per_diagram = 25;
    int max_attempts = 3;
    int hint_size = 5;
    bool hide_move_numbers = false;
    bool hint_board1_enabled = true;
    int hint_board1_size = 5;
    bool hint_board2_enabled = true;
    int hint_board2_size = 5;
    int hint_board2_after = 2;

    // Display
    int board1_size;
    int board2_size;
    BoardGeometry geometry1;
    BoardGeometry geometry2;
    toolkit::TagCanvas *canvas1 = nullptr;
    toolkit::TagCanvas *canvas2 = nullptr;
    shared::GoBoard board1{19, 19};
    shared::GoBoard board2{19, 19};
    std::unique_ptr<shared::GoBoardRenderer> renderer1;
    std::unique_ptr<shared::GoBoardRenderer> renderer2;
    OverlapOverlay *overlap_overlay = nullptr;
    MoveCompleted on_move_completed;
    StudyClock clock;

    QLabel *diagram_label = nullptr;
    QLabel *move_label = nullptr;
    QLabel *attempt_label = nullptr;
    QLabel *feedback_label = nullptr;
    QList<QPushButton *> nav_buttons; // start, -10, -1, +1, +10, end
    QPushButton *hint_button = nullptr;
    QPushButton *skip_button = nullptr;
    QPushButton *give_up_button = nullptr;

private:
    void _create_ui();
    void _on_canvas_click(const BoardGeometry &geometry, double px, double py);
    void _handle_correct_guess(const Move &move);
    void _handle_wrong_guess(int distance);
    void _show_correct_move();
    void _record_found_move(const Move &move);
    void _check_diagram_change();
    void _draw_board1();
    void _draw_board2();
    void _draw_hints();
    void _show_board2_hint();
    void _update_labels();
    void _navigate(int index);
    void _draw_navigation();

    bool loaded() const { return diagram_renderer != nullptr; }
    std::optional<Move> next_move() const;
    std::vector<StaticDiagram> diagrams() const;
    // The earlier diagrams' stones, plain, a later diagram's over an earlier one's.
    void put_earlier_diagrams(shared::GoBoard &board) const;
    void draw_markers(shared::GoBoard &board, shared::GoBoardRenderer &renderer, const BoardGeometry &geometry);
    void ring_last_move(const Move &move);
    void set_feedback(const QString &text, const QString &colour);

    std::unique_ptr<shared::SceneBoardCanvas> scene1_;
    std::unique_ptr<shared::SceneBoardCanvas> scene2_;
    std::shared_ptr<QVariantMap> settings1_ = std::make_shared<QVariantMap>();
    std::shared_ptr<QVariantMap> settings2_ = std::make_shared<QVariantMap>();
    std::optional<toolkit::TimerId> pending_show_;
    int pending_move_number_ = 0;
};

} // namespace eklo::study
