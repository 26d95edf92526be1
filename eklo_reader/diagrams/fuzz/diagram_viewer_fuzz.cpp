// Any SGF text as a diagram record: reading it, choosing the visible part, replaying frames 0 to 3
// and drawing every state either works or raises one of the viewer's errors; the drawing stays on
// the canvas's own data and the replay keeps one state more than moves.
#include "eklo_core/errors.h"
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"
#include "eklo_shared/render/recording_canvas.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::reader;

namespace {

class Viewer : public DiagramViewerBehavior {
public:
    using DiagramViewerBehavior::_configure_viewport;
    using DiagramViewerBehavior::_draw;
    using DiagramViewerBehavior::_frame_states;
    using DiagramViewerBehavior::_load_diagram_data;
    using DiagramViewerBehavior::_select_sequence;
    using DiagramViewerBehavior::DiagramViewerBehavior;
    eklo::shared::RecordingCanvas recording;

protected:
    eklo::shared::BoardCanvas *board_canvas() override { return &recording; }
    QSize canvas_size() const override { return QSize(300, 300); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (int frame = 0; frame <= 3; ++frame) {
        Viewer viewer(nullptr, 1, frame);
        try {
            viewer._load_diagram_data({{"SGF", text}, {"Board_Part", frame % 2 ? "corner" : "custom"}, {"Width", 7}});
            viewer._configure_viewport();
            if (viewer.visible_w < 1 || viewer.visible_h < 1) std::abort();
            viewer._select_sequence();
        } catch (const eklo::core::ValueError &) {
            continue;
        }
        if (viewer._frame_states && viewer._frame_states->size() != viewer.moves.size() + 1) std::abort();
        for (int move = 0; move <= viewer.moves.size() && move < 40; ++move) {
            viewer.current_move = move;
            viewer._draw();
        }
    }
    return 0;
}
