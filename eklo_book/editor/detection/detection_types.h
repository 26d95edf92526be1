#pragma once
// The values that diagram detection passes between its steps: candidates (a box found by one
// detector, with the detector's tag), scored candidates, boxes and text hints, all in pixels of the
// page image rendered at the window's effective scale; and the small numeric helpers every step
// shares (rounding halves to even, medians).
#include <QRectF>
#include <QString>

#include <cmath>
#include <vector>

namespace eklo::book {

namespace source_tag {
inline const QString GRID_LINES = QStringLiteral("grid_lines");
inline const QString LONG_GRID_RUN = QStringLiteral("long_grid_run");
inline const QString VERTICAL_GRID_CLUSTER = QStringLiteral("vertical_grid_cluster");
inline const QString LATTICE_CLUSTERS = QStringLiteral("lattice_clusters");
inline const QString ADAPTIVE = QStringLiteral("adaptive");
inline const QString MULTI_THRESH = QStringLiteral("multi_thresh");
inline const QString EDGES = QStringLiteral("edges");
inline const QString VERTICAL_SPLIT = QStringLiteral("vertical_split");
inline const QString HORIZONTAL_SPLIT = QStringLiteral("horizontal_split");
inline const QString AGGRESSIVE = QStringLiteral("aggressive");
} // namespace source_tag

struct Candidate {
    double x = 0, y = 0, w = 0, h = 0;
    QString source;
    QRectF box() const { return QRectF(x, y, w, h); }
    bool operator==(const Candidate &) const = default;
};
using Candidates = std::vector<Candidate>;

struct ScoredCandidate {
    double x = 0, y = 0, w = 0, h = 0;
    double score = 0;
    QString source;
    QRectF box() const { return QRectF(x, y, w, h); }
};
using ScoredCandidates = std::vector<ScoredCandidate>;

// (x, y, width, height); QRectF keeps the four values as given (no normalisation is applied here).
using Boxes = std::vector<QRectF>;

struct TextHint {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QString kind; // "text" or "task_number"
    bool operator==(const TextHint &) const = default;
};
using TextHints = std::vector<TextHint>;

namespace detect {

// Nearest whole number, halves to the even neighbour.
inline double round_even(double v) { return std::nearbyint(v); }
inline int iround(double v) { return static_cast<int>(std::nearbyint(v)); }
// Integer part, toward zero.
inline int ifloor(double v) { return static_cast<int>(v); }
// The statistical median (mean of the two middle values for an even count); 0 for none.
double median(std::vector<double> values);
// Linear interpolation at position (n - 1) * q of the sorted values.
double quantile(std::vector<double> values, double q);
inline double centre_x(const QRectF &b) { return b.x() + b.width() / 2.0; }
inline double centre_y(const QRectF &b) { return b.y() + b.height() / 2.0; }
// Whether every one of the four values lies within `tolerance`.
bool same_box(const QRectF &a, const QRectF &b, double tolerance = 0.0);

} // namespace detect

} // namespace eklo::book
