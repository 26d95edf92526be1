/*
 * Converts import plans and their records to JSON and back. Plain fields are written in every
 * case, while optional ones go through put, which omits the key when there is no value, so absence
 * survives a round trip. Reading is lenient: a missing or wrongly typed value turns into a default
 * instead of an error, so a caller cannot tell damaged input from empty input. A new field needs a
 * line in both directions, or it is lost on the way.
 */
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QJsonValue>

namespace eklo::book::editor {

namespace {

QJsonArray ints(const QList<int> &values) {
    QJsonArray out;
    for (int v : values) out.append(v);
    return out;
}

// A value that is not an array gives an empty list. An element that is not a whole number in int
// range becomes 0, so the others keep their places.
QList<int> ints_of(const QJsonValue &value) {
    QList<int> out;
    for (const QJsonValue &v : value.toArray()) out << v.toInt();
    return out;
}

QStringList strings_of(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &v : value.toArray()) out << v.toString();
    return out;
}

// An optional that holds an empty list or text is still written, as an empty array or string, and
// so stays distinct from an absent one.
template <class T, class F>
void put(QJsonObject &json, const char *key, const std::optional<T> &value, F &&convert) {
    if (value) json[QLatin1String(key)] = convert(*value);
}

// A missing key and a null both read as absent, but a value of another type, such as a number,
// gives a present, empty string.
std::optional<QString> text_of(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value.toString();
}

} // namespace

QJsonObject PlanRecord::to_json() const {
    QJsonObject json{{"chapter", chapter},
                     {"mode", mode},
                     {"source", source},
                     {"family", QJsonArray::fromStringList(family)},
                     {"sgf", sgf},
                     {"size", QJsonArray{size.first, size.second}},
                     {"label", label},
                     {"internal_sources", QJsonArray::fromStringList(internal_sources)},
                     {"reasons", QJsonArray::fromStringList(reasons)}};
    // Target maps have no fixed set of keys, so whatever is put in them must be of a kind that
    // QJsonObject::fromVariantMap can carry.
    QJsonArray target_list;
    for (const QVariantMap &target : targets) target_list.append(QJsonObject::fromVariantMap(target));
    json["targets"] = target_list;
    QJsonObject hashes;
    for (auto it = source_hashes.begin(); it != source_hashes.end(); ++it) hashes[it.key()] = it.value();
    json["source_hashes"] = hashes;
    const auto same = [](const auto &v) { return QJsonValue(v); };
    put(json, "validation", validation, same);
    put(json, "frame_numbers", frame_numbers, ints);
    put(json, "original_sgf", original_sgf, same);
    put(json, "original_diagram_id", original_diagram_id, same);
    put(json, "game_page", game_page, same);
    put(json, "relation_proof", relation_proof, same);
    put(json, "node_path", node_path, ints);
    put(json, "output_name", output_name, same);
    return json;
}

PlanRecord PlanRecord::from_json(const QJsonObject &json) {
    PlanRecord r;
    r.chapter = json.value("chapter").toInt();
    // The fallback applies when the key is missing or holds no string; an empty string is kept as
    // it is.
    r.mode = json.value("mode").toString(QStringLiteral("sequence"));
    r.source = json.value("source").toString();
    r.family = strings_of(json.value("family"));
    r.sgf = json.value("sgf").toString();
    const QJsonArray size = json.value("size").toArray();
    // Only an array of exactly two replaces the 19 by 19 set by the struct; any other length is
    // ignored.
    if (size.size() == 2) r.size = {size[0].toInt(), size[1].toInt()};
    for (const QJsonValue &target : json.value("targets").toArray()) r.targets << target.toObject().toVariantMap();
    r.label = json.value("label").toString();
    r.internal_sources = strings_of(json.value("internal_sources"));
    r.reasons = strings_of(json.value("reasons"));
    const QJsonObject hashes = json.value("source_hashes").toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it) r.source_hashes.insert(it.key(), it.value().toString());
    r.validation = text_of(json, "validation");
    // Only the key's presence counts here: a null gives a present, empty list, unlike the fields
    // read through text_of. The same holds for relation_proof and node_path.
    if (json.contains("frame_numbers")) r.frame_numbers = ints_of(json.value("frame_numbers"));
    r.original_sgf = text_of(json, "original_sgf");
    // toInteger reads the full 64 bits, where toInt would give 0 for an id beyond int range.
    if (json.contains("original_diagram_id") && !json.value("original_diagram_id").isNull())
        r.original_diagram_id = json.value("original_diagram_id").toInteger();
    if (json.contains("game_page") && !json.value("game_page").isNull()) r.game_page = json.value("game_page").toInt();
    if (json.contains("relation_proof")) r.relation_proof = json.value("relation_proof").toArray();
    if (json.contains("node_path")) r.node_path = ints_of(json.value("node_path"));
    r.output_name = text_of(json, "output_name");
    return r;
}

// Counts entries, not distinct links: records with 3 and 2 targets give 5 even if both name the
// same frame.
int ImportPlan::target_count() const {
    int n = 0;
    for (const PlanRecord &record : records) n += static_cast<int>(record.targets.size());
    return n;
}

// link_count is written as stored and not recounted, so code that changes the records must update
// it first, as merge_import_records does.
QJsonObject ImportPlan::to_json() const {
    QJsonArray record_list;
    for (const PlanRecord &record : records) record_list.append(record.to_json());
    QJsonObject json{{"folder", folder},
                     {"scope", scope},
                     {"records", record_list},
                     {"errors", QJsonArray::fromStringList(errors)},
                     {"warnings", QJsonArray::fromStringList(warnings)},
                     {"link_count", link_count},
                     {"unmapped_sources", QJsonArray::fromStringList(unmapped_sources)},
                     {"partial_links", partial_links}};
    const auto same = [](const auto &v) { return QJsonValue(v); };
    put(json, "profile", profile, same);
    put(json, "workflow", workflow, same);
    put(json, "section_signature", section_signature, same);
    put(json, "placement_records", placement_records, same);
    put(json, "placement_text_changes", placement_text_changes, same);
    put(json, "placement_database", placement_database, same);
    // QJsonValue cannot be built from a QStringList, so this field needs its own conversion
    // instead of same.
    put(json, "skipped_errors", skipped_errors, [](const QStringList &v) { return QJsonArray::fromStringList(v); });
    put(json, "_saved_placements", saved_placements, same);
    put(json, "_placement_backup", placement_backup, same);
    return json;
}

ImportPlan ImportPlan::from_json(const QJsonObject &json) {
    // Keys not read below are dropped, so loading a plan and writing it again does not preserve
    // foreign entries.
    ImportPlan p;
    p.folder = json.value("folder").toString();
    p.profile = text_of(json, "profile");
    p.workflow = text_of(json, "workflow");
    p.scope = json.value("scope").toString();
    // An element that is not an object still yields a record, filled with defaults, so the record
    // count equals the array length.
    for (const QJsonValue &record : json.value("records").toArray())
        p.records << PlanRecord::from_json(record.toObject());
    p.errors = strings_of(json.value("errors"));
    p.warnings = strings_of(json.value("warnings"));
    p.link_count = json.value("link_count").toInt();
    p.unmapped_sources = strings_of(json.value("unmapped_sources"));
    p.partial_links = json.value("partial_links").toBool();
    p.section_signature = text_of(json, "section_signature");
    if (json.contains("placement_records")) p.placement_records = json.value("placement_records").toArray();
    if (json.contains("placement_text_changes"))
        p.placement_text_changes = json.value("placement_text_changes").toArray();
    p.placement_database = text_of(json, "placement_database");
    if (json.contains("skipped_errors")) p.skipped_errors = strings_of(json.value("skipped_errors"));
    // The value may itself be null: put writes it as null, and the contains test reads it back as
    // present, so "saved as null" and "never saved" stay apart.
    if (json.contains("_saved_placements")) p.saved_placements = json.value("_saved_placements");
    if (json.contains("_placement_backup")) p.placement_backup = json.value("_placement_backup");
    return p;
}

} // namespace eklo::book::editor
