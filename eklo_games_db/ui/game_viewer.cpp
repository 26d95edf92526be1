/*
 * Opens a viewer window on an SGF text, or hands the text and title to a replacement function when
 * a test has installed one.
 */
#include "eklo_games_db/ui/game_viewer.h"

namespace eklo::games {

namespace {

// A function-local static is built on first use, so it is ready even during static initialization.
// While it is empty, the real window opens.
std::function<void(const QString &, const QString &)> &opener_seam() {
    static std::function<void(const QString &, const QString &)> open;
    return open;
}

} // namespace

GameViewerWindow::GameViewerWindow(const QString &sgf_content, const QString &title)
    : UniversalGameViewer(nullptr, {}, std::nullopt, sgf_content, title) {}

bool GAME_VIEWER_AVAILABLE = true;

void open_game_viewer_window(const QString &sgf_content, const QString &title) {
    if (opener_seam()) {
        opener_seam()(sgf_content, title);
        return;
    }
    // The window keeps itself alive while shown and is deleted once closed.
    auto *viewer = new GameViewerWindow(sgf_content, title);
    viewer->show();
}

void set_game_viewer_for_tests(bool available, std::function<void(const QString &, const QString &)> open) {
    GAME_VIEWER_AVAILABLE = available;
    opener_seam() = std::move(open);
}

} // namespace eklo::games
