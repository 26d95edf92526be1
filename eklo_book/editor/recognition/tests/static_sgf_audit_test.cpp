/*
 * Checks the audit that compares the stones stored in a diagram's SGF with those recognised on its
 * page crop. Small tests cover the parts: reading root stones, ordering the grid sizes to try, and
 * turning grid points into board points. Larger ones run a frame, then a whole list of crops with
 * progress, stopping and the report. Fake recognisers answer by grid size in these, so each
 * outcome can be set up exactly. One test uses a rendered diagram with the default recognisers,
 * and the last reads the sources from SQLite.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/static_sgf_audit.h"
#include "eklo_book/editor/recognition/tests/static_sgf_audit_checks.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::recognition::GridInfo;
using eklo::recognition::GridPoint;
using eklo::recognition::PointTexts;
namespace fx = eklo::book::testing;

namespace {

// Lines stand at 10, 30, 50 and so on, in step with cell_size. Their counts must match the named
// size, since the audit rejects a grid whose intersections do not add up.
GridInfo grid_of(const QSize &size) {
    GridInfo g;
    g.grid_size = size;
    for (int i = 0; i < size.width(); ++i) g.v_lines.push_back(10 + 20 * i);
    for (int i = 0; i < size.height(); ++i) g.h_lines.push_back(10 + 20 * i);
    g.cell_size = 20;
    return g;
}

// The audit names the size it wants through board_width and board_height; a missing value reads as
// 0.
QSize asked_size(const QVariantMap &settings) {
    return QSize(settings.value("board_width").toInt(), settings.value("board_height").toInt());
}

// Recognisers that find the asked grid of every size and, on it, the stones `stones_for` gives.
struct FakeRecognizers {
    // Keeps the sizes in the order they were tried, which lets a test see repeated or skipped
    // ones.
    QList<QSize> grids_asked;
    // Has to be set before a frame gets as far as its stones, because calling an empty
    // std::function throws.
    std::function<PointTexts(const QSize &)> stones_for;
    std::function<GridInfo(const QSize &)> grid_for = [](const QSize &s) { return grid_of(s); };
    // The returned functions point back at this object, so it must outlive them and stay where it
    // is. They look up stones_for and grid_for on each call, so a later change takes effect.
    AuditRecognizers get() {
        AuditRecognizers r;
        r.detect_grid = [this](const cv::Mat &, const QVariantMap &settings) {
            grids_asked << asked_size(settings);
            return grid_for(asked_size(settings));
        };
        r.detect_stones = [this](const cv::Mat &, const GridInfo &grid, const QVariantMap &,
                                 std::optional<GridInfo> &) { return stones_for(grid.grid_size); };
        return r;
    }
};

const QString B = eklo::recognition::BLACK_TEXT, W = eklo::recognition::WHITE_TEXT;

// Without a name, the audit labels the entry from these numbers as "p12 #3".
StaticAuditSource source_with(const QString &sgf, const QString &name = QString()) {
    StaticAuditSource s;
    s.page = 12;
    s.position = 3;
    s.diagram_id = 77;
    s.sgf = sgf;
    s.name = name;
    return s;
}

// cv::Mat takes rows first, so this is 200 wide and 140 high. The fakes ignore the pixels, but the
// shape affects the order of the sizes.
const cv::Mat CROP(140, 200, CV_8UC3, cv::Scalar(255, 255, 255));

} // namespace

TEST(StaticSgfAudit, RootStonesAreReadByTheSgfReader) {
    // Only root set-up counts: the AB inside the escaped comment, the AW in the next node and a
    // played B are all left out. "tt" is outside 19x19 and dropped. The rectangle aa:bc spans two
    // columns and three rows, six stones.
    const struct {
        const char *sgf;
        BoardPoints black, white;
    } cases[] = {
        {"(;GM[1]SZ[19]AB[aa][bb]AW[cc])", {{1, 1}, {2, 2}}, {{3, 3}}},
        // A compressed rectangle counts stone by stone.
        {"(;GM[1]AB[aa:bc])", {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}, {}},
        {"(;GM[1]C[a \\] ;AB[zz]]AB[dd];AW[ee])", {{4, 4}}, {}},
        {"(;GM[1]AB[ss][tt])", {{19, 19}}, {}},
        {"(;GM[1];B[aa])", {}, {}},
        {"", {}, {}},
        {"not an sgf at all", {}, {}},
        // Cut off inside its value: the reader keeps what it could read.
        {"(;GM[1]AB[aa", {{1, 1}}, {}},
    };
    for (const auto &c : cases) {
        const auto [black, white] = _root_static_stones_from_sgf(QString::fromLatin1(c.sgf));
        EXPECT_EQ(black, c.black) << c.sgf;
        EXPECT_EQ(white, c.white) << c.sgf;
    }
}

TEST(StaticSgfAudit, FixedGridSizesInOrder) {
    // The configured 10x7 is already one of the usual sizes, so it must not appear twice; the set
    // below confirms 25 different ones.
    const QList<QSize> profile = _audit_fixed_grid_candidates(CROP, {{"region_width", 10}, {"region_height", 7}});
    EXPECT_EQ(profile.mid(0, 4), (QList<QSize>{{10, 6}, {10, 7}, {10, 8}, {9, 5}}));
    EXPECT_EQ(profile.size(), 25);
    EXPECT_EQ(QSet<QSize>(profile.begin(), profile.end()).size(), 25);
    // A configured size takes second place, from region_* or from board_*. Both halves have to be
    // usable: an empty, zero or non-numeric one leaves the default 10x7 there.
    const struct {
        QVariantMap settings;
        QSize second;
    } configured[] = {
        {{{"region_width", 12}, {"region_height", 9}}, {12, 9}},
        {{{"board_width", 13}, {"board_height", "9"}}, {13, 9}},
        {{{"region_width", ""}, {"region_height", 0}, {"board_width", 13}}, {10, 7}},
        {{{"region_width", "wide"}, {"region_height", 9}}, {10, 7}},
        {{}, {10, 7}},
    };
    for (const auto &c : configured)
        EXPECT_EQ(_audit_fixed_grid_candidates(CROP, c.settings)[1], c.second)
            << c.settings.keys().join(',').toStdString();
    // After the 15 usual sizes the rest go by how their shape fits the crop: a wide crop takes wide grids first.
    const QList<QSize> wide = _audit_fixed_grid_candidates(cv::Mat(100, 400, CV_8UC3), {});
    EXPECT_EQ(wide.mid(15, 2), (QList<QSize>{{13, 5}, {12, 5}}));
    const QList<QSize> tall = _audit_fixed_grid_candidates(cv::Mat(300, 200, CV_8UC3), {});
    EXPECT_EQ(tall[15], QSize(9, 9));
}

TEST(StaticSgfAudit, GridPointsLandOnTheBoard) {
    // The flags run top, bottom, left, right.
    const eklo::recognition::GridEdges none, bottom_right{false, true, false, true};
    // For a 10x6 grid at the lower right, the shift is 19 - 10 = 9 and 19 - 6 = 13, so (1, 1)
    // becomes (10, 14). The grid's own edges place it the same way without a corner_position: (2,
    // 3) gives (11, 16). An offset of 40 is cut to 9 and -4 to 0. The point (0, 7), one step
    // outside the grid on both axes, is drawn in to (1, 6).
    const struct {
        const char *name;
        GridPoint point;
        QSize size;
        QVariantMap settings;
        eklo::recognition::GridEdges edges;
        BoardPoint board;
    } cases[] = {
        {"bottom-right corner",
         {1, 1},
         {10, 6},
         {{"board_type", "corner"}, {"corner_position", "bottom right"}},
         none,
         {10, 14}},
        {"top-left corner", {1, 1}, {10, 6}, {{"board_type", "corner"}, {"corner_position", "top-left"}}, none, {1, 1}},
        {"the grid's own edges", {2, 3}, {10, 6}, {{"board_type", "corner"}}, bottom_right, {11, 16}},
        {"a side at the right", {1, 1}, {9, 19}, {{"board_type", "side"}, {"side_position", "Right"}}, none, {11, 1}},
        {"offsets", {1, 1}, {10, 6}, {{"full_board_offset_x", 3}, {"full_board_offset_y", "2"}}, none, {4, 3}},
        {"offsets past the board",
         {1, 1},
         {10, 6},
         {{"full_board_offset_x", 40}, {"full_board_offset_y", -4}},
         none,
         {10, 1}},
        {"a padded-border point", {0, 7}, {10, 6}, {}, none, {1, 6}},
    };
    for (const auto &c : cases) EXPECT_EQ(audit_board_point(c.point, c.size, c.settings, c.edges), c.board) << c.name;
}

TEST(StaticSgfAudit, FramesAgainstTheirStoredStones) {
    // Stored: three black stones, one white, on the top-left corner (grid point = board point).
    const QString sgf = QStringLiteral("(;GM[1]SZ[19]AB[aa][ba][ca]AW[cc])");
    const struct {
        const char *name;
        QString sgf;
        // Receives the size being tried, so a case can fail on one size and succeed on another.
        std::function<PointTexts(const QSize &)> stones;
        // OK needs no difference at all; a full match percentage alone does not give it.
        const char *status;
        // Empty when there was nothing to compare, either because no stones are stored or because
        // recognition threw.
        std::optional<double> match;
        const char *details;
        // False for OK and also for a frame with only extra stones, where every stored stone was
        // found.
        bool attention;
    } cases[] = {
        {"as printed", sgf,
         [](const QSize &) {
             return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{3, 1}, B}, {{3, 3}, W}};
         },
         "OK", 100.0, "fixed 10x6; grid=(10, 6), match=100.0%; B=3, W=1", false},
        {"one black missing, a white elsewhere", sgf,
         [](const QSize &) {
             // Three of the four stored stones are found, 75%. The white stone at (5, 5) counts as
             // extra and does not lower the percentage.
             return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{3, 3}, W}, {{5, 5}, W}};
         },
         "MISMATCH", 75.0,
         "best fixed 10x6; grid=(10, 6); match=75.0%; missing B/W=1/0, extra B/W=0/1, wrong-color B/W=0/0", true},
        {"a stone of the wrong colour counts twice", sgf,
         [](const QSize &) {
             // The white stone on ba appears as a missing black, an extra white and a wrong
             // colour, while the match is still 3 of 4.
             return PointTexts{{{1, 1}, B}, {{2, 1}, W}, {{3, 1}, B}, {{3, 3}, W}};
         },
         "MISMATCH", 75.0,
         "best fixed 10x6; grid=(10, 6); match=75.0%; missing B/W=1/0, extra B/W=0/1, wrong-color B/W=1/0", true},
        {"only an extra stone", sgf,
         [](const QSize &) {
             return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{3, 1}, B}, {{3, 3}, W}, {{9, 5}, B}};
         },
         "MISMATCH", 100.0,
         "best fixed 10x6; grid=(10, 6); match=100.0%; missing B/W=0/0, extra B/W=1/0, wrong-color B/W=0/0", false},
        {"the second size reads right", sgf,
         [](const QSize &s) {
             // The first size finds one stone of four, so the audit moves on and reports the size
             // that agrees.
             if (s == QSize(10, 6)) return PointTexts{{{1, 1}, B}};
             return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{3, 1}, B}, {{3, 3}, W}};
         },
         "OK", 100.0, "fixed 10x7; grid=(10, 7), match=100.0%; B=3, W=1", false},
        {"a compressed rectangle is a position", QStringLiteral("(;GM[1]AB[aa:ca]AW[cc])"),
         [](const QSize &) {
             // aa:ca is the top row's first three points, the same stones as in the single-point
             // form.
             return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{3, 1}, B}, {{3, 3}, W}};
         },
         "OK", 100.0, "fixed 10x6; grid=(10, 6), match=100.0%; B=3, W=1", false},
        {"no set-up", QStringLiteral("(;GM[1];B[aa])"), [](const QSize &) { return PointTexts{}; },
         "NO SOURCE POSITION", std::nullopt, "root SGF has no AB/AW", true},
        {"unreadable SGF", QStringLiteral("AB[aa]"), [](const QSize &) { return PointTexts{}; }, "NO SOURCE POSITION",
         std::nullopt, "root SGF has no AB/AW", true},
        {"the recogniser fails", sgf,
         [](const QSize &) -> PointTexts { throw eklo::core::RuntimeError("stone pass failed"); },
         "MARKUP/RECOGNITION ISSUE", std::nullopt, "stone pass failed", true},
    };
    for (const auto &c : cases) {
        // A fresh fake for each case keeps the tried sizes and the answers apart.
        FakeRecognizers fake;
        fake.stones_for = c.stones;
        const AuditEntry e = audit_static_frame(CROP, source_with(c.sgf), {{"region_width", 10}, {"region_height", 6}},
                                                fake.get());
        EXPECT_EQ(e.status, QString::fromLatin1(c.status)) << c.name;
        EXPECT_EQ(e.match_percent, c.match) << c.name;
        EXPECT_EQ(e.details, QString::fromLatin1(c.details)) << c.name;
        EXPECT_EQ(audit_entry_needs_attention(e), c.attention) << c.name;
        EXPECT_EQ(e.name, "p12 #3") << c.name;
    }
}

TEST(StaticSgfAudit, AMismatchTriesEverySizeAndKeepsTheFirstBest) {
    // Every size gives the same penalty, so a later one may replace the best only when it is
    // strictly better. The details must therefore still name 10x6, the first size tried.
    FakeRecognizers fake;
    // Two of three black stones and a white one elsewhere, on every size: penalty 2 each time.
    fake.stones_for = [](const QSize &) { return PointTexts{{{1, 1}, B}, {{2, 1}, B}, {{7, 4}, W}}; };
    const AuditEntry e = audit_static_frame(CROP, source_with("(;GM[1]AB[aa][ba][ca])", "Task 5"), {}, fake.get());
    EXPECT_EQ(e.status, "MISMATCH");
    EXPECT_EQ(e.name, "Task 5");
    EXPECT_EQ(e.details, "best fixed 10x6; grid=(10, 6); match=66.7%; missing B/W=1/0, extra B/W=0/1, wrong-color "
                         "B/W=0/0");
    EXPECT_EQ(fake.grids_asked.size(), 25) << "every fixed size once, never twice";
}

TEST(StaticSgfAudit, NoGridOfAnySizeIsAGridIssueWithTheLastAttempts) {
    FakeRecognizers fake;
    fake.stones_for = [](const QSize &) { return PointTexts{}; };
    // Produces the four ways a size can fail: a grid of another size, an exception, lines that
    // disagree with the named size, and no grid at all. An exception costs only its own size; the
    // search goes on.
    fake.grid_for = [](const QSize &s) {
        if (s.width() == 13 && s.height() >= 8) return grid_of(QSize(s.width(), 4));
        if (s == QSize(12, 9)) throw eklo::core::ValueError("blank crop");
        if (s == QSize(13, 7)) {
            // The grid is named 13x7, but 13 columns by 6 rows give 78 crossings instead of 91.
            GridInfo g = grid_of(s);
            g.h_lines.pop_back(); // 13 x 7 named, lines for 13 x 6
            return g;
        }
        return GridInfo();
    };
    const AuditEntry e = audit_static_frame(CROP, source_with("(;AB[aa])"), {}, fake.get());
    EXPECT_EQ(e.status, "MARKUP/GRID ISSUE");
    EXPECT_FALSE(e.match_percent.has_value());
    const QList<QSize> order = _audit_fixed_grid_candidates(CROP, {});
    QStringList expected;
    // Only the last six attempts appear in the details. The expected text is built from the real
    // order, so it follows any change in how sizes are ranked.
    for (const QSize &s : order.mid(order.size() - 6)) {
        const QString t = audit_size_text(s);
        if (s.width() == 13 && s.height() >= 8) expected << t + ": got (13, 4)";
        else if (s == QSize(12, 9)) expected << t + ": blank crop";
        else if (s == QSize(13, 7)) expected << t + ": rejected, 78 intersections (expected 91)";
        else expected << t + ": no grid";
    }
    EXPECT_EQ(e.details, "no valid fixed grid (" + expected.join("; ") + ")");
}

TEST(StaticSgfAudit, TheAuditRunOverCropsAndItsReport) {
    const auto source = [](int page, int position, qint64 diagram, const char *sgf, const QString &name = {}) {
        StaticAuditSource s = source_with(QString::fromLatin1(sgf), name);
        s.page = page, s.position = position, s.diagram_id = diagram;
        return s;
    };
    // Two sources share page 2, position 1, so the diagram id is needed to tell which crop belongs
    // to which.
    const QList<StaticAuditSource> sources = {source(2, 1, 5, "(;AB[cc])"), source(2, 1, 6, "(;AB[bb])"),
                                              source(2, 3, 8, "(;AB[bb])"), source(4, 2, 9, "(;GM[1])", "Lesson 3")};
    const auto crop = [](int page, int place, std::optional<qint64> diagram, int n_var) {
        RecognitionItem item;
        item.page = page, item.dia_position = place, item.dia_id = diagram, item.n_var = n_var, item.image = CROP;
        return item;
    };
    const QList<RecognitionItem> crops = {
        crop(2, 1, 5, 0),
        crop(2, 2, 6, 0),            // two links at slot 1, listed one after the other
        crop(2, 3, 6, 1),            // a variation row: no task placement
        crop(2, 4, 8, 0),            // slot 3, one place further down the page's list
        crop(3, 1, std::nullopt, 0), // a detected box of a page without sources
        crop(4, 2, 9, 0),
    };
    FakeRecognizers fake;
    // Each crop reads as one black stone on (2, 2): a stored bb agrees and a stored cc does not.
    fake.stones_for = [](const QSize &) { return PointTexts{{{2, 2}, B}}; };
    QStringList updates;
    StaticAuditProgress progress;
    progress.update = [&](int current, const QString &name, int ok, int failed) {
        updates << QStringLiteral("%1 %2 %3/%4").arg(current).arg(name).arg(ok).arg(failed);
    };
    const QList<AuditEntry> entries = run_static_sgf_audit(crops, sources, {}, progress, fake.get());
    QStringList seen;
    for (const AuditEntry &e : entries) seen << QStringLiteral("%1 %2").arg(e.diagram_id).arg(e.status);
    // The variation row and the page without sources leave no entry, and the rest keep the order
    // of the crops.
    EXPECT_EQ(seen, QStringList({"5 MISMATCH", "6 OK", "8 OK", "9 NO SOURCE POSITION"}));
    EXPECT_EQ(updates.first(), "0 p2 #1 0/0");
    // Four frames done, two OK and two failed; a frame without a stored position counts as failed
    // too. The progress name stays "p4 #2" although the entry is called Lesson 3.
    EXPECT_EQ(updates.last(), "4 p4 #2 2/2");

    int asked = 0;
    // The first question is answered no and every later one yes, so the frame already begun is
    // finished and its entry kept.
    progress.cancelled = [&] { return asked++ > 0; }; // Stop during the first frame
    EXPECT_EQ(run_static_sgf_audit(crops, sources, {}, progress, fake.get()).size(), 1);
    // One perfect entry and one that needs attention: both count as checked, but only the second
    // gets a line of its own.
    const QList<AuditEntry> reported = {entries[1], entries[3]};

    const QDateTime created(QDate(2026, 12, 31), QTime(23, 5, 9));
    EXPECT_EQ(static_sgf_audit_report(7, 2, 4, created, reported),
              "Static SGF audit: book 7, pages 2-4\n"
              "Created: 2026-12-31T23:05:09\n"
              "Reference: root AB/AW of the current Book DB SGF; no DB changes.\n"
              "Checked: 2; perfect: 1; requires attention: 1.\n"
              "\n"
              "NO SOURCE POSITION: page 4, diagram 2 (id 9, Lesson 3): root SGF has no AB/AW\n");

    QTemporaryDir dir;
    const QString first = static_sgf_audit_report_path(dir.path(), 7, created);
    EXPECT_EQ(QFileInfo(first).fileName(), "static_sgf_audit_book_7_20261231_230509.txt");
    // Creating the file takes the first name, so a second report of the same second has to get _2
    // instead of overwriting it.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(QFileInfo(static_sgf_audit_report_path(dir.path(), 7, created)).fileName(),
              "static_sgf_audit_book_7_20261231_230509_2.txt");
}

TEST(StaticSgfAudit, PageRangeEndFollowsAOnePageSelection) {
    // With start and end both on 5, moving the start to 6 or 4 takes the end along. A range of 5
    // to 9 keeps its end at 9, even for a start of 12.
    const struct {
        int last_start, new_start, current_end, end;
    } cases[] = {{5, 6, 5, 6}, {5, 4, 5, 4}, {5, 6, 9, 9}, {5, 12, 9, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(_synced_page_range_end(c.last_start, c.new_start, c.current_end), c.end) << c.new_start;
}

TEST(StaticSgfAudit, ARenderedBottomRightCornerReadsAsStored) {
    using namespace eklo::recognition::test_pages;
    DrawnDiagram d;
    d.board_size = 19;
    // Columns 10 to 19 and rows 14 to 19 are drawn, the lower right corner that the settings below
    // describe.
    d.start_x = 10, d.start_y = 14, d.columns = 10, d.rows = 6;
    d.stones = {{{12, 16}, B}, {{13, 16}, B}, {{14, 17}, W}, {{17, 17}, W}};
    const RenderedDiagram crop = render_diagram(d, 30, 12);
    // The same four stones in SGF letters: lp is (12, 16), mp (13, 16), nq (14, 17) and qq (17,
    // 17).
    const QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[lp][mp]AW[nq][qq])");
    const QVariantMap settings = {
        {"board_type", "corner"}, {"corner_position", "bottom right"}, {"region_width", 10}, {"region_height", 6}};
    // No recognisers are passed, so the default ones read the drawn image.
    const AuditEntry e = audit_static_frame(crop.image, source_with(sgf), settings);
    EXPECT_EQ(e.status, "OK") << e.details.toStdString();
    EXPECT_EQ(e.match_percent, 100.0);
    // The added aa lies outside the printed corner and cannot be found, which leaves 4 of 5 stored
    // stones, 80%.
    const AuditEntry wrong = audit_static_frame(crop.image, source_with("(;GM[1]FF[4]SZ[19]AB[lp][mp][aa]AW[nq][qq])"),
                                                settings);
    EXPECT_EQ(wrong.status, "MISMATCH") << wrong.details.toStdString();
    EXPECT_NEAR(*wrong.match_percent, 80.0, 1e-9);
}

TEST(StaticSgfAudit, SourcesOnSqlite) {
    // Both engines go through the same check and must list the same nine placements in the same
    // order.
    fx::SqliteTestShelf s;
    fx::check_static_audit_sources(s.shelf.connect, QString(), s.shelf.config);
}
