#pragma once
// The board viewer the local games window opens on a game's SGF text: the games base's replay
// window on that text, in a top-level window of its own that deletes itself when closed. Whether a
// viewer is available is decided once per process; tests turn it off through the seam.
#include "eklo_games_db/ui/universal_game_viewer.h"

#include <functional>

namespace eklo::games {

class GameViewerWindow : public UniversalGameViewer {
public:
    GameViewerWindow(const QString &sgf_content, const QString &title);
};

// Whether a board viewer is there: decided once at start (true: the stand-in is built in); the
// window reads it when it is built. Tests set it through the seam.
extern bool GAME_VIEWER_AVAILABLE;
// Opens the viewer (no parent window); the seam replaces it, an empty function restores it.
void open_game_viewer_window(const QString &sgf_content, const QString &title);
void set_game_viewer_for_tests(bool available, std::function<void(const QString &, const QString &)> open = {});

} // namespace eklo::games
