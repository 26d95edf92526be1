#pragma once
// The rules that check a vision-language model's answer against the classic recognisers' stones and
// the detected grid before it becomes SGF: confirmed stones, the local position in place of the
// model's, label snaps and one common grid shift, a line series caught at the wrong edge, the label
// passes, and impossible answers. Plain functions, no state.
#include "eklo_recognition/types.h"

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace eklo::book {

// The model whose symbolic grid coordinates are trusted over its pixel estimates.
inline const QString LLM_FIXED_GRID_MODEL = QStringLiteral("google/gemini-3.6-flash");

// A point as the model names it: column letter (upper case, consecutive from "A") and row from the bottom.
using LlmBoardPoint = std::pair<QString, int>;
// Local stone candidates: point -> "B" or "W".
using LlmCandidates = std::map<LlmBoardPoint, QString>;

// The (column letter, row) of a model entry {`x`, `y`}; nothing when either cannot be read.
std::optional<LlmBoardPoint> llm_board_point(const QJsonObject &entry);

struct LlmStoneCounts {
    int model = 0; // stones the model gave
    int kept = 0;  // stones `stones` holds afterwards
    bool operator==(const LlmStoneCounts &) const = default;
};

// `stones` keeps the model's points that are candidates, with the candidate's colour, sorted by row
// then column. Untouched, (0, 0), when `stones` is no list or there are no candidates.
LlmStoneCounts _filter_llm_position_stones_to_candidates(QJsonObject &diagram, const LlmCandidates &candidates);

// `stones` becomes every candidate; with `markups_require_stones`, `marks` and `labels` keep only the
// entries on a candidate point.
LlmStoneCounts _replace_llm_position_stones_with_candidates(QJsonObject &diagram, const LlmCandidates &candidates,
                                                            bool markups_require_stones = false);

bool _llm_grid_snap_is_local(int raw_x, int raw_y, int snapped_x, int snapped_y);
bool _llm_pixel_snap_allowed(const QString &model);
// `grid_info` may carry `_llm_grid_edge_repair`.
bool _llm_global_shift_allowed(const QString &model, const QVariantMap &grid_info);
bool _llm_global_shift_allowed(const QString &model, const QString &edge_repair);

using GridShift = std::pair<int, int>;
// (named raw point, raw point nearest the model's pixel estimate) pairs.
using SnapPairs = std::vector<std::pair<recognition::GridPoint, recognition::GridPoint>>;

std::optional<GridShift> _consistent_llm_grid_shift(const SnapPairs &point_pairs,
                                                    const std::set<recognition::GridPoint> &trusted_points);
std::optional<GridShift> _best_llm_candidate_grid_shift(const std::vector<recognition::GridPoint> &points,
                                                        const std::set<recognition::GridPoint> &candidate_points,
                                                        const std::set<recognition::GridPoint> &trusted_points,
                                                        QSize grid_size);

struct RepairedSeries {
    std::vector<double> lines;
    bool repaired = false;
};
RepairedSeries _repair_llm_grid_series_at_far_edge(std::vector<double> lines, double extent);

// ("letters", "digits") or ("all").
QStringList _llm_label_focuses(const QString &model, const QString &content_type, const QVariantMap &settings);

// ValueError for both colours on one point, a move on a stone, or a move number given twice.
void _validate_llm_diagram_consistency(const QJsonObject &diagram);

} // namespace eklo::book
