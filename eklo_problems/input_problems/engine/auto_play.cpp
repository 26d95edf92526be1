#include "eklo_problems/input_problems/engine/auto_play.h"

#include "eklo_core/errors.h"

#include <exception>

namespace eklo::problems::input {

namespace {

QString error_text(const std::exception &error) {
    if (const auto *own = dynamic_cast<const core::Error *>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

QString point_text(const go::Point &p) { return '(' + QString::number(p.x) + ',' + QString::number(p.y) + ')'; }

void call(const std::function<void()> &f) {
    if (f) f();
}

// Clears the run's marks however it ends.
struct RunGuard {
    ProblemEditor &editor;
    const std::shared_ptr<bool> &running;
    RunGuard(ProblemEditor &e, const std::shared_ptr<bool> &r) : editor(e), running(r) {}
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;
    ~RunGuard() {
        editor.auto_play_mode = false;
        editor.next_move_color.reset();
        *running = false;
    }
};

struct FirstMove {
    go::Point point;
    double winrate = 0.5;
};

} // namespace

int run_auto_play(ProblemEditor &editor, EngineAssist &assist, EngineAssistHost &host, const AutoPlayRequest &request,
                  const std::shared_ptr<bool> &running, const AutoPlayView &view,
                  const std::function<std::function<bool(int, int)>()> &predicate) {
    const auto progress = [&](const QString &text) {
        if (view.progress) view.progress(text);
    };
    const auto log = [&](EngineLogLevel level, const QString &text) { host.log(level, text); };
    RunGuard guard{editor, running};
    int made = 0;
    try {
        assist.ensure_engine_started();
        katago::EngineInterface *engine = assist.katago_engine();
        if (!engine) {
            progress(QStringLiteral("Ошибка: движок не запущен"));
            return 0;
        }
        if (editor.mode != "variations") editor.set_mode("variations");
        editor.auto_play_mode = true;
        progress(QStringLiteral("Анализ позиции..."));
        call(view.process_events);
        editor.goto_start();
        call(view.redraw);
        if (!assist.sync_engine_position()) {
            progress(QStringLiteral("Ошибка: не удалось синхронизировать позицию (проверьте region)"));
            return 0;
        }
        const QString first_color = request.first_color == "Black" ? QStringLiteral("B") : QStringLiteral("W");

        std::vector<FirstMove> first_moves;
        try {
            const EngineRegion region = assist.sync_region_from_view();
            const std::vector<katago::CandidateTriple> triples = engine->analyze(first_color, request.number + 8, 200);
            // On the region board the candidates are engine points, all of them usable.
            const bool engine_points = assist.uses_region_board();
            const BoardStones board = host.board_stones();
            const std::function<bool(int, int)> allowed = predicate ? predicate() : std::function<bool(int, int)>();
            for (const katago::CandidateTriple &t : triples) {
                if (!engine_points) {
                    if (board.at(t.move.x, t.move.y) != go::Color::Empty) continue;
                    if (allowed ? !allowed(t.move.x, t.move.y) : !region.contains(t.move.x, t.move.y)) continue;
                }
                first_moves.push_back({t.move, t.winrate});
            }
            log(EngineLogLevel::Info,
                "[AUTOPLAY] Got " + QString::number(first_moves.size()) + " candidates from analyze");
            try {
                std::vector<katago::CandidateRecord> payload;
                for (const FirstMove &m : first_moves) {
                    if (static_cast<int>(payload.size()) >= request.number + 8) break;
                    payload.push_back({m.point, 0, m.winrate, std::nullopt, std::nullopt});
                }
                for (size_t i = 0; i < payload.size(); ++i)
                    for (const katago::CandidateTriple &t : triples)
                        if (t.move == payload[i].move) payload[i].visits = t.visits;
                assist.set_debug_candidates(payload, first_color, 200, QStringLiteral("autoplay"));
            } catch (const std::exception &) {
            }
        } catch (const std::exception &error) {
            first_moves.clear();
            log(EngineLogLevel::Warning, "[AUTOPLAY] analyze failed, falling back to genmove: " + error_text(error));
        }
        if (first_moves.empty())
            log(EngineLogLevel::Info, QStringLiteral("[AUTOPLAY] No candidates from analyze, using genmove"));

        for (int i = 1; i <= request.number && *running; ++i) {
            progress(QStringLiteral("Вариант %1/%2...").arg(i).arg(request.number));
            call(view.process_events);
            editor.goto_start();
            call(view.redraw);
            QString color = first_color;
            int played = 0;
            std::optional<go::Point> first;
            if (static_cast<int>(first_moves.size()) >= i) {
                const FirstMove &m = first_moves[static_cast<size_t>(i - 1)];
                first = m.point;
                log(EngineLogLevel::Info, QStringLiteral("[AUTOPLAY] Variant %1: using candidate %2 (winrate=%3%)")
                                              .arg(i)
                                              .arg(point_text(m.point), QString::number(m.winrate * 100, 'f', 2)));
            }
            for (int j = 1; j <= request.depth && *running; ++j) {
                progress(
                    QStringLiteral("Вариант %1/%2, ход %3/%4").arg(i).arg(request.number).arg(j).arg(request.depth));
                call(view.process_events);
                if (!*running) break;
                if (!assist.sync_engine_position()) {
                    log(EngineLogLevel::Warning, QStringLiteral("[AUTOPLAY] Sync failed; stopping variant"));
                    break;
                }
                std::optional<go::Point> move;
                if (j == 1 && first) {
                    move = first;
                } else {
                    try {
                        move = engine->genmove(color);
                    } catch (const std::exception &error) {
                        log(EngineLogLevel::Warning, "[AUTOPLAY] Engine error: " + error_text(error));
                        break;
                    }
                }
                if (!move) {
                    log(EngineLogLevel::Info,
                        QStringLiteral("[AUTOPLAY] Variant %1: engine passed/resigned at move %2").arg(i).arg(j));
                    break;
                }
                go::Point point = *move;
                if (assist.uses_region_board())
                    point = {assist.region().min_x + move->x - 1, assist.region().min_y + move->y - 1};
                if (host.board_stones().at(point.x, point.y) != go::Color::Empty) {
                    log(EngineLogLevel::Warning, QStringLiteral("[AUTOPLAY] Point (%1,%2) occupied, stopping variant")
                                                     .arg(point.x)
                                                     .arg(point.y));
                    break;
                }
                editor.engine_just_moved = true;
                // The move goes in with the colour the engine was asked for.
                editor.next_move_color = color == "B" ? QStringLiteral("Black") : QStringLiteral("White");
                const ProblemNode *before = editor.current_node;
                editor.play_variation_move(point.x, point.y);
                editor.next_move_color.reset();
                if (editor.current_node == before) {
                    // The board refused the move (suicide, ko): the variant cannot go on.
                    log(EngineLogLevel::Warning,
                        QStringLiteral("[AUTOPLAY] Point (%1,%2) refused, stopping variant").arg(point.x).arg(point.y));
                    break;
                }
                ++played;
                color = color == "B" ? QStringLiteral("W") : QStringLiteral("B");
                call(view.redraw);
            }
            if (played > 0) {
                ++made;
                log(EngineLogLevel::Info,
                    QStringLiteral("[AUTOPLAY] Created variant %1 with %2 moves").arg(i).arg(played));
            }
        }
        progress(QStringLiteral("Готово! Создано вариантов: %1").arg(made));
        editor.auto_play_mode = false;
        call(view.redraw);
        return made;
    } catch (const std::exception &error) {
        log(EngineLogLevel::Error, "[AUTOPLAY] Error: " + error_text(error));
        progress("Ошибка: " + error_text(error));
        return made;
    }
}

} // namespace eklo::problems::input
