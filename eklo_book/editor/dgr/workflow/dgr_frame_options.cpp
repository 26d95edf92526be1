/*
 * Keeps per-frame options in a JSON object keyed by page and position, and carries them from
 * storage to the import plan. The sidecar functions tie the options to one book and to the exact
 * bytes of a mapping file. Source names reach their options through the mapping's slot, which
 * yields the import types and tree families that import_trees works with. placement_records merges
 * the options into stored records, and finalize_frame_plan splits Static files out of a plan and
 * attaches the placement records whose links remain in it.
 */
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_tree_families.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/slots/structured_diagram_import.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"

#include <QFileInfo>
#include <QSet>

namespace eklo::book::editor::dgr_workflows {

namespace pdgr = eklo::problems::dgr;

const QStringList &FRAME_STYLES() {
    static const QStringList styles{"D0", "D1", "D2", "D3"};
    return styles;
}

const QStringList &IMPORT_TYPES() {
    static const QStringList types{DYNAMIC, STATIC};
    return types;
}

QString slot_key(int page, int position) { return QStringLiteral("%1:%2").arg(page).arg(position); }
QString slot_key(const BookTarget &frame) { return slot_key(frame.page, frame.position); }

QJsonObject frame_options(const FrameOptionsMap &options, const BookTarget &frame) {
    return options.value(slot_key(frame)).toObject();
}

namespace {

// A missing key, a value that is not a string and an empty string all give the fallback.
QString text_or(const QJsonObject &record, const char *key, const QString &fallback) {
    const QString value = record.value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
}

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

bool is_sgf(const QString &path) {
    return QFileInfo(path).suffix().compare(QLatin1String("sgf"), Qt::CaseInsensitive) == 0;
}

std::optional<qint64> whole(const QJsonValue &value) { return dgr::whole_number(value); }

} // namespace

std::pair<QString, QString> option_columns(const FrameOptionsMap &options, const BookTarget &frame) {
    const QJsonObject record = frame_options(options, frame);
    return {text_or(record, "style", QStringLiteral("D3")), text_or(record, "import_type", DYNAMIC)};
}

// Walks the files in order, collecting Dynamic ones into a run that is grouped into trees when it
// ends. With a, b, c, d in one family and c Static, the output is the trees of a and b, then c
// alone, then those of d.
std::vector<pdgr::SequenceTree> import_trees(const QStringList &paths, const QMap<QString, QString> &types,
                                             const std::optional<QMap<QString, QString>> &groups,
                                             bool infer_unnumbered) {
    // Types are checked for the whole list first, so a bad one throws before any file is read.
    for (const QString &path : paths)
        if (!IMPORT_TYPES().contains(types.value(file_name(path), DYNAMIC)))
            throw core::ValueError(QStringLiteral("Choose Dynamic or Static."));
    std::vector<pdgr::SequenceTree> trees;
    QStringList run;
    QList<pdgr::Frame> frames;
    const auto emit_run = [&] {
        if (run.isEmpty()) return;
        for (auto &tree : pdgr::group_adjacent_dgr(run, frames, infer_unnumbered)) trees.push_back(std::move(tree));
        run.clear();
        frames.clear();
    };
    std::optional<QString> key;
    std::optional<pdgr::Board> previous;
    for (const QString &path : paths) {
        const QString name = file_name(path);
        // Without groups each file gets the same empty key, so the family never changes. With
        // groups, a file missing from the map falls back to its own name and so forms a family of
        // its own.
        const QString group = groups ? groups->value(name, name) : QString();
        if (key && *key != group) {
            emit_run();
            // The previous board serves as context for reading the next Dynamic file, and must not
            // leak from one family into another.
            previous.reset();
        }
        key = group;
        if (types.value(name, DYNAMIC) == STATIC) {
            // Flushing the pending run first keeps the trees in the order of the paths.
            emit_run();
            const auto printed = structured_diagram_import::interpret(path, QStringList{});
            for (auto &tree : pdgr::group_adjacent_dgr({path}, QList<pdgr::Frame>{printed.frame}, false))
                trees.push_back(std::move(tree));
            continue;
        }
        const auto read = structured_diagram_import::interpret(path, std::nullopt, previous);
        previous = read.board;
        run << path;
        frames << read.frame;
    }
    emit_run();
    return trees;
}

QString frame_sidecar_path(const QString &mapping_path) { return mapping_path + QStringLiteral(".frames.json"); }

// The digest is taken from the mapping file on disk, so the mapping must be written before its
// sidecar. Saving the mapping again with other content makes load_frame_sidecar reject this
// sidecar.
void save_frame_sidecar(const QString &mapping_path, qint64 book_id, const FrameOptionsMap &options) {
    const QString target = frame_sidecar_path(mapping_path);
    const QByteArray bytes = dgr::ordered_json(
        {{"book_id", book_id}, {"mapping_sha256", dgr::digest(mapping_path)}, {"frame_options", options}});
    // The temporary name is built from the target without its extension: "m.json.frames.json"
    // gives the stem "m.json.frames".
    QString stem = target;
    stem.chop(5); // ".json"
    dgr::write_replacing(target, dgr::unique_temp_path(stem), bytes);
}

std::optional<FrameOptionsMap> load_frame_sidecar(const QString &mapping_path, qint64 book_id) {
    const QString path = frame_sidecar_path(mapping_path);
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QJsonValue value = dgr::read_json(path, QStringLiteral("Frame options"));
    const QString invalid = QStringLiteral("Invalid frame options.");
    if (!value.isObject()) throw core::ValueError(invalid);
    const QJsonObject sidecar = value.toObject();
    // A book_id that is missing or not a whole number yields an empty optional, which compares
    // unequal and is reported as another book.
    if (whole(sidecar.value("book_id")) != book_id)
        throw core::ValueError(QStringLiteral("Frame options belong to another book."));
    if (sidecar.value("mapping_sha256").toString() != dgr::digest(mapping_path))
        throw core::ValueError(QStringLiteral("Mapping changed since its frame options were saved."));
    if (!sidecar.value("frame_options").isObject()) throw core::ValueError(invalid);
    const QJsonObject options = sidecar.value("frame_options").toObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (!it.value().isObject()) throw core::ValueError(invalid);
        const QJsonObject record = it.value().toObject();
        // Both keys may be absent, since readers supply defaults, but a present value must be one
        // of the listed strings. A number fails too, because toString turns it into an empty
        // string. Other keys of the record are not checked here.
        const QJsonValue style = record.value("style"), type = record.value("import_type");
        if ((!style.isUndefined() && !FRAME_STYLES().contains(style.toString())) ||
            (!type.isUndefined() && !IMPORT_TYPES().contains(type.toString())))
            throw core::ValueError(invalid);
    }
    return options;
}

// A source without an assigned slot, or whose frame has no stored type, is entered as Dynamic, so
// each source name has an entry.
QMap<QString, QString> source_import_types(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                                           const FrameOptionsMap &options) {
    QMap<QString, QString> out;
    for (const WorkflowSource &source : sources) {
        const QString name = source.file_name();
        const auto slot = assignment(mapping, name);
        const QJsonObject record = slot ? options.value(slot_key(slot->first, slot->second)).toObject() : QJsonObject();
        out.insert(name, text_or(record, "import_type", DYNAMIC));
    }
    return out;
}

namespace {

// Roles that say nothing about structure; any other role counts as structural when families are
// worked out.
bool plain_role(const QString &role) {
    return role.isEmpty() || role == QLatin1String("diagram") || role == QLatin1String("game");
}

} // namespace

// Copies the frames, overlays their options and the roles of their sources, and lets the family
// planner group them. The family's link id, written as text, becomes the group name that
// import_trees compares.
std::optional<QMap<QString, QString>> source_tree_groups(const TreeGroupInput &input) {
    QMap<dgr_tree_families::Slot, BookTarget> rows;
    for (BookTarget row : input.targets) {
        const QJsonObject record = frame_options(input.options, row);
        const QString source = record.value("style_source").toString();
        // The frame's own style is dropped and only one set from text or by hand is put back. A
        // style whose source is "heading" therefore does not reach the planner as an explicit one.
        row.extra.remove("style");
        if (source == QLatin1String("text") || source == QLatin1String("manual"))
            row.extra["style"] = record.value("style").toString();
        if (const auto parent = whole(record.value("parent"))) {
            row.extra["parent"] = *parent;
            row.extra["parent_manual"] = true;
        }
        if (const QString role = record.value("role").toString(); !role.isEmpty()) row.extra["role"] = role;
        rows.insert({row.page, row.position}, row);
    }
    QList<dgr_tree_families::FamilySource> family_sources;
    for (const WorkflowSource &source : input.sources) {
        const auto slot = assignment(input.mapping, source.file_name());
        family_sources.append({source.path, source.role, slot});
        // Runs after the options were applied, so a structural role of the assigned source
        // overrides the role stored for the frame.
        if (slot && rows.contains(*slot) && !plain_role(source.role)) rows[*slot].extra["role"] = source.role;
    }
    // In this mode, without D styles, a map is returned only if at least one frame has a parent or
    // a structural role.
    if (input.mode == STRUCTURED_POSITION && !input.use_d_styles) {
        const bool structured = std::any_of(rows.begin(), rows.end(), [](const BookTarget &row) {
            return row.extra.contains("parent") || !plain_role(row.extra.value("role").toString());
        });
        if (!structured) return std::nullopt;
    }
    const auto families = dgr_tree_families::source_position_families(family_sources, rows, input.owners,
                                                                      input.use_d_styles);
    QMap<QString, QString> out;
    for (const auto &source : family_sources) {
        if (!source.entry || !rows.contains(*source.entry)) continue;
        const qint64 link = rows.value(*source.entry).link_id;
        // A link that the planner put in no family stands for itself: link 12 without an entry
        // gives the group "12". Sources with no slot, or a slot out of scope, were skipped above
        // and are absent from the map.
        out.insert(file_name(source.path), QString::number(families.value(link, link)));
    }
    return out;
}

QList<QJsonObject> placement_records(const PlacementInput &input) {
    // Holds pointers into input.sources, which stay valid because the input is const and outlives
    // this call.
    QHash<QPair<int, int>, const WorkflowSource *> by_slot;
    for (const WorkflowSource &source : input.sources)
        if (const auto slot = assignment(input.mapping, source.file_name()))
            by_slot.insert({slot->first, slot->second}, &source);
    QList<QJsonObject> out;
    for (const BookTarget &frame : input.targets) {
        const QJsonObject options = frame_options(input.options, frame);
        // Starts from the stored record, or an empty one for a new link, so keys not written below
        // survive the update.
        QJsonObject record = input.stored.value(frame.link_id);
        record["link_id"] = frame.link_id;
        record["page"] = frame.page;
        record["position"] = frame.position;
        record["title"] = frame.title;
        record["style"] = text_or(options, "style", QStringLiteral("D3"));
        record["style_source"] = text_or(options, "style_source", QStringLiteral("heading"));
        record["import_type"] = text_or(options, "import_type", DYNAMIC);
        if (const WorkflowSource *source = by_slot.value({frame.page, frame.position});
            source && !source->rule_id.isEmpty()) {
            record["role"] = source->role;
            record["structure_rule"] = source->rule_id;
            record["section_path"] = input.sections.value(frame.link_id);
        }
        out << record;
    }
    return out;
}

// Works on a copy and leaves the given plan untouched. If a record targets a and b and only b is
// Static, the record keeps the target for a, and a new record "Static: b" carries the one for b.
ImportPlan finalize_frame_plan(const ImportPlan &plan, const QString &kind, const QMap<QString, QString> &import_types,
                               const std::optional<FramePlacements> &placements) {
    ImportPlan out = plan;
    if (kind != QLatin1String("chapters")) {
        QList<PlanRecord> kept, statics;
        for (PlanRecord record : plan.records) {
            QList<QVariantMap> targets;
            for (const QVariantMap &target : record.targets) {
                const QString name = target.value("source_file").toString();
                if (import_types.value(name, DYNAMIC) != STATIC) {
                    targets << target;
                    continue;
                }
                QString path;
                // Targets name only the file, so the full path is looked up among the family
                // members, then in the record's main source.
                for (const QString &member : record.family)
                    if (file_name(member) == name) path = member;
                if (path.isEmpty() && file_name(record.source) == name) path = record.source;
                try {
                    if (path.isEmpty()) throw core::ValueError(QStringLiteral("source file is not in the plan"));
                    // The file is read again on its own, so its tree holds the printed board and
                    // nothing from related files.
                    const auto trees = import_trees({path}, {{name, STATIC}});
                    if (trees.size() != 1) throw core::ValueError(QStringLiteral("expected one static tree"));
                    const QString sgf = trees.front().sgf();
                    pdgr::validate_sequence_sgf(sgf, {path});
                    PlanRecord alone;
                    alone.chapter = record.chapter;
                    alone.mode = QStringLiteral("sequence");
                    alone.source = path;
                    alone.family = {path};
                    alone.sgf = sgf;
                    alone.size = trees.front().size;
                    alone.source_hashes = source_hashes({path});
                    QVariantMap linked = target;
                    linked["n_var"] = 1;
                    alone.targets = {linked};
                    alone.label = QStringLiteral("Static: ") + name;
                    statics << alone;
                } catch (const core::Error &error) {
                    // A failing file adds an error and loses its target, while the other targets
                    // are still processed.
                    out.errors << QStringLiteral("%1: %2").arg(name, error.message());
                }
            }
            record.targets = targets;
            // A record left without targets is dropped; the Static records follow the kept ones,
            // so the order of the plan can change.
            if (!record.targets.isEmpty()) kept << record;
        }
        out.records = kept + statics;
        // Recounted because targets of failed files are gone.
        out.link_count = out.target_count();
    }
    if (placements) {
        // Links are collected from the finished records, so a frame whose Static file failed gets
        // no placement record either. This part runs for the chapters kind as well.
        QSet<qint64> linked;
        for (const PlanRecord &record : out.records)
            for (const QVariantMap &target : record.targets) linked.insert(target.value("link_id").toLongLong());
        QJsonArray records;
        for (const QJsonObject &record : placements->records)
            if (linked.contains(record.value("link_id").toInteger())) records.append(record);
        out.placement_records = records;
        out.placement_text_changes = placements->text_changes;
        out.placement_database = placements->database;
        out.warnings << placements->issues;
    }
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
