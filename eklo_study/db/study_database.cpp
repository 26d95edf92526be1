/*
 * Creates and upgrades the study tables in the games file, then records sessions, guess clicks and
 * settings there and computes statistics from them. The object shares the connection of the
 * GamesDatabase it owns, and the methods here reach it through connection(), which throws once the
 * database is closed. A session starts as a bare row, has its figures overwritten as play goes on
 * and gets Completed_At at the end, while each click adds its own attempt row. The statistics
 * combine both sources: click counts come from the attempts, and move counts from the figures last
 * saved in the session row.
 */
#include "eklo_study/db/study_database.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/timestamps.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace eklo::study {

namespace {

// Total_Moves stays NULL until progress is first saved, and Completed_At until the session is
// completed; the queries below treat an empty Completed_At like NULL. IF NOT EXISTS leaves an
// existing table as it is, so a column added to this text must also go into the
// add_missing_columns call in create_schema, or older files will lack it.
const char *const CREATE_SESSIONS = R"(CREATE TABLE IF NOT EXISTS Study_Sessions (
    Session_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Game_ID INTEGER NOT NULL,
    Session_Number INTEGER DEFAULT 1,
    Game_Mode TEXT DEFAULT 'full_study',
    Started_At TIMESTAMP NOT NULL,
    Completed_At TIMESTAMP,
    Duration_Seconds REAL,
    Total_Moves INTEGER,
    Moves_Attempted INTEGER DEFAULT 0,
    Moves_Guessed INTEGER DEFAULT 0,
    Completion_Percent REAL DEFAULT 0.0,
    Current_Move_Index INTEGER DEFAULT 0,
    Continuation_Count INTEGER DEFAULT 0,
    First_Try_Success INTEGER DEFAULT 0,
    Avg_Attempts_Per_Move REAL,
    Diagram_Step INTEGER,
    Hint_Size INTEGER,
    Max_Attempts INTEGER,
    FOREIGN KEY (Game_ID) REFERENCES Games(Game_ID)
))";

// One row per click. Attempt_Number counts the tries on one move from 1, and the statistics take a
// correct row with number 1 as a first-try success.
const char *const CREATE_ATTEMPTS = R"(CREATE TABLE IF NOT EXISTS Guess_Attempts (
    Attempt_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Session_ID INTEGER NOT NULL,
    Move_Number INTEGER NOT NULL,
    Attempt_Number INTEGER NOT NULL,
    Is_Correct BOOLEAN,
    Hint_Used BOOLEAN DEFAULT 0,
    Hint_Size INTEGER,
    Time_Spent_Seconds REAL,
    Timestamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (Session_ID) REFERENCES Study_Sessions(Session_ID)
))";

// The primary key on Key is what lets the defaults be inserted with OR IGNORE and later values be
// written with OR REPLACE.
const char *const CREATE_SETTINGS = R"(CREATE TABLE IF NOT EXISTS Study_Settings (
    Key TEXT PRIMARY KEY,
    Value TEXT,
    Description TEXT,
    Modified_At TIMESTAMP DEFAULT CURRENT_TIMESTAMP
))";

const char *const CREATE_SCHEDULE = R"(CREATE TABLE IF NOT EXISTS Study_Schedule (
    Schedule_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Game_ID INTEGER NOT NULL,
    Day_Number INTEGER,
    Session_Number INTEGER,
    Scheduled_Date DATE,
    Completed BOOLEAN DEFAULT 0,
    Completed_At TIMESTAMP,
    FOREIGN KEY (Game_ID) REFERENCES Games(Game_ID)
))";

// Session_Number is unique, so inserting a second series session with the same number fails. The
// Current_ columns hold the place where the series is resumed.
const char *const CREATE_SR_SESSIONS = R"(CREATE TABLE IF NOT EXISTS SR_Sessions (
    SR_Session_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Session_Number INTEGER NOT NULL UNIQUE,
    Games_Per_Session INTEGER NOT NULL,
    Repetitions_Per_Game INTEGER NOT NULL,
    Game_Selection_Mode TEXT DEFAULT 'sequential',
    SR_Study_Mode TEXT DEFAULT 'full_study',
    Hint_Config_JSON TEXT,
    Game_Order_JSON TEXT,
    Started_At TIMESTAMP NOT NULL,
    Completed_At TIMESTAMP,
    Is_Completed BOOLEAN DEFAULT 0,
    Current_Slot_Index INTEGER DEFAULT 0,
    Current_Game_ID INTEGER,
    Current_Move_Index INTEGER DEFAULT 0
))";

const char *const CREATE_SR_SLOTS = R"(CREATE TABLE IF NOT EXISTS SR_Slot_Progress (
    Progress_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    SR_Session_ID INTEGER NOT NULL,
    Slot_Index INTEGER NOT NULL,
    Game_ID INTEGER NOT NULL,
    Repetition_Number INTEGER NOT NULL,
    Started_At TIMESTAMP,
    Completed_At TIMESTAMP,
    Is_Completed BOOLEAN DEFAULT 0,
    Moves_Attempted INTEGER DEFAULT 0,
    Moves_Correct INTEGER DEFAULT 0,
    Total_Attempts INTEGER DEFAULT 0,
    FOREIGN KEY (SR_Session_ID) REFERENCES SR_Sessions(SR_Session_ID),
    FOREIGN KEY (Game_ID) REFERENCES Games(Game_ID)
))";

QString now_text() { return core::local_iso_now(); }

// The place to resume at, which falls back to the attempted moves when the caller gives no index.
// With no index, 60 attempted and 50 moves in the game, the result is 50. A total of 0 or less
// means there is no known length to clamp to, so the index passes unchanged.
int resume_index(std::optional<int> current_move_index, int moves_attempted, int total_moves) {
    int index = current_move_index.value_or(moves_attempted);
    if (total_moves > 0) index = std::clamp(index, 0, total_moves);
    return index;
}

// Measures moves guessed, not moves attempted: 45 guessed of 60 gives 75.0. The clamp keeps the
// result within 0 to 100 even when more guesses than moves are reported, and a game without moves
// gives 0 instead of a division by zero.
double completion_percent(int moves_guessed, int total_moves) {
    if (total_moves <= 0) return 0.0;
    return static_cast<double>(std::clamp(moves_guessed, 0, total_moves)) / total_moves * 100.0;
}

} // namespace

// The values are text whatever they mean, and readers convert them. Since an opening inserts only
// missing keys, changing a value here does not reach files that already hold the key.
const QList<DefaultSetting> &default_study_settings() {
    static const QList<DefaultSetting> settings = {
        {"diagram_mode", "all", "Diagram mode: all, 2, 3, 4, or moves_count"},
        {"diagram_moves_count", "25", "Moves per diagram when mode is moves_count"},
        {"board1_size", "1000", "Size of Board 1 (diagram board)"},
        {"board2_size", "600", "Size of Board 2 (replay board)"},
        {"hint_size", "5", "Hint region size (0-10, 0=disabled)"},
        {"max_attempts", "3", "Max attempts per move"},
        {"show_hint_after", "2", "Show hint after N attempts"},
        {"sessions_per_game", "5", "Number of times to review each game"},
        {"games_per_day", "5", "Games to study per day"},
        {"auto_next_move", "false", "Auto advance after correct guess"},
        {"hide_move_numbers", "false", "Hide move numbers after correct guess"},
        {"hint_board1_enabled", "true", "Enable hint on Board 1 (diagram)"},
        {"hint_board1_size", "5", "Hint size for Board 1 (0-12)"},
        {"hint_board2_enabled", "true", "Enable hint on Board 2 (replay)"},
        {"hint_board2_size", "5", "Hint size for Board 2 (0-12)"},
        {"hint_board2_after", "2", "Show Board 2 hint after N attempts (0=before first)"},
        {"hint_board2_reduce_per_attempt", "0", "Reduce Board 2 hint size after each failed attempt"},
        {"wrong_click_keep_all", "false", "Keep all wrong click circles until correct move"},
        {"show_coordinates", "true", "Show board coordinates"},
        {"coordinate_style", "numeric_alpha", "Coordinate style: numeric_alpha or standard_letters"},
        {"last_move_marker", "circle", "Last move marker: circle or cross"},
        {"game_mode", "full_study", "Game mode: full_study, guess_next_move, sequential_memorization"},
        {"play_as_color", "both", "Play as color for Guess Next Move: black, white, both"},
        {"sequential_chunk_size", "10", "Number of moves per chunk in Sequential Memorization (5-30)"},
        {"diagram_continue_numbering", "false", "Continue move numbering across diagrams"},
        {"diagram_smart_digits", "true", "Show compact move numbers on diagrams"},
        {"last_game_id", "", "Last game selected for study"},
        {"guess_initial_hint_size", "5", "Initial hint region size for Guess Next Move (0-10, 0=disabled)"},
        {"guess_hint_reduce_per_attempt", "1", "Reduce hint size by N after each wrong attempt (0-5)"},
        {"guess_auto_place_after", "3", "Auto-place correct move after N attempts (0=disabled, 1-10)"},
        {"sr_games_per_session", "5", "Spaced Repetition: games per session (M in M\u00d7N scheme)"},
        {"sr_repetitions_per_game", "5", "Spaced Repetition: repetitions per game (N in M\u00d7N scheme)"},
        {"sr_study_mode", "full_study", "Spaced Repetition study mode: full_study or sequential_memorization"},
    };
    return settings;
}

QString study_timestamp(const QDateTime &time) { return core::local_iso_timestamp(time); }

// The order matters: connect() refreshes the shared connection pointer after the games database
// has connected, and create_schema() needs that open connection, because connection() would throw
// without it.
StudyDatabase::StudyDatabase(std::optional<QString> path)
    : games_db(std::make_unique<games::GamesDatabase>(std::move(path))) {
    conn = games_db->conn;
    db_path = games_db->db_path;
    connect();
    create_schema();
}

StudyDatabase::~StudyDatabase() = default;

// The pointer is fetched again after each connect so that conn refers to the connection the games
// database now uses. The schema is not checked here; only the constructor does that.
void StudyDatabase::connect() {
    games_db->connect();
    conn = games_db->conn;
}

// Closes the connection at its owner and then drops this object's pointer. From here on
// connection() throws until connect() is called again.
void StudyDatabase::close() {
    games_db->close();
    conn.reset();
}

book::Connection &StudyDatabase::connection() const {
    if (!conn || conn->closed()) throw core::RuntimeError(QStringLiteral("The study database is closed"));
    return *conn;
}

// SQLite has no ADD COLUMN IF NOT EXISTS and rejects a name that is already there, so the present
// columns are read first. The comparison ignores case because SQLite column names do. Table,
// column and type go into the statement as text, since identifiers cannot be bound as parameters;
// pass only fixed names from the code.
void StudyDatabase::add_missing_columns(const QString &table, const QList<std::pair<QString, QString>> &columns) {
    auto &c = connection();
    QStringList present;
    for (const auto &row : c.execute(QStringLiteral("PRAGMA table_info(%1)").arg(table)).fetchall())
        present.append(row["name"].toString());
    for (const auto &[name, type] : columns) {
        if (!present.contains(name, Qt::CaseInsensitive))
            c.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, type));
    }
}

// Brings a file of any age to the current layout and is repeatable, as it runs on each
// construction. Everything shares one transaction, so tables, added columns and defaults become
// visible together at the commit.
void StudyDatabase::create_schema() {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QString::fromLatin1(CREATE_SESSIONS));
    // Must come before the UPDATE below, which names Current_Move_Index and would fail on a table
    // that lacks it.
    add_missing_columns(QStringLiteral("Study_Sessions"), {{"Game_Mode", "TEXT DEFAULT 'full_study'"},
                                                           {"Current_Move_Index", "INTEGER DEFAULT 0"},
                                                           {"Continuation_Count", "INTEGER DEFAULT 0"}});
    // Gives rows without a resume point one derived from their counts: index 0 with 37 attempted
    // moves becomes 37. Moves_Guessed is used only where Moves_Attempted is NULL, since COALESCE
    // accepts a 0. Rows with a nonzero index are left alone.
    c.run(QStringLiteral(
        "UPDATE Study_Sessions SET Current_Move_Index = COALESCE(Moves_Attempted, Moves_Guessed, 0) "
        "WHERE COALESCE(Current_Move_Index, 0) = 0 AND COALESCE(Moves_Attempted, Moves_Guessed, 0) > 0"));
    for (const char *create : {CREATE_ATTEMPTS, CREATE_SETTINGS, CREATE_SCHEDULE, CREATE_SR_SESSIONS, CREATE_SR_SLOTS})
        c.run(QString::fromLatin1(create));
    add_missing_columns(QStringLiteral("SR_Sessions"),
                        {{"Game_Order_JSON", "TEXT"}, {"SR_Study_Mode", "TEXT DEFAULT 'full_study'"}});
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_study_sessions_game ON Study_Sessions(Game_ID)"));
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_guess_attempts_session ON Guess_Attempts(Session_ID)"));
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_schedule_date ON Study_Schedule(Scheduled_Date, Completed)"));
    // The history lists the newest starts first; without it every listing sorts the whole table.
    c.run(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_study_sessions_started ON Study_Sessions(Started_At, Session_ID)"));
    // OR IGNORE keeps a value the user has already changed. The texts are read as UTF-8 because
    // two descriptions contain a multiplication sign, whereas the SQL constants above are plain
    // ASCII.
    for (const auto &setting : default_study_settings()) {
        c.run(
            QStringLiteral("INSERT OR IGNORE INTO Study_Settings (Key, Value, Description) VALUES (?, ?, ?)"),
            {QString::fromUtf8(setting.key), QString::fromUtf8(setting.value), QString::fromUtf8(setting.description)});
    }
    transaction.commit();
}

// Leaves the total and the completion time unset, so a new session already qualifies for
// get_latest_session_to_continue(). The returned id is the key that the progress, attempt and
// completion calls expect.
qint64 StudyDatabase::start_session(qint64 game_id, int session_number, int diagram_step, int hint_size,
                                    int max_attempts, const QString &game_mode) {
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(QStringLiteral("INSERT INTO Study_Sessions (Game_ID, Session_Number, Started_At, "
                                             "Diagram_Step, Hint_Size, Max_Attempts, Game_Mode) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              {game_id, session_number, now_text(), diagram_step, hint_size, max_attempts, game_mode});
    transaction.commit();
    return result.last_insert_id.toLongLong();
}

void StudyDatabase::complete_session(qint64 session_id, int total_moves, int moves_attempted, int moves_guessed,
                                     int first_try_success, std::optional<double> duration_seconds,
                                     std::optional<int> current_move_index) {
    auto &c = connection();
    const auto started = c.execute(QStringLiteral("SELECT Started_At FROM Study_Sessions WHERE Session_ID = ?"),
                                   {session_id})
                             .fetchall();
    // An unknown session is ignored without an error, and nothing is written.
    if (started.isEmpty()) return;
    // Taken once, so that the stored completion time and a duration derived from it agree.
    const QDateTime now = QDateTime::currentDateTime();
    double duration = 0.0;
    if (duration_seconds) {
        duration = *duration_seconds;
    } else {
        // Without a duration from the caller, the wall-clock time since the start is used,
        // including any breaks: 90500 ms gives 90.5 seconds. A start time that cannot be parsed
        // leaves the duration at 0.
        const QDateTime begun = QDateTime::fromString(started.front()[0].toString(), Qt::ISODateWithMs);
        if (begun.isValid()) duration = static_cast<double>(begun.msecsTo(now)) / 1000.0;
    }
    const int index = resume_index(current_move_index, moves_attempted, total_moves);
    const double percent = completion_percent(moves_guessed, total_moves);
    // The average number of tries a solved move took: moves solved on attempts 1, 1 and 4 give
    // 2.0. Wrong clicks have no direct part in it, because the solving click already carries the
    // attempt number. With no correct click AVG still returns one row, holding NULL, which becomes
    // 0.
    const auto mean = c.execute(QStringLiteral("SELECT AVG(Attempt_Number) FROM Guess_Attempts "
                                               "WHERE Session_ID = ? AND Is_Correct = 1"),
                                {session_id})
                          .fetchall();
    const double avg_attempts = mean.isEmpty() || mean.front()[0].isNull() ? 0.0 : mean.front()[0].toDouble();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE Study_Sessions SET Completed_At = ?, Duration_Seconds = ?, Total_Moves = ?, "
                         "Moves_Attempted = ?, Moves_Guessed = ?, Completion_Percent = ?, Current_Move_Index = ?, "
                         "First_Try_Success = ?, Avg_Attempts_Per_Move = ? WHERE Session_ID = ?"),
          {study_timestamp(now), duration, total_moves, moves_attempted, moves_guessed, percent, index,
           first_try_success, avg_attempts, session_id});
    transaction.commit();
}

// Saves the state of a running session with the same clamping as complete_session(), but leaves
// Completed_At and the average attempts untouched. The figures replace the stored ones, duration
// included, so the caller passes totals for the whole session and not increments. An unknown id
// changes nothing.
void StudyDatabase::update_session_progress(qint64 session_id, int total_moves, int moves_attempted, int moves_guessed,
                                            int first_try_success, std::optional<int> current_move_index,
                                            double duration_seconds) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE Study_Sessions SET Duration_Seconds = ?, Total_Moves = ?, Moves_Attempted = ?, "
                         "Moves_Guessed = ?, Completion_Percent = ?, Current_Move_Index = ?, First_Try_Success = ? "
                         "WHERE Session_ID = ?"),
          {duration_seconds, total_moves, moves_attempted, moves_guessed,
           completion_percent(moves_guessed, total_moves),
           resume_index(current_move_index, moves_attempted, total_moves), first_try_success, session_id});
    transaction.commit();
}

void StudyDatabase::increment_session_continuation(qint64 session_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    // Counting inside the statement avoids a separate read. The COALESCE is needed because NULL +
    // 1 is NULL in SQL, so a row without a count would never start counting.
    c.run(QStringLiteral("UPDATE Study_Sessions SET Continuation_Count = COALESCE(Continuation_Count, 0) + 1 "
                         "WHERE Session_ID = ?"),
          {session_id});
    transaction.commit();
}

// Picks a session whose resume index is still below its total; an unknown total counts as 999999,
// so it qualifies. An index of 30 of 50 is eligible, 50 of 50 is not. The first sort key is 0 for
// rows with a completion time, so sessions completed partway come first, latest completion
// leading, and those never completed follow by start time.
std::optional<StudySessionRecord> StudyDatabase::get_latest_session_to_continue() {
    const auto rows = connection()
                          .execute(
                              QStringLiteral("SELECT * FROM Study_Sessions "
                                             "WHERE COALESCE(Current_Move_Index, 0) < COALESCE(Total_Moves, 999999) "
                                             "ORDER BY (Completed_At IS NULL OR Completed_At = ''), Completed_At DESC, "
                                             "Started_At DESC, Session_ID DESC LIMIT 1"))
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return StudySessionRecord::from_row(rows.front());
}

void StudyDatabase::delete_session(qint64 session_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    // The attempts go first because they reference the session row; with foreign keys enforced,
    // deleting the session before them would fail. One transaction keeps attempts from being left
    // without their session.
    c.run(QStringLiteral("DELETE FROM Guess_Attempts WHERE Session_ID = ?"), {session_id});
    c.run(QStringLiteral("DELETE FROM Study_Sessions WHERE Session_ID = ?"), {session_id});
    transaction.commit();
}

void StudyDatabase::record_guess_attempt(qint64 session_id, int move_number, int attempt_number, bool is_correct,
                                         bool hint_used, int hint_size, double time_spent) {
    auto &c = connection();
    book::Transaction transaction(c);
    // The flags are stored as 1 and 0, which the statistics compare against. Timestamp is not
    // listed, so SQLite fills it from CURRENT_TIMESTAMP, which is UTC and not the local form used
    // for the session times.
    c.run(QStringLiteral("INSERT INTO Guess_Attempts (Session_ID, Move_Number, Attempt_Number, Is_Correct, "
                         "Hint_Used, Hint_Size, Time_Spent_Seconds) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          {session_id, move_number, attempt_number, is_correct ? 1 : 0, hint_used ? 1 : 0, hint_size, time_spent});
    transaction.commit();
}

// Counts clicks, repeated tries included. COUNT returns a row even when nothing matches, so
// front() is valid and an unknown session gives 0.
int StudyDatabase::get_session_attempt_count(qint64 session_id) {
    return connection()
        .execute(QStringLiteral("SELECT COUNT(*) FROM Guess_Attempts WHERE Session_ID = ?"), {session_id})
        .fetchall()
        .front()[0]
        .toInt();
}

// Counts moves instead of clicks: three clicks on move 12 and one on move 13 give 2 here, but 4 in
// get_session_attempt_count().
int StudyDatabase::get_session_attempted_move_count(qint64 session_id) {
    return connection()
        .execute(QStringLiteral("SELECT COUNT(DISTINCT Move_Number) FROM Guess_Attempts WHERE Session_ID = ?"),
                 {session_id})
        .fetchall()
        .front()[0]
        .toInt();
}

// Both ends belong to the range, so 11 to 20 clears ten moves. A reversed range returns before a
// transaction is opened.
void StudyDatabase::delete_session_attempts_for_move_range(qint64 session_id, int start_move, int end_move) {
    if (start_move > end_move) return;
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("DELETE FROM Guess_Attempts WHERE Session_ID = ? AND Move_Number BETWEEN ? AND ?"),
          {session_id, start_move, end_move});
    transaction.commit();
}

// Returns all correct clicks and, of those, the ones on the first attempt: correct clicks on
// attempts 1, 1 and 3 give 3 and 2. SUM over no rows is NULL, hence the COALESCE.
SessionSuccessCounts StudyDatabase::get_session_success_counts(qint64 session_id) {
    const auto row = connection()
                         .execute(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN Attempt_Number = 1 THEN 1 "
                                                 "ELSE 0 END), 0) FROM Guess_Attempts "
                                                 "WHERE Session_ID = ? AND Is_Correct = 1"),
                                  {session_id})
                         .fetchall()
                         .front();
    return {row[0].toInt(), row[1].toInt()};
}

// Click figures are counted from the attempts now, while move figures come from the session row as
// last saved. Clicks recorded after the last progress save therefore show in the first group but
// not yet in the second.
std::optional<AttemptBreakdown> StudyDatabase::get_session_attempt_breakdown(qint64 session_id) {
    const auto session = get_session_stats(session_id);
    if (!session) return std::nullopt;
    auto &c = connection();
    AttemptBreakdown result;
    result.session = *session;
    // A comparison is 1 or 0 in SQLite, so summing it counts the matching rows. A row with a NULL
    // Is_Correct counts in the total but in neither of the two sums.
    const auto totals = c.execute(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Is_Correct = 1), 0), "
                                                 "COALESCE(SUM(Is_Correct = 0), 0) FROM Guess_Attempts "
                                                 "WHERE Session_ID = ?"),
                                  {session_id})
                            .fetchall()
                            .front();
    result.total_clicks = totals[0].toInt();
    result.correct_clicks = totals[1].toInt();
    result.wrong_clicks = totals[2].toInt();
    // Builds pairs of attempt number and click count in ascending order, for instance 20 clicks at
    // attempt 1 and 5 at attempt 2. An attempt number without clicks is absent from the list, not
    // present with 0.
    const auto by_attempt = [&](int correct) {
        QList<std::pair<int, int>> pairs;
        for (const auto &row : c.execute(QStringLiteral("SELECT Attempt_Number, COUNT(*) FROM Guess_Attempts "
                                                        "WHERE Session_ID = ? AND Is_Correct = ? "
                                                        "GROUP BY Attempt_Number ORDER BY Attempt_Number"),
                                         {session_id, correct})
                                   .fetchall())
            pairs.append({row[0].toInt(), row[1].toInt()});
        return pairs;
    };
    result.correct_by_attempt = by_attempt(1);
    result.wrong_by_attempt = by_attempt(0);
    result.moves_attempted = session->moves_attempted;
    result.moves_guessed = session->moves_guessed;
    // With 40 moves attempted and 34 guessed, 6 are wrong and the accuracy is 85.0. The lower
    // bound keeps the count from going negative if the stored row has more guessed than attempted.
    result.wrong_moves = std::max(0, result.moves_attempted - result.moves_guessed);
    result.move_accuracy = result.moves_attempted > 0
                               ? static_cast<double>(result.moves_guessed) / result.moves_attempted * 100.0
                               : 0.0;
    return result;
}

std::optional<StudySessionRecord> StudyDatabase::get_session_stats(qint64 session_id) {
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT * FROM Study_Sessions WHERE Session_ID = ?"), {session_id})
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return StudySessionRecord::from_row(rows.front());
}

QList<StudySessionRecord> StudyDatabase::get_game_sessions(qint64 game_id) {
    QList<StudySessionRecord> result;
    // Start times are ISO text, so sorting them as text sorts them by time; Session_ID settles
    // equal starts.
    for (const auto &row : connection()
                               .execute(QStringLiteral("SELECT * FROM Study_Sessions WHERE Game_ID = ? "
                                                       "ORDER BY Started_At DESC, Session_ID DESC"),
                                        {game_id})
                               .fetchall())
        result.append(StudySessionRecord::from_row(row));
    return result;
}

// The left join keeps sessions whose game is no longer in Games; their player names come back
// empty and are shown as Unknown. The corrections below change only the returned records, not the
// table.
QList<SessionHistoryRecord> StudyDatabase::get_session_history_details(int limit) {
    QList<SessionHistoryRecord> result;
    const auto rows =
        connection()
            .execute(
                QStringLiteral(
                    "SELECT s.Session_ID, s.Started_At, s.Completed_At, s.Duration_Seconds, s.Game_Mode, s.Game_ID, "
                    "g.Black_Player, g.White_Player, g.Result, g.Game_Date, g.Event, s.Total_Moves, "
                    "s.Moves_Attempted, s.Moves_Guessed, s.Completion_Percent, s.Current_Move_Index, "
                    "s.Continuation_Count, s.First_Try_Success, s.Avg_Attempts_Per_Move, s.Max_Attempts "
                    "FROM Study_Sessions s LEFT JOIN Games g ON g.Game_ID = s.Game_ID "
                    "ORDER BY s.Started_At DESC, s.Session_ID DESC LIMIT ?"),
                {limit})
            .fetchall();
    const auto text_or = [](const QString &value, const QString &fallback) {
        return value.isEmpty() ? fallback : value;
    };
    for (const auto &row : rows) {
        SessionHistoryRecord item = SessionHistoryRecord::from_row(row);
        // A reference into item, so the changes below are part of what is appended.
        StudySessionRecord &s = item.session;
        s.game_mode = text_or(s.game_mode, QStringLiteral("full_study"));
        item.black_player = text_or(item.black_player, QStringLiteral("Unknown"));
        item.white_player = text_or(item.white_player, QStringLiteral("Unknown"));
        // Filling the optional here is what makes the dereference for total valid.
        s.total_moves = s.total_moves.value_or(0);
        s.max_attempts = s.max_attempts.value_or(0);
        s.duration_seconds = s.duration_seconds.value_or(0.0);
        s.avg_attempts_per_move = s.avg_attempts_per_move.value_or(0.0);
        const int total = *s.total_moves;
        // The percentage is recomputed from the guessed moves instead of trusting the stored one,
        // and an index of 70 in a 60-move game is shown as 60. Without a total, both stored values
        // stay as they are.
        if (total > 0) {
            s.current_move_index = std::clamp(s.current_move_index, 0, total);
            s.completion_percent = completion_percent(s.moves_guessed, total);
        }
        result.append(item);
    }
    return result;
}

// A session belongs to the day it started, taken from the first ten characters of Started_At: one
// begun at 23:50 and completed after midnight counts for the earlier day. Sessions not completed
// are left out, and a day without any gives zeros.
StudyDailyStats StudyDatabase::get_daily_stats(const QString &date) {
    const QString day = date.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) : date;
    const auto row = connection()
                         .execute(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Duration_Seconds), 0), "
                                                 "COALESCE(AVG(Completion_Percent), 0), "
                                                 "COALESCE(SUM(First_Try_Success), 0) FROM Study_Sessions "
                                                 "WHERE substr(Started_At, 1, 10) = ? AND Completed_At IS NOT NULL "
                                                 "AND Completed_At != ''"),
                                  {day})
                         .fetchall()
                         .front();
    return {day, row[0].toInt(), row[1].toDouble(), row[2].toDouble(), row[3].toInt()};
}

// The first-try figure is the mean number of first-try successes per session, not a share of
// moves. MIN and MAX work on the text because ISO times sort chronologically; with no completed
// session they are NULL and become empty strings.
StudyOverallStats StudyDatabase::get_overall_stats() {
    const auto row = connection()
                         .execute(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Duration_Seconds), 0), "
                                                 "COALESCE(AVG(Completion_Percent), 0), "
                                                 "COALESCE(AVG(First_Try_Success), 0), COUNT(DISTINCT Game_ID), "
                                                 "MIN(Completed_At), MAX(Completed_At) "
                                                 "FROM Study_Sessions WHERE Completed_At IS NOT NULL "
                                                 "AND Completed_At != ''"))
                         .fetchall()
                         .front();
    return {row[0].toInt(), row[1].toDouble(), row[2].toDouble(), row[3].toDouble(),
            row[4].toInt(), row[5].toString(), row[6].toString()};
}

// A completed session that is continued later stays in this list, because
// update_session_progress() does not clear Completed_At.
QList<StudySessionRecord> StudyDatabase::get_completed_sessions(int limit) {
    QList<StudySessionRecord> sessions;
    for (const auto &row : connection()
                               .execute(QStringLiteral("SELECT * FROM Study_Sessions WHERE Completed_At IS NOT NULL "
                                                       "AND Completed_At != '' ORDER BY Started_At DESC LIMIT ?"),
                                        {limit})
                               .fetchall())
        sessions.append(StudySessionRecord::from_row(row));
    return sessions;
}

std::optional<QString> StudyDatabase::get_setting(const QString &key) const {
    const auto rows =
        connection().execute(QStringLiteral("SELECT Value FROM Study_Settings WHERE Key = ?"), {key}).fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front()[0].toString();
}

// The fallback applies only when the key has no row. A key stored with an empty text returns that
// empty text.
QString StudyDatabase::get_setting(const QString &key, const QString &fallback) const {
    return get_setting(key).value_or(fallback);
}

// Creates the key when it is missing and does not check it against the defaults, so a misspelt key
// is stored as a new setting.
void StudyDatabase::set_setting(const QString &key, const QString &value) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("INSERT OR REPLACE INTO Study_Settings (Key, Value, Modified_At) VALUES (?, ?, ?)"),
          {key, value, now_text()});
    transaction.commit();
}

void StudyDatabase::set_settings(const QList<std::pair<QString, QString>> &values) {
    auto &c = connection();
    book::Transaction transaction(c);
    // One time for the whole batch, so settings saved together carry the same Modified_At. If a
    // key occurs twice in the list, the later value wins.
    const QString now = now_text();
    for (const auto &[key, value] : values)
        c.run(QStringLiteral("INSERT OR REPLACE INTO Study_Settings (Key, Value, Modified_At) VALUES (?, ?, ?)"),
              {key, value, now});
    transaction.commit();
}

// Each value in the map is a string, numbers and booleans included, so a caller must compare or
// convert text such as "true" or "25".
QVariantMap StudyDatabase::get_all_settings() const {
    QVariantMap result;
    for (const auto &row : connection().execute(QStringLiteral("SELECT Key, Value FROM Study_Settings")).fetchall())
        result.insert(row[0].toString(), row[1].toString());
    return result;
}

} // namespace eklo::study
