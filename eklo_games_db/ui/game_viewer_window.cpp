/*
 * Puts a game's SGF text in a board window, or hands it to the replacement function that tests
 * leave in shared state.
 */
#include "eklo_games_db/ui/game_viewer_window.h"

namespace eklo::games {

namespace {

struct ViewerSeam {
    bool available = true;
    std::function<void(const QString &, const QString &)> open;
};

ViewerSeam &seam() {
    static ViewerSeam s;
    return s;
}

} // namespace

GameViewerWindow::GameViewerWindow(const QString &sgf_content, const QString &title)
    : UniversalGameViewer(nullptr, {}, std::nullopt, sgf_content, title) {}

bool game_viewer_available() { return seam().available; }

void open_game_viewer_window(const QString &sgf_content, const QString &title) {
    // An empty std::function tests false, and then the real window opens.
    if (seam().open) {
        seam().open(sgf_content, title);
        return;
    }
    // The window keeps itself alive while shown and is deleted once closed.
    auto *viewer = new GameViewerWindow(sgf_content, title);
    viewer->show();
}

void set_game_viewer_for_tests(bool available, std::function<void(const QString &, const QString &)> open) {
    // Both fields are replaced together, so a call without `open` also drops an earlier
    // replacement.
    seam() = {available, std::move(open)};
}

} // namespace eklo::games
