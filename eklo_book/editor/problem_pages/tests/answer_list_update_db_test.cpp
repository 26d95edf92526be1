/*
 * Runs the answer list functions against a PostgreSQL book and compares what they return with what
 * the tables hold afterwards. Changing a slot's area goes through store_answer_area, and inserting
 * an answer goes from read_page_answers through plan_answer_insert to store_answer_insert. Refused
 * calls are checked by taking stored_rows before and after. The layout options are repeated in
 * each problem link, here for problems 101 and 102, so the tests look at both links after a store.
 */
#include "eklo_book/editor/problem_pages/answer_list_update.h"
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::problem_pages;

namespace {

// Gives the text of an expected error, or a marker that cannot equal an expected message when
// nothing was thrown. Exceptions of other types are not caught and fail the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class AnswerListUpdateDb : public problem_pages::testing::ProblemPageDbTest {
protected:
    int answers_page = 0;
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function; the macro stops here
        // too, so page_of does not run on a half-built book.
        ASSERT_NO_FATAL_FAILURE(ProblemPageDbTest::SetUp());
        answers_page = page_of("Problem 7 - solution 1");
    }
    // The member of layout_options at `path`, one string per problem link in problem_id order. The
    // path is a text array literal such as "{solution_policy}"; a missing member reads as "null",
    // since concatenating an SQL null would lose the whole string.
    QStringList options_of(const QString &path) {
        return seen(sql("SELECT problem_id || ' ' || coalesce((layout_options #> ?::text[])::text, 'null') FROM "
                        "{b}.book_problem_links WHERE book_id = {id} ORDER BY problem_id"),
                    {path});
    }
};

} // namespace

TEST_F(AnswerListUpdateDb, AnAnswerSlotTakesItsVariationAndWindow) {
    const std::optional<AnswerSlot> slot = read_answer_slot(*conn, pg.schema(), book.book_id, answers_page, 1, {}, {});
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->dia_name, "Problem 7 - solution 1");
    // Ends any transaction the read opened, so the store below does not run inside it.
    conn->rollback();
    const QStringList stamp = seen(sql("SELECT updated_at FROM {b}.books WHERE book_id = {id}"));

    // the same variation with a new size: no question, the size stored
    int asked = 0;
    // Counts the questions: a change of size alone must not ask for confirmation, so the count has
    // to stay 0.
    const auto count = [&](int, int) {
        ++asked;
        return true;
    };
    auto same = store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 1, {slot->n_var, "side", 11, 7},
                                  count);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->changed());
    EXPECT_EQ(asked, 0);
    // The two places use different words for the same window: the area "side" is stored as board
    // part "half" in the diagram row and stays "side" in the JSON options.
    EXPECT_EQ(seen(sql("SELECT board_part || ' ' || w || ' ' || h FROM {b}.book_diagrams WHERE diagram_id = ?"),
                   {slot->diagram_id}),
              QStringList{"half 11 7"});
    // The override's key is the problem id and the variation, so variation 1 of problem 101 is
    // found under "101:1".
    EXPECT_EQ(options_of(QStringLiteral("{solution_viewport_overrides,101:%1}").arg(slot->n_var)),
              (QStringList{"101 {\"area\": \"side\", \"width\": 11, \"height\": 7}",
                           "102 {\"area\": \"side\", \"width\": 11, \"height\": 7}"}))
        << "every problem link of the book carries the options";
    EXPECT_NE(seen(sql("SELECT updated_at FROM {b}.books WHERE book_id = {id}")), stamp);

    // another variation: asked, and No keeps everything
    const int other = slot->n_var == 1 ? 2 : 1;
    const QStringList before = stored_rows();
    // A callback that returns false makes the call return an empty optional, which is how a
    // refusal differs from a stored result.
    EXPECT_FALSE(store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 1, {other, "corner", 8, 8},
                                   [](int, int) { return false; }));
    EXPECT_EQ(stored_rows(), before);
    const auto changed = store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 1, {other, "corner", 8, 8},
                                           [&](int from, int to) {
                                               EXPECT_EQ(from, slot->n_var);
                                               EXPECT_EQ(to, other);
                                               return true;
                                           });
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->changed());
    // The slot holds the problem's first answer, so the new variation must stand at the head of
    // that problem's list. Just the start of the text is compared.
    const QStringList list = options_of("{selected_solution_variations,101}");
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].startsWith(QStringLiteral("101 [%1,").arg(other)) ||
                list[0].startsWith(QStringLiteral("101 [%1, ").arg(other)))
        << list[0].toStdString();
    EXPECT_EQ(options_of("{solution_policy}").value(0), "101 \"selected\"");
}

TEST_F(AnswerListUpdateDb, ASlotRemovedMeanwhileIsNamedAndNothingIsStored) {
    // Takes away the link alone, as another session might while the dialog is open. The snapshot
    // is taken after this edit, so the comparison covers what the refused call does and not the
    // deletion.
    edit("DELETE FROM {b}.page_diagram_links WHERE position_on_page = 2 AND page_id = (SELECT page_id FROM "
         "{b}.book_pages WHERE book_id = {id} AND page_number = ?)",
         {answers_page});
    const QStringList before = stored_rows();
    EXPECT_EQ(message_of([&] {
                  store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 2, {1, "corner", 8, 8});
              }),
              QStringLiteral("Answer slot %1-2 no longer exists. Refresh the page and try again.").arg(answers_page));
    EXPECT_EQ(stored_rows(), before);
}

TEST_F(AnswerListUpdateDb, AnInsertedAnswerGoesIntoTheSavedListsAndARaceIsRefused) {
    // The sequence matters: the plan is made from the answers read now, and the store later
    // compares the current answers with those in the plan.
    const QList<PageAnswer> answers = read_page_answers(*conn, pg.schema(), book.book_id, answers_page);
    ASSERT_GE(answers.size(), 2);
    ASSERT_EQ(answers[0].dia_name, "Problem 7 - solution 1");
    auto [problems, options] = problem_book::load_problem_book_definition(*conn, book.book_id, pg.schema());
    const AnswerInsertPlan plan = plan_answer_insert(*conn, pg.schema(), book.book_id, problems, options, answers[0],
                                                     std::nullopt);
    conn->rollback();
    EXPECT_EQ(plan.problem_id, 101);
    // The index is 0-based within the problem's own answers, so 0 means the new answer goes in at
    // index 1.
    EXPECT_EQ(plan.after_index, 0);
    EXPECT_EQ(plan.answers.size(), 2);
    EXPECT_EQ(plan.variation_count, 2);
    // The suggestion is the variation after the anchor's, held at the variation count: anchor 1
    // suggests 2, and anchor 2 also suggests 2.
    EXPECT_EQ(plan.initial_variation, std::min(plan.answers[0] + 1, 2));

    // a change of the problem's answers between the dialog and the save
    const QStringList before = stored_rows();
    // Flips the first answer between variations 1 and 2, so the stored list surely differs from
    // the one in the plan whatever the fixture chose.
    edit("UPDATE {b}.page_diagram_links SET n_var = ? WHERE link_id = ?",
         {plan.answers[0] == 2 ? 1 : 2, answers[0].link_id});
    // Taken after the flip, because the refused save must leave that edit in place and not return
    // to the earlier state.
    const QStringList edited = stored_rows();
    EXPECT_EQ(message_of([&] {
                  store_answer_insert(*conn, pg.schema(), book.book_id, plan, {2, "corner", 9, 9});
              }),
              "The answer list changed meanwhile. Try again.");
    EXPECT_EQ(stored_rows(), edited);
    // Puts the old variation back. The comparison with the first snapshot shows that the plan fits
    // the stored state again, so the same plan can be used for the successful save.
    edit("UPDATE {b}.page_diagram_links SET n_var = ? WHERE link_id = ?", {answers[0].n_var, answers[0].link_id});
    EXPECT_EQ(stored_rows(), before);

    // The coalesce matters: a link without a variation would otherwise turn its whole row into
    // null.
    const QString rows_sql = sql("SELECT l.link_id || ' ' || l.diagram_id || ' ' || coalesce(l.n_var, -1) || ' ' || "
                                 "d.board_part || ' ' || d.w || ' ' || d.h FROM {b}.page_diagram_links l JOIN "
                                 "{b}.book_pages p USING (page_id) JOIN {b}.book_diagrams d USING (diagram_id) "
                                 "WHERE p.book_id = {id} ORDER BY 1");
    const QStringList rows_before = seen(rows_sql);
    const QList<int> list = store_answer_insert(*conn, pg.schema(), book.book_id, plan, {2, "side", 9, 7});
    // Repeats are allowed: a plan with answers 1, 2 becomes 1, 2, 2 when variation 2 is inserted
    // after the first.
    QList<int> expected = plan.answers;
    expected.insert(1, 2);
    EXPECT_EQ(list, expected);
    QStringList json;
    // jsonb prints arrays with a comma and a space, so the expected text is built the same way,
    // such as "[1, 2, 2]".
    for (int v : expected) json << QString::number(v);
    const QString stored = "[" + json.join(", ") + "]";
    EXPECT_EQ(options_of("{selected_solution_variations,101}"), (QStringList{"101 " + stored, "102 " + stored}));
    // The insert writes the saved list and the pending list alike, in both links, while the window
    // of the new answer goes under a pending key made of problem and variation, "101:2".
    EXPECT_EQ(options_of("{pending_selected_solution_variations,101}"),
              (QStringList{"101 " + stored, "102 " + stored}));
    EXPECT_EQ(options_of("{pending_solution_viewport_overrides,101:2}").value(0),
              "101 {\"area\": \"side\", \"width\": 9, \"height\": 7}");
    EXPECT_EQ(seen(rows_sql), rows_before) << "no link or diagram row is written";

    // the folded definition now has the inserted answer (what the rebuild reads)
    auto [after_problems, after_options] = problem_book::load_problem_book_definition(*conn, book.book_id, pg.schema());
    conn->rollback();
    EXPECT_EQ(after_options.selected_solution_variations.value("101"), expected);
}

TEST_F(AnswerListUpdateDb, BigOptionsRewrittenByAnEditAreStoredWithLz4AndKeepTheirMembers) {
    // A server built without lz4 does not list it among the allowed values of this setting, and
    // the test then has nothing to check.
    if (seen("SELECT 'lz4' = ANY (enumvals) FROM pg_settings WHERE name = 'default_toast_compression'") !=
        QStringList{"true"})
        GTEST_SKIP() << "the server has no lz4";
    // Options the size a big book stores in every link, written with the server's default.
    edit("UPDATE {b}.book_problem_links SET layout_options = layout_options || jsonb_build_object('notes', "
         "(SELECT string_agg('Answer ' || g || ': the hane at the edge makes two eyes.', ' ') FROM "
         "generate_series(1, 400) g)) WHERE book_id = {id}");
    // pg_column_compression gives null for an uncompressed value, hence 'none'. The md5 shows
    // whether the long text survived without printing it on failure.
    const QString compression = sql(
        "SELECT problem_id || ' ' || coalesce(pg_column_compression(layout_options), 'none') || ' ' || "
        "md5(layout_options ->> 'notes') FROM {b}.book_problem_links WHERE book_id = {id} ORDER BY problem_id");
    const QStringList before = seen(compression);
    ASSERT_EQ(before.size(), 2);
    // Precondition of the test: both links must start out as pglz, or the later comparison would
    // not show a change of method.
    ASSERT_TRUE(before[0].contains(" pglz ")) << before[0].toStdString();

    ASSERT_TRUE(store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 1, {1, "side", 11, 7}));
    QStringList expected = before;
    // Only the method's name changes in the expected rows; the problem id and the md5 must come
    // back as they were.
    for (QString &row : expected) row.replace(" pglz ", " lz4 ");
    EXPECT_EQ(seen(compression), expected);
    EXPECT_EQ(options_of("{solution_policy}").value(1), "102 \"selected\"");
}

TEST_F(AnswerListUpdateDb, LinksHoldingOtherOptionsThanTheFirstKeepTheirOwnMembers) {
    // Kept as text and bound again for each case, so a case starts from the fixture's options and
    // not from what the previous case stored.
    const QString original = seen(sql("SELECT layout_options::text FROM {b}.book_problem_links WHERE book_id = {id} "
                                      "ORDER BY sequence_number LIMIT 1"))
                                 .value(0);
    ASSERT_FALSE(original.isEmpty());
    // jsonb compares 7.5 and 7.50 as equal but keeps the written scale. Copying the first link's
    // options to a link that merely compares equal would therefore turn 7.50 into 7.5, which the
    // text comparison below notices.
    const struct {
        const char *what;
        const char *first, *second; // each link's options, from the original ones as o
    } cases[] = {
        {"the same options", "o", "o"},
        {"a number written otherwise", "o || '{\"extra\": 7.5}'", "o || '{\"extra\": 7.50}'"},
        {"another member", "o", "o || '{\"extra\": [1, 2]}'"},
        {"the first link differs", "o || '{\"extra\": 1}'", "o"},
        {"options kept as JSON text", "o", "to_jsonb(o::text)"},
        {"the first as JSON text", "to_jsonb(o::text)", "o"},
    };
    // what every link should hold besides the merged members: its own options, read as an object
    const QString kept = sql(
        "SELECT problem_id || ' ' || ((CASE WHEN jsonb_typeof(layout_options) = 'string' THEN "
        "(layout_options #>> '{}')::jsonb ELSE layout_options END) - 'selected_solution_variations' - "
        "'solution_viewport_overrides' - 'solution_policy')::text FROM {b}.book_problem_links WHERE "
        "book_id = {id} ORDER BY problem_id");
    for (const auto &c : cases) {
        // The link with the lowest sequence number gets the first expression and the other links
        // get the second; both are SQL over the alias o, which holds the bound original.
        edit(QStringLiteral("UPDATE {b}.book_problem_links l SET layout_options = CASE WHEN l.sequence_number = "
                            "(SELECT min(sequence_number) FROM {b}.book_problem_links WHERE book_id = {id}) THEN %1 "
                            "ELSE %2 END FROM (SELECT ?::jsonb AS o) x WHERE l.book_id = {id}")
                 .arg(QString::fromLatin1(c.first), QString::fromLatin1(c.second)),
             {original});
        const QStringList before = seen(kept);
        ASSERT_TRUE(store_answer_area(*conn, pg.schema(), book.book_id, answers_page, 1, {1, "side", 11, 7})) << c.what;
        EXPECT_EQ(seen(kept), before) << c.what;
        EXPECT_EQ(options_of("{solution_policy}"), (QStringList{"101 \"selected\"", "102 \"selected\""})) << c.what;
        // A path lookup in a JSON string yields null, so finding the window here also shows that
        // options kept as text have become an object after the store.
        EXPECT_EQ(options_of("{solution_viewport_overrides,101:1}"),
                  (QStringList{"101 {\"area\": \"side\", \"width\": 11, \"height\": 7}",
                               "102 {\"area\": \"side\", \"width\": 11, \"height\": 7}"}))
            << c.what;
    }
}
