#pragma once
// A book drawn for the visual matching windows: diagrams of the test-page generator pasted on
// pages rendered at scale 3.0 at their rectangles, with the frames and placement records that
// point at them.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_recognition/testing/page_generator.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QMap>

#include <cmath>
#include <map>
#include <vector>

namespace eklo::book::dgr::testing {

struct DrawnFrame {
    std::pair<int, int> slot; // page, position
    uint32_t seed = 0;        // 0: a frame without a rectangle
};

struct DrawnBook {
    QList<editor::BookTarget> targets;
    QList<Placement> placements;
    QMap<int, cv::Mat> pages;
    std::map<uint32_t, recognition::test_pages::DrawnDiagram> diagrams;

    static cv::Mat blank() { return cv::Mat(2400, 1800, CV_8UC3, cv::Scalar(255, 255, 255)); }
    cv::Mat page(int number) const { return pages.value(number, blank()); }
    QList<Placement> placements_of(int page) const {
        QList<Placement> out;
        for (const Placement &p : placements)
            if (p.page == page) out << p;
        return out;
    }

    // Each frame's diagram shows columns 1..9 and the top 8 rows, saved as its view; frames of a
    // page stand one below the other.
    void draw(const std::vector<DrawnFrame> &frames) {
        namespace pages_ = recognition::test_pages;
        for (const DrawnFrame &f : frames) {
            editor::BookTarget target;
            target.page = f.slot.first;
            target.position = f.slot.second;
            Placement item;
            item.link_id = f.slot.first * 100 + f.slot.second;
            item.page = f.slot.first;
            item.position = f.slot.second;
            item.stored = BoardView(1, 9, 12, 19);
            if (f.seed) {
                const pages_::DrawnDiagram spec = pages_::random_diagram(f.seed, 19, 1, 1, 9, 8, 0.35, true, false);
                diagrams[f.seed] = spec;
                const cv::Mat crop = pages_::render_diagram(spec, 30).image;
                cv::Mat &page = pages[f.slot.first];
                if (page.empty()) page = blank();
                const int x0 = 20, y0 = 20 + 130 * (f.slot.second - 1);
                crop.copyTo(page(cv::Rect(x0 * 3, y0 * 3, crop.cols, crop.rows)));
                const int x1 = x0 + int(std::ceil(crop.cols / 3.0)), y1 = y0 + int(std::ceil(crop.rows / 3.0));
                item.box = {x0, y0, x1, y1};
                target.box = {double(x0), double(y0), double(x1), double(y1)};
            }
            targets << target;
            placements << item;
        }
    }
};

} // namespace eklo::book::dgr::testing
