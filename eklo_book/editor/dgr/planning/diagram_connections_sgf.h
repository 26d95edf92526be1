#pragma once
// One SGF tree from the separate trees of related diagrams (a task and its answers, a base
// position and its variations): every linked frame keeps exactly the picture it showed, now as a
// numbered display frame (EKFR) of the shared tree. The same members always give the same text, so
// running the combination again proves an earlier result.
#include "eklo_shared/sgf/sgf_node.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace eklo::book::editor::diagram_connections {

// What one display frame shows: stones (point -> 'B'/'W'), printed move numbers and marks
// (kind -> sorted non-empty raw values; kinds without values left out).
struct FramePicture {
    QMap<QString, QChar> stones;
    QMap<QString, int> numbers;
    QMap<QString, QStringList> marks;
    bool operator==(const FramePicture &) const = default;
};

struct MergeRecord {
    QString sgf;
    std::pair<int, int> size{19, 19};
    QList<QJsonObject> links; // the members, in member order, each with new_n_var
};

// The nodes from the root to the node that ends display frame `number` (frame 0: the root).
// ValueError "Нет однозначного кадра EKFR <n>" in a framed tree, "Нет варианта <n>" otherwise.
std::vector<const shared::SGFNode *> frame_path(const shared::SGFNode &root, int number);
FramePicture snapshot(const shared::SGFNode &root, int number);
// Single points of point values, rectangles "aa:cc" expanded; anything else is ignored.
QStringList points(const QStringList &values);
// (width, height) from the root's SZ; 19 by 19 without one.
std::pair<int, int> size_of(const shared::SGFNode &root);

// Members carry link_id, page, position, diagram_id (members of one diagram share a tree), sgf,
// n_var and optionally symmetry and board_part; the first member's tree is the base. ValueError
// with the reason when the trees cannot be merged or a frame's picture would change.
MergeRecord combine_group(const QList<QJsonObject> &members);

} // namespace eklo::book::editor::diagram_connections
