// Diagram detection on generated pages: box precision and recall at IoU >= 0.85 and the share of
// pages in reading order for each kind of page (printed first, and kept in the JSON as counters),
// then the speed of the page detector at the scan scale and on a 300 dpi page image (straight and
// turned 3 degrees), and the vector board cache's second call.
//   eklo_book_editor_detection_bench [--pages N] [benchmark options]
#include "eklo_book/editor/detection/testing/detection_fixtures.h"
#include "eklo_book/editor/detection/testing/generated_pages.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/testing/foreign_pages.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>

using namespace eklo::book;
using namespace eklo::book::testing;

namespace {

int pages_per_kind = 30;

bool verbose() {
    static const bool on = qEnvironmentVariableIsSet("EKLO_BENCH_VERBOSE");
    return on;
}

// A page that missed: its boxes and the truth on stderr, and the page with both drawn over it
// (truth green, found red) in the temporary folder.
void dump_page(GeneratedKind kind, int index, const GeneratedDetectionPage &page, const Boxes &boxes,
               const PageScore &s) {
    const QString name = generated_kind_name(kind).replace(u' ', u'_');
    std::fprintf(stderr, "%s page %d: found %d truth %d matched %d in order %d\n", qPrintable(name), index, s.found,
                 s.truth, s.matched, s.in_order ? 1 : 0);
    for (const QRectF &t : page.truth)
        std::fprintf(stderr, "  truth %.0f %.0f %.0f %.0f\n", t.x(), t.y(), t.width(), t.height());
    for (const QRectF &b : boxes)
        std::fprintf(stderr, "  found %.0f %.0f %.0f %.0f\n", b.x(), b.y(), b.width(), b.height());
    QImage image = page.image.convertToFormat(QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 3));
    for (const QRectF &t : page.truth) painter.drawRect(t);
    painter.setPen(QPen(Qt::red, 2));
    for (const QRectF &b : boxes) painter.drawRect(b);
    painter.end();
    image.save(QDir::temp().filePath(QStringLiteral("detection_%1_%2.png").arg(name).arg(index)));
}

struct KindFigures {
    double precision = 0, recall = 0, in_order = 0, exact = 0;
};

KindFigures measure(GeneratedKind kind) {
    int found = 0, truth = 0, matched = 0, ordered = 0, exact = 0;
    for (int i = 0; i < pages_per_kind; ++i) {
        const GeneratedDetectionPage page = generate_detection_page(kind, 1000u + static_cast<uint32_t>(i));
        const Boxes boxes = detect_generated_page(page);
        const PageScore s = score_page(boxes, page.truth);
        if (verbose() && (s.matched != s.truth || s.found != s.truth || !s.in_order))
            dump_page(kind, i, page, boxes, s);
        found += s.found;
        truth += s.truth;
        matched += s.matched;
        ordered += s.in_order ? 1 : 0;
        exact += s.found == s.truth ? 1 : 0;
    }
    KindFigures f;
    f.precision = found ? double(matched) / found : 1.0;
    f.recall = truth ? double(matched) / truth : 1.0;
    f.in_order = double(ordered) / pages_per_kind;
    f.exact = double(exact) / pages_per_kind;
    return f;
}

void BM_DetectionAccuracy(benchmark::State &state) {
    const auto kind = static_cast<GeneratedKind>(state.range(0));
    KindFigures f;
    for (auto _ : state) f = measure(kind);
    state.counters["precision"] = f.precision;
    state.counters["recall"] = f.recall;
    state.counters["reading_order"] = f.in_order;
    state.counters["requested_count"] = f.exact;
    state.SetLabel(generated_kind_name(kind).toStdString());
    std::printf("%-18s pages %3d  precision %.3f  recall %.3f  reading order %.3f  requested count %.3f\n",
                generated_kind_name(kind).toUtf8().constData(), pages_per_kind, f.precision, f.recall, f.in_order,
                f.exact);
}

// One page detection on a scan-like page at scale 2 (144 dpi).
void BM_DetectScanPage(benchmark::State &state) {
    const GeneratedDetectionPage page = generate_detection_page(GeneratedKind::Scan, 7);
    for (auto _ : state) benchmark::DoNotOptimize(detect_generated_page(page));
    state.counters["pages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One page detection on the page image the editor is given: a 300 dpi image of a page of boards,
// straight (0) or laid 3 degrees askew on grey paper (1), the detector at that image's own scale.
void BM_DetectPageImage300(benchmark::State &state) {
    namespace tp = eklo::recognition::test_pages;
    const tp::ForeignPage page = tp::generate_foreign_page(3801, tp::ForeignPageKind::Image300);
    cv::Mat image = page.image;
    if (state.range(0) == 1) {
        image.convertTo(image, -1, 0.88, 0);
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), 3.0, 1.0);
        cv::warpAffine(image, image, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255 * 0.88));
    }
    cv::Mat rgb;
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    FakePage context;
    context.scale = page.dpi / 72;
    context.image = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
    DiagramDetection engine(context);
    for (auto _ : state) benchmark::DoNotOptimize(engine.detect_balanced(context.image));
}

// The vector boards of a page asked for again: served from the cache.
void BM_VectorCacheSecondCall(benchmark::State &state) {
    const GeneratedDetectionPage page = generate_detection_page(GeneratedKind::Vector, 11);
    FakePage context;
    context.document = eklo::recognition::PdfDocument::open_bytes(page.pdf);
    DiagramDetection engine(context);
    benchmark::DoNotOptimize(engine.vector_board_boxes(1));
    for (auto _ : state) benchmark::DoNotOptimize(engine.vector_board_boxes(1));
}

void BM_VectorFirstCall(benchmark::State &state) {
    const GeneratedDetectionPage page = generate_detection_page(GeneratedKind::Vector, 11);
    FakePage context;
    context.document = eklo::recognition::PdfDocument::open_bytes(page.pdf);
    for (auto _ : state) {
        DiagramDetection engine(context);
        benchmark::DoNotOptimize(engine.vector_board_boxes(1));
    }
}

} // namespace

BENCHMARK(BM_DetectionAccuracy)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DetectScanPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPageImage300)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorFirstCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCacheSecondCall)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    if (qEnvironmentVariableIsSet("EKLO_BENCH_DEBUG")) eklo::core::configure_logging({eklo::core::LogLevel::Debug});
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
            pages_per_kind = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
