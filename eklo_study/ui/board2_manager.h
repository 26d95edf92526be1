#pragma once
// Board 2 of a game study: the replay board. It shows the moves played so far as a real position
// (captures removed), marks the last one, shows the board-2 hint and wrong-click circles, steps
// back and forth through the played moves, and turns presses into board points. It reads the
// controller and never changes it; what a press means is the owner's business.
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_study/core/game_study_controller.h"
#include "eklo_study/ui/board1_manager.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QAbstractButton;

namespace eklo::study {

class StudyDatabase;

class Board2Manager {
public:
    Board2Manager(toolkit::TagCanvas &canvas, int board_size = 600, QList<QAbstractButton *> nav_buttons = {},
                  BoardClick on_click = {}, StudyDatabase *study_db = nullptr);

    toolkit::TagCanvas &canvas;
    int board_size;
    int margin;
    int cell_size;
    QList<QAbstractButton *> nav_buttons;
    BoardClick on_click;
    StudyDatabase *study_db;
    GameStudyController *controller = nullptr;
    shared::GoBoard board{19, 19};
    std::unique_ptr<shared::GoBoardRenderer> renderer;
    QString last_move_marker = QStringLiteral("circle");
    bool navigation_enabled = false;
    int navigation_move_index = 0;
    std::optional<QString> hint_canvas_id;
    QList<int> wrong_click_hint_ids;
    std::optional<int> wrong_click_hint_id;

    void set_controller(GameStudyController *controller_) { controller = controller_; }
    // Sets the geometry for a new side (the owner's resize); the next render uses it.
    void set_board_size(int size);
    void render_board();
    void show_hint();
    void show_hint_at(int x, int y, int size);
    void clear_hint();
    void show_wrong_click_hint(int x, int y, bool keep_existing = false);
    void clear_wrong_click_hint();
    void enable_navigation();
    void disable_navigation();
    void navigate_to_move(int move_index);
    void nav_goto_start() { navigate_to_move(0); }
    void nav_goto_end();
    void nav_back_1() { navigate_to_move(navigation_move_index - 1); }
    void nav_back_10() { navigate_to_move(navigation_move_index - 10); }
    void nav_forward_10() { navigate_to_move(navigation_move_index + 10); }
    void nav_forward_1();
    // Moves shown by the last render.
    int shown_move_count() const { return shown_moves_; }

private:
    void read_display_options();
    void draw_last_move_marker(int x, int y);
    void set_buttons_enabled(bool on);

    shared::SceneBoardCanvas scene_;
    std::shared_ptr<QVariantMap> settings_ = std::make_shared<QVariantMap>();
    int shown_moves_ = 0;
};

} // namespace eklo::study
