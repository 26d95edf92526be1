/*
 * Places diagram frames in SGF trees by comparing a frame's setup with the positions the trees
 * already hold. group_adjacent_dgr looks for an exact match, then for a single connecting move
 * found by inferred_moves, and otherwise opens a new tree; the three outcomes all end in add_file,
 * which writes the frame's nodes. The nodes in a tree's states are the candidates for later
 * frames, and add_file extends that list, so the order of the paths shapes the result.
 */
#include "eklo_problems/ingest/dgr/sequence_tree.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFileInfo>

#include <algorithm>

namespace eklo::problems::dgr {

namespace {

using eklo::core::ValueError;

// A colour without stones gets no property: a board with black aa alone gives AB[aa] and no AW.
QString setup_properties(const Board &setup) {
    QString black;
    QString white;
    for (auto it = setup.cbegin(); it != setup.cend(); ++it) (*it == u'B' ? black : white) += u'[' + it.key() + u']';
    return (black.isEmpty() ? QString() : QStringLiteral("AB") + black) +
           (white.isEmpty() ? QString() : QStringLiteral("AW") + white);
}

struct Inferred {
    SGFNode *from = nullptr;
    QChar color;
    QString point;
};

// The unnumbered legal moves from the tree's states that give exactly `setup`.
QList<Inferred> inferred_moves(const SequenceTree &tree, const Board &setup) {
    const auto [w, h] = tree.size;
    QList<Inferred> found;
    for (SGFNode *state : tree.states) {
        const Board &board = tree.board(state);
        QString added;
        QChar color;
        int count = 0;
        // One move adds one stone, so the count can stop at two. Stones on the board but missing
        // from the setup are not counted here; they may be captures, which the replay below
        // settles.
        for (auto it = setup.cbegin(); it != setup.cend() && count < 2; ++it) {
            if (board.value(it.key()) == *it) continue;
            ++count;
            added = it.key();
            color = *it;
        }
        // A single difference on an occupied point is a stone of the other colour, which no move
        // can produce.
        if (count != 1 || board.contains(added)) continue;
        Board after = board;
        play_board_move(after, color, added, w, h);
        // The equality proves that the captures match too. The liberty test is separate because
        // play_board_move leaves the mover's own group standing even without liberties.
        if (after == setup && has_liberty(after, added, w, h)) found.append({state, color, added});
    }
    return found;
}

// Appends one frame below `from`. If it throws halfway, the exception also leaves
// group_adjacent_dgr and its trees go with it.
void add_file(SequenceTree &tree, SGFNode *from, const Frame &f, const QString &path, const QString &reason,
              const Inferred *inferred) {
    const auto [w, h] = tree.size;
    const QString name = QFileInfo(path).fileName();
    SGFNode *at = from;
    if (inferred) {
        Board board = tree.board(at);
        play_board_move(board, inferred->color, inferred->point, w, h);
        at = tree.add_child(at, QString(inferred->color + u'[' + inferred->point + u']'), std::move(board));
        // The position after the inferred move becomes a state as well, so a later file can match
        // it exactly.
        tree.states.append(at);
    }
    // Missing numbers become passes with an empty point: moves 2 and 5 get 3 and 4 between them.
    const QList<Move> moves = with_tenuki_gaps(f.moves);
    QString boundary = QStringLiteral("LB[]TR[]SQ[]MA[]CR[]");
    if (at != tree.root.get())
        boundary += QStringLiteral("EKST[") + QString::number(moves.isEmpty() ? 1 : moves.front().number) + u']';
    SGFNode *cur = tree.add_child(at, boundary, tree.board(at));
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const Move &m = moves[i];
        // play_board_move ignores an occupied point, so without this check the tree would hold a
        // move that places no stone.
        if (!m.point.isEmpty() && tree.board(cur).contains(m.point))
            throw ValueError(QStringLiteral("%1: numbered move overlaps an occupied point %2").arg(name, m.point));
        Board board = tree.board(cur);
        play_board_move(board, m.color, m.point, w, h);
        QString props;
        // Later moves count on from the first, so MN is written there alone, and left out when the
        // number is 1.
        if (i == 0 && m.number != 1) props += QStringLiteral("MN[") + QString::number(m.number) + u']';
        props += m.color + u'[' + m.point + u']';
        cur = tree.add_child(cur, props, std::move(board));
        tree.states.append(cur);
    }
    // The path goes in first so that the size is the frame's number counted from 1.
    tree.files.append(path);
    tree.add_child(cur, QString(f.markup + QStringLiteral("EKFR[") + QString::number(tree.files.size()) + u']'),
                   tree.board(cur));
    tree.reasons.append(reason);
}

} // namespace

std::vector<SequenceTree> group_adjacent_dgr(const QStringList &paths, const std::optional<QList<Frame>> &frame_data,
                                             bool infer_unnumbered) {
    if (frame_data && frame_data->size() != paths.size())
        throw ValueError(QStringLiteral("Frame data must hold one frame per path"));
    std::vector<SequenceTree> trees;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Frame f = frame_data ? frame_data->at(i) : frame(paths[i]);
        const std::pair<int, int> size{f.width, f.height};
        bool placed = false;
        for (SequenceTree &tree : trees) {
            if (tree.size != size) continue;
            const auto state = std::find_if(tree.states.cbegin(), tree.states.cend(),
                                            [&](const SGFNode *s) { return tree.board(s) == f.setup; });
            if (state == tree.states.cend()) continue;
            add_file(tree, *state, f, paths[i], QString::fromLatin1(REASON_EXACT_SETUP), nullptr);
            placed = true;
            break;
        }
        if (!placed && infer_unnumbered) {
            for (SequenceTree &tree : trees) {
                if (tree.size != size) continue;
                // Several possible moves are as useless as none, so the search goes on with the
                // next tree. This loop runs after the exact one has tried every tree, so an exact
                // match in a later tree beats an inferred one in an earlier tree.
                const QList<Inferred> moves = inferred_moves(tree, f.setup);
                if (moves.size() != 1) continue;
                add_file(tree, moves.front().from, f, paths[i], QString::fromLatin1(REASON_UNNUMBERED_MOVE),
                         &moves.front());
                placed = true;
                break;
            }
        }
        if (placed) continue;
        SequenceTree tree;
        tree.size = size;
        tree.set_root(QString(eklo::shared::sgf_root_header(f.width, f.height) + setup_properties(f.setup)), f.setup);
        // The root has to be a state, or a later file with the same setup could not join here.
        tree.states.append(tree.root.get());
        add_file(tree, tree.root.get(), f, paths[i], QString::fromLatin1(REASON_NEW_POSITION), nullptr);
        trees.push_back(std::move(tree));
    }
    return trees;
}

} // namespace eklo::problems::dgr
