// The frame replay's play against the slow reference model over every SGF fixture, the sample
// diagrams and 1,000 random games, with some moves just beyond the board's edge.
#include "reference_frame_play.h"

#include "eklo_shared/frames/frame_sequence.h"
#include "eklo_shared/tests/reference/replay_inputs.h"

#include <gtest/gtest.h>

#include <random>

using namespace eklo::reader;
using eklo::shared::play;
using eklo::shared::point;
using eklo::shared::points;
using eklo::shared::StoneMap;
using eklo::shared::reference::ReplayLine;

namespace {

const QString REPO_ROOT = QStringLiteral(EKLO_TEST_DATA_DIR "/../../..");

// Both maps start from the same setup and get the same moves, a through play() and b through the
// reference. They are compared after each move, so the number reported is where they first part. A
// null edge leaves the moves as they are.
void replay(const ReplayLine &line, std::mt19937 *edge) {
    SCOPED_TRACE(line.name.toStdString());
    const QSize size(line.width, line.height);
    StoneMap a;
    for (const QPoint &p : points(line.black)) a[p] = QStringLiteral("B");
    for (const QPoint &p : points(line.white)) a[p] = QStringLiteral("W");
    StoneMap b = a;
    for (const auto &m : line.moves) {
        std::optional<QPoint> p = point(m.point);
        // About one move in 20, passes included, is put just past the right or bottom edge: on
        // 9x9, at (10, 1 to 9) or (1 to 9, 10).
        if (edge && (*edge)() % 20 == 0) {
            const int along = 1 + static_cast<int>((*edge)() % line.height);
            const int across = 1 + static_cast<int>((*edge)() % line.width);
            p = (*edge)() % 2 ? QPoint(line.width + 1, along) : QPoint(across, line.height + 1);
        }
        play(a, m.color, p, size);
        reference::reference_play(b, m.color, p, size);
        if (a != b) {
            ADD_FAILURE() << "after move " << m.number;
            return;
        }
    }
}

TEST(FrameReplayDifferential, SgfFixturesSampleDiagramsAndRandomGamesPlayAsTheReference) {
    const auto fixtures = eklo::shared::reference::sgf_fixture_lines(REPO_ROOT);
    // Without this, a wrong fixture path could pass with nothing compared.
    ASSERT_GT(fixtures.size(), 20u);
    for (const ReplayLine &line : fixtures) replay(line, nullptr);
    // The fixed seed makes a failure repeatable; one generator serves all the games, its sequence
    // running on from each to the next.
    std::mt19937 edge(5);
    for (const ReplayLine &line : eklo::shared::reference::random_lines(1000)) {
        replay(line, nullptr);
        replay(line, &edge);
        if (HasFailure()) return;
    }
}

} // namespace
