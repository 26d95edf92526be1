// The spaced-repetition operations of StudyDatabase: SR_Sessions and SR_Slot_Progress.
#include "eklo_study/db/study_database.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/timestamps.h"

#include <QSet>

namespace eklo::study {

namespace {

// The function-local static is built on the first call, not at program start, and later calls
// return that same object by reference.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.study_database"));
    return log;
}

// An absent text is bound as a null of type QString, so the column gets NULL. A text that is
// present but empty stays a text, which keeps the two cases apart in the table.
QVariant text_or_null(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

// R needs only a static from_row. The order of the rows is kept, so the ORDER BY of a query is
// also the order of the returned list.
template <class R>
QList<R> records(const QList<book::Row> &rows) {
    QList<R> out;
    out.reserve(rows.size());
    for (const auto &row : rows) out.append(R::from_row(row));
    return out;
}

} // namespace

// Starts the session at slot 0 and move 0 and returns its new row id. No slot rows are made here:
// the caller passes the id on to sr_create_slots. Current_Game_ID and the completion columns are
// not written, and sr_get_active_session counts a NULL completion flag as open.
qint64 StudyDatabase::sr_create_session(int session_number, int games_per_session, int repetitions_per_game,
                                        const QString &game_selection_mode, const QString &sr_study_mode,
                                        const std::optional<QString> &hint_config_json,
                                        const std::optional<QString> &game_order_json) {
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(
        QStringLiteral("INSERT INTO SR_Sessions (Session_Number, Games_Per_Session, Repetitions_Per_Game, "
                       "Game_Selection_Mode, SR_Study_Mode, Hint_Config_JSON, Game_Order_JSON, Started_At, "
                       "Current_Slot_Index, Current_Move_Index) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
        {session_number, games_per_session, repetitions_per_game, game_selection_mode, sr_study_mode,
         text_or_null(hint_config_json), text_or_null(game_order_json), core::local_iso_now()});
    transaction.commit();
    return result.last_insert_id.toLongLong();
}

// Returns the id of the new progress row. The completion flag and the move counts are left out of
// the insert, as sr_complete_slot writes them when the slot is done.
qint64 StudyDatabase::sr_create_slot(qint64 sr_session_id, int slot_index, qint64 game_id, int repetition_number) {
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(QStringLiteral("INSERT INTO SR_Slot_Progress (SR_Session_ID, Slot_Index, Game_ID, "
                                             "Repetition_Number, Started_At) VALUES (?, ?, ?, ?, ?)"),
                              {sr_session_id, slot_index, game_id, repetition_number, core::local_iso_now()});
    transaction.commit();
    return result.last_insert_id.toLongLong();
}

// Each tuple is (slot index, game id, repetition number): {3, 42, 2} puts game 42 in slot 3 as its
// repetition 2. The two outer values are both int, so swapping them would still compile. An empty
// list inserts nothing.
void StudyDatabase::sr_create_slots(qint64 sr_session_id, const QList<std::tuple<int, qint64, int>> &slot_rows) {
    auto &c = connection();
    book::Transaction transaction(c);
    // Each call opens its own transaction inside the one above, so this relies on
    // book::Transaction accepting nesting on one connection. The new row ids are dropped.
    for (const auto &[slot_index, game_id, repetition] : slot_rows)
        sr_create_slot(sr_session_id, slot_index, game_id, repetition);
    transaction.commit();
}

// Stores the position from which a session can be resumed. An absent game_id writes NULL over the
// stored game; it does not mean "leave unchanged".
void StudyDatabase::sr_update_session_progress(qint64 sr_session_id, int slot_index, std::optional<qint64> game_id,
                                               int move_index) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE SR_Sessions SET Current_Slot_Index = ?, Current_Game_ID = ?, Current_Move_Index = ? "
                         "WHERE SR_Session_ID = ?"),
          {slot_index, game_id ? QVariant(*game_id) : QVariant(QMetaType(QMetaType::LongLong)), move_index,
           sr_session_id});
    transaction.commit();
}

// Puts another game into an existing slot, whose repetition number and counts stay as they are. An
// absent game_order_json leaves the stored order alone, unlike the absent game_id of
// sr_update_session_progress, which clears its column. One transaction covers both tables, so that
// slot and order change together.
void StudyDatabase::sr_update_slot_game(qint64 sr_session_id, int slot_index, qint64 game_id,
                                        const std::optional<QString> &game_order_json) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE SR_Slot_Progress SET Game_ID = ? WHERE SR_Session_ID = ? AND Slot_Index = ?"),
          {game_id, sr_session_id, slot_index});
    if (game_order_json)
        c.run(QStringLiteral("UPDATE SR_Sessions SET Game_Order_JSON = ? WHERE SR_Session_ID = ?"),
              {*game_order_json, sr_session_id});
    transaction.commit();
}

// The counts are totals that replace the stored ones, not amounts to add, so a second call for the
// same slot overwrites both the counts and the completion time. The row then counts in
// sr_get_overall_stats.
void StudyDatabase::sr_complete_slot(qint64 sr_session_id, int slot_index, int moves_attempted, int moves_correct,
                                     int total_attempts) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE SR_Slot_Progress SET Completed_At = ?, Is_Completed = 1, Moves_Attempted = ?, "
                         "Moves_Correct = ?, Total_Attempts = ? WHERE SR_Session_ID = ? AND Slot_Index = ?"),
          {core::local_iso_now(), moves_attempted, moves_correct, total_attempts, sr_session_id, slot_index});
    transaction.commit();
}

// Marks only the session row; slots still open stay open. From then on sr_get_active_session
// passes over this session.
void StudyDatabase::sr_complete_session(qint64 sr_session_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE SR_Sessions SET Completed_At = ?, Is_Completed = 1 WHERE SR_Session_ID = ?"),
          {core::local_iso_now(), sr_session_id});
    transaction.commit();
}

// Empties both tables in one transaction. Session numbering starts over as well, since
// sr_get_last_session_number then gives 0.
void StudyDatabase::sr_reset_all_progress() {
    auto &c = connection();
    book::Transaction transaction(c);
    // Slots go before sessions because they refer to them by SR_Session_ID; this order also holds
    // where that reference is enforced as a foreign key.
    c.run(QStringLiteral("DELETE FROM SR_Slot_Progress"));
    c.run(QStringLiteral("DELETE FROM SR_Sessions"));
    transaction.commit();
    logger().info(QStringLiteral("All SR progress reset"));
}

// Replaces the whole stored text; nothing is merged with the earlier configuration or parsed here.
void StudyDatabase::sr_update_hint_config(qint64 sr_session_id, const QString &hint_config_json) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE SR_Sessions SET Hint_Config_JSON = ? WHERE SR_Session_ID = ?"),
          {hint_config_json, sr_session_id});
    transaction.commit();
}

// Among several open sessions the one with the highest number wins. With session 4 open and
// session 5 completed this gives 4, while sr_get_latest_session gives 5.
std::optional<SrSessionRecord> StudyDatabase::sr_get_active_session() {
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT * FROM SR_Sessions WHERE COALESCE(Is_Completed, 0) = 0 "
                                                  "ORDER BY Session_Number DESC LIMIT 1"))
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return SrSessionRecord::from_row(rows.front());
}

std::optional<SrSessionRecord> StudyDatabase::sr_get_latest_session() {
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT * FROM SR_Sessions ORDER BY Session_Number DESC LIMIT 1"))
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return SrSessionRecord::from_row(rows.front());
}

// An aggregate without GROUP BY yields one row even for an empty table, so front() has a row to
// read. MAX is NULL there and COALESCE turns it into 0.
int StudyDatabase::sr_get_last_session_number() {
    return connection()
        .execute(QStringLiteral("SELECT COALESCE(MAX(Session_Number), 0) FROM SR_Sessions"))
        .fetchall()
        .front()[0]
        .toInt();
}

// Progress_ID settles the order of rows that share a slot index, so repeated reads list them
// alike.
QList<SrSlotRecord> StudyDatabase::sr_get_session_slots(qint64 sr_session_id) {
    return records<SrSlotRecord>(connection()
                                     .execute(QStringLiteral("SELECT * FROM SR_Slot_Progress WHERE SR_Session_ID = ? "
                                                             "ORDER BY Slot_Index, Progress_ID"),
                                              {sr_session_id})
                                     .fetchall());
}

// Hint_Config_JSON, Game_Order_JSON and Current_Game_ID are not selected, so they are null or
// empty in these records whatever the table holds. Don't read that as a stored NULL.
QList<SrSessionRecord> StudyDatabase::sr_get_session_history() {
    return records<SrSessionRecord>(
        connection()
            .execute(QStringLiteral("SELECT SR_Session_ID, Session_Number, Games_Per_Session, "
                                    "Repetitions_Per_Game, Game_Selection_Mode, SR_Study_Mode, Started_At, "
                                    "Completed_At, Is_Completed, Current_Slot_Index, Current_Move_Index "
                                    "FROM SR_Sessions ORDER BY Session_Number DESC"))
            .fetchall());
}

// Progress_ID and SR_Session_ID are not selected and stay 0 in the records. Use
// sr_get_session_slots where the ids matter.
QList<SrSlotRecord> StudyDatabase::sr_get_session_games(qint64 session_id) {
    return records<SrSlotRecord>(
        connection()
            .execute(QStringLiteral("SELECT Game_ID, Repetition_Number, Slot_Index, Started_At, Completed_At, "
                                    "Is_Completed, Moves_Attempted, Moves_Correct, Total_Attempts "
                                    "FROM SR_Slot_Progress WHERE SR_Session_ID = ? "
                                    "ORDER BY Slot_Index, Progress_ID"),
                     {session_id})
            .fetchall());
}

// Lists games of open slots too, not just completed ones, so the result can hold more games than
// total_games_studied counts.
QList<qint64> StudyDatabase::sr_get_slot_game_ids() {
    QList<qint64> ids;
    for (const auto &row :
         connection()
             .execute(QStringLiteral("SELECT DISTINCT Game_ID FROM SR_Slot_Progress ORDER BY Game_ID"))
             .fetchall()) {
        ids.append(row[0].toLongLong());
    }
    return ids;
}

// With completed slots for games 7, 7 and 9 and available games 7, 9 and 11, this gives 2 games
// studied, 3 slots completed and 1 game remaining.
StudyDatabase::SrOverallStats StudyDatabase::sr_get_overall_stats(const QList<qint64> &available_games) {
    auto &c = connection();
    SrOverallStats stats;
    // A session past the end of the series holds no game: it is completed at once and studied nothing.
    stats.total_sessions = c.execute(QStringLiteral(
                                         "SELECT COUNT(*) FROM SR_Sessions s WHERE s.Is_Completed = 1 AND EXISTS "
                                         "(SELECT 1 FROM SR_Slot_Progress p WHERE p.SR_Session_ID = s.SR_Session_ID)"))
                               .fetchall()
                               .front()[0]
                               .toInt();
    // One row per completed game (with its count of completed slots), not one per slot.
    QSet<qint64> studied;
    int completed = 0;
    for (const auto &row : c.execute(QStringLiteral("SELECT Game_ID, COUNT(*) FROM SR_Slot_Progress "
                                                    "WHERE Is_Completed = 1 GROUP BY Game_ID"))
                               .fetchall()) {
        studied.insert(row[0].toLongLong());
        completed += row[1].toInt();
    }
    // Studied games count even when they are not in available_games, so studied plus remaining can
    // exceed the number of available games.
    stats.total_games_studied = static_cast<int>(studied.size());
    stats.total_slots_completed = completed;
    QSet<qint64> remaining;
    // The set drops duplicates, so a game listed twice in available_games counts once.
    for (const qint64 game : available_games) {
        if (!studied.contains(game)) remaining.insert(game);
    }
    stats.games_remaining = static_cast<int>(remaining.size());
    // This is also true for an empty available_games, as nothing remains then.
    stats.all_games_completed = stats.games_remaining == 0;
    return stats;
}

} // namespace eklo::study
