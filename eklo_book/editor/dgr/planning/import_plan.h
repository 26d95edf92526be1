#pragma once
// The hand-over between a DGR/SGF planner and the import engine: an `ImportPlan` of `PlanRecord`s,
// one per SGF tree with the frames it is to be linked to. Planners fill them without touching the
// database; the engine applies a plan without errors. Fields a planner does not know stay absent
// (empty optionals) and are left out of the JSON form.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::book::editor {

inline constexpr const char *CHAPTER_POSITIONS_PROFILE = "chapter_positions";

struct PlanRecord {
    int chapter = 0;
    QString mode = QStringLiteral("sequence");
    QString source;
    QStringList family;
    QString sgf;
    std::pair<int, int> size{19, 19};
    // Copies of BookTarget maps with n_var, source_file and, for an initial position,
    // initial_position true.
    QList<QVariantMap> targets;
    QString label;
    QStringList internal_sources;
    QStringList reasons;
    QMap<QString, QString> source_hashes; // path -> lower-case SHA-256
    std::optional<QString> validation;    // "sequence" when absent
    std::optional<QList<int>> frame_numbers;
    std::optional<QString> original_sgf;
    std::optional<qint64> original_diagram_id;
    std::optional<int> game_page;
    std::optional<QJsonArray> relation_proof;
    std::optional<QList<int>> node_path;
    std::optional<QString> output_name;

    QJsonObject to_json() const;
    static PlanRecord from_json(const QJsonObject &json);
    bool operator==(const PlanRecord &) const = default;
};

struct ImportPlan {
    QString folder;
    std::optional<QString> profile; // CHAPTER_POSITIONS_PROFILE for plans the engine applies
    std::optional<QString> workflow;
    QString scope;
    QList<PlanRecord> records;
    QStringList errors;
    QStringList warnings;
    int link_count = 0;
    QStringList unmapped_sources;
    bool partial_links = false;
    std::optional<QString> section_signature;
    std::optional<QJsonArray> placement_records;
    std::optional<QJsonArray> placement_text_changes;
    std::optional<QString> placement_database;
    std::optional<QStringList> skipped_errors;
    std::optional<QJsonValue> saved_placements; // "_saved_placements", written by the engine
    std::optional<QJsonValue> placement_backup; // "_placement_backup"

    bool applicable() const { return errors.isEmpty(); }
    // The sum of the records' targets (the count of planners that do not deduplicate links).
    int target_count() const;
    QJsonObject to_json() const;
    static ImportPlan from_json(const QJsonObject &json);
    bool operator==(const ImportPlan &) const = default;
};

} // namespace eklo::book::editor
