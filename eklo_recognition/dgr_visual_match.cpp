#include "eklo_recognition/dgr_visual_match.h"

#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_recognition/image_utils.h"

#include <opencv2/imgproc.hpp>

#include <QJsonObject>

#include <cmath>
#include <numbers>

namespace eklo::recognition {

VisibleCells::VisibleCells(std::vector<std::vector<VisibleCell>> cells, BoardRanges ranges, QSize size)
    : cells_(std::move(cells)), ranges_(ranges), size_(size) {
    if (static_cast<int>(cells_.size()) != ranges_.rows() ||
        std::any_of(cells_.begin(), cells_.end(),
                    [&](const auto &r) { return static_cast<int>(r.size()) != ranges_.columns(); }))
        throw core::ValueError(QStringLiteral("Visible cells do not fill the ranges"));
}

VisibleCells VisibleCells::from_json(const QJsonArray &rows, BoardRanges ranges, QSize size) {
    std::vector<std::vector<VisibleCell>> cells;
    for (const QJsonValue &row : rows) {
        std::vector<VisibleCell> r;
        for (const QJsonValue &c : row.toArray()) {
            const QJsonArray a = c.toArray();
            r.push_back({a.at(0).toInt(), a.at(2).toInt(), a.at(3).toString()});
        }
        cells.push_back(std::move(r));
    }
    return VisibleCells(std::move(cells), ranges, size);
}

QJsonArray VisibleCells::to_json() const {
    QJsonArray rows;
    for (const auto &row : cells_) {
        QJsonArray r;
        for (const VisibleCell &c : row) r.append(QJsonArray{c.number, 0, c.stone, c.label});
        rows.append(r);
    }
    return rows;
}

int VisibleCells::stone_count() const {
    int n = 0;
    for (const auto &row : cells_)
        for (const VisibleCell &c : row) n += c.stone != 0;
    return n;
}

VisibleCells read_visible(const QString &path, const BoardRanges &ranges, QSize size) {
    const problems::dgr::DgrDiagram d = problems::dgr::read(path);
    if (d.width != size.width() || d.height != size.height())
        throw IncompatibleBoard(QStringLiteral("DGR board %1x%2 is not the %3x%4 board of the frame")
                                    .arg(d.width)
                                    .arg(d.height)
                                    .arg(size.width())
                                    .arg(size.height()));
    if (ranges.col_from < 1 || ranges.row_from < 1 || ranges.col_to > d.width || ranges.row_to > d.height ||
        ranges.col_from > ranges.col_to || ranges.row_from > ranges.row_to)
        throw IncompatibleBoard(QStringLiteral("Range %1-%2 x %3-%4 does not fit the %5x%6 DGR board")
                                    .arg(ranges.col_from)
                                    .arg(ranges.col_to)
                                    .arg(ranges.row_from)
                                    .arg(ranges.row_to)
                                    .arg(d.width)
                                    .arg(d.height));
    std::vector<std::vector<VisibleCell>> cells;
    for (int board_row = ranges.row_to; board_row >= ranges.row_from; --board_row) {
        const int gy = d.height - board_row;
        std::vector<VisibleCell> row;
        for (int col = ranges.col_from; col <= ranges.col_to; ++col) {
            const problems::dgr::DgrCell &c = d.cells[static_cast<qsizetype>(gy) * d.width + (col - 1)];
            VisibleCell v;
            v.stone = c.stone == problems::dgr::BLACK_STONE ? 1 : c.stone == problems::dgr::WHITE_STONE ? 2 : 0;
            v.number = v.stone ? c.number : 0;
            if (!c.character.isNull() && !c.character.isSpace()) {
                const QString mark = problems::dgr::dgr_mark_property(c.character);
                v.label = mark.isEmpty() ? QString(c.character) : mark;
            }
            row.push_back(v);
        }
        cells.push_back(std::move(row));
    }
    return VisibleCells(std::move(cells), ranges, size);
}

cv::Mat render_cells(const VisibleCells &cells) {
    const int s = NORMALIZED_STEP;
    cv::Mat img(std::max(1, cells.row_count()) * s, std::max(1, cells.columns()) * s, CV_8UC1, cv::Scalar(255));
    for (int c = 0; c < cells.columns(); ++c)
        cv::line(img, {s / 2 + c * s, s / 2}, {s / 2 + c * s, s / 2 + (cells.row_count() - 1) * s}, cv::Scalar(0), 1);
    for (int r = 0; r < cells.row_count(); ++r)
        cv::line(img, {s / 2, s / 2 + r * s}, {s / 2 + (cells.columns() - 1) * s, s / 2 + r * s}, cv::Scalar(0), 1);
    int r = 0;
    for (const auto &row : cells) {
        int c = 0;
        for (const VisibleCell &v : row) {
            const cv::Point centre(s / 2 + c * s, s / 2 + r * s);
            if (v.stone) {
                cv::circle(img, centre, s * 9 / 20, cv::Scalar(v.stone == 1 ? 0 : 255), cv::FILLED, cv::LINE_AA);
                cv::circle(img, centre, s * 9 / 20, cv::Scalar(0), 1, cv::LINE_AA);
            }
            const QString text = v.number ? QString::number(v.number) : v.label;
            if (!text.isEmpty()) {
                const std::string t = text.toStdString();
                const double scale = t.size() > 2 ? 0.35 : 0.5;
                int base = 0;
                const cv::Size ts = cv::getTextSize(t, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &base);
                cv::putText(img, t, centre + cv::Point(-ts.width / 2, ts.height / 2), cv::FONT_HERSHEY_SIMPLEX, scale,
                            cv::Scalar(v.stone == 1 ? 255 : 0), 1, cv::LINE_AA);
            }
            ++c;
        }
        ++r;
    }
    return img;
}

cv::Mat normalize_crop(const cv::Mat &image, const cv::Vec4d &corners, int columns, int rows, int step) {
    const cv::Mat grey = to_grey(image);
    if (grey.empty()) throw core::ValueError(QStringLiteral("Cannot normalize an empty image"));
    if (columns < 2 || rows < 2 || step < 4)
        throw core::ValueError(QStringLiteral("A grid needs at least two lines each way"));
    const double left = corners[0], top = corners[1], right = corners[2], bottom = corners[3];
    if (!(right > left) || !(bottom > top)) throw core::ValueError(QStringLiteral("Grid corners are not in order"));
    const double sx = double(step) * (columns - 1) / (right - left);
    const double sy = double(step) * (rows - 1) / (bottom - top);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << sx, 0, step / 2.0 - left * sx, 0, sy, step / 2.0 - top * sy);
    cv::Mat out;
    const bool identity = std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9 && std::abs(m.at<double>(0, 2)) < 1e-9 &&
                          std::abs(m.at<double>(1, 2)) < 1e-9 && grey.cols == columns * step &&
                          grey.rows == rows * step;
    if (identity) return grey.clone();
    cv::warpAffine(grey, out, m, cv::Size(columns * step, rows * step), cv::INTER_AREA, cv::BORDER_CONSTANT,
                   cv::Scalar(255));
    return out;
}

namespace {
double share_dark(const cv::Mat &ink, cv::Point c, double r0, double r1) {
    int total = 0, hit = 0;
    for (int a = 0; a < 36; ++a) {
        const double th = 2 * std::numbers::pi * (a + 0.5) / 36;
        for (double r = r0; r <= r1; r += 1) {
            const int x = c.x + static_cast<int>(std::lround(r * std::cos(th)));
            const int y = c.y + static_cast<int>(std::lround(r * std::sin(th)));
            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows) continue;
            ++total;
            hit += ink.at<uchar>(y, x) != 0;
        }
    }
    return total ? double(hit) / total : 0;
}

double ring_closed(const cv::Mat &ink, cv::Point c, double r0, double r1) {
    int closed = 0;
    for (int a = 0; a < 48; ++a) {
        const double th = 2 * std::numbers::pi * (a + 0.5) / 48;
        bool any = false;
        for (double r = r0; r <= r1 && !any; r += 0.5) {
            const int x = c.x + static_cast<int>(std::lround(r * std::cos(th)));
            const int y = c.y + static_cast<int>(std::lround(r * std::sin(th)));
            any = x >= 0 && y >= 0 && x < ink.cols && y < ink.rows && ink.at<uchar>(y, x);
        }
        closed += any;
    }
    return closed / 48.0;
}
} // namespace

std::shared_ptr<const ReferenceData> prepare_reference(const cv::Mat &normalized, double diameter) {
    auto ref = std::make_shared<ReferenceData>();
    const cv::Mat grey = to_grey(normalized);
    if (grey.empty()) return ref;
    const int s = NORMALIZED_STEP;
    ref->columns = grey.cols / s;
    ref->rows = grey.rows / s;
    const cv::Mat ink = ink_mask(grey);
    const double d = std::clamp(diameter > 0 ? diameter : 0.9, 0.5, 1.0);
    const double radius = d * s / 2;
    for (int r = 0; r < ref->rows; ++r) {
        std::vector<CellReading> row;
        for (int c = 0; c < ref->columns; ++c) {
            const cv::Point centre(s / 2 + c * s, s / 2 + r * s);
            CellReading cell;
            const double body = share_dark(ink, centre, 0.55 * radius, 0.85 * radius);
            const double inner = share_dark(ink, centre, 0, 0.6 * radius);
            if (body > 0.6) {
                cell.stone = 1;
                cell.content = inner < 0.8;
                cell.confidence = std::min(1.0, (body - 0.6) / 0.3 + 0.5);
            } else {
                const double ring = ring_closed(ink, centre, 0.8 * radius, 1.1 * radius);
                if (ring > 0.65) {
                    cell.stone = 2;
                    cell.content = inner > 0.08;
                    cell.confidence = std::min(1.0, (ring - 0.6) / 0.3 + 0.5);
                } else {
                    // Empty: lines cross the centre; ink off their bands is a mark or letter.
                    int off = 0, seen_px = 0;
                    const int half = static_cast<int>(0.55 * radius);
                    for (int dy = -half; dy <= half; ++dy)
                        for (int dx = -half; dx <= half; ++dx) {
                            if (std::abs(dx) <= 3 || std::abs(dy) <= 3) continue;
                            const int x = centre.x + dx, y = centre.y + dy;
                            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows) continue;
                            ++seen_px;
                            off += ink.at<uchar>(y, x) != 0;
                        }
                    cell.content = seen_px && off > 0.06 * seen_px;
                    cell.confidence = 1 - std::max(body, ring) * 0.5;
                }
            }
            row.push_back(cell);
        }
        ref->cells.push_back(std::move(row));
    }
    return ref;
}

QJsonObject CompareResult::to_json() const {
    QJsonArray diffs;
    for (const auto &[c, r] : differences) diffs.append(QJsonArray{c, r});
    return {{QStringLiteral("score"), score},
            {QStringLiteral("structure"), structure},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("differences"), diffs}};
}

namespace {
// A different stone means a different diagram: each costs twelve points, whatever the board.
double stone_share(int mismatches) { return std::max(0.0, 1 - 0.12 * mismatches); }
} // namespace

CompareResult compare(const cv::Mat &normalized, const VisibleCells &cells, double diameter,
                      std::shared_ptr<const ReferenceData> reference_data) {
    const auto ref = reference_data ? reference_data : prepare_reference(normalized, diameter);
    if (ref->columns != cells.columns() || ref->rows != cells.row_count())
        throw IncompatibleBoard(QStringLiteral("Frame shows %1x%2 lines, the diagram %3x%4")
                                    .arg(ref->columns)
                                    .arg(ref->rows)
                                    .arg(cells.columns())
                                    .arg(cells.row_count()));
    CompareResult out;
    int agree = 0, total = 0, stone_mismatch = 0, detail_total = 0, detail_agree = 0;
    int r = 0;
    for (const auto &row : cells) {
        int c = 0;
        for (const VisibleCell &v : row) {
            const CellReading &seen = ref->cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            ++total;
            if (seen.stone == v.stone) ++agree;
            else {
                ++stone_mismatch;
                out.differences.emplace_back(c, r);
            }
            const bool expects = v.number > 0 || !v.label.isEmpty();
            if (expects || seen.content) {
                ++detail_total;
                detail_agree += expects == seen.content;
            }
            ++c;
        }
        ++r;
    }
    out.structure = total ? double(agree) / total : 0;
    out.detail = detail_total ? double(detail_agree) / detail_total : 1;
    const double stones = stone_share(stone_mismatch);
    out.score = std::clamp(100 * stones * (0.92 + 0.08 * out.detail), 0.0, 100.0);
    cv::Mat img = render_cells(cells);
    cv::cvtColor(img, out.image, cv::COLOR_GRAY2BGR);
    for (const auto &[c, rr] : out.differences)
        cv::rectangle(
            out.image,
            cv::Rect(c * NORMALIZED_STEP + 2, rr * NORMALIZED_STEP + 2, NORMALIZED_STEP - 4, NORMALIZED_STEP - 4),
            cv::Scalar(0, 0, 255), 2);
    return out;
}

double score_ceiling(const ReferenceData &reference, const VisibleCells &cells) {
    if (reference.columns != cells.columns() || reference.rows != cells.row_count()) return 0;
    int mismatches = 0;
    size_t r = 0;
    for (const auto &row : cells) {
        size_t c = 0;
        for (const VisibleCell &v : row) mismatches += reference.cells[r][c++].stone != v.stone;
        ++r;
    }
    return 100 * stone_share(mismatches);
}

QString conclusion(const std::vector<NamedResult> &results) {
    const NamedResult *best = nullptr;
    int errors = 0;
    for (const NamedResult &r : results) {
        if (!r.error.isEmpty()) {
            ++errors;
            continue;
        }
        if (!best || r.result.score > best->result.score) best = &r;
    }
    if (!best)
        return errors ? QStringLiteral("No comparison succeeded (%1 errors)").arg(errors)
                      : QStringLiteral("No candidates to compare");
    const QString score = QString::number(best->result.score, 'f', 1);
    if (best->result.score >= 90) return QStringLiteral("Match: %1 (%2)").arg(best->name, score);
    if (best->result.score >= 85) return QStringLiteral("Probable match, check: %1 (%2)").arg(best->name, score);
    return QStringLiteral("No match; best %1 (%2)").arg(best->name, score);
}

} // namespace eklo::recognition
