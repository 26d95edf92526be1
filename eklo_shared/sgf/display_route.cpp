/*
 * Walks an SGF tree along single children to the first split, then down the chosen branch. The
 * route holds pointers into the tree, so the tree must outlive it.
 */
#include "eklo_shared/sgf/display_route.h"

#include "eklo_core/errors.h"

namespace eklo::shared {

Route legacy_route(const SgfNodeView &root, int frame) {
    Route route{&root};
    if (frame <= 0) return route;
    const SgfNodeView *node = &root;
    while (node->child_count() == 1) {
        node = &node->child_view(0);
        route.push_back(node);
    }
    const auto missing = [frame] { return core::ValueError(QStringLiteral("SGF has no variation %1.").arg(frame)); };
    if (node->child_count() == 0) {
        if (frame != 1) throw missing();
        return route;
    }
    // With three children, frame 3 takes child 2 and frame 4 throws.
    if (frame > node->child_count()) throw missing();
    node = &node->child_view(frame - 1);
    route.push_back(node);
    while (node->child_count() > 0) {
        node = &node->child_view(0);
        route.push_back(node);
    }
    return route;
}

} // namespace eklo::shared
