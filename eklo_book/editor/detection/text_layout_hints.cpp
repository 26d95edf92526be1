/*
 * Converts the text layer of a PDF page into padded pixel rectangles, then uses them to drop board
 * candidates that enclose text and to cut boxes whose top reaches over a task number. Hints must
 * be built at the scale of the candidates and boxes they meet, because overlaps are computed
 * directly in one coordinate system. The two lattice checks work without hints: they compare sizes
 * and centres with the medians of the set and return an empty list when the boxes are irregular.
 * Nothing but the logger is kept between calls.
 */
#include "eklo_book/editor/detection/text_layout_hints.h"

#include "eklo_book/editor/detection/grid_layouts.h"
#include "eklo_core/logging.h"

#include <algorithm>

namespace eklo::book {

namespace {

using detect::centre_x;
using detect::centre_y;
using detect::median;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// An empty string gives false, although std::all_of over an empty range would give true.
bool all_of_text(const QString &text, bool (*test)(QChar)) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), test);
}

} // namespace

TextHints text_layout_hints(const recognition::PageContent &content, const QStringList &drawing_fonts, double scale) {
    TextHints hints;
    // A zero or negative scale counts as 1, which leaves the hints in points.
    const double s = scale > 0 ? scale : 1.0;
    for (const recognition::PageLine &line : content.lines) {
        QString text;
        QRectF box;
        double largest = 0;
        bool any = false;
        for (const recognition::PageChar &c : line.chars) {
            // Fonts are checked per character, so a line that mixes a drawing font with ordinary
            // text can still give a hint, built from the other characters alone.
            if (drawing_fonts.contains(c.font)) continue;
            any = true;
            text += QString::fromUcs4(&c.code, 1);
            // A character with neither width nor height still adds its text but cannot stretch the
            // rectangle towards its position.
            if (c.box.width() > 0 || c.box.height() > 0) box = box.isNull() ? c.box : box.united(c.box);
            largest = std::max(largest, c.size);
        }
        if (!any) continue;
        text = text.trimmed();
        QString compact;
        // Inner blanks are dropped so that the length limits below count visible characters: "1 2"
        // is judged as "12".
        for (const QChar ch : text)
            if (!ch.isSpace()) compact += ch;
        if (compact.isEmpty() || box.isNull()) continue;
        // The font size is compared unscaled. "27" at size 14 is a task number; at size 10 it is
        // too short for ordinary text as well and gives no hint.
        const bool large_number = compact.size() <= 3 && all_of_text(compact, [](QChar c) { return c.isDigit(); }) &&
                                  largest >= 12.0;
        const bool short_label = compact.size() <= 2 && all_of_text(compact, [](QChar c) { return c.isLetter(); });
        const bool ordinary = compact.size() >= 5;
        // What remains is either a large number or a line of at least five visible characters, so
        // "a", "abc" and "1998" give no hint.
        if (short_label || (!large_number && !ordinary)) continue;
        // Padding is added after scaling and is at least one pixel: at scale 2 it is 3 pixels left
        // and right and 2 above and below, at scale 0.5 it is 1 on each side.
        const double mx = std::max(1.0, 1.5 * s), my = std::max(1.0, s);
        TextHint hint{box.left() * s - mx, box.top() * s - my, box.right() * s + mx, box.bottom() * s + my,
                      large_number ? QStringLiteral("task_number") : QStringLiteral("text")};
        hint.x0 = std::max(0.0, hint.x0);
        hint.y0 = std::max(0.0, hint.y0);
        hints.push_back(hint);
    }
    return hints;
}

// One matching hint is enough to drop a candidate; the others keep their input order.
Candidates _filter_diagram_candidates_by_text_layout(const Candidates &candidates, const TextHints &hints) {
    if (candidates.empty() || hints.empty()) return candidates;
    Candidates kept;
    size_t rejected = 0;
    for (const Candidate &c : candidates) {
        // Candidates with this source tag are kept without a test, even when text lies well inside
        // them.
        if (c.source == source_tag::AGGRESSIVE) {
            kept.push_back(c);
            continue;
        }
        bool reject = false;
        for (const TextHint &hint : hints) {
            const double iw = std::min(c.x + c.w, hint.x1) - std::max(c.x, hint.x0);
            const double ih = std::min(c.y + c.h, hint.y1) - std::max(c.y, hint.y0);
            // For rectangles that lie apart in both directions both extents are negative, and
            // their product would pass for a real overlap.
            if (iw <= 0 || ih <= 0) continue;
            const double overlap = iw * ih;
            const double hint_area = std::max(1.0, (hint.x1 - hint.x0) * (hint.y1 - hint.y0));
            const double cand_area = std::max(1.0, c.w * c.h);
            const double hx = (hint.x0 + hint.x1) / 2, hy = (hint.y0 + hint.y1) / 2;
            // The share is the margin cut from each side: with 0.15, a candidate at x 100 and 200
            // wide needs the hint's centre between 130 and 270, and likewise vertically.
            const auto centre_within = [&](double share) {
                return hx >= c.x + share * c.w && hx <= c.x + c.w - share * c.w && hy >= c.y + share * c.h &&
                       hy <= c.y + c.h - share * c.h;
            };
            if (hint.kind == QStringLiteral("task_number")) {
                if (centre_within(0.15) && overlap / hint_area >= 0.55) reject = true;
            } else if (centre_within(0.06) && overlap / hint_area >= 0.7 && hint_area >= 0.012 * cand_area) {
                // Ordinary text must also fill at least 1.2 percent of the candidate. In a 200 by
                // 200 candidate that is 480 square pixels, so a 20 by 10 hint never rejects it,
                // while a 60 by 10 hint can.
                reject = true;
            }
            if (reject) break;
        }
        if (reject) ++rejected;
        else kept.push_back(c);
    }
    if (rejected > 0)
        log().info(QStringLiteral("[LAYOUT_HINTS] Rejected %1 candidate(s) that contained PDF text; %2 remain")
                       .arg(rejected)
                       .arg(kept.size()));
    return kept;
}

Boxes _trim_grid_candidates_below_task_numbers(const Boxes &boxes, const TextHints &hints, double min_height,
                                               double scale) {
    if (boxes.empty()) return {};
    if (hints.empty()) return boxes;
    std::vector<double> heights;
    for (const QRectF &b : boxes) heights.push_back(b.height());
    // The lower quartile serves as the height of an untouched board, so a few boxes made taller by
    // a number hardly raise it.
    const double reference = detect::quantile(heights, 0.25);
    const double s = scale > 0 ? scale : 1.0;
    // With a minimum of 50 points at scale 2, more than 88 pixels must remain below a cut.
    const double least = std::max(1.0, min_height * s * 0.88);
    const double margin = std::max(4.0, 4.5 * s);
    Boxes out;
    for (const QRectF &b : boxes) {
        const double x = b.x(), y = b.y(), w = b.width(), h = b.height(), bottom = y + h;
        std::optional<double> lowest;
        for (const TextHint &hint : hints) {
            if (hint.kind != QStringLiteral("task_number")) continue;
            const double hx = (hint.x0 + hint.x1) / 2;
            // The number's centre may lie from 5 percent of the width outside the left edge to 38
            // percent inside it; numbers further right do not trim the box.
            if (hx < x - 0.05 * w || hx > x + 0.38 * w) continue;
            if (hint.y1 < y - 0.1 * h || hint.y0 > y + 0.5 * h) continue;
            const double cut = hint.y1 + margin;
            // Only a clearly overtall box is cut, and the rest must resemble the reference. With
            // reference 200 and scale 2, a box from 100 to 340 and a number ending at 131 give a
            // cut at 140 and a remaining height of 200, which lies within 152 to 276.
            if (h <= 1.14 * reference || cut < y + 0.12 * h || cut >= bottom - least) continue;
            const double trimmed = bottom - cut;
            if (trimmed < 0.76 * reference || trimmed > 1.38 * reference) continue;
            // With several acceptable numbers the lowest cut wins, so the box starts below all of
            // them.
            if (!lowest || cut > *lowest) lowest = cut;
        }
        out.push_back(lowest ? QRectF(x, *lowest, w, bottom - *lowest) : b);
    }
    return out;
}

Boxes _regular_two_column_aggressive_lattice(const Boxes &boxes, int max_diagrams) {
    // A negative limit counts as 0, which refuses every set, as at least four boxes are needed.
    if (boxes.size() < 4 || static_cast<int>(boxes.size()) > std::max(0, max_diagrams)) return {};
    std::vector<double> ws, hs;
    for (const QRectF &b : boxes) {
        ws.push_back(b.width());
        hs.push_back(b.height());
    }
    const double mw = median(ws), mh = median(hs);
    if (mw <= 0 || mh <= 0) return {};
    // One box more than 28 percent off a median rejects the whole set instead of being left out,
    // so the result is the full input or nothing.
    for (const QRectF &b : boxes)
        if (b.width() < 0.72 * mw || b.width() > 1.28 * mw || b.height() < 0.72 * mh || b.height() > 1.28 * mh)
            return {};
    const double split = detect::column_split(boxes);
    std::vector<double> left, right;
    for (const QRectF &b : boxes) (centre_x(b) <= split ? left : right).push_back(centre_x(b));
    // Both columns need the same count, so an odd number of boxes never passes.
    if (left.size() < 2 || right.size() < 2 || left.size() != right.size()) return {};
    if (median(right) - median(left) < 0.8 * mw) return {};
    return boxes;
}

// Seven usable boxes are enough for nine cells. Gaps are filled with computed rectangles, so the
// result may hold boxes that were not in the input.
Boxes _regular_three_by_three_lattice(const Boxes &input) {
    if (input.size() < 7) return {};
    try {
        std::vector<double> ws, hs;
        for (const QRectF &b : input) {
            if (b.width() > 0) ws.push_back(b.width());
            if (b.height() > 0) hs.push_back(b.height());
        }
        if (ws.size() < 7 || hs.size() < 7) return {};
        std::vector<double> all_w, all_h;
        for (const QRectF &b : input) {
            all_w.push_back(b.width());
            all_h.push_back(b.height());
        }
        const double mw = median(all_w), mh = median(all_h);
        if (mw <= 0 || mh <= 0) return {};
        Boxes boxes;
        // Unlike the two-column check, boxes of unusual size are dropped here and the rest go on,
        // provided seven remain.
        for (const QRectF &b : input)
            if (b.width() >= 0.62 * mw && b.width() <= 1.38 * mw && b.height() >= 0.62 * mh && b.height() <= 1.38 * mh)
                boxes.push_back(b);
        if (boxes.size() < 7) return {};
        // Sorted values join the last group while they lie within the tolerance of its mean, so
        // sorting must come first. With tolerance 52, the values 300, 100 and 110 give the means
        // 105 and 300.
        const auto clusters = [](std::vector<double> values, double tolerance) {
            std::sort(values.begin(), values.end());
            std::vector<std::vector<double>> groups;
            for (const double v : values) {
                if (!groups.empty()) {
                    const auto &g = groups.back();
                    double mean = 0;
                    for (const double m : g) mean += m;
                    mean /= static_cast<double>(g.size());
                    if (v - mean <= tolerance) {
                        groups.back().push_back(v);
                        continue;
                    }
                }
                groups.push_back({v});
            }
            std::vector<double> means;
            for (const auto &g : groups) {
                double mean = 0;
                for (const double m : g) mean += m;
                means.push_back(mean / static_cast<double>(g.size()));
            }
            return means;
        };
        std::vector<double> cxs, cys;
        for (const QRectF &b : boxes) {
            cxs.push_back(centre_x(b));
            cys.push_back(centre_y(b));
        }
        const std::vector<double> columns = clusters(cxs, 0.52 * mw), rows = clusters(cys, 0.52 * mh);
        if (columns.size() != 3 || rows.size() != 3) return {};
        for (size_t i = 1; i < 3; ++i)
            if (columns[i] - columns[i - 1] < 0.7 * mw || rows[i] - rows[i - 1] < 0.7 * mh) return {};
        const double reach = 0.52 * std::max(mw, mh);
        Boxes cells;
        for (const double ry : rows)
            for (const double cx : columns) {
                const QRectF *nearest = nullptr;
                double best = 0;
                for (const QRectF &b : boxes) {
                    const double d = std::pow(centre_x(b) - cx, 2) + std::pow(centre_y(b) - ry, 2);
                    if (!nearest || d < best) {
                        nearest = &b;
                        best = d;
                    }
                }
                // A crossing with no box centre within reach gets a rectangle of median size
                // centred on it, which keeps the result at nine cells.
                if (nearest && std::sqrt(best) <= reach) cells.push_back(*nearest);
                else cells.emplace_back(cx - mw / 2, ry - mh / 2, mw, mh);
            }
        return cells;
    } catch (const std::exception &e) {
        // An exception becomes the same empty result as an irregular page, so callers need no
        // handling of their own.
        log().debug(
            QStringLiteral("[DIAGRAM_DETECTION] Could not build 3x3 lattice: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

} // namespace eklo::book
