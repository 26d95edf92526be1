#pragma once
// Runs the study of one game: the diagrams of Board 1, the replay state of Board 2, the attempt
// counter, the hint squares and the three game modes. Holds no window code and stores nothing.
#include "eklo_study/core/hint_system.h"
#include "eklo_study/core/move_guesser.h"
#include "eklo_study/core/static_diagram.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace eklo::study {

struct GuessResult {
    bool is_correct = false;
    int distance = 0;
    StoneColor color = StoneColor::BLACK; // of the real move
    int move_num = 0;
    int x = 0; // the real move's point, not the guess
    int y = 0;
};

struct StudyHint {
    HintRegion region;
    int correct_x = 0;
    int correct_y = 0;
    int size = 0;
};

struct StudyProgress {
    int current_move = 0;
    int total_moves = 0;
    int current_diagram = 0;
    int total_diagrams = 0;
    int attempts = 0;
    int max_attempts = 0;
    double completion_percent = 0.0;
};

struct SequentialChunk {
    int chunk_start = 0;
    int chunk_size = 0;
    int placed_count = 0;
    bool show_numbers = true;
};

// The run's settings handed to load_game.
struct StudyLoadOptions {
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
    int hint_board2_reduce_per_attempt = 0;
    QString game_mode = QStringLiteral("full_study");
    QString play_as_color = QStringLiteral("both");
    int sequential_chunk_size = 10;
    bool diagram_continue_numbering = false;
    bool diagram_smart_digits = true;
};

class GameStudyController {
public:
    using MoveCompleted =
        std::function<void(int move_num, int x, int y, StoneColor color, int attempts, double time_taken)>;
    using DiagramChanged = std::function<void(int diagram_index, int total_diagrams)>;

    explicit GameStudyController(MoveCompleted on_move_completed_ = {}, DiagramChanged on_diagram_changed_ = {},
                                 std::optional<std::uint32_t> hint_seed = std::nullopt);

    MoveCompleted on_move_completed;
    DiagramChanged on_diagram_changed;

    std::unique_ptr<StaticDiagramRenderer> diagram_renderer; // set exactly when a game is loaded
    std::vector<StaticDiagram> diagrams;
    std::optional<StaticDiagram> current_diagram;
    int diagram_index = 0;
    int current_move_index = 0;
    int total_moves = 0;
    std::map<BoardPoint, StoneColor> board_stones; // last colour played on each point; no captures
    std::vector<Move> played_moves;
    MoveGuesser move_guesser{3};
    HintSystem hint_system;

    QString diagram_mode = QStringLiteral("all");
    int moves_per_diagram = 25;
    int max_attempts = 3;
    int hint_size = 5;
    bool show_move_numbers = true;
    bool hide_move_numbers = false;
    bool diagram_continue_numbering = false;
    bool diagram_smart_digits = true;
    bool hint_board1_enabled = true;
    int hint_board1_size = 5;
    bool hint_board2_enabled = true;
    int hint_board2_size = 5;
    int hint_board2_after = 2;
    int hint_board2_reduce_per_attempt = 0;

    QString game_mode = QStringLiteral("full_study");
    QString play_as_color = QStringLiteral("both");
    int sequential_chunk_size = 10;
    int current_chunk_start = 0;
    int chunk_placed_count = 0;
    bool sequential_show_numbers = true;

    std::optional<QDateTime> move_start_time;

    // Failures are logged and passed on unchanged.
    void load_game(const QString &sgf_content, const StudyLoadOptions &options = {});
    // Counts one attempt; raises RuntimeError without a game, after the last move or without a move.
    GuessResult check_guess(int x, int y);
    void advance_move(int x, int y, StoneColor color, int attempts, double time_taken);
    bool auto_play_next_move();
    void restore_to_move(int move_index);

    std::optional<StaticDiagram> get_current_diagram() const { return current_diagram; }
    std::vector<StaticDiagram> get_all_diagrams_up_to_current() const;
    int get_display_move_number(int move_num, const StaticDiagram *diagram = nullptr) const;
    std::map<BoardPoint, StoneColor> get_board2_stones() const { return board_stones; }
    std::vector<Move> get_played_moves() const { return played_moves; }
    std::optional<StudyHint> get_hint_board1();
    std::optional<StudyHint> get_hint_board2();
    StudyProgress get_progress_info() const;
    bool is_game_completed() const { return current_move_index >= total_moves; }
    std::optional<SequentialChunk> get_current_sequential_chunk() const;
    void sequential_go_back_chunk();
    void sequential_chunk_completed();

private:
    bool is_sequential() const { return game_mode == QLatin1String("sequential_memorization"); }
    void play_next_stone(const Move &move);
    void start_new_move();
    void select_diagram(int index);
    void auto_play_opponent_moves();
    std::vector<StaticDiagram> generate_sequential_diagrams(int chunk_size) const;
    std::optional<StudyHint> make_hint(int size);

    std::optional<std::uint32_t> hint_seed_; // kept for the hint system of every load
};

} // namespace eklo::study
