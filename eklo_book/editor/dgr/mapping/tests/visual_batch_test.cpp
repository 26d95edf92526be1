/*
 * Checks the batch steps that pair DGR files with book frames without opening a window. Candidate
 * scores go in as rows, and resolve_matches writes a status into each row and returns the
 * confirmed pairs. The unassigned lists are read from a MappingState parsed from JSON, together
 * with the files and targets given to it. The grid tests draw synthetic line images and compare
 * the refined image with its input pixel by pixel.
 */
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace eklo::book::dgr;

TEST(ResolveMatches, OneFileNeverGoesToTheFirstOfTwoFrames) {
    // File a reaches 90 for two frames, so both go to review, even though 95 beats 90. Row 3 shows
    // the limit is inclusive: b at 90.0 is confirmed while c at 89.9 does not compete. Row 6
    // arrives with a status and keeps it.
    std::vector<BatchRow> rows{
        {{1, 1}, {{"a", 95.0}, {"x", 40.0}}, {}, {}},
        {{2, 1}, {{"a", 90.0}}, {}, {}},
        {{3, 1}, {{"b", 90.0}, {"c", 89.9}}, {}, {}},
        {{4, 1}, {{"d", 99.0}, {"e", 91.0}}, {}, {}},
        {{5, 1}, {{"f", 50.0}}, {}, {}},
        {{6, 1}, {{"g", 20.0}}, QString("Confirm board geometry before automatic matching"), {}},
    };
    const auto confirmed = resolve_matches(rows);
    EXPECT_EQ(confirmed, (std::map<QString, Slot>{{"b", {3, 1}}}));
    const QStringList statuses{"Review: DGR matches multiple book diagrams",
                               "Review: DGR matches multiple book diagrams",
                               "Confirmed (90%+)",
                               "Review: multiple candidates reach 90%",
                               "Below 90%",
                               "Confirm board geometry before automatic matching"};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].status, statuses[qsizetype(i)]) << i;
}

TEST(Unassigned, FreeFilesAndFramesOfTheModel) {
    std::vector<MappingTarget> targets;
    for (int p = 1; p <= 3; ++p)
        for (int q = 1; q <= 2; ++q) {
            MappingTarget t;
            t.page = p;
            t.position = q;
            targets.push_back(t);
        }
    // File a fills 1/1 and the initial position of v fills 2/2, so both frames count as taken. The
    // pending p holds no frame and stays in the unassigned files.
    const MappingState model(targets, QJsonDocument::fromJson(R"({"a": {"page": 1, "position": 1}, "_excluded": ["x"],
        "_pending_positions": {"p": 9}, "_initial_positions": [{"source_file": "v", "page": 2, "position": 2}]})")
                                          .object());
    const CandidateFiles files{{"base", {1, 0, "/d/base"}}, {"a", {1, 1, "/d/a"}}, {"x", {1, 2, "/d/x"}},
                               {"v", {1, 3, "/d/v"}},       {"p", {1, 4, "/d/p"}}, {"free", {2, 1, "/d/free"}}};
    EXPECT_EQ(unassigned_sources(model, files),
              (std::vector<std::pair<QString, QString>>{{"p", "/d/p"}, {"free", "/d/free"}}));
    // With the last argument false, base, whose number is 0, is listed too and comes first.
    EXPECT_EQ(unassigned_sources(model, files, false).front().first, "base");
    EXPECT_EQ(unassigned_targets(model, 1, 2), (std::vector<Slot>{{1, 2}, {2, 1}}));
    // Both frames of page 3 are free, so the empty result comes from the reversed page range.
    EXPECT_TRUE(unassigned_targets(model, 3, 2).empty());
}

namespace {

// A normalized-looking grid: lines of `columns` x `rows` with the first line `offset` pixels off.
cv::Mat grid(int columns, int rows, double offset_x, double offset_y) {
    cv::Mat image(rows * 40, columns * 40, CV_8U, cv::Scalar(255));
    for (int i = 0; i < columns; ++i) {
        // With no offset the lines fall on 20, 60, 100 and so on, the centres of the 40 pixel
        // cells.
        const int x = int(std::lround(20 + offset_x + 40 * i));
        cv::line(image, {x, 0}, {x, image.rows - 1}, cv::Scalar(0), 1);
    }
    for (int i = 0; i < rows; ++i) {
        const int y = int(std::lround(20 + offset_y + 40 * i));
        cv::line(image, {0, y}, {image.cols - 1, y}, cv::Scalar(0), 1);
    }
    return image;
}

// The sizes are compared first because a != b needs equal sizes. countNonZero takes one channel,
// so colour images must be reshaped before the call.
bool same(const cv::Mat &a, const cv::Mat &b) { return a.size() == b.size() && cv::countNonZero(a != b) == 0; }

} // namespace

TEST(RefineNormalizedGrid, CorrectsOnlyShiftsAboveOnePixelUpToAQuarterStep) {
    const struct {
        int columns;
        double offset;
        bool corrected;
    } cases[] = {{7, 1.0, false}, {7, 4.0, true}, {7, 10.0, true}, {7, 11.0, false}, {2, 5.0, false}, {7, 0.0, false}};
    for (const auto &c : cases) {
        const cv::Mat in = grid(c.columns, 6, c.offset, 0);
        const cv::Mat out = refine_normalized_grid(in, c.columns, 6);
        EXPECT_EQ(!same(in, out), c.corrected) << c.columns << " columns, offset " << c.offset;
        if (c.corrected) {
            EXPECT_EQ(out.size(), in.size());
            // The first vertical line now lies on x = 20.
            EXPECT_LT(cv::mean(out.col(20))[0], 128.0) << c.offset;
        }
    }
    const cv::Mat colour(240, 240, CV_8UC3, cv::Scalar(255, 255, 255));
    EXPECT_TRUE(same(refine_normalized_grid(colour, 6, 6).reshape(1), colour.reshape(1)));
}
