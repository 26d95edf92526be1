// Accuracy and speed of the recognisers over generated pages (clean raster pages at 150-300 dpi,
// scan-like pages, vector PDF pages): grid-region precision and recall at IoU >= 0.85, board size,
// per-point stones, move numbers, marks and letters; crops per second of the classic chain and
// compare pairs per second; boards of other typesetters' styles drawn as crops (size, range and
// stones). EKLO_BENCH_PAGES sets the pages per kind (default 24; four times as many foreign crops).
#include "eklo_core/event_guard.h"
#include "eklo_recognition/dgr_visual_match.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_vector_grids.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/foreign_diagrams.h"
#include "eklo_recognition/testing/page_generator.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace {

using namespace eklo::recognition;
using namespace eklo::recognition::test_pages;

// An unset, non-numeric, zero or negative value falls back to the default.
int pages_per_kind() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("EKLO_BENCH_PAGES", &ok);
    return ok && n > 0 ? n : 24;
}

// Running totals of one evaluation. The `_ok` counts are the numerators and their namesakes the
// denominators, which are raised even for boards whose grid was misread. Vector pages fill only
// the region and size counts, so the others stay 0 there.
struct Tally {
    int tp = 0, fp = 0, fn = 0;
    int size_ok = 0, boards = 0;
    long points_ok = 0, points = 0;
    int numbers_ok = 0, numbers = 0;
    int labels_ok = 0, labels = 0;
    int spurious = 0;
    // With nothing found the ratio has no denominator and reads 1, so precision must be read
    // beside recall. Example: tp 9, fp 1, fn 3 give precision 0.9 and recall 0.75.
    double precision() const { return tp + fp ? double(tp) / (tp + fp) : 1; }
    double recall() const { return tp + fn ? double(tp) / (tp + fn) : 1; }
};

// The empty check is needed because all_of is true for an empty range. "12" is a number; "A" and
// "1a" count as labels.
bool is_number(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// Adds one crop's stones and labels to the tally. The totals of points and labels go in before the
// grid is judged, so a crop whose grid size is wrong counts as wholly missed and does not drop out
// of the shares.
void score_board(Tally &t, const DiagramTruth &truth, const cv::Mat &crop, bool scan) {
    cv::Mat image = crop;
    // Truth is kept by column and row, not by pixel, so straightening the crop needs no change to
    // it. Everything below must use the straightened image, since the grid is found in it.
    if (scan) image = deskew_scanned_diagram(crop).image;
    const GridInfo g = GridDetector().detect_grid(image);
    const long points = long(truth.grid_size.width()) * truth.grid_size.height();
    t.points += points;
    int numbers = 0, labels = 0;
    // Both branches are int variables, so the conditional yields the variable itself and the
    // increment lands in the right counter.
    for (const auto &[p, l] : truth.labels) (is_number(l) ? numbers : labels)++;
    t.numbers += numbers;
    t.labels += labels;
    static const bool verbose = qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE");
    // Shared by all crops of the process, so dumps from the clean and the scan run get different
    // numbers and do not overwrite one another.
    static int dumped = 0;
    // With another size, point (x, y) of the found grid need not be point (x, y) of the truth, so
    // comparing them would say nothing.
    if (g.grid_size != truth.grid_size) {
        if (verbose) {
            std::fprintf(stderr, "  grid %dx%d, truth %dx%d (crop %dx%d) dump %d\n", g.columns(), g.rows(),
                         truth.grid_size.width(), truth.grid_size.height(), image.cols, image.rows, dumped);
            // The file takes the number just printed, and the increment keeps it for this crop
            // alone.
            cv::imwrite(QStringLiteral("/tmp/bench_grid_%1.png").arg(dumped++).toStdString(), image);
        }
        return;
    }
    // Kept as a named object because its ocr_hints are handed to the mark reader below, after
    // detect_stones has run on this same crop.
    StoneRecognizer s;
    const PointTexts stones = s.detect_stones(image, g);
    // Points are numbered from 1. A point missing from a map is empty and becomes a null string,
    // so two empty points compare equal and count as read right. An invented stone costs as much
    // as a missed one.
    for (int y = 1; y <= g.rows(); ++y)
        for (int x = 1; x <= g.columns(); ++x) {
            const auto a = stones.find({x, y});
            const auto b = truth.stones.find({x, y});
            const QString got = a == stones.end() ? QString() : a->second;
            const QString want = b == truth.stones.end() ? QString() : b->second;
            t.points_ok += got == want;
            if (verbose && got != want)
                std::fprintf(stderr, "  point (%d,%d) %s -> %s [board dump %d]\n", x, y, qPrintable(want),
                             qPrintable(got), dumped);
        }
    MarkupRecognizer m;
    const PointTexts found = m.detect_markups(image, g, stones, s.ocr_hints);
    // Goes through the printed labels, so each one is either right or missed. A missed one needs
    // no count of its own: it is already in the denominator.
    for (const auto &[p, l] : truth.labels) {
        const auto f = found.find(p);
        if (f == found.end() || f->second != l) {
            if (verbose) {
                static int missed = 0;
                std::fprintf(stderr, "  label (%d,%d) %s -> %s on %s [miss %d]\n", p.x, p.y, qPrintable(l),
                             f == found.end() ? "-" : qPrintable(f->second),
                             truth.stones.count(p) ? qPrintable(truth.stones.at(p)) : "empty", missed);
                // The point and its neighbours, enlarged, for a look at what was misread.
                const QPointF c = g.point_at(p);
                // The cut reaches 1.2 cells each way, enough to show the nearest neighbours. With
                // 20-pixel cells that is 24 pixels, a square of 48, enlarged four times to 192.
                const int half = static_cast<int>(g.cell_size * 1.2);
                // Cutting the square with the image's rectangle keeps it inside the image for
                // points near the border, where image(around) would otherwise throw.
                const cv::Rect around = cv::Rect(static_cast<int>(c.x()) - half, static_cast<int>(c.y()) - half,
                                                 2 * half, 2 * half) &
                                        cv::Rect(0, 0, image.cols, image.rows);
                cv::Mat big;
                cv::resize(image(around), big, cv::Size(), 4, 4, cv::INTER_NEAREST);
                cv::imwrite(QStringLiteral("/tmp/bench_miss_%1.png").arg(missed++).toStdString(), big);
            }
            continue;
        }
        (is_number(l) ? t.numbers_ok : t.labels_ok)++;
    }
    // The point messages above print the number this dump will take. Crops with a wrong grid size
    // draw on the same counter, so they use up part of the 40.
    if (verbose && dumped < 40) {
        std::fprintf(stderr, "  board dump %d: %dx%d cell %.1f\n", dumped, g.columns(), g.rows(), g.cell_size);
        cv::imwrite(QStringLiteral("/tmp/bench_board_%1.png").arg(dumped++).toStdString(), image);
    }
    // Labels read where none is printed also raise the denominators, so the shares punish them as
    // well. Example: 20 numbers all read right and one invented give 20/21, about 0.952.
    for (const auto &[p, l] : found)
        if (!truth.labels.count(p)) {
            if (verbose)
                std::fprintf(stderr, "  spurious (%d,%d) %s on %s\n", p.x, p.y, qPrintable(l),
                             truth.stones.count(p) ? qPrintable(truth.stones.at(p)) : "empty");
            ++t.spurious;
            (is_number(l) ? t.numbers : t.labels)++;
        }
}

// Matches the regions found on each page with the true boards, then scores the stones and labels
// of each board from a crop, whether its region was found or not.
Tally evaluate_raster(PageKind kind) {
    Tally t;
    const double dpis[] = {150, 200, 300};
    const int n = pages_per_kind();
    for (int i = 0; i < n; ++i) {
        // Scans alternate between 200 dpi (even i) and 300 dpi. Clean pages step through three
        // values while the last field below steps through 1 to 4, so twelve pages meet each
        // pairing once.
        const double dpi = kind == PageKind::Scan ? (i % 2 ? 300 : 200) : dpis[i % 3];
        const GeneratedPage page = generate_page({static_cast<uint32_t>(1000 + i), kind, dpi, 1 + i % 4});
        const std::vector<GridRegion> regions = detect_grid_regions(page.image);
        std::vector<bool> used(regions.size(), false);
        for (const DiagramTruth &truth : page.boards) {
            // The true box is brought into image pixels first, since the regions are in pixels and
            // an IoU means nothing across two coordinate systems.
            const QRectF want = to_image_box(page, truth.grid_box);
            // Stays -1 when no region overlaps the board at all, so it has to be tested before it
            // is used as an index.
            int best = -1;
            double best_iou = 0;
            for (size_t r = 0; r < regions.size(); ++r) {
                const double iou = box_iou(regions[r].box, want);
                if (iou > best_iou) best_iou = iou, best = static_cast<int>(r);
            }
            ++t.boards;
            // Until a region matches, the crop comes from the truth. A missed region thus costs
            // recall but still lets the stones and labels be tested.
            QRectF crop_box = want;
            // The cell is in points, 72 to the inch: 18 points at 200 dpi are 50 pixels.
            double step = truth.cell * dpi / 72;
            // One region may answer for only one board. Were `used` not checked, a region drawn
            // round two boards could count twice.
            if (best >= 0 && best_iou >= 0.85 && !used[static_cast<size_t>(best)]) {
                used[static_cast<size_t>(best)] = true;
                ++t.tp;
                // This size comes from the region detector. The one that score_board checks is
                // found afresh in the crop, so the two can disagree.
                if (QSize(regions[static_cast<size_t>(best)].columns, regions[static_cast<size_t>(best)].rows) ==
                    truth.grid_size)
                    ++t.size_ok;
                crop_box = regions[static_cast<size_t>(best)].box;
                step = regions[static_cast<size_t>(best)].step;
            } else {
                ++t.fn;
                if (qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE"))
                    std::fprintf(stderr, "  region missed: page %d truth %dx%d best IoU %.2f\n", i,
                                 truth.grid_size.width(), truth.grid_size.height(), best_iou);
            }
            // A stone on an outer line lies half outside the grid box, and the margin keeps it in
            // the crop. With a step of 20 pixels it is 13, so a box 180 wide gives a crop 206
            // wide.
            const double m = 0.65 * step;
            if (qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE"))
                std::fprintf(stderr, "  crop box %.0f %.0f %.0f %.0f step %.1f truth %.0f %.0f\n", crop_box.x(),
                             crop_box.y(), crop_box.width(), crop_box.height(), step, want.x(), want.y());
            // Clipped to the page, because the margin can reach past the edge of the paper.
            const cv::Rect r = cv::Rect(static_cast<int>(crop_box.left() - m), static_cast<int>(crop_box.top() - m),
                                        static_cast<int>(crop_box.width() + 2 * m),
                                        static_cast<int>(crop_box.height() + 2 * m)) &
                               cv::Rect(0, 0, page.image.cols, page.image.rows);
            // The clone cuts the crop off from the page. OpenCV filters run on a view may read the
            // pixels round it, which a real crop would not have.
            score_board(t, truth, page.image(r).clone(), kind == PageKind::Scan);
        }
        // Regions that no board claimed are false finds.
        for (bool u : used) t.fp += !u;
    }
    return t;
}

// Scores regions and board sizes alone. The drawn lines are read from the page's PDF, so there is
// no image to crop and no stones or labels are counted.
Tally evaluate_vector() {
    Tally t;
    for (int i = 0; i < pages_per_kind(); ++i) {
        const GeneratedPage page = generate_page({static_cast<uint32_t>(2000 + i), PageKind::Vector, 0, 1 + i % 4});
        const PdfPage p = PdfDocument::open_bytes(page.pdf).page(0);
        const std::vector<VectorBoard> boards = vector_grid_boxes(p);
        std::vector<bool> used(boards.size(), false);
        for (const DiagramTruth &truth : page.boards) {
            ++t.boards;
            bool hit = false;
            // Takes the first unclaimed frame that reaches 0.85, not the best one, and stops
            // there, so a board claims at most one frame.
            for (size_t b = 0; b < boards.size() && !hit; ++b)
                if (!used[b] && frame_iou(truth.grid_box, boards[b]) >= 0.85) {
                    used[b] = hit = true;
                    t.size_ok += QSize(boards[b].columns, boards[b].rows) == truth.grid_size;
                }
            hit ? ++t.tp : ++t.fn;
        }
        for (bool u : used) t.fp += !u;
    }
    return t;
}

// Publishes the tally as counters and prints it on stderr. A share with nothing to count is left
// out of the counters but printed as 0. The board size share is out of all boards, so a missed
// region lowers it too: 20 boards, 18 found, 17 of the right size give 0.85.
void report(benchmark::State &state, const char *name, const Tally &t) {
    state.counters["region_precision"] = t.precision();
    state.counters["region_recall"] = t.recall();
    state.counters["board_size_exact"] = t.boards ? double(t.size_ok) / t.boards : 0;
    if (t.points) state.counters["per_point"] = double(t.points_ok) / double(t.points);
    if (t.numbers) state.counters["move_numbers"] = double(t.numbers_ok) / t.numbers;
    if (t.labels) state.counters["marks_letters"] = double(t.labels_ok) / t.labels;
    state.counters["boards"] = t.boards;
    std::fprintf(stderr,
                 "%s: boards %d, regions P %.4f R %.4f, size %.4f, points %.4f (%ld), numbers %.4f (%d), "
                 "marks+letters %.4f (%d), spurious labels %d\n",
                 name, t.boards, t.precision(), t.recall(), t.boards ? double(t.size_ok) / t.boards : 0,
                 t.points ? double(t.points_ok) / double(t.points) : 0, t.points,
                 t.numbers ? double(t.numbers_ok) / t.numbers : 0, t.numbers,
                 t.labels ? double(t.labels_ok) / t.labels : 0, t.labels, t.spurious);
}

void BM_AccuracyCleanPages(benchmark::State &state) {
    Tally t;
    // Assigned, not added up: the report describes one full pass.
    for (auto _ : state) t = evaluate_raster(PageKind::Raster);
    report(state, "clean", t);
}
// One pass already goes through all the pages. Fixing the count at 1 keeps the library from
// repeating it to gather a longer timing.
BENCHMARK(BM_AccuracyCleanPages)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AccuracyScanPages(benchmark::State &state) {
    Tally t;
    for (auto _ : state) t = evaluate_raster(PageKind::Scan);
    report(state, "scan", t);
}
BENCHMARK(BM_AccuracyScanPages)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AccuracyVectorPages(benchmark::State &state) {
    Tally t;
    for (auto _ : state) t = evaluate_vector();
    report(state, "vector", t);
}
BENCHMARK(BM_AccuracyVectorPages)->Iterations(1)->Unit(benchmark::kSecond);

// One 13x10 corner crop at 30-pixel cells through grid, stones and marks.
// Crops of boards drawn without the board renderer, each in a random style of another typesetter:
// spacing 14-26 pixels, rows up to 8 % farther apart, stones 0.43-0.54 of the spacing, cut sides
// with stubs or edges thicker than the lines (or both), row numbers beside the board,
// corners, sides and whole 9 x 9, 13 x 13 and 19 x 19 boards, 20-80 % of the points taken. Board
// size and range (grid size and edges) exact per crop, and stones per point.
void BM_AccuracyForeignCrops(benchmark::State &state) {
    for (auto _ : state) {
        int boards = 0, range_ok = 0;
        long points = 0, points_ok = 0;
        // Seeded anew in each pass, so the random choices start from the same state and the
        // figures of two runs can be compared.
        cv::RNG rng(38);
        const int n = pages_per_kind() * 4;
        for (int i = 0; i < n; ++i) {
            const ForeignDiagram d = random_foreign_diagram(rng);
            const int b = d.board_size;
            const cv::Mat image = draw_foreign_diagram(d);
            const GridInfo grid = GridDetector().detect_grid(image);
            ++boards;
            points += static_cast<long>(d.columns) * d.rows;
            // Size alone is not enough: a corner and a side view can have equal columns and rows,
            // and the edges tell which sides of the crop end the board.
            const bool range = grid.grid_size == QSize(d.columns, d.rows) && grid.edges == d.edges();
            range_ok += range;
            if (!range && qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE")) {
                // The file carries the crop's index, which the message below prints too, so
                // picture and text can be paired.
                cv::imwrite(QDir::temp().filePath(QStringLiteral("foreign_miss_%1.png").arg(i)).toStdString(), image);
                std::printf("%d ", i);
                std::printf("foreign miss: %dx%d of %d from (%d,%d), steps %.1f/%.1f, stub %.1f, edge %.1f/%.1f, "
                            "coordinates %d, %zu stones: found %dx%d edges %d%d%d%d want %d%d%d%d\n",
                            d.columns, d.rows, b, d.start_x, d.start_y, d.style.step_x, d.style.step_y, d.style.stub,
                            d.style.edge, d.style.line, d.style.coordinates_right, d.stones.size(),
                            grid.grid_size.width(), grid.grid_size.height(), grid.edges.left, grid.edges.right,
                            grid.edges.top, grid.edges.bottom, d.edges().left, d.edges().right, d.edges().top,
                            d.edges().bottom);
            }
            // The crop's points were added above, so skipping here counts them as misses: a 13 x
            // 10 crop costs 130. A crop with the right size but wrong edges is still compared, as
            // its points line up.
            if (grid.grid_size != QSize(d.columns, d.rows)) continue;
            const PointTexts stones = StoneRecognizer().detect_stones(image, grid);
            for (int y = 1; y <= d.rows; ++y)
                for (int x = 1; x <= d.columns; ++x) {
                    const auto got = stones.find({x, y});
                    const auto want = d.stones.find({x, y});
                    // The first half demands that both maps have the point or both lack it. The
                    // second half reads the entries only when `got` exists, and by then `want` is
                    // known to exist too, so no end iterator is read.
                    points_ok += (got == stones.end()) == (want == d.stones.end()) &&
                                 (got == stones.end() || got->second == want->second);
                }
        }
        std::printf("foreign crops: boards %d, size and range %.4f, points %.4f (%ld)\n", boards,
                    boards ? double(range_ok) / boards : 0.0, points ? double(points_ok) / points : 0.0, points);
        state.counters["boards"] = boards;
        state.counters["size_and_range"] = boards ? double(range_ok) / boards : 0.0;
        state.counters["per_point"] = points ? double(points_ok) / points : 0.0;
    }
}
BENCHMARK(BM_AccuracyForeignCrops)->Iterations(1)->Unit(benchmark::kSecond);

// Late positions of replayed random games, 60-85 % of the board taken, on 9 x 9, 13 x 13 and
// 19 x 19 boards shown whole or in part, coordinates on any of the four sides: board size and range
// exact per crop, and stones per point.
void BM_AccuracyForeignLateGames(benchmark::State &state) {
    for (auto _ : state) {
        int boards = 0, range_ok = 0;
        long points = 0, points_ok = 0;
        cv::RNG rng(85);
        const int sizes[] = {9, 13, 19};
        // The sizes take turns: the default gives 48 crops, 16 of each size.
        for (int i = 0; i < pages_per_kind() * 2; ++i) {
            const ForeignDiagram d = late_game_diagram(rng, sizes[i % 3], rng.uniform(0.6, 0.85));
            const cv::Mat image = draw_foreign_diagram(d);
            const GridInfo grid = GridDetector().detect_grid(image);
            ++boards;
            points += static_cast<long>(d.columns) * d.rows;
            range_ok += grid.grid_size == QSize(d.columns, d.rows) && grid.edges == d.edges();
            // Judged on size alone, as for the foreign crops; the points of a skipped crop stay in
            // the total as misses.
            if (grid.grid_size != QSize(d.columns, d.rows)) continue;
            const PointTexts stones = StoneRecognizer().detect_stones(image, grid);
            for (int y = 1; y <= d.rows; ++y)
                for (int x = 1; x <= d.columns; ++x) {
                    const auto got = stones.find({x, y});
                    const auto want = d.stones.find({x, y});
                    points_ok += (got == stones.end()) == (want == d.stones.end()) &&
                                 (got == stones.end() || got->second == want->second);
                }
        }
        std::printf("foreign late games: boards %d, size and range %.4f, points %.4f (%ld)\n", boards,
                    boards ? double(range_ok) / boards : 0.0, points ? double(points_ok) / points : 0.0, points);
        state.counters["boards"] = boards;
        state.counters["size_and_range"] = boards ? double(range_ok) / boards : 0.0;
        state.counters["per_point"] = points ? double(points_ok) / points : 0.0;
    }
}
BENCHMARK(BM_AccuracyForeignLateGames)->Iterations(1)->Unit(benchmark::kSecond);

// 9 x 9 diagrams in styles of other typesetters with six numbers on stones and six letters on
// empty points (sans or serif, 0.42-0.6 of the spacing high, lines erased just round the letters
// or printed over them), spacing 16-24 pixels: labels read right, on stones and on empty points,
// and labels read where none is printed.
void BM_AccuracyForeignLabels(benchmark::State &state) {
    for (auto _ : state) {
        int on_stones = 0, on_stones_ok = 0, on_empty = 0, on_empty_ok = 0, spurious = 0;
        cv::RNG rng(38);
        for (int i = 0; i < pages_per_kind() * 4; ++i) {
            ForeignDiagram d;
            d.board_size = 9;
            d.style.step_x = rng.uniform(16.0, 24.0);
            d.style.step_y = d.style.step_x * rng.uniform(1.0, 1.06);
            d.style.stone_radius = rng.uniform(0.43, 0.49);
            // Each of the 81 points takes a stone with chance 0.3, about 24 a board. The integer
            // uniform(0, 2) leaves out its upper end and gives 0 or 1, so both colours are equally
            // likely.
            for (int y = 1; y <= 9; ++y)
                for (int x = 1; x <= 9; ++x)
                    if (rng.uniform(0.0, 1.0) < 0.3)
                        d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                             : QStringLiteral("White Stone");
            // Has to follow the stones, since numbers go on stones and letters on empty points.
            add_foreign_labels(rng, d, 6, 6);
            const cv::Mat image = draw_foreign_diagram(d);
            const GridInfo grid = GridDetector().detect_grid(image);
            PointTexts labels;
            // With a misread grid the map stays empty and the loop below counts each printed label
            // as missed.
            if (grid.grid_size == QSize(9, 9)) {
                StoneRecognizer stones_rec;
                const PointTexts stones = stones_rec.detect_stones(image, grid);
                labels = MarkupRecognizer().detect_markups(image, grid, stones, stones_rec.ocr_hints);
            }
            for (const auto &[p, text] : d.labels) {
                // The count comes first because at() throws for a point without a label.
                const bool ok = labels.count(p) && labels.at(p) == text;
                (d.stones.count(p) ? on_stones : on_empty) += 1;
                (d.stones.count(p) ? on_stones_ok : on_empty_ok) += ok;
            }
            // Here an invented label has its own count and leaves both shares alone, unlike in
            // score_board. A wrong text on a labelled point is a miss, not an invention.
            for (const auto &[p, text] : labels) spurious += !d.labels.count(p);
        }
        const auto share = [](int a, int b) { return b ? double(a) / b : 0.0; };
        std::printf("foreign labels: on stones %.4f (%d), letters on empty points %.4f (%d), spurious %d\n",
                    share(on_stones_ok, on_stones), on_stones, share(on_empty_ok, on_empty), on_empty, spurious);
        state.counters["on_stones"] = share(on_stones_ok, on_stones);
        state.counters["on_empty_points"] = share(on_empty_ok, on_empty);
        state.counters["spurious"] = spurious;
    }
}
BENCHMARK(BM_AccuracyForeignLabels)->Iterations(1)->Unit(benchmark::kSecond);

// Times the whole chain of grid, stones and marks on one crop. The drawing and the mark reader are
// made before the loop, so their cost stays out of the figure, while the other two recognisers are
// built afresh in each pass.
void BM_ClassicChainCrop(benchmark::State &state) {
    const RenderedDiagram d = render_diagram(random_diagram(5, 19, 1, 1, 13, 10, 0.35), 30);
    MarkupRecognizer markups;
    for (auto _ : state) {
        const GridInfo g = GridDetector().detect_grid(d.image);
        StoneRecognizer s;
        const PointTexts stones = s.detect_stones(d.image, g);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(markups.detect_markups(d.image, g, stones, s.ocr_hints));
    }
    // kIsRate divides the count by the measured time: 500 passes in 10 seconds read as 50.
    state.counters["crops_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClassicChainCrop)->Unit(benchmark::kMillisecond);

// One normalized 10x9 frame against the cells of a candidate, the frame's analysis reused.
void BM_ComparePairs(benchmark::State &state) {
    const DrawnDiagram spec = random_diagram(7, 19, 1, 1, 10, 9, 0.35, true, false);
    const RenderedDiagram d = render_diagram(spec, 30);
    const GridInfo g = GridDetector().detect_grid(d.image);
    // Cuts the crop at the outermost lines found, so a grid must have been found: front() and
    // back() need lines to return.
    const cv::Mat normalized = normalize_crop(
        d.image, {g.v_lines.front(), g.h_lines.front(), g.v_lines.back(), g.h_lines.back()}, 10, 9);
    // Indexed by row and then column from 0, while points count from 1: point (3, 2) lands in
    // rows[1][2]. Black becomes 1 and white 2; points without a stone keep the default cell.
    std::vector<std::vector<VisibleCell>> rows(9, std::vector<VisibleCell>(10));
    for (const auto &[p, s] : spec.stones)
        rows[static_cast<size_t>(p.y - 1)][static_cast<size_t>(p.x - 1)].stone = s == u"Black Stone" ? 1 : 2;
    const VisibleCells cells(rows, {1, 10, 11, 19}, {19, 19});
    // Prepared once outside the loop, so the timing covers only the comparison, as when one frame
    // is held against many candidates.
    const auto reference = prepare_reference(normalized);
    for (auto _ : state) benchmark::DoNotOptimize(compare(normalized, cells, 0.9, reference).score);
    state.counters["pairs_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComparePairs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Lets the program run without a display, unless the caller has chosen a platform. It must
    // come before the application is built, because Qt picks its platform plugin then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    // Takes the library's own flags out of argv, so it must run before the benchmarks are chosen
    // and started.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
