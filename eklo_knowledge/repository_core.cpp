/*
 * Stores and reads external references, positions, knowledge items, concepts and the evidence that
 * ties them together. Most writes are a single INSERT with an ON CONFLICT clause, so repeating a
 * call finds the row again instead of adding another. What happens to the old values differs by
 * table: some columns are replaced, some merged, some kept, and that choice is the part to watch
 * when editing. The ids returned by the upserts are what the link and evidence methods take, so
 * those rows have to be written first.
 */
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/repository_sql.h"

#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::knowledge {

using detail::json_param;
using detail::nullable;
using detail::text_or_null;

namespace {

// toLongLong turns a NULL into 0, which would look like a real id, so NULL is mapped to nullopt
// first.
std::optional<qint64> optional_id(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}

} // namespace

ExternalReference GoKnowledgeRepository::upsert_external_ref(const QString &source_system, const QString &entity_type,
                                                             const QString &external_id, const ExternalRefFields &f) {
    // The conflict key is the full seven-part identity. A repeat replaces checksum and metadata
    // outright, without merging, and stamps last_verified_at. DO UPDATE also makes RETURNING yield
    // the row on a conflict, which DO NOTHING would not; rows.first() below depends on that.
    const auto rows =
        run(QStringLiteral(
                "INSERT INTO knowledge_core.external_refs (source_system, database_name, schema_name, table_name, "
                "entity_type, external_id, external_sub_id, content_checksum, metadata) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb) "
                "ON CONFLICT (source_system, database_name, schema_name, table_name, entity_type, external_id, "
                "external_sub_id) DO UPDATE SET content_checksum = EXCLUDED.content_checksum, "
                "metadata = EXCLUDED.metadata, last_verified_at = now() "
                "RETURNING external_ref_id, source_system, database_name, schema_name, table_name, entity_type, "
                "external_id, external_sub_id, content_checksum, metadata"),
            {source_system, f.database_name, f.schema_name, f.table_name, entity_type, external_id, f.external_sub_id,
             f.content_checksum, json_param(f.metadata)})
            .rows;
    return ExternalReference::from_row(book::Row(nullptr, rows.first()));
}

qint64 GoKnowledgeRepository::upsert_position(const PositionIdentity &value) {
    value.validate();
    // The canonical hash alone decides identity, so on a repeat the board size, stones, ko state,
    // ruleset and komi stay as first stored. The sequence hash and SGF are replaced only by
    // non-empty text: a stored "ab" survives an incoming "" but gives way to "cd". The hash is
    // trimmed so that stray spaces do not create a second row.
    return returned_id(
        QStringLiteral(
            "INSERT INTO knowledge_core.positions (canonical_hash, sequence_hash, board_size, to_play, stones, "
            "ko_state, ruleset, komi, canonical_sgf) VALUES (?, ?, ?, ?, ?::jsonb, ?::jsonb, ?, ?, ?) "
            "ON CONFLICT (canonical_hash) DO UPDATE SET "
            "sequence_hash = CASE WHEN EXCLUDED.sequence_hash <> '' THEN EXCLUDED.sequence_hash "
            "ELSE knowledge_core.positions.sequence_hash END, "
            "canonical_sgf = CASE WHEN EXCLUDED.canonical_sgf <> '' THEN EXCLUDED.canonical_sgf "
            "ELSE knowledge_core.positions.canonical_sgf END, updated_at = now() RETURNING position_id"),
        {value.canonical_hash.trimmed(), value.sequence_hash, value.board_size, value.to_play, json_param(value.stones),
         json_param(value.ko_state), value.ruleset, value.komi, value.canonical_sgf});
}

void GoKnowledgeRepository::link_position_external_ref(qint64 position_id, qint64 external_ref_id, const QString &role,
                                                       const PositionLinkFields &f) {
    QJsonArray path;
    for (int choice : f.variation_path) path.append(choice);
    // One position may be linked to the same reference under several roles. Repeating a role
    // replaces all its details, so a call without a move number clears the stored one.
    run(QStringLiteral("INSERT INTO knowledge_core.position_external_refs (position_id, external_ref_id, role, "
                       "move_number, variation_path, source_orientation, metadata) "
                       "VALUES (?, ?, ?, ?, ?::jsonb, ?, ?::jsonb) "
                       "ON CONFLICT (position_id, external_ref_id, role) DO UPDATE SET "
                       "move_number = EXCLUDED.move_number, variation_path = EXCLUDED.variation_path, "
                       "source_orientation = EXCLUDED.source_orientation, metadata = EXCLUDED.metadata"),
        {position_id, external_ref_id, role, nullable(f.move_number), json_param(path), nullable(f.source_orientation),
         json_param(f.metadata)});
}

qint64 GoKnowledgeRepository::create_knowledge_item(const QString &item_type, const QString &title,
                                                    const QString &statement, const KnowledgeItemFields &f) {
    // The WHERE on the conflict target limits matching to non-empty fingerprints; items without
    // one are inserted anew each time. On a match the status is left alone, so importing again
    // does not set a changed item back to "extracted". Title and confidence are replaced, even by
    // NULL for confidence. Metadata is merged by top-level key, the new value winning:
    // {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}.
    return returned_id(
        QStringLiteral("INSERT INTO knowledge_core.knowledge_items (item_type, title, statement, status, language, "
                       "confidence, content_fingerprint, metadata) VALUES (?, ?, ?, ?, ?, ?, ?, ?::jsonb) "
                       "ON CONFLICT (content_fingerprint) WHERE content_fingerprint <> '' DO UPDATE SET "
                       "title = EXCLUDED.title, confidence = EXCLUDED.confidence, "
                       "metadata = knowledge_core.knowledge_items.metadata || EXCLUDED.metadata, updated_at = now() "
                       "RETURNING knowledge_id"),
        {item_type, title, statement, f.status, f.language, nullable(f.confidence), f.content_fingerprint,
         json_param(f.metadata)});
}

QList<KnowledgeItem> GoKnowledgeRepository::list_knowledge_items(const std::optional<QString> &status, int limit) {
    // A limit of 0 or less becomes 1, and 50000 becomes 10000.
    limit = std::clamp(limit, 1, 10'000);
    QString sql = QStringLiteral("SELECT knowledge_id, item_type, title, statement, status, language, confidence, "
                                 "metadata, created_at, updated_at FROM knowledge_core.knowledge_items");
    QVariantList params;
    if (status) {
        sql += QStringLiteral(" WHERE status = ?");
        params << *status;
    }
    // now() is fixed for a whole PostgreSQL transaction, so items written together share
    // updated_at; the id breaks the tie and keeps the order stable. The limit is bound last to
    // match its placeholder.
    sql += QStringLiteral(" ORDER BY updated_at DESC, knowledge_id DESC LIMIT ?");
    params << limit;
    QList<KnowledgeItem> out;
    for (const auto &row : run(sql, params).rows) out << KnowledgeItem::from_row(book::Row(nullptr, row));
    return out;
}

void GoKnowledgeRepository::set_knowledge_status(qint64 knowledge_id, const QString &status) {
    if (!knowledge_statuses().contains(status))
        throw core::ValueError(QStringLiteral("Unknown knowledge status: ") + status);
    const auto result = run(QStringLiteral("UPDATE knowledge_core.knowledge_items SET status = ?, updated_at = now() "
                                           "WHERE knowledge_id = ?"),
                            {status, knowledge_id});
    // PostgreSQL counts a matched row even when the status does not change, so zero rows means
    // that the id does not exist.
    if (result.rows_affected != 1) throw core::KeyError(QStringLiteral("Unknown knowledge item: %1").arg(knowledge_id));
}

qint64 GoKnowledgeRepository::upsert_concept(const QString &slug, const QString &preferred_name,
                                             const ConceptFields &f) {
    // The slug is the identity; name and type follow the latest call. COALESCE keeps the stored
    // parent when none is given, as in import_one, so this method can set or change a parent but
    // not clear it. Descriptions, aliases and metadata are merged by top-level key, so keys not
    // passed remain.
    return returned_id(
        QStringLiteral(
            "INSERT INTO knowledge_core.concepts (slug, preferred_name, concept_type, parent_concept_id, descriptions, "
            "aliases, metadata) VALUES (?, ?, ?, ?, ?::jsonb, ?::jsonb, ?::jsonb) "
            "ON CONFLICT (slug) DO UPDATE SET preferred_name = EXCLUDED.preferred_name, "
            "concept_type = EXCLUDED.concept_type, "
            "parent_concept_id = COALESCE(EXCLUDED.parent_concept_id, knowledge_core.concepts.parent_concept_id), "
            "descriptions = knowledge_core.concepts.descriptions || EXCLUDED.descriptions, "
            "aliases = knowledge_core.concepts.aliases || EXCLUDED.aliases, "
            "metadata = knowledge_core.concepts.metadata || EXCLUDED.metadata, updated_at = now() "
            "RETURNING concept_id"),
        {slug, preferred_name, f.concept_type, nullable(f.parent_concept_id), json_param(f.descriptions),
         json_param(f.aliases), json_param(f.metadata)});
}

void GoKnowledgeRepository::link_knowledge_concept(qint64 knowledge_id, qint64 concept_id, double relevance,
                                                   bool is_primary) {
    // Touches only this pair's row: marking a concept primary does not unmark the item's others.
    run(QStringLiteral("INSERT INTO knowledge_core.knowledge_item_concepts (knowledge_id, concept_id, relevance, "
                       "is_primary) VALUES (?, ?, ?, ?) ON CONFLICT (knowledge_id, concept_id) DO UPDATE SET "
                       "relevance = EXCLUDED.relevance, is_primary = EXCLUDED.is_primary"),
        {knowledge_id, concept_id, relevance, is_primary});
}

QList<EvidenceRow> GoKnowledgeRepository::evidence_summary(qint64 knowledge_id) {
    QList<EvidenceRow> out;
    for (const auto &r : run(QStringLiteral("SELECT evidence_id, evidence_type, fragment_id, external_ref_id, "
                                            "position_id, relevance, confidence, note FROM knowledge_core.evidence "
                                            "WHERE knowledge_id = ? ORDER BY evidence_id"),
                             {knowledge_id})
                             .rows) {
        out << EvidenceRow{r[0].toLongLong(),
                           r[1].toString(),
                           optional_id(r[2]),
                           optional_id(r[3]),
                           optional_id(r[4]),
                           r[5].toString(),
                           r[6].isNull() ? std::nullopt : std::optional<double>(r[6].toDouble()),
                           r[7].isNull() ? QString() : r[7].toString()};
    }
    return out;
}

qint64 GoKnowledgeRepository::add_evidence(qint64 knowledge_id, const QString &evidence_type, const EvidenceRefs &e) {
    if (!e.fragment_id && !e.external_ref_id && !e.position_id)
        throw core::ValueError(QStringLiteral("Evidence must reference a fragment, external object, or position"));
    // DO NOTHING leaves an existing row as it is, so a repeat does not update confidence or note.
    // It also returns no row then, hence the lookup further down.
    const auto inserted =
        run(QStringLiteral("INSERT INTO knowledge_core.evidence (knowledge_id, evidence_type, fragment_id, "
                           "external_ref_id, position_id, relevance, confidence, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT ON CONSTRAINT evidence_identity DO NOTHING RETURNING evidence_id"),
            {knowledge_id, evidence_type, nullable(e.fragment_id), nullable(e.external_ref_id), nullable(e.position_id),
             e.relevance, nullable(e.confidence), text_or_null(e.note)})
            .rows;
    if (!inserted.isEmpty()) return inserted.first().value(0).toLongLong();
    // Finds the row that caused the conflict. Usually two of the three references are NULL, and "=
    // NULL" is never true, so IS NOT DISTINCT FROM is needed to treat two NULLs as equal. The
    // casts give a parameter that may be NULL a definite type. Relevance is compared too, so the
    // same reference under another relevance is not mistaken for this one.
    return returned_id(QStringLiteral("SELECT evidence_id FROM knowledge_core.evidence WHERE knowledge_id = ? AND "
                                      "evidence_type = ? AND fragment_id IS NOT DISTINCT FROM ?::bigint AND "
                                      "external_ref_id IS NOT DISTINCT FROM ?::bigint AND "
                                      "position_id IS NOT DISTINCT FROM ?::bigint AND relevance = ?"),
                       {knowledge_id, evidence_type, nullable(e.fragment_id), nullable(e.external_ref_id),
                        nullable(e.position_id), e.relevance});
}

} // namespace eklo::knowledge
