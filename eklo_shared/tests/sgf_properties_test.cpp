#include "eklo_shared/sgf/sgf_properties.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace eklo::shared {

struct SgfPropertiesTestPeer {
    static bool names_open(const SgfProperties &p) { return p.d_.constData() && p.d_.constData()->names_open; }
};

namespace {

// Enough identifiers for the list to keep its hash index.
SgfProperties many_properties() {
    SgfProperties p;
    for (int k = 0; k < 40; ++k) p.append(QStringLiteral("P%1").arg(k), QStringLiteral("v%1").arg(k));
    return p;
}

TEST(SgfProperties, TheEndOfAMutableLoopClosesTheIndexAgain) {
    SgfProperties p = many_properties();
    for (SgfProperty &entry : p) {
        entry.values = {entry.values.first().toUpper()};
        if (entry.name == QStringLiteral("P7")) entry.name = QStringLiteral("XX");
        // During the loop a renamed identifier is found by its new name only.
        if (entry.name == QStringLiteral("P20")) {
            EXPECT_EQ(std::as_const(p).first(QStringLiteral("XX")), QStringLiteral("V7"));
            EXPECT_FALSE(p.contains(QStringLiteral("P7")));
            EXPECT_TRUE(SgfPropertiesTestPeer::names_open(p));
        }
    }
    // The loop is over: misses are hash look-ups again, not scans for good.
    EXPECT_FALSE(SgfPropertiesTestPeer::names_open(p));
    struct Case {
        const char *name;
        bool present;
        const char *first;
    };
    for (const Case &c :
         {Case{"XX", true, "V7"}, Case{"P7", false, ""}, Case{"P39", true, "V39"}, Case{"ZZ", false, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.contains(QString::fromLatin1(c.name)), c.present);
        EXPECT_EQ(p.first(QString::fromLatin1(c.name)), QString::fromLatin1(c.first));
    }
}

TEST(SgfProperties, TheIndexStaysOpenWhileAnyMutableIteratorLives) {
    SgfProperties p = many_properties();
    {
        SgfProperties::iterator kept = p.begin();
        {
            auto copy = kept;
            copy->name = QStringLiteral("FIRST");
        }
        EXPECT_TRUE(SgfPropertiesTestPeer::names_open(p));
        // A change through the list's own functions rebuilds the index, which stays open while
        // `kept` can still rename.
        p.append(QStringLiteral("NEW"), QStringLiteral("n"));
        kept->name = QStringLiteral("AGAIN");
        EXPECT_TRUE(p.contains(QStringLiteral("AGAIN")));
        EXPECT_FALSE(p.contains(QStringLiteral("FIRST")));
        EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const SgfProperty &e) { return e.name == u"NEW"; }), 1);
    }
    EXPECT_FALSE(SgfPropertiesTestPeer::names_open(p));
    EXPECT_TRUE(p.contains(QStringLiteral("AGAIN")));
    EXPECT_TRUE(p.contains(QStringLiteral("NEW")));
}

// A copy taken while a loop runs over the original has no loop of its own: once it is changed
// (its own data), its index is closed at once and stays closed.
TEST(SgfProperties, ACopyTakenDuringALoopHasItsIndexClosed) {
    SgfProperties p = many_properties();
    SgfProperties copy;
    {
        auto it = p.begin();
        it->name = QStringLiteral("RENAMED");
        copy = p;
        copy.append(QStringLiteral("EXTRA"), QStringLiteral("e"));
        EXPECT_FALSE(SgfPropertiesTestPeer::names_open(copy));
        EXPECT_TRUE(SgfPropertiesTestPeer::names_open(p));
    }
    EXPECT_FALSE(SgfPropertiesTestPeer::names_open(p));
    EXPECT_FALSE(SgfPropertiesTestPeer::names_open(copy));
    // The copy's index knows the renamed entry.
    EXPECT_EQ(copy.first(QStringLiteral("RENAMED")), QStringLiteral("v0"));
    EXPECT_FALSE(copy.contains(QStringLiteral("P0")));
    EXPECT_EQ(copy.first(QStringLiteral("EXTRA")), QStringLiteral("e"));
}

// An iterator that outlives its list (one of a temporary) ends without touching the freed list;
// the sanitized build catches a write there.
TEST(SgfProperties, AnIteratorOfATemporaryOutlivesItsList) {
    SgfProperties::iterator kept;
    {
        SgfProperties::iterator it = many_properties().begin();
        kept = it;
    }
    kept = SgfProperties::iterator();
    SgfProperties p = many_properties();
    EXPECT_TRUE(p.contains(QStringLiteral("P39")));
}

} // namespace
} // namespace eklo::shared
