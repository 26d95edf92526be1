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
        {"(;AddBlack[aa])", "(;AB[aa])", "(;)", "(;AB[aa])"},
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

// Old long names reduce to their capitals under the spaced rule; an unknown reduced name stays a
// property of its own instead of turning into a shorter known one ("VieW" is not a white pass).
TEST(SgfReadRules, OldLongNamesReduceToTheirCapitals) {
    struct Case {
        QString text;
        QString spaced;
    };
    const Case cases[] = {
        {"(;FF[3]VieW[]PlayerBlack[Ann]AddBlack[pd][dp]Comment[x];Black[qd]Comment[y])",
         "(;FF[3]VW[]PB[Ann]AB[pd][dp]C[x];B[qd]C[y])"},
        {"(;AddWhite [aa] [bb]\n;White[cc])", "(;AW[aa][bb];W[cc])"},
        {"(;GaMe[1]SiZe[9])", "(;GM[1]SZ[9])"},
        {"(;note B[aa])", "(;B[aa])"},
        {"(;C[kill]VieW[aa:cc])", "(;C[kill]VW[aa:cc])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(read_as(SgfNameRule::UpperCaseSpaced, c.text), c.spaced);
    }
    const auto roots = read_sgf_trees(u"(;VieW[]PW[Bo]KM[6.5];B[aa])", {false, SgfNameRule::UpperCaseSpaced});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots.front()->get_property(u"W"), nullptr);
    ASSERT_NE(roots.front()->get_property(u"PW"), nullptr);
    EXPECT_EQ(roots.front()->child_count(), 1);
}

// Escapes close a value where they should however they run: an escaped bracket just before the
// closing one, escapes past a bracket, a value cut off after a backslash. Text and bytes agree.
TEST(SgfReadRules, EscapedValuesCloseAtTheirOwnBracket) {
    struct Case {
        QString text;
        QString comment;
        QString next_move;
    };
    const Case cases[] = {
        {"(;C[a\\]];B[aa])", "a]", "aa"},
        {"(;C[\\\\];B[aa])", "\\", "aa"},
        {"(;C[\\\\\\]\\\\];B[aa])", "\\]\\", "aa"},
        {"(;C[x\\]y\\]z]B[bb])", "x]y]z", "bb"},
        {"(;C[" + QStringLiteral("\\\\").repeated(3000) + "]B[cc])", QStringLiteral("\\").repeated(3000), "cc"},
        {"(;C[" + QStringLiteral("\\]").repeated(3000) + "]B[dd])", QStringLiteral("]").repeated(3000), "dd"},
        {"(;C[" + QStringLiteral("\\[").repeated(3000) + "]B[ee])", QStringLiteral("[").repeated(3000), "ee"},
        {"(;C[a\\", "a", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const auto roots = read_sgf_trees(c.text);
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots.front()->properties.first(u"C"), c.comment);
        const SGFNode &last = roots.front()->children.empty() ? *roots.front() : *roots.front()->children.front();
        EXPECT_EQ(last.properties.first(u"B"), c.next_move);
    }
}
