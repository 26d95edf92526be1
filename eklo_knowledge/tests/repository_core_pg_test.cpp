/*
 * Checks the repository's write rules against the database: which fields identify a record, and
 * what a second write with the same identity changes. The rules differ by record, since some
 * fields take the new value, some keep the first and some mappings merge by key. The tests call
 * repo and then read back through it or with SQL on conn. They open no transaction of their own,
 * so a failed statement has to be rolled back before the next query.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/testing/qt_printers.h"

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;
using eklo::knowledge::testing::KnowledgeDb;

namespace {

const QString HASH_A(64, 'a');

class CoreRecords : public KnowledgeDb {};

// The same system, type, id and schema name lead back to the first row, which takes the new
// checksum and metadata. Adding a sub id makes it a different reference.
TEST_F(CoreRecords, ExternalReferencesKeepTheirIdentity) {
    const auto first = repo->upsert_external_ref(
        "problems", "problem", "12", {.schema_name = "p", .content_checksum = "c1", .metadata = {{"v", 1}}});
    const auto again = repo->upsert_external_ref(
        "problems", "problem", "12", {.schema_name = "p", .content_checksum = "c2", .metadata = {{"v", 2}}});
    EXPECT_EQ(again.external_ref_id, first.external_ref_id);
    EXPECT_EQ(again.content_checksum, "c2");
    EXPECT_EQ(again.metadata, (QJsonObject{{"v", 2}}));
    const auto sub = repo->upsert_external_ref("problems", "problem", "12",
                                               {.schema_name = "p", .external_sub_id = "1"});
    EXPECT_NE(sub.external_ref_id, first.external_ref_id);
    EXPECT_EQ(ExternalReference::from_json(again.to_json()), again);
}

TEST_F(CoreRecords, PositionsUpsertOnTheCanonicalHash) {
    PositionIdentity p{.canonical_hash = HASH_A,
                       .board_size = 9,
                       .to_play = "W",
                       .stones = {{"B", QJsonArray{"cc"}}, {"W", QJsonArray{}}},
                       .canonical_sgf = "(;GM[1]FF[4]SZ[9]PL[W]AB[cc])",
                       .sequence_hash = "s1",
                       .ruleset = "japanese",
                       .komi = 6.5};
    const qint64 id = repo->upsert_position(p);
    PositionIdentity q = p;
    q.canonical_sgf = "";
    q.sequence_hash = "s2";
    q.komi = 0.5;
    q.ruleset = "chinese";
    // A second write with the same hash updates the row selectively: sequence_hash becomes s2, the
    // empty SGF does not erase the stored one, and komi and ruleset stay at 6.5 and japanese.
    EXPECT_EQ(repo->upsert_position(q), id);
    const auto row = conn->run("SELECT canonical_hash, board_size, to_play, stones, canonical_sgf, sequence_hash, "
                               "ko_state, ruleset, komi FROM knowledge_core.positions")
                         .rows;
    ASSERT_EQ(row.size(), 1);
    PositionIdentity stored = PositionIdentity::from_row(eklo::book::Row(nullptr, row.first()));
    PositionIdentity expected = p;
    expected.sequence_hash = "s2";
    EXPECT_EQ(stored, expected);

    // The rows also fix the order of the checks. The first breaks three rules and reports the
    // hash, the second breaks two and reports the size, and the last has a valid size, so the
    // lowercase b is reported.
    const struct {
        PositionIdentity value;
        QString error;
    } refused[] = {
        {{.canonical_hash = "  ", .board_size = 53, .to_play = "b"}, "ValueError: canonical_hash is required"},
        {{.canonical_hash = "h", .board_size = 53, .to_play = "b"}, "ValueError: board_size must be between 2 and 52"},
        {{.canonical_hash = "h", .board_size = 1}, "ValueError: board_size must be between 2 and 52"},
        {{.canonical_hash = "h", .board_size = 19, .to_play = "b"}, "ValueError: to_play must be B or W"},
    };
    for (const auto &c : refused) EXPECT_EQ(error_text([&] { repo->upsert_position(c.value); }), c.error);
    EXPECT_EQ(count("knowledge_core.positions"), 1);
}

// One row exists per position, reference and role. The second game_position call therefore
// replaces move 3 with move 7, while contains gets its own row, with NULL for the omitted numbers
// and an empty path.
TEST_F(CoreRecords, PositionOccurrencesPerRole) {
    const qint64 pos = repo->upsert_position({.canonical_hash = HASH_A, .board_size = 19, .to_play = "B"});
    const auto ref = repo->upsert_external_ref("games", "game", "5");
    repo->link_position_external_ref(pos, ref.external_ref_id, "game_position", {.move_number = 3});
    repo->link_position_external_ref(pos, ref.external_ref_id, "game_position",
                                     {.move_number = 7, .variation_path = {1, 0}, .source_orientation = 6});
    repo->link_position_external_ref(pos, ref.external_ref_id, "contains");
    const auto rows = conn->run("SELECT role, move_number, variation_path::text, source_orientation FROM "
                                "knowledge_core.position_external_refs ORDER BY role")
                          .rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"contains", QVariant(), "[]", QVariant()}));
    EXPECT_EQ(rows[1], (QVariantList{"game_position", 7, "[1, 0]", 6}));
}

TEST_F(CoreRecords, KnowledgeItemsMergeOnTheirFingerprint) {
    const qint64 id = repo->create_knowledge_item(
        "principle", "Old", "Hane at the head of two stones",
        {.confidence = 0.5, .content_fingerprint = "fp", .metadata = {{"a", 1}, {"b", 1}}});
    // On a fingerprint match the type, statement and status of the first call stay, so
    // "normalized" has no effect. The title is replaced, and the omitted confidence clears the
    // stored 0.5. Metadata merges by key: b goes from 1 to 2, a stays and c is added.
    EXPECT_EQ(repo->create_knowledge_item(
                  "proverb", "New", "Other words",
                  {.status = "normalized", .content_fingerprint = "fp", .metadata = {{"b", 2}, {"c", 3}}}),
              id);
    const auto items = repo->list_knowledge_items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].item_type, "principle");
    EXPECT_EQ(items[0].title, "New");
    EXPECT_EQ(items[0].statement, "Hane at the head of two stones");
    EXPECT_EQ(items[0].status, "extracted");
    EXPECT_EQ(items[0].confidence, std::nullopt);
    EXPECT_EQ(items[0].metadata, (QJsonObject{{"a", 1}, {"b", 2}, {"c", 3}}));
    // Without a fingerprint nothing is merged, so two identical calls give two items.
    EXPECT_NE(repo->create_knowledge_item("principle", "", "x"), repo->create_knowledge_item("principle", "", "x"));

    // A status change checks the word; creation stores it as given.
    EXPECT_EQ(error_text([&] { repo->set_knowledge_status(id, "approved"); }),
              "ValueError: Unknown knowledge status: approved");
    EXPECT_EQ(error_text([&] { repo->set_knowledge_status(id + 100, "rejected"); }),
              QString("KeyError: Unknown knowledge item: %1").arg(id + 100));
    repo->create_knowledge_item("principle", "", "y", {.status = "approved"});
    EXPECT_EQ(repo->list_knowledge_items(QString("approved")).size(), 1);
    repo->set_knowledge_status(id, "rejected");
    EXPECT_EQ(repo->list_knowledge_items(QString("rejected")).first().knowledge_id, id);

    // A limit of 0 is raised to 1 instead of returning an empty list.
    EXPECT_EQ(repo->list_knowledge_items(std::nullopt, 0).size(), 1);
    // i runs from 0 to 10,000 in steps of 1000, which makes 11 rounds and 11,000 rows. The table
    // must hold more than 10,000 items, or the cap on the requested 20,000 would not show.
    for (int i = 0; i < 10'010; i += 1000) {
        conn->run("INSERT INTO knowledge_core.knowledge_items (item_type, statement) "
                  "SELECT 'principle', 's' || g FROM generate_series(1, 1000) g");
    }
    EXPECT_EQ(repo->list_knowledge_items(std::nullopt, 20'000).size(), 10'000);
}

TEST_F(CoreRecords, ConceptsMergeTheirMappings) {
    const qint64 parent = repo->upsert_concept("shape", "Shape");
    const qint64 id = repo->upsert_concept(
        "ladder", "Ladder",
        {.parent_concept_id = parent, .aliases = {{"en", QJsonArray{"shicho"}}, {"ru", QJsonArray{"лестница"}}}});
    // The second call names neither the parent nor the ru aliases, and both survive. The name, the
    // type and the en list take the new values.
    EXPECT_EQ(
        repo->upsert_concept(
            "ladder", "Ladder (shicho)",
            {.concept_type = "go_term", .aliases = {{"en", QJsonArray{"shicho", "ladder"}}}, .metadata = {{"m", 1}}}),
        id);
    const auto row = conn->run("SELECT preferred_name, concept_type, parent_concept_id, aliases::text, metadata::text "
                               "FROM knowledge_core.concepts WHERE concept_id = ?",
                               {id})
                         .rows.first();
    EXPECT_EQ(row, (QVariantList{"Ladder (shicho)", "go_term", parent,
                                 R"({"en": ["shicho", "ladder"], "ru": ["лестница"]})", R"({"m": 1})"}));
    const qint64 item = repo->create_knowledge_item("principle", "", "x");
    repo->link_knowledge_concept(item, id);
    // Linking the same pair again updates relevance and primary flag in place, unlike evidence,
    // where the first values stay.
    repo->link_knowledge_concept(item, id, 0.25, true);
    EXPECT_EQ(conn->run("SELECT relevance, is_primary FROM knowledge_core.knowledge_item_concepts").rows,
              (QList<QVariantList>{{0.25, true}}));
}

TEST_F(CoreRecords, EvidenceIsOneRowPerIdentity) {
    const auto source = repo->register_source("book", "B");
    const qint64 fragment = repo->add_fragment(source.source_id, "paragraph", {.original_text = "t"});
    const qint64 item = repo->create_knowledge_item("principle", "", "x");
    const qint64 e1 = repo->add_evidence(item, "source_statement",
                                         {.fragment_id = fragment, .confidence = 0.9, .note = "n1"});
    // Item, type, fragment and relevance match e1, whose relevance defaulted to supports. The call
    // returns e1 and leaves 0.9 and n1 untouched; changing relevance to contradicts makes a second
    // row.
    EXPECT_EQ(repo->add_evidence(item, "source_statement", {.fragment_id = fragment, .confidence = 0.1, .note = "n2"}),
              e1);
    const qint64 e2 = repo->add_evidence(item, "source_statement",
                                         {.fragment_id = fragment, .relevance = "contradicts"});
    EXPECT_NE(e2, e1);
    const auto summary = repo->evidence_summary(item);
    ASSERT_EQ(summary.size(), 2);
    EXPECT_EQ(summary[0], (EvidenceRow{e1, "source_statement", fragment, {}, {}, "supports", 0.9, "n1"}));
    EXPECT_EQ(summary[1].note, "");

    EXPECT_EQ(error_text([&] { repo->add_evidence(item, "position", {}); }),
              "ValueError: Evidence must reference a fragment, external object, or position");
    // A proposal naming a fragment that does not exist fails instead of leaving a dangling row.
    EXPECT_THROW(repo->add_evidence(item, "source_statement", {.fragment_id = fragment + 999}), eklo::core::Error);
    // PostgreSQL refuses further queries in a transaction after an error, so the count needs this
    // rollback first. It also discards e1 and e2, which were never committed, hence 0.
    conn->rollback();
    EXPECT_EQ(count("knowledge_core.evidence"), 0);
}

} // namespace
