/*
 * Joins planned records whose frames all name the same task link into one record with a combined
 * SGF tree. Records are first sorted into families by that link; the frames of each family of two
 * or more go to combine_group, and the outcome is kept by record index, so plan.records stays
 * untouched until the last loop rebuilds it. A family that cannot be combined keeps its separate
 * records and adds a warning.
 */
#include "eklo_book/editor/dgr/planning/diagram_relation_import.h"

#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace eklo::book::editor::diagram_relations {

namespace {

// The task link every target of the record names, when all carry the structured relation.
std::optional<qint64> family_link(const PlanRecord &record) {
    // A record with no targets, or with a target that lacks the relation, has a null task or names
    // a second task, gets no link and passes through unmerged.
    if (record.targets.isEmpty()) return std::nullopt;
    std::optional<qint64> link;
    for (const QVariantMap &target : record.targets) {
        const QVariant task = target.value("task_link_id");
        if (!target.value("structured_relation").toBool() || task.isNull() || !task.isValid()) return std::nullopt;
        const qint64 id = task.toLongLong();
        if (link && *link != id) return std::nullopt;
        link = id;
    }
    return link;
}

struct Member {
    QJsonObject fields;
    // Both indices survive the sort below, so a new variant number can be written back to the
    // target it was made for.
    qsizetype record = 0; // index in the family
    qsizetype target = 0;
};

} // namespace

void merge_import_records(ImportPlan &plan) {
    QList<qint64> order;
    QHash<qint64, QList<qsizetype>> families; // task link -> record indices
    for (qsizetype i = 0; i < plan.records.size(); ++i) {
        const auto link = family_link(plan.records[i]);
        if (!link) continue;
        // QHash iterates in no fixed order; this list keeps the links as first met, so warnings
        // come out in plan order.
        if (!families.contains(*link)) order << *link;
        families[*link] << i;
    }
    QHash<qsizetype, PlanRecord> merged_at; // first record index -> merged record
    QSet<qsizetype> dropped;
    for (qint64 root : order) {
        const QList<qsizetype> indices = families.value(root);
        if (indices.size() < 2) continue;
        QList<Member> members;
        QStringList joined;
        QMap<QString, QString> hashes;
        for (qsizetype r = 0; r < indices.size(); ++r) {
            const PlanRecord &record = plan.records[indices[r]];
            joined << record.family;
            for (auto it = record.source_hashes.begin(); it != record.source_hashes.end(); ++it)
                hashes.insert(it.key(), it.value());
            for (qsizetype t = 0; t < record.targets.size(); ++t) {
                QJsonObject fields = QJsonObject::fromVariantMap(record.targets[t]);
                // Negative id made from the record's index in the plan: frames of one record share
                // it, other records differ. Index 0 gives -1 and index 4 gives -5.
                fields.insert("diagram_id", -(indices[r] + 1));
                fields.insert("sgf", record.sgf);
                if (!fields.value("box").isArray() || fields.value("box").toArray().size() != 4)
                    fields.insert("box", QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()});
                members << Member{fields, r, t};
            }
        }
        // False sorts before true, so the frame whose own link is the root comes first, then page
        // and position decide. With root 7, link 7 on page 5 precedes link 9 on page 2.
        std::stable_sort(members.begin(), members.end(), [root](const Member &a, const Member &b) {
            const auto key = [root](const QJsonObject &m) {
                return std::tuple(m.value("link_id").toInteger() != root, m.value("page").toInt(),
                                  m.value("position").toInt());
            };
            return key(a.fields) < key(b.fields);
        });
        QList<QJsonObject> fields;
        for (const Member &m : members) fields << m.fields;
        try {
            const diagram_connections::MergeRecord result = diagram_connections::combine_group(fields);
            PlanRecord record = plan.records[indices.front()];
            record.sgf = result.sgf;
            record.size = result.size;
            record.targets.clear();
            // result.links is read with the index of members, so nothing may reorder either list
            // between the sort and this loop.
            for (qsizetype k = 0; k < members.size(); ++k) {
                QVariantMap target = plan.records[indices[members[k].record]].targets[members[k].target];
                target["n_var"] = result.links[k].value("new_n_var").toInt();
                record.targets << target;
            }
            record.family = joined;
            record.source_hashes = hashes;
            record.validation = QStringLiteral("relation_merge");
            QJsonArray proof;
            for (const QJsonObject &m : fields) proof.append(m);
            record.relation_proof = proof;
            record.label = QStringLiteral("Карта текста: группа %1").arg(root);
            // Reached only when combining succeeded; an Error thrown earlier leaves both
            // containers without this family, so its records are kept.
            merged_at.insert(indices.front(), record);
            for (qsizetype i : indices) dropped.insert(i);
            plan.partial_links = true;
        } catch (const core::Error &error) {
            plan.warnings
                << QStringLiteral("Группа %1: автоматическое объединение пропущено: %2").arg(root).arg(error.message());
        }
    }
    QList<PlanRecord> records;
    for (qsizetype i = 0; i < plan.records.size(); ++i) {
        // The first index of a merged family is in dropped as well, so merged_at has to be asked
        // first.
        if (merged_at.contains(i)) records << merged_at.value(i);
        else if (!dropped.contains(i)) records << plan.records[i];
    }
    plan.records = records;
    plan.link_count = plan.target_count();
}

} // namespace eklo::book::editor::diagram_relations
