/*
 * Lays what the PDF states about a crop over the readings already in the caller's maps. Each of
 * the three public functions takes its list of hints from the settings, finds the grid point
 * nearest to a hint's centre and writes a stone or a label there. A hint that is malformed, off
 * the grid or of the wrong size is skipped, so the earlier reading stands. Marks and texts are
 * gathered aside first, so that contradicting hints cancel out, while stones are written as they
 * come.
 */
#include "eklo_recognition/pdf_point_hints.h"

#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/stone_recognition.h"

#include <QRegularExpression>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace eklo::recognition {

namespace {

struct AxisHit {
    int index = 0; // 1-based line
    double spacing = 0;
};

// The line nearest to `v` and the spacing there, when `v` lies within the tolerance of it.
std::optional<AxisHit> nearest_line(const std::vector<double> &lines, double v) {
    // A single line has no spacing to measure the tolerance by.
    if (lines.size() < 2 || !std::isfinite(v)) return std::nullopt;
    const auto it = std::min_element(lines.begin(), lines.end(),
                                     [v](double a, double b) { return std::abs(a - v) < std::abs(b - v); });
    const size_t i = static_cast<size_t>(it - lines.begin());
    const double before = i > 0 ? lines[i] - lines[i - 1] : 0;
    const double after = i + 1 < lines.size() ? lines[i + 1] - lines[i] : 0;
    const double spacing = before > 0 && after > 0 ? (before + after) / 2 : std::max(before, after);
    if (!(spacing > 0) || std::abs(*it - v) > POINT_HINT_TOLERANCE * spacing) return std::nullopt;
    return AxisHit{static_cast<int>(i) + 1, spacing};
}

// The spacings travel with the point, because the callers judge a hint's size by them.
struct PointHit {
    GridPoint point;
    double sx = 0, sy = 0;
};

// Both axes must hit; a centre on a column but between two rows gives nothing.
std::optional<PointHit> point_near(const GridInfo &grid, double x, double y) {
    if (grid.empty()) return std::nullopt;
    const auto column = nearest_line(grid.v_lines, x);
    const auto row = nearest_line(grid.h_lines, y);
    if (!column || !row) return std::nullopt;
    return PointHit{{column->index, row->index}, column->spacing, row->spacing};
}

// Demands exactly `count` finite numbers. On failure `out` may be partly filled, so callers skip
// the hint without reading it.
bool numbers_of(const QVariantList &values, size_t count, std::vector<double> &out) {
    if (values.size() != static_cast<qsizetype>(count)) return false;
    out.clear();
    for (const QVariant &v : values) {
        bool ok = false;
        out.push_back(v.toDouble(&ok));
        if (!ok || !std::isfinite(out.back())) return false;
    }
    return true;
}

// The widest a move number's digit may be set, as a share of the line spacing.
constexpr double MOST_DIGIT_WIDTH = 0.45;

// Accepts 1 to 999 without a leading zero, or one Latin letter: "0", "07", "1000" and "AB" fail.
bool is_point_label(const QString &text) {
    static const QRegularExpression label(QStringLiteral("^(?:[1-9][0-9]{0,2}|[A-Za-z])$"));
    return label.match(text).hasMatch();
}

} // namespace

void apply_vector_stones(PointTexts &stones, const GridInfo &grid, const QVariantMap &settings) {
    const QVariantList circles = settings.value(QStringLiteral("_pdf_vector_stones")).toList();
    std::vector<double> center;
    for (const QVariant &v : circles) {
        const QVariantMap circle = v.toMap();
        if (!numbers_of(circle.value(QStringLiteral("center")).toList(), 2, center)) continue;
        const QString color = circle.value(QStringLiteral("color")).toString();
        const QString stone = color == u"black" ? BLACK_TEXT : color == u"white" ? WHITE_TEXT : QString();
        if (stone.isEmpty()) continue;
        const auto hit = point_near(grid, center[0], center[1]);
        if (!hit) continue;
        // Filled dots of marks and star points are far smaller than a stone.
        const double radius = circle.value(QStringLiteral("radius")).toDouble();
        const double cell = std::min(hit->sx, hit->sy);
        // At a spacing of 20 the radius must be about 6 to 14. A missing radius reads as 0 and
        // fails. On uneven spacing the smaller side sets the lower limit and the larger the upper
        // one.
        if (!(radius >= 0.3 * cell && radius <= 0.7 * std::max(hit->sx, hit->sy))) continue;
        // When two circles fit the same point, the later one in the list wins.
        stones[hit->point] = stone;
    }
}

void apply_vector_marks(PointTexts &labels, const GridInfo &grid, const QVariantMap &settings) {
    const QVariantList marks = settings.value(QStringLiteral("_pdf_vector_marks")).toList();
    PointTexts found;
    std::set<GridPoint> disputed;
    std::vector<double> center;
    for (const QVariant &v : marks) {
        const QVariantMap mark = v.toMap();
        const QString kind = mark.value(QStringLiteral("kind")).toString();
        if (kind != MARK_TRIANGLE_LABEL && kind != MARK_SQUARE_LABEL && kind != MARK_CIRCLE_LABEL &&
            kind != MARK_CROSS_LABEL)
            continue;
        if (!numbers_of(mark.value(QStringLiteral("center")).toList(), 2, center)) continue;
        const auto hit = point_near(grid, center[0], center[1]);
        if (!hit) continue;
        const auto [it, inserted] = found.emplace(hit->point, kind);
        // Repeats of the same kind are harmless. Once two kinds meet, the point stays disputed,
        // whatever a third hint says.
        if (!inserted && it->second != kind) disputed.insert(hit->point);
    }
    // Labels are written only after the whole list is read, as a later hint may still dispute a
    // point.
    for (const auto &[p, kind] : found)
        if (!disputed.count(p)) labels[p] = kind;
}

std::set<GridPoint> apply_glyph_hints(PointTexts &labels, const GridInfo &grid, const QVariantMap &settings) {
    const QVariantList hints = settings.value(QStringLiteral("_pdf_glyph_hints")).toList();
    PointTexts found;
    std::set<GridPoint> disputed;
    std::vector<double> box;
    for (const QVariant &v : hints) {
        const QVariantMap hint = v.toMap();
        const QString text = hint.value(QStringLiteral("text")).toString().trimmed();
        if (!is_point_label(text) || !numbers_of(hint.value(QStringLiteral("box")).toList(), 4, box)) continue;
        const double width = box[2] - box[0], height = box[3] - box[1];
        if (!(width > 0 && height > 0)) continue;
        const auto hit = point_near(grid, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
        // A number of three digits may be set wider than its point: psgo's stand 1.18 of the
        // spacing wide, each digit well under half of it.
        const double widest = std::max(1.1, MOST_DIGIT_WIDTH * static_cast<double>(text.size()));
        // At a spacing of 20, one or two characters may be 22 wide, since 1.1 exceeds 0.45 and
        // 0.9, and three may be 27, from 3 times 0.45. The height limit is 22 for all.
        if (!hit || width > widest * hit->sx || height > 1.1 * hit->sy) continue;
        const auto [it, inserted] = found.emplace(hit->point, text);
        if (!inserted && it->second != text) disputed.insert(hit->point);
    }
    // Holds just the points written below, so disputed ones are absent even though the page has
    // text there.
    std::set<GridPoint> given;
    for (const auto &[p, text] : found)
        if (!disputed.count(p)) labels[p] = text, given.insert(p);
    return given;
}

} // namespace eklo::recognition
