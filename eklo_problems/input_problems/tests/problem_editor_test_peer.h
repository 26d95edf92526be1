#pragma once
// What tests reach of the problem editor beyond its public face: the static states it reads off a
// node or the first variation.
#include "eklo_problems/input_problems/problem_editor.h"

namespace eklo::problems::input {

class ProblemEditorTestPeer {
public:
    explicit ProblemEditorTestPeer(const ProblemEditor &editor) : e_(editor) {}
    StaticState node_as_static_state(const ProblemNode *node) const { return e_._node_as_static_state(node); }
    StaticState first_variant_as_static_state(const ProblemNode *root) const {
        return e_._first_variant_as_static_state(root);
    }

private:
    const ProblemEditor &e_;
};

} // namespace eklo::problems::input
