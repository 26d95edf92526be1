/*
 * Checks how drafts of problem lists are read from loosely typed stored settings and written back.
 * The reading tests feed in lists with wrong types, padded names and an older single-draft format,
 * and expect clean results rather than errors. The saving tests go through saved_draft_values and
 * read its map back with the same normalising functions, so both directions must agree on the key
 * names.
 */
#include "eklo_problems/problem_book_dialog/problem_book_drafts.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::problems::problem_book {
namespace {

TEST(ProblemBookDrafts, IdsAndDraftsAreNormalisedWhenRead) {
    // From the first list 7 is kept and "2" is read as the number 2; 0, -4, "x", 2.5 and true add
    // nothing, so true does not become id 1. From the second list only 11 is new. Ids keep the
    // order of their first appearance.
    EXPECT_EQ(_merge_problem_ids(QList<QVariantList>{{7, "2", 0, -4, "x", 2.5, true}, {2, 11, 7}}),
              (QList<qint64>{7, 2, 11}));
    const QVariantMap stored{
        {"problem_book_drafts",
         QVariantMap{{"  Tesuji ", QVariantList{3, "x", 9}}, {"   ", QVariantList{1}}, {"Empty", "not a list"}}},
        {"problem_book_draft_ids", QVariantList{5}}};
    // Names are trimmed and a blank name loses its draft, but a named value that is not a list
    // survives as an empty draft. The id 5 in the older list is ignored, because named drafts are
    // present.
    EXPECT_EQ(read_problem_book_drafts(stored), (Drafts{{"Tesuji", {3, 9}}, {"Empty", {}}}));
    // Only the older current-draft list: one draft "Current Draft".
    EXPECT_EQ(read_problem_book_drafts({{"problem_book_draft_ids", QVariantList{4, 4, 1}}}),
              (Drafts{{"Current Draft", {4, 1}}}));
    // A list where a map of drafts belongs yields no drafts instead of an error.
    EXPECT_TRUE(read_problem_book_drafts({{"problem_book_drafts", QVariantList{1}}}).isEmpty());
    EXPECT_EQ(read_problem_book_draft_settings(
                  {{"problem_book_draft_settings", QVariantMap{{" A ", QVariantMap{{"title", "T"}}}, {"B", 3}}}})
                  .keys(),
              QStringList{"A"});
}

TEST(ProblemBookDrafts, AppendingAndSavingADraft) {
    const DraftAppend r = _append_problem_ids_to_draft({{"Tesuji", {3, 9}}}, "Tesuji", {5, 3});
    // New ids go behind the existing ones: 5 is appended, while 3 is already in the draft and
    // counts as skipped.
    EXPECT_EQ(r.drafts.value("Tesuji"), (QList<qint64>{3, 9, 5}));
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.skipped, 1);
    // An unknown draft name throws; appending does not create the draft.
    EXPECT_THROW(_append_problem_ids_to_draft({{"Tesuji", {3}}}, "Other", {1}), core::KeyError);

    const QVariantMap settings{{"problem_book_draft_ids", QVariantList{4}},
                               {"problem_book_draft_settings", QVariantMap{{"Old", QVariantMap{{"title", "O"}}}}}};
    const QVariantMap saved = saved_draft_values(settings, " Ladders ", QVariantList{8, 8, 2},
                                                 DraftSettings::from_json({{"title", "L"}}));
    // The older current draft becomes the named "Current Draft" beside the new one.
    EXPECT_EQ(_normalize_problem_book_drafts(saved.value(DRAFTS_KEY)),
              (Drafts{{"Current Draft", {4}}, {"Ladders", {8, 2}}}));
    // The ids just saved also replace the older current list, without the repeated 8.
    EXPECT_EQ(_merge_problem_ids(saved.value(DRAFT_IDS_KEY)), (QList<qint64>{8, 2}));
    // Settings stored under "Old" stay, although no draft of that name has ids.
    EXPECT_EQ(saved.value(DRAFT_SETTINGS_KEY).toMap().keys(), (QStringList{"Ladders", "Old"}));
}

// Saving one draft writes the others back as they were stored, keys of a later version and labels
// this version does not offer included.
TEST(ProblemBookDrafts, SavingOneDraftLeavesTheOthersAsStored) {
    const QVariantMap old{{"title", "O"}, {"page_format", "Letter"}, {"cover_image", "old.png"}};
    const QVariantMap settings{{"problem_book_draft_settings", QVariantMap{{"Old", old}}}};
    const QVariantMap saved = saved_draft_values(settings, "New", QVariantList{1}, DraftSettings::defaults());
    // Reading "Old" turns "Letter" into "A4", as checked below, so writing it back from the parsed
    // settings would change it. The stored map itself has to be carried over.
    EXPECT_EQ(saved.value(DRAFT_SETTINGS_KEY).toMap().value("Old").toMap(), old);
    const DraftSettings read = read_problem_book_draft_settings(settings).value("Old");
    EXPECT_EQ(read.page_format, "A4") << "a format no list offers keeps the default";
    EXPECT_EQ(read.unknown, (QVariantMap{{"cover_image", "old.png"}}));
}

} // namespace
} // namespace eklo::problems::problem_book
