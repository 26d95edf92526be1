/*
 * Decides whether a model's grid coordinates may be moved, and reconciles the stones it reports
 * with those found locally. The functions keep no state: shift and snap rules take points and
 * return a shift or a yes or no, while the stone functions rewrite the diagram object passed to
 * them. Board points are compared as a column letter with a row number, always read through
 * llm_board_point, so entries from different lists match by value. Where the evidence for a shift
 * is thin or ambiguous, the result is no shift.
 */
#include "eklo_book/editor/recognition/llm_grid_snap.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eklo::book {

namespace {

// The bound keeps the cast within int. Fractions, booleans and null give nothing, while a string
// such as " 12 " is accepted.
std::optional<int> whole_number(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e9) return int(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Orders by row and then by column letter, for example A3, C3, B4, so the output does not depend
// on the order in which the model listed its stones.
QJsonArray sorted_stones(const LlmCandidates &stones) {
    std::vector<std::pair<LlmBoardPoint, QString>> rows(stones.begin(), stones.end());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        if (a.first.second != b.first.second) return a.first.second < b.first.second;
        return a.first.first < b.first.first;
    });
    QJsonArray out;
    for (const auto &[point, colour] : rows)
        out.append(QJsonObject{{"x", point.first}, {"y", point.second}, {"color", colour}});
    return out;
}

// Keeps entries as they are and in their order. One whose point cannot be read is dropped along
// with those off the candidates.
QJsonArray entries_on(const QJsonArray &entries, const LlmCandidates &candidates) {
    QJsonArray kept;
    for (const QJsonValue &v : entries) {
        const auto point = llm_board_point(v.toObject());
        if (point && candidates.count(*point)) kept.append(v);
    }
    return kept;
}

QString point_text(const LlmBoardPoint &p) { return p.first + QString::number(p.second); }

} // namespace

// Checks the form only, not the board limits: x " d " with y "4" gives (D, 4), and a row of 99
// would pass as well.
std::optional<LlmBoardPoint> llm_board_point(const QJsonObject &entry) {
    const QJsonValue x = entry.value(QStringLiteral("x"));
    if (!x.isString()) return std::nullopt;
    const QString letter = x.toString().trimmed().toUpper();
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('Z')) return std::nullopt;
    const auto row = whole_number(entry.value(QStringLiteral("y")));
    if (!row) return std::nullopt;
    return LlmBoardPoint{letter, *row};
}

// Keeps the reported stones that were also found locally, with the local colour. If D4 is reported
// twice and Q16 once and only D4 is a candidate, one stone stays and the counts are 3 and 1.
// Without candidates the diagram is left untouched.
LlmStoneCounts _filter_llm_position_stones_to_candidates(QJsonObject &diagram, const LlmCandidates &candidates) {
    const QJsonValue stones = diagram.value(QStringLiteral("stones"));
    if (!stones.isArray() || candidates.empty()) return {};
    const QJsonArray given = stones.toArray();
    LlmCandidates kept;
    for (const QJsonValue &v : given) {
        const auto point = llm_board_point(v.toObject());
        if (!point) continue;
        const auto found = candidates.find(*point);
        if (found != candidates.end()) kept.emplace(*point, found->second);
    }
    diagram.insert(QStringLiteral("stones"), sorted_stones(kept));
    return {int(given.size()), int(kept.size())};
}

// Ignores what the model reported apart from counting it. Unlike the filter above, an empty
// candidate list here empties the stones.
LlmStoneCounts _replace_llm_position_stones_with_candidates(QJsonObject &diagram, const LlmCandidates &candidates,
                                                            bool markups_require_stones) {
    const QJsonValue stones = diagram.value(QStringLiteral("stones"));
    const int given = stones.isArray() ? int(stones.toArray().size()) : 0;
    diagram.insert(QStringLiteral("stones"), sorted_stones(candidates));
    // With this flag, marks and labels on points without a candidate stone go too; a value that is
    // not an array is left alone.
    if (markups_require_stones) {
        for (const QString key : {QStringLiteral("marks"), QStringLiteral("labels")}) {
            const QJsonValue list = diagram.value(key);
            if (list.isArray()) diagram.insert(key, entries_on(list.toArray(), candidates));
        }
    }
    return {given, int(candidates.size())};
}

// Diagonal steps count as local: (5,5) to (6,4) passes, (5,5) to (7,5) does not. Staying in place
// passes too.
bool _llm_grid_snap_is_local(int raw_x, int raw_y, int snapped_x, int snapped_y) {
    return std::abs(snapped_x - raw_x) <= 1 && std::abs(snapped_y - raw_y) <= 1;
}

bool _llm_pixel_snap_allowed(const QString &model) { return model.trimmed().toLower() != LLM_FIXED_GRID_MODEL; }

// Needs the very model that the pixel snap excludes, and a grid whose edges were not repaired.
bool _llm_global_shift_allowed(const QString &model, const QString &edge_repair) {
    return model.trimmed().toLower() == LLM_FIXED_GRID_MODEL && edge_repair.isEmpty();
}

// A missing key reads as an empty string, which means no repair.
bool _llm_global_shift_allowed(const QString &model, const QVariantMap &grid_info) {
    return _llm_global_shift_allowed(model, grid_info.value(QStringLiteral("_llm_grid_edge_repair")).toString());
}

std::optional<GridShift> _consistent_llm_grid_shift(const SnapPairs &point_pairs,
                                                    const std::set<recognition::GridPoint> &trusted_points) {
    // A single pair could be a chance misreading, so at least two must agree.
    if (point_pairs.size() < 2) return std::nullopt;
    const GridShift shift{point_pairs[0].second.x - point_pairs[0].first.x,
                          point_pairs[0].second.y - point_pairs[0].first.y};
    // Labels already in place need no correction, so a zero shift is reported as none.
    if (shift == GridShift{0, 0}) return std::nullopt;
    for (const auto &[named, snapped] : point_pairs) {
        if (GridShift{snapped.x - named.x, snapped.y - named.y} != shift) return std::nullopt;
        // One label landing on a set-up stone rejects the whole shift.
        if (trusted_points.count(snapped)) return std::nullopt;
    }
    return shift;
}

std::optional<GridShift> _best_llm_candidate_grid_shift(const std::vector<recognition::GridPoint> &points,
                                                        const std::set<recognition::GridPoint> &candidate_points,
                                                        const std::set<recognition::GridPoint> &trusted_points,
                                                        QSize grid_size) {
    if (points.size() < 2) return std::nullopt;
    // Counts how many points land on a detected stone after the move. Nothing is returned if even
    // one leaves the grid or hits a set-up stone, which rules that shift out.
    const auto score = [&](int dx, int dy) -> std::optional<int> {
        int hits = 0;
        for (const recognition::GridPoint &p : points) {
            const recognition::GridPoint moved{p.x + dx, p.y + dy};
            if (moved.x < 1 || moved.x > grid_size.width() || moved.y < 1 || moved.y > grid_size.height())
                return std::nullopt;
            if (trusted_points.count(moved)) return std::nullopt;
            hits += int(candidate_points.count(moved));
        }
        return hits;
    };
    // An unshifted placement that is itself ruled out scores -1, below any possible shift.
    const int baseline = score(0, 0).value_or(-1);
    std::optional<GridShift> best;
    int best_score = -1;
    bool tied = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const auto s = score(dx, dy);
            if (!s) continue;
            if (*s > best_score) {
                best_score = *s;
                best = GridShift{dx, dy};
                // A new best clears a tie among lower scores; only a tie at the final best score
                // makes the choice ambiguous.
                tied = false;
            } else if (*s == best_score) {
                tied = true;
            }
        }
    }
    // At most one label may miss a stone, and never fewer than two must hit. With 5 labels 4 hits
    // are needed, and the shift must beat the unmoved placement by 2: 4 against 2 passes, 4
    // against 3 does not.
    const int needed = std::max(2, int(points.size()) - 1);
    if (!best || tied || best_score < needed || best_score - baseline < 2) return std::nullopt;
    return best;
}

RepairedSeries _repair_llm_grid_series_at_far_edge(std::vector<double> lines, double extent) {
    std::sort(lines.begin(), lines.end());
    if (lines.size() < 3) return {std::move(lines), false};
    const double spacing = (lines.back() - lines.front()) / double(lines.size() - 1);
    // Lines a pixel or less apart give no usable spacing, so they are returned merely sorted.
    if (spacing <= 1.0) return {std::move(lines), false};
    const double near_gap = std::max(0.0, (extent - 1) - lines.back());
    const double missing = lines.front() - spacing;
    if (near_gap <= 0.38 * spacing && missing >= 0 && lines.front() >= 1.35 * spacing) {
        std::vector<double> repaired{missing};
        repaired.insert(repaired.end(), lines.begin(), lines.end() - 1);
        return {std::move(repaired), true};
    }
    return {std::move(lines), false};
}

// Two passes, letters before digits, need full content, the split setting and a model other than
// the fixed-grid one; otherwise a single pass takes all labels.
QStringList _llm_label_focuses(const QString &model, const QString &content_type, const QVariantMap &settings) {
    const bool split = settings.value(QStringLiteral("llm_split_label_passes"), false).toBool();
    if (content_type.trimmed().toLower() == QLatin1String("full") && split &&
        model.trimmed().toLower() != LLM_FIXED_GRID_MODEL)
        return {QStringLiteral("letters"), QStringLiteral("digits")};
    return {QStringLiteral("all")};
}

// Throws ValueError at the first contradiction. Stones are gathered first because the moves are
// checked against them; entries that cannot be read are skipped, not treated as errors.
void _validate_llm_diagram_consistency(const QJsonObject &diagram) {
    std::map<LlmBoardPoint, QString> colours;
    for (const QJsonValue &v : diagram.value(QStringLiteral("stones")).toArray()) {
        const QJsonObject stone = v.toObject();
        const auto point = llm_board_point(stone);
        if (!point) continue;
        const QString colour = stone.value(QStringLiteral("color")).toString().trimmed().toUpper();
        auto [it, fresh] = colours.emplace(*point, colour);
        if (fresh) continue;
        if (!it->second.isEmpty() && colour != it->second)
            throw core::ValueError(QStringLiteral("LLM returned both stone colours at %1").arg(point_text(*point)));
        // A stone first listed without a colour takes the one a later entry gives, and further
        // entries are compared with that.
        if (it->second.isEmpty()) it->second = colour;
    }
    std::set<int> numbers;
    for (const QJsonValue &v : diagram.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject move = v.toObject();
        const auto point = llm_board_point(move);
        const auto number = whole_number(move.value(QStringLiteral("number")));
        if (!point || !number) continue;
        if (colours.count(*point))
            throw core::ValueError(
                QStringLiteral("LLM move %1 overlaps a static stone at %2").arg(*number).arg(point_text(*point)));
        if (!numbers.insert(*number).second)
            throw core::ValueError(QStringLiteral("LLM returned duplicate move number %1").arg(*number));
    }
}

} // namespace eklo::book
