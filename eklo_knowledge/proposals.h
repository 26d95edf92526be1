#pragma once
// Knowledge proposals: machine-made candidate statements with their concepts and the corpus
// evidence they rest on (fragments, external references, positions), read from JSON, validated,
// fingerprinted so that importing again finds the same item, and imported as knowledge items with
// concept links and evidence rows. The importer never commits.
#include "eklo_knowledge/repository.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::knowledge {

struct ConceptProposal {
    QString slug;
    QString name;
    QString concept_type = QStringLiteral("topic");
    double relevance = 1.0;
    bool is_primary = false;
    bool operator==(const ConceptProposal &) const = default;
};

struct KnowledgeProposal {
    QString item_type = QStringLiteral("principle");
    QString title;
    QString statement;
    QString language = QStringLiteral("en");
    std::optional<double> confidence;
    QList<ConceptProposal> concepts;
    QList<qint64> fragment_ids;
    QList<qint64> external_ref_ids;
    QList<qint64> position_ids;
    QJsonObject metadata;

    // Read and validated. ValueError for a value of the wrong type: "Knowledge proposal must be a
    // JSON object", "Knowledge proposal field '<key>' must be text" (a number, a list of whole
    // numbers, a list of objects, an object), "Concept field '<key>' must be ..." likewise.
    static KnowledgeProposal from_mapping(const QJsonValue &value);
    // ValueError, in this order: "Knowledge proposal statement is required", "Knowledge proposal
    // confidence must be between 0 and 1", "Knowledge proposal must contain at least one evidence
    // reference", then per concept "Invalid concept slug: '<slug>'" and "Concept relevance must be
    // between 0 and 1".
    const KnowledgeProposal &validate() const;
    // SHA-256 of the compact, key-sorted JSON of type, language and statement (case-folded, the
    // statement's white space collapsed), the sorted slugs and the sorted ids.
    QString fingerprint() const;
    // The text the fingerprint is taken over.
    QByteArray fingerprint_json() const;
    bool operator==(const KnowledgeProposal &) const = default;
};

class KnowledgeProposalImporter {
public:
    explicit KnowledgeProposalImporter(GoKnowledgeRepository &repository) : repository_(repository) {}

    qint64 import_one(const KnowledgeProposal &proposal);
    QList<qint64> import_many(const QList<KnowledgeProposal> &proposals);

private:
    GoKnowledgeRepository &repository_;
};

} // namespace eklo::knowledge
