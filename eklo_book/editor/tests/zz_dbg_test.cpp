/*
 * Runs the diagram detection on generated pages and shows the outcome for reading by eye: nothing
 * here asserts, so a poor detection still passes. The environment variables K and S choose the
 * page kind and seed, and either one counts as 0 when unset. One test draws and prints a single
 * page, one scores ten seeds in a row, and one lists what the separate candidate detectors
 * propose, with the score of each proposal.
 */
#include "eklo_book/editor/diagram_detection.h"
#include "eklo_book/editor/tests/detection_fixtures.h"
#include "eklo_book/editor/tests/generated_pages.h"
#include <QPainter>
#include "eklo_book/editor/box_geometry.h"
#include <gtest/gtest.h>
using namespace eklo::book;
using namespace eklo::book::testing;
TEST(Dbg, One) {
    const int kind = qEnvironmentVariableIntValue("K");
    const int seed = qEnvironmentVariableIntValue("S");
    // The same offset is used in the other tests, so S=3 here is the page of the "seed 3" row in
    // Scores.
    GeneratedDetectionPage p = generate_detection_page(GeneratedKind(kind), 1000 + seed);
    Boxes b = detect_generated_page(p);
    QImage img = p.image.convertToFormat(QImage::Format_RGB32);
    QPainter pa(&img);
    pa.setPen(QPen(Qt::green, 2)); for (auto &t : p.truth) pa.drawRect(t);
    // Drawn after the truth, so red covers green where two boxes coincide.
    pa.setPen(QPen(Qt::red, 2)); for (auto &x : b) { pa.drawRect(x); printf("found %g %g %g %g\n", x.x(), x.y(), x.width(), x.height()); }
    for (auto &t : p.truth) printf("truth %g %g %g %g\n", t.x(), t.y(), t.width(), t.height());
    // The painter has to finish before the image is written.
    pa.end(); img.save("/tmp/dbg.png");
    PageScore sc = score_page(b, p.truth); printf("matched %d\n", sc.matched);
    for (auto &t : p.truth) { double best=0; for (auto &x : b) best = std::max(best, _calculate_overlap(x, t)); printf("iou %g\n", best); }
}
TEST(Dbg, Scores) {
    const int kind = qEnvironmentVariableIntValue("K");
    for (int s = 0; s < 10; ++s) {
        GeneratedDetectionPage p = generate_detection_page(GeneratedKind(kind), 1000 + s);
        Boxes b = detect_generated_page(p);
        PageScore sc = score_page(b, p.truth);
        printf("seed %d found %d truth %d matched %d order %d\n", s, sc.found, sc.truth, sc.matched, sc.in_order);
    }
}
#include "eklo_book/editor/candidate_detectors.h"
#include "eklo_book/editor/candidate_selection.h"
#include <opencv2/imgproc.hpp>
TEST(Dbg, Cands) {
    const int kind = qEnvironmentVariableIntValue("K");
    const int seed = qEnvironmentVariableIntValue("S");
    GeneratedDetectionPage p = generate_detection_page(GeneratedKind(kind), 1000 + seed);
    QImage rgb = p.image.convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the pixels of rgb, which must outlive it. The stride is passed because
    // QImage pads rows to 4 bytes: 101 pixels take 303 bytes but occupy 304.
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, rgb.bits(), rgb.bytesPerLine());
    cv::Mat gray; cv::cvtColor(view, gray, cv::COLOR_RGB2GRAY);
    double s = p.scale;
    using D = Candidates (*)(const cv::Mat &, double, double, double, double, double);
    D ds[] = {_detect_with_grid_lines, _detect_with_long_grid_line_runs, _detect_with_vertical_grid_line_clusters, _detect_with_lattice_clusters, _detect_with_adaptive_threshold, _detect_with_multiple_thresholds, _detect_with_edges, _detect_with_vertical_splits, _detect_with_horizontal_splits};
    for (D d : ds) for (auto &c : d(gray, s, 40, 40, 500, 500)) {
        double sc = _calculate_go_diagram_score(c.x, c.y, c.w, c.h, c.source, gray.cols, gray.rows, 40, 40, gray, s);
        printf("%-22s %6.0f %6.0f %6.0f %6.0f  score %.2f\n", c.source.toUtf8().constData(), c.x, c.y, c.w, c.h, sc);
    }
}
