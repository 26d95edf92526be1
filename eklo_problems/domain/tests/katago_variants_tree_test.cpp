/*
 * Tests the variants tree generator against a scripted engine, so that titles, node counts, line
 * ends and board sizes can be checked exactly. The generator sends a position stone by stone, asks
 * for an analysis, and a lambda answers from the colour to move and the stones received; the
 * resulting tree is then read from the base node. Many scripts also look at the engine's running
 * count of analyses to answer the first one differently from the later ones. That count, like the
 * tree, builds up over a run, so a scenario needs its own engine and base node.
 */
#include "eklo_problems/domain/katago_variants_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace eklo::problems;
using eklo::go::Color;
using eklo::problems::katago::CandidateRecord;

namespace {

// An engine that answers from a script: the colour to move and the stones it was sent since the
// last new game give the analysis records. Every call is recorded.
class ScriptedEngine : public katago::EngineInterface {
public:
    using Stones = std::map<Point, QString>;
    // Winrates in the records are those of `color`, the side to move, and points are in the
    // coordinates of the configured board, which may be a smaller region. Left unset, it makes
    // each analysis return no candidates.
    std::function<std::vector<CandidateRecord>(const QString &color, const Stones &stones)> script;
    bool fail_analysis = false;
    bool fail_play = false;
    // Holds just the position of the latest setup: new_game empties it and each play adds to it.
    // After a run it still shows what the last analysis was asked about.
    Stones stones;
    std::vector<std::pair<int, int>> board_sizes;
    QStringList commands;
    int analyses = 0;
    QStringList last_allowed;
    double last_timeout = 0;

    void start() override {}
    void close() noexcept override {}
    // Answers with a bare "=", the GTP sign of success, so no command fails here; tests look up
    // the recorded text afterwards.
    QStringList send_cmd(const QString &cmd, bool, double) override {
        commands << cmd;
        return {"="};
    }
    void new_game() override {
        commands << "new_game";
        stones.clear();
    }
    // The throw comes before the stone is stored, so a refused stone is also absent from what the
    // script sees.
    void play(const QString &color, int x, int y) override {
        if (fail_play) throw std::runtime_error("engine gone");
        stones[{x, y}] = color;
    }
    std::optional<Point> genmove(const QString &) override { return std::nullopt; }
    QStringList showboard() override { return {}; }
    void set_max_visits(std::optional<int>) override {}
    void configure_board(int width, int height) override { board_sizes.emplace_back(width, height); }
    std::pair<QString, QString> coord_token_pair(int, int) const override { return {}; }
    std::vector<katago::CandidateTriple> analyze(const QString &, int, int) override { return {}; }
    std::vector<CandidateRecord> analyze_detailed(const QString &color, int, int, double hard_timeout,
                                                  const QStringList &allow_moves) override {
        // Counting and recording come before the failure and before the script runs. A script
        // therefore sees 1 during the first analysis and can already read last_allowed for the
        // call it is answering.
        ++analyses;
        last_allowed = allow_moves;
        last_timeout = hard_timeout;
        if (fail_analysis) throw std::runtime_error("analysis failed");
        return script ? script(color, stones) : std::vector<CandidateRecord>{};
    }
    // Stays 19 whatever configure_board received; the requested sizes are kept in board_sizes
    // instead.
    int board_width() const override { return 19; }
    int board_height() const override { return 19; }
};

// The first free points of the board in reading order, with the winrates given (for the mover),
// the first the most visited.
std::vector<CandidateRecord> free_points(const ScriptedEngine::Stones &stones, std::vector<double> winrates,
                                         int from_y = 1) {
    // Visits fall by one per record whatever the winrate: {0.60, 0.90} on an empty board gives (1,
    // 1) with 100 visits and (2, 1) with 99. Both loops test the size, so the scan stops in
    // mid-row once the winrates are used up. Skipping occupied points keeps the answers playable
    // as the line grows.
    std::vector<CandidateRecord> out;
    for (int y = from_y; y <= 19 && out.size() < winrates.size(); ++y)
        for (int x = 1; x <= 19 && out.size() < winrates.size(); ++x)
            if (!stones.count({x, y}))
                out.push_back({.move = {x, y}, .visits = 100 - int(out.size()), .winrate = winrates[out.size()]});
    return out;
}

// One scenario: engine, base node and node count together. Scripts capture the object by reference
// to read engine.analyses, so it has to stay in place while generate runs.
struct TreeRun {
    ScriptedEngine engine;
    ProblemNode base{ProblemPosition(19, 19)};
    int nodes = 0;

    void generate(KataGoTreeSettings settings, ProblemPosition position = ProblemPosition(19, 19),
                  std::optional<std::array<int, 4>> bounds = std::nullopt) {
        // The generator lives only for this call, so its node count is copied out; the tree
        // survives because it hangs from base.
        KataGoVariantsTreeGenerator generator(
            {.engine = engine, .board_w = 19, .board_h = 19, .settings = settings, .position_bounds = bounds});
        generator.generate_into(base, position);
        nodes = generator.node_count();
    }
};

// Counts the node it is given as well, so a base without children gives 1, which matches how
// node_count counts.
int count_nodes(const ProblemNode &n) {
    int total = 1;
    for (const auto &c : n.children) total += count_nodes(*c);
    return total;
}

// Every line's last move colour, depth first.
void line_ends(const ProblemNode &n, QStringList &out) {
    // A base without any children has no move colour and adds "-".
    if (n.children.empty()) out << n.move_color.value_or("-");
    for (const auto &c : n.children) line_ends(*c, out);
}

} // namespace

TEST(KataGoVariantsTree, FirstMovesAreLabelledByValue) {
    TreeRun run;
    run.engine.script = [&](const QString &color, const ScriptedEngine::Stones &stones) {
        // Later analyses return nothing, so the first moves stay leaves and only their choice and
        // labels are tested.
        if (run.engine.analyses > 1) return std::vector<CandidateRecord>{};
        EXPECT_EQ(color, "B");
        // The most visited point has the lowest winrate, 0.60, while "Correct" must go to 0.90:
        // ranking goes by value, not by visits. Five of the seven candidates become children, the
        // last being 0.70, so 0.60 is left out. With the base that makes 6 nodes.
        return free_points(stones, {0.60, 0.90, 0.88, 0.87, 0.86, 0.80, 0.70});
    };
    run.generate({});
    QStringList titles, comments;
    for (const auto &c : run.base.children) {
        titles << c->title.value_or("");
        comments << c->comment;
        EXPECT_EQ(c->move_color, "B");
    }
    EXPECT_EQ(titles, (QStringList{"Correct", "Almost Correct", "Almost Correct", "Mistake", "Mistake"}));
    EXPECT_EQ(comments[0], "Correct (WR: 90.0%)");
    EXPECT_EQ(comments[4], "Mistake (WR: 70.0%)");
    // The 0.90 move is the second free point, (2, 1).
    EXPECT_EQ(run.base.children[0]->move_pt, "ba");
    EXPECT_EQ(run.nodes, 6);
}

TEST(KataGoVariantsTree, WhiteFirstValuesAreWhitesAndNothingBranches) {
    TreeRun run;
    // White's 0.70 must appear as 70.0%, not turned into Black's 30%. Black then gets three equal
    // candidates, which would show up as three children if this side branched, and White's next
    // analysis is empty, which ends the line.
    run.engine.script = [&](const QString &color, const ScriptedEngine::Stones &stones) {
        if (run.engine.analyses == 1) return free_points(stones, {0.70, 0.60}); // White's own winrates
        if (color == "B") return free_points(stones, {0.5, 0.5, 0.5});
        return std::vector<CandidateRecord>{};
    };
    KataGoTreeSettings settings;
    settings.first_color = "w";
    settings.wrong_first_moves = 1;
    run.generate(settings);
    ASSERT_EQ(run.base.children.size(), 2u);
    EXPECT_EQ(run.base.children[0]->comment, "Correct (WR: 70.0%)");
    EXPECT_EQ(run.base.children[1]->title, "Mistake");
    EXPECT_EQ(run.base.children[0]->move_color, "W");
    // Black's replies: one each, never three.
    EXPECT_EQ(run.base.children[0]->children.size(), 1u);
}

TEST(KataGoVariantsTree, DecidedLinesEndWithTheRequiredColour) {
    TreeRun run;
    // One first move; every position after it is decided for Black (0.99).
    run.engine.script = [&](const QString &color, const ScriptedEngine::Stones &stones) {
        if (run.engine.analyses == 1) return free_points(stones, {0.9});
        // 0.99 for Black and 0.01 for White describe the same decided position, since a winrate
        // belongs to the side to move.
        return free_points(stones, color == "B" ? std::vector<double>{0.99, 0.99, 0.99}
                                                : std::vector<double>{0.01, 0.01, 0.01});
    };
    KataGoTreeSettings settings;
    settings.wrong_first_moves = 0;
    run.generate(settings);
    const ProblemNode &correct = *run.base.children.at(0);
    ASSERT_EQ(correct.children.size(), 3u); // three White replies although decided
    for (const auto &reply : correct.children) {
        EXPECT_EQ(reply->move_color, "W");
        ASSERT_EQ(reply->children.size(), 1u); // one Black move so that the line ends with Black
        EXPECT_TRUE(reply->children[0]->children.empty());
    }
    // Base, the correct move, three White replies and one Black answer to each: 1 + 1 + 3 + 3 = 8.
    EXPECT_EQ(count_nodes(run.base), 8);

    // A mistake with Black first must end with White: one more White move after a decided Black move.
    TreeRun mistake;
    mistake.engine.script = [&](const QString &color, const ScriptedEngine::Stones &stones) {
        // 0.9 becomes the correct move and 0.5 the mistake. The mistake's subtree is then just two
        // nodes, Black's move and White's reply, as White is the colour it must end with.
        if (mistake.engine.analyses == 1) return free_points(stones, {0.9, 0.5});
        return free_points(stones, color == "B" ? std::vector<double>{0.99} : std::vector<double>{0.01});
    };
    settings.wrong_first_moves = 1;
    mistake.generate(settings);
    ASSERT_EQ(mistake.base.children.size(), 2u);
    QStringList ends;
    line_ends(*mistake.base.children[1], ends);
    EXPECT_EQ(ends, QStringList{"W"});
    EXPECT_EQ(count_nodes(*mistake.base.children[1]), 2);
}

TEST(KataGoVariantsTree, NodeBudgetAndPlyLimit) {
    TreeRun run;
    run.engine.script = [&](const QString &, const ScriptedEngine::Stones &stones) {
        return free_points(stones, {0.5, 0.49, 0.48, 0.3});
    };
    KataGoTreeSettings settings;
    settings.max_nodes = 10;
    run.generate(settings);
    EXPECT_EQ(count_nodes(run.base), 10);
    EXPECT_EQ(run.nodes, 10);
    EXPECT_EQ(run.base.children.size(), 1u); // the correct line used the whole budget
    // The base takes one of the 10 nodes, which leaves 9 for the correct line. Lines are grown one
    // after another, so the first can use up the budget before a wrong first move is added.
    EXPECT_EQ(count_nodes(*run.base.children[0]), 9);

    TreeRun shallow;
    // This script reads only its stones argument, so it can serve another engine. One that looked
    // at run.engine.analyses would go on reading the first engine's count.
    shallow.engine.script = run.engine.script;
    // The large budget leaves the ply limit as what stops growth, and a single White reply keeps
    // the tree narrow.
    settings.max_nodes = 250;
    settings.max_plies = 3;
    settings.wrong_first_moves = 0;
    settings.white_responses_after_move1 = 1;
    shallow.generate(settings);
    // Plies 1 to 3 end with Black as a correct line must: no fourth move.
    int depth = 0;
    // Follows first children only; depth counts moves, as the base is not one.
    for (const ProblemNode *n = &shallow.base; !n->children.empty(); n = n->children[0].get()) ++depth;
    EXPECT_EQ(depth, 3);
    // Ply 2 is White's move, but a correct line must end with Black, so the limit is exceeded by
    // one.
    settings.max_plies = 2;
    TreeRun even;
    even.engine.script = run.engine.script;
    even.generate(settings);
    depth = 0;
    for (const ProblemNode *n = &even.base; !n->children.empty(); n = n->children[0].get()) ++depth;
    EXPECT_EQ(depth, 3); // one more Black move after ply 2
}

TEST(KataGoVariantsTree, RegionBoardOffsetsStonesAndAnswers) {
    TreeRun run;
    ProblemPosition position(19, 19);
    position.stones.set({3, 17}, Color::Black);
    position.stones.set({10, 10}, Color::White); // outside the bounds: not sent
    run.engine.script = [&](const QString &, const ScriptedEngine::Stones &) {
        if (run.engine.analyses > 1) return std::vector<CandidateRecord>{};
        // Local coordinates: the region covers x 1 to 7 and y 13 to 19, so y is shifted by 12. The
        // stone at (3, 17) is sent as (3, 5), and the answer (2, 6) comes back as (2, 18).
        return std::vector<CandidateRecord>{{.move = {2, 6}, .visits = 10, .winrate = 0.6}};
    };
    KataGoTreeSettings settings;
    settings.use_region_board = true;
    settings.allow_moves_mask = true;
    // Opposite corners in any order: here the larger x and y come first.
    run.generate(settings, position, std::array<int, 4>{7, 19, 1, 13});
    EXPECT_EQ(run.engine.board_sizes.front(), (std::pair<int, int>{7, 7}));
    ASSERT_EQ(run.base.children.size(), 1u);
    EXPECT_EQ(run.base.children[0]->move_pt, "br"); // (2, 18)
    // The last analysis (after that move) had both stones of the region sent, made local.
    EXPECT_EQ(run.engine.stones, (ScriptedEngine::Stones{{{2, 6}, "B"}, {{3, 5}, "B"}}));
    // The mask lists the free points of the region, top row first, as engine vertices.
    EXPECT_EQ(run.engine.last_allowed.size(), 47);
    EXPECT_EQ(run.engine.last_allowed.front(), "A7");
    EXPECT_EQ(run.engine.last_allowed.back(), "G1");
    EXPECT_TRUE(run.engine.commands.contains("komi 0"));

    TreeRun inner;
    inner.engine.script = [](const QString &, const ScriptedEngine::Stones &) {
        return std::vector<CandidateRecord>{};
    };
    // Columns and rows 5 to 10 touch no edge of the board, so by default the whole board is used.
    // Without the edge requirement the same bounds give 10 - 5 + 1 = 6 lines a side.
    inner.generate(settings, ProblemPosition(19, 19), std::array<int, 4>{5, 5, 10, 10});
    EXPECT_EQ(inner.engine.board_sizes.front(), (std::pair<int, int>{19, 19}));
    settings.require_region_edge = false;
    TreeRun anywhere;
    anywhere.generate(settings, ProblemPosition(19, 19), std::array<int, 4>{5, 5, 10, 10});
    EXPECT_EQ(anywhere.engine.board_sizes.front(), (std::pair<int, int>{6, 6}));
}

TEST(KataGoVariantsTree, MovesOutsideTheBoundsAreDropped) {
    TreeRun run;
    run.engine.script = [&](const QString &, const ScriptedEngine::Stones &) {
        if (run.engine.analyses > 1) return std::vector<CandidateRecord>{};
        // The better and more visited move lies outside columns and rows 1 to 9, so the weaker one
        // inside becomes the only child.
        return std::vector<CandidateRecord>{{.move = {15, 15}, .visits = 50, .winrate = 0.9},
                                            {.move = {2, 2}, .visits = 40, .winrate = 0.5}};
    };
    run.generate({}, ProblemPosition(19, 19), std::array<int, 4>{1, 1, 9, 9});
    ASSERT_EQ(run.base.children.size(), 1u);
    EXPECT_EQ(run.base.children[0]->move_pt, "bb");
}

TEST(KataGoVariantsTree, TheAllowedMovePredicateScreensCandidatesAndTheAllowedList) {
    // Inside the bounds only (1, 1) and (2, 1) are allowed: the engine's best move (3, 1) is left out,
    // and the allowed-move list names the two allowed empty points only.
    ScriptedEngine engine;
    QStringList first_allowed;
    engine.script = [&](const QString &, const ScriptedEngine::Stones &) {
        // last_allowed is overwritten by each analysis, so the first list is copied while the
        // first call is being answered.
        if (engine.analyses == 1) first_allowed = engine.last_allowed;
        if (engine.analyses > 1) return std::vector<CandidateRecord>{};
        return std::vector<CandidateRecord>{{.move = {3, 1}, .visits = 90, .winrate = 0.9},
                                            {.move = {2, 1}, .visits = 50, .winrate = 0.6},
                                            {.move = {1, 1}, .visits = 40, .winrate = 0.5}};
    };
    KataGoTreeSettings settings;
    settings.allow_moves_mask = true;
    settings.wrong_first_moves = 0;
    ProblemNode base{ProblemPosition(19, 19)};
    std::vector<std::pair<std::vector<TreeCandidate>, QVariantMap>> payloads;
    KataGoVariantsTreeGenerator generator(
        {.engine = engine,
         .settings = settings,
         .in_region = [](const Point &p) { return p.y == 1 && p.x <= 2; },
         .position_bounds = std::array<int, 4>{1, 1, 4, 4},
         .debug_cb = [&](const std::vector<TreeCandidate> &c, const QVariantMap &m) { payloads.emplace_back(c, m); }});
    generator.generate_into(base, ProblemPosition(19, 19));
    ASSERT_FALSE(base.children.empty());
    EXPECT_EQ(base.children[0]->move_pt, "ba");
    for (const auto &child : base.children) EXPECT_NE(child->move_pt, "ca");
    // Rows count from the top here but from the bottom in vertices, so (1, 1) is A19.
    EXPECT_EQ(first_allowed, (QStringList{"A19", "B19"}));
    // Every analysis reached the debug hand-off with its screened candidates and its context.
    ASSERT_EQ(static_cast<int>(payloads.size()), engine.analyses);
    ASSERT_EQ(payloads[0].first.size(), 2u);
    EXPECT_EQ(payloads[0].first[0].x, 2);
    const QVariantMap &context = payloads[0].second;
    EXPECT_EQ(context.value("stage"), "tree");
    EXPECT_EQ(context.value("to_move"), "B");
    EXPECT_EQ(context.value("visits"), 500);
    EXPECT_EQ(context.value("use_region_filter"), true);
    EXPECT_EQ(context.value("position_bounds").toList(), (QVariantList{1, 1, 4, 4}));
    EXPECT_EQ(payloads[1].second.value("to_move"), "W");
}

TEST(KataGoVariantsTree, EngineFailuresGiveAnEmptyOrShortTree) {
    TreeRun failing;
    failing.engine.fail_analysis = true;
    // The exception must not leave generate; the base is simply left without children.
    failing.generate({});
    EXPECT_TRUE(failing.base.children.empty());
    TreeRun silent; // no analysis at all
    silent.generate({});
    EXPECT_TRUE(silent.base.children.empty());
    // The base is counted even when nothing grows from it.
    EXPECT_EQ(silent.nodes, 1);

    // A stone the engine cannot take is left out; the run goes on.
    TreeRun unplayable;
    ProblemPosition position(19, 19);
    position.stones.set({1, 1}, Color::Black);
    unplayable.engine.fail_play = true;
    unplayable.engine.script = [&](const QString &, const ScriptedEngine::Stones &) {
        if (unplayable.engine.analyses > 1) return std::vector<CandidateRecord>{};
        // The engine never received the stone, but the generator's own position still has it, so
        // (1, 1) cannot be played. The 0.5 move is nevertheless titled a mistake, beside the 0.9
        // of the skipped point.
        return std::vector<CandidateRecord>{{.move = {1, 1}, .visits = 9, .winrate = 0.9}, // occupied: skipped
                                            {.move = {2, 2}, .visits = 8, .winrate = 0.5}};
    };
    KataGoTreeSettings settings;
    settings.wrong_first_moves = 1;
    unplayable.generate(settings, position);
    ASSERT_EQ(unplayable.base.children.size(), 1u);
    EXPECT_EQ(unplayable.base.children[0]->title, "Mistake");
}

TEST(KataGoVariantsTree, KoRetakesUpTheLineAreSkipped) {
    // A ko at the top edge: Black at (2, 1) takes the white stone at (3, 1); White's retake there
    // would recreate the position before Black's take.
    ProblemPosition position(19, 19);
    // After the take, Black's stone at (2, 1) has White on its other three sides and its only
    // liberty at (3, 1), so a retake there would capture exactly that stone.
    for (const auto &[p, c] : std::vector<std::pair<Point, Color>>{{{1, 1}, Color::White},
                                                                   {{2, 2}, Color::White},
                                                                   {{3, 1}, Color::White},
                                                                   {{4, 1}, Color::Black},
                                                                   {{3, 2}, Color::Black}})
        position.stones.set(p, c);
    TreeRun run;
    run.engine.script = [&](const QString &color, const ScriptedEngine::Stones &) {
        if (color == "B") return std::vector<CandidateRecord>{{.move = {2, 1}, .visits = 9, .winrate = 0.6}};
        // With one White reply allowed, the more visited retake is picked and (10, 10) does not
        // step in when it is skipped.
        return std::vector<CandidateRecord>{{.move = {3, 1}, .visits = 9, .winrate = 0.4},
                                            {.move = {10, 10}, .visits = 5, .winrate = 0.4}};
    };
    KataGoTreeSettings settings;
    settings.wrong_first_moves = 0;
    settings.white_responses_after_move1 = 1;
    settings.max_plies = 2;
    run.generate(settings, position);
    ASSERT_EQ(run.base.children.size(), 1u);
    const ProblemNode &take = *run.base.children[0];
    EXPECT_EQ(take.move_pt, "ba");
    EXPECT_EQ(take.board_state.stones.color_at({3, 1}), Color::Empty);
    // The only chosen White move is the retake: skipped, the line ends.
    EXPECT_TRUE(take.children.empty());
}

TEST(KataGoVariantsTree, TimeLimitsAndBounds) {
    ScriptedEngine engine;
    struct Case {
        int visits;
        double seconds;
    };
    // With default settings the limit is visits / 900 seconds, held between 2 and 12. 500 visits
    // would give about 0.56 and is raised to 2, 5000 gives about 5.56, 10800 lands exactly on 12,
    // and 50000 is cut to it.
    for (const Case &c : std::vector<Case>{{10, 2.0}, {500, 2.0}, {5000, 5000 / 900.0}, {10800, 12.0}, {50000, 12.0}}) {
        KataGoTreeSettings settings;
        settings.visits = c.visits;
        KataGoVariantsTreeGenerator g({.engine = engine, .settings = settings});
        EXPECT_DOUBLE_EQ(g.analysis_time_limit(), c.seconds) << c.visits;
    }
    // Without bounds the task covers the full board, with width and height kept apart.
    KataGoVariantsTreeGenerator none({.engine = engine, .board_w = 13, .board_h = 9});
    EXPECT_EQ(none.task_bounds(), (std::array<int, 4>{1, 1, 13, 9}));
    // Corners are put in order and then clamped: x 20 and 4 become 4 to 13, y -3 and 5 become 1 to
    // 5.
    KataGoVariantsTreeGenerator odd(
        {.engine = engine, .board_w = 13, .board_h = 9, .position_bounds = std::array<int, 4>{20, -3, 4, 5}});
    EXPECT_EQ(odd.task_bounds(), (std::array<int, 4>{4, 1, 13, 5}));
}
