#include "eklo_recognition/image_utils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace eklo::recognition {

cv::Mat to_grey(const cv::Mat &image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    cv::Mat grey;
    switch (image.channels()) {
    case 1: grey = image.clone(); break;
    case 3: cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY); break;
    case 4: cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY); break;
    default: return {};
    }
    return grey;
}

InkLevels ink_levels(const cv::Mat &grey) {
    InkLevels l;
    if (grey.empty()) return l;
    int hist[256] = {0};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar *row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x) ++hist[row[x]];
    }
    const double total = double(grey.total());
    auto percentile = [&](double q) {
        double acc = 0;
        for (int v = 0; v < 256; ++v) {
            acc += hist[v];
            if (acc >= q * total) return v;
        }
        return 255;
    };
    l.paper = percentile(0.85);
    // Pages and crops can hold very little ink: its level is that of the darkest few pixels (a
    // few hundred at most: the thin lines of a small, sparse board are all the ink of a page).
    l.dark = percentile(std::min(0.003, 400.0 / total));
    l.contrast = l.paper - l.dark >= 40;
    // Thin antialiased strokes stay well above the ink's own level: take anything clearly darker
    // than the paper.
    l.ink = l.paper - 0.35 * (l.paper - l.dark);
    l.mid = (l.paper + l.dark) / 2.0;
    return l;
}

int grey_percentile(const cv::Mat &grey, double share) {
    std::array<long, 256> histogram{};
    for (int y = 0; y < grey.rows; ++y)
        for (const uchar *row = grey.ptr<uchar>(y), *end = row + grey.cols; row != end; ++row) ++histogram[*row];
    const double wanted = share * double(grey.total());
    long seen = 0;
    for (int v = 0; v < 256; ++v)
        if ((seen += histogram[static_cast<size_t>(v)]) > wanted) return v;
    return 255;
}

cv::Mat evened_light(const cv::Mat &grey, double cell) {
    if (!(cell > 0) || grey.rows < 8 || grey.cols < 8) return grey;
    // The light changes slowly: measured on a copy of about eight pixels a cell.
    const double f = std::min(1.0, 8.0 / cell);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
    const int k = 2 * static_cast<int>(std::ceil(0.9 * cell * f)) + 1;
    cv::Mat light;
    cv::morphologyEx(small, light, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)),
                     cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::GaussianBlur(light, light, cv::Size(0, 0), std::max(1.0, cell * f));
    const int low = grey_percentile(light, 0.02), high = grey_percentile(light, 0.98);
    if (low >= 235 && high - low <= 12) return grey;
    cv::resize(light, light, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat evened;
    cv::divide(grey, cv::max(light, 1), evened, 255.0, CV_8U);
    // The ink's own darkest level (its first percent) becomes black; an image almost without ink
    // keeps its levels.
    const int dark = grey_percentile(evened, 0.01);
    if (dark > 0 && dark < 160) evened.convertTo(evened, CV_8U, 255.0 / (255 - dark), -255.0 * dark / (255 - dark));
    return evened;
}

cv::Mat ink_mask(const cv::Mat &grey, double *threshold_out) {
    cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8U);
    if (grey.empty()) return mask;
    const InkLevels l = ink_levels(grey);
    if (threshold_out) *threshold_out = l.contrast ? l.ink : 0;
    // No contrast: a blank or solid image has no ink worth finding.
    if (!l.contrast) return mask;
    cv::Mat smooth;
    cv::GaussianBlur(grey, smooth, cv::Size(3, 3), 0.6);
    cv::threshold(smooth, mask, l.ink, 255, cv::THRESH_BINARY_INV);
    return mask;
}

cv::Mat stroke_mask(const cv::Mat &grey) {
    cv::Mat ink = ink_mask(grey);
    if (grey.empty() || cv::countNonZero(ink) == 0) return ink;
    cv::Mat local;
    const int block = std::max(15, (std::min(grey.cols, grey.rows) / 20) | 1);
    cv::adaptiveThreshold(grey, local, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
    return ink | local;
}

int typical_run_length(const cv::Mat &mask, bool vertical_runs, int max_run) {
    std::vector<int> hist(static_cast<size_t>(max_run) + 2, 0);
    const int outer = vertical_runs ? mask.cols : mask.rows;
    const int inner = vertical_runs ? mask.rows : mask.cols;
    for (int o = 0; o < outer; ++o) {
        int run = 0;
        for (int i = 0; i <= inner; ++i) {
            const bool ink = i < inner && (vertical_runs ? mask.at<uchar>(i, o) : mask.at<uchar>(o, i)) != 0;
            if (ink) {
                ++run;
            } else if (run > 0) {
                if (run <= max_run) ++hist[static_cast<size_t>(run)];
                run = 0;
            }
        }
    }
    int best = 1;
    for (int r = 1; r <= max_run; ++r)
        if (hist[static_cast<size_t>(r)] > hist[static_cast<size_t>(best)]) best = r;
    return best;
}

std::vector<double> profile_bands(const std::vector<double> &counts, double threshold) {
    std::vector<double> out;
    double weight = 0, moment = 0;
    for (size_t i = 0; i <= counts.size(); ++i) {
        const bool in = i < counts.size() && counts[i] >= threshold;
        if (in) {
            weight += counts[i];
            moment += counts[i] * static_cast<double>(i);
        } else if (weight > 0) {
            out.push_back(moment / weight);
            weight = moment = 0;
        }
    }
    return out;
}

} // namespace eklo::recognition
