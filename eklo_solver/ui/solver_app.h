#pragma once
// The solver window: a diagram handed over as SGF text, shown with its title on a board. The
// solving itself comes later; callers rely on this much.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_shared/board/go_board.h"

#include <QString>

#include <memory>

class QLabel;

namespace eklo::shared {
class GoBoardRenderer;
class SceneBoardCanvas;
} // namespace eklo::shared

namespace eklo::toolkit {
class TagCanvas;
} // namespace eklo::toolkit

namespace eklo::solver {

class SolverApp : public toolkit::TopWindow {
public:
    SolverApp();
    ~SolverApp() override;

    // True when the reading core finds a game tree in `sgf`: its start position (the root's setup
    // stones on its board size) and `title` are shown. False leaves the window as it was.
    bool load_from_sgf_content(const QString &sgf, const QString &title);

    const QString &title() const { return title_; }
    const shared::GoBoard &board() const { return board_; }
    QLabel *title_label = nullptr;
    toolkit::TagCanvas *canvas = nullptr;

private:
    QString title_;
    shared::GoBoard board_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    std::unique_ptr<shared::GoBoardRenderer> renderer_;
};

} // namespace eklo::solver
