// The editor's recognition path on pages of boards in other typesetters' styles: the page image
// (2 pixels per point, two boards a page, one above the other or in two columns), the boards' regions measured on it, the crops cut from
// them as the editor cuts its frames, the classic batch with the editor program as the worker, and
// the SGF read back. Scored without any shift: a diagram's board size and range are right when
// its SGF has the board's size and every stone of the diagram stands on its own point; stones
// per point (colour included) over every diagram, a refused or missed one counting as all wrong.
// EKLO_BENCH_PAGES sets the pages (default 24).
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"
#include "eklo_book/editor/detection/testing/generated_pages.h"
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/testing/foreign_diagrams.h"
#include "eklo_recognition/testing/foreign_pages.h"
#include "eklo_recognition/testing/typeset_pages.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

int pages() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("EKLO_BENCH_PAGES", &ok);
    return ok && n > 0 ? n : 24;
}

struct Placed {
    tp::ForeignDiagram diagram;
    QRectF grid_box; // outer lines on the page, pixels
};

struct Tally {
    int boards = 0, found = 0, written = 0, range_ok = 0, exact = 0;
    long points = 0, points_ok = 0;
};

void score(Tally &t, const Placed &p, const std::optional<QString> &sgf) {
    const tp::ForeignDiagram &d = p.diagram;
    t.points += long(d.columns) * d.rows;
    if (!sgf) return;
    ++t.written;
    const eklo::shared::SgfParseResult r = eklo::shared::SGFParser().parse(*sgf);
    std::map<std::pair<int, int>, QString> got;
    for (const QString &s : r.black_stones)
        if (s.size() == 2) got[{s[0].unicode() - 'a' + 1, s[1].unicode() - 'a' + 1}] = "Black Stone";
    for (const QString &s : r.white_stones)
        if (s.size() == 2) got[{s[0].unicode() - 'a' + 1, s[1].unicode() - 'a' + 1}] = "White Stone";
    long ok = 0;
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x) {
            const auto w = d.stones.find({x, y});
            const auto g = got.find({d.start_x + x - 1, d.start_y + y - 1});
            ok += (w == d.stones.end() ? QString() : w->second) == (g == got.end() ? QString() : g->second);
        }
    t.points_ok += ok;
    const bool range = r.size == d.board_size && ok == long(d.columns) * d.rows;
    t.range_ok += r.size == d.board_size;
    t.exact += range;
}

void BM_ForeignPagesThroughTheEditorPath(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        cv::RNG rng(3838);
        QList<RecognitionItem> items;
        std::vector<Placed> truths;
        std::vector<int> truth_of_item;
        Tally t;
        for (int page = 1; page <= pages(); ++page) {
            // A page of 595 x 842 points at 2 pixels per point: two boards one above the other, or
            // on every other page side by side in two columns where they fit.
            cv::Mat image(1684, 1190, CV_8UC3, cv::Scalar(255, 255, 255));
            std::vector<Placed> on_page;
            int top = 120, column_left = 100;
            const bool columns = page % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                tp::ForeignDiagram d = tp::random_foreign_diagram(rng);
                cv::Mat drawn = tp::draw_foreign_diagram(d);
                const int left = columns ? column_left : (image.cols - drawn.cols) / 2;
                if (left + drawn.cols > image.cols - 100 || top + drawn.rows > image.rows - 100) continue;
                drawn.copyTo(image(cv::Rect(left, top, drawn.cols, drawn.rows)));
                const tp::ForeignStyle &s = d.style;
                const double x0 = s.margin + (s.coordinates_left ? 2.2 * s.step_x : 0);
                const double y0 = s.margin + (s.coordinates_top ? 1.6 * s.step_y : 0);
                on_page.push_back(
                    {d, QRectF(left + x0, top + y0, (d.columns - 1) * s.step_x, (d.rows - 1) * s.step_y)});
                if (columns) column_left = left + drawn.cols + 80;
                else top += drawn.rows + 140;
            }
            const std::vector<eklo::recognition::GridRegion> regions = eklo::recognition::detect_grid_regions(image);
            const std::vector<QRectF> boxes = eklo::recognition::reconcile_grid_regions({}, regions, image);
            QList<FrameEntry> entries;
            std::vector<int> matched;
            for (const QRectF &box : boxes) {
                int best = -1;
                double best_iou = 0.5;
                for (size_t i = 0; i < on_page.size(); ++i) {
                    const double iou = eklo::recognition::box_iou(
                        box, on_page[i].grid_box.adjusted(
                                 -0.6 * on_page[i].diagram.style.step_x, -0.6 * on_page[i].diagram.style.step_y,
                                 0.6 * on_page[i].diagram.style.step_x, 0.6 * on_page[i].diagram.style.step_y));
                    if (iou > best_iou) best_iou = iou, best = int(i);
                }
                if (best < 0 || std::count(matched.begin(), matched.end(), best)) continue;
                matched.push_back(best);
                FrameEntry e;
                e.box = QRectF(box.x() / 2, box.y() / 2, box.width() / 2, box.height() / 2);
                e.position = int(entries.size()) + 1;
                entries.append(e);
            }
            const QList<RecognitionItem> cut = cut_recognition_items(image, page, entries, std::nullopt);
            for (qsizetype k = 0; k < cut.size(); ++k) {
                items.append(cut[k]);
                truth_of_item.push_back(int(truths.size()) + matched[size_t(k)]);
            }
            for (const Placed &p : on_page) truths.push_back(p);
        }
        t.boards = int(truths.size());
        t.found = int(items.size());

        const QString data = dir.filePath("data");
        QDir().mkpath(data + "/profiles");
        QFile profile(data + "/profiles/Foreign.json");
        profile.open(QIODevice::WriteOnly);
        profile.write(
            QJsonDocument(QJsonObject::fromVariantMap(eklo::recognition::RecognitionSettings::DEFAULTS)).toJson());
        profile.close();
        ClassicBatchHost host;
        host.output_dir = dir.filePath("out");
        host.recognition_data_dir = data;
        host.worker.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
        host.time_limit_override = 30.0;
        ClassicBatchOptions options;
        options.save_to_book_db = false;
        options.recognition_profile = "Foreign";
        _batch_recognize_diagrams_to_sgf(items, options, host);

        std::vector<std::optional<QString>> sgf_of(truths.size());
        for (qsizetype k = 0; k < items.size(); ++k) {
            QFile file(
                QDir(host.output_dir).filePath(sgf_filename(QStringLiteral("Book"), items[k].page, items[k].index)));
            if (file.open(QIODevice::ReadOnly))
                sgf_of[size_t(truth_of_item[size_t(k)])] = QString::fromUtf8(file.readAll());
        }
        for (size_t i = 0; i < truths.size(); ++i) score(t, truths[i], sgf_of[i]);
        const auto share = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::fprintf(stderr,
                     "foreign pages: boards %d, boxes found %.4f, written %.4f, board size %.4f, size and range "
                     "with every stone %.4f, stones per point %.4f (%ld)\n",
                     t.boards, share(t.found, t.boards), share(t.written, t.boards), share(t.range_ok, t.boards),
                     share(t.exact, t.boards), share(double(t.points_ok), double(t.points)), t.points);
        state.counters["boards"] = t.boards;
        state.counters["boxes_found"] = share(t.found, t.boards);
        state.counters["board_size"] = share(t.range_ok, t.boards);
        state.counters["size_range_stones"] = share(t.exact, t.boards);
        state.counters["per_point"] = share(double(t.points_ok), double(t.points));
    }
}
BENCHMARK(BM_ForeignPagesThroughTheEditorPath)->Iterations(1)->Unit(benchmark::kSecond);

// The same path on whole book pages of each kind (foreign_pages.h): the page rendered at 2 pixels
// per point as the editor shows it, the editor's detector over it (with the PDF for vector pages),
// its boxes cut through extract_recognition_diagrams (finer renders included), the book's context
// (the PDF hints of vector pages), straightening on scan-like pages, the classic batch with the
// editor program as the worker, and the SGF read back. Per kind: box precision and recall (IoU
// 0.85 with the grid grown half a step), and over every board (a missed or refused one wrong in
// every figure): board size and range (SZ right and the stones best placed where they belong),
// points, move numbers, letters and marks, the colour of numbered stones, boards wholly right;
// detection seconds per page and batch seconds per diagram; the boards whose size or range is wrong
// although the batch logged them OK, and on the boards logged OK the stones that are not there, the
// stones lost and those read in the other colour. EKLO_BENCH_PAGES sets the pages of each kind (default 12);
// EKLO_BENCH_VERBOSE=1 prints every miss and each page's boxes found against its truth;
// EKLO_BENCH_DUMP=folder writes each page image there as the detector sees it, and each diagram as
// the recognisers read it (the finer render where there is one, straightened on scan-like pages).
class ForeignPageSource final : public RecognitionPageSource {
public:
    std::vector<tp::ForeignPage> pages;
    std::vector<QList<QRectF>> boxes; // per page, points
    std::optional<qint64> book_id() const override { return std::nullopt; }
    QList<FrameEntry> stored_entries(int) override { return {}; }
    QList<QRectF> window_boxes(int page) override { return boxes[size_t(page - 1)]; }
    bool only_empty() const override { return false; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override { return entries; }
    cv::Mat render_bgr(int page, double scale) override {
        return tp::render_foreign_page(pages[size_t(page - 1)], scale);
    }
};

struct KindTally {
    int pages = 0, truth_boxes = 0, found_boxes = 0, matched_boxes = 0;
    int boards = 0, size_range = 0, exact = 0, written = 0, items = 0;
    long points = 0, points_ok = 0;
    int numbers = 0, numbers_ok = 0, labels = 0, labels_ok = 0, numbered = 0, numbered_colour_ok = 0;
    int wrong_as_ok = 0; // written with an OK line although the board size or range is wrong
    // On boards written with an OK line, at the diagram's own place: stones read where the diagram has
    // none (inside its range or beyond it), stones it has that were read as empty points, and stones
    // read in the other colour.
    int phantom_as_ok = 0, lost_as_ok = 0, colour_as_ok = 0;
    double detect_seconds = 0, batch_seconds = 0;
};

bool is_number(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

QString mark_type(const QString &label) {
    if (label == u"triangle") return "TR";
    if (label == u"square") return "SQ";
    if (label == u"circle") return "CR";
    if (label == u"cross") return "MA";
    return {};
}

struct ReadBack {
    int size = 0;
    std::map<std::pair<int, int>, QString> colour; // board point (1-based) -> "Black Stone" / "White Stone"
    std::map<std::pair<int, int>, int> number;
    std::map<std::pair<int, int>, QStringList> labels; // LB texts and mark types
};

ReadBack read_back(const QString &sgf) {
    const eklo::shared::SgfParseResult r = eklo::shared::SGFParser().parse(sgf);
    ReadBack b;
    b.size = r.size;
    const auto at = [](const QString &p) { return std::pair{p[0].unicode() - 'a' + 1, p[1].unicode() - 'a' + 1}; };
    for (const QString &p : r.black_stones)
        if (p.size() == 2) b.colour[at(p)] = "Black Stone";
    for (const QString &p : r.white_stones)
        if (p.size() == 2) b.colour[at(p)] = "White Stone";
    for (const eklo::shared::SgfMove &m : r.moves) {
        if (m.point.size() != 2) continue;
        b.colour[at(m.point)] = m.color == u"B" ? "Black Stone" : "White Stone";
        b.number[at(m.point)] = r.move_number_start + m.number - 1;
    }
    for (const eklo::shared::SgfMark &m : r.marks)
        for (const QString &p : m.points)
            if (p.size() == 2) b.labels[at(p)].append(m.type == u"LB" ? m.label : m.type);
    return b;
}

void score_board(KindTally &t, const tp::ForeignDiagram &d, const std::optional<QString> &sgf, bool given_ok,
                 const QString &name, bool verbose) {
    ++t.boards;
    t.points += long(d.columns) * d.rows;
    int numbers = 0, labels = 0;
    for (const auto &[g, l] : d.labels) (is_number(l) ? numbers : labels) += 1;
    t.numbers += numbers;
    t.numbered += numbers;
    t.labels += labels;
    if (!sgf) {
        if (verbose) std::fprintf(stderr, "%s: no SGF (missed or refused)\n", qPrintable(name));
        return;
    }
    ++t.written;
    const ReadBack b = read_back(*sgf);
    const auto got_colour = [&](int x, int y) {
        const auto it = b.colour.find({x, y});
        return it == b.colour.end() ? QString() : it->second;
    };
    const auto want_colour = [&](int x, int y) {
        const auto it = d.stones.find({x, y});
        return it == d.stones.end() ? QString() : it->second;
    };
    const auto agreeing = [&](int dx, int dy) {
        long ok = 0;
        for (int y = 1; y <= d.rows; ++y)
            for (int x = 1; x <= d.columns; ++x) ok += want_colour(x, y) == got_colour(x + dx, y + dy);
        return ok;
    };
    const int dx0 = d.start_x - 1, dy0 = d.start_y - 1;
    const long ok = agreeing(dx0, dy0);
    bool best_placed = b.size == d.board_size;
    for (int dx = 0; best_placed && dx + d.columns <= b.size; ++dx)
        for (int dy = 0; best_placed && dy + d.rows <= b.size; ++dy)
            if (agreeing(dx, dy) > ok) best_placed = false;
    t.points_ok += ok;
    t.size_range += best_placed;
    t.wrong_as_ok += given_ok && !best_placed;
    if (given_ok) {
        for (const auto &[at, colour] : b.colour) {
            const int x = at.first - dx0, y = at.second - dy0;
            const bool inside = x >= 1 && x <= d.columns && y >= 1 && y <= d.rows;
            if (!inside || want_colour(x, y).isEmpty()) ++t.phantom_as_ok;
        }
        for (const auto &[at, colour] : d.stones) {
            const QString got = got_colour(at.x + dx0, at.y + dy0);
            (got.isEmpty() ? t.lost_as_ok : t.colour_as_ok) += got != colour;
        }
    }
    int numbers_ok = 0, labels_ok = 0;
    QStringList misses;
    for (const auto &[g, l] : d.labels) {
        const std::pair<int, int> at{g.x + dx0, g.y + dy0};
        if (is_number(l)) {
            const auto n = b.number.find(at);
            const bool right = n != b.number.end() && QString::number(n->second) == l;
            numbers_ok += right;
            const bool colour = got_colour(at.first, at.second) == want_colour(g.x, g.y);
            t.numbered_colour_ok += colour;
            if (verbose && (!right || !colour))
                misses << QStringLiteral("number %1 on %6 at (%2,%3) read %4 %5")
                              .arg(l)
                              .arg(g.x)
                              .arg(g.y)
                              .arg(n == b.number.end() ? QStringLiteral("-") : QString::number(n->second))
                              .arg(colour ? QString() : QStringLiteral("colour ") + got_colour(at.first, at.second))
                              .arg(want_colour(g.x, g.y).isEmpty() ? QStringLiteral("empty point")
                                                                   : want_colour(g.x, g.y));
        } else {
            const QString want = mark_type(l).isEmpty() ? l : mark_type(l);
            const bool right = b.labels.count(at) && b.labels.at(at).contains(want);
            labels_ok += right;
            if (verbose && !right)
                misses << QStringLiteral("label %1 at (%2,%3) read %4")
                              .arg(l)
                              .arg(g.x)
                              .arg(g.y)
                              .arg(b.labels.count(at) ? b.labels.at(at).join('/') : QStringLiteral("-"));
        }
    }
    t.numbers_ok += numbers_ok;
    t.labels_ok += labels_ok;
    const bool exact = best_placed && ok == long(d.columns) * d.rows && numbers_ok == numbers && labels_ok == labels;
    t.exact += exact;
    if (!verbose || exact) return;
    std::fprintf(stderr, "%s: %dx%d of %d at %d,%d, SZ %d%s, points %ld/%d%s\n", qPrintable(name), d.columns, d.rows,
                 d.board_size, d.start_x, d.start_y, b.size, best_placed ? "" : " (size or range wrong)", ok,
                 d.columns * d.rows, given_ok ? ", written OK" : "");
    for (int y = 1; y <= d.rows; ++y)
        for (int x = 1; x <= d.columns; ++x)
            if (want_colour(x, y) != got_colour(x + dx0, y + dy0))
                std::fprintf(stderr, "  (%d,%d) want '%s' got '%s'\n", x, y, qPrintable(want_colour(x, y)),
                             qPrintable(got_colour(x + dx0, y + dy0)));
    for (const QString &m : misses) std::fprintf(stderr, "  %s\n", qPrintable(m));
}

QString box_text(const QRectF &r) {
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(r.x(), 0, 'f', 0)
        .arg(r.y(), 0, 'f', 0)
        .arg(r.width(), 0, 'f', 0)
        .arg(r.height(), 0, 'f', 0);
}

QImage to_qimage(const cv::Mat &bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// The kinds of page the path is scored on: `vector` pages are read with the PDF (its hints
// included), `scanned` ones straightened as scans.
struct PageSet {
    QString name;
    bool vector = false, scanned = false;
    int dump_kind = 0; // the first part of the dumped files' names
};

// One run of the editor's path over `pages` (built by `make`, page 0 first), its figures printed
// and set as the state's counters.
void score_pages(benchmark::State &state, const PageSet &set, int page_count,
                 const std::function<tp::ForeignPage(int)> &make) {
    const bool verbose = qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE");
    const int dump_kind = set.dump_kind;
    const QString kind_name = set.name;
    {
        QTemporaryDir dir;
        KindTally t;
        ForeignPageSource source;
        std::vector<eklo::recognition::PdfDocument> documents;
        std::vector<std::vector<int>> board_box; // per page, per board: its found box or -1
        eklo::book::testing::FakePage fake;
        DiagramDetection detection(fake);
        for (int p = 0; p < page_count; ++p) {
            source.pages.push_back(make(p));
            const tp::ForeignPage &page = source.pages.back();
            documents.push_back(eklo::recognition::PdfDocument::open_bytes(page.pdf));
            const cv::Mat shown = tp::render_foreign_page(page, RECOGNITION_RENDER_SCALE);
            fake.scale = RECOGNITION_RENDER_SCALE;
            fake.image = to_qimage(shown);
            fake.page_index = 0; // each page is a one-page document
            ++fake.identity;
            fake.document.reset();
            if (set.vector) fake.document = documents.back();
            QElapsedTimer clock;
            clock.start();
            const Boxes found = detection.detect_balanced(fake.image);
            t.detect_seconds += double(clock.nsecsElapsed()) / 1e9;
            std::vector<QRectF> truth;
            for (const tp::ForeignBoard &b : page.boards) {
                const double hx = b.diagram.style.step_x / 2, hy = b.diagram.style.step_y / 2;
                truth.push_back(
                    tp::foreign_page_box(page, b.grid_box.adjusted(-hx, -hy, hx, hy), RECOGNITION_RENDER_SCALE));
            }
            const eklo::book::testing::PageScore s = eklo::book::testing::score_page(found, truth, 0.85);
            if (verbose) {
                QStringList want, got;
                for (const QRectF &r : truth) want << box_text(r);
                for (const QRectF &r : found) got << box_text(r);
                std::fprintf(stderr, "%s page %d boxes: truth %s; found %s\n", qPrintable(kind_name), p + 1,
                             qPrintable(want.join(' ')), qPrintable(got.join(' ')));
            }
            if (const QByteArray dump = qgetenv("EKLO_BENCH_DUMP"); !dump.isEmpty())
                cv::imwrite(QStringLiteral("%1/%2-%3.png")
                                .arg(QString::fromLocal8Bit(dump))
                                .arg(dump_kind)
                                .arg(p + 1)
                                .toStdString(),
                            shown);
            t.truth_boxes += s.truth;
            t.found_boxes += s.found;
            t.matched_boxes += s.matched;
            // Each board is recognised from the box that covers it best (IoU over 0.5).
            std::vector<int> of_board(truth.size(), -1);
            std::vector<bool> used(found.size(), false);
            for (size_t b = 0; b < truth.size(); ++b) {
                double best = 0.5;
                for (size_t k = 0; k < found.size(); ++k) {
                    const double iou = eklo::recognition::box_iou(found[k], truth[b]);
                    if (!used[k] && iou > best) best = iou, of_board[b] = int(k);
                }
                if (of_board[b] >= 0) used[size_t(of_board[b])] = true;
            }
            board_box.push_back(of_board);
            QList<QRectF> points;
            for (const QRectF &f : found)
                points.append(QRectF(f.x() / RECOGNITION_RENDER_SCALE, f.y() / RECOGNITION_RENDER_SCALE,
                                     f.width() / RECOGNITION_RENDER_SCALE, f.height() / RECOGNITION_RENDER_SCALE));
            source.boxes.push_back(points);
        }
        t.pages = page_count;
        QList<RecognitionItem> items = extract_recognition_diagrams(source, 1, page_count);
        t.items = int(items.size());

        QVariantMap settings = eklo::recognition::RecognitionSettings::DEFAULTS;
        if (set.scanned) settings.insert("diagram_type", "scanned");
        _deskew_recognition_diagrams(items, settings);
        if (const QByteArray dump = qgetenv("EKLO_BENCH_DUMP"); !dump.isEmpty())
            for (const RecognitionItem &item : items)
                cv::imwrite(QStringLiteral("%1/%2-%3.png")
                                .arg(QString::fromLocal8Bit(dump))
                                .arg(dump_kind)
                                .arg(item.name)
                                .toStdString(),
                            item.recognition_image.empty() ? item.image : item.recognition_image);
        const QString data = dir.filePath("data");
        QDir().mkpath(data + "/profiles");
        QFile profile(data + "/profiles/Pages.json");
        profile.open(QIODevice::WriteOnly);
        profile.write(QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson());
        profile.close();
        ClassicBatchHost host;
        host.output_dir = dir.filePath("out");
        host.recognition_data_dir = data;
        host.worker.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
        // A shared, loaded machine makes a large board slow; a time-out is no recognition result.
        host.time_limit_override = 600.0;
        std::map<int, eklo::recognition::PdfPage> pdf_pages;
        if (set.vector) {
            // The book's context gives vector pages their PDF hints; the book holds no slots yet.
            host.book_id = 1;
            host.context.book_id = 1;
            host.context.load_placements = [](int, int) { return QList<Placement>(); };
            host.context.open_connection = []() -> BooksConnection {
                throw eklo::core::RuntimeError(QStringLiteral("no books database in the benchmark"));
            };
            host.context.pdf_page = [&](int page) -> const eklo::recognition::PdfPage * {
                if (page < 1 || page > int(documents.size())) return nullptr;
                if (auto it = pdf_pages.find(page); it != pdf_pages.end()) return &it->second;
                return &pdf_pages.emplace(page, documents[size_t(page - 1)].page(0)).first->second;
            };
        }
        ClassicBatchOptions options;
        options.save_to_book_db = false;
        options.recognition_profile = "Pages";
        QElapsedTimer clock;
        clock.start();
        const ClassicBatchResult result = _batch_recognize_diagrams_to_sgf(items, options, host);
        t.batch_seconds = double(clock.nsecsElapsed()) / 1e9;
        QStringList log_lines;
        {
            QFile log(result.log_path);
            if (log.open(QIODevice::ReadOnly)) log_lines = QString::fromUtf8(log.readAll()).split(u'\n');
        }
        if (verbose)
            for (const QString &line : log_lines)
                if (!line.trimmed().isEmpty()) std::fprintf(stderr, "  log: %s\n", qPrintable(line));
        const auto given_ok = [&](const QString &name) {
            return std::any_of(log_lines.begin(), log_lines.end(),
                               [&](const QString &line) { return line.startsWith(name + QStringLiteral(": OK ")); });
        };

        // An item's place on its page is its box's place among the found boxes, 1-based.
        std::map<std::pair<int, int>, QString> sgf_of;  // (page, box) -> SGF
        std::map<std::pair<int, int>, QString> name_of; // (page, box) -> the item's name in the log
        for (const RecognitionItem &item : items) {
            const int box = item.dia_position - 1;
            name_of[{item.page, box}] = item.name;
            QFile file(
                host.book_id
                    ? recognition_sgf_path(host.output_dir, QString::number(*host.book_id), item.page, item.index)
                    : QDir(host.output_dir).filePath(sgf_filename(QStringLiteral("Book"), item.page, item.index)));
            if (file.open(QIODevice::ReadOnly)) sgf_of[{item.page, box}] = QString::fromUtf8(file.readAll());
        }
        for (int p = 0; p < page_count; ++p)
            for (size_t b = 0; b < source.pages[size_t(p)].boards.size(); ++b) {
                const int box = board_box[size_t(p)][b];
                const auto it = sgf_of.find({p + 1, box});
                const auto named = name_of.find({p + 1, box});
                score_board(
                    t, source.pages[size_t(p)].boards[b].diagram,
                    box >= 0 && it != sgf_of.end() ? std::optional<QString>(it->second) : std::nullopt,
                    named != name_of.end() && given_ok(named->second),
                    QStringLiteral("%1 page %2 board %3 (%4)")
                        .arg(kind_name)
                        .arg(p + 1)
                        .arg(b + 1)
                        .arg(box < 0 ? QStringLiteral("no box") : recognition_item_name(std::nullopt, p + 1, box + 1)),
                    verbose);
            }
        const auto share = [](double a, double b) { return b > 0 ? a / b : 1.0; };
        const double precision = share(t.matched_boxes, t.found_boxes), recall = share(t.matched_boxes, t.truth_boxes);
        std::fprintf(stderr,
                     "%s pages %d, boards %d (diagrams sent %d, written %d): box P/R %.3f/%.3f, size and range %.3f, "
                     "points %.4f, numbers %.3f (%d), labels and marks %.3f (%d), numbered colour %.3f, every "
                     "diagram right %.3f (refused %d), wrong size or range given as OK %d, on boards given as "
                     "OK stones not there %d, lost %d, of the other colour %d, placements guessed %d; detection %.3f "
                     "s/page, batch %.3f s/diagram\n",
                     qPrintable(kind_name), t.pages, t.boards, t.items, t.written, precision, recall,
                     share(t.size_range, t.boards), share(double(t.points_ok), double(t.points)),
                     share(t.numbers_ok, t.numbers), t.numbers, share(t.labels_ok, t.labels), t.labels,
                     share(t.numbered_colour_ok, t.numbered), share(t.exact, t.boards), result.failed, t.wrong_as_ok,
                     t.phantom_as_ok, t.lost_as_ok, t.colour_as_ok,
                     int(log_lines.filter(QStringLiteral(": placement guessed: ")).size()),
                     t.detect_seconds / std::max(1, t.pages), t.batch_seconds / std::max(1, t.items));
        state.counters["box_precision"] = precision;
        state.counters["box_recall"] = recall;
        state.counters["size_range"] = share(t.size_range, t.boards);
        state.counters["points"] = share(double(t.points_ok), double(t.points));
        state.counters["numbers"] = share(t.numbers_ok, t.numbers);
        state.counters["labels_marks"] = share(t.labels_ok, t.labels);
        state.counters["numbered_colour"] = share(t.numbered_colour_ok, t.numbered);
        state.counters["all_right"] = share(t.exact, t.boards);
        state.counters["wrong_given_ok"] = t.wrong_as_ok;
        state.counters["phantom_given_ok"] = t.phantom_as_ok;
        state.counters["lost_given_ok"] = t.lost_as_ok;
        state.counters["colour_given_ok"] = t.colour_as_ok;
        state.counters["detect_s_per_page"] = t.detect_seconds / std::max(1, t.pages);
        state.counters["batch_s_per_diagram"] = t.batch_seconds / std::max(1, t.items);
    }
}

int pages_of_kind() {
    bool ok = false;
    const int env_pages = qEnvironmentVariableIntValue("EKLO_BENCH_PAGES", &ok);
    return ok && env_pages > 0 ? env_pages : 12;
}

void BM_ForeignPageKinds(benchmark::State &state) {
    const auto kind = static_cast<tp::ForeignPageKind>(state.range(0));
    const PageSet set{tp::foreign_page_kind_name(kind), kind == tp::ForeignPageKind::Vector,
                      kind == tp::ForeignPageKind::ScanLike || kind == tp::ForeignPageKind::Photographed, int(kind)};
    for (auto _ : state)
        score_pages(state, set, pages_of_kind(),
                    [&](int p) { return tp::generate_foreign_page(uint32_t(3800 + p), kind); });
}
BENCHMARK(BM_ForeignPageKinds)
    ->DenseRange(0, int(tp::ForeignPageKind::Photographed))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The same path on pages typeset by outside programs (typeset_pages.h): psgo, go.sty and sgf2dg
// (through TeX, and as PostScript in its sans-serif and Courier stone faces), one board a page made
// in the set-up from a random diagram, each as the PDF, 300 and 150 dpi page images, a scan and a
// photograph with the desk in view. A typesetter whose programs are missing (Debian texlive-games,
// texlive-pstricks for psgo, sgf2dg, ghostscript) is skipped, saying so. Figures as above, for each
// typesetter and route apart. EKLO_BENCH_PAGES sets the pages (default 12).
void BM_TypesetPages(benchmark::State &state) {
    const auto typesetter = static_cast<tp::Typesetter>(state.range(0));
    const auto route = static_cast<tp::TypesetRoute>(state.range(1));
    const int count = pages_of_kind();
    std::vector<tp::ForeignPage> pages;
    QString why;
    for (int p = 0; p < count; ++p) {
        auto page = tp::typeset_page(typesetter, uint32_t(5100 + p), route, &why);
        if (!page) {
            const std::string message =
                QStringLiteral("%1 pages skipped: %2").arg(tp::typesetter_name(typesetter), why).toStdString();
            std::fprintf(stderr, "%s\n", message.c_str());
            state.SkipWithError(message.c_str());
            return;
        }
        pages.push_back(std::move(*page));
    }
    const PageSet set{QStringLiteral("%1 %2").arg(tp::typesetter_name(typesetter), tp::typeset_route_name(route)),
                      route == tp::TypesetRoute::Pdf,
                      route == tp::TypesetRoute::Scan || route == tp::TypesetRoute::Photograph,
                      100 + 10 * int(typesetter) + int(route)};
    for (auto _ : state) score_pages(state, set, count, [&](int p) { return pages[size_t(p)]; });
}
BENCHMARK(BM_TypesetPages)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(tp::Typesetter::Sgf2dg), 1),
                   benchmark::CreateDenseRange(0, int(tp::TypesetRoute::Photograph), 1)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// After the others: scans and photographs draw their noise from OpenCV's global generator, so a
// row run before another would change that one's pages.
BENCHMARK(BM_TypesetPages)
    ->ArgsProduct({{int(tp::Typesetter::Sgf2dgPostScript)},
                   benchmark::CreateDenseRange(0, int(tp::TypesetRoute::Photograph), 1)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Detection alone on the page image the editor is given, at its own resolution (its effective
// scale the image's dpi over 72): 300 dpi page images, scans and photographs with the desk in
// view, of outside typesetters (Args: typesetter, route) and of whole pages of several boards
// (Args: 3, kind). Box precision and recall as above (IoU 0.85, the grid grown half a step), the
// mean and slowest detection seconds of a page. EKLO_BENCH_PAGES sets the pages (default 12).
void BM_DetectionOnTheImage(benchmark::State &state) {
    const int source = int(state.range(0));
    const int count = pages_of_kind();
    std::vector<tp::ForeignPage> pages;
    QString name;
    for (int p = 0; p < count; ++p) {
        if (source == 3) {
            const auto kind = static_cast<tp::ForeignPageKind>(state.range(1));
            name = tp::foreign_page_kind_name(kind);
            pages.push_back(tp::generate_foreign_page(uint32_t(3800 + p), kind));
            continue;
        }
        const auto typesetter = static_cast<tp::Typesetter>(source);
        const auto route = static_cast<tp::TypesetRoute>(state.range(1));
        name = QStringLiteral("%1 %2").arg(tp::typesetter_name(typesetter), tp::typeset_route_name(route));
        QString why;
        auto page = tp::typeset_page(typesetter, uint32_t(5100 + p), route, &why);
        if (!page) {
            const std::string message = QStringLiteral("%1 pages skipped: %2").arg(name, why).toStdString();
            std::fprintf(stderr, "%s\n", message.c_str());
            state.SkipWithError(message.c_str());
            return;
        }
        pages.push_back(std::move(*page));
    }
    const bool verbose = qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE");
    for (auto _ : state) {
        int truth_boxes = 0, found_boxes = 0, matched = 0;
        double seconds = 0, slowest = 0;
        eklo::book::testing::FakePage fake;
        DiagramDetection detection(fake);
        for (const tp::ForeignPage &page : pages) {
            const double scale = page.dpi / 72.0;
            fake.scale = scale;
            fake.image = to_qimage(page.image);
            ++fake.identity;
            QElapsedTimer clock;
            clock.start();
            const Boxes found = detection.detect_balanced(fake.image);
            const double took = double(clock.nsecsElapsed()) / 1e9;
            seconds += took;
            slowest = std::max(slowest, took);
            std::vector<QRectF> truth;
            for (const tp::ForeignBoard &b : page.boards) {
                const double hx = b.diagram.style.step_x / 2, hy = b.diagram.style.step_y / 2;
                truth.push_back(tp::foreign_page_box(page, b.grid_box.adjusted(-hx, -hy, hx, hy), scale));
            }
            const eklo::book::testing::PageScore s = eklo::book::testing::score_page(found, truth, 0.85);
            truth_boxes += s.truth;
            found_boxes += s.found;
            matched += s.matched;
            if (verbose && (s.matched != s.truth || s.found != s.truth)) {
                QStringList want, got;
                for (const QRectF &r : truth) want << box_text(r);
                for (const QRectF &r : found) got << box_text(r);
                std::fprintf(stderr, "%s: page %d boxes: truth %s; found %s\n", qPrintable(name),
                             int(&page - pages.data()) + 1, qPrintable(want.join(' ')), qPrintable(got.join(' ')));
            }
        }
        const auto share = [](double a, double b) { return b > 0 ? a / b : 1.0; };
        std::fprintf(stderr,
                     "%s on the image: pages %d, boards %d: box P/R %.3f/%.3f; detection %.3f s/page, slowest %.3f s\n",
                     qPrintable(name), count, truth_boxes, share(matched, found_boxes), share(matched, truth_boxes),
                     seconds / std::max(1, count), slowest);
        state.counters["box_precision"] = share(matched, found_boxes);
        state.counters["box_recall"] = share(matched, truth_boxes);
        state.counters["detect_s_per_page"] = seconds / std::max(1, count);
        state.counters["slowest_page_s"] = slowest;
    }
}
BENCHMARK(BM_DetectionOnTheImage)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(tp::Typesetter::Sgf2dg), 1),
                   {int(tp::TypesetRoute::Image300), int(tp::TypesetRoute::Scan), int(tp::TypesetRoute::Photograph)}})
    ->Args({3, int(tp::ForeignPageKind::Image300)})
    ->Args({3, int(tp::ForeignPageKind::ScanLike)})
    ->Args({3, int(tp::ForeignPageKind::Photographed)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
