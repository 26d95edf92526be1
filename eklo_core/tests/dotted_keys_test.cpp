/*
 * Checks that dotted keys walk nested JSON objects, making those that are missing on a set and
 * falling back to the default on a get, and that a merge goes down into nested objects.
 */
#include "eklo_core/dotted_keys.h"

#include <gtest/gtest.h>

using namespace eklo::core;

TEST(DottedKeys, GetSetAndMerge) {
    QJsonObject root;
    set_dotted(root, "window.width", 1200);
    set_dotted(root, "window.height", 800);
    set_dotted(root, "language", "uk");
    EXPECT_EQ(get_dotted(root, "window.width").toInt(), 1200);
    EXPECT_EQ(get_dotted(root, "window.depth", 7).toInt(), 7);
    // "language" holds a string here, so there is nothing to step into and the default comes back.
    EXPECT_EQ(get_dotted(root, "language.x", "none").toString(), QString("none"));
    set_dotted(root, "language.code", "ru"); // a plain value on the way is replaced by an object
    EXPECT_EQ(get_dotted(root, "language.code").toString(), QString("ru"));

    const QJsonObject base{{"window", QJsonObject{{"width", 1}, {"height", 2}}}, {"keep", true}};
    const QJsonObject top{{"window", QJsonObject{{"width", 10}}}, {"new", "x"}};
    const QJsonObject merged = merge_json_objects(base, top);
    // The width comes from top, while the height, which only base has, survives inside the same
    // nested object.
    EXPECT_EQ(get_dotted(merged, "window.width").toInt(), 10);
    EXPECT_EQ(get_dotted(merged, "window.height").toInt(), 2);
    EXPECT_TRUE(merged.value("keep").toBool());
    EXPECT_EQ(merged.value("new").toString(), QString("x"));
}
