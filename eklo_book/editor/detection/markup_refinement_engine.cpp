/*
 * Turns one page's stored diagram boxes, its vector boards and, on request, the detector's
 * findings into a list of proposals for the review. Data flows through
 * build_markup_refinement_preview: bounds for the stored rows come first, then duplicates,
 * detector bounds, splits and new boxes, and last positions and the quality audit. The order
 * matters, because later stages read the proposals and duplicate marks left by earlier ones. Boxes
 * are held as left, top, right, bottom in page units; pixel positions are those values times the
 * render scale. The small geometry helpers supply the overlap measures on which the decisions
 * rest.
 */
#include "eklo_book/editor/detection/markup_refinement_engine.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/grid_refinement.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/markup_bounds.h"
#include "eklo_recognition/markup_duplicates.h"
#include "eklo_recognition/markup_quality.h"

#include <opencv2/imgproc.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

namespace eklo::book {

const core::Logger &refinement_log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.markup_refinement"));
    return logger;
}

namespace {

// An inverted or empty box has area 0, so callers that divide by an area first raise it to at
// least 1 or test it for zero.
double area(const PointBox &b) { return std::max(0.0, b[2] - b[0]) * std::max(0.0, b[3] - b[1]); }

// Boxes that merely touch along an edge give 0, since both the shared width and height must be
// positive.
double intersection(const PointBox &a, const PointBox &b) {
    const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    return w > 0 && h > 0 ? w * h : 0.0;
}

// Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int iround(double v) { return static_cast<int>(std::nearbyint(v)); }

QString box_text(const PointBox &b) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// One edge moved by two whole units is enough; four edges each moved by one unit still count as
// unchanged.
bool changed_by_two(const WholeBox &a, const WholeBox &b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) >= 2) return true;
    return false;
}

QVariantList box_list(const WholeBox &b) { return {b[0], b[1], b[2], b[3]}; }

// Whether a run of at least `min_run` consecutive profile values is at most 0.035.
bool blank_run(const std::vector<double> &profile, int min_run) {
    int run = 0;
    for (const double v : profile) {
        // A single darker value restarts the count, so scattered blank columns or rows do not add
        // up to a gap.
        run = v <= 0.035 ? run + 1 : 0;
        if (run >= min_run) return true;
    }
    return false;
}

// The two-box test of the split gap: a blank strip between the boxes, side by side or stacked.
bool two_box_gap(const cv::Mat &gray, const PointBox &a, const PointBox &b, double scale) {
    const double wa = a[2] - a[0], wb = b[2] - b[0], ha = a[3] - a[1], hb = b[3] - b[1];
    const double narrow = std::min(wa, wb), low = std::min(ha, hb);
    const double y_overlap = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    const double x_overlap = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    // The boxes count as side by side when their shared height is at least 55% of the lower box,
    // and as stacked by the same test on widths.
    bool side = y_overlap >= 0.55 * low;
    const bool above = x_overlap >= 0.55 * narrow;
    // When both tests pass, the larger distance between centres decides, and a tie goes to side by
    // side. The sums are twice the centres, which does not affect the comparison.
    if (side && above) side = std::abs((a[0] + a[2]) - (b[0] + b[2])) >= std::abs((a[1] + a[3]) - (b[1] + b[3]));
    else if (!side && !above) return false;
    const double s = std::max(0.1, scale);
    std::vector<double> profile;
    int min_run = 0;
    if (side) {
        const PointBox &left = (a[0] + a[2]) <= (b[0] + b[2]) ? a : b;
        // The comparison is by address, so two boxes with equal coordinates still yield one left
        // and one right box.
        const PointBox &right = &left == &a ? b : a;
        double top = std::max(a[1], b[1]), bottom = std::min(a[3], b[3]);
        const double len = bottom - top;
        // Cutting 6% off each end of the shared span keeps marks near the box corners from
        // spoiling the profile.
        top += 0.06 * len;
        bottom -= 0.06 * len;
        const int boundary = iround((left[2] + right[0]) / 2.0 * s);
        // The strip reaches 9% of the narrower width to each side of the midpoint, held between 8
        // and 30 pixels. With a width of 100 and a scale of 2 that is 18 pixels, so 37 columns are
        // read, and the blank run must be max(4, 5) = 5 columns long.
        const int half = std::clamp(iround(0.09 * narrow * s), 8, 30);
        const int r0 = std::max(0, iround(top * s)), r1 = std::min(gray.rows, iround(bottom * s));
        const int c0 = std::max(0, boundary - half), c1 = std::min(gray.cols - 1, boundary + half);
        // An empty range must leave here, as the row count is the divisor below. The last column
        // is inclusive and the last row exclusive, hence the different limits above.
        if (r1 <= r0 || c1 < c0) return false;
        for (int c = c0; c <= c1; ++c) {
            int dark = 0;
            // The pixels are read as single 8-bit values, so the image must be one-channel grey;
            // values below 190 count as dark.
            for (int r = r0; r < r1; ++r) dark += gray.at<uchar>(r, c) < 190;
            profile.push_back(double(dark) / (r1 - r0));
        }
        min_run = std::max(4, iround(0.025 * narrow * s));
    } else {
        // The same measurement turned by 90 degrees: the profile now runs over rows, and the lower
        // height sets the strip and the run length.
        const PointBox &upper = (a[1] + a[3]) <= (b[1] + b[3]) ? a : b;
        const PointBox &lower = &upper == &a ? b : a;
        double l = std::max(a[0], b[0]), r = std::min(a[2], b[2]);
        const double len = r - l;
        l += 0.06 * len;
        r -= 0.06 * len;
        const int boundary = iround((upper[3] + lower[1]) / 2.0 * s);
        const int half = std::clamp(iround(0.09 * low * s), 8, 30);
        const int c0 = std::max(0, iround(l * s)), c1 = std::min(gray.cols, iround(r * s));
        const int r0 = std::max(0, boundary - half), r1 = std::min(gray.rows - 1, boundary + half);
        if (c1 <= c0 || r1 < r0) return false;
        for (int row = r0; row <= r1; ++row) {
            int dark = 0;
            for (int c = c0; c < c1; ++c) dark += gray.at<uchar>(row, c) < 190;
            profile.push_back(double(dark) / (c1 - c0));
        }
        min_run = std::max(4, iround(0.025 * low * s));
    }
    return !profile.empty() && blank_run(profile, min_run);
}

// Boxes in reading order; each sorted box takes the next unplaced index with that box.
QList<int> reading_order(const QList<PointBox> &boxes) {
    Boxes rects;
    for (const PointBox &b : boxes) rects.push_back(QRectF(b[0], b[1], b[2] - b[0], b[3] - b[1]));
    const Boxes sorted = _sort_diagram_boxes_reading_order(rects);
    QList<int> order;
    // Marking indices as placed lets two equal boxes at 0 and 1 come out as 0 and 1, not as 0
    // twice. The result holds indices into the input, so callers can reorder whatever runs
    // parallel to it.
    std::vector<bool> placed(boxes.size(), false);
    for (const QRectF &r : sorted)
        for (qsizetype i = 0; i < boxes.size(); ++i)
            if (!placed[i] && rects[i] == r) {
                placed[i] = true;
                order.append(int(i));
                break;
            }
    return order;
}

} // namespace

WholeBox rounded_box(const PointBox &b) { return {iround(b[0]), iround(b[1]), iround(b[2]), iround(b[3])}; }
PointBox point_box(const WholeBox &b) { return {double(b[0]), double(b[1]), double(b[2]), double(b[3])}; }
// Built from two corners, not from a corner and a size, so from_rect gives the same edges back.
QRectF to_rect(const PointBox &b) { return QRectF(QPointF(b[0], b[1]), QPointF(b[2], b[3])); }
PointBox from_rect(const QRectF &r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

// Returns intersection over union, then the share of the smaller box that is covered. A 10 by 10
// box inside a 20 by 20 box gives 0.25 and 1.0; a zero divisor gives 0.
std::pair<double, double> _markup_box_overlap(const PointBox &first, const PointBox &second) {
    const double inter = intersection(first, second);
    const double uni = area(first) + area(second) - inter;
    const double smaller = std::min(area(first), area(second));
    return {uni > 0 ? inter / uni : 0.0, smaller > 0 ? inter / smaller : 0.0};
}

// Taking the larger measure makes a nested box score 1.0 however small it is, which plain
// intersection over union would hide.
double overlap_score(const PointBox &first, const PointBox &second) {
    const auto [iou, small] = _markup_box_overlap(first, second);
    return std::max(iou, small);
}

// Finds the detected boxes that together could replace one stored box, or returns an empty list.
// Two boxes 45 wide at the left and right ends of a 100 by 100 stored box pass: each covers 4500
// of 10000, and their common bounds fill the stored box.
QList<PointBox> _markup_split_candidates(const PointBox &stored, const QList<PointBox> &candidates,
                                         bool allow_multiple) {
    const double stored_area = std::max(1.0, area(stored));
    QList<PointBox> matches;
    for (const PointBox &c : candidates) {
        const double inter = intersection(c, stored);
        // At least 72% of the candidate must lie inside the stored box, and it must cover 18% of
        // that box, or only 1.5% when many parts are allowed.
        if (inter >= 0.72 * std::max(1.0, area(c)) && inter >= (allow_multiple ? 0.015 : 0.18) * stored_area)
            matches.append(c);
    }
    // Without allow_multiple exactly two parts are accepted; a third match makes the split
    // ambiguous and cancels it.
    if (!allow_multiple && matches.size() != 2) return {};
    if (allow_multiple) {
        if (matches.size() < 2 || matches.size() > 20) return {};
        double sum = 0;
        for (const PointBox &m : matches) sum += area(m);
        // Since tiny parts are let through in this mode, their summed area must reach 35% of the
        // stored box.
        if (sum < 0.35 * area(stored)) return {};
    }
    // Parts that overlap noticeably are probably two readings of one diagram, so one such pair
    // rejects the whole split.
    for (qsizetype i = 0; i < matches.size(); ++i)
        for (qsizetype j = i + 1; j < matches.size(); ++j)
            if (overlap_score(matches[i], matches[j]) >= 0.25) return {};
    PointBox bound = matches[0];
    for (const PointBox &m : matches)
        bound = {std::min(bound[0], m[0]), std::min(bound[1], m[1]), std::max(bound[2], m[2]),
                 std::max(bound[3], m[3])};
    // The parts must span the stored box; two matches huddled in one corner leave too much of it
    // unexplained.
    if (intersection(bound, stored) < 0.65 * stored_area) return {};
    return matches;
}

// For more than two boxes, blank gaps are treated as links and the boxes must form one connected
// group. In a two by two arrangement the diagonal pairs need no gap of their own, because they are
// linked through a shared neighbour.
bool _markup_has_clear_split_gap(const cv::Mat &gray, const QList<PointBox> &candidates, double render_scale) {
    if (gray.empty() || candidates.size() < 2) return false;
    if (candidates.size() == 2) return two_box_gap(gray, candidates[0], candidates[1], render_scale);
    const qsizetype n = candidates.size();
    const auto neighbours = [&](const PointBox &a, const PointBox &b) {
        const double x_overlap = std::min(a[2], b[2]) - std::max(a[0], b[0]);
        const double y_overlap = std::min(a[3], b[3]) - std::max(a[1], b[1]);
        const bool aligned = x_overlap >= 0.55 * std::min(a[2] - a[0], b[2] - b[0]) ||
                             y_overlap >= 0.55 * std::min(a[3] - a[1], b[3] - b[1]);
        return aligned && two_box_gap(gray, a, b, render_scale);
    };
    std::vector<bool> reached(n, false);
    // The search starts at the first box and visits each reached box once, so it ends even when
    // the links form a ring.
    std::deque<qsizetype> queue{0};
    reached[0] = true;
    while (!queue.empty()) {
        const qsizetype i = queue.front();
        queue.pop_front();
        for (qsizetype j = 0; j < n; ++j)
            if (!reached[j] && neighbours(candidates[i], candidates[j])) {
                reached[j] = true;
                queue.push_back(j);
            }
    }
    return std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
}

// Recognises a candidate that is really several known boxes taken together. Two boxes covering 45%
// each give 0.9 and reject it, while one box covering 90% does not count here and is left to the
// overlap test of the caller.
bool _markup_candidate_covered_by_boxes(const PointBox &candidate, const QList<PointBox> &boxes) {
    const double a = std::max(1.0, area(candidate));
    int count = 0;
    double sum = 0;
    for (const PointBox &b : boxes) {
        const double ratio = intersection(candidate, b) / a;
        // Slivers below 10% are ignored, so a neighbour that barely touches neither raises the
        // count nor the sum.
        if (ratio >= 0.1) {
            ++count;
            sum += ratio;
        }
    }
    return count >= 2 && sum >= 0.7;
}

// The pattern is tied to the start of the trimmed line: "Diagram 12" and "white to play" match,
// "see Diagram 12" does not.
bool is_markup_caption_line(const QString &text) {
    static const QRegularExpression caption(
        QStringLiteral(
            R"(^(?:(?:Диа\.|Диаграмма)\s*\d|Diagram\s*\d|Ход\s+(?:белых|чёрных|черных)|(?:Black|White)\s+to\s+(?:play|move)))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return caption.match(text.trimmed()).hasMatch();
}

// Returns the share of the box covered by words and the number of words touching it, however
// slightly. Overlapping words are counted twice in the sum, hence the cap at 1.
std::pair<double, int> markup_text_coverage(const std::vector<recognition::PageWord> &words, const PointBox &box) {
    double covered = 0;
    int count = 0;
    for (const recognition::PageWord &w : words) {
        const double inter = intersection(from_rect(w.box.normalized()), box);
        if (inter > 0) {
            covered += inter;
            ++count;
        }
    }
    return {std::min(1.0, covered / std::max(1.0, area(box))), count};
}

// Builds the map form that the recognition package works on. The vector board, duplicate and split
// keys are left out when unset, whereas a missing stored box or original position is present as an
// invalid value.
QVariantMap PreviewItem::to_map() const {
    QVariantMap m{{"link_id", link_id},
                  {"position", position},
                  {"original_position", original_position ? QVariant(*original_position) : QVariant()},
                  {"page", page},
                  {"stored", stored ? QVariant(box_list(*stored)) : QVariant()},
                  {"proposed", box_list(proposed)},
                  {"changed", changed},
                  {"kind", kind}};
    if (vector_board)
        m.insert("vector_board",
                 QVariantList{(*vector_board)[0], (*vector_board)[1], (*vector_board)[2], (*vector_board)[3]});
    if (duplicate_of) m.insert("duplicate_of", *duplicate_of);
    if (!split_group.isEmpty()) m.insert("split_group", split_group);
    if (split_from) m.insert("split_from", *split_from);
    return m;
}

// Keys absent from the map reset the fields to false and an empty list.
void PreviewItem::read_audit(const QVariantMap &map) {
    grid_verified = map.value("grid_verified").toBool();
    warnings = map.value("warnings").toStringList();
}

// Runs the permissive detector on an RGB copy and returns its pixel boxes in page units. A scale
// of zero or less is taken as 1.0, which also avoids dividing by zero.
QList<PointBox> detect_missing_markup_boxes(RefinementPageSource &source, int page_number, const cv::Mat &page_bgr,
                                            double render_scale, const std::vector<QRectF> &captions,
                                            const std::vector<recognition::VectorBoard> &boards) {
    cv::Mat rgb;
    cv::cvtColor(page_bgr, rgb, cv::COLOR_BGR2RGB);
    const double s = render_scale > 0 ? render_scale : 1.0;
    QList<PointBox> boxes;
    for (const QRectF &px : source.detect_permissive(page_number, rgb, s)) {
        const PointBox box{px.x() / s, px.y() / s, (px.x() + px.width()) / s, (px.y() + px.height()) / s};
        // A box whose four edges each lie within one unit of a vector board keeps its bounds; the
        // others have a caption below cut off.
        const bool on_board = std::any_of(boards.begin(), boards.end(), [&](const recognition::VectorBoard &b) {
            return std::abs(box[0] - b.x0) <= 1.0 && std::abs(box[1] - b.y0) <= 1.0 && std::abs(box[2] - b.x1) <= 1.0 &&
                   std::abs(box[3] - b.y1) <= 1.0;
        });
        boxes.append(on_board ? box : from_rect(recognition::trim_bottom_caption(page_bgr, to_rect(box), s, captions)));
    }
    return boxes;
}

// Works only on the preview it returns: the source is read, and saving is left to the caller. With
// find_missing off, the stages that use the detector are skipped, so the result holds just the
// stored rows, with their proposals and duplicates.
RefinementPreview build_markup_refinement_preview(RefinementPageSource &source, int page_number, bool find_missing) {
    constexpr double S = REFINEMENT_RENDER_SCALE;
    const cv::Mat bgr = source.render_bgr(page_number, S);
    const cv::Mat grey = recognition::to_grey(bgr);
    const double page_w = bgr.cols / S, page_h = bgr.rows / S;
    const QList<StoredRow> rows = source.stored_rows(page_number);
    const std::vector<QRectF> captions = source.caption_lines(page_number);
    const std::vector<recognition::VectorBoard> boards = source.vector_boards(page_number);

    RefinementPreview preview;
    preview.page = page_number;
    // Runs parallel to preview.items until the detector stage appends further items.
    QList<std::optional<size_t>> board_of; // index into `boards` per stored item
    for (const StoredRow &row : rows) {
        const PointBox &st = row.stored;
        std::optional<size_t> board_index;
        if (const auto match = recognition::best_match(to_rect(st), boards))
            for (size_t b = 0; b < boards.size(); ++b)
                if (boards[b].box() == match->box()) {
                    board_index = b;
                    break;
                }
        // The search window is the stored box plus 25 units on each side, pulled in to the
        // midpoint towards a neighbour. With a left edge at 100 and a neighbour ending at 90, L
        // becomes max(75, 95) = 95, so the refinement cannot wander into the neighbour's diagram.
        double L = st[0] - 25, T = st[1] - 25, R = st[2] + 25, B = st[3] + 25;
        for (const StoredRow &other : rows) {
            if (other.link_id == row.link_id) continue;
            const PointBox &o = other.stored;
            // Only rows sharing some height can limit left and right, and only rows sharing some
            // width can limit top and bottom. A row overlapping this one in both directions limits
            // nothing.
            if (std::min(st[3], o[3]) - std::max(st[1], o[1]) > 0) {
                if (o[2] <= st[0]) L = std::max(L, (o[2] + st[0]) / 2);
                if (o[0] >= st[2]) R = std::min(R, (st[2] + o[0]) / 2);
            }
            if (std::min(st[2], o[2]) - std::max(st[0], o[0]) > 0) {
                if (o[3] <= st[1]) T = std::max(T, (o[3] + st[1]) / 2);
                if (o[1] >= st[3]) B = std::min(B, (st[3] + o[1]) / 2);
            }
        }
        PointBox proposal = st;
        if (board_index) {
            const recognition::VectorBoard &b = boards[*board_index];
            // A matched vector board gives its own bounds, and the image is not consulted.
            proposal = {b.x0, b.y0, b.x1, b.y1};
        } else {
            const double x0 = std::clamp(L * S, 0.0, double(bgr.cols)), y0 = std::clamp(T * S, 0.0, double(bgr.rows));
            const double x1 = std::clamp(R * S, 0.0, double(bgr.cols)), y1 = std::clamp(B * S, 0.0, double(bgr.rows));
            const QRectF refined = _refine_candidate_to_grid_bounds(grey, QRectF(x0, y0, x1 - x0, y1 - y0), S, 20, 20,
                                                                    page_w, page_h, bgr.cols, bgr.rows);
            PointBox box{std::max(0.0, refined.x() / S), std::max(0.0, refined.y() / S),
                         std::min(page_w, (refined.x() + refined.width()) / S),
                         std::min(page_h, (refined.y() + refined.height()) / S)};
            box = from_rect(recognition::trim_bottom_caption(bgr, to_rect(box), S, captions));
            // The test comes after the caption trim, so a trim that cuts too deep is caught as
            // well: below 35% of the stored area the stored box is kept.
            proposal = area(box) < 0.35 * std::max(1.0, area(st)) ? st : box;
        }
        PreviewItem item;
        item.link_id = row.link_id;
        item.original_position = row.position;
        item.page = page_number;
        item.stored = rounded_box(st);
        item.proposed = rounded_box(proposal);
        item.changed = changed_by_two(*item.stored, item.proposed);
        // Shifts below two units are dropped entirely, so an unchanged item proposes exactly its
        // stored box.
        if (!item.changed) item.proposed = *item.stored;
        item.kind = QStringLiteral("existing");
        if (board_index) {
            const recognition::VectorBoard &b = boards[*board_index];
            item.vector_board = PointBox{b.x0, b.y0, b.x1, b.y1};
        }
        preview.items.append(item);
        board_of.append(board_index);
    }
    // One owner per vector board: the highest frame overlap, the first on a tie.
    for (size_t b = 0; b < boards.size(); ++b) {
        std::optional<qsizetype> owner;
        // Starting below zero lets even a row with no frame overlap become owner, so a board with
        // matched rows has one and the dereference below is valid.
        double best = -1;
        for (qsizetype i = 0; i < preview.items.size(); ++i) {
            if (board_of[i] != b) continue;
            const double iou = recognition::frame_iou(to_rect(rows[i].stored), boards[b]);
            if (iou > best) {
                best = iou;
                owner = i;
            }
        }
        for (qsizetype i = 0; i < preview.items.size(); ++i) {
            if (board_of[i] != b || i == owner) continue;
            PreviewItem &item = preview.items[i];
            item.kind = QStringLiteral("duplicate");
            item.duplicate_of = rows[*owner].link_id;
            // A duplicate proposes no new bounds, which undoes the board bounds given to it above.
            item.proposed = *item.stored;
            item.changed = false;
        }
    }

    if (find_missing) {
        const std::vector<recognition::PageWord> words = source.ordinary_words(page_number);
        QList<PointBox> detected;
        for (const PointBox &box : detect_missing_markup_boxes(source, page_number, bgr, S, captions, boards)) {
            const auto [coverage, count] = markup_text_coverage(words, box);
            // Both conditions must hold, so a diagram crossed by one or two large words is still
            // kept.
            if (coverage >= 0.25 && count >= 3) {
                refinement_log().debug(
                    QStringLiteral("[MARKUP_REFINEMENT] Page %1 rejected text-like candidate %2 (words=%3 coverage=%4)")
                        .arg(page_number)
                        .arg(box_text(box))
                        .arg(count)
                        .arg(QString::number(coverage, 'f', 3)));
                continue;
            }
            detected.append(box);
        }
        QVariantList maps;
        for (const PreviewItem &item : preview.items) maps.append(item.to_map());
        std::vector<QRectF> detected_rects;
        for (const PointBox &d : detected) detected_rects.push_back(to_rect(d));
        recognition::mark_redundant_frames(maps, detected_rects);
        for (qsizetype i = 0; i < preview.items.size(); ++i) {
            const QVariant dup = maps[i].toMap().value("duplicate_of");
            // Duplicates already tied to a vector board keep their owner. Items marked here keep
            // their kind, so the stages below test duplicate_of and not the kind.
            if (!preview.items[i].duplicate_of && dup.isValid() && !dup.isNull())
                preview.items[i].duplicate_of = dup.toLongLong();
        }
        // Fixed before items are appended, so the loops below visit stored rows only; split and
        // new items have no stored box to dereference.
        const qsizetype stored_count = preview.items.size();
        // Bounds from the detector.
        for (qsizetype i = 0; i < stored_count; ++i) {
            PreviewItem &item = preview.items[i];
            if (item.duplicate_of) continue;
            const PointBox st = point_box(*item.stored);
            QList<PointBox> matches;
            for (const PointBox &d : detected)
                if (overlap_score(st, d) >= 0.65) matches.append(d);
            // With no match or several, the earlier proposal stands, as there is no clear choice.
            if (matches.size() != 1) continue;
            const PointBox &d = matches[0];
            // True when one box holds at least 90% of the smaller of the two and no other stored
            // row shares a fifth with the detection.
            bool alone = intersection(st, d) >= 0.9 * std::min(area(st), area(d));
            for (qsizetype j = 0; j < stored_count && alone; ++j) {
                if (j == i) continue;
                const PointBox other = point_box(*preview.items[j].stored);
                if (intersection(other, d) >= 0.2 * std::min(area(other), area(d))) alone = false;
            }
            // A detection that belongs to this row alone may be much larger than it. A 200 by 200
            // detection around a 100 by 100 stored box has ratio 4: accepted when alone, refused
            // otherwise.
            const double growth = alone ? 6.0 : 2.5;
            const double ratio = area(d) / std::max(1.0, area(st));
            if (ratio >= 0.65 && ratio <= growth) {
                // This replaces the board or grid proposal, and a difference below two units
                // returns the item to its stored box.
                item.proposed = rounded_box(d);
                item.changed = changed_by_two(*item.stored, item.proposed);
                if (!item.changed) item.proposed = *item.stored;
            }
        }
        // Splits.
        std::set<qsizetype> used;
        // Collected apart because appending to preview.items inside the loop could invalidate the
        // item reference.
        QList<PreviewItem> split_items;
        for (qsizetype i = 0; i < stored_count; ++i) {
            PreviewItem &item = preview.items[i];
            if (item.duplicate_of) continue;
            const PointBox st = point_box(*item.stored);
            // Twenty or more words touching the stored box suggest a text-filled area, where more
            // than two smaller parts are accepted.
            const bool allow_multiple = markup_text_coverage(words, st).second >= 20;
            QList<PointBox> free;
            QList<qsizetype> free_index;
            for (qsizetype d = 0; d < detected.size(); ++d)
                if (!used.contains(d)) {
                    free.append(detected[d]);
                    free_index.append(d);
                }
            const QList<PointBox> parts = _markup_split_candidates(st, free, allow_multiple);
            if (parts.isEmpty() || !_markup_has_clear_split_gap(grey, parts, S)) continue;
            // The parts are copies, so their places in the detected list are recovered by equal
            // coordinates.
            for (const PointBox &p : parts)
                for (qsizetype k = 0; k < free.size(); ++k)
                    if (free[k] == p) used.insert(free_index[k]);
            const QList<int> order = reading_order(parts);
            const qint64 link = item.link_id.toLongLong();
            // The stored row takes the first part in reading order and the others become new items
            // tied to it by the group. For page 7 and link 42 the group is "split:7:42" and the
            // second part is "split:7:42:2".
            item.kind = QStringLiteral("split_existing");
            item.split_group = QStringLiteral("split:%1:%2").arg(page_number).arg(link);
            item.proposed = rounded_box(parts[order[0]]);
            item.changed = true;
            for (qsizetype k = 1; k < order.size(); ++k) {
                PreviewItem extra;
                extra.link_id = QStringLiteral("split:%1:%2:%3").arg(page_number).arg(link).arg(k + 1);
                extra.page = page_number;
                extra.proposed = rounded_box(parts[order[k]]);
                extra.changed = true;
                extra.kind = QStringLiteral("split_missing");
                extra.split_group = item.split_group;
                extra.split_from = link;
                split_items.append(extra);
            }
        }
        // Appended before the known boxes are gathered, so the parts also block new boxes over the
        // same place.
        preview.items.append(split_items);
        // New boxes.
        QList<PointBox> known;
        // Proposed bounds are compared, not stored ones, because a row may have grown over a
        // detection by now.
        for (const PreviewItem &item : preview.items)
            if (!item.duplicate_of) known.append(point_box(item.proposed));
        for (qsizetype d = 0; d < detected.size(); ++d) {
            if (used.contains(d)) continue;
            const PointBox &box = detected[d];
            if (_markup_candidate_covered_by_boxes(box, known)) {
                refinement_log().debug(
                    QStringLiteral(
                        "[MARKUP_REFINEMENT] Page %1 rejected candidate assembled from adjacent stored boards: %2")
                        .arg(page_number)
                        .arg(box_text(box)));
                continue;
            }
            if (std::any_of(known.begin(), known.end(),
                            [&](const PointBox &k) { return overlap_score(box, k) >= 0.55; }))
                continue;
            PreviewItem missing;
            // The number is the place among the detections left after the text filter, so it can
            // have gaps where others were used or rejected.
            missing.link_id = QStringLiteral("missing:%1:%2").arg(page_number).arg(d + 1);
            missing.page = page_number;
            missing.proposed = rounded_box(box);
            missing.changed = true;
            missing.kind = QStringLiteral("missing");
            preview.items.append(missing);
            // Adding the accepted box makes a second detection of the same diagram fail the
            // overlap test.
            known.append(box);
        }
    }

    if (!preview.items.isEmpty()) {
        QList<PointBox> proposals;
        for (const PreviewItem &item : preview.items) proposals.append(point_box(item.proposed));
        const QList<int> order = reading_order(proposals);
        // Positions count from 1 over all items, duplicates included, in the order of the proposed
        // boxes; original_position keeps the stored number.
        for (qsizetype k = 0; k < order.size(); ++k) preview.items[order[k]].position = int(k) + 1;
    }

    const auto regions = source.measured_regions(page_number, grey, boards);
    QVariantList maps;
    // The maps are rebuilt because bounds, kinds and positions may have changed since the
    // duplicate check. The audit results are read back by index, so the map order must match the
    // items.
    for (const PreviewItem &item : preview.items) maps.append(item.to_map());
    preview.quality_issues = recognition::audit_markup(grey, maps, S, regions);
    for (qsizetype i = 0; i < preview.items.size() && i < maps.size(); ++i)
        preview.items[i].read_audit(maps[i].toMap());

    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // The QImage only wraps the pixel buffer, which is freed when rgb goes out of scope; the copy
    // gives the preview its own pixels. The row step is passed because rows need not be packed.
    preview.image = QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888)
                        .copy();
    return preview;
}

} // namespace eklo::book
