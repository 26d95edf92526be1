#pragma once
// The options each PDF frame of a workflow carries besides its source file: a structure style
// D0–D3 and an import type ("Dynamic": numbered stones are moves and related files share trees;
// "Static": the printed board alone). Kept per frame key in the workflow settings, stored beside a
// saved mapping, turned into placement records, and applied to every plan before import.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

inline const QString DYNAMIC = QStringLiteral("Dynamic");
inline const QString STATIC = QStringLiteral("Static");
const QStringList &FRAME_STYLES(); // "D0".."D3"
const QStringList &IMPORT_TYPES(); // "Dynamic", "Static"

// Frame key -> {style, style_source, style_issue, import_type, parent, role}.
using FrameOptionsMap = QJsonObject;

// "<page>:<position>"
QString slot_key(int page, int position);
QString slot_key(const BookTarget &frame);

// The options of a frame, empty when it has none.
QJsonObject frame_options(const FrameOptionsMap &options, const BookTarget &frame);
// What the list shows in "D style" and "Dynamic / Static": the options with their defaults.
std::pair<QString, QString> option_columns(const FrameOptionsMap &options, const BookTarget &frame);

// The sequence trees of the files in order. types: file name -> import type ("Dynamic" when
// absent); groups: file name -> tree family (a file's own name when groups are given without it,
// one family for all when none are given). A change of family or a Static file ends a run of
// Dynamic files; a Static file is its printed board alone. ValueError "Choose Dynamic or Static."
std::vector<problems::dgr::SequenceTree>
import_trees(const QStringList &paths, const QMap<QString, QString> &types,
             const std::optional<QMap<QString, QString>> &groups = std::nullopt, bool infer_unnumbered = false);

// "<mapping>.frames.json": book_id, mapping_sha256 of the mapping file as saved, frame_options.
QString frame_sidecar_path(const QString &mapping_path);
void save_frame_sidecar(const QString &mapping_path, qint64 book_id, const FrameOptionsMap &options);
// Nothing without a sidecar. ValueError "Frame options belong to another book.", "Mapping changed
// since its frame options were saved.", "Invalid frame options." (and for a damaged file).
std::optional<FrameOptionsMap> load_frame_sidecar(const QString &mapping_path, qint64 book_id);

// File name -> the import type of its assigned frame ("Dynamic" without one).
QMap<QString, QString> source_import_types(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                                           const FrameOptionsMap &options);

struct TreeGroupInput {
    QString mode; // the workflow's mode label
    bool use_d_styles = false;
    QList<BookTarget> targets; // the frames in scope
    FrameOptionsMap options;
    QList<WorkflowSource> sources;
    SourceMapping mapping;
    std::optional<QHash<qint64, QStringList>> owners; // of the structure analysis
};
// File name -> tree family of its frame, or nothing where the planner's own grouping applies.
std::optional<QMap<QString, QString>> source_tree_groups(const TreeGroupInput &input);

struct PlacementInput {
    QList<BookTarget> targets;         // the frames in scope
    QHash<qint64, QJsonObject> stored; // link id -> stored placement record
    FrameOptionsMap options;
    QList<WorkflowSource> sources;
    SourceMapping mapping;
    QHash<qint64, QJsonObject> sections; // link id -> owning sections of the structure analysis
};
// One record per frame: the stored one updated with title, style, style_source and import_type,
// and for a frame whose source comes from a section rule its role, rule and section path.
QList<QJsonObject> placement_records(const PlacementInput &input);

struct FramePlacements {
    QList<QJsonObject> records;
    QJsonArray text_changes;
    QString database;
    QStringList issues;
};
// Outside the chapters kind every target whose file is Static leaves its record for a record of
// its own ("Static: <name>", n_var 1); with placements, those of the linked frames go with the plan.
ImportPlan finalize_frame_plan(const ImportPlan &plan, const QString &kind, const QMap<QString, QString> &import_types,
                               const std::optional<FramePlacements> &placements = std::nullopt);

} // namespace eklo::book::editor::dgr_workflows
