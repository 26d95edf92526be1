/*
 * Checks the relation store on SQLite, the grouping of records into structure plans and the JSON
 * form of a record. The last two need no database: records are built in memory or parsed from
 * literals and compared with what comes back.
 */
#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"

#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_relation_store;
namespace fx = eklo::book::testing;

TEST(RelationStore, WritesAndReadsOnSqlite) {
    fx::SqliteTestShelf shelf;
    fx::check_relation_store(shelf.shelf, QString());
}

TEST(RelationStore, PlansGroupByScopeKeyElseMode) {
    const auto rec = [](qint64 link, std::optional<QString> mode, std::optional<QString> scope,
                        Nullable<bool> by_number = std::nullopt) {
        RelationRecord r;
        r.link_id = link;
        r.mode = std::move(mode);
        r.scope_key = std::move(scope);
        r.link_by_number = by_number;
        return r;
    };
    const QString a = MODES()[2], b = MODES()[4];
    // Records 1 and 3 share the key a:1-2 and meet in one plan although record 2 stands between
    // them. Records 2 and 4 have no key and meet under their mode; record 5 has that mode too, but
    // its own key keeps it apart. Plans follow the order of their first records.
    const QList<StructurePlan> plans = as_plans({
        rec(1, a, "a:1-2"),
        rec(2, b, std::nullopt, std::optional<bool>(false)),
        rec(3, a, "a:1-2", std::optional<bool>(true)),
        rec(4, b, std::nullopt),
        rec(5, b, "b:3-3"),
    });
    QStringList seen;
    for (const StructurePlan &p : plans) {
        QStringList links;
        for (const RelationRecord &r : p.records) links << QString::number(r.link_id);
        seen << QStringLiteral("%1 [%2] %3")
                    .arg(p.mode, links.join(','),
                         p.link_by_number ? (*p.link_by_number ? "true" : "false") : QStringLiteral("null"));
    }
    // The plan's number rule is its first record's.
    EXPECT_EQ(seen, QStringList({a + " [1,3] null", b + " [2,4] false", b + " [5] null"}));
}

TEST(RelationStore, RecordsKeepAbsentAndNullApart) {
    const QList<QByteArray> payloads = {
        R"({"link_id": 3, "page": 2, "position": 1})",
        R"({"link_id": 3, "page": 2, "position": 1, "n_var": null, "link_by_number": null, "diagram_id": 8})",
        R"({"link_id": 3, "page": 2, "position": 1, "n_var": 2, "box": [1, 2.5, 3, 4], "task": 12})",
    };
    for (const QByteArray &payload : payloads) {
        // The whole object is compared, so a key that was absent must not come back as null, and
        // diagram_id, task and the fraction in 2.5 must survive the round trip.
        const QJsonObject object = QJsonDocument::fromJson(payload).object();
        EXPECT_EQ(RelationRecord::from_json(object).to_json(), object) << payload.constData();
    }
    const RelationRecord with_null = RelationRecord::from_json(QJsonDocument::fromJson(payloads[1]).object());
    // Two optionals are nested here: the outer one tells whether the key was present, the inner
    // one whether it held a value.
    EXPECT_TRUE(with_null.n_var.has_value());
    EXPECT_FALSE(with_null.n_var->has_value());
    EXPECT_FALSE(RelationRecord::from_json(QJsonDocument::fromJson(payloads[0]).object()).n_var.has_value());
}
