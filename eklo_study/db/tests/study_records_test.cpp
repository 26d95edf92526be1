#include "eklo_study/db/study_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::study::SrSessionRecord;
using eklo::study::SrSlotRecord;
using eklo::study::StudyDatabase;

namespace {

class StudyRecordsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    StudyDatabase db{dir.filePath("games.db")};

    // Every column of the row `id_column` = `id` of `table` as SQLite holds it.
    QStringList stored_form(const QString &table, const QString &id_column, const QVariant &id) {
        const auto row = db.conn->execute(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, id_column), {id})
                             .fetchall()
                             .front();
        QStringList out;
        for (const QString &column : row.columns()) {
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
        db.conn->run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 AS SELECT * FROM %2 WHERE 0").arg(copy, table));
        db.conn->run(QStringLiteral("DELETE FROM %1").arg(copy));
        QStringList marks;
        QVariantList values;
        for (auto it = record.begin(); it != record.end(); ++it) {
            marks << QStringLiteral("?");
            values << it.value();
        }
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
    db.conn->run("INSERT INTO SR_Sessions (Session_Number, Games_Per_Session, Repetitions_Per_Game, "
                 "Game_Selection_Mode, SR_Study_Mode, Started_At) VALUES (2, 4, 4, NULL, '', '2024-03-01T09:00:00')");
    db.conn->commit();

    const SrSessionRecord done = *db.sr_get_latest_session();
    EXPECT_EQ(done.session_number, 2);
    EXPECT_TRUE(done.game_selection_mode.isNull());
    EXPECT_FALSE(done.sr_study_mode.isNull());
    EXPECT_FALSE(done.current_game_id);
    auto [original, copy] = written_back("SR_Sessions", "SR_Session_ID", done.to_map());
    EXPECT_EQ(copy, original);
    EXPECT_EQ(SrSessionRecord::from_json(done.to_map()), done);

    const auto first_row = db.conn->execute("SELECT * FROM SR_Sessions WHERE SR_Session_ID = ?", {first}).fetchall();
    const SrSessionRecord completed = SrSessionRecord::from_row(first_row.front());
    EXPECT_TRUE(completed.is_completed);
    EXPECT_EQ(completed.current_game_id, 8);
    std::tie(original, copy) = written_back("SR_Sessions", "SR_Session_ID", completed.to_map());
    EXPECT_EQ(copy, original);

    for (const SrSlotRecord &slot : db.sr_get_session_slots(first)) {
        SCOPED_TRACE(slot.slot_index);
        std::tie(original, copy) = written_back("SR_Slot_Progress", "Progress_ID", slot.to_map());
        EXPECT_EQ(copy, original);
        EXPECT_EQ(SrSlotRecord::from_json(slot.to_map()), slot);
    }
}
