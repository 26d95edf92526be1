#include "eklo_shared/sgf/display_route.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::core::ValueError;

namespace {

// The C values along a route, joined: each test node names itself in its comment.
QString names_of(const Route &route) {
    QStringList names;
    for (const SgfNodeView *node : route) {
        const QStringList *c = node->node_properties().find(u"C");
        names << (c && !c->isEmpty() ? c->first() : QStringLiteral("-"));
    }
    return names.join(u' ');
}

} // namespace

TEST(LegacyRoute, BranchesOfTheFirstSplitAndMissingOnes) {
    struct Case {
        const char *sgf;
        int frame;
        const char *route; // node names, or empty when refused
        const char *error;
    } cases[] = {
        // Shared line r a b, split into c (going on to d, then its first child e) and f.
        {"(;C[r];C[a];C[b](;C[c];C[d](;C[e])(;C[x]))(;C[f]))", 0, "r", ""},
        {"(;C[r];C[a];C[b](;C[c];C[d](;C[e])(;C[x]))(;C[f]))", -3, "r", ""},
        {"(;C[r];C[a];C[b](;C[c];C[d](;C[e])(;C[x]))(;C[f]))", 1, "r a b c d e", ""},
        {"(;C[r];C[a];C[b](;C[c];C[d](;C[e])(;C[x]))(;C[f]))", 2, "r a b f", ""},
        {"(;C[r];C[a];C[b](;C[c];C[d](;C[e])(;C[x]))(;C[f]))", 3, "", "SGF has no variation 3."},
        // A split at the root itself.
        {"(;C[r](;C[a])(;C[b])(;C[c]))", 3, "r c", ""},
        // A single line is variation 1 and nothing else.
        {"(;C[r];C[a];C[b])", 1, "r a b", ""},
        {"(;C[r];C[a];C[b])", 2, "", "SGF has no variation 2."},
        {"(;C[r])", 1, "r", ""},
    };
    for (const Case &c : cases) {
        const auto root = SGFParser().parse_tree(QString::fromUtf8(c.sgf));
        ASSERT_NE(root, nullptr) << c.sgf;
        if (*c.error) {
            EXPECT_EQ(eklo::testing::error_message<ValueError>([&] { legacy_route(*root, c.frame); }), c.error)
                << c.sgf << " frame " << c.frame;
            continue;
        }
        EXPECT_EQ(names_of(legacy_route(*root, c.frame)), c.route) << c.sgf << " frame " << c.frame;
    }
}
