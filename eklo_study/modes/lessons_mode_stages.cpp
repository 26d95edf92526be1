// LessonsMode: the stage plan of a lesson, the playback, practice and guess stages, the
// repetitions with their symmetric images, and the finish with its statistics row.
#include "eklo_study/modes/lessons_mode.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/modes/lesson_transform.h"

#include <QTextEdit>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.lessons_mode"));
    return log;
}

QList<LessonMove> moves_of(const LessonVariation &v) {
    QList<LessonMove> out;
    for (const auto &m : v.moves) out.append(m);
    return out;
}

bool is_random(const QString &stage) {
    return stage == STAGE_RANDOM_BLACK || stage == STAGE_RANDOM_WHITE || stage == STAGE_RANDOM_BOTH;
}

QString side_of(const QString &stage) {
    if (stage == STAGE_PLAY_BLACK || stage == STAGE_RANDOM_BLACK) return QStringLiteral("B");
    if (stage == STAGE_PLAY_WHITE || stage == STAGE_RANDOM_WHITE) return QStringLiteral("W");
    return QStringLiteral("both");
}

QString stage_text(const QString &side) {
    if (side == QLatin1String("B")) return QStringLiteral("Грайте за чорних");
    if (side == QLatin1String("W")) return QStringLiteral("Грайте за білих");
    return QStringLiteral("Грайте за обох");
}

} // namespace

// Called first by the methods that start a stage, so a pending step of the old stage cannot act on
// the new one. The owner object stays; its pending calls go.
void LessonsMode::reset_stage_timers() { toolkit::scheduler().cancel_all(stage_timers_); }

void LessonsMode::after_in_stage(int ms, std::function<void()> fn) {
    toolkit::scheduler().after(stage_timers_, ms, std::move(fn));
}

// Points into current_lesson, so the result is valid until that is assigned again. The stage
// decides the index: random stages use the drawn one. Null comes back without a lesson or for an
// index out of range.
const LessonVariation *LessonsMode::variation() const {
    if (!current_lesson) return nullptr;
    const int index = current_stage && is_random(*current_stage) ? random_variation_index_ : current_variation_index;
    if (index < 0 || index >= current_lesson->variations.size()) return nullptr;
    return &current_lesson->variations[index];
}

int LessonsMode::variation_number() const {
    return (current_stage && is_random(*current_stage) ? random_variation_index_ : current_variation_index) + 1;
}

QString LessonsMode::variation_header() const { return QStringLiteral("Варіант %1").arg(variation_number()); }

// An unknown colour letter throws before the board changes. play_back and place_expected record
// the move whatever set_stone returns, so the position in the sequence advances even when no stone
// was put down.
bool LessonsMode::_place_stone(const LessonMove &move) {
    const auto &[colour, x, y] = move;
    QString stone;
    if (colour == QLatin1String("B")) stone = shared::BLACK_STONE;
    else if (colour == QLatin1String("W")) stone = shared::WHITE_STONE;
    else throw core::ValueError(QStringLiteral("Invalid color: %1").arg(colour));
    return board.set_stone(x, y, stone);
}

// Reads the lesson again by its id. A missing database, a failed read and an empty result end in
// the same dialog, and a lesson already running goes on untouched.
void LessonsMode::_start_lesson(qint64 lesson_id) {
    std::optional<Lesson> lesson;
    try {
        if (lessons_db) lesson = lessons_db->get_lesson(lesson_id);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to load lesson %1: %2").arg(lesson_id).arg(QString::fromUtf8(e.what())));
    }
    if (!lesson) {
        toolkit::dialogs().show_error(this, QStringLiteral("Помилка"), QStringLiteral("Не вдалося завантажити урок"));
        return;
    }
    begin_lesson(*lesson);
}

void LessonsMode::_restart_lesson() {
    if (!current_lesson) return;
    // A copy, because begin_lesson assigns to current_lesson and would otherwise read from the
    // object it is writing to.
    const Lesson lesson = *current_lesson;
    begin_lesson(lesson);
}

// The check for an empty lesson stands before any change, so a lesson already running is kept; the
// stages rely on at least one variation, for instance for the range of the random draw. Clearing
// lesson_finished makes the stage buttons work again after a finished run.
void LessonsMode::begin_lesson(const Lesson &lesson) {
    if (lesson.variations.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Увага"), QStringLiteral("Урок не містить варіантів!"));
        return;
    }
    reset_stage_timers();
    current_lesson = lesson;
    current_variation_index = 0;
    errors_count = 0;
    L1_current = L1;
    variation_times.clear();
    variation_errors.clear();
    lesson_finished = false;
    _start_timer();
    _start_variation();
}

// Starts the variation at current_variation_index or, past the last one, leads to the end of the
// lesson: with 3 variations index 3 opens the random stages, with 1 the lesson finishes. Going
// back from practice also comes here, so the time and errors of the variation start anew, while
// errors_count keeps the lesson total.
void LessonsMode::_start_variation() {
    reset_stage_timers();
    guess_mode_active = false;
    const int count = current_lesson->variations.size();
    if (current_variation_index >= count) {
        if (count > 1) _start_guess_stage(STAGE_RANDOM_BLACK);
        else _finish_lesson();
        return;
    }
    variation_start_time = now();
    variation_errors_count = 0;
    L1_counter = 0;
    // Penalties are cleared here and not at each guess stage: with L1 = 3, two errors as Black
    // raise L1_current to 5, and the White stage of the same variation also asks for 5.
    L1_current = L1;
    // Set before variation_header and play_back, which choose the variation by the stage; after a
    // restart from a random stage they would otherwise use the drawn one.
    current_stage = STAGE_SHOW_VARIATION;
    _show_message(variation_header());
    board.clear_board();
    current_moves.clear();
    _draw_board();
    play_back(0);
}

// Places one move and schedules the next, so the window stays responsive. Three moves appear at 0,
// 500 and 1000 ms; the last one calls on at once with index 3, and the closing text follows at
// 1500 ms.
void LessonsMode::play_back(int index) {
    const LessonVariation *v = variation();
    if (!v) return;
    if (index >= v->moves.size()) {
        after_in_stage(500, [this] {
            _show_message(variation_header() +
                          QStringLiteral("\n\nВаріант показано.\nНатисніть '⏭ Наступний крок' для продовження."));
        });
        return;
    }
    const LessonMove move = v->moves[index];
    _place_stone(move);
    current_moves.append(move);
    _draw_board();
    if (index + 1 < v->moves.size()) after_in_stage(500, [this, index] { play_back(index + 1); });
    else play_back(index + 1);
}

void LessonsMode::_start_practice_stage() {
    reset_stage_timers();
    guess_mode_active = false;
    current_stage = STAGE_PRACTICE_MOVES;
    board.clear_board();
    current_move = 0;
    practice_base_ = 0;
    current_moves.clear();
    _draw_board();
    _show_message(variation_header() +
                  QStringLiteral("\n\nПройдіть декілька разів по ходах варіанту самостійно.\n\nКлікайте на дошці для "
                                 "розміщення каменів.\n\nПісля завершення натисніть '⏭ Наступний крок'."));
}

// Replays the first practice_base_ moves of the variation and then the clicks: base 4 and two
// clicks give six placements. Starting from an empty board means that going back needs no undo.
void LessonsMode::rebuild_practice_board() {
    board.clear_board();
    const LessonVariation *v = variation();
    if (v)
        for (int i = 0; i < practice_base_ && i < v->moves.size(); ++i) _place_stone(v->moves[i]);
    for (const auto &move : current_moves) _place_stone(move);
}

// Practice is free: a click on an empty point is taken without comparing it with the variation. An
// even pointer means Black, so after three moves White is next.
void LessonsMode::_handle_practice_click(int x, int y) {
    // The clicked stones stay on the board above the navigation position, and the pointer
    // follows them, so the turn is the pointer's.
    const QString colour = current_move % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
    current_moves.append({colour, x, y});
    ++current_move;
    _draw_board();
}

namespace {
bool practising(const LessonsMode &mode) {
    return mode.current_lesson && !mode.lesson_finished && mode.current_stage == STAGE_PRACTICE_MOVES;
}
} // namespace

void LessonsMode::_nav_start() {
    if (!practising(*this)) return;
    current_move = practice_base_ = 0;
    current_moves.clear();
    _draw_board();
    _show_message(QStringLiteral("Повернулися на початок варіанту"));
}

// The clicks are dropped and the pointer becomes the new base. It may have run past the variation,
// hence the clamp: with 5 moves and the pointer at 8, one step back gives 7 and then 5. With base
// 2 and one click, the pointer goes from 3 to 2.
void LessonsMode::_nav_prev() {
    if (!practising(*this)) return;
    const int total = variation()->moves.size();
    if (current_move > 0) --current_move;
    current_move = std::min(current_move, total);
    practice_base_ = current_move;
    current_moves.clear();
    _draw_board();
    _show_message(QStringLiteral("Хід %1 з %2").arg(current_move).arg(total));
}

void LessonsMode::_nav_next() {
    if (!practising(*this)) return;
    const int total = variation()->moves.size();
    if (current_move < total) ++current_move;
    current_move = std::min(current_move, total);
    practice_base_ = current_move;
    current_moves.clear();
    _draw_board();
    _show_message(QStringLiteral("Хід %1 з %2").arg(current_move).arg(total));
}

void LessonsMode::_nav_end() {
    if (!practising(*this)) return;
    current_move = practice_base_ = variation()->moves.size();
    current_moves.clear();
    _draw_board();
    _show_message(QStringLiteral("Перейшли в кінець варіанту"));
}

// The order matters: variation() reads the stage and the drawn index, so both are set before the
// moves are copied. The draw happens once per stage, so its repetitions share one variation while
// corner and symmetry are drawn anew.
void LessonsMode::_start_guess_stage(const QString &stage) {
    reset_stage_timers();
    current_stage = stage;
    L1_counter = 0;
    guess_color_to_play = side_of(stage);
    if (is_random(stage)) {
        std::uniform_int_distribution<int> pick(0, static_cast<int>(current_lesson->variations.size()) - 1);
        random_variation_index_ = pick(random_engine);
    }
    target_variation = moves_of(*variation());
    _start_repetition();
}

QList<LessonMove> LessonsMode::expected_moves() const {
    return transform_variation(target_variation, guess_symmetry, guess_corner);
}

void LessonsMode::_start_repetition() {
    std::uniform_int_distribution<int> corners(0, 3);
    std::uniform_int_distribution<int> symmetries(0, 7);
    guess_corner = corners(random_engine);
    guess_symmetry = symmetries(random_engine);
    auto_move_counter = 0;
    board.clear_board();
    current_moves.clear();
    _draw_board();
    guess_mode_active = true;
    // True means the repetition is already complete and its success text is showing, which the
    // attempt text must not replace.
    if (_auto_play_opponent()) return;
    show_repetition_message();
}

void LessonsMode::show_repetition_message() {
    _show_message(variation_header() + QStringLiteral("\n\n%1\nСпроба %2 з %3\nПомилок у варіанті: %4")
                                           .arg(stage_text(guess_color_to_play))
                                           .arg(L1_counter + 1)
                                           .arg(L1_current)
                                           .arg(variation_errors_count));
}

void LessonsMode::place_expected(const LessonMove &move) {
    _place_stone(move);
    current_moves.append(move);
}

// The size of current_moves is the index of the next move. The loop stops at the first move of the
// student, so several opponent moves in a row are placed together. For White with B W B it places
// the first B, and after the student's W the last B, which completes the repetition. An empty
// variation completes at once.
bool LessonsMode::_auto_play_opponent() {
    if (!guess_mode_active) return false;
    const auto expected = expected_moves();
    while (current_moves.size() < expected.size()) {
        const LessonMove &next = expected[current_moves.size()];
        const QString &colour = std::get<0>(next);
        const bool opponent = (guess_color_to_play == QLatin1String("B") && colour == QLatin1String("W")) ||
                              (guess_color_to_play == QLatin1String("W") && colour == QLatin1String("B"));
        if (!opponent) break;
        place_expected(next);
    }
    _draw_board();
    if (current_moves.size() >= expected.size()) {
        _complete_repetition();
        return true;
    }
    return false;
}

void LessonsMode::_handle_guess_click(int x, int y) {
    if (!guess_mode_active) return;
    const auto expected = expected_moves();
    if (current_stage == STAGE_RANDOM_BOTH) {
        ++auto_move_counter;
        // In random_both every third click of a repetition is a cue: the expected move is placed
        // wherever the click fell, and it costs no error. Wrong guesses count towards the three as
        // well, since the counter rises before the click is judged.
        if (auto_move_counter % 3 == 0) {
            if (current_moves.size() >= expected.size()) return;
            place_expected(expected[current_moves.size()]);
            _draw_board();
            if (current_moves.size() >= expected.size()) _complete_repetition();
            else _auto_play_opponent();
            return;
        }
    }
    if (_auto_play_opponent()) return;
    const int index = static_cast<int>(current_moves.size());
    if (index >= expected.size()) return;
    const auto &[colour, ex, ey] = expected[index];
    if (guess_color_to_play != QLatin1String("both") && colour != guess_color_to_play) return;
    const auto finish_move = [this, &expected] {
        _draw_board();
        if (current_moves.size() >= expected.size()) _complete_repetition();
        else _auto_play_opponent();
    };
    if (x == ex && y == ey) {
        place_expected(expected[index]);
        finish_move();
        return;
    }
    // accepted_images applies the symmetry and corner itself, so it gets the untransformed move;
    // the expected one would be turned twice.
    const auto &[ocolour, ox, oy] = target_variation[index];
    if (accepted_images(ox, oy, index == 0, guess_symmetry, guess_corner).contains(QPoint(x, y))) {
        // The stone goes to the expected point, not the clicked one, so the sequence stays in one
        // orientation: with (16, 4) expected first, a click on the corner image (4, 16) counts and
        // the stone appears at (16, 4). The text comes before finish_move, whose success text
        // replaces it when the repetition is complete.
        place_expected(expected[index]);
        _show_message(QStringLiteral("✓ Правильно! %1\n\nСпроба %2 з %3\nПомилок: %4")
                          .arg(index == 0 ? QStringLiteral("(Інший кут)") : QStringLiteral("(Симетрія)"))
                          .arg(L1_counter + 1)
                          .arg(L1_current)
                          .arg(errors_count));
        finish_move();
        return;
    }
    // No stone is placed, so the same move is asked again. One error raises the lesson total, the
    // variation total and the required repetitions together.
    ++errors_count;
    ++variation_errors_count;
    ++L1_current;
    draw_cross(x, y);
    _show_message(QStringLiteral("❌ Помилка!\n\nСпроба %1 з %2\nПомилок у варіанті: %3\n\nДодано 1 штрафне повторення!")
                      .arg(L1_counter + 1)
                      .arg(L1_current)
                      .arg(variation_errors_count));
}

void LessonsMode::draw_cross(int x, int y) {
    const double cx = 30 + (x - 1) * 26.0, cy = 30 + (y - 1) * 26.0;
    toolkit::ItemStyle style;
    style.fill = QColor(Qt::red);
    style.width = 3;
    style.tags = {QStringLiteral("cross")};
    const int a = board_canvas->create_line({QPointF(cx - 8, cy - 8), QPointF(cx + 8, cy + 8)}, style);
    const int b = board_canvas->create_line({QPointF(cx - 8, cy + 8), QPointF(cx + 8, cy - 8)}, style);
    board_canvas->viewport()->update();
    // Deletes by the two item ids; the shared tag would also take a cross drawn later.
    after_in_stage(1500, [this, a, b] {
        board_canvas->delete_items(QString::number(a));
        board_canvas->delete_items(QString::number(b));
        board_canvas->viewport()->update();
    });
}

// With guess_mode_active off, clicks in the pause are ignored. With L1_current at 4, the first
// three completions start a new repetition after 2.5 s; the fourth shows the summary after 2 s and
// moves on after 3.5 s. Pressing the next-step button earlier cancels these steps.
void LessonsMode::_complete_repetition() {
    ++L1_counter;
    guess_mode_active = false;
    _show_message(QStringLiteral("✅ Успіх!\n\nСпроба %1 з %2 завершена\nПомилок у варіанті: %3")
                      .arg(L1_counter)
                      .arg(L1_current)
                      .arg(variation_errors_count));
    if (L1_counter >= L1_current) {
        after_in_stage(2000, [this] {
            _show_message(QStringLiteral("✅ Етап завершено!\n\nВиконано %1 повторень\nПомилок у варіанті: %2")
                              .arg(L1_current)
                              .arg(variation_errors_count));
        });
        after_in_stage(3500, [this] { _next_stage(); });
    } else {
        after_in_stage(2500, [this] { _start_repetition(); });
    }
}

void LessonsMode::record_variation_result() {
    variation_times.append(static_cast<int>(variation_start_time.secsTo(now())));
    variation_errors.append(variation_errors_count);
}

void LessonsMode::_next_stage() {
    if (!current_lesson || lesson_finished || !current_stage) return;
    const QString stage = *current_stage;
    if (stage == STAGE_SHOW_VARIATION) _start_practice_stage();
    else if (stage == STAGE_PRACTICE_MOVES) _start_guess_stage(STAGE_PLAY_BLACK);
    else if (stage == STAGE_PLAY_BLACK) _start_guess_stage(STAGE_PLAY_WHITE);
    else if (stage == STAGE_PLAY_WHITE) _start_guess_stage(STAGE_PLAY_BOTH);
    else if (stage == STAGE_PLAY_BOTH) {
        // Recorded before _start_variation, which resets the start time and the error count.
        record_variation_result();
        ++current_variation_index;
        _start_variation();
    } else if (stage == STAGE_RANDOM_BLACK) _start_guess_stage(STAGE_RANDOM_WHITE);
    else if (stage == STAGE_RANDOM_WHITE) _start_guess_stage(STAGE_RANDOM_BOTH);
    else if (stage == STAGE_RANDOM_BOTH) _finish_lesson();
}

void LessonsMode::_prev_stage() {
    if (!current_lesson || lesson_finished || !current_stage) return;
    const QString stage = *current_stage;
    if (stage == STAGE_PRACTICE_MOVES) _start_variation();
    else if (stage == STAGE_PLAY_BLACK) _start_practice_stage();
    else if (stage == STAGE_PLAY_WHITE) _start_guess_stage(STAGE_PLAY_BLACK);
    else if (stage == STAGE_PLAY_BOTH) _start_guess_stage(STAGE_PLAY_WHITE);
}

void LessonsMode::_finish_lesson() {
    reset_stage_timers();
    guess_mode_active = false;
    _stop_timer();
    // Both callers come here with the index equal to the count and the results recorded, so the
    // check keeps a variation from being entered twice.
    if (current_variation_index < current_lesson->variations.size()) record_variation_result();
    lesson_finished = true;
    const qint64 total = lesson_start_time.secsTo(now());
    QString text = QStringLiteral("✅ Урок закінчено!\n\n⏱ Загальний час: %1\n❌ Всього помилок: %2\n\nСтатистика по "
                                  "варіантах:\n")
                       .arg(lesson_clock_text(total))
                       .arg(errors_count);
    for (int i = 0; i < variation_times.size(); ++i)
        text += QStringLiteral("  %1. %2 - %3 помилок\n")
                    .arg(i + 1)
                    .arg(lesson_clock_text(variation_times[i]))
                    .arg(variation_errors[i]);
    text += QStringLiteral("\n🎉 Вітаємо!");
    _show_message(text);
    try {
        // Comes after the text is shown, so a failed write costs a log line and the student still
        // sees the result. The product takes L1 once per recorded variation, such as 3 * 4 = 12,
        // without penalties.
        if (lessons_db)
            lessons_db->save_lesson_statistics(current_lesson->id, QStringLiteral("Student"), errors_count,
                                               L1 * static_cast<int>(variation_times.size()), static_cast<int>(total),
                                               static_cast<int>(variation_times.size()));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to save lesson statistics: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace eklo::study
