#pragma once
// The record every source hands the problem database, its preparation (validation and
// normalisation, no database), the canonical problem row it yields and the record hash by which
// an unchanged record is recognised.
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/problem_texts.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems {

inline constexpr int NORMALIZATION_VERSION = 3;
inline const QSet<QString> VALID_REGIONS = {QStringLiteral("side"), QStringLiteral("center"), QStringLiteral("corner"),
                                            QStringLiteral("full_board")};

struct SourceAttachment {
    QString filename;
    QByteArray content;
    QString media_type = QStringLiteral("application/octet-stream");
};

struct SourceRecord {
    QString source_code;
    QString external_id;
    QString raw_sgf;
    QString region_kind;
    std::optional<QString> source_url;
    std::optional<QString> parent_external_id;
    std::optional<QString> difficulty;
    std::optional<int> rating;
    bool rating_uncertain = true;
    std::optional<QString> problem_type;
    std::optional<QString> problem_goal;
    QString language_code = QStringLiteral("en");
    bool extract_sgf_text = true;
    QList<ProblemTextEntry> catalog_texts;
    QJsonObject raw_payload;
    QList<SourceAttachment> attachments;
};

struct PreparedRecord {
    SourceRecord source;
    QString payload_sha256;
    NormalizedProblem normalized;
    QString normalization_policy;

    // Column name -> value of a problems.problem row; absent values are null QVariants and
    // initial_markup is a QJsonObject.
    QVariantMap problem_values() const;
};

// Throws core::ValueError "source_code is required", "external_id is required",
// "unknown region_kind: ..." or the normaliser's failure. `payload_sha256`: the record's
// source_record_hash when the caller has worked it out already; `tree_of_sgf`: the record's SGF
// read already, `variations_of_tree` its count of move sequences, `position_known` called once
// the position is known (see normalize_problem_sgf).
PreparedRecord prepare_source_record(const SourceRecord &record,
                                     const std::optional<QString> &payload_sha256 = std::nullopt,
                                     const shared::SGFNode *tree_of_sgf = nullptr,
                                     std::optional<int> variations_of_tree = std::nullopt,
                                     const PositionKnown &position_known = {});
QString source_record_hash(const SourceRecord &record);
QJsonObject problem_text_json(const ProblemTextEntry &entry);

} // namespace eklo::problems
