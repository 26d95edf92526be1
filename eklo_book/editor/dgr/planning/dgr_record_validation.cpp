/*
 * Compares a plan record with what its stored proof or source files give at the moment of import.
 * Merges, placements and task families are built again and must equal the record's SGF as text,
 * while games and plain sequences are checked against their files. A game must also keep the main
 * line of its original. The first difference raises an error, and a plain return means the record
 * may go on.
 */
#include "eklo_book/editor/dgr/planning/dgr_record_validation.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"
#include "eklo_book/editor/slots/structured_diagram_import.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QHash>
#include <QJsonArray>

namespace eklo::book::editor::dgr_workflows {

namespace {

// Runs the merge again from the members stored in the record. A missing proof counts as an empty
// list of members.
void check_relation_merge(const PlanRecord &record) {
    QList<QJsonObject> members;
    for (const QJsonValue &m : record.relation_proof.value_or(QJsonArray())) members << m.toObject();
    const auto merged = diagram_connections::combine_group(members);
    if (merged.sgf != record.sgf) throw core::ValueError(QStringLiteral("Карта объединения изменена после просмотра."));
    QHash<qint64, int> fresh;
    for (const QJsonObject &link : merged.links)
        fresh.insert(link.value("link_id").toInteger(), link.value("new_n_var").toInt());
    for (const QVariantMap &target : record.targets) {
        const qint64 link = target.value("link_id").toLongLong();
        // `contains` is needed because `value` returns 0 for an unknown link, which would pass for
        // a target whose frame number is 0.
        if (!fresh.contains(link) || fresh.value(link) != target.value("n_var").toInt())
            throw core::ValueError(QStringLiteral("Привязки кадров изменены после просмотра."));
    }
}

// Every node of the old main line is still there, with every old property and its values.
void check_game_main_line(const PlanRecord &record) {
    // Follows the first child of each node in both trees at once. The new tree may add nodes,
    // properties and variations but may not lose any of the old line: an original of three nodes
    // passes against five if the first three match, and fails against two.
    const shared::SGFParser parser;
    const auto old_root = parser.parse_tree(record.original_sgf.value_or(QString()));
    const auto new_root = parser.parse_tree(record.sgf);
    const QString changed = QStringLiteral("The original game main line was changed.");
    // Without a readable original there is nothing the new tree can be shown to keep.
    if (!old_root || !new_root) throw core::ValueError(changed);
    const shared::SGFNode *old_node = old_root.get();
    const shared::SGFNode *new_node = new_root.get();
    while (old_node) {
        if (!new_node) throw core::ValueError(changed);
        for (const auto &property : old_node->properties) {
            const QStringList *values = new_node->get_property(property.name);
            // Lists are compared in order, so the same values in another order count as a change.
            if (!values || *values != property.values) throw core::ValueError(changed);
        }
        old_node = old_node->children.empty() ? nullptr : old_node->children.front().get();
        new_node = new_node->children.empty() ? nullptr : new_node->children.front().get();
    }
}

} // namespace

void validate_record(const PlanRecord &record) {
    // A record without a validation name, or with one not listed below, gets the plain sequence
    // check of the last branch.
    const QString kind = record.validation.value_or(QStringLiteral("sequence"));
    if (kind == QLatin1String("relation_merge")) {
        check_relation_merge(record);
    } else if (kind == QLatin1String("placement_sgf")) {
        const auto [sgf, size] = structured_diagram_import::select_sgf(record.source,
                                                                       record.node_path.value_or(QList<int>{}));
        if (sgf != record.sgf)
            throw core::ValueError(QStringLiteral("SGF source or selected node changed after preview."));
    } else if (kind == QLatin1String("task_family")) {
        if (task_family_sgf(record.family) != record.sgf)
            throw core::ValueError(QStringLiteral("Task family changed after preview."));
    } else if (kind == QLatin1String("game")) {
        // A game has to pass both checks: the first ties the SGF to the files and frame numbers,
        // the second to the original game.
        problems::dgr::validate_sequence_sgf(record.sgf, record.family, record.frame_numbers, true);
        check_game_main_line(record);
    } else {
        problems::dgr::validate_sequence_sgf(record.sgf, record.family);
    }
}

} // namespace eklo::book::editor::dgr_workflows
