// The tree generator against the stand-in engine (GTP, played by GNU Go).
#include "eklo_problems/domain/katago_variants_tree.h"
#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

// Every node's position is its parent's with its move played under the game's rules.
void expect_legal_lines(const ProblemNode &node, int &count) {
    ++count;
    for (const auto &child : node.children) {
        ASSERT_TRUE(child->move_pt && child->move_color);
        const auto point = sgf_to_coords(*child->move_pt);
        ASSERT_TRUE(point);
        eklo::go::Position expected = node.board_state.stones;
        const auto color = *child->move_color == "W" ? eklo::go::Color::White : eklo::go::Color::Black;
        eklo::go::PlayRules rules;
        rules.ko = eklo::go::KoRule::Allow;
        EXPECT_EQ(expected.play(*point, color, rules).status, eklo::go::PlayStatus::Played);
        EXPECT_TRUE(expected.same_stones(child->board_state.stones)) << child->move_pt->toStdString();
        if (node.parent) {
            EXPECT_NE(*node.move_color, *child->move_color);
        }
        expect_legal_lines(*child, count);
    }
}

} // namespace

TEST(KataGoVariantsTreeOverGnuGo, GrowsALegalBoundedTree) {
    katago::testing::StandInFolder folder;
    auto engine = folder.engine();
    engine->start();
    ProblemPosition position(9, 9);
    position.stones.set({3, 3}, eklo::go::Color::White);
    position.stones.set({4, 3}, eklo::go::Color::Black);
    KataGoTreeSettings settings;
    settings.visits = 50;
    settings.max_nodes = 12;
    settings.max_plies = 4;
    // GNU Go values fewer than the twelve moves an analysis waits for; with the allowed list the
    // stand-in reports every legal allowed move, so each analysis ends on its first full report and
    // the time limit is only a deadline.
    settings.allow_moves_mask = true;
    settings.hard_timeout_min = 60.0;
    settings.hard_timeout_max = 60.0;
    QStringList progress;
    KataGoVariantsTreeGenerator generator(
        {.engine = *engine, .board_w = 9, .board_h = 9, .settings = settings, .progress_cb = [&](const QString &text) {
             progress << text;
         }});
    ProblemNode base(position);
    generator.generate_into(base, position);
    engine->close();

    EXPECT_EQ(progress, QStringList{"Preparing base position"});
    ASSERT_FALSE(base.children.empty());
    EXPECT_EQ(base.children[0]->title, "Correct");
    EXPECT_TRUE(base.children[0]->comment.startsWith("Correct (WR: "));
    int count = 0;
    expect_legal_lines(base, count);
    EXPECT_LE(count, 12);
    EXPECT_EQ(count, generator.node_count());
    const QStringList commands = folder.commands();
    EXPECT_TRUE(commands.contains("komi 0"));
    EXPECT_TRUE(commands.contains("play W C7")); // (3, 3) on the 9 x 9 board
}
