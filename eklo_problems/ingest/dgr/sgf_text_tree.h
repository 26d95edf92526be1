#pragma once
// A small tree of SGF nodes held as property text, each with the position after it: what the DGR
// family conversion and the sequence grouping build before writing. Deep chains are safe: the
// writer and the destructor use explicit stacks.
#include "eklo_problems/ingest/dgr/dgr_content.h"

#include <QString>

#include <memory>
#include <vector>

namespace eklo::problems::dgr {

struct SgfTextNode {
    QString properties; // "B[pd]", "LB[]TR[]SQ[]MA[]CR[]EKST[5]", ...
    Board board;        // the position after this node
    SgfTextNode *parent = nullptr;
    std::vector<std::unique_ptr<SgfTextNode>> children;

    SgfTextNode() = default;
    SgfTextNode(QString properties_, Board board_) : properties(std::move(properties_)), board(std::move(board_)) {}
    ~SgfTextNode();
    SgfTextNode(const SgfTextNode &) = delete;
    SgfTextNode &operator=(const SgfTextNode &) = delete;

    SgfTextNode *add_child(QString child_properties, Board child_board);
};

// "(;root...)" with one child written directly after its parent and several each in parentheses.
QString write_text_tree(const SgfTextNode &root);

} // namespace eklo::problems::dgr
