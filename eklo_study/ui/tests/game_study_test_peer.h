#pragma once
// What tests and benchmarks reach of the dual-board widget and the single-game window beyond their
// public face: the clicks at a point and the handlers the buttons call.
#include "eklo_study/ui/game_study_board_widget.h"
#include "eklo_study/ui/game_study_window.h"

namespace eklo::study {

class GameStudyBoardWidgetTestPeer {
public:
    explicit GameStudyBoardWidgetTestPeer(GameStudyBoardWidget &widget) : w_(widget) {}

    // A press at the centre of the point (x, y) of board 1 or board 2.
    void click_board1(int x, int y) {
        w_._on_canvas_click(w_.geometry1, w_.geometry1.centre(x), w_.geometry1.centre(y));
    }
    void click_board2(int x, int y) {
        w_._on_canvas_click(w_.geometry2, w_.geometry2.centre(x), w_.geometry2.centre(y));
    }
    void draw_board1() { w_._draw_board1(); }
    QString marker1(int x, int y) const { return w_.board1.board.at(x + 1, y + 1).stone; }
    QString marker2(int x, int y) const { return w_.board2.board.at(x + 1, y + 1).stone; }

private:
    GameStudyBoardWidget &w_;
};

class GameStudyWindowTestPeer {
public:
    explicit GameStudyWindowTestPeer(GameStudyWindow &window) : w_(window) {}

    void toggle_pause() { w_._toggle_pause(); }
    void finish_session() { w_._finish_session(); }

private:
    GameStudyWindow &w_;
};

} // namespace eklo::study
