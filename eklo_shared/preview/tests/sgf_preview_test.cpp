#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::shared {
namespace {

// Two corners of a ko: the white corner stone of the setup is taken, retaken, and taken again.
const QString KO_FIGHT = QStringLiteral("(;SZ[5]AW[aa][ca][bb]AB[ab];B[ba];W[aa];B[ba];W[aa])");

QString stone_at(const SgfPreview &p, int x, int y) {
    const auto it = p.stones.find(QPoint(x, y));
    return it == p.stones.end() ? QString() : it->second;
}

int number_at(const SgfPreview &p, int x, int y) {
    const auto it = p.move_numbers.find(QPoint(x, y));
    return it == p.move_numbers.end() ? 0 : it->second;
}

TEST(SgfPreview, WithoutALineShowsTheRootSetup) {
    const QString sgf = QStringLiteral("(;SZ[9:7]AB[aa:bb]AW[cc]LB[dd:A]TR[ee];AE[aa]B[ff])");
    const SgfPreview p = build_sgf_preview(sgf);
    EXPECT_EQ(p.width, 9);
    EXPECT_EQ(p.height, 7);
    EXPECT_EQ(p.stones.size(), 5u);
    EXPECT_EQ(stone_at(p, 1, 1), "B");
    EXPECT_EQ(stone_at(p, 2, 2), "W");
    EXPECT_EQ(p.moves_played, 0);
    EXPECT_TRUE(p.move_numbers.empty());
    EXPECT_EQ(p.properties.value(u"LB"), QStringList{"dd:A"});
    EXPECT_EQ(p.properties.value(u"TR"), QStringList{"ee"});

    // Setup of later nodes applies on the way.
    const SgfPreview q = build_sgf_preview(sgf, true);
    EXPECT_EQ(stone_at(q, 0, 0), QString());
    EXPECT_EQ(number_at(q, 5, 5), 1);
    EXPECT_FALSE(q.properties.contains(u"LB"));
}

TEST(SgfPreview, ReplaysTheFirstLineWithCapturesAndPasses) {
    // Black takes the white corner stone; White passes; Black plays on.
    const QString sgf = QStringLiteral("(;SZ[5];B[ba];W[aa];B[ab];W[];B[cc](;W[dd])(;W[ee]))");
    const SgfPreview p = build_sgf_preview(sgf, true);
    EXPECT_EQ(p.moves_played, 6);
    EXPECT_EQ(stone_at(p, 0, 0), QString()); // captured by move 3
    EXPECT_EQ(number_at(p, 0, 0), 0);
    EXPECT_EQ(number_at(p, 2, 2), 5);
    EXPECT_EQ(number_at(p, 3, 3), 6);
    EXPECT_EQ(p.move_colors.value(4), "W");
    EXPECT_TRUE(p.replay_references.isEmpty());

    const SgfPreview still = build_sgf_preview(sgf, true, std::nullopt, true);
    EXPECT_EQ(stone_at(still, 0, 0), "W"); // a static diagram keeps the taken stone and its number
    EXPECT_EQ(number_at(still, 0, 0), 2);
}

TEST(SgfPreview, APathIsClampedAndFollowedByFirstChildren) {
    const QString sgf = QStringLiteral("(;SZ[5]LB[aa:R]TR[ee];B[bb]TR[ab](;W[cc];B[dd]LB[dd:X])(;W[ce];B[de]SQ[ea]))");
    struct Case {
        VariationPath path;
        QPoint last;
        QStringList labels, triangles, squares;
    };
    // A mark stays as the last node on the way that carries it left it; labels are the last node's.
    const QList<Case> cases = {
        {{}, {3, 3}, {"dd:X"}, {"ab"}, {}},
        {{0, 1}, {3, 4}, {}, {"ab"}, {"ea"}},
        {{0, 7, 3}, {3, 4}, {}, {"ab"}, {"ea"}}, // beyond the children: the last child
        {{-2}, {3, 3}, {"dd:X"}, {"ab"}, {}},
    };
    for (const Case &c : cases) {
        const SgfPreview p = build_sgf_preview(sgf, false, c.path);
        EXPECT_EQ(p.moves_played, 3);
        EXPECT_EQ(number_at(p, c.last.x(), c.last.y()), 3) << c.path.size();
        EXPECT_EQ(p.properties.value(u"LB"), c.labels);
        EXPECT_EQ(p.properties.value(u"TR"), c.triangles);
        EXPECT_EQ(p.properties.value(u"SQ"), c.squares);
    }
}

TEST(SgfPreview, TheMoversOwnChainWithoutLibertiesIsRemoved) {
    // White fills the last liberty of its own stone without taking anything.
    const SgfPreview p = build_sgf_preview(QStringLiteral("(;SZ[3]AB[ba][ab];W[aa];B[cc])"), true);
    EXPECT_EQ(stone_at(p, 0, 0), QString());
    EXPECT_EQ(p.moves_played, 2);
    EXPECT_EQ(number_at(p, 2, 2), 2);
}

TEST(SgfPreview, AMoveOnAnOccupiedPointChangesNothingAndIsReferredToTheStoneThere) {
    // White plays on the setup stone, Black on its own move 2, White on a stone set up on the way.
    const QString sgf = QStringLiteral("(;SZ[5]AB[aa];W[aa];B[bb];W[cc];B[bb];AW[dd]W[dd])");
    for (const bool still : {false, true}) {
        const SgfPreview q = build_sgf_preview(sgf, true, std::nullopt, still);
        EXPECT_EQ(q.moves_played, 5);
        EXPECT_EQ(stone_at(q, 0, 0), "B");
        EXPECT_EQ(stone_at(q, 1, 1), "B");
        EXPECT_EQ(number_at(q, 0, 0), 0);
        EXPECT_EQ(number_at(q, 1, 1), 2);
        EXPECT_EQ(number_at(q, 3, 3), 5); // the first move there shows its number
        const QList<ReplayReference> expected = {{1, 0, "BLACK_TRIANGLE"}, {4, 2, QString()}};
        EXPECT_EQ(q.replay_references, expected) << still;
        EXPECT_EQ(q.replay_markers.at(QPoint(0, 0)), MARKER_TRIANGLE);
        EXPECT_EQ(replay_footnote(q), "1 at ▲, 4 at 2");
    }
}

TEST(SgfPreview, StaticDiagramRecordsReplaysOnEarlierMovesAndOnSetupStones) {
    const SgfPreview p = build_sgf_preview(KO_FIGHT, true, std::nullopt, true);
    EXPECT_EQ(p.moves_played, 4);
    EXPECT_EQ(stone_at(p, 0, 0), "W"); // the setup stone stays shown
    EXPECT_EQ(stone_at(p, 1, 0), "B");
    EXPECT_EQ(number_at(p, 1, 0), 1);
    EXPECT_EQ(p.move_numbers.size(), 1u);
    const QList<ReplayReference> expected = {{2, 0, "WHITE_TRIANGLE"}, {3, 1, QString()}, {4, 0, "WHITE_TRIANGLE"}};
    EXPECT_EQ(p.replay_references, expected);
    ASSERT_EQ(p.replay_markers.size(), 1u);
    EXPECT_EQ(p.replay_markers.begin()->first, QPoint(0, 0));
    EXPECT_EQ(p.replay_markers.begin()->second, MARKER_TRIANGLE);

    // Played live, the taken stones go and so do their numbers.
    const SgfPreview live = build_sgf_preview(KO_FIGHT, true);
    EXPECT_EQ(stone_at(live, 1, 0), QString());
    EXPECT_TRUE(live.move_numbers.empty());
    EXPECT_EQ(live.replay_references, expected);
}

TEST(SgfPreview, MoreThanTwoReplayedSetupPointsGetLetters) {
    const QString sgf = QStringLiteral("(;SZ[9]AW[aa][ca][bb][ia][ga][hb][ai][ag][bh]AB[ab][ib][bi]"
                                       ";B[ba];W[aa];B[ha];W[ia];B[ah];W[ai])");
    const SgfPreview p = build_sgf_preview(sgf, true, std::nullopt, true);
    const QList<ReplayReference> expected = {{2, 0, "A"}, {4, 0, "B"}, {6, 0, "C"}};
    EXPECT_EQ(p.replay_references, expected);
    EXPECT_EQ(p.replay_markers.at(QPoint(0, 0)), "A");
    EXPECT_EQ(p.replay_markers.at(QPoint(8, 0)), "B");
    EXPECT_EQ(p.replay_markers.at(QPoint(0, 8)), "C");
    EXPECT_EQ(replay_footnote(p), "2 at A, 4 at B, 6 at C");
    EXPECT_EQ(replay_footnote(p, "en", true), "② at **A**, ④ at **B**, ⑥ at **C**");
}

TEST(SgfPreview, RefusesTextWithoutATreeAndUnsupportedSizes) {
    struct Case {
        QString sgf;
        QString message;
    };
    const QList<Case> cases = {
        {"", "Invalid SGF"},
        {"no game here", "Invalid SGF"},
        {"(;SZ[1])", "Unsupported board size: 1x1"},
        {"(;SZ[53])", "Unsupported board size: 53x53"},
        {"(;SZ[60:5])", "Unsupported board size: 60x5"},
        {"(;SZ[19:0])", "Unsupported board size: 19x0"},
    };
    for (const Case &c : cases) {
        try {
            build_sgf_preview(c.sgf, true);
            ADD_FAILURE() << c.sgf.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(build_sgf_preview("(;SZ[52:2])").width, 52);
    EXPECT_EQ(build_sgf_preview("(;GM[1])").width, 19);
    // The board is the first tree's root SZ: a later tree's says nothing, an old long name counts.
    const SgfPreview later = build_sgf_preview("(;AB[pd];B[pp])(;SZ[9])", true);
    EXPECT_EQ(later.width, 19);
    EXPECT_EQ(later.stones.size(), 2u);
    EXPECT_EQ(build_sgf_preview("(;SiZe[9]AB[cc])").width, 9);
}

TEST(ReplayFootnote, PlainAndMarkupForms) {
    const SgfPreview p = build_sgf_preview(KO_FIGHT, true, std::nullopt, true);
    EXPECT_EQ(replay_footnote(p), "2 at △, 3 at 1, 4 at △");
    EXPECT_EQ(replay_footnote(p, "ru"), "2 в △, 3 в 1, 4 в △");
    EXPECT_EQ(replay_footnote(p, "uk", true), "② в @GOMARK:WHITE_TRIANGLE@, ❸ в ❶, ④ в @GOMARK:WHITE_TRIANGLE@");
    EXPECT_EQ(replay_footnote(build_sgf_preview(KO_FIGHT)), QString());

    // Past 20 numbers stay digits; a move without a colour counts as black when odd.
    SgfPreview q;
    q.replay_references = {{11, 0, "BLACK_SQUARE"}, {21, 20, QString()}, {12, 19, QString()}};
    q.move_colors = {{21, "W"}};
    EXPECT_EQ(replay_footnote(q, "en", true), "⓫ at @GOMARK:BLACK_SQUARE@, 21 at ⑳, ⑫ at ⓳");
    EXPECT_EQ(replay_footnote(q), "11 at ■, 21 at 20, 12 at 19");
}

// Without a GUI application (this test's main) shapes still draw; text refuses cleanly instead of
// aborting inside Qt's font code.
TEST(RenderSgfPreview, DrawsShapesWithoutAGuiApplicationAndRefusesText) {
    const QImage image = render_sgf_preview(KO_FIGHT, 120);
    EXPECT_EQ(image.size(), QSize(120, 120));
    EXPECT_EQ(image.pixelColor(0, 0), PREVIEW_BOARD_COLOR);
    EXPECT_THROW(render_sgf_preview(KO_FIGHT, 120, true, std::nullopt, std::nullopt, true), eklo::core::RuntimeError);
}

} // namespace
} // namespace eklo::shared
