#pragma once
// Auto-play: the engine plays against itself from the start of the problem, each variant opening
// with another of one analysis's candidate first moves and continued by `genmove` to a depth. The
// engine plays on a worker thread over a copy of the start position (the moves are played on the
// Go kernel's position there); the variants go into the tree on the main thread when it ends, and
// are dropped with a status when the problem's start changed meanwhile. The running flag, cleared
// by the dialog's cancel, stops the run at its next variant or move; what was found so far stays.
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <atomic>
#include <functional>
#include <memory>

namespace eklo::problems::input {

using RunningFlag = std::shared_ptr<std::atomic<bool>>;

struct AutoPlayRequest {
    int number = 3;
    int depth = 10;
    QString first_color = QStringLiteral("Black"); // "Black" or "White"
    // Passed on and not used by any step of the run.
    double temperature = 0.5;
};

struct AutoPlayView {
    std::function<void(const QString &)> progress; // the dialog's progress text, on the main thread
    std::function<void()> redraw;                  // pending drawing of the editor
};

// One variant the engine played: its moves from the start, with the colours asked for.
struct AutoPlayVariant {
    int number = 0; // 1-based, as the progress counts
    std::vector<std::pair<go::Point, QString>> moves;
};

struct AutoPlayPlan {
    std::vector<AutoPlayVariant> variants;
    QString failure; // the progress text of a run that made nothing
};

// The engine's part of the run over `host`'s position (the start), on the caller's thread: `assist`
// plays on `host`, whose position follows each variant's moves. `progress` gets the texts.
AutoPlayPlan play_auto_play_variants(EngineAssist &assist, WorkerHost &host, const AutoPlayRequest &request,
                                     const std::atomic<bool> &running,
                                     const std::function<void(const QString &)> &progress);

// The variants below the root of `editor`, each move inserted with its colour. Returns the number
// of variants made.
int insert_auto_play_variants(ProblemEditor &editor, EngineAssistHost &host, const AutoPlayPlan &plan);

// The run: goes to the start of `editor` and hands the engine's part to a worker; returns at once.
// `done` gets the number of variants made, on the main thread; every way out leaves
// `editor.auto_play_mode` false and `*running` false (a run whose engine work was cancelled calls
// no `done`). False, with the flag cleared, when other engine work runs.
bool start_auto_play(ProblemEditor &editor, EngineAssist &assist, EngineAssistHost &host,
                     const AutoPlayRequest &request, const RunningFlag &running, const AutoPlayView &view,
                     std::function<void(int)> done = {});

} // namespace eklo::problems::input
