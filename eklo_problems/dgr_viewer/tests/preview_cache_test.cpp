// The picture cache: the least recently used picture goes first, a use counts as recent.
#include "eklo_problems/dgr_viewer/preview_cache.h"

#include <gtest/gtest.h>

namespace eklo::problems::dgr_viewer {
namespace {

QImage picture(int side) { return QImage(side, side, QImage::Format_RGB32); }

TEST(PreviewCache, HoldsThirtyTwoPicturesDroppingTheLeastRecentlyUsed) {
    PreviewCache cache;
    for (int i = 0; i < PREVIEW_CACHE_SIZE; ++i) cache.put(QString::number(i), picture(1));
    ASSERT_NE(cache.use("0"), nullptr); // "0" is now the most recent, "1" the oldest
    cache.put("new", picture(2));
    EXPECT_EQ(cache.size(), PREVIEW_CACHE_SIZE);
    EXPECT_EQ(cache.use("1"), nullptr);
    EXPECT_NE(cache.use("0"), nullptr);
    EXPECT_EQ(cache.paths().front(), "2");
    EXPECT_EQ(cache.paths().back(), "0");
}

TEST(PreviewCache, PuttingAHeldPathReplacesItsPictureAsMostRecent) {
    PreviewCache cache(3);
    cache.put("a", picture(1));
    cache.put("b", picture(1));
    cache.put("a", picture(5));
    EXPECT_EQ(cache.paths(), (QStringList{"b", "a"}));
    ASSERT_NE(cache.use("a"), nullptr);
    EXPECT_EQ(cache.use("a")->width(), 5);
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.use("b"), nullptr);
}

} // namespace
} // namespace eklo::problems::dgr_viewer
