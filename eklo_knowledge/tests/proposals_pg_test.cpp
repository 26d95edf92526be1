/*
 * Checks how a proposal travels from JSON to stored rows. KnowledgeProposal::from_mapping fills in
 * defaults or throws, the fingerprint decides which proposals count as the same, and
 * KnowledgeProposalImporter writes the item with its concept links and evidence. The format and
 * fingerprint tests work on plain values; the ProposalImport tests need the ids stored by SetUp.
 * Their importer calls sit in a Transaction block that must close before committed_count is read.
 */
#include "eklo_knowledge/proposals.h"
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::knowledge {
namespace {

using testing::error_text;
using testing::KnowledgeDb;

// QJsonDocument::object() turns malformed text or an array into an empty object, so the array case
// in the table below is built as a QJsonArray directly.
QJsonValue json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// Folds both results of from_mapping into one string, so that accepted and refused input fit the
// same table. Accepted input reads type|language|statement|number of concepts, as in
// principle|en|s|2.
QString read_outcome(const QJsonValue &value) {
    QString out;
    const QString error = error_text([&] {
        const KnowledgeProposal p = KnowledgeProposal::from_mapping(value);
        out = p.item_type + "|" + p.language + "|" + p.statement + "|" + QString::number(p.concepts.size());
    });
    return error == "no error" ? out : error;
}

// Blank text counts as missing: item type " " gives principle and language "" gives en, but a
// blank statement is refused. 1.0 passes as a whole number, 1.5 and the string "1" do not. One
// fragment, position or external ref is enough evidence. A slug may start with a digit and contain
// _ and -, as in 9ko_a-b.
TEST(KnowledgeProposalFormat, DefaultsValidationAndWrongTypes) {
    const struct {
        QJsonValue value;
        QString outcome;
    } cases[] = {
        {json(R"({"statement": " Ko threats first ", "fragment_ids": [3]})"), "principle|en|Ko threats first|0"},
        {json(R"({"item_type": " ", "language": "", "statement": "s", "position_ids": [1.0]})"), "principle|en|s|0"},
        {json(R"({"statement": "  ", "fragment_ids": [1]})"), "ValueError: Knowledge proposal statement is required"},
        {json(R"({"statement": "s", "confidence": 1.5, "fragment_ids": [1]})"),
         "ValueError: Knowledge proposal confidence must be between 0 and 1"},
        {json(R"({"statement": "s", "concepts": [{"slug": "ko"}]})"),
         "ValueError: Knowledge proposal must contain at least one evidence reference"},
        {json(R"({"statement": "s", "external_ref_ids": [2], "concepts": [{"slug": "Ko"}]})"),
         "ValueError: Invalid concept slug: 'Ko'"},
        {json(R"({"statement": "s", "external_ref_ids": [2], "concepts": [{"slug": "-ko"}]})"),
         "ValueError: Invalid concept slug: '-ko'"},
        {json(R"({"statement": "s", "external_ref_ids": [2], "concepts": [{"slug": "ko fight"}]})"),
         "ValueError: Invalid concept slug: 'ko fight'"},
        {json(R"({"statement": "s", "external_ref_ids": [2], "concepts": [{"slug": "9ko_a-b", "relevance": -0.1}]})"),
         "ValueError: Concept relevance must be between 0 and 1"},
        {json(R"({"statement": "s", "external_ref_ids": [2], "concepts": [{"slug": "9ko_a-b"}, {"slug": "x"}]})"),
         "principle|en|s|2"},
        {QJsonArray{1}, "ValueError: Knowledge proposal must be a JSON object"},
        {json(R"({"statement": 5, "fragment_ids": [1]})"),
         "ValueError: Knowledge proposal field 'statement' must be text"},
        {json(R"({"statement": "s", "confidence": "high", "fragment_ids": [1]})"),
         "ValueError: Knowledge proposal field 'confidence' must be a number"},
        {json(R"({"statement": "s", "fragment_ids": "1"})"),
         "ValueError: Knowledge proposal field 'fragment_ids' must be a list of whole numbers"},
        {json(R"({"statement": "s", "fragment_ids": [1.5]})"),
         "ValueError: Knowledge proposal field 'fragment_ids' must be a list of whole numbers"},
        {json(R"({"statement": "s", "fragment_ids": [1], "concepts": ["ko"]})"),
         "ValueError: Knowledge proposal field 'concepts' must be a list of objects"},
        {json(R"({"statement": "s", "fragment_ids": [1], "concepts": [{"slug": 7}]})"),
         "ValueError: Concept field 'slug' must be text"},
        {json(R"({"statement": "s", "fragment_ids": [1], "concepts": [{"slug": "k", "relevance": true}]})"),
         "ValueError: Concept field 'relevance' must be a number"},
        {json(R"({"statement": "s", "fragment_ids": [1], "metadata": [1]})"),
         "ValueError: Knowledge proposal field 'metadata' must be an object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QJsonDocument::fromVariant(c.value.toVariant()).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(read_outcome(c.value), c.outcome);
    }
    // A blank concept name takes the slug, and an absent type and relevance become topic and 1.0.
    // is_primary given as 1 is accepted, whereas relevance given as true was refused above.
    const KnowledgeProposal named = KnowledgeProposal::from_mapping(
        json(R"({"statement": "s", "fragment_ids": [1], "concepts": [{"slug": "ko", "name": " ", "is_primary": 1}]})"));
    EXPECT_EQ(named.concepts[0], (ConceptProposal{"ko", "ko", "topic", 1.0, true}));
}

TEST(KnowledgeProposalFingerprint, PinnedAndBlindToPresentation) {
    const KnowledgeProposal p = KnowledgeProposal::from_mapping(json(
        R"({"item_type": "Principle", "language": "DE", "title": "T", "statement": " Straße  IST\tweiß ",
            "concepts": [{"slug": "tesuji"}, {"slug": "atari"}], "fragment_ids": [9, 2], "position_ids": [4],
            "confidence": 0.5, "metadata": {"a": 1}})"));
    // Slugs and ids are sorted, so 9, 2 becomes 2, 9. In the statement the outer blanks go, runs
    // of spaces and tabs become one space, and case folding turns ß into ss, which plain
    // lowercasing would not do. Empty id lists stay in as [].
    EXPECT_EQ(QString::fromUtf8(p.fingerprint_json()),
              QString::fromUtf8(
                  R"({"concepts":["atari","tesuji"],"external_ref_ids":[],"fragment_ids":[2,9],)"
                  R"("item_type":"principle","language":"de","position_ids":[4],"statement":"strasse ist weiss"})"));
    // Pinned as a literal because a changed digest would no longer match the fingerprints of items
    // already stored.
    EXPECT_EQ(p.fingerprint(), "54928b9d158c37ef4a25f66eefbea26053df16a66365aff8174dcdbd7935af8e");
    KnowledgeProposal same = p;
    same.title = "other";
    same.confidence = 0.9;
    same.metadata = {{"b", 2}};
    same.concepts[0].name = "Tesuji";
    same.concepts[0].relevance = 0.2;
    EXPECT_EQ(same.fingerprint(), p.fingerprint());
    KnowledgeProposal other = p;
    other.fragment_ids[0] = 10;
    EXPECT_NE(other.fingerprint(), p.fingerprint());
}

class ProposalImport : public KnowledgeDb {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp returns from that function alone; the wrapper stops
        // this one too, before conn and repo are used.
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        book::Transaction t(*conn);
        const qint64 source = repo->register_source("book", "Tesuji").source_id;
        fragment = repo->add_fragment(source, "paragraph", {.fragment_key = "f1", .original_text = "x"});
        other_fragment = repo->add_fragment(source, "paragraph", {.fragment_key = "f2", .original_text = "y"});
        ref = repo->upsert_external_ref("eklo_books", "diagram", "1").external_ref_id;
        PositionIdentity id;
        id.canonical_hash = "h";
        position = repo->upsert_position(id);
    }
    // Fingerprints can differ here through the two arguments alone, since concepts, external ref
    // and position are fixed. The title repeats the statement as typed, which reveals the import
    // that wrote it last.
    KnowledgeProposal proposal(const QString &statement, qint64 fragment_id) const {
        return KnowledgeProposal::from_mapping(
            QJsonObject{{"statement", statement},
                        {"title", "Title of " + statement},
                        {"confidence", 0.8},
                        {"concepts", QJsonArray{QJsonObject{{"slug", "ko"}, {"name", "Ko"}, {"relevance", 0.5}},
                                                QJsonObject{{"slug", "threat"}, {"concept_type", "technique"}}}},
                        {"fragment_ids", QJsonArray{fragment_id}},
                        {"external_ref_ids", QJsonArray{ref}},
                        {"position_ids", QJsonArray{position}}});
    }
    qint64 fragment = 0, other_fragment = 0, ref = 0, position = 0;
};

// The first two statements both normalise to "find ko threats first." and cite the same fragment,
// so they share an item. The third repeats the first wording with another fragment and gets its
// own.
TEST_F(ProposalImport, ItemsConceptsAndEvidenceWithoutDuplicates) {
    QList<qint64> ids;
    {
        book::Transaction t(*conn);
        ids = KnowledgeProposalImporter(*repo).import_many({proposal("Find ko threats first.", fragment),
                                                            proposal("  find KO   threats first. ", fragment),
                                                            proposal("Find ko threats first.", other_fragment)});
    }
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(committed_count("knowledge_core.knowledge_items"), 2);
    const auto item = conn->run("SELECT item_type, title, statement, status, language, confidence FROM "
                                "knowledge_core.knowledge_items WHERE knowledge_id = ?",
                                {ids[0]})
                          .rows[0];
    // The statement remains that of the first import, while the title comes from the second:
    // "Title of " plus two leading blanks gives three spaces, and the trailing blank is trimmed.
    EXPECT_EQ(item, (QVariantList{"principle", "Title of   find KO   threats first.", "Find ko threats first.",
                                  "extracted", "en", 0.8}));
    const auto links =
        conn->run("SELECT c.slug, c.preferred_name, c.concept_type, l.relevance, l.is_primary FROM "
                  "knowledge_core.knowledge_item_concepts l JOIN knowledge_core.concepts c USING (concept_id) "
                  "WHERE l.knowledge_id = ? ORDER BY c.slug",
                  {ids[0]})
            .rows;
    // The proposal marks no concept as primary, yet ko, the first in its list, is stored as
    // primary.
    EXPECT_EQ(links,
              (QList<QVariantList>{{"ko", "Ko", "topic", 0.5, true}, {"threat", "threat", "technique", 1.0, false}}));
    // A missing confidence would show up as -1, outside the valid range of 0 to 1.
    QStringList evidence;
    for (const EvidenceRow &e : repo->evidence_summary(ids[0]))
        evidence << e.evidence_type + ":" + e.relevance + ":" + QString::number(e.confidence.value_or(-1));
    EXPECT_EQ(evidence,
              (QStringList{"source_statement:supports:0.8", "external_example:supports:0.8", "position:supports:0.8"}));

    // Again: the same item, no second link or evidence row.
    {
        book::Transaction t(*conn);
        EXPECT_EQ(KnowledgeProposalImporter(*repo).import_one(proposal("Find ko threats first.", fragment)), ids[0]);
    }
    // Two items with three references each make 6 evidence rows, and with two concepts each 4
    // links. Without merging, the four imports so far would have left 12 and 8.
    EXPECT_EQ(count("knowledge_core.evidence"), 6);
    EXPECT_EQ(count("knowledge_core.knowledge_item_concepts"), 4);
}

// The exception leaves the block while t is open, and afterwards not even the item may remain.
TEST_F(ProposalImport, EvidenceOfAMissingFragmentFailsTheImport) {
    EXPECT_TRUE(error_text([&] {
                    book::Transaction t(*conn);
                    KnowledgeProposalImporter(*repo).import_one(proposal("Orphan", fragment + 1000));
                }).startsWith("IntegrityError"));
    EXPECT_EQ(committed_count("knowledge_core.knowledge_items"), 0);
}

} // namespace
} // namespace eklo::knowledge
