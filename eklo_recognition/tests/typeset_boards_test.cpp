// The recognisers on boards typeset by TeX's Go packages: plain TeX's go.sty (boards and numbered
// stones as glyphs of bitmap fonts) and LaTeX's psgo (PostScript drawing, cells taller than wide).
// The fixtures in data/typeset were typeset by remake.sh from the .tex files beside them.
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_point_hints.h"
#include "eklo_recognition/pdf_vector_glyphs.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/rows_off_the_grid.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>

using namespace eklo::recognition;

namespace {

QString fixture(const char *name) { return QStringLiteral(EKLO_TYPESET_FIXTURES "/") + QString::fromLatin1(name); }

cv::Mat crop(const char *name) {
    const cv::Mat image = cv::imread(fixture(name).toStdString(), cv::IMREAD_COLOR);
    EXPECT_FALSE(image.empty()) << name;
    return image;
}

std::string points_text(const PointTexts &points) {
    std::string s;
    for (const auto &[p, text] : points)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")=" + text.toStdString() + " ";
    return s;
}

// The numbers a recognition read, its other markups left out.
PointTexts numbers_read(const CropRecognition &r) {
    PointTexts numbers;
    for (const auto &[p, text] : r.markups)
        if (!text.isEmpty() && text.front().isDigit()) numbers[p] = text;
    return numbers;
}

// The truth of a crop: its grid, edges (l, r, t, b) and stones, columns and rows counted from the
// crop's first lines.
struct TypesetCase {
    const char *crop;
    double scale; // the crop resampled, as a page rendered coarser
    QSize grid;
    std::string edges;
    PointTexts stones;
};

const QString B = QStringLiteral("Black Stone"), W = QStringLiteral("White Stone");

const PointTexts PSGO_9X9{{{3, 7}, B}, {{5, 6}, B}, {{7, 3}, B}, {{4, 6}, W}, {{5, 7}, W}, {{6, 4}, W}};
const PointTexts PSGO_CORNER{{{3, 8}, B}, {{5, 6}, B}, {{4, 5}, B}, {{4, 7}, W}, {{3, 6}, W}};

std::string edge_text(const GridEdges &e) {
    return std::string(e.left ? "l" : "") + (e.right ? "r" : "") + (e.top ? "t" : "") + (e.bottom ? "b" : "");
}

CropRecognition read(const TypesetCase &c) {
    cv::Mat image = crop(c.crop);
    if (c.scale != 1) cv::resize(image, image, cv::Size(), c.scale, c.scale, cv::INTER_AREA);
    return recognize_crop(image, RecognitionSettings::DEFAULTS);
}

// What a crop at a scale reads on its points, as `points_text` writes it.
struct ReadingCase {
    const char *crop;
    double scale;
    const char *markups;
};

// psgo prints its frame four times as thick as its lines or more, on cells 1.115 times taller than
// wide: at 300 dpi the frame passed for thick ink, as stones do, and the grid lost its outer lines
// (9 x 9 read 8 x 7, 13 x 13 read 13 x 11, the corner 11 x 9).
TEST(TypesetBoards, ThickFramesOfTallCellsAreLines) {
    const TypesetCase cases[] = {
        {"psgo_9x9_marks.png", 1, {9, 9}, "lrtb", PSGO_9X9},
        {"psgo_9x9_marks.png", 0.5, {9, 9}, "lrtb", PSGO_9X9},
        {"psgo_13x13.png", 1, {13, 13}, "lrtb", {}},
        {"psgo_19_corner_101.png", 1, {11, 10}, "lb", PSGO_CORNER},
        {"psgo_19_stars_144.png", 1, {19, 19}, "lrtb", {{{3, 17}, B}, {{16, 4}, W}}},
    };
    for (const TypesetCase &c : cases) {
        const CropRecognition r = read(c);
        ASSERT_TRUE(r.ok) << c.crop << ": " << r.error.toStdString();
        EXPECT_EQ(r.grid_info.grid_size, c.grid) << c.crop << " at " << c.scale;
        EXPECT_EQ(edge_text(r.grid_info.edges), c.edges) << c.crop << " at " << c.scale;
        if (!c.stones.empty()) EXPECT_EQ(points_text(r.stones), points_text(c.stones)) << c.crop << " at " << c.scale;
    }
}

// psgo prints a mark on an empty point inside a small square of paper that hides the lines round
// it: its square (and the lines beyond) closed the ring a white stone's outline closes, and the
// point read as a white stone. A stone's outline is round.
TEST(TypesetBoards, MarksInsidePaperSquaresAreNoWhiteStones) {
    for (const double scale : {1.0, 0.5}) {
        const CropRecognition r = read({"psgo_9x9_marks.png", scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_FALSE(r.stones.count({4, 3})) << "the square at " << scale;
        EXPECT_FALSE(r.stones.count({8, 7})) << "the triangle at " << scale;
    }
}

// Marks on empty points are read as marks: psgo prints them in a patch of paper that hides the
// lines, which made them writing ("A" for the triangle, "O" for the square); sgf2dg's triangle has
// its apex on the point's vertical line, which took the apex with it and left the outline open.
// (psgo's cross in a patch still reads "X": nothing tells it from the letter.)
TEST(TypesetBoards, MarksOnEmptyPointsAreRead) {
    const char *const sgf2dg = "(3,6)=triangle (3,8)=cross (5,5)=square (7,7)=triangle (8,6)=circle ";
    const ReadingCase cases[] = {
        {"psgo_9x9_marks.png", 1, "(2,4)=a (4,3)=square (8,7)=triangle "},
        {"sgf2dg_corner_marks.png", 1, sgf2dg},
        {"sgf2dg_corner_marks.png", 0.667, sgf2dg},
    };
    for (const ReadingCase &c : cases) {
        const CropRecognition r = read({c.crop, c.scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(points_text(r.markups), c.markups) << c.crop << " at " << c.scale;
    }
}

// sgf2dg prints a triangle on an empty point as large as a stone, its lines hidden round it: at 150
// dpi it closed the ring of a white stone's outline. Its sides come in nearer the point than a
// stone's outline, its centre bare. (The top left corner of a 19 x 19, A-K and 19-10 printed.)
TEST(TypesetBoards, TrianglesOnEmptyPointsAreNoWhiteStones) {
    const PointTexts stones{{{3, 3}, B}, {{4, 3}, W}, {{4, 4}, B}, {{5, 3}, W}, {{5, 4}, B}, {{6, 4}, W}};
    for (const double scale : {1.0, 0.667, 0.5}) {
        const TypesetCase c{"sgf2dg_corner_marks.png", scale, {10, 10}, "lt", stones};
        const CropRecognition r = read(c);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.grid_info.grid_size, c.grid) << scale;
        EXPECT_EQ(edge_text(r.grid_info.edges), c.edges) << scale;
        EXPECT_EQ(points_text(r.stones), points_text(c.stones)) << scale;
    }
}

// Square marks on empty points of edges and corners closed the ring of a white stone's outline, and
// the points read as white stones that are not there. sgf2dg's PostScript draws its square over the
// lines, half a step wide, the heavy edge lines round it (the bottom edge of the benchmark's 19 x 9
// side at 300 dpi; both corners and the top edge of a 9 x 9 at 150 dpi): the lines run on from the
// point through it from every side the grid goes on to, which a stone hides, and its outline reaches
// out only at its corners. psgo's square hides the lines, its heavy border coming in to a quarter of
// the spacing on the bottom edge of the same side at 150 dpi, where the reader looked for writing
// inside; read from the PDF at 3 pixels a point, the grid's point on the heavy edge line sits a
// pixel above the square's centre, where its outline fitted a circle nearly as well as a stone's.
// The white stones on the corner and the edges stay.
TEST(TypesetBoards, SquaresOnEdgePointsAreNoWhiteStones) {
    struct Case {
        const char *crop;
        PointTexts stones;
        std::vector<GridPoint> squares;
    };
    // Columns 9-19 and rows 5-9 of the benchmark's 19 x 9 side.
    const PointTexts side{{{1, 3}, W}, {{1, 5}, B}, {{2, 3}, W}, {{2, 5}, B}, {{3, 1}, W}, {{3, 3}, W}, {{3, 4}, W},
                          {{5, 2}, W}, {{5, 3}, B}, {{6, 1}, W}, {{8, 2}, W}, {{8, 4}, W}, {{9, 3}, W}, {{11, 2}, W}};
    // The whole side, as the book editor reads it from psgo's PDF.
    const PointTexts whole_side{
        {{1, 6}, W},  {{2, 5}, W},  {{2, 7}, B},  {{3, 4}, B},  {{3, 7}, W},  {{3, 9}, B},  {{4, 4}, W},  {{5, 1}, W},
        {{5, 6}, B},  {{5, 8}, W},  {{6, 3}, W},  {{7, 2}, W},  {{7, 6}, W},  {{7, 8}, W},  {{8, 1}, B},  {{8, 3}, W},
        {{8, 6}, B},  {{9, 7}, W},  {{9, 9}, B},  {{10, 1}, B}, {{10, 3}, B}, {{10, 7}, W}, {{10, 9}, B}, {{11, 3}, B},
        {{11, 5}, W}, {{11, 7}, W}, {{11, 8}, W}, {{12, 1}, W}, {{13, 2}, W}, {{13, 4}, B}, {{13, 6}, W}, {{13, 7}, B},
        {{14, 3}, W}, {{14, 5}, W}, {{15, 1}, W}, {{16, 3}, B}, {{16, 6}, W}, {{16, 8}, W}, {{17, 2}, B}, {{17, 4}, B},
        {{17, 7}, W}, {{18, 1}, B}, {{19, 3}, B}, {{19, 4}, W}, {{19, 6}, W}};
    const Case cases[] = {
        {"sgf2dg_ps_squares_150dpi.png",
         {{{1, 4}, W}, {{3, 3}, W}, {{5, 5}, B}, {{5, 9}, W}, {{9, 3}, B}, {{9, 4}, W}, {{9, 9}, W}},
         {{1, 1}, {4, 1}, {9, 1}, {1, 7}, {7, 9}, {6, 6}}},
        {"sgf2dg_ps_19x9_edge_square.png", side, {{5, 5}}},
        {"psgo_19x9_edge_square_150dpi.png", side, {{4, 5}}},
        {"psgo_19x9_edge_square_pdf.png", whole_side, {{12, 9}}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = recognize_crop(crop(c.crop), RecognitionSettings::DEFAULTS);
        ASSERT_TRUE(r.ok) << c.crop << ": " << r.error.toStdString();
        EXPECT_EQ(points_text(r.stones), points_text(c.stones)) << c.crop;
        for (const GridPoint &p : c.squares) {
            const auto mark = r.markups.find(p);
            EXPECT_TRUE(mark != r.markups.end() && mark->second == MARK_SQUARE_LABEL)
                << c.crop << ": no square at " << p.x << "," << p.y;
        }
    }
}

// On a photograph, the triangle sgf2dg sets on the empty corner point of a board's side meets the
// outline's rays along five directions (the two lines running in, blurred), and read as a white
// stone that is not there. Its tip still lies twice as far out as its base. (Columns 1-6 and rows
// 5-9 of the benchmark's 19 x 9 side, straightened.)
TEST(TypesetBoards, ATriangleOnAPhotographedCornerIsNoWhiteStone) {
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
    const CropRecognition r = recognize_crop(crop("sgf2dg_photo_corner_triangle.png"), settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(points_text(r.stones),
              points_text({{{1, 2}, W}, {{2, 1}, W}, {{2, 3}, B}, {{3, 3}, W}, {{3, 5}, B}, {{5, 2}, B}, {{5, 4}, W}}));
}

// go.sty's digits are condensed, a 1 a bare bar: the reader ran them together and lost one (182
// read 82, 106 read 06, the 1 alone not read at all), or took one for another (165 read 168, 169
// 109, 170 110, 178 118, 180 160, 185 188). Each is read by itself then. Two thirds as large, the
// antialiased pixels between the two 0s of 200 join them, and 200 went unread. Read alone, the
// condensed 9s and 8s went unread or wrong (179 read 119, 198 196, 189 109, 108 106), and an 8
// four fifths as large read as a 1 (182 read 112). In white on a black stone, as the editor reads
// a PDF page of them, a 9 stands wider than 0.45 of its height (19 unread) and the reader sees
// nothing in a 6 at its usual sizes (167 read 6).
TEST(TypesetBoards, CondensedDigitsAreReadEach) {
    const char *const spread = "(3,3)=182 (4,4)=1 (4,16)=106 (5,5)=200 (16,4)=97 (16,16)=2 ";
    const char *const nines =
        "(3,3)=169 (3,7)=189 (3,10)=89 (5,2)=96 (5,5)=179 (7,3)=108 (7,7)=98 (7,10)=198 (9,5)=199 (9,8)=59 ";
    const ReadingCase cases[] = {
        {"go_sty_19x19_numbers.png", 1, spread},
        {"go_sty_19x19_numbers.png", 0.8, spread},
        {"go_sty_19x19_numbers.png", 0.667, spread},
        {"go_sty_19x19_runs.png", 1,
         "(3,3)=161 (3,7)=163 (3,10)=167 (3,14)=171 (5,5)=162 (5,12)=169 (7,3)=164 (7,7)=166 (7,10)=168 (9,5)=165 "
         "(9,14)=170 (11,5)=189 (13,3)=185 (13,7)=187 (13,10)=176 (13,14)=178 (13,18)=180 (15,5)=186 (15,12)=177 "
         "(15,16)=179 (17,3)=188 "},
        {"go_sty_corner_nines.png", 1, nines},
        {"go_sty_corner_nines.png", 0.91, nines},
        {"go_sty_corner_nines.png", 0.8, nines},
        {"go_sty_19x8_wide_digits.png", 1, "(1,6)=165 (6,2)=167 (14,2)=166 "},
        {"go_sty_19x19_part_wide_digits.png", 1, "(2,11)=16 (4,5)=17 (4,10)=11 (5,9)=19 (10,12)=12 "},
    };
    for (const ReadingCase &c : cases) {
        const CropRecognition r = read({c.crop, c.scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const PointTexts numbers = numbers_read(r);
        EXPECT_EQ(points_text(numbers), c.markups) << c.crop << " at " << c.scale;
    }
}

// sgf2dg's 4 closes its counter, a triangle: on a white stone it read as a triangle mark, on
// every board and route. A triangle stands on its base, wider than tall; a 4 is taller than wide.
// (At 300 dpi itself the grid of this crop is found wrong: the scales are a finer render's.)
TEST(TypesetBoards, ClosedFoursAreNoTriangles) {
    for (const double scale : {0.667, 0.5}) {
        const CropRecognition r = read({"sgf2dg_9x9_numbers.png", scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(points_text(r.markups), "(3,3)=1 (3,5)=6 (3,7)=3 (5,5)=5 (5,7)=7 (7,3)=2 (7,5)=8 (7,7)=4 ") << scale;
    }
}

// psgo sets a number of three digits wider than its stone: on a white stone the outer digits run
// over the outline and the line beside it. Read inside the stone only, they lost a digit (108 read
// 10, 110 read 1, 112 read 12), and boards of moves past 100 were refused for a number repeated.
// (The lower left corner of a 19 x 19 at 300 dpi, and at 3 pixels a point as the batch renders
// it, where the digits barely cross the outline; the white stones' numbers, each point given.)
TEST(TypesetBoards, NumbersOverAWhiteStonesOutlineAreRead) {
    struct Case {
        double scale;
        PointTexts numbers;
    };
    const Case cases[] = {
        {1, {{{4, 2}, "172"}, {{8, 2}, "174"}, {{4, 4}, "112"}, {{4, 6}, "108"}, {{8, 6}, "110"}}},
        {0.72, {{{4, 4}, "112"}, {{8, 4}, "170"}, {{4, 6}, "108"}, {{8, 6}, "110"}}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = read({"psgo_three_digits.png", c.scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.grid_info.grid_size, QSize(10, 7)) << c.scale;
        PointTexts read_numbers;
        for (const auto &[p, text] : c.numbers)
            if (r.markups.count(p)) read_numbers[p] = r.markups.at(p);
        EXPECT_EQ(points_text(read_numbers), points_text(c.numbers)) << c.scale;
    }
}

// On a black stone psgo prints a number of three digits white, wider than the stone: its outer
// digits fall on the paper beyond the rim and cannot be seen (169 read 16, 109 read 10), or a cut
// 9 reads 6 (109 read 106, against its stone's colour). The board's other numbers give them back,
// the one number of its run that holds the digits read, for review.
TEST(TypesetBoards, NumbersCutByABlackStonesRimAreCompleted) {
    struct Case {
        double scale;
        PointTexts numbers;
        std::set<GridPoint> given_back;
    };
    const Case cases[] = {
        {1,
         {{{2, 2}, "171"},
          {{2, 4}, "111"},
          {{2, 6}, "107"},
          {{4, 2}, "172"},
          {{4, 4}, "112"},
          {{4, 6}, "108"},
          {{6, 2}, "173"},
          {{6, 4}, "169"},
          {{6, 6}, "109"},
          {{8, 2}, "174"},
          {{8, 6}, "110"}},
         {{6, 4}, {6, 6}}},
        {0.72,
         {{{2, 4}, "111"}, {{2, 6}, "107"}, {{4, 4}, "112"}, {{4, 6}, "108"}, {{6, 6}, "109"}, {{8, 6}, "110"}},
         {{6, 6}}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = read({"psgo_three_digits.png", c.scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        PointTexts read_numbers;
        for (const auto &[p, text] : c.numbers)
            if (r.markups.count(p)) read_numbers[p] = r.markups.at(p);
        EXPECT_EQ(points_text(read_numbers), points_text(c.numbers)) << c.scale;
        for (const GridPoint &p : c.given_back)
            EXPECT_TRUE(r.weak_markups.count(p)) << c.scale << " " << p.x << "," << p.y;
    }
}

// A board of four moves, 109-112, every number cut by its stone's rim. At 300 dpi 109 reads 10 and
// 110 reads 1, and two whole readings are no run to complete them from; the board's numbered stones
// as one unbroken run give them back. At 230 dpi 111 reads 11 too, and 112 is the one reading
// whole: where the other readings' digits stand on their stones (10 and 11 a step left of the
// centre, 1 on it) tells which of a number's digits they are. At a smaller scale 112 reads 113: a
// run moved by one would give 110 and 111 where 109 and 110 stand, so no cut reading is given
// another's number.
TEST(TypesetBoards, AFewMovesAreOneRun) {
    const PointTexts truth{{{2, 3}, "109"}, {{4, 3}, "110"}, {{6, 3}, "111"}, {{8, 3}, "112"}};
    struct Case {
        const char *crop;
        double scale;
        std::set<GridPoint> given_back; // none: only no number of another stone's given
    };
    const Case cases[] = {
        {"psgo_few_moves.png", 1, {{2, 3}, {4, 3}}},
        {"psgo_few_moves_230dpi.png", 1, {{2, 3}, {4, 3}, {6, 3}}},
        {"psgo_few_moves.png", 0.66, {}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = read({c.crop, c.scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        if (c.given_back.empty()) {
            for (const auto &[p, text] : r.markups)
                if (text.size() == 3 && p != GridPoint{8, 3}) EXPECT_EQ(text, truth.at(p)) << p.x << "," << p.y;
            continue;
        }
        EXPECT_EQ(points_text(r.markups), points_text(truth)) << c.crop;
        for (const GridPoint &p : c.given_back)
            EXPECT_TRUE(r.weak_markups.count(p)) << c.crop << " " << p.x << "," << p.y;
    }
}

// psgo's numbers of three digits on its pages given as images, as the book editor reads its boards.
// At 300 dpi, blurred a little and grainy: on a white stone the number runs on over the outline,
// and beyond it the thin strokes of its face print lighter than the ink's dark core: 170 and 172
// read 17 and 168 read 6, the foot of a 2 and the sides of a 0 and an 8 lost (and with them the
// whole readings the board's run completes the black stones' cut ones from: 169 read 166, 171
// read 7). On a black stone the outer digits print white beyond the rim, and the half of 109's 9
// left inside kept the reader from reading its 1 and 0: nothing was read, and the run of 110, 111
// (cut) and 112 had no reading to give its first number to. On the scan 112 is read whole only
// from the black-and-white copy, and where its digits stand was lost with the first reading; 109
// reads 106 and 110 and 111 each 1 (a repeat that refused the board): with 112's places, the
// others' digits tell the run, the 6 left by the rim no digit of it.
TEST(TypesetBoards, NumbersOfPageImages) {
    struct Case {
        const char *crop;
        bool scanned;
        PointTexts numbers;
        std::set<GridPoint> given_back;
    };
    const PointTexts few_moves{{{4, 10}, "112"}, {{5, 14}, "109"}, {{9, 3}, "111"}, {{13, 7}, "110"}};
    const Case cases[] = {
        {"psgo_10x10_corner_300dpi.png",
         false,
         {{{1, 2}, "170"}, {{2, 5}, "169"}, {{6, 9}, "172"}, {{7, 7}, "171"}, {{8, 3}, "167"}, {{8, 8}, "168"}},
         {{2, 5}, {7, 7}}},
        {"psgo_19x19_few_moves_300dpi.png", false, few_moves, {{5, 14}, {9, 3}}},
        {"psgo_19x19_few_moves_scan.jpg", true, few_moves, {{5, 14}, {9, 3}, {13, 7}}},
    };
    for (const Case &c : cases) {
        QVariantMap settings = RecognitionSettings::DEFAULTS;
        if (c.scanned) settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
        const CropRecognition r = recognize_crop(crop(c.crop), settings);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const PointTexts read_numbers = numbers_read(r);
        EXPECT_EQ(points_text(read_numbers), points_text(c.numbers)) << c.crop;
        for (const GridPoint &p : c.given_back)
            EXPECT_TRUE(r.weak_markups.count(p)) << c.crop << " " << p.x << "," << p.y;
    }
}

// sgf2dg's PostScript sets its stones' numbers in a face of the user's choice: in Helvetica the
// reader saw nothing in a lone 9 on a black stone, and the glyph was read as the letter "O", at
// 300 dpi, at half that, and in the PDF's finer render. (A whole 9 x 9 at 300 dpi; at 3.5 and 3
// pixels a point, as the batch renders a page; at 150 dpi.) At 150 dpi a white stone's outline
// touches its lone 8 on both sides with no ink beyond it: no number cut by the rim, which read so
// was given back as 18.
TEST(TypesetBoards, LoneSansSerifDigitsAreRead) {
    const QString numbers = "(1,1)=10 (1,3)=16 (1,9)=12 (3,1)=14 (3,3)=1 (3,5)=8 (3,7)=3 (5,3)=6 (5,5)=5 (5,7)=7 "
                            "(7,1)=15 (7,3)=2 (7,5)=9 (7,7)=4 (9,1)=13 (9,9)=11 ";
    for (const double scale : {1.0, 0.84, 0.72, 0.5}) {
        const CropRecognition r = read({"sgf2dg_ps_helvetica_9x9.png", scale, {}, {}, {}});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(points_text(r.markups), numbers.toStdString()) << scale;
    }
}

// psgo's star points are dots 0.3 of the spacing wide: the size of a letter, they read as "e".
TEST(TypesetBoards, StarPointsAreNoLetters) {
    const CropRecognition r = read({"psgo_19_stars_144.png", 1, {}, {}, {}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(points_text(r.markups), "");
}

// psgo sets a number of three digits wider than its stone, 1.18 of the spacing: its text on the
// PDF page is each stone's number, but a box wider than the point it sits on gave none of them
// (data/typeset/psgo_few_moves.tex: 109-112 on the third row).
TEST(TypesetBoards, TextOfNumbersWiderThanTheirPointsIsTheirNumbers) {
    QFile file(fixture("psgo_few_moves.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PdfDocument document = PdfDocument::open_bytes(file.readAll());
    const PdfPage page = document.page(0);
    const QRectF whole(QPointF(0, 0), page.size());
    // The row of the numbered stones, its points where they stand: two columns apart, each step
    // of the spacing, the rows 1.115 times as far apart.
    std::vector<VectorStone> numbered;
    const std::vector<GlyphHint> texts = glyph_hints(page, whole, vector_stones(page, whole), 12.756);
    for (const VectorStone &stone : vector_stones(page, whole))
        for (const GlyphHint &h : texts)
            if (h.box.contains(stone.x, stone.y)) numbered.push_back(stone);
    ASSERT_EQ(numbered.size(), 4u);
    std::sort(numbered.begin(), numbered.end(), [](const VectorStone &a, const VectorStone &b) { return a.x < b.x; });
    const double step = (numbered.back().x - numbered.front().x) / 6, row = numbered.front().y;
    GridInfo grid;
    grid.grid_size = QSize(9, 3);
    for (int i = 0; i < 9; ++i) grid.v_lines.push_back(numbered.front().x + step * (i - 1));
    for (int i = 0; i < 3; ++i) grid.h_lines.push_back(row + 1.115 * step * (i - 1));
    grid.cell_size = step;
    QVariantList hints;
    for (const GlyphHint &h : texts)
        hints << QVariantMap{{"text", h.text},
                             {"box", QVariantList{h.box.left(), h.box.top(), h.box.right(), h.box.bottom()}}};
    PointTexts labels;
    apply_glyph_hints(labels, grid, {{"_pdf_glyph_hints", hints}});
    EXPECT_EQ(points_text(labels), "(2,2)=109 (4,2)=110 (6,2)=111 (8,2)=112 ");
}

// go.sty prints the number n of a stone as glyph n of a bitmap Type 3 font that maps its codes to
// no text: MuPDF reports glyph 97 as "a", 106 as "j", 54 (182 in the second font) as "6", and the
// hints put those letters on the stones. The letter set in Computer Modern is text. (The page
// number below the boards is left out.)
TEST(TypesetBoards, GlyphsOfFontsWithoutTextAreNoText) {
    QFile file(fixture("go_sty_boards.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PdfDocument document = PdfDocument::open_bytes(file.readAll());
    const PdfPage page = document.page(0);
    QStringList texts;
    for (const GlyphHint &h : glyph_hints(page, QRectF(0, 0, page.size().width(), 500), {}, 10.87)) texts << h.text;
    EXPECT_EQ(texts.join(u' ').toStdString(), "a");
    int unmapped = 0;
    for (const PageLine &l : page.content().lines)
        for (const PageChar &c : l.chars) unmapped += !c.text_mapped;
    EXPECT_GT(unmapped, 400); // the boards' own glyphs as well
}

// go.sty's condensed 0 in white on a black stone, its counter a pixel or two wide, is a glyph the
// reader sees nothing in at any size: 105 went unread glyph by glyph, and its whole reading, 106,
// repeated a number of the board. The 0 is told by its one counter standing most of its height,
// and such a reading is weak. (The 10 x 8 as the editor reads a PDF page of it.)
TEST(TypesetBoards, ZerosTheReaderCannotSeeAreToldByTheirCounter) {
    const CropRecognition r = read({"go_sty_10x8_zeros.png", 1, {}, {}, {}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PointTexts numbers = numbers_read(r);
    EXPECT_EQ(points_text(numbers), "(1,1)=105 (1,5)=108 (2,2)=106 (2,4)=111 (4,1)=103 (4,4)=107 (6,3)=110 (8,8)=104 ");
    EXPECT_TRUE(r.weak_markups.count({1, 1}));
}

// Two digits of sgf2dg's TeX face that touch on a stone ("80", "85") hold several counters, and the
// gap between the digits closes into one more: together they passed for a square's inside, and the
// numbers were read as square marks on every route. (The 19 x 9 as the editor reads a 300 dpi page
// image of it.)
TEST(TypesetBoards, TouchingDigitsOnAStoneAreNoSquare) {
    const CropRecognition r = read({"sgf2dg_19x9_touching_digits.png", 1, {}, {}, {}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PointTexts numbers{{{5, 1}, "80"}, {{8, 1}, "85"}, {{16, 8}, "84"}, {{7, 2}, "82"}, {{3, 9}, "79"}};
    PointTexts read_numbers;
    for (const auto &[p, text] : numbers)
        if (r.markups.count(p)) read_numbers[p] = r.markups.at(p);
    EXPECT_EQ(points_text(read_numbers), points_text(numbers));
    // The marks of the board stay marks: a circle on a black stone, a square on the paper.
    EXPECT_EQ(r.markups.count({5, 6}) ? r.markups.at({5, 6}) : QString(), u"circle");
    EXPECT_EQ(r.markups.count({13, 9}) ? r.markups.at({13, 9}) : QString(), u"square");
}

// go.sty's condensed digits on a scan (grey paper, JPEG, a turn of a few degrees straightened
// again): read whole, the blurred glyphs run together and lose digits (105 read 5, 110 and 111
// nothing), and reading them one glyph at a time was left to clean page images. Where the whole
// reading lost digits, the glyphs give them back, one to each glyph and the whole reading's
// digits among them, as weak readings for review.
TEST(TypesetBoards, CondensedDigitsOfAScanAreReadEachForReview) {
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
    const CropRecognition r = recognize_crop(crop("go_sty_scan_10x8.jpg"), settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PointTexts numbers = numbers_read(r);
    EXPECT_EQ(points_text(numbers),
              "(1,1)=105 (1,5)=108 (2,2)=106 (2,4)=111 (4,1)=103 (4,4)=107 (6,3)=110 (6,8)=109 (8,8)=104 ");
    for (const GridPoint p : {GridPoint{1, 1}, GridPoint{2, 4}, GridPoint{6, 3}})
        EXPECT_TRUE(r.weak_markups.count(p)) << p.x << "," << p.y;
}

// go.sty's condensed digits on a phone photograph with the desk in view: blurred, a 0's counter is a
// lighter band between its sides that no threshold opens, and the reader saw nothing in it or took
// it for a 4 (105 read 145, 107 nothing); a 1, a thin stroke, stood in the stone's ink only in part
// and was no glyph of the number (106 and 104 unread, or read 04); a 9's bowl closed the same way
// (109 unread). Such readings are weak, for review; numbers nothing tells stay unread. (The 10 x 8
// as the editor reads the photograph.)
TEST(TypesetBoards, BlurredZerosAndOnesOfAPhotographAreRead) {
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
    const CropRecognition r = recognize_crop(crop("go_sty_photo_10x8.png"), settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PointTexts numbers = numbers_read(r);
    EXPECT_EQ(points_text(numbers), "(1,1)=105 (1,5)=108 (2,2)=106 (4,1)=103 (4,4)=107 (6,8)=109 (8,8)=104 ");
    for (const auto &[p, text] : numbers) EXPECT_TRUE(r.weak_markups.count(p)) << p.x << "," << p.y;
}

// go.sty's condensed 1 in white on a black stone, photographed: blurred, its edges ragged and a speck
// of the rim beside it, it is no solid bar and the reader sees nothing in it (139 unread), and the
// two 3s of 133 touch, one piece of ink the number's glyphs are cut into (133 read 1). The bar is a
// 1, and each glyph cut apart gives one digit; such readings are weak. (The left of the 19 x 7 as
// the editor reads the photograph.)
TEST(TypesetBoards, BlurredBarsAndTouchingDigitsOfAPhotographAreRead) {
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
    const CropRecognition r = recognize_crop(crop("go_sty_photo_19x7_left.png"), settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PointTexts numbers = numbers_read(r);
    EXPECT_EQ(points_text(numbers), "(1,1)=134 (1,6)=139 (2,3)=133 (4,3)=136 (7,4)=141 ");
    for (const GridPoint p : {GridPoint{1, 6}, GridPoint{2, 3}})
        EXPECT_TRUE(r.weak_markups.count(p)) << p.x << "," << p.y;
}

} // namespace

// A whole 9 x 9 of sgf2dg given as a 150 dpi page image: its lines end at all four sides, but two of
// its edge lines print no heavier than the inner ones. It was written as found as the bottom right
// corner of a 19 x 19; placed as a part of a board, it is a guess.
TEST(TypesetBoards, AWholeBoardWithLightEdgesIsNoCornerAsFound) {
    const CropRecognition r = recognize_crop(crop("sgf2dg_9x9_150dpi.png"), RecognitionSettings::DEFAULTS);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.grid_info.grid_size, QSize(9, 9));
    // The worker hands the grid over as JSON.
    const auto m = book_board_mapper(GridInfo::from_json(r.grid_info.to_json()), RecognitionSettings::DEFAULTS);
    ASSERT_TRUE(m);
    const bool whole = m->board_size == 9 && m->map_to_board(1, 1) == QPoint(1, 1);
    EXPECT_TRUE(whole || !m->guessed.isEmpty()) << "placed on " << m->board_size << " at " << m->map_to_board(1, 1).x()
                                                << "," << m->map_to_board(1, 1).y() << " as found";
}

// A star point's dot of a 150 dpi page image, enlarged to 3 pixels a point, stands out little from
// the blurred lines in the grid's ink (the lines as wide as the dot): none was found, and the whole
// 9 x 9, two of its edge lines as light as the inner ones, could only be guessed.
TEST(TypesetBoards, StarPointsOfASmallPageImageAreFound) {
    const CropRecognition r = recognize_crop(crop("sgf2dg_9x9_150dpi.png"), RecognitionSettings::DEFAULTS);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    std::string stars;
    for (const GridPoint &p : r.grid_info.star_points)
        stars += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") ";
    EXPECT_EQ(stars, "(7,3) (5,5) (3,7) (7,7) "); // the fifth under a white stone
    const auto m = book_board_mapper(GridInfo::from_json(r.grid_info.to_json()), RecognitionSettings::DEFAULTS);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->board_size, 9);
    EXPECT_EQ(m->map_to_board(1, 1), QPoint(1, 1));
    EXPECT_TRUE(m->guessed.isEmpty()) << m->guessed.toStdString();
}

// Dots that stand at a crossing but are no star points: the bowl of a letter on the erased patch of
// an edge point (sgf2dg's PostScript "a" at 150 dpi) and a "4" on a white stone, its strokes'
// crossing blurred into a dot on a scan. Taken for star points, they left no placement with an edge
// where the grid's lines end: the whole 9 x 9 was placed on a 19 x 19 by its printed coordinates,
// the lower right corner of a 19 x 19 lost its bottom edge and was placed by a guess.
TEST(TypesetBoards, DotsThatAreNoStarPointsLeaveTheEdges) {
    struct Case {
        const char *crop;
        QSize grid;
        std::string edges;
        std::string stars;
        int board_size;
        QPoint first_point; // where the grid's top left point lies on the board
    };
    const Case cases[] = {
        {"sgf2dg_ps_9x9_labels_150dpi.png", {9, 9}, "lrtb", "(5,5) (3,7) ", 9, {1, 1}},
        {"sgf2dg_ps_corner_scan.jpg", {10, 10}, "rb", "", 19, {10, 10}},
    };
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert(QStringLiteral("diagram_type"), QStringLiteral("scanned"));
    for (const Case &c : cases) {
        const CropRecognition r = recognize_crop(crop(c.crop), settings);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.grid_info.grid_size, c.grid) << c.crop;
        EXPECT_EQ(edge_text(r.grid_info.edges), c.edges) << c.crop;
        std::string stars;
        for (const GridPoint &p : r.grid_info.star_points)
            stars += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") ";
        EXPECT_EQ(stars, c.stars) << c.crop;
        const auto m = book_board_mapper(GridInfo::from_json(r.grid_info.to_json()), settings);
        if (!m) {
            ADD_FAILURE() << c.crop << ": no placement";
            continue;
        }
        EXPECT_EQ(m->board_size, c.board_size) << c.crop;
        EXPECT_EQ(m->map_to_board(1, 1), c.first_point) << c.crop;
        EXPECT_TRUE(m->guessed.isEmpty()) << c.crop << ": " << m->guessed.toStdString();
    }
}
// sgf2dg's plain TeX sets a row whose first point holds a label half a step to the right, its stretch
// of the lines and its stones with it (the benchmark's page 1 at 300 dpi: rows 1, 4 and 5): a stone
// there stands between two points, and one of them read as a stone, the other as empty, where the
// page shows neither; the board was written as right. Every point of such a row is doubtful (and
// for review), what was read there kept; the boards of other typesetters have none.
TEST(TypesetBoards, RowsSetOffTheGridAreDoubtful) {
    struct Case {
        const char *crop;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"sgf2dg_9x9_rows_off_the_grid.png", {1, 4, 5}},
        {"sgf2dg_9x9_numbers.png", {}},
        {"sgf2dg_corner_marks.png", {}},
        {"sgf2dg_ps_helvetica_9x9.png", {}},
        {"psgo_9x9_marks.png", {}},
        {"psgo_19_stars_144.png", {}},
        {"go_sty_19x19_numbers.png", {}},
        {"go_sty_photo_10x8.png", {}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = recognize_crop(crop(c.crop), RecognitionSettings::DEFAULTS);
        ASSERT_TRUE(r.ok) << c.crop << ": " << r.error.toStdString();
        std::set<GridPoint> doubtful;
        for (const int row : c.rows)
            for (int x = 1; x <= r.grid_info.columns(); ++x) doubtful.insert({x, row});
        EXPECT_EQ(r.doubtful_points, doubtful) << c.crop;
        const auto reasons = std::count_if(r.review_issues.begin(), r.review_issues.end(), [](const QJsonValue &v) {
            return v.toObject().value("reason").toString() == u"row set off the grid's columns";
        });
        EXPECT_EQ(size_t(reasons), doubtful.size()) << c.crop;
    }
    // What was read on the rows is kept: the 1 on its black stone, set between D and E, read on E.
    const CropRecognition r = recognize_crop(crop("sgf2dg_9x9_rows_off_the_grid.png"), RecognitionSettings::DEFAULTS);
    EXPECT_EQ(r.stones.count({5, 1}), 1u);
}

// A grid line the detector put where the page has none (a dense 19 x 19 of small fine lines at 150
// dpi: column 17 found 10 pixels right of its place, 46.5 and 27 pixels from its neighbours where
// the board's spacing is 36.6) leaves its points beside the stones: four white stones read as
// empty and four empty points as white, and the board was written as right. Such a line is off its
// place; the photograph's unevenly spaced lines and a board whose spacing changes once are not.
TEST(TypesetBoards, LinesOffTheirPlaceAreFound) {
    const auto even = [](int count, double step) {
        std::vector<double> lines;
        for (int i = 0; i < count; ++i) lines.push_back(40 + i * step);
        return lines;
    };
    std::vector<double> set_off = even(19, 36.6);
    set_off[16] += 10;
    std::vector<double> wider = even(19, 36.6);
    for (size_t i = 10; i < wider.size(); ++i) wider[i] += 9;
    const std::vector<double> photographed{36.8,  76.4,  119.2, 159.0, 199.4, 242.1, 284.0, 325.3, 362.5, 406.1,
                                           446.4, 483.4, 526.0, 567.1, 608.0, 650.0, 692.1, 728.1, 772.7};
    struct Case {
        const char *name;
        std::vector<double> v, h;
        std::vector<int> columns, rows;
    };
    const Case cases[] = {
        {"even", even(19, 36.6), even(19, 38), {}, {}},        {"a column set off", set_off, even(19, 38), {17}, {}},
        {"a row set off", even(9, 40), set_off, {}, {17}},     {"photographed", photographed, even(19, 41), {}, {}},
        {"spacing widened once", wider, even(19, 38), {}, {}},
    };
    for (const Case &c : cases) {
        GridInfo grid;
        grid.v_lines = c.v;
        grid.h_lines = c.h;
        grid.grid_size = QSize(int(c.v.size()), int(c.h.size()));
        const LinesOffTheirPlace off = lines_off_their_place(grid);
        EXPECT_EQ(off.columns, c.columns) << c.name;
        EXPECT_EQ(off.rows, c.rows) << c.name;
    }
}

// On a photograph the reader cannot always tell a white stone from an empty point: go.sty's 19 x 19
// photographed with its lines warped near columns 15-18 read four empty points as white stones (the
// lines crossing at their centres, the outline met along four directions at most) and three white
// stones as empty (a bare centre inside a round outline the blur broke), and sgf2dg's PostScript
// square on the bottom edge, blurred, as a white stone; each board was written as OK. Those points
// are doubtful, kept as read, and no other; clear photographs and straight pages have none.
TEST(TypesetBoards, MarginalPointsOfPhotographsAreDoubtful) {
    struct Case {
        const char *crop;
        std::set<GridPoint> doubtful;
    };
    const Case cases[] = {
        {"go_sty_photo_19x19_warped.png", {{12, 17}, {14, 17}, {14, 19}, {15, 17}, {18, 13}, {18, 14}, {18, 16}}},
        {"sgf2dg_ps_photo_edge_square.png", {{6, 6}}},
        {"go_sty_photo_10x8.png", {}},
        {"sgf2dg_photo_corner_triangle.png", {}},
        {"psgo_19x19_few_moves_scan.jpg", {}},
        {"sgf2dg_ps_19x9_edge_square.png", {}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = recognize_crop(crop(c.crop), RecognitionSettings::DEFAULTS);
        ASSERT_TRUE(r.ok) << c.crop;
        EXPECT_EQ(r.doubtful_points, c.doubtful) << c.crop;
        for (const GridPoint &p : {GridPoint{18, 13}, GridPoint{6, 6}})
            if (c.doubtful.count(p)) EXPECT_EQ(r.stones.count(p), 1u) << c.crop << ": what was read is kept";
    }
}
