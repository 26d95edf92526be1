/*
 * Checks how a permissions snapshot is read from a map or from JSON text, which products it
 * enables, and which book ids it allows. Unusable input gives an empty map or no list instead of
 * an error.
 */
#include "eklo_core/permissions.h"

#include <gtest/gtest.h>

using namespace eklo::core;

TEST(Permissions, SnapshotFromMappingOrJsonText) {
    const QString text = R"({"reader": {"enabled": true, "all_books": false, "allowed_books": [3, 1]},
                             "study": {"enabled": false}, "problems": true})";
    const QVariantMap snapshot = normalize_permissions(text);
    EXPECT_TRUE(product_enabled(snapshot, "reader"));
    EXPECT_FALSE(product_enabled(snapshot, "study"));
    // A product's entry may also be a bare true instead of an object.
    EXPECT_TRUE(product_enabled(snapshot, "problems"));
    // A product that the snapshot does not mention is disabled.
    EXPECT_FALSE(product_enabled(snapshot, "games_db"));
    EXPECT_EQ(reader_allowed_books(snapshot), (QList<int>{3, 1}));
    // Normalizing a snapshot again leaves it unchanged.
    EXPECT_EQ(normalize_permissions(QVariant(snapshot)), snapshot);
    EXPECT_TRUE(normalize_permissions("not json").isEmpty());
    EXPECT_TRUE(normalize_permissions(QVariantList{1}).isEmpty());
}

TEST(Permissions, ReaderRestrictionCases) {
    // An absent reader entry, all_books set to true and a null list each give no list at all.
    EXPECT_FALSE(reader_allowed_books({}));
    EXPECT_FALSE(reader_allowed_books({{"reader", QVariantMap{{"enabled", true}, {"all_books", true}}}}));
    EXPECT_FALSE(reader_allowed_books({{"reader", QVariantMap{{"enabled", true}, {"allowed_books", QVariant()}}}}));
    // An empty list is still a list: it must not be mistaken for the missing one above.
    EXPECT_EQ(reader_allowed_books({{"reader", QVariantMap{{"allowed_books", QVariantList{}}}}}), QList<int>{});
}

TEST(Permissions, BookIdListCases) {
    // 2.0 and "3" are taken as whole numbers, while "x", 4.5 and true are dropped.
    EXPECT_EQ(book_id_list(QVariantList{1, 2.0, "3", "x", 4.5, true}), (QList<int>{1, 2, 3}));
    EXPECT_EQ(book_id_list(QString("[5, 6]")), (QList<int>{5, 6}));
    EXPECT_FALSE(book_id_list(QString("[5, ")));
    EXPECT_FALSE(book_id_list(QString("{\"a\": 1}")));
    EXPECT_FALSE(book_id_list(QVariant()));
}
