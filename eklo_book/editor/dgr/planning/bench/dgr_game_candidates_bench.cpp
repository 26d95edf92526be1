// Game positions found again in DGR diagrams: 300 files against 20 games of 150 moves each.
#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace eklo::book::editor::dgr_workflows;

namespace {

// Game g's move i: rows 0, 2, 4 ... filled from a start that differs per game, so nothing is
// ever captured.
QString move_point(int g, int i) {
    // 171 is 19 columns by 9 rows, so k runs from 0 to 170 and the doubled row reaches at most 16
    // ('q'). For g = 1 and i = 20, k is 23: column 4, row 2, giving "ec". A game has to stay at
    // 171 moves or fewer, otherwise its points start to repeat.
    const int k = (i + 3 * g) % 171;
    return QString(QChar('a' + k % 19)) + QChar('a' + 2 * (k / 19));
}
char move_color(int i) { return i % 2 ? 'W' : 'B'; }

ExistingGame game(int g, int moves) {
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (int i = 0; i < moves; ++i) sgf += QStringLiteral(";%1[%2]").arg(QChar(move_color(i)), move_point(g, i));
    sgf += u')';
    ExistingGame out;
    out.diagram_id = 100 + g;
    out.page = 3 + g;
    out.original_sgf = sgf;
    // release() gives up the parser's ownership of the tree and the shared pointer takes it over,
    // so the root lives as long as any copy of the ExistingGame.
    out.root = std::shared_ptr<eklo::shared::SGFNode>(eklo::shared::SGFParser().parse_tree(sgf).release());
    const GameStates states = all_game_states(*out.root);
    out.size = states.size;
    out.states = states.states;
    return out;
}

} // namespace

int main() {
    const int games_count = 20, files = 300, moves = 150;
    std::vector<ExistingGame> games;
    for (int g = 0; g < games_count; ++g) games.push_back(game(g, moves));
    QTemporaryDir dir;
    QStringList paths;
    for (int f = 0; f < files; ++f) {
        // setup lies between 20 and 139. With the ten numbered moves after it, the highest move
        // index used is 148, still inside the 150 moves of the game, so each diagram shows a
        // stretch that its game really contains.
        const int g = f % games_count, setup = 20 + (f * 13) % 120;
        eklo::problems::dgr::testing::DgrBuilder b(19, 19);
        b.corners(19, 19);
        for (int i = 0; i < setup; ++i) b.stone(move_point(g, i), move_color(i));
        // These stones continue the game straight after the setup stones, with the colours still
        // alternating by move index, and carry the numbers 1 to 10.
        for (int k = 0; k < 10; ++k) b.stone(move_point(g, setup + k), move_color(setup + k), k + 1);
        paths << eklo::problems::dgr::testing::write_bytes(dir.path(), QStringLiteral("g-%1.dgr").arg(f), b.bytes());
    }
    // Started only after the games are parsed and the files written, so the time covers the
    // game_candidates calls alone.
    QElapsedTimer timer;
    timer.start();
    qsizetype found = 0;
    for (const QString &path : paths) found += game_candidates(path, games).size();
    std::printf("game_candidates %d files x %d games (%d moves): %lld ms, %lld candidates\n", files, games_count, moves,
                static_cast<long long>(timer.elapsed()), static_cast<long long>(found));
    return 0;
}
