/*
 * Rebuilds boards from a page's drawing paths. Straight strokes and thin dark rectangles become
 * segments, collinear pieces are merged, segments that cross are grouped, and a group becomes a
 * board only if its lines are evenly spaced both ways. Merging has to come before grouping, and
 * short segments must go before the spacing is measured, or mark sides would count as grid lines.
 * Positions stay in points until the boards are scaled into pixel regions. Stones are read
 * separately from the same paths, as round filled discs inside a given box.
 */
#include "eklo_recognition/pdf_vector_grids.h"

#include "eklo_recognition/grid_detection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eklo::recognition {

namespace {

// One line piece, stored the same way for both directions so that merging and filtering need only
// one version. `from` is never greater than `to`, which the length and overlap tests rely on.
struct Seg {
    double at; // y of a horizontal, x of a vertical line
    double from, to;
    double width = 0; // stroke width, points
};

// Collinear pieces joined. Lines of two boards on one page can lie a hair apart (typesetters
// round positions) and must not be joined end to end: pieces are grouped by position first and
// joined only where they overlap.
std::vector<Seg> merge(std::vector<Seg> segs) {
    std::sort(segs.begin(), segs.end(), [](const Seg &a, const Seg &b) { return a.at < b.at; });
    std::vector<Seg> out;
    for (size_t i = 0; i < segs.size();) {
        // A group grows while neighbours in sorted order are less than 0.3 apart, so a chain of
        // close pieces may span more than 0.3 in all.
        size_t j = i + 1;
        while (j < segs.size() && segs[j].at - segs[j - 1].at < 0.3) ++j;
        std::vector<Seg> group(segs.begin() + static_cast<long>(i), segs.begin() + static_cast<long>(j));
        std::sort(group.begin(), group.end(), [](const Seg &a, const Seg &b) { return a.from < b.from; });
        const size_t first = out.size();
        for (const Seg &g : group) {
            // `first` keeps a piece from joining the previous group's last line. Within a group,
            // 10 to 50 and 50.4 to 90 become 10 to 90, but a piece starting at 51 stays separate.
            // The joined line keeps the position of its first piece.
            if (out.size() > first && g.from <= out.back().to + 0.5) {
                out.back().to = std::max(out.back().to, g.to);
                out.back().width = std::max(out.back().width, g.width);
                continue;
            }
            out.push_back(g);
        }
        i = j;
    }
    return out;
}

// Compares with the last value kept, not the last one seen: with a tolerance of 0.3, the values
// 10, 10.2 and 10.4 give 10 and 10.4. This counts a line once when merging left it in several
// pieces.
std::vector<double> distinct(std::vector<double> v, double tol) {
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
        if (out.empty() || x - out.back() > tol) out.push_back(x);
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Finds the root of a group, an entry that is its own parent. Each step also points the entry at
// its grandparent, which shortens later searches.
int find(std::vector<int> &p, int i) {
    while (p[static_cast<size_t>(i)] != i)
        i = p[static_cast<size_t>(i)] = p[static_cast<size_t>(p[static_cast<size_t>(i)])];
    return i;
}

} // namespace

std::vector<VectorBoard> vector_grid_boxes(const PdfPage &page) {
    std::vector<Seg> hs, vs;
    for (const PagePath &p : page.content().paths) {
        if (p.has_curves) continue;
        if (p.stroked) {
            for (const auto &sp : p.subpaths)
                for (size_t i = 1; i < sp.size(); ++i) {
                    const QPointF a = sp[i - 1], b = sp[i];
                    // Tilts under 0.25 point are accepted as rounding, and the mean is taken as
                    // the position. Segments shorter than 2 points and slanted ones are ignored.
                    if (std::abs(a.y() - b.y()) < 0.25 && std::abs(a.x() - b.x()) >= 2)
                        hs.push_back(
                            {(a.y() + b.y()) / 2, std::min(a.x(), b.x()), std::max(a.x(), b.x()), p.line_width});
                    else if (std::abs(a.x() - b.x()) < 0.25 && std::abs(a.y() - b.y()) >= 2)
                        vs.push_back(
                            {(a.x() + b.x()) / 2, std::min(a.y(), b.y()), std::max(a.y(), b.y()), p.line_width});
                }
        } else if (p.filled && p.fill_grey < 0.5) {
            // Lines drawn as thin filled rectangles.
            const QRectF r = p.bounds;
            // The short side stands in for the stroke width, so both ways of drawing a line can be
            // compared by weight later.
            if (r.height() < 1.5 && r.width() >= 2) hs.push_back({r.center().y(), r.left(), r.right(), r.height()});
            else if (r.width() < 1.5 && r.height() >= 2) vs.push_back({r.center().x(), r.top(), r.bottom(), r.width()});
        }
    }
    hs = merge(hs);
    vs = merge(vs);
    const int nh = static_cast<int>(hs.size()), nv = static_cast<int>(vs.size());
    // Horizontals take the indices from 0 to nh - 1 and verticals follow from nh, so one array
    // links both kinds.
    std::vector<int> parent(static_cast<size_t>(nh + nv));
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < nh; ++i)
        for (int j = 0; j < nv; ++j) {
            const Seg &h = hs[static_cast<size_t>(i)], &v = vs[static_cast<size_t>(j)];
            // Both lines must reach the crossing, with half a point to spare, so that outer lines
            // that just meet at a corner still connect.
            if (v.at >= h.from - 0.5 && v.at <= h.to + 0.5 && h.at >= v.from - 0.5 && h.at <= v.to + 0.5)
                parent[static_cast<size_t>(find(parent, i))] = find(parent, nh + j);
        }
    std::map<int, std::pair<std::vector<Seg>, std::vector<Seg>>> groups;
    for (int i = 0; i < nh; ++i) groups[find(parent, i)].first.push_back(hs[static_cast<size_t>(i)]);
    for (int j = 0; j < nv; ++j) groups[find(parent, nh + j)].second.push_back(vs[static_cast<size_t>(j)]);
    std::vector<VectorBoard> boards;
    for (auto &[root, g] : groups) {
        auto &[gh, gv] = g;
        // Marks drawn on the board (square and triangle sides) touch the lines too: board lines
        // are about as long as each other, marks far shorter.
        const auto keep_long = [](std::vector<Seg> &segs) {
            std::vector<double> lengths;
            for (const Seg &s : segs) lengths.push_back(s.to - s.from);
            const double typical = median(lengths);
            // With a typical length of 216 points, anything under 108 goes, such as the 8-point
            // side of a square mark.
            std::erase_if(segs, [typical](const Seg &s) { return s.to - s.from < 0.5 * typical; });
        };
        keep_long(gh);
        keep_long(gv);
        if (gh.size() < 3 || gv.size() < 3) continue;
        std::vector<double> ys, xs;
        for (const Seg &s : gh) ys.push_back(s.at);
        for (const Seg &s : gv) xs.push_back(s.at);
        ys = distinct(ys, 0.3);
        xs = distinct(xs, 0.3);
        if (ys.size() < 3 || xs.size() < 3) continue;
        std::vector<double> dy, dx;
        for (size_t i = 1; i < ys.size(); ++i) dy.push_back(ys[i] - ys[i - 1]);
        for (size_t i = 1; i < xs.size(); ++i) dx.push_back(xs[i] - xs[i - 1]);
        // Drawings snapped to a device grid space their lines a little unevenly: the outer lines
        // give the step.
        const double sy = (ys.back() - ys.front()) / static_cast<double>(ys.size() - 1);
        const double sx = (xs.back() - xs.front()) / static_cast<double>(xs.size() - 1);
        // Steps may differ by a fifth of the larger: 12 by 10 passes, 12 by 9 does not.
        if (sx < 2 || sy < 2 || std::abs(sx - sy) > 0.2 * std::max(sx, sy)) continue;
        const auto even = [](const std::vector<double> &d, double s) {
            // At a step of 12, each gap must lie between 10.2 and 13.8. A missing line leaves a
            // gap of about two steps and rejects the whole group.
            return std::all_of(d.begin(), d.end(), [s](double v) { return std::abs(v - s) <= 0.15 * s; });
        };
        if (!even(dy, sy) || !even(dx, sx)) continue;
        VectorBoard b;
        b.xs = xs;
        b.ys = ys;
        b.x0 = xs.front(), b.x1 = xs.back(), b.y0 = ys.front(), b.y1 = ys.back();
        b.columns = static_cast<int>(xs.size());
        b.rows = static_cast<int>(ys.size());
        b.step = (sx + sy) / 2;
        (void)median(dx);
        std::vector<double> above, below, left, right;
        // Measures how far the crossing lines run past each outer line. On a side where the board
        // is cut off they continue beyond it, while at a true edge they end there. The median
        // keeps one odd line from deciding.
        for (const Seg &v : gv) above.push_back(b.y0 - v.from), below.push_back(v.to - b.y1);
        for (const Seg &h : gh) left.push_back(b.x0 - h.from), right.push_back(h.to - b.x1);
        const double cut = 0.25 * b.step;
        // At a step of 12, a typical overrun under 3 points counts as stopping. The order is top,
        // bottom, left, right, and the widths passed on below follow it.
        const GridEdges stopping{median(above) < cut, median(below) < cut, median(left) < cut, median(right) < cut};
        // The widest stroke at an outer line, the typical one of the lines inside.
        const auto width_at = [](const std::vector<Seg> &segs, double at) {
            double w = 0;
            for (const Seg &seg : segs)
                if (std::abs(seg.at - at) < 0.3) w = std::max(w, seg.width);
            return w;
        };
        std::vector<double> inner;
        // Outer lines are left out, since a heavier frame would raise the weight it is compared
        // with.
        for (const Seg &h : gh)
            if (h.at - b.y0 > 0.3 && b.y1 - h.at > 0.3) inner.push_back(h.width);
        for (const Seg &v : gv)
            if (v.at - b.x0 > 0.3 && b.x1 - v.at > 0.3) inner.push_back(v.width);
        b.edges = edges_by_line_weight(
            stopping, {width_at(gh, b.y0), width_at(gh, b.y1), width_at(gv, b.x0), width_at(gv, b.x1)}, median(inner));
        boards.push_back(std::move(b));
    }
    std::sort(boards.begin(), boards.end(), [](const VectorBoard &a, const VectorBoard &b) {
        return std::abs(a.y0 - b.y0) > 1 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    return boards;
}

std::vector<GridRegion> vector_grid_regions(const PdfPage &, double scale, const std::vector<VectorBoard> &boards) {
    std::vector<GridRegion> out;
    for (const VectorBoard &b : boards) {
        GridRegion r;
        // Only lengths are scaled: at a scale of 3, a step of 12 points becomes 36 pixels, while
        // counts and edges carry over.
        r.box = QRectF(b.x0 * scale, b.y0 * scale, (b.x1 - b.x0) * scale, (b.y1 - b.y0) * scale);
        r.columns = b.columns;
        r.rows = b.rows;
        r.step = b.step * scale;
        r.source = QStringLiteral("vector");
        r.edges = b.edges;
        out.push_back(r);
    }
    return out;
}

double frame_iou(const QRectF &box, const VectorBoard &board) { return box_iou(box.normalized(), board.box()); }

std::optional<VectorBoard> best_match(const QRectF &box, const std::vector<VectorBoard> &boards) {
    std::optional<VectorBoard> best;
    double best_score = 0;
    for (const VectorBoard &b : boards) {
        const QRectF inter = box.normalized().intersected(b.box());
        // The share of the board's own area that the box covers, taken as zero for a board without
        // area to avoid dividing by it.
        const double inside = b.box().width() * b.box().height() > 0
                                  ? inter.width() * inter.height() / (b.box().width() * b.box().height())
                                  : 0;
        const double iou = frame_iou(box, b);
        // A generous box around a small board has a low overlap: at four times the board's area it
        // scores only 0.25. Full containment lifts that to 0.9, which still loses to a tight fit
        // of 0.95. On equal scores the earlier board stays.
        const double score = std::max(iou, inside >= 0.8 ? inside * 0.9 : 0.0);
        if (score >= 0.3 && score > best_score) {
            best_score = score;
            best = b;
        }
    }
    return best;
}

namespace {

// A dark curve drawn round the disc `r`: a white stone's outline. A white disc without one is
// paper laid over the lines, as under a letter on an empty point.
bool outlined(const std::vector<PagePath> &paths, const QRectF &r) {
    // A quarter of width plus height is the mean radius. The disc's own path is among those
    // searched, so a disc filled and stroked in one path passes by itself.
    const double radius = (r.width() + r.height()) / 4;
    return std::any_of(paths.begin(), paths.end(), [&](const PagePath &o) {
        if (!o.stroked || !o.has_curves || o.stroke_grey >= 0.5) return false;
        const double other = (o.bounds.width() + o.bounds.height()) / 4;
        const QPointF d = o.bounds.center() - r.center();
        return std::hypot(d.x(), d.y()) < 0.2 * radius && other > 0.8 * radius && other < 1.25 * radius;
    });
}

} // namespace

std::vector<VectorStone> vector_stones(const PdfPage &page, const QRectF &box) {
    std::vector<VectorStone> out;
    const std::vector<PagePath> &paths = page.content().paths;
    for (const PagePath &p : paths) {
        if (!p.has_curves || !p.filled) continue;
        const QRectF r = p.bounds;
        if (r.width() < 2 || r.height() < 2) continue;
        // Slightly squashed circles pass, up to a ratio of 1.25 either way; longer curved shapes
        // are no stones.
        const double ratio = r.width() / r.height();
        if (ratio < 0.8 || ratio > 1.25 || !box.contains(r.center())) continue;
        if (p.fill_grey >= 0.5 && !outlined(paths, r)) continue;
        VectorStone s{r.center().x(), r.center().y(), (r.width() + r.height()) / 4,
                      p.fill_grey < 0.5 ? QStringLiteral("black") : QStringLiteral("white")};
        // The tolerance uses the larger radius, so the drawing order does not matter: a dot of
        // radius 1.2 and a stone of 5.5 match within 1.1 points, and the stone's size and colour
        // win.
        const auto same = std::find_if(out.begin(), out.end(), [&](const VectorStone &o) {
            return std::hypot(o.x - s.x, o.y - s.y) < 0.2 * std::max(s.radius, o.radius);
        });
        // A star point under a stone shares its centre: the larger disc is the stone.
        if (same == out.end()) out.push_back(s);
        else if (s.radius > same->radius) *same = s;
    }
    // Stones only: circle marks are smaller than the stones around them.
    if (!out.empty()) {
        std::vector<double> radii;
        for (const VectorStone &s : out) radii.push_back(s.radius);
        const double r = *std::max_element(radii.begin(), radii.end());
        // If the largest radius is 5.5, discs under 3.85 are removed, including star points left
        // on empty crossings.
        out.erase(std::remove_if(out.begin(), out.end(), [r](const VectorStone &s) { return s.radius < 0.7 * r; }),
                  out.end());
    }
    return out;
}

} // namespace eklo::recognition
