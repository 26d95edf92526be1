/*
 * Computes the sash position and window size from reported lengths alone, without touching a
 * widget. Missing lengths are replaced by requests or defaults, and the space around the board is
 * derived from differences between nested widgets. When the sum exceeds the screen limit, the
 * sidebar shrinks first and the board second. The recommended width and the cap act on the total
 * afterwards, so the sash is limited last.
 */
#include "eklo_book/editor/core/problem_editor_sizing.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {
constexpr int SCREEN_MARGIN = 40;
constexpr int LEAST_USABLE_WIDTH = 720;
constexpr int LEAST_BOARD = 240;
constexpr int LEAST_SIDEBAR = 180;
constexpr int DEFAULT_SASH = 6;
constexpr int DEFAULT_FRAME_MARGIN = 32, LEAST_FRAME_MARGIN = 24;
constexpr int DEFAULT_FRAME_SLACK = 24, LEAST_FRAME_SLACK = 12;
constexpr int DEFAULT_CANVAS_SLACK = 32;
constexpr int LEAST_ASSUMED_BOARD = 320;
constexpr int FALLBACK_LEAST_HEIGHT = 680;
} // namespace

std::optional<ProblemEditorSizing> size_problem_editor(const ProblemEditorLayout &in, double B, bool retry) {
    if (!std::isfinite(B) || B <= 0) return std::nullopt;
    ProblemEditorSizing out;
    int T = in.window_width, H = in.window_height, b = in.board_canvas_width;
    // Only a call with `retry` set gives up here; a call without it goes on with the requested
    // sizes and defaults.
    if ((T <= 1 || b <= 1) && retry) {
        out.retry_later = true;
        return out;
    }
    if (T <= 1) T = in.requested_width;
    if (H <= 1) H = in.requested_height;
    H = std::max(H, in.min_height.value_or(FALLBACK_LEAST_HEIGHT));
    if (b <= 1) b = std::max(static_cast<int>(B), LEAST_ASSUMED_BOARD);
    // A 1280 screen allows 1240, while a 700 screen still allows 720.
    const int w_max = std::max(LEAST_USABLE_WIDTH, in.screen_width - SCREEN_MARGIN);

    double s = DEFAULT_SASH, m = DEFAULT_FRAME_MARGIN;
    if (in.has_pane) {
        const int P = std::max(in.pane_width, in.pane_requested);
        // A 1000 window around a 950 pane gives a margin of 50; around a 990 pane, 24 instead of
        // 10. A pane wider than the window keeps the default.
        if (P > 0 && T - P >= 0) m = std::max(T - P, LEAST_FRAME_MARGIN);
        s = in.sash_width.value_or(DEFAULT_SASH);
        if (s <= 0) s = DEFAULT_SASH;
    }
    double c = DEFAULT_CANVAS_SLACK, f = DEFAULT_FRAME_SLACK;
    double canvas = B + c;
    if (in.has_canvas) {
        canvas = std::max(in.canvas_width, in.canvas_requested);
        c = std::max(canvas - B, 0.0);
    }
    if (in.has_left_pane) {
        const int L = std::max(in.left_width, in.left_requested);
        if (L > canvas) f = std::max(L - canvas, static_cast<double>(LEAST_FRAME_SLACK));
    }
    double S = std::max(T - (b + f + c), static_cast<double>(LEAST_SIDEBAR));
    if (in.has_right_pane)
        S = std::max({static_cast<double>(LEAST_SIDEBAR), double(in.right_width), double(in.right_requested), S});
    if (in.desired_canvas_width > 0) B = std::max(B, double(in.desired_canvas_width));
    B = std::max(B, double(LEAST_BOARD));
    const auto left_of = [&](double board) {
        int left = static_cast<int>(board + c + f);
        if (in.stored_left_width > 0) left = std::max(left, in.stored_left_width);
        return left;
    };
    int left = left_of(B);
    // Reads `left` and `S` by reference, so it must be called again after either changes.
    const auto total_of = [&] { return static_cast<int>(left + S + s + m); };
    int over = total_of() - w_max;
    // With a limit of 1240, board 1000, slacks 32 and 24, sidebar 400, sash 6 and margin 32, the
    // total is 1494. The sidebar gives 220 and stops at 180; the board gives the remaining 34 and
    // becomes 966.
    if (over > 0) S -= std::min(double(over), std::max(S - LEAST_SIDEBAR, 0.0));
    over = total_of() - w_max;
    if (over > 0) {
        B -= std::min(double(over), std::max(B - LEAST_BOARD, 0.0));
        left = left_of(B);
    }
    int total = std::min(w_max, total_of());
    const std::optional<int> R = in.recommended_width && *in.recommended_width > 0 ? in.recommended_width
                                                                                   : std::nullopt;
    // Applied after the screen limit, so a recommended width may exceed it.
    if (R) total = std::max(total, *R);
    if (in.width_cap && *in.width_cap > 0) {
        double cap = *in.width_cap;
        // A cap of 700 with 900 recommended becomes 900 and is reported back.
        if (R && cap < *R) {
            cap = *R;
            out.raised_width_cap = *R;
        }
        total = std::min(total, static_cast<int>(cap));
    }
    const int M = static_cast<int>(std::lround(s + m));
    // What remains for the left side once the sidebar, sash and margin have their share.
    const int room = total - M - static_cast<int>(std::max(S, double(LEAST_SIDEBAR)));
    if (room > 0) left = std::min(left, room);
    out.left = left;
    out.width = total;
    out.height = H;
    return out;
}

// A scale that is not positive counts as 1. From 100 to 300 at 1.5 gives 300.
std::optional<double> board_width_for_box(double x0, double x1, double scale) {
    const double width = (x1 - x0) * (scale > 0 ? scale : 1.0);
    if (!std::isfinite(width) || width <= 0) return std::nullopt;
    return width;
}

} // namespace eklo::book
