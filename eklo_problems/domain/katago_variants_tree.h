#pragma once
// The engine variation tree generator: from a position the engine's best first moves become the
// correct answer, up to two near-equal moves almost correct ones and a few clearly worse moves
// mistakes; every line then grows move by move with the engine's preferred replies (branching on
// White's first replies of the correct line) until the position is decided, the line is long
// enough or the node budget is spent. Synchronous on the caller's thread, which may be a worker.
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::problems {

struct KataGoTreeSettings {
    QString first_color = QStringLiteral("B"); // anything but "W" counts as "B"
    int visits = 500;                          // at least 50 are asked for
    int wrong_first_moves = 2;
    int white_responses_after_move1 = 3;
    int white_responses_after_move3 = 2;
    int max_plies = 20;
    int max_nodes = 250; // the base node counted as one
    double stop_black_winrate_high = 0.98;
    double stop_black_winrate_low = 0.02;
    bool use_region_filter = true; // for the caller: whether to build a region predicate
    bool allow_moves_mask = false;
    bool use_region_board = false;
    bool require_region_edge = true;
    double hard_timeout_min = 2.0;
    double hard_timeout_max = 12.0;
};

// One analysed move in board coordinates.
struct TreeCandidate {
    int x = 0;
    int y = 0;
    double black_wr = 0.5; // Black's winrate after the move
    double raw_wr = 0.5;   // the engine's, for the side to move
    int visits = 0;
    std::optional<double> score_mean;
    std::optional<QString> pv;
};

class KataGoVariantsTreeGenerator {
public:
    struct Options {
        katago::EngineInterface &engine;
        int board_w = 19;
        int board_h = 19;
        KataGoTreeSettings settings = {};
        // The allowed-move predicate: candidates and allowed-move lists keep to it as well as to
        // the position bounds.
        std::function<bool(const Point &)> in_region = {};
        std::optional<std::array<int, 4>> position_bounds = {}; // x1, y1, x2, y2
        bool debug_log = false;
        std::function<void(const QString &)> progress_cb = {};
        // Each analysis's screened candidates, best first, with a context of "stage" ("tree"),
        // "to_move", "visits", "use_region_filter", "region_is_edge_effective" and
        // "position_bounds". Called on the generator's thread.
        std::function<void(const std::vector<TreeCandidate> &, const QVariantMap &)> debug_cb = {};
        ProblemLogger log = {};
    };
    explicit KataGoVariantsTreeGenerator(Options options);

    // Replaces the base node's children by the generated subtree; engine failures end lines, never
    // the run.
    void generate_into(ProblemNode &base_node, const ProblemPosition &base_board_state);

    int node_count() const { return node_count_; }
    // The bounds the run keeps to: clamped into the board, corners in order.
    std::array<int, 4> task_bounds() const;
    // The seconds one analysis may take for the settings' visits.
    double analysis_time_limit() const;

private:
    struct EngineBoard {
        bool region = false;
        int origin_x = 1, origin_y = 1;
        int width = 19, height = 19;
    };

    std::vector<TreeCandidate> candidates(const ProblemPosition &position, go::Color color, int room);
    std::vector<katago::CandidateRecord> analyze_position(const ProblemPosition &position, go::Color color);
    void sync_engine(const ProblemPosition &position);
    QStringList allowed_vertices(const ProblemPosition &position) const;
    std::optional<ProblemPosition> apply_move(const ProblemNode &node, const Point &move, go::Color color) const;
    void expand_from(ProblemNode &node, go::Color color, int ply, const QString &kind);
    void progress(const QString &text);

    katago::EngineInterface &engine_;
    Options options_;
    int node_count_ = 0;
    go::Color first_color_ = go::Color::Black;
    EngineBoard engine_board_;
};

} // namespace eklo::problems
