// The editor's recognition path on pages of boards in other typesetters' styles: the page image
// (2 pixels per point, two boards a page, one above the other or in two columns), the boards' regions measured on it, the crops cut from
// them as the editor cuts its frames, the classic batch with the editor program as the worker, and
// the SGF read back. Scored without any shift: a diagram's board size and range are right when
// its SGF has the board's size and every stone of the diagram stands on its own point; stones
// per point (colour included) over every diagram, a refused or missed one counting as all wrong.
// EKLO_BENCH_PAGES sets the pages (default 24).
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/testing/foreign_diagrams.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
