/*
 * Carries the engine's requests over to the problem editor and reads the board back for it. The
 * editor is held by reference and must outlive the host, while the callbacks are optional and
 * tested before each call.
 */
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"

#include "eklo_core/logging.h"
#include "eklo_shared/board/go_board.h"

namespace eklo::problems::input {

BoardStones ProblemEditorEngineHost::board_stones() const {
    const shared::GoBoard &board = editor_.go_board;
    // A separate copy, so later edits on the board do not reach it. Points with neither stone
    // colour are left as constructed.
    BoardStones stones(board.num_x, board.num_y);
    for (int y = 1; y <= board.num_y; ++y)
        for (int x = 1; x <= board.num_x; ++x) {
            const QString stone = board.get_stone(x, y);
            if (stone == shared::BLACK_STONE) stones.set(x, y, go::Color::Black);
            else if (stone == shared::WHITE_STONE) stones.set(x, y, go::Color::White);
        }
    return stones;
}

void ProblemEditorEngineHost::log(EngineLogLevel level, const QString &text) {
    static const core::Logger logger = core::get_logger("eklo.problems.engine");
    switch (level) {
    case EngineLogLevel::Debug: logger.debug(text); break;
    case EngineLogLevel::Info: logger.info(text); break;
    case EngineLogLevel::Warning: logger.warning(text); break;
    case EngineLogLevel::Error: logger.error(text); break;
    }
    if (log_sink) log_sink(level, text);
}

void ProblemEditorEngineHost::engine_enabled_changed() {
    // Stored before the save callback runs, so that the save can include it.
    editor_.settings["editor_engine_enabled"] = true;
    if (settings_save) settings_save();
}

void ProblemEditorEngineHost::play_engine_move(int x, int y) {
    if (editor_.mode != "variations") editor_.set_mode("variations");
    // Set before the move is played, so code run by that move already sees it as the engine's; the
    // redraw comes last and shows the result.
    editor_.engine_just_moved = true;
    editor_.play_variation_move(x, y);
    if (redraw) redraw();
}

} // namespace eklo::problems::input
