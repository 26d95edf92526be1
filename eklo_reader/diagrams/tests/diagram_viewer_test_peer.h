#pragma once
// What the window tests reach of the diagram windows beyond their public face: closing, the
// previous/next links, zoom, the auto-play button, the route's replay states and the stones drawn.
#include "eklo_reader/diagrams/lightweight_viewer.h"

namespace eklo::reader {

class DiagramViewerTestPeer {
public:
    static void on_close(LightweightDiagramViewerWindow &w) { w._on_close(); }
    static void navigate_diagram(LightweightDiagramViewerWindow &w, int direction) { w._navigate_diagram(direction); }
    static void change_stone_diameter(DiagramViewerBehavior &v, int delta) { v._change_stone_diameter(delta); }
    static QPushButton *auto_button(const LightweightDiagramViewerWindow &w) { return w._auto_btn; }
    static const std::optional<QList<ReplayState>> &frame_states(const DiagramViewerBehavior &v) {
        return v._frame_states;
    }
    // The stones drawn for the viewer's current move.
    static StoneMap stones_shown(const DiagramViewerBehavior &v) { return v._current_position().stones; }
};

} // namespace eklo::reader
