/*
 * Tests how the repository picks problems for automatic type detection and how it applies the
 * detected types, against a real database. Each test adds its own problem rows through the
 * fixture, calls the repository and then reads the rows back with SQL. The state helper folds
 * type, goal and detection reason into one string, so a single comparison shows both what was
 * written and whether anything was written at all.
 */
#include "problem_rows_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;

namespace {

class AutoTypeDetectionStore : public eklo::problems::testing::ProblemRowsTest {
protected:
    qint64 problem(std::optional<QString> type, std::optional<QString> goal = std::nullopt) {
        ProblemRow r;
        r.type = std::move(type);
        r.goal = std::move(goal);
        return add_problem(r);
    }
    // Gives "type/goal/reason" with "-" for null, so "tesuji/-/-" is a tesuji problem without a
    // goal that no detection has touched. A missing row gives an empty string.
    QString state(qint64 id) {
        return rows("SELECT coalesce(problem_type, '-') || '/' || coalesce(problem_goal, '-') || '/' || "
                    "coalesce(metadata->'automatic_type_detection'->>'reason', '-') FROM {problems}.problem "
                    "WHERE problem_id = ?",
                    {id})
            .value(0);
    }
    // The metadata always carries the reason "test", which is what state shows once a proposal has
    // been applied.
    static AutoTypeDetection proposal(qint64 id, const QString &code, std::optional<QString> goal,
                                      bool overwrite = false, QStringList tags = {}) {
        return {id, code, std::move(goal), overwrite, std::move(tags), QJsonObject{{"reason", "test"}}};
    }
};

TEST_F(AutoTypeDetectionStore, CandidatesAreUndecidedLiveProblemsWithSgfInIdOrder) {
    const qint64 untyped = problem(std::nullopt);
    const qint64 tesuji = problem("tesuji");
    const qint64 open_life = problem("life_and_death");
    const qint64 decided_life = problem("life_and_death", "kill");
    const qint64 joseki = problem("joseki");
    const qint64 trashed = problem(std::nullopt);
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {trashed});
    ProblemRow blank;
    blank.sgf = "  ";
    const qint64 without_sgf = add_problem(blank);
    add_text(untyped, "ru", QVariant(), "Вопрос");
    add_text(untyped, "en", QVariant(), "   ");
    add_text(untyped, "de", QVariant(), "Frage");
    add_text(tesuji, "ja", QVariant(), "問題");
    add_text(tesuji, "en", QVariant(), "Black to play");

    // The three are untyped, tesuji and open_life. The flag set to true in the next call adds
    // decided_life and joseki, but neither the trashed problem nor the one whose SGF is blank.
    EXPECT_EQ(repo->count_auto_type_candidates(), 3);
    EXPECT_EQ(repo->count_auto_type_candidates({}, true), 5);
    // The repeated tesuji id counts once. joseki is left out here for being decided and joins in
    // the next call, which makes two; trashed and without_sgf stay out even when named.
    EXPECT_EQ(repo->count_auto_type_candidates({joseki, tesuji, tesuji, trashed}), 1);
    EXPECT_EQ(repo->count_auto_type_candidates({joseki, tesuji, tesuji, trashed, without_sgf}, true), 2);

    const auto all = repo->fetch_auto_type_candidates();
    EXPECT_EQ(ids_of(all), (QList<qint64>{untyped, tesuji, open_life}));
    // The blank English question is passed over, and the German one wins although the Russian one
    // was added first. The tesuji problem shows that a filled English question wins over the
    // Japanese.
    EXPECT_EQ(all[0].value("question"), "Frage");
    EXPECT_EQ(all[1].value("question"), "Black to play");
    // A problem without any text is still a candidate, with a null question.
    EXPECT_TRUE(all[2].value("question").isNull());
    EXPECT_EQ(all[1].value("problem_type"), "tesuji");
    EXPECT_EQ(all[0].value("region_kind"), "corner");
    EXPECT_EQ(all[0].value("stone_count").toInt(), 1);
    EXPECT_EQ(all[0].value("canonical_sgf"), "(;SZ[19]AB[aa])");

    // Keyset pages; the limit is clamped to 1..2000.
    EXPECT_EQ(ids_of(repo->fetch_auto_type_candidates(untyped, 1)), (QList<qint64>{tesuji}));
    // A limit of 0 acts as 1, so one row comes back and not an empty page.
    EXPECT_EQ(ids_of(repo->fetch_auto_type_candidates(untyped, 0)), (QList<qint64>{tesuji}));
    EXPECT_EQ(ids_of(repo->fetch_auto_type_candidates(tesuji, 5000, {}, true)),
              (QList<qint64>{open_life, decided_life, joseki}));
    // The ids are passed in reverse, yet the result is in id order, which paging by the last id
    // seen depends on.
    EXPECT_EQ(ids_of(repo->fetch_auto_type_candidates(0, 250, {decided_life, open_life}, true)),
              (QList<qint64>{open_life, decided_life}));
    // Reading must not leave a transaction open on the connection.
    EXPECT_FALSE(repo->conn().in_transaction());
}

TEST_F(AutoTypeDetectionStore, WithoutOverwriteOnlyWhatNobodyDecidedIsRefined) {
    struct Case {
        std::optional<QString> type, goal;
        QString code;
        std::optional<QString> proposed_goal;
        bool overwrite;
        QString after;
    };
    // Each row gives the stored type and goal, the proposed type and goal, the overwrite flag and
    // the state expected afterwards. A row ending in "/test" was written; "-" as the last part
    // means the proposal was refused or had nothing to refine. Without overwrite a decided goal
    // stays: "live" refuses "kill", but a proposal of "live" or of no goal still records its
    // metadata. With overwrite, a proposal without a goal clears the old one, as "best_move"
    // shows.
    const Case cases[] = {
        {"tesuji", {}, "Semeai", "win_capturing_race", false, "Semeai/win_capturing_race/test"},
        {"tesuji", {}, "life_and_death", "kill", false, "tesuji/-/-"},
        {"tesuji", {}, "tesuji", {}, false, "tesuji/-/-"},
        {{}, {}, "tesuji", {}, false, "tesuji/-/test"},
        {"life_and_death", "live", "life_and_death", "kill", false, "life_and_death/live/-"},
        {"life_and_death", "live", "life_and_death", "live", false, "life_and_death/live/test"},
        {"life_and_death", "live", "life_and_death", {}, false, "life_and_death/live/test"},
        {"life_and_death", {}, "life_and_death", "kill", false, "life_and_death/kill/test"},
        {"life_and_death", {}, "Semeai", {}, false, "life_and_death/-/-"},
        {"Semeai", {}, "joseki", {}, false, "Semeai/-/-"},
        {{}, {}, "Good Shape", "improve_shape", false, "Good Shape/improve_shape/test"},
        {"joseki", "best_move", "endgame", {}, true, "endgame/-/test"},
        {"life_and_death", "live", "life_and_death", "kill", true, "life_and_death/kill/test"},
    };
    QList<AutoTypeDetection> batch;
    QList<qint64> ids;
    int expected_changes = 0;
    for (const Case &c : cases) {
        ids << problem(c.type, c.goal);
        batch << proposal(ids.back(), c.code, c.proposed_goal, c.overwrite);
        // Eight of the thirteen rows end in "/test", so the call must report 8, including rows
        // where only the metadata changed.
        if (c.after.endsWith(u"/test")) ++expected_changes;
    }
    // All cases go in as one batch, so a refused proposal must not stop those after it.
    EXPECT_EQ(repo->apply_auto_type_detections(batch), expected_changes);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(state(ids[i]), cases[i].after) << "case " << i;
    }
}

TEST_F(AutoTypeDetectionStore, TrashedProblemsAndTagsOfUnchangedProblemsStayAsTheyWere) {
    const qint64 trashed = problem(std::nullopt);
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {trashed});
    const qint64 refused = problem("joseki");
    const qint64 changed = problem(std::nullopt);
    // The problem already has "ko" and the proposal names it twice more; the expected rows hold it
    // once. "seki" is added and the unknown tag is skipped without an error.
    tag(changed, "ko");
    const QStringList tags{"ko", "seki", "no_such_tag", "ko"};
    // The trashed problem is proposed with overwrite on, so the flag does not reach deleted rows.
    // Only the third proposal counts as a change.
    EXPECT_EQ(repo->apply_auto_type_detections({proposal(trashed, "tesuji", {}, true, tags),
                                                proposal(refused, "tesuji", {}, false, tags),
                                                proposal(changed, "life_and_death", "kill", false, tags)}),
              1);
    EXPECT_EQ(state(trashed), "-/-/-");
    EXPECT_EQ(state(refused), "joseki/-/-");
    // The query covers the tags of all problems, so it also proves that the trashed and refused
    // ones received none.
    EXPECT_EQ(rows("SELECT pt.problem_id, t.code FROM {problems}.problem_tag pt JOIN {problems}.tag t USING (tag_id) "
                   "ORDER BY 1, 2"),
              (QStringList{QString("%1|ko").arg(changed), QString("%1|seki").arg(changed)}));
    EXPECT_EQ(
        rows("SELECT metadata->'automatic_type_detection' FROM {problems}.problem WHERE problem_id = ?", {changed}),
        QStringList{R"({"reason": "test"})"});
}

TEST_F(AutoTypeDetectionStore, UnsupportedCodesRefuseTheWholeBatchBeforeAnyWrite) {
    const qint64 a = problem(std::nullopt);
    const qint64 b = problem(std::nullopt);
    const std::pair<AutoTypeDetection, const char *> cases[] = {
        {proposal(b, "ladder", {}), "unsupported automatic problem type"},
        {proposal(b, "tesuji", "capture"), "unsupported automatic problem goal"},
    };
    for (const auto &[bad, message] : cases) {
        try {
            // The valid proposal comes first on purpose: if codes were checked while writing,
            // problem a would already be changed when the bad one is met.
            repo->apply_auto_type_detections({proposal(a, "tesuji", {}), bad});
            ADD_FAILURE() << message;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_EQ(state(a), "-/-/-");
    }
    EXPECT_EQ(repo->apply_auto_type_detections({}), 0);

    // A failure while writing rolls the batch back: the goal classifier refuses a code it lost.
    exec("UPDATE {problems}.problem SET problem_goal = NULL");
    // The code "connect" still passes the check made before writing, so the failure now comes from
    // the database and is a DatabaseError, not a ValueError.
    exec("DELETE FROM {problems}.problem_goal_classifier WHERE code = 'connect'");
    EXPECT_THROW(repo->apply_auto_type_detections({proposal(a, "tesuji", {}), proposal(b, "tesuji", "connect")}),
                 eklo::core::DatabaseError);
    // The proposal for a was valid and stood first in the batch, so its unchanged state shows the
    // rollback.
    EXPECT_EQ(state(a), "-/-/-");
    // The same proposal then succeeds alone, which shows that the connection is still usable after
    // the failed batch.
    EXPECT_EQ(repo->apply_auto_type_detections({proposal(a, "tesuji", {})}), 1);
}

} // namespace
