/*
 * Builds one game tree from a family: the base at the root, then a branch for each answer in file
 * order. An ordinary answer is played out from the root's position; a continuation hangs from the
 * closest node of the branch before it, behind a setup node that turns that position into its own.
 * The tree keeps a board with each node, and moves and distances are worked out against these
 * boards. branches[k] belongs to diagram k, so answers must be handled in order.
 */
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"

#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_position.h"
#include "eklo_problems/ingest/dgr/mark_labels.h"
#include "eklo_problems/ingest/dgr/position_tree.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QHash>

namespace eklo::problems::dgr {

namespace {

using eklo::core::ValueError;

// Gives "AB[dd][pp]" for two points and nothing for none, since an SGF property needs at least one
// value.
QString point_list(const char *name, const QStringList &points) {
    if (points.isEmpty()) return QString();
    QString out = QLatin1StringView(name);
    for (const QString &p : points) out += u'[' + p + u']';
    return out;
}

// Nodes of one branch: its start (the node it hangs from, or its continuation node) and the node
// after each of its moves.
using Branch = QList<SGFNode *>;

// Hangs the moves below `from` (MN on the first when `start` is set or the numbering does not start
// at 1) and the frame node with the marks; returns the branch's nodes.
Branch add_line(PositionTree &tree, SGFNode *from, const QList<Move> &moves, int width, int height,
                const QString &marks, int frame, bool start_set) {
    Branch nodes{from};
    SGFNode *at = from;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const Move &m = moves[i];
        // A copy, so the parent node's position stays as it was.
        Board board = tree.board(at);
        play_board_move(board, m.color, m.point, width, height);
        QString props;
        // Moves from 5 on begin with "MN[5]". The callers have already filled number gaps with
        // passes, so later nodes carry no number of their own.
        if (i == 0 && (start_set || m.number != 1)) props += QStringLiteral("MN[") + QString::number(m.number) + u']';
        props += m.color + u'[' + m.point + u']';
        at = tree.add_child(at, props, std::move(board));
        nodes.append(at);
    }
    // The frame node repeats the last position and is kept out of the returned nodes, so no
    // continuation is hung below it.
    tree.add_child(at, QString(marks + QStringLiteral("EKFR[") + QString::number(frame) + u']'), tree.board(at));
    return nodes;
}

// The node of `branch` whose position is closest to `own` (the latest of equals).
SGFNode *closest_node(const PositionTree &tree, const Branch &branch, const Board &own) {
    SGFNode *best = branch.front();
    qsizetype best_distance = -1;
    for (SGFNode *node : branch) {
        const qsizetype d = position_distance(own, tree.board(node));
        if (best_distance < 0 || d <= best_distance) {
            best = node;
            best_distance = d;
        }
    }
    return best;
}

// "N[Continuation]EKST[s]AE..AB..AW..": the position `own` from the position of `from`.
QString continuation_properties(const Board &from, const Board &own, int start) {
    QStringList cleared;
    QStringList black;
    QStringList white;
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (!own.contains(it.key())) cleared.append(it.key());
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        // A point missing in `from` yields a null character, which matches neither colour, so new
        // stones are listed as well as recoloured ones. Going from black dd, white pp to white dd,
        // black qq gives AE[pp]AB[qq]AW[dd].
        if (from.value(it.key()) == *it) continue;
        (*it == u'B' ? black : white).append(it.key());
    }
    return QStringLiteral("N[Continuation]EKST[") + QString::number(start) + u']' + point_list("AE", cleared) +
           point_list("AB", black) + point_list("AW", white);
}

} // namespace

QString dgr_diagrams_to_sgf(const QList<DgrDiagram> &diagrams, const QList<QPair<int, int>> &continuation_starts) {
    if (diagrams.isEmpty()) throw ValueError(QStringLiteral("DGR family has no files"));
    const DgrDiagram &base = diagrams.front();
    const int w = base.width;
    const int h = base.height;
    for (qsizetype k = 1; k < diagrams.size(); ++k) {
        if (diagrams[k].width != w || diagrams[k].height != h)
            throw ValueError(QStringLiteral("DGR answer dimensions do not match the base diagram"));
    }
    QHash<int, int> starts;
    for (const auto &[variation, number] : continuation_starts) {
        // Variation 1 has only the base before it, no answer to continue.
        if (variation < 2 || variation >= diagrams.size())
            throw ValueError(QStringLiteral("DGR continuation Var %1 has no preceding frame").arg(variation));
        starts.insert(variation, number);
    }

    const DgrContent printed = content(w, base.cells, true);
    PositionTree tree;
    SGFNode *root = tree.set_root(QString(eklo::shared::sgf_root_header(w, h) + point_list("AB", printed.black) +
                                          point_list("AW", printed.white) + markup(printed)),
                                  setup_position(printed));
    QList<Branch> branches{Branch{root}};
    for (qsizetype k = 1; k < diagrams.size(); ++k) {
        const DgrContent answer = content(w, diagrams[k].cells, false);
        const int frame = int(k);
        const auto start = starts.constFind(frame);
        if (start == starts.cend()) {
            // Filtering comes before filling: if move 2 of 1, 2, 3 falls on a stone already there,
            // it is dropped and a pass takes its number, so 3 stays 3.
            const QList<Move> moves = with_tenuki_gaps(playable_moves(tree.board(root), answer.moves, w, h));
            branches.append(add_line(tree, root, moves, w, h, markup(answer), frame, false));
            continue;
        }
        const Board own = setup_position(answer);
        SGFNode *from = closest_node(tree, branches[k - 1], own);
        QList<Move> moves = with_tenuki_gaps(playable_moves(own, answer.moves, w, h));
        if (!moves.isEmpty()) {
            // With moves numbered from 1 and a start of 6 the shift is 5, so 1, 2, 3 become 6, 7,
            // 8.
            const int shift = *start - moves.front().number;
            for (Move &m : moves) m.number += shift;
        }
        // The node is stored with `own` as its board, so the moves below it are replayed from the
        // answer's own stones.
        SGFNode *boundary = tree.add_child(from, continuation_properties(tree.board(from), own, *start), own);
        branches.append(add_line(tree, boundary, moves, w, h, markup(answer), frame, true));
    }
    return normalise_mark_labels(tree.sgf()).first;
}

QString dgr_family_to_sgf(const DgrFamily &family) {
    QList<DgrDiagram> diagrams;
    for (const QString &path : family.files) diagrams.append(read(path));
    return dgr_diagrams_to_sgf(diagrams, family.continuation_starts);
}

} // namespace eklo::problems::dgr
