#include "eklo_reader/core/data_source_choice.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

TEST(DataSourceChoice, Table) {
    struct Case {
        std::optional<QString> preference;
        bool local, server, guest;
        SourceDecision expected;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {QString("sqlite"), true, true, false, SourceDecision::Local},
        {QString("postgresql"), true, true, true, SourceDecision::Server},  // preference wins, even for a guest
        {QString("postgresql"), true, false, false, SourceDecision::Local}, // preferred source away
        {QString("sqlite"), false, true, false, SourceDecision::Server},
        {none, true, false, true, SourceDecision::Local},
        {none, false, true, false, SourceDecision::Server},
        {none, false, true, true, SourceDecision::Ask},
        {none, true, true, false, SourceDecision::Ask},
        {none, false, false, false, SourceDecision::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide_data_source(c.preference, {c.local, c.server}, c.guest), c.expected)
            << c.preference.value_or("-").toStdString() << c.local << c.server << c.guest;
}
