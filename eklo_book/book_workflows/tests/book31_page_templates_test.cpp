// Page layouts from synthetic grid proposals on a 1000 × 1400 page.
#include "eklo_book/book_workflows/book31_page_templates.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace eklo::book::workflows {

// Forwards to two static helpers of PageTemplateSteps, so that the last test can check their
// arithmetic on bare numbers and rectangles instead of through a whole page fit.
class PageTemplateStepsTestPeer {
public:
    static QList<double> clusters(const QList<double> &v, double t) { return PageTemplateSteps::clusters(v, t); }
    static double overlap(const QRectF &a, const QRectF &b) { return PageTemplateSteps::overlap(a, b); }
};

} // namespace eklo::book::workflows

using namespace eklo::book::workflows;

namespace {

constexpr double W = 1000, H = 1400;

// A square grid has one gap fewer than lines, so 19 lines over width w give a spacing of w / 18.
// The spacing keeps that divisor when a test passes another line count, as the weak 6-line
// proposal does.
GridProposal board(double x, double y, double w = 240, double h = 220, double confidence = 1.0, int lines = 19) {
    return GridProposal{QRectF(x, y, w, h), lines, lines, w / 18, confidence, {}};
}

// Three columns from the right at 700, 430 and 160, rows at the given tops.
QList<GridProposal> body(const QList<double> &tops) {
    // The order matters to the tests: row by row, each from the right, so index 0 is the right
    // board of the top row and index 4 the middle board of the second.
    QList<GridProposal> out;
    for (double y : tops)
        for (double x : {700.0, 430.0, 160.0}) out << board(x, y);
    return out;
}

// Writes each slot as row.column, with a question mark when no region was accepted for it: "2.1?"
// is the right slot of the second row, still unresolved.
QStringList resolved(const TemplateMatch &m) {
    QStringList out;
    for (const TemplateSlot &s : m.slot_list)
        out << QString("%1.%2%3").arg(s.row).arg(s.column_from_right).arg(s.region ? "" : "?");
    return out;
}

} // namespace

TEST(Book31Templates, MeasuredLayouts) {
    struct Case {
        const char *name;
        QList<GridProposal> regions;
        QString layout;
        QStringList warnings;
        int slot_list, confirmed;
    };
    // Rows at 150 and 910 leave room for one between them at 530. The weak board at (440, 540)
    // lies there in the middle column, yet must not fill the slot.
    QList<GridProposal> gap_weak = body({150, 910});
    gap_weak << board(440, 540, 200, 150, 0.5, 6); // a weaker proposal over the missing middle row
    // The inserted board moves the original top right one to index 1. At 705 and 695 both are 5
    // pixels from the 700 of the rows below, so only their order in the list can decide.
    QList<GridProposal> tie = body({150, 530, 910});
    tie.insert(0, board(705, 150));
    tie[1].box.moveLeft(695);
    // Five rows of four boards on a page 1600 high. It stays out of the table below because every
    // case there is fitted with height H.
    QList<GridProposal> index5;
    for (double y : {0.0, 330.0, 660.0, 990.0, 1320.0})
        for (double x : {760.0, 560.0, 360.0, 160.0}) index5 << board(x, y, 180, 300 * H / 1600);
    // The pairs of rows near the top and lower down have the same spacing, 760 or 380 pixels. Only
    // the height of the first row differs, and it decides whether the absent row can be placed or
    // the page stays unclassified.
    const Case cases[] = {
        {"a full page", body({150, 530, 910}), "body_3x3", {}, 9, 9},
        {"three boards are no layout", body({150}), "unclassified", {"no_supported_template"}, 0, 0},
        {"first and third rows near the top",
         gap_weak,
         "body_3x3",
         {"unresolved_slots", "rejected_free_detections"},
         9,
         6},
        {"first and third rows lower down", body({300, 1060}), "unclassified", {"missing_entire_row"}, 0, 0},
        {"two adjacent rows near the top", body({150, 530}), "body_3x3", {"unresolved_slots"}, 9, 6},
        {"two adjacent rows lower down", body({400, 780}), "unclassified", {"missing_entire_row"}, 0, 0},
        {"equal candidates: the first listed wins", tie, "body_3x3", {"rejected_free_detections"}, 9, 9},
        {"one column only",
         {board(700, 150), board(700, 530), board(700, 910), board(705, 1100)},
         "unclassified",
         {"insufficient_layout_evidence"},
         0,
         0},
        {"boards too far apart",
         body({150, 1000}) + QList<GridProposal>{board(700, 1150)},
         "unclassified",
         {"irregular_layout"},
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TemplateMatch m = fit_page_template(c.regions, W, H);
        EXPECT_EQ(m.name, c.layout);
        EXPECT_EQ(m.warnings, c.warnings);
        EXPECT_EQ(m.slot_list.size(), c.slot_list);
        EXPECT_EQ(m.confirmed(), c.confirmed);
        // An unclassified page hands back every proposal, in input order, so no detection is lost.
        if (m.name == u"unclassified") EXPECT_EQ(m.rejected_regions, c.regions);
    }
    const TemplateMatch full = fit_page_template(body({150, 530, 910}), W, H);
    EXPECT_EQ(resolved(full).first(4), QStringList({"1.1", "1.2", "1.3", "2.1"}))
        << "rows from the top, columns from the right";
    EXPECT_EQ(full.slot_list[0].region->box.x(), 700);
    const TemplateMatch gap = fit_page_template(gap_weak, W, H);
    EXPECT_EQ(resolved(gap), QStringList({"1.1", "1.2", "1.3", "2.1?", "2.2?", "2.3?", "3.1", "3.2", "3.3"}));
    // The weak board is reported twice: with the slot it lies over, index 4 or "2.2", and among
    // the rejected regions.
    EXPECT_EQ(gap.slot_list[4].weak_regions, QList<GridProposal>{gap_weak.back()});
    EXPECT_EQ(gap.rejected_regions, QList<GridProposal>{gap_weak.back()});
    EXPECT_EQ(fit_page_template(tie, W, H).slot_list[0].region->box.x(), 705);
    EXPECT_EQ(fit_page_template(index5, W, 1600).warnings, QStringList({"unexpected_index_rows"}));
}

TEST(Book31Templates, ALeadBoardAboveTwoRows) {
    // Confidence alone changes between the rounds. The layout and the lead slot's expected box
    // stay the same, but at 0.5 the board becomes a weak region and the slot remains unresolved.
    for (const double confidence : {1.0, 0.5}) {
        SCOPED_TRACE(confidence);
        QList<GridProposal> regions = body({600, 930});
        const GridProposal lead = board(100, 50, 280, 400, confidence);
        regions << lead;
        const TemplateMatch m = fit_page_template(regions, W, H);
        EXPECT_EQ(m.name, "lead_1_plus_3x2");
        ASSERT_EQ(m.slot_list.size(), 7);
        EXPECT_TRUE(m.slot_list[0].lead);
        EXPECT_EQ(m.slot_list[0].row, 0);
        EXPECT_EQ(m.slot_list[0].expected_box, lead.box);
        if (confidence == 1.0) {
            EXPECT_EQ(m.slot_list[0].region, lead);
            EXPECT_TRUE(m.warnings.isEmpty());
        } else {
            EXPECT_FALSE(m.slot_list[0].region);
            EXPECT_EQ(m.slot_list[0].weak_regions, QList<GridProposal>{lead});
            EXPECT_EQ(m.rejected_regions, QList<GridProposal>{lead});
            EXPECT_EQ(m.warnings, QStringList({"unresolved_slots", "rejected_free_detections"}));
        }
    }
}

TEST(Book31Templates, PageRangeLayoutsAndDeskewing) {
    // The picture is blank because the stub detectors ignore it; only its size counts. cv::Mat
    // takes rows before columns, hence H first.
    const cv::Mat page(int(H), int(W), CV_8UC3, cv::Scalar(255, 255, 255));
    int detections = 0, skews = 0;
    QList<QList<GridProposal>> answers;
    std::pair<double, double> skew{2.0, 0.9};
    TemplateDetectors d;
    // Each call takes the next answer. value() gives an empty list past the end, so a surplus call
    // shows up in the counter instead of reading out of range.
    d.detect = [&](const cv::Mat &) { return answers.value(detections++); };
    d.skew = [&](const cv::Mat &) {
        ++skews;
        return skew;
    };

    // an essay page without large boards: three unresolved slot_list where the layout puts them
    answers = {{}};
    auto [essay, essay_angle] = detect_page_template(page, 930, d);
    EXPECT_EQ(essay.name, "article_1x3");
    EXPECT_EQ(essay.warnings, QStringList({"page_range_template", "unresolved_slots"}));
    ASSERT_EQ(essay.slot_list.size(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(essay.slot_list[r].expected_box, QRectF(0.1 * W, (0.09 + r * 0.295) * H, 0.34 * W, 0.255 * H));
    EXPECT_EQ(essay_angle, 0.0);
    EXPECT_EQ(skews, 0) << "a page in a range is never straightened";

    struct Case {
        const char *name;
        QList<GridProposal> first, second;
        std::pair<double, double> skew;
        bool deskewed;
        int detections, skews;
    };
    // Straightening is kept only if the second detection confirms more boards. An angle of 0.44 or
    // an estimate rated 0.34 stops before that detection, while -2.0 still reaches it, so the sign
    // does not matter.
    const Case cases[] = {
        {"a complete first fit", body({150, 530, 910}), {}, {2.0, 0.9}, false, 1, 0},
        {"a small angle", body({150, 530}), {}, {0.44, 0.9}, false, 1, 1},
        {"a doubtful estimate", body({150, 530}), {}, {2.0, 0.34}, false, 1, 1},
        {"straightening finds more boards", body({150, 530}), body({150, 530, 910}), {2.0, 0.9}, true, 2, 1},
        {"straightening finds no more", body({150, 530}), body({150, 530}), {-2.0, 0.9}, false, 2, 1},
        {"straightening finds nothing", body({150, 530}), {}, {2.0, 0.9}, false, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The detection counter is also the index into the answers, so without this reset the next
        // case would start past its own first answer.
        detections = skews = 0;
        answers = {c.first, c.second};
        skew = c.skew;
        const auto [m, angle] = detect_page_template(page, 12, d);
        EXPECT_EQ(detections, c.detections);
        EXPECT_EQ(skews, c.skews);
        // A measured skew that was not applied is returned as 0, not as the measured angle.
        EXPECT_EQ(angle, c.deskewed ? c.skew.first : 0.0);
        EXPECT_EQ(m.warnings.contains("deskewed_page"), c.deskewed);
        // Cases with only six confirmed boards have slots without a region, which the loop below
        // would dereference.
        if (!c.deskewed) continue;
        EXPECT_EQ(m.confirmed(), 9);
        for (const TemplateSlot &s : m.slot_list) {
            EXPECT_TRUE(QRectF(0, 0, W, H).contains(s.region->box)) << "mapped boxes stay on the page";
            // At 2 degrees the upright box around a 240 × 220 board is about 240 · cos 2° + 220 ·
            // sin 2° ≈ 247.5 wide.
            EXPECT_GT(s.region->box.width(), 240) << "the box around a turned board is wider";
            EXPECT_EQ(s.region->rows, 19);
        }
    }
}

TEST(Book31Templates, ClustersAndOverlap) {
    using Peer = PageTemplateStepsTestPeer;
    // Sorted, the values are 10, 12, 30, 700, 705. The step from 12 to 30 exceeds 15 and starts a
    // new group, and each group yields its mean, in ascending order.
    EXPECT_EQ(Peer::clusters({10, 700, 12, 30, 705}, 15), QList<double>({11, 30, 702.5}));
    EXPECT_EQ(Peer::clusters({}, 5), QList<double>());
    // The shared 50 is divided by the area of one box, 100. Dividing by the union, 150, would give
    // a third.
    EXPECT_DOUBLE_EQ(Peer::overlap(QRectF(0, 0, 10, 10), QRectF(5, 0, 10, 10)), 0.5);
    EXPECT_DOUBLE_EQ(Peer::overlap(QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)), 0.0);
    EXPECT_DOUBLE_EQ(Peer::overlap(QRectF(0, 0, 0.5, 0.5), QRectF(0, 0, 10, 10)), 0.25) << "a tiny area counts as 1";
}
