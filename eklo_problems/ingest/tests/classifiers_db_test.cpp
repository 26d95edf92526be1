/*
 * Tests the editable lists around problems (types, tags, goals, difficulty groups) and the sources
 * records come from, using a repository on temporary PostgreSQL schemas. The fixture creates the
 * schemas before each test and drops them afterwards. Tests change a list through the repository,
 * then read it back or compare the text of the error raised. Some also import a record, because
 * ratings are checked against the difficulty groups and a source with records cannot be deleted.
 */
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::problems;
using eklo::book::testing::PgTestSchema;
using Row = UnifiedProblemsRepository::ClassifierRow;

namespace {

// Passing original_code marks the row as an edit of an existing item; without it the code alone
// identifies the item.
Row row(const char *code, const char *name, std::optional<QString> parent = {}, std::optional<QString> original = {},
        int sort_order = 0, bool active = true) {
    Row r;
    r.code = code;
    r.name = QString::fromUtf8(name);
    r.parent_code = std::move(parent);
    r.original_code = std::move(original);
    r.sort_order = sort_order;
    r.is_active = active;
    return r;
}

// The external id is fixed, so two records from one source would count as the same one.
SourceRecord record(const char *source, const char *sgf) {
    SourceRecord r;
    r.source_code = source;
    r.external_id = "1";
    r.raw_sgf = sgf;
    r.region_kind = "corner";
    return r;
}

class Classifiers : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and schemas takes its names from pg, so pg
    // must stay first.
    PgTestSchema pg;
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};
    std::unique_ptr<UnifiedProblemsRepository> repo;

    // If no test database is available, the assertion returns with repo still null, which TearDown
    // has to cope with.
    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        const auto c = pg.config();
        repo = std::make_unique<UnifiedProblemsRepository>(
            eklo::book::PostgresParams{c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5}, schemas);
        repo->initialize_schema();
        repo->ensure_support_tables();
    }
    // The repository's connection is closed first, since a transaction left open on it could hold
    // locks that make DROP SCHEMA wait. The drops run on a connection of their own and need the
    // commit to take effect.
    void TearDown() override {
        if (repo) repo->close();
        if (!pg.ok()) return;
        auto c = pg.connect();
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
    }
    // Returns the message of a ValueError, or a null string if nothing was thrown. Other
    // exceptions pass through and fail the test.
    QString error_of(const std::function<void()> &f) {
        try {
            f();
        } catch (const eklo::core::ValueError &e) {
            return e.message();
        }
        return QString();
    }
    QStringList codes(const QString &kind) {
        QStringList out;
        for (const QVariantMap &m : repo->list_classifier(kind))
            out << m.value("code").toString() + ':' + m.value("name").toString() + ':' +
                       m.value("parent_code").toString();
        return out;
    }
};

} // namespace

TEST_F(Classifiers, TypeHierarchyHasTwoLevels) {
    // The spaces around the parent code are trimmed before lookup, as the stored parent below
    // shows.
    repo->save_classifier("type", row("ladder", "Ladder", QStringLiteral(" tesuji ")));
    EXPECT_TRUE(codes("type").contains("ladder:Ladder:tesuji"));
    // The cases build on the row just saved: ladder already has a parent, so nothing may go under
    // it, and tesuji already has a child, so it may not get a parent itself.
    const std::pair<Row, const char *> refused[] = {
        {row("deep", "Deep", QStringLiteral("ladder")), "problem type hierarchy is limited to two levels"},
        {row("self", "Self", QStringLiteral("self")), "a problem type cannot be its own parent"},
        {row("x", "X", QStringLiteral("nothing")), "unknown parent problem type: nothing"},
        {row("tesuji", "Tesuji", QStringLiteral("other")), "a parent type with children cannot become a child"},
        {row("renamed", "Tesuji", {}, QStringLiteral("tesuji")),
         "classifier code cannot be changed; create a new item instead"},
    };
    const QStringList before = codes("type");
    for (const auto &entry : refused)
        EXPECT_EQ(error_of([&] { repo->save_classifier("type", entry.first); }), entry.second);
    // A refused save must leave neither a changed row nor an open transaction.
    EXPECT_EQ(codes("type"), before);
    EXPECT_FALSE(repo->conn().in_transaction());

    // Deleting a parent leaves its children without one.
    repo->delete_classifier("type", "tesuji");
    EXPECT_TRUE(codes("type").contains("ladder:Ladder:"));
    EXPECT_EQ(error_of([&] { repo->delete_classifier("kind; DROP TABLE x", "a"); }),
              "unknown classifier: kind; DROP TABLE x");
    EXPECT_EQ(error_of([&] { repo->list_classifier("colour"); }), "unknown classifier: colour");
}

TEST_F(Classifiers, TagsGoalsAndDifficulty) {
    // Gives the tag a name in two languages, so the save below has something to replace.
    repo->conn().run(
        repo->sql("UPDATE {problems}.tag SET name = '{\"en\": \"Ko\", \"ru\": \"Ко\"}' WHERE code = 'ko'"));
    repo->conn().commit();
    Row tag = row("ko", "Ko fight", {}, {}, 10);
    tag.description = QStringLiteral("d");
    repo->save_classifier("tag", tag);
    // Saving writes the name as a new object holding just the English text; the Russian entry is
    // not merged in.
    EXPECT_EQ(
        repo->conn().run(repo->sql("SELECT name::text FROM {problems}.tag WHERE code = 'ko'")).rows.first().value(0),
        "{\"en\": \"Ko fight\"}");
    repo->conn().rollback();
    // Sort order 5 puts the goal first, and being inactive doesn't hide it from the list.
    repo->save_classifier("goal", row("kill", "Kill!", {}, {}, 5, false));
    EXPECT_EQ(codes("goal").first(), "kill:Kill!:");
    EXPECT_EQ(error_of([&] { repo->save_classifier("difficulty", row("expert", "Expert")); }),
              "difficulty group boundaries are fixed");

    EXPECT_EQ(repo->difficulty_group_for_rating(0), "Unknown");
    EXPECT_EQ(repo->difficulty_group_for_rating(2300), "Intermediate");
    // The groups cover a bounded range: a rating above the last one is an error and is not clamped
    // to the top group.
    EXPECT_EQ(error_of([&] { repo->difficulty_group_for_rating(3901); }),
              "rating 3901 is not covered by a difficulty group");
    EXPECT_EQ(repo->rating_for_difficulty_group("Upper Intermediate"), 2550);
    EXPECT_EQ(error_of([&] { repo->rating_for_difficulty_group("Hard"); }), "unknown difficulty group: Hard");
    repo->conn().rollback();
    // Groups can't be saved but can be deleted. That opens a gap in the ranges, and since 3200 now
    // falls into it, the import of a record with that rating is refused.
    repo->delete_classifier("difficulty", "expert");
    SourceRecord r = record("files", "(;SZ[19]AB[aa];B[bb])");
    r.rating = 3200;
    EXPECT_EQ(error_of([&] { repo->import_record(r); }), "rating 3200 is not covered by a difficulty group");
    EXPECT_EQ(repo->list_classifier("difficulty").size(), 7);
}

TEST_F(Classifiers, Sources) {
    const qint64 id = repo->create_source("goproblems", "GoProblems", "website", QStringLiteral("https://x"));
    // Creating a source whose code exists returns the same id and updates the name, but the kind
    // stays "website" and the base URL is kept.
    EXPECT_EQ(repo->create_source("goproblems", "Go Problems", "archive"), id);
    QList<QVariantMap> sources = repo->list_sources();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].value("name"), "Go Problems");
    EXPECT_EQ(sources[0].value("source_kind"), "website");
    EXPECT_EQ(sources[0].value("base_url"), "https://x");
    // Unlike a repeated create, an update overwrites each field: nullopt clears the base URL, and
    // even the code may change.
    repo->update_source(id, "gp", "GP", "website", std::nullopt, QStringLiteral("en"));
    sources = repo->list_sources();
    EXPECT_TRUE(sources[0].value("base_url").isNull());
    EXPECT_EQ(sources[0].value("code"), "gp");

    repo->import_record(record("gp", "(;SZ[19]AB[aa];B[bb])"));
    // The source now has a record, so the database refuses the delete. The unused source further
    // down shows that a source without records can go.
    EXPECT_THROW(repo->delete_source(id), eklo::core::DatabaseError);
    EXPECT_FALSE(repo->conn().in_transaction());
    const qint64 other = repo->create_source("unused", "Unused", "other");
    repo->delete_source(other);
    EXPECT_EQ(repo->list_sources().size(), 1);
}
