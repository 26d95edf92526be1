#pragma once
// The wire of the bridge between the problem editor and Lizzie: one loopback TCP connection on
// which both sides send JSON objects, each in a frame of a 4-byte big-endian length and the body.
// Lizzie's first frame is {"type": "hello", "token": ...}; the editor sends "open_sgf", Lizzie
// "status", "error" and "return_sgf". Nodes of the problem tree travel as index paths: the child
// indexes from the root down (the root's path is empty).
#include "eklo_problems/domain/problem_node.h"

#include <QJsonValue>
#include <QString>

#include <vector>

namespace eklo::problems::lizzie {

inline const QString PROTOCOL = QStringLiteral("eklo-lizzie/1");
// The largest frame body accepted or sent (64 MiB).
inline constexpr qint64 MAX_FRAME_BYTES = 67108864;

// SHA-256 of the SGF's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sgf_digest(const QString &sgf);

// The child indexes from the root down to `node`; empty for the root, and for a node that is not
// below the root (a missing parent, a node its parent does not hold, a loop).
std::vector<int> node_index_path(const ProblemNode *root, const ProblemNode *node);
// The node the path leads to, stopping at the first index that is out of range or not a whole
// number (the node reached so far); the root for an empty path or one that is not an array.
ProblemNode *resolve_node_path(ProblemNode *root, const QJsonValue &path);
// The path as a JSON array.
QJsonValue node_path_json(const std::vector<int> &path);

// "W" for "w", "white" and "white stone" in any letter case and around spaces; else "B".
QString player_to_play_code(const QString &value);

} // namespace eklo::problems::lizzie
