/*
 * Grows the answer tree depth first, with one engine analysis per expanded position. generate_into
 * labels the first moves and hands each to expand_from, which calls itself ply by ply; both take
 * their moves from candidates and play them through apply_move. Before an analysis, sync_engine
 * sets the engine up from scratch and records its board geometry in engine_board_, which
 * candidates and allowed_vertices need to convert coordinates. All lines draw on one node budget
 * through node_count_. An analysis that throws yields no candidates, which ends that line only.
 */
#include "eklo_problems/domain/katago_variants_tree.h"

#include "eklo_problems/domain/sgf_utils.h"

#include <algorithm>

namespace eklo::problems {

namespace {

using go::Color;

const QString CORRECT = QStringLiteral("Correct");
const QString ALMOST_CORRECT = QStringLiteral("Almost Correct");
const QString MISTAKE = QStringLiteral("Mistake");
// Column letters of engine vertices leave out I, so column 9 is J and column 25 is Z.
constexpr char COLUMNS[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
constexpr int COLUMN_COUNT = 25;
constexpr double NEAR_EQUAL = 0.05;
// Keeps a gap of exactly NEAR_EQUAL on the near side when the subtraction rounds slightly upwards.
constexpr double EPSILON = 1e-9;

QString color_text(Color c) { return c == Color::White ? QStringLiteral("W") : QStringLiteral("B"); }

// "Correct" and "Almost Correct" lines end with the first player's move, mistakes with the reply.
Color required_last(const QString &kind, Color first) {
    return kind == CORRECT || kind == ALMOST_CORRECT ? first : go::opponent(first);
}

// Runs f and drops whatever it throws, so that a failing callback or a refused engine command does
// not stop the generation.
template <typename F>
void quietly(F &&f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

KataGoVariantsTreeGenerator::KataGoVariantsTreeGenerator(Options options)
    : engine_(options.engine), options_(std::move(options)) {
    engine_board_.width = options_.board_w;
    engine_board_.height = options_.board_h;
}

// Clamping comes before the swap, so the result is ordered and on the board whatever the caller
// gave. On 19 x 19, {15, 3, 25, 1} becomes {15, 1, 19, 3}. The inner max keeps the clamp range
// valid for a board size below 1.
std::array<int, 4> KataGoVariantsTreeGenerator::task_bounds() const {
    const int w = options_.board_w, h = options_.board_h;
    if (!options_.position_bounds) return {1, 1, w, h};
    auto [x1, y1, x2, y2] = *options_.position_bounds;
    x1 = std::clamp(x1, 1, std::max(1, w));
    x2 = std::clamp(x2, 1, std::max(1, w));
    y1 = std::clamp(y1, 1, std::max(1, h));
    y2 = std::clamp(y2, 1, std::max(1, h));
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return {x1, y1, x2, y2};
}

// Counts on 900 visits a second, then applies the two limits. With the defaults 500 visits come to
// 0.56 s and are raised to 2 s, 5,400 visits give 6 s, and 18,000 are cut from 20 s to 12 s. The
// upper limit is applied last and wins if the two are crossed.
double KataGoVariantsTreeGenerator::analysis_time_limit() const {
    const double seconds = std::max(50, options_.settings.visits) / 900.0;
    return std::min(std::max(seconds, options_.settings.hard_timeout_min), options_.settings.hard_timeout_max);
}

void KataGoVariantsTreeGenerator::progress(const QString &text) {
    if (options_.progress_cb) quietly([&] { options_.progress_cb(text); });
}

// Sends the whole position for every analysis instead of following the tree's moves, so jumping
// from the end of one line to a sibling needs no undo.
void KataGoVariantsTreeGenerator::sync_engine(const ProblemPosition &position) {
    const auto [x1, y1, x2, y2] = task_bounds();
    const KataGoTreeSettings &s = options_.settings;
    // By default a region is cut out as a board of its own only if it reaches a real edge;
    // otherwise the full board is used.
    const bool touches_edge = x1 == 1 || y1 == 1 || x2 == options_.board_w || y2 == options_.board_h;
    EngineBoard board;
    if (s.use_region_board && (!s.require_region_edge || touches_edge)) {
        board = EngineBoard{true, x1, y1, x2 - x1 + 1, y2 - y1 + 1};
    } else {
        board = EngineBoard{false, 1, 1, options_.board_w, options_.board_h};
    }
    // Stored before the engine calls because later coordinate conversion reads it, even when one
    // of those calls fails.
    engine_board_ = board;
    quietly([&] { engine_.configure_board(board.width, board.height); });
    try {
        // The stones below are added to whatever the engine holds, so the old ones must go first;
        // clear_board is the second way to do that.
        engine_.new_game();
    } catch (...) {
        quietly([&] { engine_.send_cmd(QStringLiteral("clear_board")); });
    }
    quietly([&] { engine_.send_cmd(QStringLiteral("komi 0")); });
    quietly([&] { engine_.set_max_visits(s.visits); });
    for (int x = 1; x <= position.width(); ++x) {
        for (int y = 1; y <= position.height(); ++y) {
            const Color c = position.stones.color_at({x, y});
            if (c == Color::Empty) continue;
            if (board.region) {
                // Stones outside the region have no place on the smaller board and are left out of
                // the analysis.
                if (x < x1 || x > x2 || y < y1 || y > y2) continue;
                // With bounds {12, 1, 19, 7} the engine board is 8 x 7, and the stone at (14, 3)
                // is played at (3, 3).
                const int lx = x - board.origin_x + 1, ly = y - board.origin_y + 1;
                quietly([&] { engine_.play(color_text(c), lx, ly); });
            } else {
                quietly([&] { engine_.play(color_text(c), x, y); });
            }
        }
    }
}

// Lists the free points the engine may choose, in its own vertex notation. Valid only after
// sync_engine has run for the same position, since it reads engine_board_.
QStringList KataGoVariantsTreeGenerator::allowed_vertices(const ProblemPosition &position) const {
    QStringList out;
    const auto [x1, y1, x2, y2] = task_bounds();
    const EngineBoard &b = engine_board_;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (position.stones.color_at({x, y}) != Color::Empty) continue;
            if (options_.in_region && !options_.in_region({x, y})) continue;
            const int lx = b.region ? x - b.origin_x + 1 : x;
            const int ly = b.region ? y - b.origin_y + 1 : y;
            if (lx < 1 || ly < 1 || lx > b.width || ly > b.height || lx > COLUMN_COUNT) continue;
            // Rows here count from the top, vertex rows from the bottom: (4, 4) on a 19 x 19 board
            // is D16, and (3, 3) on an 8 x 7 region board is C5.
            out << QLatin1Char(COLUMNS[lx - 1]) + QString::number(b.height - ly + 1);
        }
    }
    return out;
}

std::vector<katago::CandidateRecord> KataGoVariantsTreeGenerator::analyze_position(const ProblemPosition &position,
                                                                                   Color color) {
    sync_engine(position);
    // With the mask off the list stays empty, and candidates does the screening on the answer
    // instead.
    const QStringList allowed = options_.settings.allow_moves_mask ? allowed_vertices(position) : QStringList();
    try {
        return engine_.analyze_detailed(color_text(color), std::max(50, options_.settings.visits), 12,
                                        analysis_time_limit(), allowed);
    } catch (...) {
        return {};
    }
}

// Turns engine records into board coordinates, drops those outside the bounds or the region, and
// sorts the rest best first for the side to move. At most room entries are returned, possibly
// none.
std::vector<TreeCandidate> KataGoVariantsTreeGenerator::candidates(const ProblemPosition &position, Color color,
                                                                   int room) {
    const std::vector<katago::CandidateRecord> records = analyze_position(position, color);
    const auto [x1, y1, x2, y2] = task_bounds();
    std::vector<TreeCandidate> out;
    for (const katago::CandidateRecord &r : records) {
        // Engine points are in the engine board's coordinates; a region board is offset by its origin.
        const int x = r.move.x + (engine_board_.region ? engine_board_.origin_x - 1 : 0);
        const int y = r.move.y + (engine_board_.region ? engine_board_.origin_y - 1 : 0);
        // Checked even when a move mask was sent, so the returned moves keep to the bounds
        // whatever the engine answers.
        if (x < x1 || x > x2 || y < y1 || y > y2) continue;
        if (options_.in_region && !options_.in_region({x, y})) continue;
        // Engine winrates belong to the side to move: 0.7 with White to move is stored as 0.3 for
        // Black.
        const double black = color == Color::Black ? r.winrate : 1.0 - r.winrate;
        out.push_back({x, y, black, r.winrate, r.visits, r.score_mean, r.pv});
    }
    std::stable_sort(out.begin(), out.end(), [color](const TreeCandidate &a, const TreeCandidate &b) {
        if (a.black_wr != b.black_wr) return color == Color::Black ? a.black_wr > b.black_wr : a.black_wr < b.black_wr;
        return a.visits > b.visits;
    });
    if (options_.debug_cb) {
        const auto [bx1, by1, bx2, by2] = task_bounds();
        const QVariantMap context{{QStringLiteral("stage"), QStringLiteral("tree")},
                                  {QStringLiteral("to_move"), color_text(color)},
                                  {QStringLiteral("visits"), std::max(50, options_.settings.visits)},
                                  {QStringLiteral("use_region_filter"), static_cast<bool>(options_.in_region)},
                                  {QStringLiteral("region_is_edge_effective"), engine_board_.region},
                                  {QStringLiteral("position_bounds"), QVariantList{bx1, by1, bx2, by2}}};
        // Reported before the cut to room, so the callback sees every screened move.
        quietly([&] { options_.debug_cb(out, context); });
    }
    if (static_cast<int>(out.size()) > room) out.resize(static_cast<size_t>(std::max(0, room)));
    return out;
}

// Plays on a copy and leaves node untouched. Returns nothing if the point is off the board, the
// rules refuse the move or it retakes a ko; callers then skip the move.
std::optional<ProblemPosition> KataGoVariantsTreeGenerator::apply_move(const ProblemNode &node, const Point &move,
                                                                       Color color) const {
    ProblemPosition next = node.board_state;
    if (!next.stones.size().contains(move)) return std::nullopt;
    // The copy carries no ko point of its own: the retake is checked against the line below.
    go::PlayRules rules = go::PlayRules::standard();
    rules.ko = go::KoRule::Allow;
    if (next.stones.play(move, color, rules).status != go::PlayStatus::Played) return std::nullopt;
    // A move that recreates the position two plies up the line is a ko retake.
    if (node.parent && next.stones.same_stones(node.parent->board_state.stones)) return std::nullopt;
    return next;
}

// Adds the moves for one ply below node, where ply is the number of the move about to be chosen
// and the labelled first moves are ply 1. kind is the label of the line's first move and is passed
// down unchanged.
void KataGoVariantsTreeGenerator::expand_from(ProblemNode &node, Color color, int ply, const QString &kind) {
    const KataGoTreeSettings &s = options_.settings;
    if (node_count_ >= s.max_nodes) return;
    const Color last = required_last(kind, first_color_);
    // One ply beyond max_plies is allowed if it lets the required side finish. With 20 plies and
    // Black first, White plays ply 20, so a correct line goes on to Black's ply 21 while a mistake
    // line stops at 20.
    if (ply > s.max_plies && !(ply == s.max_plies + 1 && color == last)) return;
    int branch = 1;
    // White is to move at plies 2 and 4 only if Black started; when White starts, each position
    // gets at most one reply.
    if (color == Color::White && kind == CORRECT) {
        if (ply == 2) branch = std::max(1, s.white_responses_after_move1);
        if (ply == 4) branch = std::max(1, s.white_responses_after_move3);
    }
    std::vector<TreeCandidate> found = candidates(node.board_state, color, std::max(8, branch + 10));
    if (found.empty()) return;
    // candidates sorts by winrate, but replies are chosen by visits, with winrate only breaking
    // ties. The wide room leaves well-searched moves in the list even if their winrate is not the
    // highest.
    std::stable_sort(found.begin(), found.end(), [color](const TreeCandidate &a, const TreeCandidate &b) {
        if (a.visits != b.visits) return a.visits > b.visits;
        return color == Color::Black ? a.black_wr > b.black_wr : a.black_wr < b.black_wr;
    });
    // This is the winrate of the most visited move, not the highest one in the list.
    const double best = found.front().black_wr;
    const bool decided = best >= s.stop_black_winrate_high || best <= s.stop_black_winrate_low;
    const size_t chosen = std::min(found.size(), static_cast<size_t>(branch));
    for (size_t i = 0; i < chosen; ++i) {
        // Tested again for each sibling, because the subtree of the one before may have used up
        // the budget.
        if (node_count_ >= s.max_nodes) break;
        const TreeCandidate &c = found[i];
        std::optional<ProblemPosition> next = apply_move(node, {c.x, c.y}, color);
        // A refused move still uses its place among the chosen ones; with a single branch the line
        // ends here.
        if (!next) continue;
        ProblemNode *child = node.add_child(std::move(*next));
        child->move_color = color_text(color);
        child->move_pt = coords_to_sgf(c.x, c.y);
        ++node_count_;
        // An undecided line goes on until max_plies. A decided one, or one at the limit, goes on
        // only if the side that just moved is not the one that must end the line.
        if ((!decided && ply < s.max_plies) || (color != last && ply <= s.max_plies))
            expand_from(*child, go::opponent(color), ply + 1, kind);
    }
}

// base_board_state must not belong to a child of base_node: the children are destroyed here and
// the position is read again afterwards.
void KataGoVariantsTreeGenerator::generate_into(ProblemNode &base_node, const ProblemPosition &base_board_state) {
    progress(QStringLiteral("Preparing base position"));
    base_node.board_state = base_board_state;
    base_node.children.clear();
    node_count_ = 1;
    const KataGoTreeSettings &s = options_.settings;
    first_color_ = s.first_color.toUpper() == QStringLiteral("W") ? Color::White : Color::Black;
    const int wrong = std::max(0, s.wrong_first_moves);
    // Asks for more than will be labelled, since extra near-equal moves are passed over below: two
    // wrong moves give room for 11.
    const int need = std::max(1, 1 + wrong + 8);
    const std::vector<TreeCandidate> first = candidates(base_board_state, first_color_, need);
    if (options_.debug_log && options_.log) {
        const auto [x1, y1, x2, y2] = task_bounds();
        options_.log(QStringLiteral("info"),
                     QStringLiteral("[KATAGO_TREE][FIRST] candidates=%1 need=%2 wrong_first_moves=%3 "
                                    "position_bounds=(%4, %5, %6, %7)")
                         .arg(first.size())
                         .arg(need)
                         .arg(s.wrong_first_moves)
                         .arg(x1)
                         .arg(y1)
                         .arg(x2)
                         .arg(y2));
    }
    if (first.empty()) return;
    // Winrate from the first player's side, so a larger value is better whichever colour starts.
    const auto value = [this](const TreeCandidate &c) {
        return first_color_ == Color::Black ? c.black_wr : 1.0 - c.black_wr;
    };
    // Holds pointers into first, which stays unchanged until the loop at the end is done. The
    // front entry is the best by winrate.
    std::vector<std::pair<const TreeCandidate *, QString>> labelled = {{&first.front(), CORRECT}};
    const double best = value(first.front());
    int almost = 0, mistakes = 0;
    for (size_t i = 1; i < first.size(); ++i) {
        // One correct, two almost correct and the wanted mistakes are the most there can be.
        if (static_cast<int>(labelled.size()) >= 3 + wrong) break;
        // With a best value of 0.62, a move at 0.57 is almost correct and one at 0.56 a mistake. A
        // third near-equal move gets no label and is not counted as a mistake.
        if (best - value(first[i]) <= NEAR_EQUAL + EPSILON) {
            if (almost < 2) {
                labelled.emplace_back(&first[i], ALMOST_CORRECT);
                ++almost;
            }
        } else if (mistakes < wrong) {
            labelled.emplace_back(&first[i], MISTAKE);
            ++mistakes;
        }
    }
    for (const auto &[candidate, label] : labelled) {
        if (node_count_ >= s.max_nodes) break;
        std::optional<ProblemPosition> next = apply_move(base_node, {candidate->x, candidate->y}, first_color_);
        if (!next) continue;
        ProblemNode *child = base_node.add_child(std::move(*next));
        child->move_color = color_text(first_color_);
        child->move_pt = coords_to_sgf(candidate->x, candidate->y);
        child->title = label;
        child->comment = QStringLiteral("%1 (WR: %2%)").arg(label, QString::number(value(*candidate) * 100, 'f', 1));
        ++node_count_;
        expand_from(*child, go::opponent(first_color_), 2, label);
    }
}

} // namespace eklo::problems
