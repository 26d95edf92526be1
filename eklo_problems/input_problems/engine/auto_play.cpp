/*
 * Lets the engine play several variants from the problem's start and adds them to the editor's
 * tree. start_auto_play checks that the engine is free, records the start position and hands the
 * playing to the assist's worker. The worker fills a shared plan using its own host and never
 * touches the editor. The finish step then compares the start with the recorded one and inserts
 * the plan, or drops it if the problem has changed. A shared running flag stops the worker between
 * moves and tells others whether a run is active.
 */
#include "eklo_problems/input_problems/engine/auto_play.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/engine/worker_host.h"
#include "eklo_shared/go/position.h"

#include <exception>

namespace eklo::problems::input {

namespace {

// The point is kept as the engine gave it: on a region board it counts from the region's corner,
// and the play loop converts it later.
struct FirstMove {
    go::Point point;
    double winrate = 0.5;
};

// Only stones are carried over, so a ko from earlier play is unknown to the new position.
go::Position position_of(const BoardStones &board) {
    go::Position position(go::BoardSize(board.width, board.height));
    for (int y = 1; y <= board.height; ++y)
        for (int x = 1; x <= board.width; ++x)
            if (board.at(x, y) != go::Color::Empty) position.set({x, y}, board.at(x, y));
    return position;
}

BoardStones stones_of(const go::Position &position) {
    BoardStones board(position.size().width(), position.size().height());
    for (int y = 1; y <= board.height; ++y)
        for (int x = 1; x <= board.width; ++x) board.set(x, y, position.color_at({x, y}));
    return board;
}

// Picks the opening moves of the variants from one analysis. Failure is not passed on: the result
// is then empty, and the caller lets genmove choose the first moves instead.
std::vector<FirstMove> first_moves_of(EngineAssist &assist, WorkerHost &host, const AutoPlayRequest &request,
                                      const QString &first_color) {
    const auto log = [&](EngineLogLevel level, const QString &text) { host.log(level, text); };
    std::vector<FirstMove> first_moves;
    try {
        const EngineRegion region = assist.sync_region_from_view();
        // More candidates are requested than variants, 13 for 5 variants, which leaves room for
        // those the filter below drops.
        const std::vector<katago::CandidateTriple> triples = assist.katago_engine()->analyze(first_color,
                                                                                             request.number + 8, 200);
        // On the region board the candidates are engine points, all of them usable.
        const bool engine_points = assist.uses_region_board();
        const BoardStones board = host.board_stones();
        const std::function<bool(int, int)> allowed = host.allowed_move_predicate();
        for (const katago::CandidateTriple &t : triples) {
            // On the full board a candidate must be an empty point. The host's predicate then
            // decides whether it is allowed; the region is consulted only when there is no
            // predicate.
            if (!engine_points) {
                if (board.at(t.move.x, t.move.y) != go::Color::Empty) continue;
                if (allowed ? !allowed(t.move.x, t.move.y) : !region.contains(t.move.x, t.move.y)) continue;
            }
            first_moves.push_back({t.move, t.winrate});
        }
        log(EngineLogLevel::Info, "[AUTOPLAY] Got " + QString::number(first_moves.size()) + " candidates from analyze");
        // This inner try keeps a failure in the debug display from reaching the outer handler,
        // which would throw away the good candidates.
        try {
            std::vector<katago::CandidateRecord> payload;
            for (const FirstMove &m : first_moves) {
                if (static_cast<int>(payload.size()) >= request.number + 8) break;
                payload.push_back({m.point, 0, m.winrate, std::nullopt, std::nullopt});
            }
            // FirstMove carries no visit count, so it is looked up again by point in the engine's
            // answer. Both sides are still in engine coordinates, which makes the comparison
            // valid.
            for (katago::CandidateRecord &record : payload)
                for (const katago::CandidateTriple &t : triples)
                    if (t.move == record.move) record.visits = t.visits;
            assist.set_debug_candidates(payload, first_color, 200, QStringLiteral("autoplay"));
        } catch (const std::exception &) {
        }
    } catch (const std::exception &error) {
        // Candidates gathered before the error are discarded too, so the variants do not rest on a
        // half-read answer.
        first_moves.clear();
        log(EngineLogLevel::Warning, "[AUTOPLAY] analyze failed, falling back to genmove: " + core::error_text(error));
    }
    if (first_moves.empty())
        log(EngineLogLevel::Info, QStringLiteral("[AUTOPLAY] No candidates from analyze, using genmove"));
    return first_moves;
}

} // namespace

// Plays on the worker's side and returns moves in full-board coordinates. `running` is read before
// each variant and each move, so a stop takes effect once the current engine call has returned,
// and moves played until then are kept.
AutoPlayPlan play_auto_play_variants(EngineAssist &assist, WorkerHost &host, const AutoPlayRequest &request,
                                     const std::atomic<bool> &running,
                                     const std::function<void(const QString &)> &progress) {
    const auto log = [&](EngineLogLevel level, const QString &text) { host.log(level, text); };
    AutoPlayPlan plan;
    try {
        assist.ensure_engine_started();
        katago::EngineInterface *engine = assist.katago_engine();
        if (!engine) {
            plan.failure = QStringLiteral("Ошибка: движок не запущен");
            return plan;
        }
        // Taken once before any move is played; each variant is reset to this copy.
        const BoardStones start = host.board_stones();
        if (!assist.sync_engine_position()) {
            plan.failure = QStringLiteral("Ошибка: не удалось синхронизировать позицию (проверьте region)");
            return plan;
        }
        const QString first_color = request.first_color == "Black" ? QStringLiteral("B") : QStringLiteral("W");
        const std::vector<FirstMove> first_moves = first_moves_of(assist, host, request, first_color);

        for (int i = 1; i <= request.number && running; ++i) {
            progress(QStringLiteral("Вариант %1/%2...").arg(i).arg(request.number));
            // The previous variant left its stones on the host's board, so both the board and the
            // rule-checking position go back to the start.
            host.set_board_stones(start);
            go::Position position = position_of(start);
            AutoPlayVariant variant{i, {}};
            QString color = first_color;
            std::optional<go::Point> first;
            // Variant i opens with candidate i. With 3 candidates and 5 variants, the last two
            // have no prepared move and ask genmove from the first move on.
            if (static_cast<int>(first_moves.size()) >= i) {
                const FirstMove &m = first_moves[static_cast<size_t>(i - 1)];
                first = m.point;
                log(EngineLogLevel::Info, QStringLiteral("[AUTOPLAY] Variant %1: using candidate %2 (winrate=%3%)")
                                              .arg(i)
                                              .arg(point_text(m.point), QString::number(m.winrate * 100, 'f', 2)));
            }
            for (int j = 1; j <= request.depth && running; ++j) {
                progress(
                    QStringLiteral("Вариант %1/%2, ход %3/%4").arg(i).arg(request.number).arg(j).arg(request.depth));
                // The engine is brought up to date before each move, since the host's board
                // changed after the last one. A failure ends this variant and not the whole run.
                if (!assist.sync_engine_position()) {
                    log(EngineLogLevel::Warning, QStringLiteral("[AUTOPLAY] Sync failed; stopping variant"));
                    break;
                }
                std::optional<go::Point> move;
                if (j == 1 && first) {
                    move = first;
                } else {
                    try {
                        move = assist.katago_engine()->genmove(color);
                    } catch (const std::exception &error) {
                        // An engine error here costs the rest of this variant; the loop goes on to
                        // the next one.
                        log(EngineLogLevel::Warning, "[AUTOPLAY] Engine error: " + core::error_text(error));
                        break;
                    }
                }
                if (!move) {
                    log(EngineLogLevel::Info,
                        QStringLiteral("[AUTOPLAY] Variant %1: engine passed/resigned at move %2").arg(i).arg(j));
                    break;
                }
                go::Point point = *move;
                // Region coordinates count from 1, hence the minus 1: with min_x 10, engine column
                // 3 is board column 12. Candidates and genmove answers both pass through here, so
                // neither may be converted earlier.
                if (assist.uses_region_board())
                    point = {assist.region().min_x + move->x - 1, assist.region().min_y + move->y - 1};
                // The bounds test must stay first, as it guards the lookup of the colour.
                if (!position.size().contains(point) || position.color_at(point) != go::Color::Empty) {
                    log(EngineLogLevel::Warning, QStringLiteral("[AUTOPLAY] Point (%1,%2) occupied, stopping variant")
                                                     .arg(point.x)
                                                     .arg(point.y));
                    break;
                }
                const go::Color stone = color == "B" ? go::Color::Black : go::Color::White;
                if (!position.play(point, stone).played()) {
                    // The board refuses the move (suicide, ko): the variant cannot go on.
                    log(EngineLogLevel::Warning,
                        QStringLiteral("[AUTOPLAY] Point (%1,%2) refused, stopping variant").arg(point.x).arg(point.y));
                    break;
                }
                variant.moves.emplace_back(point, color);
                // The board is copied back from the position, so captures made by the move are
                // gone from the host's board as well.
                host.set_board_stones(stones_of(position));
                color = color == "B" ? QStringLiteral("W") : QStringLiteral("B");
            }
            // A variant that was cut short is kept with the moves it has; one without moves is
            // left out.
            if (!variant.moves.empty()) plan.variants.push_back(std::move(variant));
        }
    } catch (const std::exception &error) {
        log(EngineLogLevel::Error, "[AUTOPLAY] Error: " + core::error_text(error));
        // When variants are already finished, the error is only logged and `failure` stays empty,
        // because the finish step would otherwise show the failure and insert nothing.
        if (plan.variants.empty()) plan.failure = "Ошибка: " + core::error_text(error);
    }
    return plan;
}

// Replays the plan in the editor and returns the number of variants that got at least one move in,
// which may be fewer than the plan holds.
int insert_auto_play_variants(ProblemEditor &editor, EngineAssistHost &host, const AutoPlayPlan &plan) {
    // Clears the run's marks however it ends.
    struct ModeGuard {
        ProblemEditor &editor;
        ~ModeGuard() {
            editor.auto_play_mode = false;
            editor.next_move_color.reset();
        }
    } guard{editor};
    if (editor.mode != "variations") editor.set_mode("variations");
    editor.auto_play_mode = true;
    int made = 0;
    for (const AutoPlayVariant &variant : plan.variants) {
        // Without this return to the start, a variant would continue from the last move of the one
        // before.
        editor.goto_start();
        int played = 0;
        for (const auto &[point, color] : variant.moves) {
            editor.engine_just_moved = true;
            // The move goes in with the colour the engine was asked for.
            editor.next_move_color = color == "B" ? QStringLiteral("Black") : QStringLiteral("White");
            // The editor's move call is judged by its effect: if the current node is the same
            // afterwards, the move was refused and the rest of the variant would no longer fit.
            const ProblemNode *before = editor.current_node;
            editor.play_variation_move(point.x, point.y);
            // The forced colour holds for one move and is cleared at once, also when the move was
            // refused.
            editor.next_move_color.reset();
            if (editor.current_node == before) {
                host.log(
                    EngineLogLevel::Warning,
                    QStringLiteral("[AUTOPLAY] Point (%1,%2) refused, stopping variant").arg(point.x).arg(point.y));
                break;
            }
            ++played;
        }
        // Moves accepted before a refusal remain in the tree, so a shortened variant still counts.
        if (played > 0) {
            ++made;
            host.log(EngineLogLevel::Info,
                     QStringLiteral("[AUTOPLAY] Created variant %1 with %2 moves").arg(variant.number).arg(played));
        }
    }
    return made;
}

// Returns as soon as the work is handed over; true means started, not finished. `done` gets the
// number of variants made and is called from the finish step, so a refused start does not call it
// here. The editor and host are captured by reference and must outlive the run.
bool start_auto_play(ProblemEditor &editor, EngineAssist &assist, EngineAssistHost &host,
                     const AutoPlayRequest &request, const RunningFlag &running, const AutoPlayView &view,
                     std::function<void(int)> done) {
    const auto progress = [view](const QString &text) {
        if (view.progress) view.progress(text);
    };
    *running = true;
    if (assist.engine_busy()) {
        *running = false;
        progress(QStringLiteral("Ошибка: движок занят другим ходом"));
        return false;
    }
    if (editor.mode != "variations") editor.set_mode("variations");
    progress(QStringLiteral("Анализ позиции..."));
    // The editor must stand at the start before the stones are recorded below, as they are the
    // reference for the later comparison.
    editor.goto_start();
    if (view.redraw) view.redraw();
    // The variants answer this position; the root's identity is compared too, for a problem opened
    // meanwhile with the same start (its root may even stand at the same address).
    const BoardStones start = host.board_stones();
    const quint64 root = editor.root_node ? editor.root_node->serial : 0;
    // Shared between the work and finish steps, since this function has returned by the time
    // either needs it.
    auto plan = std::make_shared<AutoPlayPlan>();
    EngineAssist::EngineWork work = [plan, request, running, progress](EngineAssist &worker, WorkerHost &worker_host) {
        // Progress comes from the worker, so it is posted through the worker's host and not sent
        // to the view directly. Without a post function the text is dropped.
        const auto post_progress = [&worker_host, progress](const QString &text) {
            if (worker_host.post) worker_host.post([progress, text] { progress(text); });
        };
        *plan = play_auto_play_variants(worker, worker_host, request, *running, post_progress);
    };
    const auto finish = [&editor, &host, plan, start, root, running, progress, view, done = std::move(done)] {
        int made = 0;
        // The user may have moved to another node meanwhile; going back first makes the comparison
        // look at the start and not at the node on show.
        editor.goto_start();
        if (!plan->failure.isEmpty()) {
            progress(plan->failure);
        } else if (!editor.root_node || editor.root_node->serial != root || host.board_stones() != start) {
            host.log(
                EngineLogLevel::Warning,
                QStringLiteral("[AUTOPLAY] The problem's start changed while the engine played; variants dropped"));
            host.set_status(QStringLiteral("Auto-play dropped: the problem's start changed while the engine played"));
            progress(QStringLiteral("Ошибка: позиция изменилась, варианты не добавлены"));
        } else {
            made = insert_auto_play_variants(editor, host, *plan);
            progress(QStringLiteral("Готово! Создано вариантов: %1").arg(made));
        }
        *running = false;
        // The flag is already down, so the redraw and `done` see the run as over.
        if (view.redraw) view.redraw();
        if (done) done(made);
    };
    const bool started = assist.start_engine_work(
        std::move(work), request.first_color == "Black" ? QStringLiteral("B") : QStringLiteral("W"), finish,
        [running] { *running = false; });
    // The engine may have become busy since the first check, so it is asked again to pick the
    // message.
    if (!started) {
        *running = false;
        progress(assist.engine_busy() ? QStringLiteral("Ошибка: движок занят другим ходом")
                                      : QStringLiteral("Ошибка: не удалось запустить поток движка"));
    }
    return started;
}

} // namespace eklo::problems::input
