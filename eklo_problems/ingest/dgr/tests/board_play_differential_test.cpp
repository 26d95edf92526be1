// The DGR board's play and liberty test against the slow reference model over every SGF fixture,
// the sample diagrams and 1,000 random games, also on grids taller than the letters reach.
#include "reference_board_play.h"

#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_shared/tests/reference/replay_inputs.h"

#include <gtest/gtest.h>

using namespace eklo::problems::dgr;
using eklo::shared::reference::ReplayLine;

namespace {

const QString REPO_ROOT = QStringLiteral(EKLO_TEST_DATA_DIR "/../../../../..");

void replay(const ReplayLine &line, int width, int height) {
    SCOPED_TRACE(line.name.toStdString());
    Board a;
    for (const QString &p : line.black) a.insert(p, u'B');
    for (const QString &p : line.white) a.insert(p, u'W');
    Board b = a;
    for (const auto &m : line.moves) {
        const QChar color = m.color.at(0);
        const QSet<QString> got = play_board_move(a, color, m.point, width, height);
        const QSet<QString> want = reference::reference_play(b, color, m.point, width, height);
        if (got != want || a != b) {
            ADD_FAILURE() << "after move " << m.number;
            return;
        }
        for (const QString &p : {m.point, QStringLiteral("aa"), QStringLiteral("ss")}) {
            if (has_liberty(a, p, width, height) != reference::reference_has_liberty(b, p, width, height)) {
                ADD_FAILURE() << "liberty of " << p.toStdString() << " after move " << m.number;
                return;
            }
        }
    }
}

TEST(BoardPlayDifferential, SgfFixturesSampleDiagramsAndRandomGamesPlayAsTheReference) {
    const auto fixtures = eklo::shared::reference::sgf_fixture_lines(REPO_ROOT);
    ASSERT_GT(fixtures.size(), 20u);
    for (const ReplayLine &line : fixtures) replay(line, line.width, line.height);
    for (const ReplayLine &line : eklo::shared::reference::random_lines(1000)) {
        replay(line, line.width, line.height);
        if (HasFailure()) return;
    }
    // Legacy grids run to 48 x 75 points, past the 52 letters: the rows beyond are always free.
    for (const ReplayLine &line : eklo::shared::reference::random_lines(100, 9)) replay(line, line.width, 75);
    ReplayLine bottom;
    bottom.name = "last named row";
    for (int x = 0; x < 6; ++x)
        bottom.moves.append({x % 2 ? "W" : "B", eklo::shared::reference::sgf_letters(x, 51), x + 1});
    bottom.moves.append({"B", "bY", 7});
    replay(bottom, 52, 52);
    replay(bottom, 48, 75);
    replay(bottom, 60, 60);
}

} // namespace
