#pragma once
// How the book editor sizes a problem editor window beside the page so that the editor's board is
// about as wide as the diagram on the page: the lengths the editor's widgets report go in, the
// sash position and the window size come out. Lengths in pixels.
#include <QString>

#include <optional>

namespace eklo::book {

struct ProblemEditorLayout {
    int screen_width = 0;
    int window_width = 0, window_height = 0;       // actual (≤ 1 when not laid out yet)
    int requested_width = 0, requested_height = 0; // the window's size hints
    std::optional<int> min_height;                 // the window's least height, when readable
    int board_canvas_width = 0;                    // only when the canvas is mapped, else 0
    bool has_pane = false;
    int pane_width = 0, pane_requested = 0;
    std::optional<int> sash_width;
    bool has_canvas = false;
    int canvas_width = 0, canvas_requested = 0;
    bool has_left_pane = false;
    int left_width = 0, left_requested = 0;
    bool has_right_pane = false;
    int right_width = 0, right_requested = 0;
    int desired_canvas_width = 0;
    int stored_left_width = 0; // the editor's target left width
    std::optional<int> recommended_width;
    std::optional<double> width_cap; // the editor's own, else its "input_width_cap" setting
};

struct ProblemEditorSizing {
    bool retry_later = false; // not laid out yet: size again once, later
    int left = 0;             // the sash position
    int width = 0, height = 0;
    std::optional<int> raised_width_cap; // a cap below the recommended width, raised to it
};

// None when the board width is not a positive finite number.
std::optional<ProblemEditorSizing> size_problem_editor(const ProblemEditorLayout &layout, double board_width,
                                                       bool retry);

// The screen width of a page box (x0, y0, x1, y1) at the viewer's scale; none for a box that has
// no positive width.
std::optional<double> board_width_for_box(double x0, double x1, double scale);

} // namespace eklo::book
