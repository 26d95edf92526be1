/*
 * Checks that the record types lose nothing between a database row and its map form. Rows are
 * produced by the normal operations or by direct SQL, read as records, turned into maps and
 * inserted into a copy of their table; the original and the copy are then compared column by
 * column as SQLite stores them. The same maps also go through from_json and must give an equal
 * record. This matters wherever NULL, zero and text could be mixed up on the way.
 */
#include "eklo_study/db/study_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::study::SessionHistoryRecord;
using eklo::study::SrSessionRecord;
using eklo::study::SrSlotRecord;
using eklo::study::StudyDatabase;
using eklo::study::StudySessionRecord;

namespace {

// The helpers here compare stored rows, not records, because two records could agree while both
// had dropped the same detail.
class StudyRecordsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    StudyDatabase db{dir.filePath("games.db")};

    // Every column of the row `id_column` = `id` of `table` as SQLite holds it.
    QStringList stored_form(const QString &table, const QString &id_column, const QVariant &id) {
        // Table and column names cannot be bound as parameters and are put into the text; the id
        // is bound. The row must exist, since the first result is taken without a check.
        const auto row = db.conn->execute(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, id_column), {id})
                             .fetchall()
                             .front();
        QStringList out;
        for (const QString &column : row.columns()) {
            // typeof and quote together keep values apart that a QVariant comparison might treat
            // as equal. A count of 5 is listed as integer:5, the same digit held as text as
            // text:'5', and a missing value as null:NULL.
            const auto cell = db.conn
                                  ->execute(QStringLiteral("SELECT typeof(%1), quote(%1) FROM %2 WHERE %3 = ?")
                                                .arg(column, table, id_column),
                                            {id})
                                  .fetchall()
                                  .front();
            out << column + u'=' + cell[0].toString() + u':' + cell[1].toString();
        }
        return out;
    }

    // The record's columns written into a copy of the table (same column affinities, no keys);
    // the stored forms of the original row and of the copy.
    std::pair<QStringList, QStringList> written_back(const QString &table, const QString &id_column,
                                                     const QVariantMap &record) {
        const QString copy = table + QStringLiteral("_copy");
        // WHERE 0 copies the columns but no rows. The table is kept between calls in a test and
        // emptied by the next statement, so the helper can run once per record.
        db.conn->run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 AS SELECT * FROM %2 WHERE 0").arg(copy, table));
        db.conn->run(QStringLiteral("DELETE FROM %1").arg(copy));
        QStringList marks;
        QVariantList values;
        // A QVariantMap iterates in key order and keys() returns that same order, so the names,
        // marks and values in the insert line up.
        for (auto it = record.begin(); it != record.end(); ++it) {
            marks << QStringLiteral("?");
            values << it.value();
        }
        // A column the record does not carry is left NULL in the copy, so it shows as a difference
        // if the original row had a value there.
        db.conn->run(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(copy, record.keys().join(", "), marks.join(", ")),
            values);
        return {stored_form(table, id_column, record.value(id_column)),
                stored_form(copy, id_column, record.value(id_column))};
    }
};

} // namespace

// Series rows as the study stores write them, and an older row without a selection mode, hint
// plan or order: read as records and written back, every column is the same.
TEST_F(StudyRecordsTest, SeriesRowsReadAndWrittenBackAreTheSameRows) {
    const qint64 first = db.sr_create_session(1, 5, 3, "random", "sequential_memorization", QString("[[5, true]]"),
                                              QString::fromUtf8("[3, 1]"));
    db.sr_create_slot(first, 0, 7, 1);
    db.sr_create_slot(first, 1, 8, 1);
    db.sr_update_session_progress(first, 1, 8, 12);
    db.sr_complete_slot(first, 0, 40, 35, 50);
    db.sr_complete_session(first);
    // Written directly because it needs a NULL selection mode. It has the higher session number
    // and is therefore the latest session read below.
    db.conn->run("INSERT INTO SR_Sessions (Session_Number, Games_Per_Session, Repetitions_Per_Game, "
                 "Game_Selection_Mode, SR_Study_Mode, Started_At) VALUES (2, 4, 4, NULL, '', '2024-03-01T09:00:00')");
    db.conn->commit();

    const SrSessionRecord done = *db.sr_get_latest_session();
    EXPECT_EQ(done.session_number, 2);
    // A NULL column must come back as a null QString and a stored text as a non-null one. If the
    // two were merged, writing the record back would change the row.
    EXPECT_TRUE(done.game_selection_mode.isNull());
    EXPECT_FALSE(done.sr_study_mode.isNull());
    EXPECT_FALSE(done.current_game_id);
    auto [original, copy] = written_back("SR_Sessions", "SR_Session_ID", done.to_map());
    EXPECT_EQ(copy, original);
    EXPECT_EQ(SrSessionRecord::from_json(done.to_map()), done);

    // The first session is no longer the latest, so its row is fetched directly and converted with
    // from_row.
    const auto first_row = db.conn->execute("SELECT * FROM SR_Sessions WHERE SR_Session_ID = ?", {first}).fetchall();
    const SrSessionRecord completed = SrSessionRecord::from_row(first_row.front());
    EXPECT_TRUE(completed.is_completed);
    // Completing a session leaves its current game in place: 8 was set by the progress update.
    EXPECT_EQ(completed.current_game_id, 8);
    std::tie(original, copy) = written_back("SR_Sessions", "SR_Session_ID", completed.to_map());
    EXPECT_EQ(copy, original);

    // One slot is completed and the other untouched, so filled and unfilled results are both
    // compared.
    for (const SrSlotRecord &slot : db.sr_get_session_slots(first)) {
        SCOPED_TRACE(slot.slot_index);
        std::tie(original, copy) = written_back("SR_Slot_Progress", "Progress_ID", slot.to_map());
        EXPECT_EQ(copy, original);
        EXPECT_EQ(SrSlotRecord::from_json(slot.to_map()), slot);
    }
}

// Study sessions as the study windows write them (open, in progress, completed) and an older row
// without a mode, its figures left NULL: read as records and written back, every column is the same.
TEST_F(StudyRecordsTest, StudySessionRowsReadAndWrittenBackAreTheSameRows) {
    // The Cyrillic name checks that text outside ASCII survives both the game import and the later
    // read.
    const qint64 game = db.games_db->add_game(QString::fromUtf8("(;GM[1]PB[Лі Седоль]PW[Cho];B[pd];W[dd])"));
    const qint64 open = db.start_session(game, 2, 25, 5, 3, "guess_next_move");
    const qint64 running = db.start_session(game);
    // Durations such as 754.25 and 95.5 are exact in binary, so no rounding can blur the
    // comparison of stored forms.
    db.update_session_progress(running, 120, 30, 20, 15, 31, 754.25);
    const qint64 done = db.start_session(game);
    db.record_guess_attempt(done, 1, 2, true);
    db.complete_session(done, 40, 40, 38, 30, 95.5);
    // Mode and diagram step are set to NULL explicitly; the columns not named here take whatever
    // the table gives them.
    db.conn->run("INSERT INTO Study_Sessions (Game_ID, Game_Mode, Started_At, Diagram_Step) "
                 "VALUES (?, NULL, '2024-03-01T09:00:00', NULL)",
                 {game});
    db.conn->commit();

    const auto sessions = db.get_game_sessions(game);
    ASSERT_EQ(sessions.size(), 4);
    for (const StudySessionRecord &session : sessions) {
        SCOPED_TRACE(session.session_id);
        auto [original, copy] = written_back("Study_Sessions", "Session_ID", session.to_map());
        EXPECT_EQ(copy, original);
        EXPECT_EQ(StudySessionRecord::from_json(session.to_map()), session);
    }
    const StudySessionRecord first = *db.get_session_stats(open);
    EXPECT_EQ(first.game_mode, "guess_next_move");
    EXPECT_TRUE(first.completed_at.isNull());
    // A session that was started but never updated has no total, which must stay distinct from a
    // total of 0.
    EXPECT_FALSE(first.total_moves);
    EXPECT_EQ(first.max_attempts, 3);
    // The single correct click was recorded as attempt 2, so the mean is 2.0 and the breakdown
    // holds one click at attempt 2.
    EXPECT_EQ(db.get_session_stats(done)->avg_attempts_per_move, 2.0);
    const auto breakdown = db.get_session_attempt_breakdown(done);
    ASSERT_TRUE(breakdown);
    EXPECT_EQ(breakdown->correct_by_attempt, (QList<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(eklo::study::AttemptBreakdown::from_json(breakdown->to_json()), *breakdown);

    // The row dated 2024 sorts behind the sessions just started. Those share one game, so the
    // names hold whichever of them comes first.
    const SessionHistoryRecord latest = db.get_session_history_details().front();
    EXPECT_EQ(latest.black_player, QString::fromUtf8("Лі Седоль"));
    EXPECT_EQ(latest.to_map().value("White_Player"), "Cho");
    EXPECT_EQ(latest.to_map().value("Session_ID"), latest.session.session_id);
}
