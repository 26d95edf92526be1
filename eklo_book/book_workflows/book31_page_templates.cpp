/*
 * Matches the grid proposals of one page image to a fixed layout of board slots and reports which
 * slots hold a complete board. detect_page_template picks the route: two page ranges go straight
 * to a layout of their own that fills gaps with default measures, and other pages go through
 * fit_page_template, which derives board size, columns and rows from medians and gives up with a
 * warning when they suit no known family. An incomplete fit may be tried once more on a
 * straightened image, whose boxes are then turned back. Fitting records which proposals became
 * slots, so that each serves one slot at most.
 */
#include "eklo_book/book_workflows/book31_page_templates.h"

#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/preprocessing_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>

namespace eklo::book::workflows {

namespace {

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 10, 20,
// 30, 50 gives 25. An empty list gives 0, so the callers here test for emptiness or have made sure
// of entries.
double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool within(double value, double low, double high) { return value >= low && value <= high; }

// Expects ascending positions, as clusters returns them, and yields one gap fewer than there are
// positions: 100, 360, 620 gives 260, 260. A single position gives an empty list.
QList<double> steps(const QList<double> &positions) {
    QList<double> out;
    for (qsizetype i = 1; i < positions.size(); ++i) out << positions[i] - positions[i - 1];
    return out;
}

// Leaves the name at its default "unclassified", which detect_page_template compares against, and
// hands back every proposal as rejected so that nothing the detector found is lost.
TemplateMatch unclassified(const QList<GridProposal> &regions, const QString &warning) {
    TemplateMatch m;
    m.rejected_regions = regions;
    m.warnings = {warning};
    return m;
}

// Which proposals a fitted layout took as regions, by their place in the detector's list.
struct Fitting {
    // Held by reference, so the list must outlive the Fitting. An index into taken means the same
    // proposal in regions.
    const QList<GridProposal> &regions;
    QList<bool> taken;
    explicit Fitting(const QList<GridProposal> &r) : regions(r), taken(r.size(), false) {}
    // Call it once, after the last slot is added: it appends to the match and judges slot_list as
    // it stands. Weak regions are never marked as taken, so a proposal kept as evidence in a slot
    // is listed as rejected too.
    void finish(TemplateMatch &m, bool free_detections) const {
        for (qsizetype i = 0; i < regions.size(); ++i)
            if (!taken[i]) m.rejected_regions << regions[i];
        if (std::any_of(m.slot_list.begin(), m.slot_list.end(), [](const TemplateSlot &s) { return !s.region; }))
            m.warnings << QStringLiteral("unresolved_slots");
        if (free_detections && !m.rejected_regions.isEmpty()) m.warnings << QStringLiteral("rejected_free_detections");
    }
};

// The share is measured against the proposal's own area, because r.box is the first argument of
// overlap: a fragment of 20 by 20 pixels wholly inside the slot scores 1. Callers pass their test
// for a usable board as excluded, so what remains is too weak to confirm a slot. A proposal that
// straddles two slots can be returned for both.
QList<GridProposal> touching(const QList<GridProposal> &regions, const QRectF &box,
                             const std::function<bool(const GridProposal &)> &excluded,
                             double (*overlap)(const QRectF &, const QRectF &)) {
    QList<GridProposal> out;
    for (const GridProposal &r : regions)
        if (!excluded(r) && overlap(r.box, box) > 0.15) out << r;
    return out;
}

// Turns the corners about the page centre, which the offset terms keep fixed, and returns the
// upright box around them. That box is slightly larger than the one passed in: 100 by 100 turned
// by 2 degrees becomes about 103.4 by 103.4. Parts beyond the page are cut off, and a box wholly
// outside ends with a zero side, not a negative one.
QRectF mapped_back(const QRectF &box, double degrees, double width, double height) {
    // The inverse of the straightening: turn the corners back by the estimated angle.
    const double t = -degrees * std::numbers::pi / 180.0;
    const double a = std::cos(t), b = std::sin(t), cx = width / 2.0, cy = height / 2.0;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const QPointF &p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const double x = a * p.x() + b * p.y() + (1 - a) * cx - b * cy;
        const double y = -b * p.x() + a * p.y() + b * cx + (1 - a) * cy;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    left = std::max(0.0, left), top = std::max(0.0, top);
    right = std::min(width, right), bottom = std::min(height, bottom);
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

// Changes the box alone; spacing and evidence stay as measured on the straightened image.
GridProposal mapped_back(GridProposal region, double degrees, double width, double height) {
    region.box = mapped_back(region.box, degrees, width, height);
    return region;
}

} // namespace

// Compared with the slot count to see whether a fit is complete, and between two fits to see which
// is better.
int TemplateMatch::confirmed() const {
    return static_cast<int>(
        std::count_if(slot_list.begin(), slot_list.end(), [](const TemplateSlot &s) { return s.region; }));
}

// ---- steps

bool PageTemplateSteps::full_grid(const GridProposal &r, double width, double height) {
    // Size is judged relative to the page: on 1000 by 1400 a board needs about 140 by 140 pixels.
    // The confidence limit matters only for detectors that supply their own value, since
    // recognition() sets 1.0.
    return r.rows >= 8 && r.columns >= 8 && r.confidence >= 0.9 && r.box.width() >= 0.14 * width &&
           r.box.height() >= 0.10 * height && r.box.x() >= 0 && r.box.y() >= 0;
}

std::optional<PageTemplateSteps::Family> PageTemplateSteps::layout_family(const QList<GridProposal> &full, double width,
                                                                          double height) {
    if (full.size() < 4) return std::nullopt;
    QList<double> w, h;
    for (const GridProposal &r : full) w << r.box.width() / width, h << r.box.height() / height;
    // Boards of 240 by 230 on a page of 1000 by 1400 give 0.24 and 0.164, which selects body_3x3.
    // The bands leave gaps between them, so a width of 0.215 matches no family rather than the
    // nearest one.
    const double mw = median(w), mh = median(h);
    if (within(mw, 0.155, 0.205)) {
        if (within(mh, 0.10, 0.14)) return Family{QStringLiteral("index_4x6"), 4, 6};
        if (within(mh, 0.16, 0.21)) return Family{QStringLiteral("index_4col"), 4, 0};
    }
    if (within(mw, 0.225, 0.26)) {
        if (within(mh, 0.145, 0.185)) return Family{QStringLiteral("body_3x3"), 3, 3};
        if (within(mh, 0.235, 0.28)) return Family{QStringLiteral("body_3x2"), 3, 2};
    }
    return std::nullopt;
}

// Compares each sorted value with the median of the latest group, so a group follows its values
// instead of being tied to its first one. With tolerance 50, the values 104, 300, 100 form {100,
// 104} and {300} and give 102 and 300. The results ascend; callers rely on that when they take
// front() as the top row and back() as the rightmost column.
QList<double> PageTemplateSteps::clusters(QList<double> values, double tolerance) {
    std::sort(values.begin(), values.end());
    QList<QList<double>> groups;
    for (double v : values) {
        if (!groups.isEmpty() && v - median(groups.back()) <= tolerance) groups.back() << v;
        else groups.append(QList<double>{v});
    }
    QList<double> out;
    for (const QList<double> &g : groups) out << median(g);
    return out;
}

// Not symmetric: the result is the share of a that b covers. The floor of 1.0 on the area keeps an
// empty a from causing a division by zero.
double PageTemplateSteps::overlap(const QRectF &a, const QRectF &b) {
    const QRectF both = a.intersected(b);
    const double area = std::max(1.0, a.width() * a.height());
    return both.isValid() ? both.width() * both.height() / area : 0.0;
}

// Returns three slots even for an empty proposal list. A slot without a board gets a box built
// from the medians of the large boards, or from fractions of the page if there are none.
TemplateMatch PageTemplateSteps::article_template(const QList<GridProposal> &regions, double width, double height) {
    const auto large = [&](const GridProposal &r) {
        return full_grid(r, width, height) && r.box.width() >= 0.29 * width && r.box.height() >= 0.22 * height &&
               r.box.x() < 0.3 * width;
    };
    QList<double> xs, ws, hs;
    for (const GridProposal &r : regions)
        if (large(r)) xs << r.box.x(), ws << r.box.width(), hs << r.box.height();
    const double x = xs.isEmpty() ? 0.1 * width : median(xs);
    const double w = ws.isEmpty() ? 0.34 * width : median(ws);
    const double h = hs.isEmpty() ? 0.255 * height : median(hs);
    TemplateMatch m;
    m.name = QStringLiteral("article_1x3");
    m.warnings << QStringLiteral("page_range_template");
    Fitting fitting(regions);
    for (int r = 0; r < 3; ++r) {
        // On a page 2000 high the expected tops are 180, 770 and 1360, and a board may start less
        // than 140 above or below one of them, so the windows never overlap.
        const double top = 0.09 * height + r * 0.295 * height;
        qsizetype best = -1;
        for (qsizetype i = 0; i < regions.size(); ++i) {
            if (fitting.taken[i] || !large(regions[i])) continue;
            const double d = std::abs(regions[i].box.y() - top);
            if (d < 0.07 * height && (best < 0 || d < std::abs(regions[best].box.y() - top))) best = i;
        }
        TemplateSlot slot;
        slot.row = r + 1;
        slot.column_from_right = 1;
        if (best >= 0) {
            fitting.taken[best] = true;
            slot.region = regions[best];
            slot.expected_box = regions[best].box;
        } else {
            slot.expected_box = QRectF(x, top, w, h);
        }
        slot.weak_regions = touching(regions, slot.expected_box, large, overlap);
        m.slot_list << slot;
    }
    fitting.finish(m, false);
    return m;
}

// Places twelve slots from the rightmost and topmost clusters, in every case; a measure that the
// boards can't supply comes from a fraction of the page.
TemplateMatch PageTemplateSteps::large_index_template(const QList<GridProposal> &regions, double width, double height) {
    const auto index = [&](const GridProposal &r) {
        return full_grid(r, width, height) && within(r.box.width() / width, 0.20, 0.28) &&
               within(r.box.height() / height, 0.16, 0.21);
    };
    QList<double> xs, ys, ws, hs;
    for (const GridProposal &r : regions)
        if (index(r)) xs << r.box.x(), ys << r.box.y(), ws << r.box.width(), hs << r.box.height();
    const double tw = ws.isEmpty() ? 0.24 * width : median(ws);
    const double th = hs.isEmpty() ? 0.18 * height : median(hs);
    const QList<double> columns = clusters(xs, 0.3 * tw), rows = clusters(ys, 0.3 * th);
    const double right = columns.isEmpty() ? 0.59 * width : columns.back();
    const double top = rows.isEmpty() ? 0.1 * height : rows.front();
    // A step needs two clusters. With no board at all, the fallbacks put the columns at 0.59,
    // 0.335 and 0.08 of the width.
    const double column_step = columns.size() >= 2 ? median(steps(columns)) : 0.255 * width;
    const double row_step = rows.size() >= 2 ? median(steps(rows)) : 0.213 * height;
    TemplateMatch m;
    m.name = QStringLiteral("index_3x4");
    m.warnings << QStringLiteral("page_range_template");
    Fitting fitting(regions);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            TemplateSlot slot;
            slot.row = r + 1;
            slot.column_from_right = c + 1;
            slot.expected_box = QRectF(right - c * column_step, top + r * row_step, tw, th);
            qsizetype best = -1;
            double best_d = 0;
            for (qsizetype i = 0; i < regions.size(); ++i) {
                if (fitting.taken[i] || !index(regions[i])) continue;
                const double dx = std::abs(regions[i].box.x() - slot.expected_box.x());
                const double dy = std::abs(regions[i].box.y() - slot.expected_box.y());
                if (dx < 0.22 * tw && dy < 0.22 * th && (best < 0 || dx + dy < best_d)) best = i, best_d = dx + dy;
            }
            if (best >= 0) {
                fitting.taken[best] = true;
                slot.region = regions[best];
            }
            slot.weak_regions = touching(regions, slot.expected_box, index, overlap);
            m.slot_list << slot;
        }
    fitting.finish(m, false);
    return m;
}

// ---- the measured layouts

TemplateMatch fit_page_template(const QList<GridProposal> &regions, double width, double height) {
    using S = PageTemplateSteps;
    const auto full = [&](const GridProposal &r) { return S::full_grid(r, width, height); };
    QList<GridProposal> grids;
    for (const GridProposal &r : regions)
        if (full(r)) grids << r;
    const std::optional<S::Family> family = S::layout_family(grids, width, height);
    if (!family) return unclassified(regions, QStringLiteral("no_supported_template"));
    QList<double> ws, hs;
    for (const GridProposal &r : grids) ws << r.box.width(), hs << r.box.height();
    const double tw = median(ws), th = median(hs);
    QList<bool> standard(regions.size(), false);
    QList<double> xs, ys;
    // Only boards within 25% of the median size define rows and columns. A larger lead board would
    // otherwise add clusters of its own and distort the steps.
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QRectF &b = regions[i].box;
        standard[i] = full(regions[i]) && within(b.width(), 0.75 * tw, 1.25 * tw) &&
                      within(b.height(), 0.75 * th, 1.25 * th);
        if (standard[i]) xs << b.x(), ys << b.y();
    }
    const QList<double> columns = S::clusters(xs, 0.3 * tw), rows = S::clusters(ys, 0.28 * th);
    // Two clusters each way are the least that give a step, and median would return 0 without one.
    if (columns.size() < 2 || rows.size() < 2 || columns.size() > family->columns)
        return unclassified(regions, QStringLiteral("insufficient_layout_evidence"));
    const double column_step = median(steps(columns));
    double row_step = median(steps(rows));
    const bool body_3x3 = family->name == u"body_3x3";
    // Two rows this far apart are read as the outer rows of three, so the gap is halved. On a page
    // 1000 high, rows at 100 and 680 give a step of 290, and the slot loop puts the empty middle
    // row at 390.
    if (body_3x3 && rows.size() == 2 && within(rows[1] - rows[0], 0.52 * height, 0.64 * height))
        row_step = (rows[1] - rows[0]) / 2.0;
    // With boards of 240 by 165 the column step must lie between about 206 and 329, and the row
    // step between about 178 and 347. Two columns with an empty one between them, some 520 apart,
    // are turned down here.
    if (!within(column_step, 0.86 * tw, 1.37 * tw) || !within(row_step, 1.08 * th, 2.1 * th))
        return unclassified(regions, QStringLiteral("irregular_layout"));

    QString name = family->name;
    int fixed_rows = family->rows;
    std::optional<qsizetype> lead;
    // A lead board is a clearly taller box that starts in the left half and ends above the first
    // regular row. It need not pass full_grid. With several candidates none is chosen, and the
    // page is judged as a plain body_3x3.
    if (body_3x3 && rows.size() == 2) {
        QList<qsizetype> candidates;
        for (qsizetype i = 0; i < regions.size(); ++i) {
            const QRectF &b = regions[i].box;
            if (!standard[i] && b.x() < width / 2.0 && b.y() + b.height() < rows.front() &&
                within(b.width(), 0.85 * tw, 1.65 * tw) && b.height() > 1.28 * th)
                candidates << i;
        }
        if (candidates.size() == 1) {
            lead = candidates.front();
            name = QStringLiteral("lead_1_plus_3x2");
            fixed_rows = 2;
        }
    }
    if (fixed_rows > 0 && rows.size() != fixed_rows) {
        // One unseen row is accepted when the first row found starts in the top 16% of the page,
        // because the rows found then fix where the other lies. If the top row itself were lost,
        // all slots would be placed too low.
        const bool top_rows_kept = body_3x3 && !lead && rows.size() == 2 && rows.front() < 0.16 * height &&
                                   within(row_step, 0.24 * height, 0.34 * height);
        if (!top_rows_kept) return unclassified(regions, QStringLiteral("missing_entire_row"));
    }
    const int row_count = fixed_rows > 0 ? fixed_rows : static_cast<int>(rows.size());
    // Can fail only for index_4col, whose row count comes from the page; the other families have
    // fixed counts within these limits.
    if (row_count > (family->name == u"index_4x6" ? 6 : 4))
        return unclassified(regions, QStringLiteral("unexpected_index_rows"));
    const double right = columns.back(), top = rows.front();
    // With board width 240, step 260 and right at 600, the leftmost column starts at 80. It may
    // start up to 55% of a board width off the page, here -132.
    if (right - (family->columns - 1) * column_step < -0.55 * tw)
        return unclassified(regions, QStringLiteral("template_outside_page"));

    TemplateMatch m;
    m.name = name;
    Fitting fitting(regions);
    const auto weak = [&](const QRectF &box) { return touching(regions, box, full, S::overlap); };
    if (lead) {
        TemplateSlot slot;
        slot.row = 0;
        slot.column_from_right = 1;
        slot.lead = true;
        slot.expected_box = regions[*lead].box;
        // A lead box that is not a full grid stays untaken and serves as weak evidence, so its
        // slot counts as unresolved.
        if (full(regions[*lead])) {
            slot.region = regions[*lead];
            fitting.taken[*lead] = true;
        } else {
            slot.weak_regions = {regions[*lead]};
        }
        m.slot_list << slot;
    }
    for (int r = 0; r < row_count; ++r)
        for (int c = 0; c < family->columns; ++c) {
            TemplateSlot slot;
            slot.row = r + 1;
            slot.column_from_right = c + 1;
            slot.expected_box = QRectF(right - c * column_step, top + r * row_step, tw, th);
            qsizetype best = -1;
            double best_score = 0;
            for (qsizetype i = 0; i < regions.size(); ++i) {
                if (fitting.taken[i] || !standard[i]) continue;
                const double dx = std::abs(regions[i].box.x() - slot.expected_box.x());
                const double dy = std::abs(regions[i].box.y() - slot.expected_box.y());
                // The steps are at least 0.86 of a board wide and 1.08 high, so windows of 22% to
                // either side can't meet and a board fits one slot only.
                if (dx > 0.22 * tw || dy > 0.22 * th) continue;
                const double score = dx / tw + dy / th;
                if (best < 0 || score < best_score) best = i, best_score = score;
            }
            if (best >= 0) {
                fitting.taken[best] = true;
                slot.region = regions[best];
            }
            slot.weak_regions = weak(slot.expected_box);
            m.slot_list << slot;
        }
    fitting.finish(m, true);
    return m;
}

// ---- a page

TemplateDetectors TemplateDetectors::recognition() {
    TemplateDetectors d;
    d.detect = [](const cv::Mat &image) {
        QList<GridProposal> out;
        // The values follow the member order of GridProposal, so reordering its fields would shift
        // them; step lands in spacing.
        for (const recognition::GridRegion &r : recognition::detect_grid_regions(image))
            out << GridProposal{r.box,     r.rows,
                                r.columns, r.step,
                                1.0,       {{QStringLiteral("source"), r.source}, {QStringLiteral("skew"), r.skew}}};
        return out;
    };
    d.skew = [](const cv::Mat &image) {
        const recognition::SkewEstimate e = recognition::estimate_grid_skew_angle(image, 5.0);
        return std::pair{e.angle, e.confidence};
    };
    return d;
}

std::pair<TemplateMatch, double> detect_page_template(const cv::Mat &image, std::optional<int> page_number,
                                                      const TemplateDetectors &detectors) {
    const double width = image.cols, height = image.rows;
    const QList<GridProposal> regions = detectors.detect(image);
    // Both range templates return before skew is looked at, so their angle is 0.0.
    if (page_number && within(*page_number, 927, 976))
        return {PageTemplateSteps::article_template(regions, width, height), 0.0};
    if (page_number && within(*page_number, 1102, 1114))
        return {PageTemplateSteps::large_index_template(regions, width, height), 0.0};
    TemplateMatch first = fit_page_template(regions, width, height);
    const bool classified = first.name != u"unclassified";
    if (classified && first.confirmed() == first.slot_list.size()) return {first, 0.0};
    const auto [angle, confidence] = detectors.skew(image);
    if (std::abs(angle) < 0.45 || confidence < 0.35) return {first, 0.0};
    // The second fit and the mapping back use the original width and height, so the straightened
    // image has to keep that size.
    const TemplateMatch second = fit_page_template(detectors.detect(recognition::rotate_image(image, angle)), width,
                                                   height);
    // A tie goes to the first fit, whose boxes are as detected and not widened by mapped_back.
    if (second.name == u"unclassified" || (classified && second.confirmed() <= first.confirmed())) return {first, 0.0};
    TemplateMatch back = second;
    const double degrees = angle;
    // Callers expect coordinates of the image they passed in, so every box in the match has to be
    // turned back, rejected ones included.
    for (TemplateSlot &slot : back.slot_list) {
        slot.expected_box = mapped_back(slot.expected_box, degrees, width, height);
        if (slot.region) slot.region = mapped_back(*slot.region, degrees, width, height);
        for (GridProposal &w : slot.weak_regions) w = mapped_back(w, degrees, width, height);
    }
    for (GridProposal &r : back.rejected_regions) r = mapped_back(r, degrees, width, height);
    back.warnings << QStringLiteral("deskewed_page");
    return {back, degrees};
}

} // namespace eklo::book::workflows
