/*
 * Holds the state of one studied game and moves it forward: a StaticDiagramRenderer built from the
 * SGF text supplies the real moves, and the stones and played moves grow with current_move_index.
 * load_game has to succeed first. A caller then uses check_guess, which judges a point against the
 * next move without placing anything, and advance_move, which places the stone, moves the chunk or
 * diagram on and calls the callbacks. restore_to_move rebuilds the state by replaying from the
 * first move. The attempt counter in move_guesser also decides when the Board 2 hint appears and
 * how large it is.
 */
#include "eklo_study/core/game_study_controller.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <algorithm>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.game_study_controller"));
    return log;
}

} // namespace

GameStudyController::GameStudyController(MoveCompleted on_move_completed_, DiagramChanged on_diagram_changed_,
                                         std::optional<std::uint32_t> hint_seed)
    : on_move_completed(std::move(on_move_completed_)), on_diagram_changed(std::move(on_diagram_changed_)),
      hint_system(19, hint_seed), hint_seed_(hint_seed) {}

void GameStudyController::load_game(const QString &sgf_content, const StudyLoadOptions &options) {
    try {
        // Built into a local first: if the constructor throws on the SGF text, no member has
        // changed yet and the game loaded before stays usable.
        auto renderer = std::make_unique<StaticDiagramRenderer>(sgf_content);
        total_moves = renderer->total_moves;
        diagram_mode = options.diagram_mode;
        // Below 1 the split into diagrams or chunks would never end.
        moves_per_diagram = std::max(1, options.moves_per_diagram);
        max_attempts = options.max_attempts;
        hint_size = options.hint_size;
        hide_move_numbers = options.hide_move_numbers;
        hint_board1_enabled = options.hint_board1_enabled;
        hint_board1_size = options.hint_board1_size;
        hint_board2_enabled = options.hint_board2_enabled;
        hint_board2_size = options.hint_board2_size;
        hint_board2_after = options.hint_board2_after;
        hint_board2_reduce_per_attempt = options.hint_board2_reduce_per_attempt;
        game_mode = options.game_mode;
        play_as_color = options.play_as_color;
        sequential_chunk_size = std::max(1, options.sequential_chunk_size);
        diagram_continue_numbering = options.diagram_continue_numbering;
        diagram_smart_digits = options.diagram_smart_digits;
        current_chunk_start = 0;
        chunk_placed_count = 0;
        sequential_show_numbers = true;
        // Has to come before the diagrams are generated, because generate_sequential_diagrams and
        // auto_play_opponent_moves read the member, not the local.
        diagram_renderer = std::move(renderer);

        if (game_mode == QLatin1String("full_study"))
            diagrams = diagram_renderer->generate_diagrams(diagram_mode, moves_per_diagram);
        else if (is_sequential()) diagrams = generate_sequential_diagrams(sequential_chunk_size);
        else diagrams.clear();
        current_diagram.reset();
        diagram_index = 0;
        if (!diagrams.empty()) current_diagram = diagrams.front();

        current_move_index = 0;
        board_stones.clear();
        played_moves.clear();
        move_guesser = MoveGuesser(max_attempts);
        // A new hint system from the kept seed, so no state of the previous game's hints carries
        // over.
        hint_system = HintSystem(19, hint_seed_);

        // If the student plays White, Black's opening move has to be on the board before the first
        // guess is asked for.
        if (game_mode == QLatin1String("guess_next_move") && play_as_color != QLatin1String("both"))
            auto_play_opponent_moves();
        move_start_time = QDateTime::currentDateTime();
        logger().info(QStringLiteral("Game loaded: %1 moves, %2 diagrams, mode=%3, play_as=%4")
                          .arg(total_moves)
                          .arg(diagrams.size())
                          .arg(game_mode, play_as_color));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to load game: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

std::vector<StaticDiagram> GameStudyController::generate_sequential_diagrams(int chunk_size) const {
    auto result = diagram_renderer->generate_diagrams(QStringLiteral("moves"), chunk_size);
    logger().info(
        QStringLiteral("Generated %1 sequential diagrams (chunk_size=%2)").arg(result.size()).arg(chunk_size));
    return result;
}

GuessResult GameStudyController::check_guess(int x, int y) {
    if (!diagram_renderer) throw core::RuntimeError(QStringLiteral("No game loaded"));
    if (current_move_index >= total_moves) throw core::RuntimeError(QStringLiteral("Game already completed"));
    // current_move_index counts the stones placed, while get_move_at numbers moves from 1. With 12
    // stones placed, the guess is judged against move 13.
    const auto move = diagram_renderer->get_move_at(current_move_index + 1);
    if (!move) throw core::RuntimeError(QStringLiteral("No move at index %1").arg(current_move_index));
    // The attempt is counted here, after the three checks above, so a call that throws uses up no
    // attempt. The position does not change even for a correct guess; advance_move does that.
    const auto [correct, distance] = move_guesser.check_guess(x, y, move->x, move->y);
    return GuessResult{correct, distance, move->color, current_move_index + 1, move->x, move->y};
}

// Student moves, automatic moves and restoring all add their stones here, which keeps
// current_move_index equal to the size of played_moves.
void GameStudyController::play_next_stone(const Move &move) {
    board_stones[{move.x, move.y}] = move.color;
    played_moves.push_back(move);
    ++current_move_index;
}

void GameStudyController::start_new_move() {
    move_guesser.reset_attempts();
    move_start_time = QDateTime::currentDateTime();
}

// An index outside the list is stored all the same, while current_diagram keeps its last value.
// Code that uses diagram_index to reach into diagrams therefore has to bound it first.
void GameStudyController::select_diagram(int index) {
    diagram_index = index;
    if (index >= 0 && index < static_cast<int>(diagrams.size()))
        current_diagram = diagrams[static_cast<std::size_t>(index)];
}

// Places the stone exactly as the caller gives it, without comparing it with the game's move.
void GameStudyController::advance_move(int x, int y, StoneColor color, int attempts, double time_taken) {
    play_next_stone(Move{x, y, color});
    if (is_sequential()) {
        ++chunk_placed_count;
        // A last chunk shorter than the chunk size does not reach this count: with 25 moves in
        // chunks of 10, the third stays current with 5 stones placed.
        if (chunk_placed_count >= sequential_chunk_size) sequential_chunk_completed();
    } else if (game_mode == QLatin1String("guess_next_move") && play_as_color != QLatin1String("both")) {
        auto_play_opponent_moves();
    }
    const int count = static_cast<int>(diagrams.size());
    // Looks at the move to come, not the one just placed: with end_move 25 the switch happens
    // right after move 25, since 26 is beyond it. The last diagram stays selected. The chunk step
    // above selects its diagram without calling on_diagram_changed.
    if (current_diagram && current_move_index + 1 > current_diagram->end_move && diagram_index + 1 < count) {
        select_diagram(diagram_index + 1);
        if (on_diagram_changed) on_diagram_changed(diagram_index, count);
    }
    // Runs before the callback, which therefore finds the counter already reset; this is why
    // attempts and time_taken are passed as arguments.
    start_new_move();
    if (on_move_completed) on_move_completed(current_move_index, x, y, color, attempts, time_taken);
    logger().debug(QStringLiteral("Move %1 at (%2, %3) after %4 attempts in %5s")
                       .arg(current_move_index)
                       .arg(x)
                       .arg(y)
                       .arg(attempts)
                       .arg(time_taken, 0, 'f', 1));
}

void GameStudyController::auto_play_opponent_moves() {
    if (!diagram_renderer || play_as_color == QLatin1String("both")) return;
    // Any value other than "black" or "both" counts as White.
    const auto player = play_as_color == QLatin1String("black") ? StoneColor::BLACK : StoneColor::WHITE;
    while (current_move_index < total_moves) {
        const auto move = diagram_renderer->get_move_at(current_move_index + 1);
        // Stops in front of the student's next move, so several opponent moves in a row are all
        // placed in one go.
        if (!move || move->color == player) break;
        play_next_stone(*move);
    }
    start_new_move();
}

// Places one stone only. Unlike advance_move, it leaves the chunk, the diagram and the attempt
// counter alone and calls no callback.
bool GameStudyController::auto_play_next_move() {
    if (!diagram_renderer || is_game_completed()) return false;
    const auto move = diagram_renderer->get_move_at(current_move_index + 1);
    if (!move) return false;
    play_next_stone(*move);
    return true;
}

// Replays from an empty board, even to go back a single move. board_stones keeps just the last
// colour on each point, so a stone that was played over could not be brought back by undoing.
void GameStudyController::restore_to_move(int move_index) {
    if (!diagram_renderer) return;
    move_index = std::clamp(move_index, 0, total_moves);
    current_move_index = 0;
    board_stones.clear();
    played_moves.clear();
    for (int n = 1; n <= move_index; ++n) {
        if (const auto move = diagram_renderer->get_move_at(n)) play_next_stone(*move);
    }
    const int count = static_cast<int>(diagrams.size());
    if (count > 0) {
        // Searches for the diagram with the next move to play. With 50 moves in diagrams of 25,
        // restoring to 25 looks for move 26 and finds the second; restoring to 50 is capped at
        // move 50 and stays there.
        const int target = std::min(current_move_index + 1, total_moves);
        // The last diagram is the fallback when no range contains the target.
        int found = count - 1;
        for (int i = 0; i < count; ++i) {
            const auto &diagram = diagrams[static_cast<std::size_t>(i)];
            if (diagram.start_move <= target && target <= diagram.end_move) {
                found = i;
                break;
            }
        }
        select_diagram(found);
    }
    if (is_sequential()) {
        const int k = std::max(1, sequential_chunk_size);
        // The integer division rounds down to the start of the chunk. Restoring to 23 with chunks
        // of 10 gives start 20, 3 stones placed, numbers hidden and diagram index 2.
        current_chunk_start = move_index / k * k;
        chunk_placed_count = move_index - current_chunk_start;
        sequential_show_numbers = chunk_placed_count == 0;
        // Replaces the choice made above by the chunk's own diagram. After all 30 moves in chunks
        // of 10 the start is 30 and the quotient 3, which is capped to the last index, 2.
        select_diagram(std::min(current_chunk_start / k, std::max(0, count - 1)));
    }
    start_new_move();
}

std::vector<StaticDiagram> GameStudyController::get_all_diagrams_up_to_current() const {
    if (diagrams.empty()) return {};
    // One more than the index, so that the current diagram is included, and capped at the list
    // size because diagram_index may lie past the end.
    const auto end = std::min(static_cast<std::size_t>(std::max(0, diagram_index)) + 1, diagrams.size());
    return {diagrams.begin(), diagrams.begin() + static_cast<std::ptrdiff_t>(end)};
}

int GameStudyController::get_display_move_number(int move_num, const StaticDiagram *diagram) const {
    int number = move_num;
    // Without a diagram argument the current one sets the numbering; if there is none either, the
    // game's own move number is kept.
    const StaticDiagram *numbering = diagram ? diagram : (current_diagram ? &*current_diagram : nullptr);
    // In a diagram that starts at move 26, move 30 is shown as 5.
    if (!diagram_continue_numbering && numbering) number = move_num - numbering->start_move + 1;
    // Wraps within 1 to 100 and so never shows 0: 100 stays 100, 101 becomes 1, 200 becomes 100
    // and 250 becomes 50.
    if (diagram_smart_digits && number > 100) number = (number - 1) % 100 + 1;
    return number;
}

std::optional<StudyHint> GameStudyController::make_hint(int size) {
    if (!diagram_renderer) return std::nullopt;
    const auto move = diagram_renderer->get_move_at(current_move_index + 1);
    if (!move) return std::nullopt;
    return StudyHint{hint_system.create_hint(move->x, move->y, size), move->x, move->y, size};
}

std::optional<StudyHint> GameStudyController::get_hint_board1() {
    if (!hint_board1_enabled || hint_board1_size == 0) return std::nullopt;
    return make_hint(hint_board1_size);
}

std::optional<StudyHint> GameStudyController::get_hint_board2() {
    if (!hint_board2_enabled || hint_board2_size == 0) return std::nullopt;
    const int attempts = move_guesser.current_attempts;
    // The counter restarts with each new move, so the hint has to be earned again by failed
    // attempts whenever hint_board2_after is above 0.
    if (attempts < hint_board2_after) return std::nullopt;
    const int steps = std::max(0, attempts - hint_board2_after);
    // With size 5, after 2 and a reduction of 1, the side is 5 at two attempts, 4 at three and 0
    // at seven, where the hint disappears. A reduction of 0 keeps the size constant.
    const int side = std::max(0, hint_board2_size - steps * hint_board2_reduce_per_attempt);
    if (side == 0) return std::nullopt;
    auto hint = make_hint(side);
    logger().debug(QStringLiteral("Board 2 hint: attempts=%1 after=%2 size=%3 reduce=%4 side=%5%6")
                       .arg(attempts)
                       .arg(hint_board2_after)
                       .arg(hint_board2_size)
                       .arg(hint_board2_reduce_per_attempt)
                       .arg(side)
                       .arg(hint ? QStringLiteral(" square (%1, %2)-(%3, %4)")
                                       .arg(hint->region.min_x)
                                       .arg(hint->region.min_y)
                                       .arg(hint->region.max_x)
                                       .arg(hint->region.max_y)
                                 : QString()));
    return hint;
}

StudyProgress GameStudyController::get_progress_info() const {
    StudyProgress progress;
    progress.current_move = current_move_index;
    progress.total_moves = total_moves;
    progress.current_diagram = diagram_index + 1;
    progress.total_diagrams = static_cast<int>(diagrams.size());
    progress.attempts = move_guesser.current_attempts;
    progress.max_attempts = max_attempts;
    // A game without moves reports 0 percent instead of dividing by zero.
    progress.completion_percent = total_moves > 0 ? static_cast<double>(current_move_index) / total_moves * 100.0 : 0.0;
    return progress;
}

std::optional<SequentialChunk> GameStudyController::get_current_sequential_chunk() const {
    if (!is_sequential()) return std::nullopt;
    return SequentialChunk{current_chunk_start, sequential_chunk_size, chunk_placed_count, sequential_show_numbers};
}

void GameStudyController::sequential_chunk_completed() {
    if (!is_sequential()) return;
    // Numbers stay hidden in the chunks that follow until the student goes back a chunk, the
    // position is restored to a chunk boundary or a game is loaded.
    sequential_show_numbers = false;
    current_chunk_start += sequential_chunk_size;
    chunk_placed_count = 0;
    select_diagram(diagram_index + 1);
    logger().info(QStringLiteral("Sequential: Chunk completed, advanced to chunk starting at move %1")
                      .arg(current_chunk_start + 1));
}

void GameStudyController::sequential_go_back_chunk() {
    if (!is_sequential()) return;
    if (current_chunk_start == 0 && chunk_placed_count == 0) {
        logger().info(QStringLiteral("Sequential: Cannot go back - already at first chunk"));
        return;
    }
    const int k = std::max(1, sequential_chunk_size);
    // A chunk already begun is restarted; only an untouched one leads back to the chunk before.
    // With chunks of 10 and start 20, three placed stones give target 20, and none give 10.
    const int target = chunk_placed_count > 0 ? current_chunk_start : std::max(0, current_chunk_start - k);
    restore_to_move(target);
    current_chunk_start = target;
    chunk_placed_count = 0;
    sequential_show_numbers = true;
    select_diagram(std::min(target / k, std::max(0, static_cast<int>(diagrams.size()) - 1)));
    logger().info(QStringLiteral("Sequential: Reset chunk (moves %1-%2)").arg(target + 1).arg(target + k));
}

} // namespace eklo::study
