#pragma once
// Board 1 of a game study: the book-style static diagram of the current part of the game (or the
// current chunk of sequential memorization) with numbered stones, its hint square and its overlap
// list, and presses turned into board points. It reads the controller and never changes it.
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_study/core/board_geometry.h"
#include "eklo_study/core/game_study_controller.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::study {

class OverlapOverlay;
class StudyDatabase;

using BoardClick = std::function<void(int x, int y)>;

// The stones standing before move n (moves 1 to n − 1 replayed with captures), by point.
std::map<BoardPoint, QString> position_before_move(const StaticDiagramRenderer &moves, int n, int total_moves);
// "Move:B:12" / "Move:W:7": the numbered stone marker of a move.
QString numbered_marker(StoneColor color, int display_number);
QString plain_marker(StoneColor color);

class Board1Manager {
public:
    Board1Manager(toolkit::TagCanvas &canvas, int board_size = 900, BoardClick on_click = {},
                  StudyDatabase *study_db = nullptr);
    ~Board1Manager();

    toolkit::TagCanvas &canvas;
    int board_size;
    int margin;
    int cell_size;
    BoardClick on_click;
    StudyDatabase *study_db;
    GameStudyController *controller = nullptr;
    shared::GoBoard board{19, 19};
    std::unique_ptr<shared::GoBoardRenderer> renderer;
    std::optional<QString> hint_canvas_id;
    OverlapOverlay *overlap_overlay = nullptr;

    void set_controller(GameStudyController *controller_) { controller = controller_; }
    void render_diagram();
    void render_sequential_diagram();
    void resize_board(int new_size);
    void show_hint();
    void clear_hint();
    void enable_clicks();
    void disable_clicks();

    // The display grid as drawn last: the marker of each point (row y, column x), "Empty" when none.
    QString marker_at(int x, int y) const { return grid_[index(x, y)]; }

private:
    static int index(int x, int y) { return y * 19 + x; }
    void read_display_options();
    void clear_and_draw_empty();
    void draw_markers();
    void on_press(double px, double py);
    QString display_footnote(const QString &footnote, const StaticDiagram &diagram, bool drop_unreadable,
                             bool chunk_only, int chunk_start, int chunk_end) const;

    shared::SceneBoardCanvas scene_;
    std::shared_ptr<QVariantMap> settings_ = std::make_shared<QVariantMap>();
    std::array<QString, 361> grid_;
};

} // namespace eklo::study
