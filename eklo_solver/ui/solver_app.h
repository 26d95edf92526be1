#pragma once
// The solver window: a diagram handed over as SGF text, shown with its title on a board. The user
// plays a line from the start position (a click on a point, the colours taking turns); "Save
// solution" hands the whole SGF, the played line added as a variation of the root, to the save
// callback of the window that opened it.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/go/position.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace eklo::shared {
class GoBoardRenderer;
class SGFNode;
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

    // The solution's receiver: it gets the whole SGF and raises when it cannot store it.
    using SaveCallback = std::function<void(const QString &sgf)>;
    void set_save_callback(SaveCallback callback, const QString &save_label);
    // The problem's goal code, shown under the title.
    void set_catalog_goal(const std::optional<QString> &goal);

    // Plays the next move of the line at a 1-based point; false when the rules refuse it.
    bool play(const go::Point &point);
    // Takes the last move of the line back.
    void undo_move();
    const QList<go::Move> &line() const { return line_; }
    // The loaded tree with the played line added as the root's last variation.
    QString solution_sgf() const;
    // Hands solution_sgf() to the save callback; a refusal is shown in a "Save solution" box.
    bool save_solution();

    QLabel *title_label = nullptr;
    QLabel *status_label = nullptr;
    QPushButton *save_button = nullptr;
    toolkit::TagCanvas *canvas = nullptr;

private:
    void show_position();

    QString title_;
    shared::GoBoard board_;
    std::unique_ptr<shared::SGFNode> root_;
    go::Position start_, position_;
    go::Color first_to_play_ = go::Color::Black;
    QList<go::Move> line_;
    SaveCallback save_callback_;
    QString save_label_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    std::unique_ptr<shared::GoBoardRenderer> renderer_;
};

} // namespace eklo::solver
