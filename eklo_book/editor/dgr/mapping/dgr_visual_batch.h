#pragma once
// Window-free decisions of visual matching: free files and frames of a mapping, a frame crop
// turned into a normalized crop, and batch rows turned into confirmed matches or reviews.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <opencv2/core.hpp>

#include <QSize>
#include <map>
#include <optional>
#include <vector>

namespace eklo::book::dgr {

struct CandidateFile {
    qint64 chapter = 0;
    qint64 number = 0;
    QString path;
};
using CandidateFiles = std::vector<std::pair<QString, CandidateFile>>;

// Name -> path of the files that no assignment, exclusion or Variant 0 item holds, in file order.
std::vector<std::pair<QString, QString>> unassigned_sources(const MappingState &model, const CandidateFiles &files,
                                                            bool zero_is_base = true);
std::vector<Slot> unassigned_targets(const MappingState &model, int first, int last);

cv::Mat refine_normalized_grid(const cv::Mat &normalized, int columns, int rows, int step = 40);

struct PreparedCrop {
    cv::Mat normalized;
    recognition::BoardRanges ranges;
    QSize size;
    std::optional<double> diameter;                      // when asked for (or the geometry is)
    std::optional<recognition::GeometryResult> geometry; // when asked for
};

// ValueError "Confirm board geometry before automatic matching" or "Detected grid size differs
// from saved geometry; verify it first"; errors of the board size and the detection pass on.
PreparedCrop prepare_crop(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters = {},
                          bool with_diameter = false, bool with_geometry = false,
                          const std::vector<std::pair<double, double>> &grid_steps = {});

struct BatchScore {
    QString name;
    double score = 0;
};
struct BatchRow {
    Slot slot;
    std::vector<BatchScore> scores; // best first
    std::optional<QString> error;
    QString status;
};
// Writes every row's status; returns DGR name -> slot of the confirmed matches.
std::map<QString, Slot> resolve_matches(std::vector<BatchRow> &rows, double threshold = 90.0);

// The board size of a placement's SGF (19 × 19 without one).
QSize placement_board_size(const Placement &item);

} // namespace eklo::book::dgr
