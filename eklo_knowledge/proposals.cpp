/*
 * Turns a JSON value into a checked proposal and writes it through the repository as one knowledge
 * item with its concept links and evidence rows. from_mapping reads the fields with the typed
 * readers below and ends with validate; import_one validates again, since a proposal can also be
 * filled in directly. The fingerprint goes into create_knowledge_item, where it decides between a
 * new row and an existing one. An import takes several statements and opens no transaction, so
 * undoing a half-done one is up to the caller.
 */
#include "eklo_knowledge/proposals.h"

#include "eklo_knowledge/checksums.h"

#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace eklo::knowledge {

namespace {

QString field_error(const QString &owner, const QString &key, const char *what) {
    return owner + " field '" + key + "' must be " + QString::fromLatin1(what);
}

// A text field: absent or null gives the fallback; anything but text is refused.
QString text_field(const QJsonObject &object, const char *key, const QString &owner) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) throw core::ValueError(field_error(owner, QLatin1String(key), "text"));
    // Trimmed before the callers test for emptiness, so a field of spaces counts as absent: "  "
    // as item_type keeps the default "principle".
    return v.toString().trimmed();
}

std::optional<double> number_field(const QJsonObject &object, const char *key, const QString &owner) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw core::ValueError(field_error(owner, QLatin1String(key), "a number"));
    return v.toDouble();
}

QList<qint64> id_field(const QJsonObject &object, const char *key) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    const QString owner = QStringLiteral("Knowledge proposal");
    if (!v.isArray()) throw core::ValueError(field_error(owner, QLatin1String(key), "a list of whole numbers"));
    QList<qint64> ids;
    for (const QJsonValue &item : v.toArray()) {
        const double d = item.toDouble();
        if (!item.isDouble() || d != std::trunc(d) || std::fabs(d) > 9.0e15)
            throw core::ValueError(field_error(owner, QLatin1String(key), "a list of whole numbers"));
        ids.append(qint64(d));
    }
    return ids;
}

// Reads a flag leniently and never throws: null, undefined, 0 and empty text, arrays or objects
// are false. Text counts by being non-empty, so "false" gives true.
bool truth(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0.0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

// Takes the list by value, so sorting leaves the proposal's own order alone. Duplicates stay: [5,
// 5] and [5] give different fingerprints.
QJsonArray sorted_ids(QList<qint64> ids) {
    std::sort(ids.begin(), ids.end());
    QJsonArray out;
    for (qint64 id : ids) out.append(id);
    return out;
}

} // namespace

KnowledgeProposal KnowledgeProposal::from_mapping(const QJsonValue &value) {
    if (!value.isObject()) throw core::ValueError(QStringLiteral("Knowledge proposal must be a JSON object"));
    const QJsonObject object = value.toObject();
    const QString owner = QStringLiteral("Knowledge proposal");
    KnowledgeProposal p;
    if (const QString t = text_field(object, "item_type", owner); !t.isEmpty()) p.item_type = t;
    p.title = text_field(object, "title", owner);
    p.statement = text_field(object, "statement", owner);
    if (const QString l = text_field(object, "language", owner); !l.isEmpty()) p.language = l;
    p.confidence = number_field(object, "confidence", owner);
    const QJsonValue concepts = object.value("concepts");
    if (!concepts.isUndefined() && !concepts.isNull()) {
        if (!concepts.isArray()) throw core::ValueError(field_error(owner, "concepts", "a list of objects"));
        for (const QJsonValue &item : concepts.toArray()) {
            if (!item.isObject()) throw core::ValueError(field_error(owner, "concepts", "a list of objects"));
            const QJsonObject c = item.toObject();
            const QString concept_owner = QStringLiteral("Concept");
            ConceptProposal concept_proposal;
            concept_proposal.slug = text_field(c, "slug", concept_owner);
            concept_proposal.name = text_field(c, "name", concept_owner);
            if (concept_proposal.name.isEmpty()) concept_proposal.name = concept_proposal.slug;
            if (const QString t = text_field(c, "concept_type", concept_owner); !t.isEmpty())
                concept_proposal.concept_type = t;
            concept_proposal.relevance = number_field(c, "relevance", concept_owner).value_or(1.0);
            concept_proposal.is_primary = truth(c.value("is_primary"));
            p.concepts.append(concept_proposal);
        }
    }
    p.fragment_ids = id_field(object, "fragment_ids");
    p.external_ref_ids = id_field(object, "external_ref_ids");
    p.position_ids = id_field(object, "position_ids");
    const QJsonValue metadata = object.value("metadata");
    if (!metadata.isUndefined() && !metadata.isNull()) {
        if (!metadata.isObject()) throw core::ValueError(field_error(owner, "metadata", "an object"));
        p.metadata = metadata.toObject();
    }
    // Runs after every field is read, so a wrong type anywhere is reported before a missing
    // statement or a value out of range.
    p.validate();
    return p;
}

const KnowledgeProposal &KnowledgeProposal::validate() const {
    // \z rather than $, because $ would also match before a final newline and let "ko\n" through.
    // "ko-fight" and "9x9" pass; "Ko", "-ko" and an empty slug do not.
    static const QRegularExpression slug_pattern(QStringLiteral("\\A[a-z0-9][a-z0-9_-]*\\z"));
    if (statement.trimmed().isEmpty())
        throw core::ValueError(QStringLiteral("Knowledge proposal statement is required"));
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (confidence && !(*confidence >= 0.0 && *confidence <= 1.0))
        throw core::ValueError(QStringLiteral("Knowledge proposal confidence must be between 0 and 1"));
    if (fragment_ids.isEmpty() && external_ref_ids.isEmpty() && position_ids.isEmpty())
        throw core::ValueError(QStringLiteral("Knowledge proposal must contain at least one evidence reference"));
    for (const ConceptProposal &c : concepts) {
        if (!slug_pattern.match(c.slug).hasMatch()) throw core::ValueError("Invalid concept slug: '" + c.slug + "'");
        if (!(c.relevance >= 0.0 && c.relevance <= 1.0))
            throw core::ValueError(QStringLiteral("Concept relevance must be between 0 and 1"));
    }
    return *this;
}

QByteArray KnowledgeProposal::fingerprint_json() const {
    QStringList slugs;
    for (const ConceptProposal &c : concepts) slugs << c.slug;
    // Orders by code point. QString's own comparison goes by UTF-16 unit and would put characters
    // beyond U+FFFF before U+E000; for slugs that pass validate the two orders agree.
    std::sort(slugs.begin(), slugs.end(), [](const QString &a, const QString &b) {
        const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    // Title, confidence, metadata and the concepts' names and relevance are left out, so changing
    // only those still leads to the same stored item. "A  Ko\n" and "a ko" count as one statement.
    // Any change to these keys or their folding gives new fingerprints, which no longer match the
    // rows already stored.
    const QJsonObject object{{"item_type", book::full_case_fold(item_type)},
                             {"language", book::full_case_fold(language)},
                             {"statement", book::full_case_fold(statement).simplified()},
                             {"concepts", QJsonArray::fromStringList(slugs)},
                             {"fragment_ids", sorted_ids(fragment_ids)},
                             {"external_ref_ids", sorted_ids(external_ref_ids)},
                             {"position_ids", sorted_ids(position_ids)}};
    return core::to_json_text(object, -1);
}

QString KnowledgeProposal::fingerprint() const { return sha256_hex(fingerprint_json()); }

// The item is written first because links and evidence need its id. When the fingerprint is
// already stored, the id is that of the existing item, and links and evidence are applied to it
// again.
qint64 KnowledgeProposalImporter::import_one(const KnowledgeProposal &proposal) {
    proposal.validate();
    KnowledgeItemFields fields;
    fields.status = QStringLiteral("extracted");
    fields.language = proposal.language;
    fields.confidence = proposal.confidence;
    fields.content_fingerprint = proposal.fingerprint();
    fields.metadata = proposal.metadata;
    const qint64 knowledge_id = repository_.create_knowledge_item(proposal.item_type, proposal.title,
                                                                  proposal.statement, fields);
    for (qsizetype i = 0; i < proposal.concepts.size(); ++i) {
        const ConceptProposal &c = proposal.concepts[i];
        ConceptFields concept_fields;
        concept_fields.concept_type = c.concept_type;
        const qint64 concept_id = repository_.upsert_concept(c.slug, c.name, concept_fields);
        // The first concept is primary whatever its flag says, and later ones keep their own:
        // flags false, true, false are stored as true, true, false.
        repository_.link_knowledge_concept(knowledge_id, concept_id, c.relevance, c.is_primary || i == 0);
    }
    // Writes one evidence row per id. The set callback picks which reference is filled, so each
    // row points at a single object and carries the proposal's confidence.
    const auto evidence = [&](const QList<qint64> &ids, const char *type, auto set) {
        for (qint64 id : ids) {
            EvidenceRefs refs;
            set(refs, id);
            refs.relevance = QStringLiteral("supports");
            refs.confidence = proposal.confidence;
            repository_.add_evidence(knowledge_id, QString::fromLatin1(type), refs);
        }
    };
    evidence(proposal.fragment_ids, "source_statement", [](EvidenceRefs &r, qint64 id) { r.fragment_id = id; });
    evidence(proposal.external_ref_ids, "external_example", [](EvidenceRefs &r, qint64 id) { r.external_ref_id = id; });
    evidence(proposal.position_ids, "position", [](EvidenceRefs &r, qint64 id) { r.position_id = id; });
    return knowledge_id;
}

// Ids come back in input order, and two proposals with the same fingerprint yield the same id
// twice. An exception ends the loop, with the earlier proposals already written in the caller's
// transaction.
QList<qint64> KnowledgeProposalImporter::import_many(const QList<KnowledgeProposal> &proposals) {
    QList<qint64> ids;
    for (const KnowledgeProposal &p : proposals) ids.append(import_one(p));
    return ids;
}

} // namespace eklo::knowledge
