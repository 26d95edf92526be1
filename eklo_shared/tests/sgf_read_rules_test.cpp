#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <gtest/gtest.h>

using namespace eklo::shared;

namespace {

QString read_as(SgfNameRule rule, const QString &text) {
    SgfReadOptions options;
    options.names = rule;
    const auto roots = read_sgf_trees(text, options);
    return roots.empty() ? QString() : write_sgf(*roots.front());
}

} // namespace

// The three identifier rules side by side on the texts where they part ways.
TEST(SgfReadRules, IdentifiersAndBlanksBetweenValues) {
    struct Case {
        QString text;
        QString lenient;
        QString upper_run;
        QString upper_spaced;
    };
    const Case cases[] = {
        {"(;AB[aa] [bb])", "(;AB[aa][bb])", "(;AB[aa])", "(;AB[aa][bb])"},
        {"(;AB [aa]\n[bb]C[x])", "(;AB[aa][bb]C[x])", "(;C[x])", "(;AB[aa][bb]C[x])"},
        {"(;AddBlack[aa])", "(;AB[aa])", "(;)", "(;)"},
        {"(;B[aa]  ;W[bb])", "(;B[aa];W[bb])", "(;B[aa];W[bb])", "(;B[aa];W[bb])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(read_as(SgfNameRule::Lenient, c.text), c.lenient);
        EXPECT_EQ(read_as(SgfNameRule::UpperCaseRun, c.text), c.upper_run);
        EXPECT_EQ(read_as(SgfNameRule::UpperCaseSpaced, c.text), c.upper_spaced);
    }
    EXPECT_EQ(write_sgf_properties(read_sgf_properties(u"AB [aa] [bb]", SgfNameRule::UpperCaseSpaced)), "AB[aa][bb]");
}
