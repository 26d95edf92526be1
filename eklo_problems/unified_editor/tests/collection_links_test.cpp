/*
 * Checks the text helpers of the collection views: book labels, the folded search text and the
 * status line. They take plain maps and strings, so neither a database nor a window is needed.
 */
#include "eklo_problems/unified_editor/collection_links.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

// A null author and one made of blanks give the same label, with no dash before the id.
TEST(CollectionLinks, LibraryBookLabels) {
    const struct {
        QVariantMap book;
        QString label;
    } cases[] = {
        {{{"library_book_id", 7}, {"title", "Graded Go Problems"}, {"author", "Kano"}},
         "Graded Go Problems — Kano [#7]"},
        {{{"library_book_id", 8}, {"title", "Tsumego"}, {"author", QVariant()}}, "Tsumego [#8]"},
        {{{"library_book_id", 9}, {"title", "Tesuji"}, {"author", "  "}}, "Tesuji [#9]"},
    };
    for (const auto &c : cases) EXPECT_EQ(library_book_label(c.book), c.label);
}

TEST(CollectionLinks, SearchLooksInPathLinkedTitleAndKind) {
    const QVariantMap chapter{{"display_path", "Life & Death › Chapter One"}, {"collection_kind", "chapter"}};
    // The search text joins path, linked title and kind, so "ko" is found through the title alone.
    const QString haystack = collection_search_text(chapter, "Get Strong at Ko");
    for (const char *found : {"ko", " KO ", "chapter one", "CHAPTER", "life &"})
        EXPECT_TRUE(haystack.contains(fold_search(found))) << found;
    EXPECT_FALSE(haystack.contains(fold_search("joseki")));
    // Case folding, not only lower-casing: the German sharp s folds to "ss".
    EXPECT_TRUE(collection_search_text({{"display_path", "Straße"}}, {}).contains(fold_search("STRASSE")));
    EXPECT_EQ(collections_status(3, 10, 2), "Collections: 3 of 10; library books: 2");
}
