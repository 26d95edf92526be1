/*
 * Checks a source record, has its SGF normalised and lays the outcome out as database column
 * values. prepare_source_record joins the three results: the normalised problem, the name of the
 * policy used and the record hash. problem_values then reads both the normalised problem and the
 * copied source record, so it needs a PreparedRecord that has been filled. The hash is built from
 * a JSON object, for which problem_text_json supplies the catalog texts.
 */
#include "eklo_problems/ingest/source_record.h"

#include "eklo_problems/ingest/canonical_json.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

namespace eklo::problems {

namespace {

QJsonValue optional_json(const std::optional<QString> &s) { return s ? QJsonValue(*s) : QJsonValue(); }
QVariant optional_variant(const std::optional<QString> &s) { return s ? QVariant(*s) : QVariant(); }

} // namespace

// Absent texts become JSON null and not an empty string, so the two give different record hashes.
// A field added here changes the hash of each record that has catalog texts.
QJsonObject problem_text_json(const ProblemTextEntry &entry) {
    return QJsonObject{{"language_code", entry.language_code},
                       {"title", optional_json(entry.title)},
                       {"question", optional_json(entry.question)},
                       {"hint", optional_json(entry.hint)},
                       {"explanation", optional_json(entry.explanation)}};
}

// Texts and attachments go in as arrays, so their order counts. source_code, external_id,
// region_kind, source_url and parent_external_id are left out: a change to those alone gives the
// same hash. Raising NORMALIZATION_VERSION changes the hash even when the record is the same.
QString source_record_hash(const SourceRecord &record) {
    QJsonArray texts;
    for (const ProblemTextEntry &entry : record.catalog_texts) texts.append(problem_text_json(entry));
    QJsonArray attachments;
    // The digest stands in for the content, which keeps raw bytes out of the JSON.
    for (const SourceAttachment &a : record.attachments)
        attachments.append(QJsonArray{a.filename, a.media_type, sha256_hex(a.content)});
    const QJsonObject hashed{
        {"normalization_version", NORMALIZATION_VERSION},
        {"raw_sgf", record.raw_sgf},
        {"difficulty", optional_json(record.difficulty)},
        {"rating", record.rating ? QJsonValue(*record.rating) : QJsonValue()},
        {"rating_uncertain", record.rating_uncertain},
        {"problem_type", optional_json(record.problem_type)},
        {"problem_goal", optional_json(record.problem_goal)},
        {"language_code", record.language_code},
        {"extract_sgf_text", record.extract_sgf_text},
        {"catalog_texts", texts},
        {"raw_payload", record.raw_payload},
        {"attachments", attachments},
    };
    return sha256_hex(canonical_json(hashed));
}

PreparedRecord prepare_source_record(const SourceRecord &record, const std::optional<QString> &payload_sha256,
                                     const shared::SGFNode *tree_of_sgf, std::optional<int> variations_of_tree,
                                     const PositionKnown &position_known) {
    // The checks come before the normaliser, so a refused record never reaches position_known.
    // Trimming serves the test only; the identifiers are kept as given.
    if (record.source_code.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("source_code is required"));
    if (record.external_id.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("external_id is required"));
    if (!VALID_REGIONS.contains(record.region_kind))
        throw core::ValueError(QStringLiteral("unknown region_kind: ") + record.region_kind);
    PreparedRecord out;
    out.normalized = normalize_problem_sgf(record.raw_sgf, record.region_kind, false, tree_of_sgf, variations_of_tree,
                                           position_known);
    out.normalization_policy = record.region_kind == u"full_board" ? QStringLiteral("preserve_color_bottom_left_v3")
                                                                   : QStringLiteral("black_to_play_bottom_left_v3");
    // A hash handed in is used as it is, without being compared with the record.
    out.payload_sha256 = payload_sha256 ? *payload_sha256 : source_record_hash(record);
    out.source = record;
    return out;
}

QVariantMap PreparedRecord::problem_values() const {
    const NormalizedProblem &n = normalized;
    QJsonObject markup;
    for (auto it = n.initial_markup.begin(); it != n.initial_markup.end(); ++it)
        markup.insert(it.key(), QJsonArray::fromStringList(it.value()));
    // Indexes 0 to 3 are min x, min y, max x and max y. Without a bounding box all four columns
    // are null.
    const auto box = [&](int i) { return n.bbox ? QVariant((*n.bbox)[size_t(i)]) : QVariant(); };
    return QVariantMap{
        {"canonical_sgf", n.sgf},
        {"board_width", n.board_width},
        {"board_height", n.board_height},
        {"to_play", n.to_play},
        {"transform_name", n.transform},
        {"color_normalized", n.color_swapped},
        {"position_sha256", n.position_hash},
        {"tree_sha256", n.tree_hash},
        {"stone_count", n.stone_count},
        {"solution_variations_count", n.solution_variations_count},
        {"initial_markup", QVariant::fromValue(markup)},
        {"bbox_min_x", box(0)},
        {"bbox_min_y", box(1)},
        {"bbox_max_x", box(2)},
        {"bbox_max_y", box(3)},
        {"region_kind", source.region_kind},
        {"normalization_policy", normalization_policy},
        {"rating", source.rating ? QVariant(*source.rating) : QVariant()},
        {"rating_uncertain", source.rating_uncertain},
        {"problem_type", optional_variant(source.problem_type)},
        {"problem_goal", optional_variant(source.problem_goal)},
    };
}

} // namespace eklo::problems
