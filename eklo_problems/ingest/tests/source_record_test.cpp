/*
 * Checks how a source record is hashed and prepared for storage. The hash is taken over canonical
 * JSON and covers the content that decides the result, but not where the record came from.
 * Preparation refuses incomplete records, then normalises the problem by a policy that depends on
 * region_kind and carries the same hash along. The tests start from one golden record and change
 * it field by field.
 */
#include "eklo_problems/ingest/canonical_json.h"
#include "eklo_problems/ingest/source_record.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

// The payload gathers awkward cases for canonical JSON: keys out of order, control characters, a
// fraction, a null, an empty array and a key outside the first plane. Editing a hashed value here
// changes the fixed digest expected below.
SourceRecord golden_record() {
    SourceRecord r;
    r.source_code = "goproblems";
    r.external_id = "42";
    r.raw_sgf = QStringLiteral("(;SZ[19]AB[aa]C[\"q\"\\])");
    r.region_kind = "corner";
    r.difficulty = QStringLiteral("5k?");
    r.rating = 2550;
    r.problem_type = QStringLiteral("tesuji");
    r.language_code = "ru";
    r.catalog_texts = {ProblemTextEntry{"ru", QStringLiteral("Задача\t1"), {}, {}, {}}};
    r.raw_payload = QJsonObject{
        {"b", QJsonArray{1, QStringLiteral("x\u0001\u001f"), 2.5, false}},
        {"a", QStringLiteral("é")},
        {QString::fromUcs4(U"\U0001F600"), 1},
        {QStringLiteral("\uff5e"), QJsonObject{{"z", QJsonValue()}, {"y", QJsonArray{}}}},
    };
    r.attachments = {SourceAttachment{"a.png", "PNG", "image/png"}};
    return r;
}

// An empty result means the record was accepted; exceptions other than ValueError pass through.
QString error_of(const SourceRecord &r) {
    try {
        prepare_source_record(r);
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(SourceRecord, HashIsTakenOverTheCanonicalJson) {
    // Written by hand from the record above: keys by code point ("～" U+FF5E before U+1F600, which
    // UTF-16 order would swap), control characters as \u escapes, non-ASCII as itself.
    EXPECT_EQ(source_record_hash(golden_record()), "5c96999e4b5273fec68bd48deec9ab822dec25a1bf6e13786d7e6867f16998cf");
    EXPECT_EQ(canonical_json(QJsonObject{{"k", QStringLiteral("\b\f\n\r\t\"\\/")}}),
              "{\"k\":\"\\b\\f\\n\\r\\t\\\"\\\\/\"}");
}

TEST(SourceRecord, HashCoversWhatDecidesTheResult) {
    const SourceRecord base = golden_record();
    const QString hash = source_record_hash(base);
    SourceRecord same = base;
    same.region_kind = "side";
    same.source_url = QStringLiteral("http://x");
    same.parent_external_id = QStringLiteral("p");
    same.source_code = "other";
    same.external_id = "43";
    EXPECT_EQ(source_record_hash(same), hash);

    // The lambdas index catalog_texts[0] and attachments[0], so the golden record needs at least
    // one of both. The last two set a flag to false and make a difference only because a fresh
    // record has it true.
    const std::vector<std::function<void(SourceRecord &)>> changes = {
        [](SourceRecord &r) { r.rating = 2551; },
        [](SourceRecord &r) { r.rating.reset(); },
        [](SourceRecord &r) { r.problem_type = QStringLiteral("kill"); },
        [](SourceRecord &r) { r.language_code = "en"; },
        [](SourceRecord &r) { r.catalog_texts[0].question = QStringLiteral("?"); },
        [](SourceRecord &r) { r.raw_payload.insert("new", 1); },
        [](SourceRecord &r) { r.attachments[0].content = "GIF"; },
        [](SourceRecord &r) {
            r.attachments.append(SourceAttachment{"b.png", "X"});
        },
        [](SourceRecord &r) { r.rating_uncertain = false; },
        [](SourceRecord &r) { r.extract_sgf_text = false; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Starts from base again, so a different hash can come only from this one change. Piled-up
        // changes would hide a field that is not hashed.
        SourceRecord changed = base;
        changes[i](changed);
        EXPECT_NE(source_record_hash(changed), hash) << i;
    }
    // The same two attachments in the other order: their order is part of what is hashed.
    SourceRecord one = base, other = base;
    one.attachments = {SourceAttachment{"a", "1"}, SourceAttachment{"b", "2"}};
    other.attachments = {SourceAttachment{"b", "2"}, SourceAttachment{"a", "1"}};
    EXPECT_NE(source_record_hash(one), source_record_hash(other));
}

TEST(SourceRecord, PreparationValidatesAndNormalises) {
    SourceRecord r = golden_record();
    r.source_code = "   ";
    EXPECT_EQ(error_of(r), "source_code is required");
    r = golden_record();
    r.external_id = "";
    EXPECT_EQ(error_of(r), "external_id is required");
    r = golden_record();
    // Names are matched by case, so Corner is refused though corner is known.
    r.region_kind = "Corner";
    EXPECT_EQ(error_of(r), "unknown region_kind: Corner");
    r = golden_record();
    r.raw_sgf = " ";
    EXPECT_EQ(error_of(r), "SGF is empty");

    r = golden_record();
    r.raw_sgf = QStringLiteral("(;SZ[19]PL[W];W[aa])");
    r.region_kind = "full_board";
    const PreparedRecord full = prepare_source_record(r);
    EXPECT_EQ(full.normalization_policy, "preserve_color_bottom_left_v3");
    EXPECT_EQ(full.payload_sha256, source_record_hash(r));
    // A full board keeps its colours, so White stays to move, and it has no bounding box. Keys
    // without a value are still present as null, so they count towards the size.
    const QVariantMap values = full.problem_values();
    EXPECT_EQ(values.value("to_play"), "W");
    EXPECT_EQ(values.value("region_kind"), "full_board");
    EXPECT_EQ(values.value("rating"), 2550);
    for (const char *key : {"bbox_min_x", "bbox_min_y", "bbox_max_x", "bbox_max_y", "problem_goal"})
        EXPECT_TRUE(values.value(key).isNull()) << key;
    EXPECT_EQ(values.size(), 21);

    // The same SGF as a side problem: this policy makes Black the player to move, so W becomes B.
    r.region_kind = "side";
    EXPECT_EQ(prepare_source_record(r).normalization_policy, "black_to_play_bottom_left_v3");
    EXPECT_EQ(prepare_source_record(r).problem_values().value("to_play"), "B");
}
