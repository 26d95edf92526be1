/*
 * Plans which game is studied at which repetition in each session, and carries one such series
 * through the study database. The schedule computes slots purely from a session number and an
 * ordered list of games, so the position of a game in game_order decides when it appears. The
 * manager resumes the active session or starts the next one, then moves through its slots while
 * mirroring slot, move, order and hint plan to the session's row. With no active session stored,
 * initialize_schedule() must come before get_or_resume_session(), since starting a session needs a
 * schedule.
 */
#include "eklo_study/core/spaced_repetition.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.spaced_repetition"));
    return log;
}

// Entry r belongs to repetition r + 1. The SRHintConfig constructor tests r against the literal 5,
// so the length of this table and that test have to change together.
const RepetitionHint DEFAULT_HINTS[] = {{5, true}, {7, true}, {8, true}, {10, false}, {0, true}};

int sequential_start(StudyDatabase &db, qsizetype available) {
    bool ok = false;
    const int start = db.get_setting(QStringLiteral("sr_sequential_start"), QStringLiteral("0")).trimmed().toInt(&ok);
    // Text that is not a number counts as 0. The clamp keeps the value usable as an offset into
    // the list; a start equal to available leaves no games after it.
    return ok ? static_cast<int>(std::clamp<qsizetype>(start, 0, available)) : 0;
}

} // namespace

QString StudySlot::to_string() const { return QStringLiteral("Game#%1 (rep %2)").arg(game_id).arg(repetition_number); }

QString StudySession::to_string() const {
    return QStringLiteral("Session %1: %2 games").arg(session_number).arg(study_slots.size());
}

SpacedRepetitionSchedule::SpacedRepetitionSchedule(int games_per_session_, int repetitions_per_game_)
    : games_per_session(games_per_session_), repetitions_per_game(repetitions_per_game_) {}

StudySession SpacedRepetitionSchedule::generate_session(int session_number,
                                                        const QList<qint64> &available_games) const {
    StudySession session{session_number, {}};
    // One game enters the series per session, so session s can hold the games that entered in s -
    // M + 1 .. s, the oldest first. In a 5×5 schedule with order [12, 7, 3], session 3 holds game
    // 12 at repetition 3, game 7 at 2 and game 3 at 1.
    for (int entered = std::max(1, session_number - games_per_session + 1); entered <= session_number; ++entered) {
        const int repetition = session_number - entered + 1;
        // With more games per session than repetitions, the oldest entries are already finished:
        // at M = 5 and N = 3, session 5 drops the games that entered in sessions 1 and 2.
        if (repetition > repetitions_per_game) continue;
        // Past the end of the list no new game enters, so sessions shrink and finally become
        // empty. With 5 games in a 5×5 schedule, session 7 keeps only games 3, 4 and 5 of the
        // order.
        if (entered - 1 >= available_games.size()) continue;
        session.study_slots.append(
            StudySlot{available_games[entered - 1], repetition, static_cast<int>(session.study_slots.size())});
    }
    return session;
}

QList<StudySession> SpacedRepetitionSchedule::generate_preview(int num_sessions,
                                                               const QList<qint64> &available_games) const {
    QList<StudySession> sessions;
    for (int s = 1; s <= num_sessions; ++s) sessions.append(generate_session(s, available_games));
    return sessions;
}

int SpacedRepetitionSchedule::repetitions_studied() const {
    return std::max(0, std::min(games_per_session, repetitions_per_game));
}

int SpacedRepetitionSchedule::calculate_total_sessions_needed(int total_games) const {
    if (total_games <= 0) return 0;
    // The last game enters in session total_games and needs repetitions_studied() - 1 further
    // sessions: 10 games at 5×5 take 10 + 5 - 1 = 14.
    return total_games + repetitions_studied() - 1;
}

QString SpacedRepetitionSchedule::format_session_preview(const QList<StudySession> &sessions) const {
    QStringList lines{
        QStringLiteral("📅 Spaced Repetition Schedule: %1\u00d7%2").arg(games_per_session).arg(repetitions_per_game),
        QString()};
    for (const auto &session : sessions) {
        QString line = QStringLiteral("Session %1: ").arg(session.session_number);
        if (session.study_slots.isEmpty()) {
            line += QStringLiteral("⚠ No games (need more games in database)");
        } else {
            QStringList study_slots;
            for (const auto &slot : session.study_slots)
                study_slots.append(QStringLiteral("Game #%1 (#%2)").arg(slot.game_id).arg(slot.repetition_number));
            line += study_slots.join(QStringLiteral(", "));
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

SRHintConfig::SRHintConfig(int repetitions_count) {
    // Repetitions beyond the table get size 0 with numbers hidden. A count of 0 gives an empty
    // plan, which from_json() uses as its starting point.
    for (int r = 0; r < repetitions_count; ++r) hints.append(r < 5 ? DEFAULT_HINTS[r] : RepetitionHint{0, true});
}

RepetitionHint SRHintConfig::get_hint_for_repetition(int rep_num) const {
    // Repetitions count from 1 while the list counts from 0. A repetition outside the plan gets
    // the same fallback as the constructor's extra entries, so a stored plan shorter than the
    // schedule still gives an answer.
    if (rep_num < 1 || rep_num > hints.size()) return {0, true};
    return hints[rep_num - 1];
}

void SRHintConfig::update_hint(int rep_num, int region_size, bool hide_numbers) {
    // A repetition outside the plan is ignored without a report; the list never grows here.
    if (rep_num < 1 || rep_num > hints.size()) return;
    hints[rep_num - 1] = {region_size, hide_numbers};
}

QString SRHintConfig::to_json() const {
    QStringList items;
    for (const auto &[size, hide] : hints)
        items.append(QStringLiteral("[%1, %2]").arg(size).arg(hide ? QStringLiteral("true") : QStringLiteral("false")));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

SRHintConfig SRHintConfig::from_json(const QString &json_str) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json_str.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw core::ValueError(QStringLiteral("Hint configuration is not a JSON array: %1").arg(json_str));
    SRHintConfig config(0);
    for (const auto &item : document.array()) {
        const QJsonArray pair = item.toArray();
        // The second value may be a boolean or a number, so [5, 1] reads like [5, true] and [5, 0]
        // like [5, false]. One bad entry rejects the whole text, and the caller keeps its previous
        // plan because the result is built in a local object.
        if (!item.isArray() || pair.size() != 2 || !pair[0].isDouble() || !(pair[1].isBool() || pair[1].isDouble()))
            throw core::ValueError(QStringLiteral("Hint configuration entry is not a pair: %1").arg(json_str));
        config.hints.append({pair[0].toInt(), pair[1].isBool() ? pair[1].toBool() : pair[1].toDouble() != 0.0});
    }
    return config;
}

QString game_order_to_json(const QList<qint64> &order) {
    QStringList items;
    items.reserve(order.size());
    for (const qint64 id : order) items.append(QString::number(id));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QList<qint64> game_order_from_json(const QString &json_str) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json_str.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw core::ValueError(QStringLiteral("Game order is not a JSON array"));
    QList<qint64> order;
    for (const auto &item : document.array()) {
        // A single entry of another type discards the whole order, since dropping just that entry
        // would move every later game to an earlier session.
        if (!item.isDouble()) throw core::ValueError(QStringLiteral("Game order holds a value that is not a number"));
        order.append(static_cast<qint64>(item.toDouble()));
    }
    return order;
}

SpacedRepetitionManager::SpacedRepetitionManager(StudyDatabase &db)
    : study_db(db), random_engine(std::random_device{}()) {}

// Sets up the series in memory only; start_new_session() writes these values to the database. The
// hint plan returns to the defaults for the new repetition count, while game_order is left alone,
// so a changed selection mode does not reorder an existing series.
void SpacedRepetitionManager::initialize_schedule(int games_per_session, int repetitions_per_game,
                                                  const QString &selection_mode, const QString &study_mode) {
    schedule = SpacedRepetitionSchedule(games_per_session, repetitions_per_game);
    game_selection_mode = selection_mode;
    sr_study_mode = study_mode.isEmpty() ? QStringLiteral("full_study") : study_mode;
    hint_config = SRHintConfig(repetitions_per_game);
}

void SpacedRepetitionManager::_prepare_game_order(const QList<qint64> &available) {
    if (!game_order.isEmpty()) {
        // Every mode keeps its order once it has one (a sequential order recomputed from the
        // list would shift every game by one after an import): new games are appended.
        QSet<qint64> present(game_order.cbegin(), game_order.cend());
        // Order [12, 7] with games [3, 7, 12] at hand becomes [12, 7, 3]. Games no longer at hand
        // keep their place, as removing one would shift those behind it. Recording each appended
        // id in the set stops a repeated id from being added twice.
        for (const qint64 game : available) {
            if (!present.contains(game)) {
                game_order.append(game);
                present.insert(game);
            }
        }
        return;
    }
    if (game_selection_mode == QLatin1String("random")) {
        game_order = available;
        // A Fisher-Yates shuffle: each position from the end swaps with one at or before it.
        // Including i itself lets a game stay where it is, which an even choice among all orders
        // requires.
        for (qsizetype i = game_order.size() - 1; i > 0; --i) {
            std::uniform_int_distribution<qsizetype> pick(0, i);
            std::swap(game_order[i], game_order[pick(random_engine)]);
        }
    } else if (game_selection_mode == QLatin1String("choose")) {
        // The list as given is only a starting order; assign_current_slot_game() overwrites
        // entries as games are chosen.
        game_order = available;
    } else {
        // Any mode other than the two above is treated as sequential and skips the configured
        // number of games: a start of 3 begins with the fourth.
        game_order = available.mid(sequential_start(study_db, available.size()));
    }
}

std::optional<QList<StudySlot>> SpacedRepetitionManager::stored_slots(qint64 sr_session_id) {
    const auto rows = study_db.sr_get_session_slots(sr_session_id);
    // No rows means nothing was recorded, not an empty session to resume, so the caller generates
    // the slots instead.
    if (rows.isEmpty()) return std::nullopt;
    QList<StudySlot> study_slots;
    // get_current_slot() looks slots up by list position, so the rows have to arrive in slot_index
    // order.
    for (const auto &row : rows) study_slots.append(StudySlot{row.game_id, row.repetition_number, row.slot_index});
    return study_slots;
}

// Continues the stored active session, whose row then replaces the settings given to
// initialize_schedule(). Without one it starts the session after the last stored number, which
// throws RuntimeError if no schedule has been set.
std::optional<StudySession> SpacedRepetitionManager::get_or_resume_session(const QList<qint64> &available) {
    const auto active = study_db.sr_get_active_session();
    if (!active) {
        // A new manager starts the next session of the series with the order the series stored.
        if (game_order.isEmpty()) {
            if (const auto latest = study_db.sr_get_latest_session()) {
                try {
                    const QString &stored = latest->game_order_json;
                    if (!stored.isEmpty()) game_order = game_order_from_json(stored);
                } catch (const core::ValueError &) {
                    // An unreadable order does not stop the series: with game_order empty,
                    // start_new_session() builds a fresh one from the available games.
                    game_order.clear();
                }
            }
        }
        return start_new_session(study_db.sr_get_last_session_number() + 1, available);
    }
    const auto &row = *active;
    current_session_id = row.sr_session_id;
    current_slot_index = row.current_slot_index;
    current_move_index = row.current_move_index;
    game_selection_mode = row.game_selection_mode.isNull() ? QStringLiteral("sequential") : row.game_selection_mode;
    sr_study_mode = row.sr_study_mode.isEmpty() ? QStringLiteral("full_study") : row.sr_study_mode;
    const int repetitions = row.repetitions_per_game;
    schedule = SpacedRepetitionSchedule(row.games_per_session, repetitions);
    const QString &hints = row.hint_config_json;
    // The default plan goes in first, so it remains in force when the row has no plan or an
    // unreadable one.
    hint_config = SRHintConfig(repetitions);
    if (!hints.isEmpty()) {
        try {
            hint_config = SRHintConfig::from_json(hints);
        } catch (const core::ValueError &e) {
            logger().warning(QStringLiteral("Stored hint configuration unreadable, default kept: %1").arg(e.message()));
        }
    }
    if (!row.game_order_json.isEmpty()) {
        try {
            game_order = game_order_from_json(row.game_order_json);
        } catch (const core::ValueError &) {
            // Dropping any order this manager already held makes the next step build a new one
            // instead of extending it.
            game_order.clear();
        }
    }
    // Runs after the selection mode is restored, because an empty order is built according to it.
    // Games appended here stay in memory until start_new_session() or assign_current_slot_game()
    // next writes the order.
    _prepare_game_order(available);
    const int number = row.session_number;
    // The slots written when the session began name the games its slot progress refers to; a
    // regenerated list would follow any later change of the order.
    if (auto study_slots = stored_slots(*current_session_id))
        current_session = StudySession{number, std::move(*study_slots)};
    else current_session = schedule->generate_session(number, game_order);
    return current_session;
}

StudySession SpacedRepetitionManager::start_new_session(int session_number, const QList<qint64> &available) {
    if (!schedule) throw core::RuntimeError(QStringLiteral("Schedule not initialized"));
    // The order must be complete before the slots are generated, since each slot takes its game
    // from a position in it.
    _prepare_game_order(available);
    current_session = schedule->generate_session(session_number, game_order);
    current_slot_index = 0;
    current_move_index = 0;
    // The session row comes first because the slot rows need its id. The order is stored with it
    // so that a later manager can carry on the same series.
    current_session_id = study_db.sr_create_session(
        session_number, schedule->games_per_session, schedule->repetitions_per_game, game_selection_mode, sr_study_mode,
        hint_config ? std::optional<QString>(hint_config->to_json()) : std::nullopt, game_order_to_json(game_order));
    QList<std::tuple<int, qint64, int>> study_slots;
    for (const auto &slot : current_session->study_slots)
        study_slots.append({slot.slot_index, slot.game_id, slot.repetition_number});
    study_db.sr_create_slots(*current_session_id, study_slots);
    return *current_session;
}

// Returns a copy, so changing it does not change the session. Nothing comes back both without a
// session and once the index has passed the last slot.
std::optional<StudySlot> SpacedRepetitionManager::get_current_slot() const {
    if (!current_session || current_slot_index < 0 || current_slot_index >= current_session->study_slots.size())
        return std::nullopt;
    return current_session->study_slots[current_slot_index];
}

void SpacedRepetitionManager::complete_current_game(int moves_attempted, int moves_correct, int total_attempts) {
    // Stored before the index moves on, as the index still names the finished slot here.
    if (current_session_id)
        study_db.sr_complete_slot(*current_session_id, current_slot_index, moves_attempted, moves_correct,
                                  total_attempts);
    ++current_slot_index;
    current_move_index = 0;
    // After the last slot no progress is written, and the session row stays open until
    // complete_session() is called. With 3 slots, finishing index 2 gives index 3, which counts as
    // completed.
    if (current_session_id && !is_session_completed()) {
        const auto slot = get_current_slot();
        study_db.sr_update_session_progress(*current_session_id, current_slot_index,
                                            slot ? std::optional<qint64>(slot->game_id) : std::nullopt, 0);
    }
}

void SpacedRepetitionManager::assign_current_slot_game(qint64 game_id) {
    if (!current_session || !get_current_slot()) return;
    // A reference into the session, not the copy from get_current_slot(), so the new game is seen
    // by later lookups.
    StudySlot &slot = current_session->study_slots[current_slot_index];
    slot.game_id = game_id;
    // Reverses the rule of generate_session(): repetition 3 in session 7 belongs to the game that
    // entered in session 5, at index 4. Writing the choice there makes later sessions repeat the
    // same game.
    const int index = std::max(0, current_session->session_number - slot.repetition_number);
    while (game_order.size() < index + 1) game_order.append(game_id);
    game_order[index] = game_id;
    if (current_session_id) {
        study_db.sr_update_slot_game(*current_session_id, current_slot_index, game_id, game_order_to_json(game_order));
        // The progress row names a game too, so it is updated along with the slot; the move index
        // is kept.
        study_db.sr_update_session_progress(*current_session_id, current_slot_index, game_id, current_move_index);
    }
}

void SpacedRepetitionManager::complete_session() {
    // Only the database row is closed; the session, its id and the slot index stay in memory.
    if (current_session_id) study_db.sr_complete_session(*current_session_id);
}

bool SpacedRepetitionManager::is_session_completed() const {
    // Having no session counts as completed, and so does a session without slots, since 0 >= 0
    // holds at once.
    return !current_session || current_slot_index >= current_session->study_slots.size();
}

void SpacedRepetitionManager::save_progress(int move_index) {
    // The move is remembered in memory even when there is no stored session or current slot to
    // save it to.
    current_move_index = move_index;
    const auto slot = get_current_slot();
    if (current_session_id && slot)
        study_db.sr_update_session_progress(*current_session_id, current_slot_index, slot->game_id, move_index);
}

QString SpacedRepetitionManager::get_progress_summary() const {
    if (!current_session) return QStringLiteral("No active session");
    const auto slot = get_current_slot();
    if (!slot) return QStringLiteral("Session completed!");
    return QStringLiteral("Session %1 | Game %2/%3 | #%4 (Repetition %5)")
        .arg(current_session->session_number)
        .arg(current_slot_index + 1)
        .arg(current_session->study_slots.size())
        .arg(slot->game_id)
        .arg(slot->repetition_number);
}

QString SpacedRepetitionManager::get_detailed_progress() const {
    if (!current_session) return QStringLiteral("No active session");
    const auto slot = get_current_slot();
    if (!slot) return QStringLiteral("Session completed!");
    QSet<qint64> unique;
    QSet<qint64> done;
    // The sets count games rather than slots, because the same game can be assigned to several
    // slots. A game counts as done once any slot before the current one held it, even if it comes
    // up again later.
    for (const auto &s : current_session->study_slots) {
        unique.insert(s.game_id);
        if (s.slot_index < current_slot_index) done.insert(s.game_id);
    }
    return QStringLiteral("Session %1 | Slot %2/%3 | Unique games: %4/%5 | Current: Game #%6 (Rep %7)")
        .arg(current_session->session_number)
        .arg(current_slot_index + 1)
        .arg(current_session->study_slots.size())
        .arg(done.size())
        .arg(unique.size())
        .arg(slot->game_id)
        .arg(slot->repetition_number);
}

RepetitionHint SpacedRepetitionManager::get_hint_for_current_game() const {
    const auto slot = get_current_slot();
    if (!hint_config || !slot) return {0, true};
    return hint_config->get_hint_for_repetition(slot->repetition_number);
}

void SpacedRepetitionManager::update_hint_config(const SRHintConfig &new_plan) {
    // Takes effect at once for the current game, and sessions started later store this plan too.
    // Without a stored session it changes memory only.
    hint_config = new_plan;
    if (current_session_id) study_db.sr_update_hint_config(*current_session_id, new_plan.to_json());
}

StudyDatabase::SrOverallStats SpacedRepetitionManager::get_overall_stats(const QList<qint64> &available_games) {
    return study_db.sr_get_overall_stats(available_games);
}

void SpacedRepetitionManager::reset_all_progress() {
    study_db.sr_reset_all_progress();
    // Forgetting the id keeps later calls from writing to a session of the old series. The
    // schedule, the hint plan and game_order stay, so a session started next with this manager
    // follows the same order.
    current_session.reset();
    current_session_id.reset();
    current_slot_index = 0;
    current_move_index = 0;
}

} // namespace eklo::study
