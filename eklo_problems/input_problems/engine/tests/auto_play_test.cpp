// Auto-play into a real problem editor: with an engine that answers from a script, and against the
// stand-in engine over GNU Go. The engine plays on a worker; the test's event loop is the window
// thread.
#include "eklo_problems/input_problems/engine/auto_play.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/move_region.h"
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"
#include "eklo_problems/input_problems/engine/tests/scripted_engine.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_shared/go/sgf_codec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using go::Point;
using testing::HeldGenmove;
using testing::ScriptedEngine;

// A black stone at (3, 3) and a white one at (4, 4): the engine region is (2, 2) to (5, 5).
const char SMALL_PROBLEM[] = "(;SZ[19]AB[cc]AW[dd])";

struct AutoPlay {
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    QVariantMap engine_settings = build_engine_settings({});
    ScriptedEngine *engine = nullptr;
    bool engine_starts = true;
    std::unique_ptr<EngineAssist> assist;
    QStringList logs, progress;
    RunningFlag running = std::make_shared<std::atomic<bool>>(true);

    AutoPlay() {
        host.log_sink = [this](EngineLogLevel, const QString &line) { logs << line; };
        assist = std::make_unique<EngineAssist>(
            engine_settings, host, [this](const QVariantMap &) -> std::unique_ptr<katago::EngineInterface> {
                if (!engine_starts) throw core::RuntimeError("no engine here");
                auto e = std::make_unique<ScriptedEngine>();
                engine = e.get();
                return e;
            });
        editor.import_sgf_full(SMALL_PROBLEM);
        assist->ensure_engine_started();
    }
    // Starts the run; `meanwhile` runs on the window thread right after, while the worker plays.
    // Returns the variants made, or -1 when no `done` came.
    int run(const AutoPlayRequest &request, const std::function<void()> &meanwhile = {}) {
        AutoPlayView view;
        view.progress = [this](const QString &text) { progress << text; };
        QEventLoop loop;
        int made = -1;
        bool ended = false;
        const bool started = start_auto_play(editor, *assist, host, request, running, view, [&](int n) {
            made = n;
            ended = true;
            loop.quit();
        });
        if (meanwhile) meanwhile();
        if (started && !ended && assist->engine_busy()) loop.exec();
        return made;
    }
    // Each first-level variant as "B(x,y) W(x,y) ..." along its first children.
    QStringList lines() const {
        QStringList out;
        for (const auto &child : editor.root_node->children) {
            QStringList moves;
            for (const ProblemNode *n = child.get(); n; n = n->children.empty() ? nullptr : n->children.front().get()) {
                const auto p = go::sgf::parse_point(n->move_pt.value_or(""), go::BoardSize(19, 19));
                moves << QString("%1(%2,%3)").arg(n->move_color.value_or("?")).arg(p ? p->x : 0).arg(p ? p->y : 0);
            }
            out << moves.join(' ');
        }
        return out;
    }
    bool logged(const QString &line) const { return logs.contains(line); }
};

TEST(AutoPlayScripted, VariantsOpenWithTheCandidatesAndGoOnWithGenmoveInTheColoursAsked) {
    AutoPlay f;
    // (3, 3) holds a stone and (10, 10) lies outside the engine region: both are screened out.
    f.engine->candidates = {{{3, 3}, 0.9, 90}, {{2, 3}, 0.7, 60}, {{10, 10}, 0.6, 50}, {{5, 2}, 0.55, 40}};
    f.engine->genmoves = {Point{2, 2}, Point{5, 5}, Point{2, 4}, Point{4, 5}, Point{4, 2}, Point{3, 2}};
    // White first while the editor would start with Black: the moves take the colours asked.
    const int made = f.run({.number = 3, .depth = 2, .first_color = "White"});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(f.lines(), (QStringList{"W(2,3) B(2,2)", "W(5,2) B(5,5)", "W(2,4) B(4,5)"}));
    EXPECT_EQ(f.engine->calls.filter("analyze"), (QStringList{"analyze W 11 200"}));
    EXPECT_TRUE(f.logged("[AUTOPLAY] Got 2 candidates from analyze"));
    EXPECT_TRUE(f.logged("[AUTOPLAY] Variant 1: using candidate (2,3) (winrate=70.00%)"));
    EXPECT_TRUE(f.logged("[AUTOPLAY] Created variant 3 with 2 moves"));
    EXPECT_EQ(f.progress.front(), "Анализ позиции...");
    EXPECT_TRUE(f.progress.contains("Вариант 2/3..."));
    EXPECT_TRUE(f.progress.contains("Вариант 3/3, ход 2/2"));
    EXPECT_EQ(f.progress.back(), "Готово! Создано вариантов: 3");
    EXPECT_FALSE(f.editor.auto_play_mode);
    EXPECT_FALSE(*f.running);
    EXPECT_EQ(f.editor.mode, "variations");
    // The first moves went to the debug payload with the colour and 200 visits.
    const QJsonObject payload = f.assist->last_debug_payload();
    EXPECT_EQ(payload["candidates"].toArray().size(), 2);
    EXPECT_EQ(payload["context"].toObject()["color"].toString(), "W");
    EXPECT_EQ(payload["context"].toObject()["visits"].toInt(), 200);
}

TEST(AutoPlayScripted, TheMoveRegionPredicateScreensTheFirstMoves) {
    AutoPlay f;
    f.engine->candidates = {{{2, 3}, 0.7, 60}, {{5, 2}, 0.55, 40}};
    f.engine->genmoves = {};
    f.host.move_predicate = [] { return std::function<bool(int, int)>([](int x, int y) { return x == 5 && y == 2; }); };
    EXPECT_EQ(f.run({.number = 1, .depth = 1}), 1);
    EXPECT_EQ(f.lines(), (QStringList{"B(5,2)"}));
}

TEST(AutoPlayScripted, EqualMovesFollowTheExistingBranchAndAPassEndsTheVariant) {
    AutoPlay f;
    f.engine->candidates = {};
    f.engine->genmoves = {Point{2, 2}, Point{5, 5}, Point{2, 2}, std::nullopt};
    EXPECT_EQ(f.run({.number = 2, .depth = 2}), 2);
    EXPECT_TRUE(f.logged("[AUTOPLAY] No candidates from analyze, using genmove"));
    // The second variant's first move equals the first's: it follows that branch, then passes.
    EXPECT_EQ(f.lines(), (QStringList{"B(2,2) W(5,5)"}));
    EXPECT_TRUE(f.logged("[AUTOPLAY] Variant 2: engine passed/resigned at move 2"));
    EXPECT_TRUE(f.logged("[AUTOPLAY] Created variant 2 with 1 moves"));
}

TEST(AutoPlayScripted, CancelStopsAtTheNextVariantAndKeepsWhatWasMade) {
    AutoPlay f;
    f.engine->genmoves = {Point{2, 2}, Point{5, 5}, Point{2, 4}, Point{4, 5}};
    // The flag is cleared during the first variant's last move: the run stops before the second.
    int genmoves = 0;
    f.engine->on_genmove = [&] {
        if (++genmoves == 2) *f.running = false;
    };
    EXPECT_EQ(f.run({.number = 3, .depth = 2}), 1);
    EXPECT_EQ(f.lines(), (QStringList{"B(2,2) W(5,5)"}));
    EXPECT_EQ(f.progress.back(), "Готово! Создано вариантов: 1");
}

TEST(AutoPlayScripted, EachWayOutLeavesTheRunsMarksCleared) {
    {
        AutoPlay f;
        f.assist->close_engine();
        f.engine_starts = false;
        EXPECT_EQ(f.run({}), 0);
        EXPECT_FALSE(f.editor.auto_play_mode);
        EXPECT_EQ(f.progress.back(), "Ошибка: движок не запущен");
        EXPECT_FALSE(*f.running);
    }
    {
        // A failing analysis falls back to genmove; an occupied point ends only its variant.
        AutoPlay f;
        f.engine->analysis_fails = true;
        f.engine->genmoves = {Point{3, 3}, Point{2, 2}};
        EXPECT_EQ(f.run({.number = 2, .depth = 1}), 1);
        EXPECT_TRUE(f.logged("[AUTOPLAY] analyze failed, falling back to genmove: analysis broke"));
        EXPECT_TRUE(f.logged("[AUTOPLAY] Point (3,3) occupied, stopping variant"));
        EXPECT_EQ(f.lines(), (QStringList{"B(2,2)"}));
        EXPECT_FALSE(f.editor.auto_play_mode);
        EXPECT_FALSE(f.editor.next_move_color);
    }
    {
        // A sync that fails (a manual region without stones) stops the run before any variant.
        AutoPlay f;
        f.engine_settings["region_mode"] = "manual";
        f.engine_settings["manual_from_x"] = 15;
        f.engine_settings["manual_from_y"] = 15;
        EXPECT_EQ(f.run({}), 0);
        EXPECT_EQ(f.progress.back(), "Ошибка: не удалось синхронизировать позицию (проверьте region)");
        EXPECT_FALSE(f.editor.auto_play_mode);
        EXPECT_TRUE(f.editor.root_node->children.empty());
    }
}

TEST(AutoPlayScripted, TheWindowThreadTurnsWhileTheEngineThinksAndTheVariantsComeAfter) {
    AutoPlay f;
    f.engine->genmoves = {Point{2, 2}, Point{5, 5}};
    HeldGenmove held;
    held.hold(*f.engine);
    int ticks = 0;
    const int made = f.run({.number = 1, .depth = 2}, [&] {
        held.reached.get_future().wait();
        // The engine is held: the window's 10 ms timer still fires, and the tree is untouched.
        QTimer timer;
        QEventLoop wait;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 3) wait.quit();
        });
        timer.start(10);
        wait.exec();
        EXPECT_TRUE(f.editor.root_node->children.empty());
        EXPECT_TRUE(f.assist->engine_busy());
        EXPECT_EQ(f.assist->katago_engine(), nullptr); // the worker has it
        held.release.set_value();
    });
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(f.lines(), (QStringList{"B(2,2) W(5,5)"}));
    EXPECT_FALSE(f.assist->engine_busy());
    EXPECT_NE(f.assist->katago_engine(), nullptr); // back for the next engine action
}

// Another problem, or the same one opened again (a new root, maybe at the old root's address).
TEST(AutoPlayScripted, VariantsForAProblemChangedMeanwhileAreDroppedWithAStatus) {
    for (const char *opened : {"(;SZ[19]AB[cc]AW[dd][ee])", SMALL_PROBLEM}) {
        SCOPED_TRACE(opened);
        AutoPlay f;
        f.engine->genmoves = {Point{2, 2}};
        HeldGenmove held;
        held.hold(*f.engine);
        const int made = f.run({.number = 1, .depth = 1}, [&] {
            held.reached.get_future().wait();
            f.editor.import_sgf_full(opened);
            held.release.set_value();
        });
        EXPECT_EQ(made, 0);
        EXPECT_TRUE(f.editor.root_node->children.empty());
        EXPECT_EQ(f.editor.status_message, "Auto-play dropped: the problem's start changed while the engine played");
        EXPECT_EQ(f.progress.back(), "Ошибка: позиция изменилась, варианты не добавлены");
        EXPECT_FALSE(*f.running);
        EXPECT_FALSE(f.editor.auto_play_mode);
    }
}

TEST(AutoPlayScripted, CancelledEngineWorkClearsTheRunningFlagAndAddsNothing) {
    AutoPlay f;
    f.engine->genmoves = {Point{2, 2}};
    HeldGenmove held;
    held.hold(*f.engine);
    const int made = f.run({.number = 1, .depth = 1}, [&] {
        held.reached.get_future().wait();
        held.release.set_value();
        f.assist->cancel_engine_move();
    });
    EXPECT_EQ(made, -1);
    EXPECT_FALSE(*f.running);
    EXPECT_FALSE(f.assist->engine_busy());
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.editor.root_node->children.empty());
}

TEST(AutoPlayOverGnuGo, TwoVariantsOfAFewMovesLandOnTheBoardInTheCorner) {
    katago::testing::StandInFolder folder;
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    QVariantMap engine_settings = build_engine_settings({});
    EngineAssist assist(engine_settings, host, [&](const QVariantMap &) {
        return std::make_unique<katago::KataGoEngine>(katago::testing::STAND_IN_ENGINE, "gtp.cfg", false,
                                                      folder.path());
    });
    editor.import_sgf_full("(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]"
                           "AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])");
    auto running = std::make_shared<std::atomic<bool>>(true);
    QStringList progress;
    QEventLoop loop;
    int made = -1;
    ASSERT_TRUE(start_auto_play(editor, assist, host, {.number = 2, .depth = 3}, running,
                                {.progress = [&](const QString &t) { progress << t; }}, [&](int n) {
                                    made = n;
                                    loop.quit();
                                }));
    if (made < 0) loop.exec();
    EXPECT_GE(made, 1) << progress.join('\n').toStdString();
    EXPECT_EQ(progress.back(), QString("Готово! Создано вариантов: %1").arg(made));
    for (const auto &child : editor.root_node->children) {
        EXPECT_EQ(child->move_color, "B");
        const auto p = go::sgf::parse_point(*child->move_pt, go::BoardSize(19, 19));
        ASSERT_TRUE(p);
        EXPECT_EQ(editor.root_node->board_state.stones.color_at(*p), go::Color::Empty);
    }
}

} // namespace
} // namespace eklo::problems::input
