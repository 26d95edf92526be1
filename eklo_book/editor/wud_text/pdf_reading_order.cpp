/*
 * Puts the text lines of a page that mixes full-width and two-column passages into reading order.
 * Lines are sorted by height, cut into bands at large vertical gaps, and each band is searched for
 * a gutter of its own. Where one is found, the lines left of it go out before those right of it,
 * and a line crossing it keeps its place between the passages above and below. The result is none
 * when no passage had lines on both sides.
 */
#include "eklo_book/editor/wud_text/pdf_reading_order.h"

#include <algorithm>
#include <vector>

namespace eklo::book::editor::wud_text {

namespace {

// Lines closer than this are one text line; farther apart they are consecutive lines.
constexpr double MIN_PITCH = 4, MAX_PITCH = 24;
// Facing lines lie within this many points of each other's top.
constexpr double SAME_HEIGHT = 4;
// Heights of facing pairs count apart when they differ by more than this.
constexpr double DISTINCT_HEIGHT = 4;

struct Pair {
    double left_right, right_x, y;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Needs lines sorted by y, since only neighbouring equal heights are merged. Pitches of 12, 12 and
// 14 have the median 12 and give a gap of 30; a median of 8 gives 20, raised to 24.
double band_gap(const QList<PdfReadingLine> &sorted) {
    std::vector<double> ys;
    for (const PdfReadingLine &line : sorted)
        if (ys.empty() || line.y != ys.back()) ys.push_back(line.y);
    std::vector<double> pitches;
    for (size_t k = 1; k < ys.size(); ++k) {
        const double d = ys[k] - ys[k - 1];
        if (d >= MIN_PITCH && d <= MAX_PITCH) pitches.push_back(d);
    }
    // Also keeps median() from indexing into an empty vector.
    if (pitches.empty()) return 30;
    return std::max(24.0, 2.5 * median(std::move(pitches)));
}

int letters(const QString &text) {
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }));
}

// The gutter of a band, or none when facing lines show it on fewer than two heights.
std::optional<double> gutter(const QList<PdfReadingLine> &band, double page_width) {
    // Short or narrow lines, such as bare numbers, are no evidence of a column.
    QList<const PdfReadingLine *> prose;
    for (const PdfReadingLine &line : band)
        if (letters(line.raw) >= 5 && line.right - line.x >= 0.12 * page_width) prose << &line;
    const double min_gap = std::max(8.0, 0.025 * page_width);
    QList<Pair> pairs;
    // The inner loop may stop at the first line too far down because the band is sorted by y.
    for (qsizetype i = 0; i < prose.size(); ++i)
        for (qsizetype j = i + 1; j < prose.size() && prose[j]->y - prose[i]->y <= SAME_HEIGHT; ++j) {
            const PdfReadingLine *left = prose[i], *right = prose[j];
            if (right->x < left->x) std::swap(left, right);
            if (right->x - left->right >= min_gap)
                pairs << Pair{left->right, right->x, std::min(prose[i]->y, prose[j]->y)};
        }
    std::optional<double> best;
    int best_evidence = 0;
    // Each pair proposes the middle of its gap, scored by the distinct heights at which some
    // pair's gap contains it; on a tie the earlier candidate stays.
    for (const Pair &candidate : pairs) {
        const double at = (candidate.left_right + candidate.right_x) / 2;
        std::vector<double> heights;
        for (const Pair &p : pairs)
            if (p.left_right < at && at < p.right_x) heights.push_back(p.y);
        std::sort(heights.begin(), heights.end());
        int evidence = 0;
        double last = 0;
        for (const double h : heights)
            if (evidence == 0 || h > last + DISTINCT_HEIGHT) {
                // Heights 100, 103 and 105 count as two: 103 is within 4 of 100, and 105 is
                // measured from 100, the last one counted.
                ++evidence;
                last = h;
            }
        if (evidence > best_evidence) {
            best_evidence = evidence;
            best = at;
        }
    }
    if (best_evidence < 2) return std::nullopt;
    return best;
}

} // namespace

std::optional<QList<PdfReadingLine>> order_mixed_columns(const QList<PdfReadingLine> &records, double page_width) {
    if (records.size() < 4) return std::nullopt;
    QList<PdfReadingLine> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfReadingLine &a, const PdfReadingLine &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const double gap = band_gap(sorted);
    QList<QList<PdfReadingLine>> bands;
    for (const PdfReadingLine &line : sorted) {
        if (bands.isEmpty() || line.y > bands.last().last().y + gap) bands.append(QList<PdfReadingLine>());
        bands.last() << line;
    }

    QList<PdfReadingLine> out;
    bool columns = false;
    for (const QList<PdfReadingLine> &band : bands) {
        const std::optional<double> g = gutter(band, page_width);
        if (!g) {
            out += band;
            continue;
        }
        QList<PdfReadingLine> pending;
        const auto flush = [&] {
            QList<PdfReadingLine> left, rest;
            // Crossing lines never reach pending, so whatever is not left of the gutter starts at
            // or beyond it.
            for (const PdfReadingLine &line : pending) (line.right <= *g ? left : rest) << line;
            if (!left.isEmpty() && !rest.isEmpty()) columns = true;
            out += left;
            out += rest;
            pending.clear();
        };
        for (const PdfReadingLine &line : band) {
            if (line.x < *g && line.right > *g) {
                // The columns above a crossing line must go out first, or text from below it would
                // be joined to them.
                flush();
                out << line;
            } else {
                pending << line;
            }
        }
        flush();
    }
    if (!columns) return std::nullopt;
    return out;
}

} // namespace eklo::book::editor::wud_text
