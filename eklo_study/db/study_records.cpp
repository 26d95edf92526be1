/*
 * Converts the study records to and from database rows and QVariantMap. Each table-backed record
 * has a static list pairing column names with pointers to its members. Reading looks up each
 * incoming name in that list and lets assign convert the value; writing walks the list and lets
 * value_of produce it, so one entry serves both directions. The history record applies two such
 * lists to a single row. The statistics types have no list and are converted key by key, so their
 * two functions must be kept in step by hand.
 */
#include "eklo_study/db/study_records.h"

#include <QMetaType>

#include <variant>
#include <vector>

namespace eklo::study {

namespace {

// A pointer to a member of R, in one alternative per supported member type. A record member of
// another type needs a new alternative here, and a fitting branch in assign and value_of.
template <class R>
using Field = std::variant<QString R::*, int R::*, qint64 R::*, bool R::*, double R::*, std::optional<qint64> R::*,
                           std::optional<int> R::*, std::optional<double> R::*>;

// Matches the bare optional type only, so callers strip references and const from T first.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Integers go through toLongLong so that 64-bit ids keep their full range; for an int member the
// result is then narrowed. A value that can't be converted gives 0.
template <class T>
T number_of(const QVariant &v) {
    if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v.toDouble());
    else return static_cast<T>(v.toLongLong());
}

// The name is a pointer that is not owned. The tables below use string literals, which live as
// long as the program.
template <class R>
struct Column {
    const char *name;
    Field<R> field;
};

// The last test is needed because a QVariant holding a null QString does not itself report
// isNull(). An empty but non-null text is not null here.
bool is_null(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return true;
    return v.typeId() == QMetaType::QString && v.toString().isNull();
}

// A null value sets the member to the zero or empty value of its type, not to its initialiser in
// the struct. For StudySessionRecord a NULL Session_Number gives 0, while a row without that
// column leaves the initial 1.
template <class R>
void assign(R &record, const Field<R> &field, const QVariant &v) {
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(record.*member)>;
            // A null text stays a null QString, so write_map can later give it back as null.
            // Calling toString() alone would leave that to the conversion.
            if constexpr (std::is_same_v<T, QString>) record.*member = is_null(v) ? QString() : v.toString();
            else if constexpr (std::is_same_v<T, bool>) record.*member = !is_null(v) && v.toLongLong() != 0;
            else if constexpr (is_optional<T>::value)
                record.*member = is_null(v) ? T{} : T(number_of<typename T::value_type>(v));
            else record.*member = is_null(v) ? T{} : number_of<T>(v);
        },
        field);
}

// The reverse of assign. Null texts and empty optionals become typed null variants, which is_null
// recognises when the map is read again. Plain numbers can't carry a null: a NULL read into an int
// member comes out as 0.
template <class R>
QVariant value_of(const R &record, const Field<R> &field) {
    return std::visit(
        [&](auto member) -> QVariant {
            const auto &value = record.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>)
                return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
            else if constexpr (std::is_same_v<T, bool>) return value ? 1 : 0; // as SQLite keeps BOOLEAN
            else if constexpr (is_optional<T>::value)
                return value ? QVariant(*value) : QVariant(QMetaType::fromType<typename T::value_type>());
            else return QVariant(value);
        },
        field);
}

// Column names compare without letter case, as SQLite's do.
template <class R>
const Column<R> *find(const std::vector<Column<R>> &table, const QString &name) {
    // A linear scan, called once per incoming column; the tables are short. The returned pointer
    // refers to an entry of the table passed in, and nullptr tells the caller to skip the name.
    for (const Column<R> &c : table)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Columns unknown to the table are ignored, which lets a joined row or a partial SELECT be read
// with the same table.
template <class R>
R read_row(const std::vector<Column<R>> &table, const book::Row &row) {
    R record;
    const QStringList names = row.columns();
    // Both bounds are checked, so names without a value are skipped. If a name occurs twice in the
    // row, the later value wins.
    for (qsizetype i = 0; i < names.size() && i < row.size(); ++i)
        if (const Column<R> *c = find(table, names[i])) assign(record, c->field, row[i]);
    return record;
}

// Because find ignores case, two keys can reach the same member. The map iterates in key order and
// the last one stays: of "Game_ID" and "game_id" it is the second, as capitals sort first.
template <class R>
R read_map(const std::vector<Column<R>> &table, const QVariantMap &data) {
    R record;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (const Column<R> *c = find(table, it.key())) assign(record, c->field, it.value());
    return record;
}

// Each column of the table gets a key, in the table's spelling, even when its value is null.
template <class R>
QVariantMap write_map(const std::vector<Column<R>> &table, const R &record) {
    QVariantMap map;
    for (const Column<R> &c : table) map.insert(QLatin1String(c.name), value_of(record, c.field));
    return map;
}

// A member without an entry here would be lost on both reading and writing without any error,
// although the defaulted operator== still compares it. Add new members to the struct and to this
// table together.
const std::vector<Column<StudySessionRecord>> &study_session_columns() {
    using R = StudySessionRecord;
    static const std::vector<Column<R>> table{
        {"Session_ID", &R::session_id},
        {"Game_ID", &R::game_id},
        {"Session_Number", &R::session_number},
        {"Game_Mode", &R::game_mode},
        {"Started_At", &R::started_at},
        {"Completed_At", &R::completed_at},
        {"Duration_Seconds", &R::duration_seconds},
        {"Total_Moves", &R::total_moves},
        {"Moves_Attempted", &R::moves_attempted},
        {"Moves_Guessed", &R::moves_guessed},
        {"Completion_Percent", &R::completion_percent},
        {"Current_Move_Index", &R::current_move_index},
        {"Continuation_Count", &R::continuation_count},
        {"First_Try_Success", &R::first_try_success},
        {"Avg_Attempts_Per_Move", &R::avg_attempts_per_move},
        {"Diagram_Step", &R::diagram_step},
        {"Hint_Size", &R::hint_size},
        {"Max_Attempts", &R::max_attempts},
    };
    return table;
}

// Holds only the columns that come from the game. The session part of the same row is read through
// study_session_columns.
const std::vector<Column<SessionHistoryRecord>> &history_game_columns() {
    using R = SessionHistoryRecord;
    static const std::vector<Column<R>> table{
        {"Black_Player", &R::black_player},
        {"White_Player", &R::white_player},
        {"Result", &R::result},
        {"Game_Date", &R::game_date},
        {"Event", &R::event},
    };
    return table;
}

// Current_Game_ID maps to an optional, so "no game" stays apart from id 0. The two JSON columns
// are carried as plain text and are not parsed.
const std::vector<Column<SrSessionRecord>> &sr_session_columns() {
    using R = SrSessionRecord;
    static const std::vector<Column<R>> table{
        {"SR_Session_ID", &R::sr_session_id},
        {"Session_Number", &R::session_number},
        {"Games_Per_Session", &R::games_per_session},
        {"Repetitions_Per_Game", &R::repetitions_per_game},
        {"Game_Selection_Mode", &R::game_selection_mode},
        {"SR_Study_Mode", &R::sr_study_mode},
        {"Hint_Config_JSON", &R::hint_config_json},
        {"Game_Order_JSON", &R::game_order_json},
        {"Started_At", &R::started_at},
        {"Completed_At", &R::completed_at},
        {"Is_Completed", &R::is_completed},
        {"Current_Slot_Index", &R::current_slot_index},
        {"Current_Game_ID", &R::current_game_id},
        {"Current_Move_Index", &R::current_move_index},
    };
    return table;
}

// The three counts are plain ints, so a NULL count reads as 0. Is_Completed is what tells an
// unfinished slot from one completed with zero moves.
const std::vector<Column<SrSlotRecord>> &sr_slot_columns() {
    using R = SrSlotRecord;
    static const std::vector<Column<R>> table{
        {"Progress_ID", &R::progress_id},
        {"SR_Session_ID", &R::sr_session_id},
        {"Slot_Index", &R::slot_index},
        {"Game_ID", &R::game_id},
        {"Repetition_Number", &R::repetition_number},
        {"Started_At", &R::started_at},
        {"Completed_At", &R::completed_at},
        {"Is_Completed", &R::is_completed},
        {"Moves_Attempted", &R::moves_attempted},
        {"Moves_Correct", &R::moves_correct},
        {"Total_Attempts", &R::total_attempts},
    };
    return table;
}

} // namespace

StudySessionRecord StudySessionRecord::from_row(const book::Row &row) { return read_row(study_session_columns(), row); }
StudySessionRecord StudySessionRecord::from_json(const QVariantMap &data) {
    return read_map(study_session_columns(), data);
}
QVariantMap StudySessionRecord::to_map() const { return write_map(study_session_columns(), *this); }

// Reads the one row twice, each pass picking out its own columns and skipping the other's.
SessionHistoryRecord SessionHistoryRecord::from_row(const book::Row &row) {
    SessionHistoryRecord record = read_row(history_game_columns(), row);
    record.session = StudySessionRecord::from_row(row);
    return record;
}
QVariantMap SessionHistoryRecord::to_map() const {
    QVariantMap map = session.to_map();
    // QMap::insert of a whole map overwrites equal keys. The two tables share no name, so the 18
    // session keys and 5 game keys all survive. A new game column must not reuse a session
    // column's name.
    map.insert(write_map(history_game_columns(), *this));
    return map;
}

namespace {

// Reads [[1, 12], [2, 3], [4]] as (1, 12) and (2, 3): an entry with fewer than two elements is
// dropped, and extra elements are ignored. A value that is not a list gives no pairs.
QList<std::pair<int, int>> attempt_pairs(const QVariant &value) {
    QList<std::pair<int, int>> pairs;
    for (const QVariant &pair : value.toList()) {
        const QVariantList p = pair.toList();
        if (p.size() >= 2) pairs.append({p[0].toInt(), p[1].toInt()});
    }
    return pairs;
}

QVariantList attempt_list(const QList<std::pair<int, int>> &pairs) {
    QVariantList out;
    // The explicit QVariant makes each pair one nested element. Appending the bare QVariantList
    // would splice its items in, giving [1, 12, 2, 3] instead of [[1, 12], [2, 3]].
    for (const auto &[attempt, count] : pairs) out.append(QVariant(QVariantList{attempt, count}));
    return out;
}

} // namespace

// The values are matched to the members by position, so their order must follow the declaration in
// the struct. total_time_seconds and avg_completion are both double, and swapping them would
// compile. A missing key gives 0 or a null text. Unlike the column tables, these keys are
// case-sensitive.
StudyDailyStats StudyDailyStats::from_json(const QVariantMap &data) {
    return {data.value(QStringLiteral("date")).toString(), data.value(QStringLiteral("sessions_completed")).toInt(),
            data.value(QStringLiteral("total_time_seconds")).toDouble(),
            data.value(QStringLiteral("avg_completion")).toDouble(),
            data.value(QStringLiteral("first_try_total")).toInt()};
}

// The keys must be spelled exactly as in from_json, where a mismatch would quietly read as a
// default.
QVariantMap StudyDailyStats::to_json() const {
    return {{QStringLiteral("date"), date},
            {QStringLiteral("sessions_completed"), sessions_completed},
            {QStringLiteral("total_time_seconds"), total_time_seconds},
            {QStringLiteral("avg_completion"), avg_completion},
            {QStringLiteral("first_try_total"), first_try_total}};
}

// Positional as well, with three doubles in a row and two texts at the end that the compiler can't
// tell apart if their order changes.
StudyOverallStats StudyOverallStats::from_json(const QVariantMap &data) {
    return {data.value(QStringLiteral("total_sessions")).toInt(),
            data.value(QStringLiteral("total_time_seconds")).toDouble(),
            data.value(QStringLiteral("avg_completion")).toDouble(),
            data.value(QStringLiteral("avg_first_try")).toDouble(),
            data.value(QStringLiteral("unique_games")).toInt(),
            data.value(QStringLiteral("first_completed_at")).toString(),
            data.value(QStringLiteral("last_completed_at")).toString()};
}

QVariantMap StudyOverallStats::to_json() const {
    return {{QStringLiteral("total_sessions"), total_sessions},
            {QStringLiteral("total_time_seconds"), total_time_seconds},
            {QStringLiteral("avg_completion"), avg_completion},
            {QStringLiteral("avg_first_try"), avg_first_try},
            {QStringLiteral("unique_games"), unique_games},
            {QStringLiteral("first_completed_at"), first_completed_at},
            {QStringLiteral("last_completed_at"), last_completed_at}};
}

// The counts and move_accuracy are taken as given; nothing is recomputed or checked against each
// other. Without a "session" key the nested record is read from an empty map and keeps its initial
// values, such as session number 1.
AttemptBreakdown AttemptBreakdown::from_json(const QVariantMap &data) {
    AttemptBreakdown b;
    b.session = StudySessionRecord::from_json(data.value(QStringLiteral("session")).toMap());
    b.total_clicks = data.value(QStringLiteral("total_clicks")).toInt();
    b.correct_clicks = data.value(QStringLiteral("correct_clicks")).toInt();
    b.wrong_clicks = data.value(QStringLiteral("wrong_clicks")).toInt();
    b.correct_by_attempt = attempt_pairs(data.value(QStringLiteral("correct_by_attempt")));
    b.wrong_by_attempt = attempt_pairs(data.value(QStringLiteral("wrong_by_attempt")));
    b.moves_attempted = data.value(QStringLiteral("moves_attempted")).toInt();
    b.moves_guessed = data.value(QStringLiteral("moves_guessed")).toInt();
    b.wrong_moves = data.value(QStringLiteral("wrong_moves")).toInt();
    b.move_accuracy = data.value(QStringLiteral("move_accuracy")).toDouble();
    return b;
}

// The nested "session" map uses column names such as Session_ID, while the outer keys are lower
// case. Its reader must therefore be StudySessionRecord::from_json.
QVariantMap AttemptBreakdown::to_json() const {
    return {{QStringLiteral("session"), session.to_map()},
            {QStringLiteral("total_clicks"), total_clicks},
            {QStringLiteral("correct_clicks"), correct_clicks},
            {QStringLiteral("wrong_clicks"), wrong_clicks},
            {QStringLiteral("correct_by_attempt"), attempt_list(correct_by_attempt)},
            {QStringLiteral("wrong_by_attempt"), attempt_list(wrong_by_attempt)},
            {QStringLiteral("moves_attempted"), moves_attempted},
            {QStringLiteral("moves_guessed"), moves_guessed},
            {QStringLiteral("wrong_moves"), wrong_moves},
            {QStringLiteral("move_accuracy"), move_accuracy}};
}

// A record passed through to_map and from_json compares equal to the original: null texts and an
// empty Current_Game_ID travel as null variants, and is_completed as 1 or 0.
SrSessionRecord SrSessionRecord::from_row(const book::Row &row) { return read_row(sr_session_columns(), row); }
SrSessionRecord SrSessionRecord::from_json(const QVariantMap &data) { return read_map(sr_session_columns(), data); }
QVariantMap SrSessionRecord::to_map() const { return write_map(sr_session_columns(), *this); }

// Reads the full rows of sr_get_session_slots as well as the shorter ones of sr_get_session_games,
// since the row's own column names decide what is filled.
SrSlotRecord SrSlotRecord::from_row(const book::Row &row) { return read_row(sr_slot_columns(), row); }
SrSlotRecord SrSlotRecord::from_json(const QVariantMap &data) { return read_map(sr_slot_columns(), data); }
QVariantMap SrSlotRecord::to_map() const { return write_map(sr_slot_columns(), *this); }

} // namespace eklo::study
