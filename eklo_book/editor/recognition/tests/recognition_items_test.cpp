#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_scale.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/testing/foreign_diagrams.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

QList<FrameEntry> numbered(const QList<QRectF> &boxes) {
    QList<FrameEntry> entries;
    for (const QRectF &b : boxes) entries.append({b, std::nullopt, std::nullopt, int(entries.size()) + 1});
    return entries;
}

QList<int> positions(const QList<FrameEntry> &entries) {
    QList<int> out;
    for (const FrameEntry &e : entries) out.append(e.position);
    return out;
}

// A page source over fixed rows and a blank page image; it counts what it renders.
struct FakePages : RecognitionPageSource {
    QMap<int, QList<FrameEntry>> stored;
    QMap<int, QList<QRectF>> shown;
    QSet<qint64> entered;
    bool empty_only = false;
    QList<int> rendered;
    cv::Size page_size{800, 1000};

    std::optional<qint64> book_id() const override { return 42; }
    QList<FrameEntry> stored_entries(int page) override { return stored.value(page); }
    QList<QRectF> window_boxes(int page) override { return shown.value(page); }
    bool only_empty() const override { return empty_only; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override {
        QList<FrameEntry> kept;
        for (const FrameEntry &e : entries)
            if (!e.dia_id || !entered.contains(*e.dia_id)) kept.append(e);
        return kept;
    }
    cv::Mat render_bgr(int page, double scale) override {
        EXPECT_EQ(scale, 2.0);
        rendered.append(page);
        cv::Mat m(page_size, CV_8UC3, cv::Scalar(255, 255, 255));
        m.at<cv::Vec3b>(0, 0) = cv::Vec3b(page, 0, 0); // the page's mark in the corner pixel
        return m;
    }
};

// A grid of 9 lines on white, turned by `degrees`.
// A 9 x 9 grid turned by `degrees`; `scale` 2 draws the same crop rendered twice as fine.
cv::Mat turned_grid(double degrees, int scale = 1) {
    cv::Mat m(260 * scale, 260 * scale, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int i = 0; i < 9; ++i) {
        const int p = (30 + i * 25) * scale;
        cv::line(m, {30 * scale, p}, {230 * scale, p}, cv::Scalar(0, 0, 0), 2 * scale);
        cv::line(m, {p, 30 * scale}, {p, 230 * scale}, cv::Scalar(0, 0, 0), 2 * scale);
    }
    return eklo::recognition::rotate_image(m, degrees);
}

} // namespace

TEST(RecognitionItems, SelectionAndSizeFilters) {
    // Boxes in points; the size filter compares them in pixels of the 2 px/pt crop (300 x 300,
    // 300 x 250, 270 x 400 pixels).
    const QList<FrameEntry> three = numbered({{0, 0, 150, 150}, {0, 0, 150, 125}, {0, 0, 135, 200}});
    struct Case {
        std::optional<QVariant> selection;
        QList<int> expected;
    };
    const QList<Case> selections{
        {std::nullopt, {1, 2, 3}},
        {QVariant(2), {2}},
        {QVariant(QVariantList{2, 9}), {2, 3}},
        {QVariant(QVariantList{3, 1}), {1, 2, 3}}, // swapped
        {QVariant(QVariantList{-4, 1}), {1}},      // raised to 1
        {QVariant(0), {1}},
        {QVariant(7), {}},
        {QVariant(QStringLiteral("two")), {}},
        {QVariant(QVariantList{1, 2, 3}), {}},
    };
    for (const Case &c : selections)
        EXPECT_EQ(positions(_select_diagram_entries(three, c.selection)), c.expected)
            << (c.selection ? c.selection->toString().toStdString() : "none");

    struct SizeCase {
        std::optional<QVariantList> range;
        QList<int> expected;
    };
    const QList<SizeCase> sizes{
        {std::nullopt, {1, 2, 3}},
        {QVariantList{260, 9999, 260, 9999}, {1, 3}}, // 300 x 250 falls short in height
        {QVariantList{0, 280, 0, 9999}, {3}},         // minimums raised to 1
        {QVariantList{300, 200, 1, 9999}, {}},        // minimum above its maximum
        {QVariantList{"wide", 9999, 1, 9999}, {}},
        {QVariantList{1, 9999}, {}},
    };
    for (const SizeCase &c : sizes)
        EXPECT_EQ(positions(_filter_diagram_entries_by_pixel_size(three, c.range)), c.expected);
    // A book's usual boards are 120-200 points wide: the default range keeps them.
    EXPECT_EQ(positions(_filter_diagram_entries_by_pixel_size(numbered({{40, 60, 199, 199}, {40, 300, 131, 140}}),
                                                              QVariantList{260, 9999, 260, 9999})),
              QList<int>({1, 2}));
    QList<FrameEntry> boxless = three;
    boxless[0].box.reset();
    EXPECT_EQ(positions(_filter_diagram_entries_by_pixel_size(boxless, QVariantList{1, 9999, 1, 9999})),
              QList<int>({2, 3}));
}

// The line printed under a frame is its caption; text beside it, far below it or above it is not.
TEST(RecognitionItems, TheCaptionIsTheLinePrintedUnderTheFrame) {
    const QRectF frame(100, 100, 200, 200); // bottom at 300
    const auto line = [](const char *text, double x, double y, double w = 90) {
        return PrintedLine{QString::fromUtf8(text), QRectF(x, y, w, 12)};
    };
    struct Case {
        const char *what;
        QList<PrintedLine> lines;
        QString caption;
    };
    const QList<Case> cases{
        {"the nearest line under it",
         {line("Next paragraph.", 100, 330), line("  Diagram 1:  1-25 ", 150, 306)},
         QStringLiteral("Diagram 1: 1-25")},
        {"a line touching the frame's bottom", {line("Dia. 2", 150, 297)}, QStringLiteral("Dia. 2")},
        {"text above the frame", {line("Diagram 3", 150, 80)}, QString()},
        {"text far below", {line("Diagram 4", 150, 340)}, QString()},
        {"text beside the frame", {line("Diagram 5", 320, 306)}, QString()},
        {"a paragraph, not a caption", {line(QString(90, u'x').toUtf8().constData(), 100, 306, 200)}, QString()},
        {"no text layer", {}, QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(printed_caption(frame, c.lines), c.caption) << c.what;
}

TEST(RecognitionItems, PositionTest) {
    const QList<std::pair<QString, bool>> cases{
        {"", false},
        {"(;GM[1]SZ[19])", false},
        {"(;SZ[19]AB[dd][pp])", true},
        {"(;SZ[19]AB [dd])", true},
        {"(;SZ[19]AB[])", false},
        {"(;SZ[19];B[dd])", true},
        {"(;SZ[19]C[x] W[pq])", true},        // after a closing bracket
        {"(;SZ[19]C[BW[dd] quoted])", false}, // inside a comment, after a blank
        {"(;SZ[19];B[tt0])", false},
        {"(;SZ[19]XAB[dd])", false}, // no word boundary
        {"(;SZ[19]GC[Eklo start: recognise]AB[dd])", false},
        {"(;SZ[19]GC[Eklo start: recognise]AB[dd];B[ee])", true},
    };
    for (const auto &[sgf, expected] : cases) EXPECT_EQ(_diagram_has_position(sgf), expected) << sgf.toStdString();
}

TEST(RecognitionItems, CuttingARangeOfPages) {
    FakePages pages;
    // Page 1: three stored frames with a 6-point margin on every side; x0 10.25 is cut from
    // pixel 8 (8.5 to even).
    pages.stored[1] = {{QRectF(10.25, 20, 100, 80), 7, 0, 0},
                       {QRectF(200, 20, 100, 80), 8, 1, 0},
                       {QRectF(360, 300, 60, 50), 9, 0, 0}}; // reaches the right edge (400 points)
    // Page 2 has no stored links: the boxes the window shows for it.
    pages.shown[2] = {QRectF(50, 50, 100, 100)};
    // Page 3 has nothing.
    const QList<RecognitionItem> items = extract_recognition_diagrams(pages, 1, 3);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(pages.rendered, QList<int>({1, 2}));
    const RecognitionItem &first = items[0];
    EXPECT_EQ(first.name, "book_42_p001_01");
    EXPECT_EQ(first.crop_box, (std::array<int, 4>{8, 28, 232, 212}));
    EXPECT_EQ(first.source_box_pdf, (std::array<double, 4>{10.25, 20, 110.25, 100}));
    EXPECT_EQ(first.image.cols, 224); // 232.5 to even
    EXPECT_EQ(first.image.rows, 184);
    EXPECT_EQ(first.dia_id, 7);
    for (const char *side : {"left", "top", "right", "bottom"})
        EXPECT_EQ(first.crop_padding_pdf.value(side).toDouble(), 6.0) << side;
    EXPECT_EQ(items[1].n_var, 1);
    EXPECT_EQ(items[2].crop_box, (std::array<int, 4>{708, 588, 800, 712})); // margin lost at the edge
    EXPECT_EQ(items[2].index, 3);
    EXPECT_EQ(items[3].name, "book_42_p002_01");
    EXPECT_FALSE(items[3].dia_id.has_value());
    EXPECT_EQ(items[3].image.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255)); // its own copy, not the corner

    // Parity, selection and the only-empty filter; pages without frames left are not rendered.
    pages.rendered.clear();
    EXPECT_TRUE(extract_recognition_diagrams(pages, 1, 3, std::nullopt, PageParity::Even).size() == 1);
    EXPECT_EQ(pages.rendered, QList<int>({2}));
    const QList<RecognitionItem> second = extract_recognition_diagrams(pages, 1, 1, QVariant(2));
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].index, 2);
    EXPECT_EQ(second[0].name, "book_42_p001_02");
    pages.empty_only = true;
    pages.entered = {7, 8, 9};
    pages.rendered.clear();
    EXPECT_TRUE(extract_recognition_diagrams(pages, 1, 1).isEmpty());
    EXPECT_TRUE(pages.rendered.isEmpty());
    // A frame whose box collapses after clipping is skipped.
    pages.stored[4] = {{QRectF(500, 10, 50, 50), 10, 0, 0}};
    EXPECT_TRUE(extract_recognition_diagrams(pages, 4, 4).isEmpty());
}

TEST(RecognitionItems, EnteredDiagramsAreDroppedFromTheDatabase) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name) VALUES (1, 'B')");
    const QStringList sgfs{"(;SZ[19])", "(;SZ[19]AB[dd])", "(;SZ[19]GC[Eklo start: x]AW[aa])"};
    for (int i = 0; i < sgfs.size(); ++i)
        c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf, diagram_type) VALUES (?, 1, ?, 'x')",
                   {i + 1, sgfs[i]});
    c->commit();
    QList<FrameEntry> entries = numbered(
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 1, 1}});
    entries[0].dia_id = 1;
    entries[1].dia_id = 2;
    entries[2].dia_id = 3;
    entries[3].dia_id = 99; // not found: stays
    Cursor cursor = c->cursor();
    EXPECT_EQ(positions(_drop_entered_diagram_entries(cursor, DatabaseConfig::create_sqlite(path), entries)),
              QList<int>({1, 3, 4, 5}));
    c->close();
}

TEST(RecognitionItems, ScannedPagesAreStraightenedByTheirMedian) {
    const auto item = [](int page, double degrees) {
        RecognitionItem i;
        i.page = page;
        i.name = QStringLiteral("p%1").arg(page);
        i.image = turned_grid(degrees);
        return i;
    };
    QList<RecognitionItem> items{item(1, 1.0), item(1, 1.6), item(2, 1.2), item(2, 0.1)};
    const QVariantMap scanned{{"diagram_type", "Scanned"}};

    QList<RecognitionItem> untouched = items;
    _deskew_recognition_diagrams(untouched, {{"diagram_type", "vector"}});
    EXPECT_FALSE(untouched[0].deskew_processed);
    _deskew_recognition_diagrams(untouched, {{"diagram_type", "scanned"}, {"deskew_scanned", false}});
    EXPECT_FALSE(untouched[0].deskew_processed);

    _deskew_recognition_diagrams(items, scanned);
    for (const RecognitionItem &i : items) EXPECT_TRUE(i.deskew_processed);
    const double a = items[0].deskew_measurement.value("angle").toDouble();
    const double b = items[1].deskew_measurement.value("angle").toDouble();
    ASSERT_GT(std::abs(a), 0.5);
    ASSERT_GT(std::abs(b), 1.0);
    // Page 1: two reliable measurements, both crops turned by their median.
    EXPECT_DOUBLE_EQ(items[0].deskew_angle, (a + b) / 2);
    EXPECT_DOUBLE_EQ(items[1].deskew_angle, (a + b) / 2);
    // Page 2: one reliable measurement: each crop by its own angle; a turn below the minimum is not applied.
    EXPECT_DOUBLE_EQ(items[2].deskew_angle, items[2].deskew_measurement.value("angle").toDouble());
    EXPECT_EQ(items[3].deskew_angle, 0.0);
    EXPECT_FALSE(items[3].deskew_details.value("applied").toBool());
    // The straightened crop measures (nearly) level.
    EXPECT_LT(std::abs(eklo::recognition::estimate_grid_skew_angle(items[2].image).angle), 0.3);
}

// The recognisers read the finer copy of a crop where there is one: it must come out as level as
// the stored crop, or every line of a scanned board is read turned.
TEST(RecognitionItems, TheFinerCopyIsStraightenedWithItsCrop) {
    const auto item = [](double degrees, bool finer) {
        RecognitionItem i;
        i.page = 1;
        i.image = turned_grid(degrees);
        if (finer) {
            i.recognition_image = turned_grid(degrees, 2);
            i.recognition_scale = 4.0;
        }
        return i;
    };
    QList<RecognitionItem> items{item(1.2, true), item(1.3, true), item(1.2, false)};
    _deskew_recognition_diagrams(items, {{"diagram_type", "scanned"}});
    for (qsizetype k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(items[k].deskew_details.value("applied").toBool());
        EXPECT_EQ(items[k].recognition_image.size(), cv::Size(520, 520));
        EXPECT_LT(std::abs(eklo::recognition::estimate_grid_skew_angle(items[k].image).angle), 0.3);
        EXPECT_LT(std::abs(eklo::recognition::estimate_grid_skew_angle(items[k].recognition_image).angle), 0.3);
    }
    EXPECT_TRUE(items[2].recognition_image.empty());
}

namespace {

// A sparse whole 19 x 19 board at `scale` times 2 px/pt (lines 13 points apart), photographed: the
// corners of the drawing (clockwise from the top left) moved by `moved` (pixels at 2 px/pt) and
// the paper grey.
cv::Mat photographed_sparse_board(const std::array<cv::Point2f, 4> &moved, double scale) {
    eklo::recognition::test_pages::ForeignDiagram d;
    d.columns = d.rows = 19;
    d.stones = {{{4, 4}, "Black Stone"}, {{16, 16}, "White Stone"}, {{17, 16}, "Black Stone"}};
    d.style.step_x = d.style.step_y = 26 * scale;
    d.style.line = d.style.edge = scale;
    d.style.star_points = true;
    d.style.margin = static_cast<int>(40 * scale);
    cv::Mat drawn = eklo::recognition::test_pages::draw_foreign_diagram(d), grey;
    drawn.convertTo(grey, CV_8UC3, 0.85);
    const float w = float(grey.cols), h = float(grey.rows), f = float(scale);
    const std::array<cv::Point2f, 4> from{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
    std::array<cv::Point2f, 4> to{};
    for (size_t k = 0; k < 4; ++k) to[k] = from[k] + moved[k] * f;
    cv::Mat seen;
    cv::warpPerspective(grey, seen, cv::getPerspectiveTransform(from.data(), to.data()), grey.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0.85 * 255));
    cv::GaussianBlur(seen, seen, cv::Size(0, 0), 0.7 * scale);
    return seen;
}

} // namespace

// A board photographed at an angle: after the page's turn its rows still slope against its
// columns (the page seen obliquely), or its lines fan out, and the grid read along the axes held
// part of the board. The crop and its finer copy are set square; a board that a turn straightens
// is only turned.
TEST(RecognitionItems, BoardsSeenAtAnAngleAreSetSquare) {
    struct Seen {
        const char *what;
        std::array<cv::Point2f, 4> moved;
        bool flattened;
    };
    // Rows turned 4.7 degrees and columns 2.3 degrees (as on a photographed page); the top 30 pixels
    // narrower than the bottom, turned 1.5 degrees; turned 2 degrees only.
    const Seen cases[] = {
        {"sheared", {cv::Point2f(12, 0), cv::Point2f(12, 48), cv::Point2f(-12, 48), cv::Point2f(-12, 0)}, true},
        {"fanned", {cv::Point2f(30, 0), cv::Point2f(-16, 15), cv::Point2f(0, 15), cv::Point2f(-15, 0)}, true},
        {"turned", {cv::Point2f(0, 0), cv::Point2f(0, 20), cv::Point2f(-20, 20), cv::Point2f(-20, 0)}, false},
    };
    for (const Seen &c : cases) {
        SCOPED_TRACE(c.what);
        RecognitionItem item;
        item.page = 1;
        item.image = photographed_sparse_board(c.moved, 1);
        item.recognition_image = photographed_sparse_board(c.moved, 1.5);
        item.recognition_scale = 3.0;
        QList<RecognitionItem> items{item};
        _deskew_recognition_diagrams(items, {{"diagram_type", "scanned"}});
        EXPECT_EQ(items[0].deskew_details.value("perspective").toBool(), c.flattened);
        for (const cv::Mat &image : {items[0].image, items[0].recognition_image}) {
            const eklo::recognition::GridInfo grid = eklo::recognition::GridDetector().detect_grid(image);
            EXPECT_EQ(std::pair(grid.columns(), grid.rows()), std::pair(19, 19)) << image.cols << " pixels wide";
        }
    }
}

TEST(RecognitionItems, OnlyTaskSlotsPass) {
    QList<RecognitionItem> items(3);
    items[0].page = 2, items[0].index = 1;
    items[1].page = 3, items[1].index = 1; // an answer
    items[2].page = 3, items[2].index = 4;
    TaskAnswerTarget five{1, 5, {2, 1, "Задача 5"}, {{3, 1, "Відповідь 5", 1}}};
    TaskAnswerTarget six{1, 6, {3, 4, "Задача 6"}, {}};
    const QList<RecognitionItem> kept = items_on_task_slots(items, {five, six});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[1].index, 4);
    EXPECT_TRUE(items_on_task_slots({}, {five}).isEmpty());
}

// A box drawn tight round the grid, as detection finds it: the crop keeps a margin on the left
// and the top as well, so the stubs of a cut side there show and it is no edge (the board's edge
// printed no thicker than its lines, so the stubs alone tell).
TEST(RecognitionItems, CropsKeepTheStubsOfCutLeftAndTopSides) {
    eklo::recognition::test_pages::ForeignDiagram d;
    d.start_x = 12;
    d.start_y = 11;
    d.columns = 8;
    d.rows = 9;
    d.style.stub = 0.45;
    d.style.edge = d.style.line;
    d.style.step_x = d.style.step_y = 22; // pixels of the 2 px/pt page
    const cv::Mat drawn = eklo::recognition::test_pages::draw_foreign_diagram(d);
    cv::Mat page(800, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    drawn.copyTo(page(cv::Rect(200, 300, drawn.cols, drawn.rows)));
    const double margin = d.style.margin; // the grid's first line in the drawing
    const QRectF grid_pt((200 + margin) / 2, (300 + margin) / 2, 7 * 22 / 2.0, 8 * 22 / 2.0);
    const QList<RecognitionItem> items = cut_recognition_items(page, 1, {{grid_pt, std::nullopt, std::nullopt, 1}}, 1);
    ASSERT_EQ(items.size(), 1);
    const eklo::recognition::GridInfo grid = eklo::recognition::GridDetector().detect_grid(items[0].image);
    ASSERT_EQ(grid.grid_size, QSize(8, 9));
    EXPECT_EQ(grid.edges, d.edges());
}

namespace {

// One page of a book typeset elsewhere, drawn at whatever scale it is asked for: a 9 x 9 board
// whose lines lie 7 points apart (14 pixels at 2 px/pt), its grid at (100, 120) points.
struct ForeignBookPage : RecognitionPageSource {
    QList<double> scales;
    std::optional<qint64> book_id() const override { return 1; }
    QList<FrameEntry> stored_entries(int) override { return {{QRectF(100, 120, 56, 56), 5, 0, 0}}; }
    QList<QRectF> window_boxes(int) override { return {}; }
    bool only_empty() const override { return false; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override { return entries; }
    cv::Mat render_bgr(int, double scale) override {
        scales.append(scale);
        eklo::recognition::test_pages::ForeignDiagram d;
        d.board_size = 9;
        d.stones = {{{3, 3}, "Black Stone"}, {{4, 3}, "White Stone"}};
        return page_with(d, 7, scale);
    }

    // A 400 x 500 point page at `scale` px/pt with `d`'s grid at (100, 120) points, its lines
    // `step` points apart.
    static cv::Mat page_with(eklo::recognition::test_pages::ForeignDiagram d, double step, double scale) {
        d.style.step_x = d.style.step_y = step * scale;
        d.style.line = 0.5 * scale;
        d.style.edge = scale;
        d.style.margin = static_cast<int>(10 * scale);
        const cv::Mat drawn = eklo::recognition::test_pages::draw_foreign_diagram(d);
        cv::Mat page(static_cast<int>(500 * scale), static_cast<int>(400 * scale), CV_8UC3, cv::Scalar(255, 255, 255));
        drawn.copyTo(page(cv::Rect(static_cast<int>(100 * scale) - d.style.margin,
                                   static_cast<int>(120 * scale) - d.style.margin, drawn.cols, drawn.rows)));
        return page;
    }
};

} // namespace

// Lines 14 pixels apart at 2 px/pt read badly: the recognisers get the same box at 5 px/pt,
// and what they measure there comes back to the stored 2 px/pt crop's pixels.
TEST(RecognitionItems, SmallBoardsGetAFinerRenderForTheRecognisers) {
    ForeignBookPage source;
    const QList<RecognitionItem> items = extract_recognition_diagrams(source, 1, 1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(source.scales, QList<double>({2.0, 5.0}));
    const RecognitionItem &item = items[0];
    EXPECT_EQ(item.render_scale, 2.0);
    EXPECT_EQ(item.image.cols, 2 * (56 + 12)); // the stored crop stays at 2 px/pt
    ASSERT_FALSE(item.recognition_image.empty());
    EXPECT_EQ(item.recognition_scale, 5.0);
    EXPECT_EQ(item.recognition_image.cols, 5 * (56 + 12));

    const eklo::recognition::GridInfo coarse = eklo::recognition::GridDetector().detect_grid(item.image);
    const eklo::recognition::GridInfo fine = eklo::recognition::GridDetector().detect_grid(item.recognition_image);
    ASSERT_EQ(fine.grid_size, QSize(9, 9));
    EXPECT_GE(fine.cell_size, RECOGNITION_MIN_SPACING);
    const eklo::recognition::GridInfo back = grid_in_crop_pixels(fine, item);
    EXPECT_NEAR(back.v_lines.front(), coarse.v_lines.front(), 1.0);
    EXPECT_NEAR(back.h_lines.back(), coarse.h_lines.back(), 1.0);
    EXPECT_NEAR(back.cell_size, coarse.cell_size, 0.3);

    // PDF hints in the stored crop's pixels reach the recognisers in the finer crop's.
    const QVariantMap hinted{
        {"_pdf_vector_grid", QVariantMap{{"columns", QVariantList{12.0, 26.0}}, {"rows", QVariantList{12.0, 26.0}}}},
        {"_pdf_vector_stones", QVariantList{QVariantMap{{"center", QVariantList{40.0, 40.0}}, {"radius", 6.0}}}},
        {"stone_diameter_px", 12.0}};
    const QVariantMap mapped = settings_in_recognition_pixels(hinted, item);
    const double column = mapped.value("_pdf_vector_grid").toMap().value("columns").toList().value(1).toDouble();
    EXPECT_NEAR(to_crop_pixels(item, column, 0), 26.0, 1e-9);
    EXPECT_NEAR(column, (26.0 + item.crop_box[0]) * 2.5 - item.recognition_crop_box[0], 1e-9);
    EXPECT_NEAR(mapped.value("_pdf_vector_stones").toList().value(0).toMap().value("radius").toDouble(), 15.0, 1e-9);
    EXPECT_NEAR(mapped.value("stone_diameter_px").toDouble(), 30.0, 1e-9);
    EXPECT_EQ(settings_in_recognition_pixels(hinted, RecognitionItem{}), hinted);
}

namespace {

// A page whose finer render shows the board at half its step, as a lattice fitted to the outlines
// of a crowded board's stones reads it: 17 x 17 lines where the 2 px/pt crop has 9 x 9.
struct HalvedFinerPage : ForeignBookPage {
    cv::Mat render_bgr(int page, double scale) override {
        if (scale == 2.0) return ForeignBookPage::render_bgr(page, scale);
        scales.append(scale);
        eklo::recognition::test_pages::ForeignDiagram d;
        d.board_size = d.columns = d.rows = 17;
        return page_with(d, 3.5, scale);
    }
};

} // namespace

// A finer render whose grid comes out at half the stored crop's step is not what the stored crop
// shows: the recognisers read the stored crop.
TEST(RecognitionItems, AFinerRenderAtHalfTheStepIsNotRead) {
    HalvedFinerPage source;
    const QList<RecognitionItem> items = extract_recognition_diagrams(source, 1, 1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(source.scales, QList<double>({2.0, 5.0}));
    EXPECT_TRUE(items[0].recognition_image.empty());
    EXPECT_EQ(eklo::recognition::GridDetector().detect_grid(items[0].image).grid_size, QSize(9, 9));
}
