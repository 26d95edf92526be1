#pragma once
// Sequence trees: the diagram files of a chapter, in order, linked into SGF trees by their
// positions. Each file is one display frame: a boundary node that clears the marks shown before it
// (with EKST when it does not start at the root), its numbered moves, and a last node with its
// marks and EKFR = its place in the tree.
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/position_tree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::problems::dgr {

inline constexpr char REASON_EXACT_SETUP[] = "Exact setup matches an earlier tree position in this chapter";
inline constexpr char REASON_UNNUMBERED_MOVE[] = "Unique unnumbered move connects an earlier position";
inline constexpr char REASON_NEW_POSITION[] = "New position: no exact predecessor in the preceding tree";

// `root` is "FF[4]GM[1]CA[UTF-8]SZ[..]AB..AW.." with the first setup; sgf() is the tree as SGF
// text with a trailing line feed.
struct SequenceTree : PositionTree {
    std::pair<int, int> size; // width, height
    QStringList files;        // file k (from 1) is display frame k
    QList<SGFNode *> states;  // nodes whose position a later file may start from
    QStringList reasons;      // why each file joined, one per file
};

// Groups the files, in order, into trees: a file joins the first earlier tree of its board size
// holding a node whose position equals its setup exactly; else, with infer_unnumbered, the first
// such tree where exactly one unnumbered legal move from a node explains its setup; else it starts
// a new tree. `frame_data` holds the files already read, one frame per path. ValueError
// "{name}: numbered move overlaps an occupied point {point}", and the reading errors of `frame`.
std::vector<SequenceTree> group_adjacent_dgr(const QStringList &paths,
                                             const std::optional<QList<Frame>> &frame_data = std::nullopt,
                                             bool infer_unnumbered = true);

} // namespace eklo::problems::dgr
