#pragma once
// The problem domain layer under one include: the problem tree, its tree-wide operations, the
// problem SGF writer and the SGF coordinate, text and symmetry utilities.
#include "eklo_problems/domain/katago_variants_tree.h"
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/domain/sgf_utils.h"
