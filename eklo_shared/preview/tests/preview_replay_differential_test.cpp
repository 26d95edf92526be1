// The preview's replay against the slow reference model: the stones a preview shows after the
// main line of every SGF fixture, sample diagram and of 1,000 random games.
#include "reference_preview_board.h"

#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/tests/reference/replay_inputs.h"

#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::shared::reference::ReplayLine;

namespace {

const QString REPO_ROOT = QStringLiteral(EKLO_TEST_DATA_DIR "/../../../..");

QString sgf_of(const ReplayLine &line) {
    QString out = QStringLiteral("(;SZ[%1:%2]").arg(line.width).arg(line.height);
    if (line.width == line.height) out = QStringLiteral("(;SZ[%1]").arg(line.width);
    if (!line.black.isEmpty()) out += QStringLiteral("AB[") + line.black.join(QStringLiteral("][")) + u']';
    if (!line.white.isEmpty()) out += QStringLiteral("AW[") + line.white.join(QStringLiteral("][")) + u']';
    for (const SgfMove &m : line.moves) out += u';' + m.color + u'[' + m.point + u']';
    return out + u')';
}

void compare(const ReplayLine &line) {
    if (line.width < 2 || line.height < 2) return; // previews refuse such boards
    SCOPED_TRACE(line.name.toStdString());
    reference::ReferencePreviewBoard ref(line.width, line.height);
    // Setup is placed, not played: the reference starts from the preview's own setup.
    const SgfPreview setup = build_sgf_preview(
        sgf_of(ReplayLine{line.name, line.width, line.height, line.black, line.white, {}}));
    ref.stones.clear();
    for (const auto &[pt, color] : setup.stones) ref.stones[pt] = color;
    for (const SgfMove &m : line.moves) ref.play(m.point, m.color);

    const SgfPreview preview = build_sgf_preview(sgf_of(line), true);
    QHash<QPoint, QString> shown;
    for (const auto &[pt, color] : preview.stones) shown[pt] = color;
    EXPECT_EQ(shown, ref.stones);
    EXPECT_EQ(preview.moves_played, line.moves.size());
}

TEST(PreviewReplayDifferential, SgfFixturesSampleDiagramsAndRandomGamesShowTheReferenceStones) {
    const auto fixtures = reference::sgf_fixture_lines(REPO_ROOT);
    ASSERT_GT(fixtures.size(), 20u);
    for (const ReplayLine &line : fixtures) compare(line);
    for (const ReplayLine &line : reference::random_lines(1000)) {
        compare(line);
        if (HasFailure()) return;
    }
}

} // namespace
