#pragma once
// The board-1 window of a study run: only board 1 and one information line. It keeps itself
// square when resized and fits the board to the new size; closing it tells the owner first.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_games_db/data/local_game.h"
#include "eklo_study/ui/board1_manager.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace eklo::study {

class DiagramWindow : public toolkit::TopWindow {
public:
    DiagramWindow(QWidget *parent, int board1_size = 900, std::function<void()> on_close = {}, BoardClick on_click = {},
                  StudyDatabase *study_db = nullptr);

    int board1_size;
    std::function<void()> on_close;
    BoardClick on_click;
    StudyDatabase *study_db;
    toolkit::TagCanvas *canvas = nullptr;
    std::unique_ptr<Board1Manager> board1_manager;
    QLabel *info_label = nullptr;

    void set_controller(GameStudyController *controller);
    void render_diagram();
    void update_info(const std::optional<games::LocalGame> &game_info = std::nullopt);
    void show_hint() { board1_manager->show_hint(); }
    void clear_hint() { board1_manager->clear_hint(); }
    // The board side for a window side s (the information line's height taken off).
    int board_side_for(int window_side) const;
    // The side of the square a resize to size keeps: the larger side, at most what the screen holds.
    int square_side_for(const QSize &size) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void close_requested();

    int _square_requests = 0; // resizes to the square asked for since the last square came back
    int _last_canvas_size;
};

} // namespace eklo::study
