#pragma once
// The tree of a book's contents comes from the order and levels of its entries: there is no parent
// column. A new row's parent is the row recorded under the deepest level above its own.
#include <map>

namespace eklo::book::editor::toc_hierarchy {

// Forgets every level equal to or deeper than `level`; returns the row of the deepest level left,
// or `top` when none is left. The caller records the new row under its level afterwards.
template <class Row>
Row parent_for_level(std::map<int, Row> &parent_map, int level, Row top) {
    parent_map.erase(parent_map.lower_bound(level), parent_map.end());
    return parent_map.empty() ? top : parent_map.rbegin()->second;
}

} // namespace eklo::book::editor::toc_hierarchy
