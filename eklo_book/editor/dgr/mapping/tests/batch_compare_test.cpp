// One frame of a visual batch: cutting the crop from its page, comparing it with the free DGR
// files (crops drawn by the recognition test-page generator, DGR files written beside them), and
// the table's texts.
#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::dgr;
using namespace eklo::recognition::test_pages;
using eklo::book::dgr::testing::write_dgr;

namespace {

using Box = std::array<std::optional<int>, 4>;

// Returns the text of the exception f throws, or an empty string when nothing is thrown, so a call
// that wrongly succeeds fails its comparison with the expected message.
QString error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The box holds left, top, right and bottom in page units, and the page image has three pixels per
// unit. {5, 10, 20, 30} becomes x 15 to 60 and y 30 to 90, a crop of 45 by 60, so the black pixel
// at row 30, column 15 must land at its origin.
TEST(FrameCrop, CutsTheRectangleTimesThreeClippedToThePage) {
    cv::Mat page(300, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    page.at<cv::Vec3b>(30, 15) = {0, 0, 0};
    const cv::Mat crop = frame_crop(page, Box{5, 10, 20, 30});
    EXPECT_EQ(crop.cols, 45);
    EXPECT_EQ(crop.rows, 60);
    EXPECT_EQ(crop.at<cv::Vec3b>(0, 0), (cv::Vec3b{0, 0, 0}));
    // a rectangle running off the page keeps its part on it
    EXPECT_EQ(frame_crop(page, Box{60, 90, 100, 120}).size(), cv::Size(20, 30));
    struct Case {
        Box box;
        const char *error;
    };
    // One absent coordinate is enough to count as no rectangle. The empty crops come from a box
    // right of the page (x from 210 on a page 200 wide), one of zero width and one with swapped
    // corners.
    for (const Case &c : {Case{{5, std::nullopt, 20, 30}, "No diagram rectangle"},
                          Case{{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "No diagram rectangle"},
                          Case{{70, 0, 90, 10}, "Empty diagram crop"}, Case{{20, 20, 20, 40}, "Empty diagram crop"},
                          Case{{30, 30, 10, 10}, "Empty diagram crop"}})
        EXPECT_EQ(error_of([&] { frame_crop(page, c.box); }), c.error);
    EXPECT_EQ(error_of([&] { frame_crop(cv::Mat(), Box{1, 1, 2, 2}); }), "Empty diagram crop");
}

// Keeps the drawn position, its image and the matching placement together, so a test can write the
// DGR file from the same spec the crop was rendered from.
struct Drawn {
    DrawnDiagram spec;
    cv::Mat crop;
    Placement item;
};

// Columns 1..9 and the top 8 rows, saved as the placement's view.
Drawn drawn(uint32_t seed, int position = 1) {
    Drawn d;
    d.spec = random_diagram(seed, 19, 1, 1, 9, 8, 0.35, true, false);
    d.crop = render_diagram(d.spec, 30).image;
    d.item.page = 3;
    d.item.position = position;
    d.item.box = {10, 20, 110, 120};
    // Rows of the saved view count from the bottom: the top 8 of 19 are 19 - 8 + 1 = 12 to 19.
    d.item.stored = BoardView(1, 9, 12, 19);
    return d;
}

// GoogleTest builds the fixture anew for each test, so files, cached cells, read counts and
// recorded progress do not carry over.
class CompareFrame : public ::testing::Test {
protected:
    QString file(const char *name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    CellsCache cache;
    std::vector<int> progress;
    std::function<void(int)> record = [this](int checked) { progress.push_back(checked); };
};

TEST_F(CompareFrame, TheDrawnFileScoresBestAndTheOthersFollowInOrder) {
    const Drawn a = drawn(11), b = drawn(12);
    // The wrong file comes first, so the expected order appears only if the scores are really
    // sorted.
    const NamedPaths candidates{{"b.dgr", write_dgr(file("b.dgr"), b.spec)},
                                {"a.dgr", write_dgr(file("a.dgr"), a.spec)},
                                {"a-copy.dgr", write_dgr(file("a-copy.dgr"), a.spec)}};
    const auto row = compare_frame(a.crop, a.item, candidates, {}, cache, {}, record);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->slot, (Slot{3, 1}));
    EXPECT_FALSE(row->error);
    ASSERT_EQ(row->scores.size(), 3u);
    // equal scores keep the candidates' order
    EXPECT_EQ(row->scores[0].name, "a.dgr");
    EXPECT_EQ(row->scores[1].name, "a-copy.dgr");
    EXPECT_GE(row->scores[0].score, 90.0);
    EXPECT_EQ(row->scores[0].score, row->scores[1].score);
    EXPECT_LT(row->scores[2].score, 90.0);
    // Progress is sent at candidates 1, 11 and so on, so three candidates give a single call.
    EXPECT_EQ(progress, std::vector<int>{1});

    // a second frame of the same ranges reads no file again
    EXPECT_EQ(cache.reads(), 3);
    // Reads are counted by candidate: a.dgr and its copy have equal content but cost one read
    // each, which makes three.
    compare_frame(b.crop, b.item, candidates, {}, cache, {});
    EXPECT_EQ(cache.reads(), 3);
}

TEST_F(CompareFrame, IncompatibleFilesAreLeftOutAndUnreadableOnesMakeAReview) {
    const Drawn a = drawn(21);
    eklo::core::write_file_atomic(file("broken.dgr"), "not a diagram");
    // a 9 x 9 board cannot show columns of a 19 x 19 board
    QByteArray small;
    for (quint32 v : {0xABCDEF12u, 9u, 9u, 6u}) small.append(reinterpret_cast<const char *>(&v), 4);
    // Six zero bytes for each of the 81 points complete the file. It must be readable, or it would
    // count among the failures below.
    small.append(QByteArray(81 * 6, '\0'));
    eklo::core::write_file_atomic(file("small.dgr"), small);
    NamedPaths candidates{{"small.dgr", file("small.dgr")},
                          {"a.dgr", write_dgr(file("a.dgr"), a.spec)},
                          {"broken.dgr", file("broken.dgr")},
                          {"gone.dgr", file("gone.dgr")}};
    const auto row = compare_frame(a.crop, a.item, candidates, {}, cache, {}, record);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->scores.size(), 1u);
    EXPECT_EQ(row->scores[0].name, "a.dgr");
    ASSERT_TRUE(row->error);
    // The two failures are broken.dgr and gone.dgr, and the text names the first in candidate
    // order. The incompatible small.dgr is not counted. Only the start is checked because the
    // reader's own message follows.
    EXPECT_TRUE(row->error->startsWith("Review: 2 candidates could not be compared. broken.dgr: "))
        << row->error->toStdString();
    // the incompatible first candidate sends no progress
    EXPECT_TRUE(progress.empty());
}

TEST_F(CompareFrame, ProgressEveryTenCandidatesAndNothingOnceCancelled) {
    const Drawn a = drawn(31);
    NamedPaths candidates;
    const QString path = write_dgr(file("a.dgr"), a.spec);
    for (int i = 0; i < 12; ++i) candidates.push_back({QStringLiteral("c%1.dgr").arg(i), path});
    ASSERT_TRUE(compare_frame(a.crop, a.item, candidates, {}, cache, {}, record));
    EXPECT_EQ(progress, (std::vector<int>{1, 11}));

    // The callback answers false for calls 1 to 3 and true on the fourth. The count staying at 4
    // shows that the comparison stops at the first true, and the empty result tells cancellation
    // apart from a row with an error.
    int asked = 0;
    const auto cancel_after_three = [&asked] { return ++asked > 3; };
    EXPECT_FALSE(compare_frame(a.crop, a.item, candidates, {}, cache, cancel_after_three));
    EXPECT_EQ(asked, 4);
}

// A geometry mismatch comes back as a row with an error and no scores, not as an exception or an
// empty result.
TEST_F(CompareFrame, AFailedPreparationIsTheRowsError) {
    Drawn a = drawn(41);
    a.item.stored = BoardView(1, 7, 12, 19); // seven saved columns against nine drawn
    const auto row = compare_frame(a.crop, a.item, {{"a.dgr", write_dgr(file("a.dgr"), a.spec)}}, {}, cache, {});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->scores.empty());
    EXPECT_EQ(row->error.value_or(""), "Detected grid size differs from saved geometry; verify it first");
}

TEST(CellsCache, StartsAgainWhenFull) {
    QTemporaryDir dir;
    const Drawn a = drawn(51);
    const QString path = write_dgr(dir.filePath("a.dgr"), a.spec);
    CellsCache cache(2);
    const eklo::recognition::BoardRanges ranges{1, 9, 1, 8};
    // With room for two entries the reads are a, b, c and a again. The cache ends with c and a.
    for (const char *name : {"a", "b", "a", "c", "a"}) cache.cells(name, path, ranges, QSize(19, 19));
    // a, b read; a kept; c empties the full cache; a read again
    EXPECT_EQ(cache.reads(), 4);
    EXPECT_EQ(cache.size(), 2u);
    // A failed read stores nothing and does not empty the full cache either.
    EXPECT_THROW(cache.cells("gone", dir.filePath("gone.dgr"), ranges, QSize(19, 19)), std::exception);
    EXPECT_EQ(cache.size(), 2u);
}

// The last column shows the status if there is one, then the error, then the fixed text for a
// checked row. File and score come from the first entry of scores, so these must already be
// sorted; 91.25 is shown with one decimal.
TEST(BatchRowTexts, ShowTheBestScoreAndTheStatusElseTheError) {
    BatchRow row;
    row.slot = {4, 2};
    EXPECT_EQ(batch_row_texts(row), (QStringList{"4 / 2", "—", "—", "Checked; resolving conflicts at completion"}));
    row.scores = {{"x.dgr", 91.25}, {"y.dgr", 40}};
    row.error = "Review: 1 candidates could not be compared. z.dgr: bad";
    EXPECT_EQ(batch_row_texts(row),
              (QStringList{"4 / 2", "x.dgr", "91.3", "Review: 1 candidates could not be compared. z.dgr: bad"}));
    row.status = "Confirmed (90%+)";
    EXPECT_EQ(batch_row_texts(row).last(), "Confirmed (90%+)");
}

} // namespace
