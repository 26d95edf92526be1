/*
 * Formats, parses and orders the values behind the geometry table and its fields, and does the
 * small arithmetic of crops and grid spacing. Unknown range ends show as "?" and sort after known
 * cells. Field readers throw ValueError for input they refuse, while the cell formatters turn an
 * unreadable SGF into a fallback text. Measured spacings go through grid_spacing, are merged by
 * learn_grid_step and are shown by grid_scale_text. The functions keep no state between calls
 * apart from constant patterns.
 */
#include "eklo_book/editor/recognition/board_geometry_rows.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

using core::ValueError;
using shared::BoardView;

QString end_text(const BoardView::End &end) { return end ? QString::number(*end) : QStringLiteral("?"); }

// Both ends are included, so 4 to 10 is 7 lines. A reversed range gives zero or less, which
// count_text shows as "?".
std::optional<int> span(const BoardView::End &first, const BoardView::End &last) {
    if (!first || !last) return std::nullopt;
    return *last - *first + 1;
}

QString count_text(std::optional<int> count) {
    return count && *count > 0 ? QString::number(*count) : QStringLiteral("?");
}

// Sets no length limit, so a caller that converts the text must check its length itself.
bool plain_digits(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text.trimmed()).hasMatch();
}

// Compares the numbers one by one, then the lower-case text, then the page. {9, 10} comes before
// {10, 8}, where plain text order would put "10" before "9".
struct SortKey {
    std::vector<long long> numbers;
    QString text;
    long long page = 0;
    bool operator<(const SortKey &o) const {
        if (numbers != o.numbers) return numbers < o.numbers;
        if (text != o.text) return text < o.text;
        return page < o.page;
    }
};

} // namespace

QString format_board_range(const BoardView &view) {
    QString text = end_text(view.col_from()) + u'–' + end_text(view.col_to()) + QStringLiteral(" × ") +
                   end_text(view.row_from()) + u'–' + end_text(view.row_to());
    if (view.is_arbitrary()) text += QStringLiteral(" Arbitrary");
    return text;
}

QString board_size_cell(const std::optional<QString> &sgf) {
    if (!sgf) return QStringLiteral("19");
    try {
        const auto [width, height] = shared::sgf_dimensions(*sgf);
        return width == height ? QString::number(width) : QStringLiteral("%1:%2").arg(width).arg(height);
    } catch (const core::Error &) {
        return QStringLiteral("?");
    }
}

QString visible_grid_cell(const BoardView &stored, std::optional<int> measured_width,
                          std::optional<int> measured_height) {
    const auto columns = span(stored.col_from(), stored.col_to());
    const auto rows = span(stored.row_from(), stored.row_to());
    // Each axis falls back to the measurement separately: stored columns 1–10 with an unknown row
    // end and a measured height of 8 give "10×8".
    return count_text(columns ? columns : measured_width) + u'×' + count_text(rows ? rows : measured_height);
}

QString derived_anchor(const BoardView &v, const std::optional<QString> &sgf) {
    if (!sgf) return QStringLiteral("Internal");
    int w = 0, h = 0;
    try {
        std::tie(w, h) = shared::sgf_dimensions(*sgf);
    } catch (const core::Error &) {
        return QStringLiteral("Internal");
    }
    // An unknown end compares unequal to any number, so it never counts as touching an edge. A
    // range touching both edges reads as left here, and as top below; the full-axis tests further
    // down correct the cases that are sides or the full board.
    const QString horizontal = v.col_from() == 1 ? QStringLiteral("left")
                               : v.col_to() == w ? QStringLiteral("right")
                                                 : QString();
    // Rows count upwards from the bottom, so the last row is the top edge.
    const QString vertical = v.row_to() == h     ? QStringLiteral("top")
                             : v.row_from() == 1 ? QStringLiteral("bottom")
                                                 : QString();
    QString anchor = vertical.isEmpty() || horizontal.isEmpty() ? vertical + horizontal : vertical + u' ' + horizontal;
    if (!anchor.isEmpty()) anchor[0] = anchor[0].toUpper();
    const bool all_columns = v.col_from() == 1 && v.col_to() == w;
    const bool all_rows = v.row_from() == 1 && v.row_to() == h;
    // Columns 1–19 and rows 12–19 on a 19×19 board first give "Top left", because column 1 is
    // included; this turns it into "Top Side".
    if (all_columns && !vertical.isEmpty()) {
        anchor = vertical == u"top" ? QStringLiteral("Top Side") : QStringLiteral("Bottom Side");
    } else if (all_rows && !horizontal.isEmpty()) {
        anchor = horizontal == u"left" ? QStringLiteral("Left Side") : QStringLiteral("Right Side");
    }
    // Must come after the side tests, since a full board passes them too and would otherwise stay
    // "Top Side".
    if (all_columns && all_rows) anchor = QStringLiteral("Full board");
    // An arbitrary view that touches an edge keeps the name of that edge.
    if (v.is_arbitrary() && anchor.isEmpty()) anchor = QStringLiteral("Arbitrary");
    return anchor.isEmpty() ? QStringLiteral("Internal") : anchor;
}

// Returns indices into `rows` and leaves the rows themselves alone. Empty cells and those starting
// with "?" go last in both directions, in their input order.
std::vector<int> sorted_rows(const std::vector<SortableRow> &rows, bool numeric, bool descending) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    std::vector<int> known, unknown;
    std::vector<SortKey> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString &cell = rows[i].cell;
        if (cell.isEmpty() || cell.startsWith(u'?')) {
            unknown.push_back(int(i));
            continue;
        }
        known.push_back(int(i));
        SortKey &key = keys[i];
        if (numeric) {
            // Takes every run of digits in order, so "4–10 × 1–8" becomes {4, 10, 1, 8}.
            for (auto it = number.globalMatch(cell); it.hasNext();)
                key.numbers.push_back(it.next().captured().toLongLong());
        }
        key.text = cell.toLower();
        bool ok = false;
        key.page = rows[i].page.trimmed().toLongLong(&ok);
        if (!ok) key.page = 0;
    }
    std::stable_sort(known.begin(), known.end(), [&](int a, int b) {
        // Descending swaps the operands instead of negating the result: negation would call equal
        // keys smaller than each other and break the strict ordering the sort requires. Fully
        // equal rows keep their input order.
        return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
    });
    known.insert(known.end(), unknown.begin(), unknown.end());
    return known;
}

// The two pages may come in either order: 12 and 8 give 8 to 12. Pages count from 1, so a book
// with no pages refuses every range.
std::pair<int, int> board_geometry_page_range(int a, int b, int page_count) {
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    if (first < 1 || last > page_count) throw ValueError(QStringLiteral("Choose pages within the book"));
    return {first, last};
}

std::vector<double> read_stone_diameters(const QString &text) {
    const QString message = QStringLiteral("Enter up to three diameters, 4–300 pixels at 3×, separated by commas");
    std::vector<double> out;
    for (const QString &raw : text.split(u',')) {
        const QString part = raw.trimmed();
        // Blank parts are dropped before the count is checked, so "24,,30," gives two diameters
        // and an empty text gives an empty list.
        if (part.isEmpty()) continue;
        bool ok = false;
        const double value = part.toDouble(&ok);
        // The finite test is needed for NaN, which would pass both range comparisons.
        if (!ok || !std::isfinite(value) || value < 4 || value > 300) throw ValueError(message);
        out.push_back(value);
    }
    if (out.size() > 3) throw ValueError(message);
    return out;
}

QString stone_diameters_text(const std::vector<double> &diameters) {
    QStringList parts;
    // Twelve significant digits without trailing zeros, so 24.5 stays "24.5" and
    // read_stone_diameters can read the text back.
    for (double d : diameters) parts << QString::number(d, 'g', 12);
    return parts.join(QStringLiteral(", "));
}

std::pair<int, int> position_margins(const QString &v_margin, const QString &h_margin) {
    // Six digits at most keep toInt() within range.
    if (!plain_digits(v_margin) || !plain_digits(h_margin) || v_margin.trimmed().size() > 6 ||
        h_margin.trimmed().size() > 6)
        throw ValueError(QStringLiteral("V margin and H margin must be non-negative whole numbers."));
    return {v_margin.trimmed().toInt(), h_margin.trimmed().toInt()};
}

// Converts a box in page points, given as left, top, right and bottom, to pixels of the rendered
// page. At 3×, left 10 and right 50 become pixels 30 and 150, a width of 120. A part beyond the
// image is cut off.
QRect board_geometry_crop_rect(const std::array<std::optional<double>, 4> &box, const QSize &image) {
    // The dereferences below rely on all four values being present.
    for (const auto &v : box) {
        if (!v || !std::isfinite(*v)) throw ValueError(QStringLiteral("No saved diagram rectangle"));
    }
    // Far outside any page: clamped before the cast so that no value overflows.
    const auto pixel = [](double points, int limit) {
        const double scaled = std::nearbyint(points * BOARD_GEOMETRY_SCALE);
        return static_cast<int>(std::clamp(scaled, 0.0, double(limit)));
    };
    const int x0 = pixel(*box[0], image.width());
    const int y0 = pixel(*box[1], image.height());
    const int x1 = pixel(*box[2], image.width());
    const int y1 = pixel(*box[3], image.height());
    // Also catches a box wholly outside the page, whose two edges clamp to the same border, and a
    // reversed one.
    if (x1 <= x0 || y1 <= y0) throw ValueError(QStringLiteral("Empty diagram rectangle"));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QString crop_preview_message(const PositionCrop &crop, int frame) {
    QString anchor = crop.sides.isEmpty() ? QStringLiteral("Internal") : crop.sides.join(QStringLiteral(", "));
    if (crop.geometry.view.is_arbitrary()) anchor = QStringLiteral("Arbitrary — ") + anchor;
    return QStringLiteral("Crop preview: %1. Final position of frame %2. Click Accept / Save selected.")
        .arg(anchor)
        .arg(frame);
}

QString grid_scale_text(const GridSteps &steps) {
    QStringList pairs;
    for (const auto &[column, row] : steps) {
        pairs << QString::number(column, 'f', 2) + QStringLiteral(" × ") + QString::number(row, 'f', 2);
    }
    return QStringLiteral("Calibrated grid spacing (px at 3×): ") +
           (pairs.isEmpty() ? QStringLiteral("not set") : pairs.join(QStringLiteral("; ")));
}

std::optional<std::pair<double, double>> grid_spacing(const recognition::GeometryResult &result) {
    // The median ignores a single missed line: lines at 0, 20, 40 and 80 have gaps 20, 20 and 40,
    // giving 20 where the mean would be about 26.7. An even number of gaps takes the mean of the
    // middle two. Lines must be in ascending order.
    const auto median_gap = [](const std::vector<double> &lines) -> std::optional<double> {
        if (lines.size() < 2) return std::nullopt;
        std::vector<double> gaps;
        for (size_t i = 1; i < lines.size(); ++i) gaps.push_back(lines[i] - lines[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        const size_t n = gaps.size();
        return n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
    };
    const auto column = median_gap(result.columns);
    const auto row = median_gap(result.rows);
    if (!column || !row) return std::nullopt;
    return std::make_pair(*column, *row);
}

// Replaces steps within 10% of the new spacing on both axes and puts the new one last. For a new
// 20 × 20, an old 21 × 21.5 is dropped, but 21 × 23 stays because its row differs by more than 2.
GridSteps learn_grid_step(const GridSteps &steps, std::pair<double, double> spacing) {
    GridSteps kept;
    for (const auto &step : steps) {
        const bool column_differs = std::abs(step.first - spacing.first) > 0.1 * std::abs(spacing.first);
        const bool row_differs = std::abs(step.second - spacing.second) > 0.1 * std::abs(spacing.second);
        if (column_differs || row_differs) kept.push_back(step);
    }
    kept.push_back(spacing);
    // The newest is at the back, so the oldest entries are the ones that go.
    if (kept.size() > 3) kept.erase(kept.begin(), kept.end() - 3);
    return kept;
}

} // namespace eklo::book
