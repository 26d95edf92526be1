#pragma once
// Undo and redo history of board snapshots. Snapshots come back as stored (a pointer into the
// history), not copied; a later save_state may drop them.
#include "eklo_shared/board/go_board.h"

#include <QList>

namespace eklo::shared {

template <typename Snapshot>
class BasicBoardState {
public:
    explicit BasicBoardState(int max_history_ = 50) : max_history(max_history_ < 1 ? 1 : max_history_) {}

    int max_history;
    QList<Snapshot> history;
    int history_position = -1; // -1 while the history is empty

    // Drops every snapshot after the position, appends this one and keeps the newest max_history.
    void save_state(Snapshot state) {
        history.resize(history_position + 1);
        history.append(std::move(state));
        if (history.size() > max_history) history.remove(0, history.size() - max_history);
        history_position = static_cast<int>(history.size()) - 1;
    }

    // The snapshot before the position, or nullptr at the oldest one.
    const Snapshot *undo() {
        if (history_position <= 0) return nullptr;
        --history_position;
        return &history[history_position];
    }

    // The snapshot after the position, or nullptr at the newest one.
    const Snapshot *redo() {
        if (history_position >= static_cast<int>(history.size()) - 1) return nullptr;
        ++history_position;
        return &history[history_position];
    }

    bool can_undo() const { return history_position > 0; }
    bool can_redo() const { return history_position < static_cast<int>(history.size()) - 1; }
};

using BoardState = BasicBoardState<BoardGrid>;

} // namespace eklo::shared
