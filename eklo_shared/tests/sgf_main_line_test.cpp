/*
 * Checks the reader that pulls only the main line out of SGF text, without handing back a tree:
 * its moves in order, the setup stones before them and whether there was a game at all.
 */
#include "eklo_shared/sgf/sgf_main_line.h"

#include <gtest/gtest.h>

using eklo::shared::read_sgf_main_line;

namespace {

// A pass has an empty point and shows as B[].
QString moves_text(const eklo::shared::SgfMainLine &line) {
    QStringList parts;
    for (const auto &m : line.moves) parts << m.color + u'[' + m.point + u']';
    return parts.join(u' ');
}

// The first child at every branching, the root's own variations included; setup stones count only
// on the line up to its first move.
TEST(SgfMainLine, FirstVariationsAndSetupBeforeTheFirstMove) {
    // In the fourth row AB[qq] stands beside the second move, too late to be setup, and B[aa]
    // follows the closed tree, so neither is read. In the fifth the parenthesis of the smile is
    // comment text and must not end the game.
    struct Case {
        const char *sgf;
        const char *moves;
        const char *black_setup;
        const char *white_setup;
    } cases[] = {
        {"(;GM[1];B[pd](;W[dd];B[pp])(;W[dp]))", "B[pd] W[dd] B[pp]", "", ""},
        {"(\n;GM[1]AB[dd][pp]\n; W[pd] ;C[x]B[])", "W[pd] B[]", "dd pp", ""},
        {"(;GM[1](;AW[cc];B[pd])(;AB[qq];B[dd]))", "B[pd]", "", "cc"},
        {"(;GM[1];B[pd](;W[dd]AB[qq])(;W[dp]AW[qp]));B[aa]", "B[pd] W[dd]", "", ""},
        {"(;GM[1]C[a smile :)];B[pd])(;B[dd])", "B[pd]", "", ""},
        {"no game here", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sgf);
        const auto line = read_sgf_main_line(QString::fromLatin1(c.sgf));
        EXPECT_EQ(moves_text(line), QString::fromLatin1(c.moves));
        EXPECT_EQ(line.black_setup.join(u' '), QString::fromLatin1(c.black_setup));
        EXPECT_EQ(line.white_setup.join(u' '), QString::fromLatin1(c.white_setup));
        // Numbers start at 1 and have no gaps; in these rows passes count too.
        for (qsizetype i = 0; i < line.moves.size(); ++i) EXPECT_EQ(line.moves[i].number, i + 1);
    }
    // An empty text has no game, but a root without moves is one, so has_game cannot be replaced
    // by a test for moves.
    EXPECT_FALSE(read_sgf_main_line(u"").has_game);
    EXPECT_TRUE(read_sgf_main_line(u"(;GM[1])").has_game);
}

} // namespace
