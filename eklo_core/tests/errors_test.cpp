/*
 * Throws errors and catches them through their base classes, to check that message, kind and type
 * survive.
 */
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::core;

TEST(Errors, CarryTheirMessageAndKindThroughTheHierarchy) {
    try {
        throw FileNotFoundError("Database file not found: /tmp/книга.db");
    } catch (const OSError &e) {
        EXPECT_EQ(e.message(), QString("Database file not found: /tmp/книга.db"));
        EXPECT_STREQ(e.what(), "Database file not found: /tmp/книга.db");
        // The kind is that of the thrown class, even though the error is caught as OSError.
        EXPECT_STREQ(e.kind(), "FileNotFoundError");
    }
    try {
        throw TimeoutError("timed out");
    } catch (const Error &e) {
        EXPECT_STREQ(e.kind(), "TimeoutError");
        // A timeout counts as an OSError too.
        EXPECT_NE(dynamic_cast<const OSError *>(&e), nullptr);
    }
    EXPECT_THROW(throw ValueError("x"), std::runtime_error);
}
