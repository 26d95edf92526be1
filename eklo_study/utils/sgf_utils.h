#pragma once
// The variation SGF of a joseki lesson: a root "(;FF[4]GM[1]SZ[19]" with the overall comment and
// the private side-flag property SF, then one node per move with its comment. Coordinates are the
// characters 96 + x and 96 + y, so a tenuki at (-1, -1) is "[__]". Values go through the suite's
// SGF writer (backslash and "]" escaped), so every comment reads back as it was written.
#include <QList>
#include <QMap>
#include <QString>

#include <tuple>

namespace eklo::study {

using VariationMove = std::tuple<QString, int, int>;
// 0-based move index -> comment.
using MoveComments = QMap<int, QString>;

struct VariationSgf {
    QList<VariationMove> moves;
    QString variation_comment;
    MoveComments move_comments;
    QString side_flag = QStringLiteral("joseki");
};

// The move nodes (";B[dd];W[pp]C[Good]"); the empty text for no moves.
QString moves_to_sgf(const QList<VariationMove> &moves, const MoveComments &comments = {});
// The moves and their comments of every node of the text.
std::pair<QList<VariationMove>, MoveComments> sgf_to_moves(const QString &sgf);
QString create_variation_sgf(const QList<VariationMove> &moves, const QString &variation_comment = {},
                             const MoveComments &move_comments = {},
                             const QString &side_flag = QStringLiteral("joseki"));
// Defaults for whatever the text does not give; the moves are those after the node with GM[1].
VariationSgf parse_variation_sgf(const QString &sgf);

} // namespace eklo::study
