#pragma once
// Auto-play: the engine plays against itself from the start of the problem, each variant opening
// with another of one analysis's candidate first moves and continued by `genmove` to a depth. It
// runs on the window's thread; the view's callbacks keep the window alive between moves, and the
// running flag, cleared by the dialog's cancel, stops the run at its next variant or move.
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <functional>
#include <memory>

namespace eklo::problems::input {

struct AutoPlayRequest {
    int number = 3;
    int depth = 10;
    QString first_color = QStringLiteral("Black"); // "Black" or "White"
    // Passed on and not used by any step of the run.
    double temperature = 0.5;
};

struct AutoPlayView {
    std::function<void(const QString &)> progress; // the dialog's progress text
    std::function<void()> process_events;          // pending window events
    std::function<void()> redraw;                  // pending drawing of the editor
};

// The run: variants below the root of `editor`, each move inserted with the colour the engine was
// asked for. `predicate` gives the allowed-move predicate of the current position (none: the engine
// region screens the first moves). Returns the number of variants made; every way out leaves
// `editor.auto_play_mode` false and `*running` false.
int run_auto_play(ProblemEditor &editor, EngineAssist &assist, EngineAssistHost &host, const AutoPlayRequest &request,
                  const std::shared_ptr<bool> &running, const AutoPlayView &view,
                  const std::function<std::function<bool(int, int)>()> &predicate = {});

} // namespace eklo::problems::input
