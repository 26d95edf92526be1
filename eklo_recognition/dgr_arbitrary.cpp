#include "eklo_recognition/dgr_arbitrary.h"

#include <algorithm>
#include <climits>

namespace eklo::recognition {

BoardRanges ranges_of(const shared::BoardView &view) {
    if (!view.col_from() || !view.col_to() || !view.row_from() || !view.row_to())
        throw core::ValueError(QStringLiteral("An arbitrary view needs all four ends"));
    return {*view.col_from(), *view.col_to(), *view.row_from(), *view.row_to()};
}

bool eligible(const QString &path, const shared::BoardView &view, QSize size) {
    const BoardRanges window = ranges_of(view);
    VisibleCells all;
    try {
        all = read_visible(path, {1, size.width(), 1, size.height()}, size);
    } catch (const IncompatibleBoard &) {
        return false;
    }
    int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1, r = 0;
    for (const auto &row : all) {
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c].stone) {
                x0 = std::min(x0, static_cast<int>(c)), x1 = std::max(x1, static_cast<int>(c));
                y0 = std::min(y0, r), y1 = std::max(y1, r);
            }
        ++r;
    }
    if (x1 < 0) return true;
    return x1 - x0 + 1 <= window.columns() && y1 - y0 + 1 <= window.rows();
}

std::map<QString, QString> filter_candidates(const std::map<QString, QString> &candidates,
                                             const shared::BoardView &view, QSize size) {
    std::map<QString, QString> out;
    for (const auto &[name, path] : candidates) {
        try {
            if (eligible(path, view, size)) out[name] = path;
        } catch (const core::Error &) {
        }
    }
    return out;
}

std::vector<std::pair<QPoint, BoardRanges>> shifted_ranges(const shared::BoardView &view, QSize size) {
    const BoardRanges own = ranges_of(view);
    std::vector<std::pair<QPoint, BoardRanges>> out;
    for (int cf = 1; cf + own.columns() - 1 <= size.width(); ++cf)
        for (int rf = 1; rf + own.rows() - 1 <= size.height(); ++rf)
            out.push_back(
                {QPoint(cf - own.col_from, rf - own.row_from), {cf, cf + own.columns() - 1, rf, rf + own.rows() - 1}});
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.first.manhattanLength() < b.first.manhattanLength();
    });
    return out;
}

ShiftedResult compare_shifted(const cv::Mat &normalized, const QString &path, const shared::BoardView &view, QSize size,
                              double diameter, const CellsProvider &provider, const std::function<bool()> &cancelled) {
    const int stones = read_visible(path, {1, size.width(), 1, size.height()}, size).stone_count();
    const auto reference = prepare_reference(normalized, diameter);
    std::optional<ShiftedResult> best;
    for (const auto &[shift, ranges] : shifted_ranges(view, size)) {
        if (cancelled && cancelled()) {
            if (best) break;
            throw core::CancelledError(QStringLiteral("cancelled"));
        }
        std::optional<VisibleCells> cells = provider ? provider(ranges) : std::nullopt;
        if (!cells) cells = read_visible(path, ranges, size);
        if (cells->stone_count() != stones) continue;
        ShiftedResult r{compare(normalized, *cells, diameter, reference), shift, ranges};
        if (!best || r.result.score > best->result.score) best = std::move(r);
        if (best->result.score >= 99.9) break;
    }
    if (!best) throw IncompatibleBoard(QStringLiteral("No window of the view holds every stone of the diagram"));
    return *best;
}

} // namespace eklo::recognition
