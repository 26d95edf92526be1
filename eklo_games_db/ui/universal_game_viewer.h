#pragma once
// A window that replays one game of the games base (read by its id from the main base's games
// table) or given as SGF text: the board at a move, the steps to the first, previous, next and
// last move, and the players and result.
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QLabel;

namespace eklo::games {

class UniversalGameViewer : public toolkit::TopWindow {
public:
    // The canvas tag of the ring on the last move played.
    static constexpr const char *LAST_MOVE_TAG = "last_move_marker";

    // With a game id the window is titled "Game #{id}" and reads the game on a connection of its
    // own; a failed connection or a missing game shows an error box and closes the window. The
    // title is used only with SGF content.
    UniversalGameViewer(QWidget *parent, const QVariantMap &conn_params, std::optional<qint64> game_id,
                        const QString &sgf_content = {}, const QString &title = {});

    // Shows the position after `count` moves (clamped to the game), captures taken off, the last
    // move ringed. Home, Left, Right and End step as the buttons do.
    void show_move(int count);
    int current_move() const { return current_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    const shared::GoBoard &board() const { return board_; }
    const QStringList &moves() const { return moves_; }
    // False once a failed read closed the window.
    bool loaded() const { return loaded_; }

    QLabel *info_label = nullptr;
    QLabel *move_label = nullptr;

private:
    bool read_game(const QVariantMap &conn_params, qint64 game_id);
    void fail(const QString &message);
    void ring_move(const QPoint &point);

    QStringList moves_;
    int current_ = 0;
    bool loaded_ = false;
    toolkit::TagCanvas *canvas_ = nullptr;
    shared::GoBoard board_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    std::unique_ptr<shared::GoBoardRenderer> renderer_;
};

} // namespace eklo::games
