#include "eklo_shared/vision/hough_lines.h"

#include "eklo_core/errors.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eklo::shared {

namespace {

// The progressive probabilistic transform as cv::HoughLinesP runs it (the same seeded sampling,
// float trigonometry and rounding, so the same segments), with an accumulator laid out for the
// cache: OpenCV keeps one row of distances per angle, so each point's vote touches one cache line
// per angle (1800 at a tenth of a degree, the skew measure's step). Here 32 neighbouring angles of
// one distance share a line, and a point's sinusoid stays at one distance over several angles.
class ProbabilisticHough {
public:
    ProbabilisticHough(const cv::Mat &edges, double rho, double theta)
        : width_(edges.cols), height_(edges.rows), rho_(rho), edges_(edges) {
        const float frho = static_cast<float>(rho), ftheta = static_cast<float>(theta);
        const float irho = 1 / frho;
        // The angles of a half turn; the last is left out where it would repeat the first.
        angles_ = static_cast<int>(std::floor(std::numbers::pi / ftheta)) + 1;
        if (angles_ > 1 && std::abs(std::numbers::pi - (angles_ - 1) * static_cast<double>(ftheta)) < ftheta / 2.0)
            --angles_;
        distances_ = cvRound(((width_ + height_) * 2 + 1) / frho);
        centre_ = (distances_ - 1) / 2;
        padded_ = (angles_ + TILE - 1) / TILE * TILE;
        cos_.assign(static_cast<size_t>(padded_), 0.f);
        sin_.assign(static_cast<size_t>(padded_), 0.f);
        base_.assign(static_cast<size_t>(padded_), 0);
        for (int n = 0; n < angles_; ++n) {
            cos_[static_cast<size_t>(n)] = static_cast<float>(std::cos(n * static_cast<double>(ftheta)) * irho);
            sin_[static_cast<size_t>(n)] = static_cast<float>(std::sin(n * static_cast<double>(ftheta)) * irho);
            base_[static_cast<size_t>(n)] = n / TILE * distances_ * TILE + n % TILE;
        }
        cells_.assign(static_cast<size_t>(padded_), 0);
    }

    // A cell's count stays within ± the pixels of its strip (a point leaves with its vote, but the
    // points of a line found leave even unvoted, and so count below zero): inside 16 bits for the
    // images we see; larger ones count in 32.
    bool fits_16_bits() const { return (rho_ + 2) * (width_ + height_) < 32000; }

    template <typename Count>
    std::vector<cv::Vec4i> run(int threshold, int line_length, int line_gap) {
        std::vector<Count> accum(static_cast<size_t>(padded_) * static_cast<size_t>(distances_), 0);
        Count *const acc = accum.data();
        cv::Mat mask(height_, width_, CV_8UC1);
        std::vector<cv::Point> points;
        for (int y = 0; y < height_; ++y) {
            const uchar *in = edges_.ptr<uchar>(y);
            uchar *m = mask.ptr<uchar>(y);
            for (int x = 0; x < width_; ++x) {
                m[x] = in[x] ? 1 : 0;
                if (in[x]) points.emplace_back(x, y);
            }
        }
        uchar *const mask0 = mask.ptr<uchar>();
        cv::RNG rng(static_cast<uint64>(-1));
        std::vector<cv::Vec4i> lines;
        constexpr int shift = 16;
        for (int count = static_cast<int>(points.size()); count > 0; --count) {
            const int idx = rng.uniform(0, count);
            const cv::Point point = points[static_cast<size_t>(idx)];
            points[static_cast<size_t>(idx)] = points[static_cast<size_t>(count - 1)];
            if (!mask0[point.y * width_ + point.x]) continue; // taken by a line already

            // Vote, and find the most probable line through the point.
            sinusoid(point.x, point.y);
            int max_val = threshold - 1, max_n = 0;
            for (int n = 0; n < angles_; ++n) {
                const int val = ++acc[cells_[static_cast<size_t>(n)]];
                if (max_val < val) max_val = val, max_n = n;
            }
            if (max_val < threshold) continue;

            // Walk from the point both ways along that line, in fixed point.
            const float a = -sin_[static_cast<size_t>(max_n)], b = cos_[static_cast<size_t>(max_n)];
            const bool xflag = std::abs(a) > std::abs(b);
            int64_t x0 = point.x, y0 = point.y, dx0, dy0;
            if (xflag) {
                dx0 = a > 0 ? 1 : -1;
                dy0 = cvRound(b * (1 << shift) / std::abs(a));
                y0 = (y0 << shift) + (1 << (shift - 1));
            } else {
                dy0 = b > 0 ? 1 : -1;
                dx0 = cvRound(a * (1 << shift) / std::abs(b));
                x0 = (x0 << shift) + (1 << (shift - 1));
            }
            const auto at = [&](int64_t x, int64_t y) {
                return xflag ? cv::Point(static_cast<int>(x), static_cast<int>(y >> shift))
                             : cv::Point(static_cast<int>(x >> shift), static_cast<int>(y));
            };
            cv::Point ends[2];
            for (int side = 0; side < 2; ++side) {
                const int64_t dx = side ? -dx0 : dx0, dy = side ? -dy0 : dy0;
                int gap = 0;
                for (int64_t x = x0, y = y0;; x += dx, y += dy) {
                    const cv::Point p = at(x, y);
                    if (p.x < 0 || p.x >= width_ || p.y < 0 || p.y >= height_) break;
                    if (mask0[p.y * width_ + p.x]) {
                        gap = 0;
                        ends[side] = p;
                    } else if (++gap > line_gap) {
                        break;
                    }
                }
            }
            const bool good = std::abs(ends[1].x - ends[0].x) >= line_length ||
                              std::abs(ends[1].y - ends[0].y) >= line_length;
            // The points walked over leave the mask; those of a line kept take their votes back.
            for (int side = 0; side < 2; ++side) {
                const int64_t dx = side ? -dx0 : dx0, dy = side ? -dy0 : dy0;
                for (int64_t x = x0, y = y0;; x += dx, y += dy) {
                    const cv::Point p = at(x, y);
                    uchar &m = mask0[p.y * width_ + p.x];
                    if (m) {
                        if (good) {
                            sinusoid(p.x, p.y);
                            for (int n = 0; n < angles_; ++n) --acc[cells_[static_cast<size_t>(n)]];
                        }
                        m = 0;
                    }
                    if (p == ends[side]) break;
                }
            }
            if (good) lines.emplace_back(ends[0].x, ends[0].y, ends[1].x, ends[1].y);
        }
        return lines;
    }

private:
    static constexpr int TILE = 32;

    // The cells of the point's sinusoid, one for each angle, into cells_.
    void sinusoid(int x, int y) {
#if defined(__SSE2__)
        // Four angles at a time, with the rounding of cvRound (to nearest, ties to even).
        const __m128 xv = _mm_set1_ps(static_cast<float>(x)), yv = _mm_set1_ps(static_cast<float>(y));
        const __m128i centre = _mm_set1_epi32(centre_);
        for (int n = 0; n < padded_; n += 4) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(xv, _mm_loadu_ps(&cos_[static_cast<size_t>(n)])),
                                        _mm_mul_ps(yv, _mm_loadu_ps(&sin_[static_cast<size_t>(n)])));
            const __m128i r = _mm_add_epi32(_mm_cvtps_epi32(v), centre);
            const __m128i cell = _mm_add_epi32(
                _mm_slli_epi32(r, 5), // r * TILE
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(&base_[static_cast<size_t>(n)])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&cells_[static_cast<size_t>(n)]), cell);
        }
        static_assert(TILE == 32);
#else
        for (int n = 0; n < angles_; ++n) {
            const size_t k = static_cast<size_t>(n);
            cells_[k] = (cvRound(x * cos_[k] + y * sin_[k]) + centre_) * TILE + base_[k];
        }
#endif
    }

    int width_, height_;
    double rho_;
    const cv::Mat &edges_;
    int angles_ = 0, distances_ = 0, centre_ = 0, padded_ = 0;
    std::vector<float> cos_, sin_;
    std::vector<int> base_, cells_;
};

} // namespace

std::vector<cv::Vec4i> hough_lines_p(const cv::Mat &edges, double rho, double theta, int threshold,
                                     double min_line_length, double max_line_gap) {
    if (edges.empty() || edges.type() != CV_8UC1)
        throw eklo::core::ValueError(QStringLiteral("Edge image must be a non-empty 8-bit single-channel image"));
    if (!(rho > 0) || !(theta > 0) || !std::isfinite(rho) || !std::isfinite(theta) || threshold < 1)
        throw eklo::core::ValueError(QStringLiteral("Invalid Hough line parameters"));
    ProbabilisticHough hough(edges, rho, theta);
    const int length = cvRound(min_line_length), gap = cvRound(max_line_gap);
    return hough.fits_16_bits() ? hough.run<int16_t>(threshold, length, gap)
                                : hough.run<int32_t>(threshold, length, gap);
}

} // namespace eklo::shared
