// The book slot rules: save targets, source records, generated names, page text, variants.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_window/book_slot_list.h"
#include "eklo_problems/input_window/book_slot_rules.h"
#include "eklo_problems/input_window/db_adapter.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
namespace bt = eklo::book::testing;

// Checks the rules that decide where a book diagram is saved and what text, name and variant go
// with it, mostly through calls with small literal inputs; the link read-back alone needs a SQLite
// shelf. The tables of cases run under SCOPED_TRACE, so that a failure names its case. Expected
// refusals are caught as exceptions and compared by their full text, so a change of wording in the
// rules has to be made here too.
TEST(BookSlotRules, ARecognitionTargetIsNeverRedirected) {
    struct Case {
        const char *name;
        std::optional<QVariantMap> target;
        BookSaveTarget expected;
    };
    // The given slot is page 3, position 2, var 1, shared. A target is read key by key: "7"
    // becomes 7, "x" is no number and leaves var at 1, and the absent position stays 2. The share
    // flag is dropped as soon as there is a target, even one that names the slot only in part.
    const Case cases[] = {
        {"no target keeps the given slot and share flag", std::nullopt, {3, 2, 1, true}},
        {"whole numbers win, others keep the given value",
         QVariantMap{{"page_num", "7"}, {"n_var", "x"}},
         {7, 2, 1, false}},
        {"every key", QVariantMap{{"page_num", 9}, {"dia_position", 4}, {"n_var", 0}}, {9, 4, 0, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_book_save_target(c.target, 3, 2, 1, true), c.expected);
    }
}

TEST(BookSlotRules, TheSourceRecordIsTheFirstExistingOfLoadedAndCurrentThenASharedTarget) {
    const auto exists = [](qint64 id) { return id == 10 || id == 20 || id == 30; };
    struct Case {
        const char *name;
        std::optional<qint64> loaded, current, target;
        bool share, same_slot;
        std::optional<qint64> expected;
    };
    // With 10, 20 and 30 as the existing records, 97 to 99 stand for deleted ones. The target 30
    // is a fallback that needs three things at once: it exists, the save is shared, and it goes
    // into the opened slot.
    const Case cases[] = {
        {"loaded gone, current exists", 99, 20, 30, false, false, 20},
        {"loaded exists", 10, 20, 30, true, true, 10},
        {"neither; shared into the opened slot", 98, 99, 30, true, true, 30},
        {"neither; shared into another slot", 98, 99, 30, true, false, std::nullopt},
        {"neither; not shared", std::nullopt, 99, 30, false, true, std::nullopt},
        {"shared target gone", std::nullopt, std::nullopt, 97, true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_book_source_diagram_id(c.loaded, c.current, c.target, c.share, c.same_slot, exists),
                  c.expected);
    }
}

TEST(BookSlotRules, GeneratedProblemNames) {
    // The whole name has to match, in upper or lower case: a solution suffix is allowed with or
    // without blanks around the dash, while "12a" or a word in front gives no number.
    const std::pair<std::optional<QString>, std::optional<int>> cases[] = {
        {"Problem 12", 12},           {"problem 7 - solution 2", 7},
        {"PROBLEM 3-solution 1", 3},  {"Problem 12a", std::nullopt},
        {"Problem", std::nullopt},    {"", std::nullopt},
        {std::nullopt, std::nullopt}, {"My Problem 4", std::nullopt},
    };
    for (const auto &[name, number] : cases) {
        SCOPED_TRACE(name.value_or("<none>").toStdString());
        EXPECT_EQ(generated_problem_sequence(name), number);
    }
}

TEST(BookSlotRules, OneDiagramsTextIsReplacedInsideThePageText) {
    const QString page = "@DIAGRAM1:Problem 1@\nold text\n## @DIAGRAM2:Problem 2@\nmore";
    // The new text is trimmed and followed by a blank line. The replaced part ends before the "##
    // " that belongs to the next marker.
    EXPECT_EQ(replace_diagram_markup_text(page, 1, " new "),
              "@DIAGRAM1:Problem 1@\nnew\n\n## @DIAGRAM2:Problem 2@\nmore");
    EXPECT_EQ(replace_diagram_markup_text(page, 2, "last"),
              "@DIAGRAM1:Problem 1@\nold text\n## @DIAGRAM2:Problem 2@\nlast\n\n");
    // Blank text removes the old line and leaves one blank line between the markers.
    EXPECT_EQ(replace_diagram_markup_text(page, 1, "  "), "@DIAGRAM1:Problem 1@\n\n## @DIAGRAM2:Problem 2@\nmore");
    EXPECT_EQ(replace_diagram_markup_text(page, 3, "x"), page);
    // The marker is found in lower case too and keeps its spelling; the text after it on the same
    // line is replaced.
    EXPECT_EQ(replace_diagram_markup_text("@diagram1:P@ tail", 1, "x"), "@diagram1:P@\nx\n\n");
}

TEST(BookSlotRules, VariantsAnSgfCanShow) {
    struct Case {
        const char *name;
        const char *sgf;
        int variant;
        std::optional<int> available; // none: refused
        const char *message;
    };
    const char *framed = "(;SZ[9](;B[aa]EKFR[1])(;B[bb]EKFR[2])(;B[cc]EKFR[5]))";
    const char *two = "(;SZ[9](;B[aa];W[ba])(;B[bb];W[cb]))";
    // With EKFR marks the frame numbers decide: 5 is accepted, 3 is not, and the returned value is
    // the count of frames, 3, not the highest number. Without marks the count of answer lines is
    // the limit, so with two answers variant 2 passes and 3 does not. Variant 0 passes in both
    // forms, but -1 is refused with frames and accepted without them.
    const Case cases[] = {
        {"frame 5 of 1, 2, 5", framed, 5, 3, ""},
        {"variant 0 always", framed, 0, 3, ""},
        {"frame 3 is missing", framed, 3, std::nullopt,
         "Variant 3 cannot be saved. Available display frames: 1, 2, 5. Mark the continuation endpoint before saving."},
        {"negative with frames", framed, -1, std::nullopt,
         "Variant -1 cannot be saved. Available display frames: 1, 2, 5. Mark the continuation endpoint before "
         "saving."},
        {"duplicate frames", "(;SZ[9](;B[aa]EKFR[1])(;B[bb]EKFR[1]))", 1, std::nullopt,
         "SGF contains duplicate or invalid display-frame numbers."},
        {"two answers, variant 2", two, 2, 2, ""},
        {"two answers, variant 3", two, 3, std::nullopt,
         "Variant 3 cannot be saved: the edited SGF contains only 2 answer variant(s). Use New Variant before "
         "entering the moves, then save the newly created branch."},
        {"two answers, variant -1", two, -1, 2, ""},
        {"a comment alone is no answer", "(;SZ[9];C[think])", 1, std::nullopt,
         "Variant 1 cannot be saved: the edited SGF contains only 0 answer variant(s). Use New Variant before "
         "entering the moves, then save the newly created branch."},
        {"empty SGF, variant 0", "", 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const int available = validate_sgf_variation(c.sgf, c.variant);
            EXPECT_EQ(std::optional<int>(available), c.available);
        } catch (const eklo::core::ValueError &e) {
            EXPECT_FALSE(c.available) << e.message().toStdString();
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(BookSlotRules, ContentLeavesAndDisplayedVariationNumbers) {
    const auto leaves = [](const char *sgf) {
        return content_leaf_count(eklo::shared::SGFParser().parse_tree(QString::fromUtf8(sgf)).get());
    };
    EXPECT_EQ(content_leaf_count(nullptr), 0);
    EXPECT_EQ(leaves("(;SZ[9]AB[aa];C[only a comment])"), 0) << "the root's own stones do not count";
    // Setup stones and a move count as content, a comment alone does not, so the second of the
    // three leaves is left out.
    EXPECT_EQ(leaves("(;SZ[9](;AB[cc];C[x])(;C[y])(;W[dd]))"), 2);

    auto tree = eklo::problems::input::import_problem_sgf("(;SZ[9](;B[aa];W[ba])(;B[bb]))");
    ASSERT_TRUE(tree.root);
    auto *root = tree.root.get();
    EXPECT_FALSE(leaf_variation_number(root, root));
    EXPECT_FALSE(leaf_variation_number(root, nullptr));
    // Leaves are numbered from 1 in tree order: W[ba] ends the first line, and B[bb] is itself the
    // end of the second.
    EXPECT_EQ(leaf_variation_number(root, root->children[0]->children[0].get()), 1);
    EXPECT_EQ(leaf_variation_number(root, root->children[1].get()), 2);
    EXPECT_FALSE(leaf_variation_number(root, root->children[0].get())) << "a node inside a line ends none";
}

TEST(BookSlotRules, TheReadBackOfASavedSlotNamesWhatDiffers) {
    bt::SqliteTestShelf shelf;
    auto c = shelf.shelf.connect();
    const bt::FixtureIds ids = bt::make_current_bookshelf(c);
    DatabaseAdapter db(c);
    EXPECT_NO_THROW(verify_book_diagram_link(db, ids.book_en, 1, 1, ids.diagram19, 1));
    try {
        // The stored link holds diagram19, so asking for diagram9 has to report both ids, first
        // the one found, then the one expected.
        verify_book_diagram_link(db, ids.book_en, 1, 1, ids.diagram9, 1);
        // Reached when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE();
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Book link was saved with different data: page 1, position 1, "
                                              "Dia_ID=%1, Var=1; expected Dia_ID=%2, Var=1.")
                                   .arg(ids.diagram19)
                                   .arg(ids.diagram9));
    }
    try {
        verify_book_diagram_link(db, ids.book_en, 1, 1, ids.diagram19, 0);
        ADD_FAILURE();
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "Pre-marked book link is missing for page 1, position 1, var 0.");
    }
}

TEST(BookSlotList, FiltersPlaceholderNamesAndPageSteps) {
    // The filters return row indices, not keys: page 5 with position 2 gives rows 1 and 2, and an
    // empty filter lets every row through.
    const QList<BookSlotRow> rows = {{3, 1, 0, 10, "a"}, {5, 2, 0, 11, "b"}, {5, 2, 1, 11, "b"}, {7, 2, 0, 12, "c"}};
    EXPECT_EQ(filter_slot_rows(rows, " 5 ", "2"), (QList<int>{1, 2}));
    EXPECT_EQ(filter_slot_rows(rows, "", "2"), (QList<int>{1, 2, 3}));
    EXPECT_EQ(filter_slot_rows(rows, "", ""), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(slot_row_key({12, 3, 0, 47, "x"}), "12:3:0:47");
    // The match is case sensitive and reaches to the end of the name; the blanks between the parts
    // may vary.
    for (const auto &[name, placeholder] :
         {std::pair{"Markup p12 #3", true}, std::pair{"Markup  p1#20", true}, std::pair{"Markup p12 #3 x", false},
          std::pair{"Problem 3", false}, std::pair{"markup p12 #3", false}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_markup_placeholder_name(name), placeholder);
    }
    // Steps stay within 1 and 7. Without a usable number, the step forward gives 2 and the step
    // back gives 6.
    const std::tuple<const char *, int, const char *> steps[] = {
        {"7", 1, "7"}, {"1", -1, "1"}, {"3", 1, "4"}, {"", 1, "2"}, {"x", -1, "6"},
    };
    for (const auto &[filter, delta, expected] : steps) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(step_page_filter(filter, delta, 7), expected);
    }
}
