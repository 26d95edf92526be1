/*
 * Checks the problem database against a real PostgreSQL server: creating its schemas from nothing,
 * bringing older bases up to date at their next opening, and undoing everything when a step fails.
 * The order is initialize_schema first, then ensure_support_tables, which can be run again on a
 * base that already has its tables. The upgrade tests build a current base, turn part of it back
 * to an older form by SQL, call ensure_support_tables again and compare the structure and the
 * rows. Results are read back as strings through the fixture's helpers, which end their own
 * transactions. A fixture test goes no further when pg.ok() is false.
 */
#include "eklo_problems/ingest/catalog_title.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace eklo::problems;
using eklo::book::testing::PgTestSchema;

namespace {

// Connection settings and schema names come from pg, and two more schemas are named after its own.
// Those two do not exist until a test creates them, and TearDown removes them.
class UnifiedSchema : public ::testing::Test {
protected:
    PgTestSchema pg;
    // Must stay below pg: members are initialised in the order of their declaration, and this one
    // reads pg.schema().
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};

    eklo::book::PostgresParams params() const {
        const auto c = pg.config();
        return {c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5};
    }
    // Gives a new repository on each call and sets up no tables, so a test decides itself which
    // set-up steps run and in what order.
    std::unique_ptr<UnifiedProblemsRepository> open() const {
        return std::make_unique<UnifiedProblemsRepository>(params(), schemas);
    }
    // What the catalogue says of our schemas: tables, columns, indexes and constraints.
    QStringList structure(UnifiedProblemsRepository &repo) const {
        QStringList out;
        // Bound as values to the three placeholders of each query. The catalogue holds schema
        // names as plain text, so they need no quoting here.
        const QVariantList names{schemas.problems, schemas.staging, schemas.books};
        for (const QString &q :
             {QStringLiteral("SELECT table_schema || '.' || table_name || '.' || column_name || ':' || "
                             "data_type || ':' || is_nullable || ':' || coalesce(column_default, '') "
                             "FROM information_schema.columns WHERE table_schema IN (?, ?, ?)"),
              QStringLiteral("SELECT schemaname || '.' || indexname || ':' || indexdef FROM pg_indexes "
                             "WHERE schemaname IN (?, ?, ?)"),
              QStringLiteral("SELECT n.nspname || '.' || c.conname || ':' || pg_get_constraintdef(c.oid) "
                             "FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace "
                             "WHERE n.nspname IN (?, ?, ?)")}) {
            for (const QVariantList &row : repo.conn().run(q, names).rows) out << row.value(0).toString();
        }
        // Ends the transaction opened by the reads, so that a snapshot leaves nothing pending on
        // the connection.
        repo.conn().rollback();
        // The queries have no ORDER BY, so the rows are sorted here to let two snapshots be
        // compared as lists.
        out.sort();
        return out;
    }
    // Fills in the schema placeholders, runs the statement and gives one string per row, with the
    // cells joined by a bar. NULL is printed as null, which keeps it apart from an empty string.
    // The rollback undoes whatever the statement changed, so changes have to go through exec.
    QStringList column(UnifiedProblemsRepository &repo, const QString &statement, const QVariantList &p = {}) const {
        QStringList out;
        for (const QVariantList &row : repo.conn().run(repo.sql(statement), p).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        repo.conn().rollback();
        return out;
    }
    // Commits at once, so the change is visible to other connections and survives the rollback in
    // column. When the statement fails, the exception skips the commit and the transaction stays
    // aborted: a caller that goes on must roll back first.
    void exec(UnifiedProblemsRepository &repo, const QString &statement, const QVariantList &p = {}) const {
        repo.conn().run(repo.sql(statement), p);
        repo.conn().commit();
    }
    // Leaves out rating and difficulty_group, so it belongs between initialize_schema and the
    // first ensure_support_tables, after which both are required. The sgf must differ from row to
    // row: the tree hash is two md5 strings made from it, 32 + 32 = 64 characters, while the
    // position hash is the same for all rows.
    void insert_early_problem(UnifiedProblemsRepository &repo, const QString &sgf) const {
        exec(repo,
             "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
             "position_sha256, tree_sha256, transform_name, normalization_policy) VALUES ('corner', 19, 19, 'B', ?, "
             "repeat('a', 64), md5(?) || md5(?), 'identity', 'black_to_play_bottom_left_v3')",
             {sgf, sgf, sgf});
    }

    // What the connection's statements so far have read of the problem table: its sequential
    // scans, the rows they read, the rows fetched by index and those updated. The server publishes
    // a session's counts when it next goes idle, forced here, and before it answers again.
    QStringList problem_reads(UnifiedProblemsRepository &repo) const {
        exec(repo, "SELECT pg_stat_force_next_flush()");
        // Reads the statistics view and not the table itself, so measuring adds nothing to the
        // counts being measured.
        return column(repo, "SELECT seq_scan, seq_tup_read, coalesce(idx_tup_fetch, 0), n_tup_upd "
                            "FROM pg_stat_user_tables WHERE relid = '{problems}.problem'::regclass");
    }

    void TearDown() override {
        if (!pg.ok()) return;
        // A fresh connection does the cleaning, whatever state a test left its own in, such as a
        // transaction aborted by an expected failure.
        auto c = pg.connect();
        // DROP ... CASCADE sends notices about the objects it takes along; this level silences
        // them.
        c->run("SET client_min_messages = warning");
        // The books schema is not dropped here, because its name is that of pg's own schema.
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
        c->close();
    }
};

} // namespace

TEST_F(UnifiedSchema, CreatedFromNothingWithItsSeeds) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    EXPECT_FALSE(repo->schema_ready());
    // The base counts as ready after this step already, before ensure_support_tables has run.
    repo->initialize_schema();
    EXPECT_TRUE(repo->schema_ready());
    repo->ensure_support_tables();
    for (const char *table :
         {"problems.source", "problems.problem", "problems.problem_origin", "problems.problem_text", "problems.tag",
          "problems.problem_tag", "problems.problem_type_classifier", "problems.problem_goal_classifier",
          "problems.difficulty_classifier", "problems.collection", "problems.deletion_batch", "problems.deletion_item",
          "problems.problem_revision", "problems.problem_text_origin", "staging.source_item",
          "staging.source_attachment", "staging.source_item_location"}) {
        // Turns the plain prefix into the placeholder that sql() fills in, so that to_regclass
        // gets a name with its schema.
        const QString name = repo->sql(
            QString::fromLatin1(table).replace("problems.", "{problems}.").replace("staging.", "{staging}."));
        // to_regclass gives NULL for a missing table instead of raising an error, so the loop goes
        // on and reports each absent table by name.
        EXPECT_EQ(column(*repo, "SELECT to_regclass(?) IS NOT NULL", {name}), QStringList{"true"}) << table;
    }
    EXPECT_EQ(column(*repo, "SELECT count(*) FROM {problems}.problem_type_classifier"), QStringList{"10"});
    EXPECT_EQ(column(*repo, "SELECT count(*) FROM {problems}.problem_goal_classifier"), QStringList{"29"});
    EXPECT_EQ(column(*repo, "SELECT name->>'en', description, sort_order FROM {problems}.tag WHERE code = 'ko_threat'"),
              QStringList{"Ko Threat|Ko threat motif|130"});
    EXPECT_EQ(
        column(*repo, "SELECT code, name, sort_order FROM {problems}.problem_type_classifier WHERE code LIKE '% %'"),
        QStringList{"Good Shape|Shape|80"});
    // The ranges follow one another without a gap, and each default lies inside its own range. For
    // example, 1801-2300 holds 2050, the rating given to problems that have none.
    EXPECT_EQ(column(*repo,
                     "SELECT string_agg(code || ':' || min_rating || '-' || max_rating || ':' || default_rating, ' ' "
                     "ORDER BY sort_order) FROM {problems}.difficulty_classifier"),
              QStringList{"unknown:0-0:0 beginner:1-1000:550 elementary:1001-1800:1550 intermediate:1801-2300:2050 "
                          "upper_intermediate:2301-2700:2550 advanced:2701-3100:2950 expert:3101-3500:3250 "
                          "professional:3501-3900:3650"});
    // The region and policy checks hold together.
    EXPECT_THROW(exec(*repo,
                      "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
                      "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) "
                      "VALUES ('full_board', 19, 19, 'W', '(;)', 'x', 'y', 'identity', "
                      "'black_to_play_bottom_left_v3', 0, 'Unknown')"),
                 eklo::core::DatabaseError);
    // The refused insert has aborted the transaction, and PostgreSQL accepts no further statements
    // in it until it is rolled back.
    repo->conn().rollback();
}

TEST_F(UnifiedSchema, ReadyOnlyWithBothTables) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    exec(*repo, "CREATE SCHEMA {problems}");
    // One column is enough, since readiness depends on the two tables being there and not on their
    // form.
    exec(*repo, "CREATE TABLE {problems}.problem (problem_id BIGINT)");
    EXPECT_FALSE(repo->schema_ready());
    exec(*repo, "CREATE SCHEMA {staging}");
    exec(*repo, "CREATE TABLE {staging}.source_item (source_item_id BIGINT)");
    EXPECT_TRUE(repo->schema_ready());
}

// Follows one base through two runs: the first fills what an early base lacks, the second meets
// edits made in between and has to tell which to keep.
TEST_F(UnifiedSchema, MigrationRunsAgainChangingOnlyRangesAndGroups) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    insert_early_problem(*repo, "(;AB[aa](;B[bb])(;B[cc]))");
    // Text that is no SGF must not stop the migration: its variation count becomes 0, while the
    // tree above has two branches and gets 2.
    insert_early_problem(*repo, "not an sgf");
    repo->ensure_support_tables();
    // Empty ratings become 2050; counts are filled in the run that adds their column.
    EXPECT_EQ(column(*repo, "SELECT rating, difficulty_group, solution_variations_count, rating_uncertain "
                            "FROM {problems}.problem ORDER BY problem_id"),
              (QStringList{"2050|Intermediate|2|true", "2050|Intermediate|0|true"}));
    // Taken after the first complete migration, as the state that the second run has to reproduce.
    const QStringList before = structure(*repo);

    // Edits as they can occur between two openings. The next run puts back the range and
    // description of a difficulty and restores a deleted goal, but keeps changed names and added
    // rows.
    exec(*repo, "UPDATE {problems}.difficulty_classifier SET min_rating = 5, description = 'mine', name = 'Beginners' "
                "WHERE code = 'beginner'");
    // The name now equals that of another difficulty, and the next run has to accept this and
    // leave it alone.
    exec(*repo, "UPDATE {problems}.difficulty_classifier SET name = 'Unknown' WHERE code = 'beginner'");
    exec(*repo, "DELETE FROM {problems}.problem_goal_classifier WHERE code = 'kill'");
    exec(*repo, "UPDATE {problems}.problem_goal_classifier SET name = 'Live!' WHERE code = 'live'");
    exec(*repo, "INSERT INTO {problems}.tag (code, name) VALUES ('mine', '{\"en\": \"Mine\"}')");
    exec(*repo, "INSERT INTO {problems}.problem_type_classifier (code, name) VALUES ('Shicho', 'Ladder')");
    // A fresh count of this tree would not give 7, so the value survives only if counts already
    // present are not computed again.
    exec(*repo, "UPDATE {problems}.problem SET canonical_sgf = '(;AB[aa];B[bb])', solution_variations_count = 7");
    repo->ensure_support_tables();

    EXPECT_EQ(structure(*repo), before);
    EXPECT_EQ(column(*repo, "SELECT min_rating, description, name FROM {problems}.difficulty_classifier "
                            "WHERE code = 'beginner'"),
              QStringList{"1|30 kyu through 21 kyu|Unknown"});
    EXPECT_EQ(
        column(*repo,
               "SELECT name FROM {problems}.problem_goal_classifier WHERE code IN ('kill', 'live') ORDER BY code"),
        (QStringList{"Kill", "Live!"}));
    EXPECT_EQ(column(*repo, "SELECT count(*) FROM {problems}.tag WHERE code = 'mine'"), QStringList{"1"});
    // The added type was stored without a parent, and the run files it under tesuji.
    EXPECT_EQ(column(*repo, "SELECT parent_code FROM {problems}.problem_type_classifier WHERE code = 'Shicho'"),
              QStringList{"tesuji"});
    EXPECT_EQ(column(*repo, "SELECT DISTINCT solution_variations_count FROM {problems}.problem"), QStringList{"7"});
}

// A base from before the index of the live problems gets it at its next opening, rows untouched.
TEST_F(UnifiedSchema, OlderBasesGainTheIndexOfLiveProblems) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // A current base without this index stands for one made before the index existed.
    exec(*repo, "DROP INDEX {problems}.problem_live_idx");
    for (const char *sgf : {"(;B[aa])", "(;B[bb])", "(;B[cc])"}) {
        // Different texts give different md5 tree hashes, as the unique key over tree hash and
        // board size requires.
        exec(*repo,
             "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
             "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) VALUES "
             "('corner', 19, 19, 'B', ?, 'p', md5(?), 'identity', 'black_to_play_bottom_left_v3', 1500, 'Elementary')",
             {sgf, sgf});
    }
    // A deleted problem keeps its row and only gets a date. The table therefore still has three
    // rows, while the count and the list below leave one out and give 2.
    exec(*repo, "UPDATE {problems}.problem SET deleted_at = now() WHERE canonical_sgf = '(;B[bb])'");
    const QString rows = "SELECT canonical_sgf, deleted_at IS NULL, rating FROM {problems}.problem ORDER BY problem_id";
    const QStringList before = column(*repo, rows);
    ASSERT_EQ(before.size(), 3);

    repo->ensure_support_tables();
    // PostgreSQL prints a definition in its own normal form, with btree named and brackets round
    // the condition. The expected text has to follow that form and not the SQL that created the
    // index.
    EXPECT_EQ(column(*repo, "SELECT indexdef FROM pg_indexes WHERE schemaname = ? AND indexname = 'problem_live_idx'",
                     {schemas.problems}),
              QStringList{QStringLiteral("CREATE INDEX problem_live_idx ON %1.problem USING btree (problem_id) "
                                         "WHERE (deleted_at IS NULL)")
                              .arg(schemas.problems)});
    EXPECT_EQ(column(*repo, rows), before);
    EXPECT_EQ(repo->count_problems(), 2);
    EXPECT_EQ(repo->list_problems().size(), 2);
}

// A base from before the index of the live positions with stones gets it at its next opening.
TEST_F(UnifiedSchema, OlderBasesGainTheIndexOfLivePositions) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    exec(*repo, "DROP INDEX {problems}.problem_live_position_idx");
    // With stone_count 1 and no deletion date the row meets the condition of the index, so the
    // index is built over a row that belongs in it.
    exec(*repo,
         "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
         "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group, stone_count) "
         "VALUES ('corner', 19, 19, 'B', '(;AB[aa])', 'p', 't', 'identity', 'black_to_play_bottom_left_v3', 1500, "
         "'Elementary', 1)");
    const QString rows = "SELECT canonical_sgf, position_sha256, stone_count FROM {problems}.problem";
    const QStringList before = column(*repo, rows);

    repo->ensure_support_tables();
    EXPECT_EQ(column(*repo,
                     "SELECT indexdef FROM pg_indexes WHERE schemaname = ? AND indexname = 'problem_live_position_idx'",
                     {schemas.problems}),
              QStringList{QStringLiteral("CREATE INDEX problem_live_position_idx ON %1.problem USING btree "
                                         "(position_sha256, board_width, board_height, to_play) "
                                         "WHERE ((deleted_at IS NULL) AND (stone_count > 0))")
                              .arg(schemas.problems)});
    EXPECT_EQ(column(*repo, rows), before);
}

// A base from before the keys of the trees and the positions led with their hashes has them built
// again at its next opening, as a new base has them, its rows untouched and a repeated tree still
// refused.
TEST_F(UnifiedSchema, OlderBasesKeyTreesAndPositionsByTheirHashesFirst) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // The goal of the upgrade, which includes the names of indexes and constraints as well as
    // their columns.
    const QStringList keys_of_a_new_base = structure(*repo);
    // In the older form the board size leads and the hash comes last. Both forms refuse the same
    // duplicates; they differ in name and in the column order of the index behind the key.
    exec(*repo, "ALTER TABLE {problems}.problem DROP CONSTRAINT problem_tree_sha256_board_width_board_height_key, "
                "ADD CONSTRAINT problem_board_width_board_height_tree_sha256_key "
                "UNIQUE (board_width, board_height, tree_sha256)");
    for (const char *index : {"problem_position_idx", "problem_live_position_idx"})
        exec(*repo, QStringLiteral("DROP INDEX {problems}.%1").arg(QLatin1String(index)));
    exec(*repo, "CREATE INDEX problem_position_idx ON {problems}.problem "
                "(board_width, board_height, position_sha256, to_play)");
    exec(*repo, "CREATE INDEX problem_live_position_idx ON {problems}.problem "
                "(board_width, board_height, position_sha256, to_play) WHERE deleted_at IS NULL AND stone_count > 0");
    // The tree hash is made from the text, but the position hash is shared: positions may repeat,
    // while a tree on the same board size may not.
    const auto insert = [&](const QString &sgf) {
        exec(*repo,
             "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
             "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) "
             "VALUES ('corner', 19, 19, 'B', ?, repeat('a', 64), md5(?) || md5(?), 'identity', "
             "'black_to_play_bottom_left_v3', 1500, 'Elementary')",
             {sgf, sgf, sgf});
    };
    insert("(;AB[aa];B[bb])");
    insert("(;AB[aa];B[cc])");
    const QString rows = "SELECT problem_id, canonical_sgf, tree_sha256, position_sha256 FROM {problems}.problem "
                         "ORDER BY problem_id";
    const QStringList before = column(*repo, rows);
    // Makes sure the base really has the older form. Without that, the equality after the upgrade
    // would prove nothing.
    ASSERT_NE(structure(*repo), keys_of_a_new_base);

    repo->ensure_support_tables();
    EXPECT_EQ(structure(*repo), keys_of_a_new_base);
    EXPECT_EQ(column(*repo, rows), before);
    // The first tree again on the same board size, which the rebuilt key has to refuse. The failed
    // transaction is left as it is because no statement follows.
    EXPECT_THROW(insert("(;AB[aa];B[bb])"), eklo::core::Error);
}

// A base from before a record's first statements went in one call gets the function that runs them
// (and the one its merge commits with) at its next opening, and its imports go on from what it holds.
TEST_F(UnifiedSchema, OlderBasesGainTheFunctionThatStagesARecord) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    const QString function = "SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE n.nspname = ? AND p.proname IN ('merge_taken', 'stage_record') ORDER BY 1";
    const QStringList functions{"merge_taken", "stage_record"};
    ASSERT_EQ(column(*repo, function, {schemas.problems}), functions);
    // This record and the second one have the same stones and the same player to move but a
    // different first move, so they are one position with two trees.
    SourceRecord first;
    first.source_code = "files";
    first.external_id = "a";
    first.raw_sgf = "(;SZ[19]AB[cs][br]AW[cq];B[cr])";
    first.region_kind = "corner";
    const qint64 id = repo->import_record(first).problem_id;
    // Only the functions go; the imported problem and its record stay, so the later imports meet
    // existing data.
    exec(*repo, "DROP FUNCTION {problems}.stage_record");
    exec(*repo, "DROP FUNCTION {problems}.merge_taken");
    ASSERT_TRUE(column(*repo, function, {schemas.problems}).isEmpty());

    repo->ensure_support_tables();
    EXPECT_EQ(column(*repo, function, {schemas.problems}), functions);
    SourceRecord second = first;
    second.external_id = "b";
    second.raw_sgf = "(;SZ[19]AB[cs][br]AW[cq];B[bs])";
    // The second record joins the problem already there and returns its id. Importing the first
    // one again adds nothing, which the last flag reports.
    EXPECT_EQ(repo->import_record(second), (ImportOutcome{id, false, false}));
    EXPECT_EQ(repo->import_record(first), (ImportOutcome{id, false, true}));
    // One row holds both answers, B[cr] and B[bs], as branches after the shared setup.
    EXPECT_EQ(column(*repo, "SELECT canonical_sgf FROM {problems}.problem"),
              QStringList{"(;SZ[19]AB[cs][br]AW[cq](;B[cr])(;B[bs]))"});
}

// A base whose trees are compressed the server's default way stores its next texts with lz4 after
// its next opening, where the server has lz4; the texts stored before are read as they were.
TEST_F(UnifiedSchema, OlderBasesStoreTheirNextTreesWithLz4) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // The setting applies to values stored from now on and does not rewrite those already in the
    // table, which is the rule the rest of this test relies on.
    exec(*repo, "ALTER TABLE {problems}.problem ALTER COLUMN canonical_sgf SET COMPRESSION pglz");
    // The repeated part has 14 characters and occurs 2000 times, so the tree is about 28,000
    // characters long and the server compresses it. A short value would be stored as it is and
    // show no method.
    exec(*repo, "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
                "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) VALUES "
                "('corner', 19, 19, 'B', '(;FF[4]' || repeat('(;B[aa];W[bb])', 2000) || ')', 'p', 't', 'identity', "
                "'black_to_play_bottom_left_v3', 1500, 'Elementary')");
    const QString stored = "SELECT pg_column_compression(canonical_sgf), md5(canonical_sgf) FROM {problems}.problem";
    const QStringList before = column(*repo, stored);
    ASSERT_EQ(before.size(), 1);
    EXPECT_TRUE(before.front().startsWith(u"pglz|")) << before.front().toStdString();
    // The build options of the server tell whether it has lz4. Without it the column has to stay
    // with pglz, and the expectations below follow that.
    const bool lz4 = column(*repo, "SELECT setting LIKE '%--with-lz4%' FROM pg_config WHERE name = 'CONFIGURE'") ==
                     QStringList{QStringLiteral("true")};

    repo->ensure_support_tables();
    const QString column_compression = "SELECT attcompression FROM pg_attribute WHERE attrelid = "
                                       "'{problems}.problem'::regclass AND attname = 'canonical_sgf'";
    EXPECT_EQ(column(*repo, column_compression), QStringList{lz4 ? QStringLiteral("l") : QStringLiteral("p")});
    // Neither the method nor the content of the stored value has changed, so the opening did not
    // rewrite it.
    EXPECT_EQ(column(*repo, stored), before);
    // Appending a space makes a new value, which is compressed by the current method of the
    // column. Assigning the old value unchanged would keep its stored form.
    exec(*repo, "UPDATE {problems}.problem SET canonical_sgf = canonical_sgf || ' '");
    const QStringList after = column(*repo, stored);
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after.front().startsWith(lz4 ? u"lz4|" : u"pglz|")) << after.front().toStdString();
}

// A base whose checks list their values as IN (...), as older bases wrote them, has them built again
// with each list as one constant at its next opening, under the same names, and an opening after that
// leaves them as they are. Every row they refused is still refused, naming the same check.
TEST_F(UnifiedSchema, OlderBasesKeepTheirChecksWithEachListAsOneConstant) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    const QStringList checks_of_a_new_base = structure(*repo);
    // The source_item statements below select from this table. Without a row in it they would
    // insert nothing, and their check would never be tried.
    exec(*repo, "INSERT INTO {problems}.source (code, name) VALUES ('files', 'Files')");
    // Puts the older wording under the present names. The checks accept the same values as before,
    // but the catalogue prints them differently, and that is how structure tells the two forms
    // apart.
    exec(*repo,
         "ALTER TABLE {problems}.problem "
         "DROP CONSTRAINT problem_region_kind_check, ADD CONSTRAINT problem_region_kind_check "
         "CHECK (region_kind IN ('corner', 'side', 'center', 'full_board')), "
         "DROP CONSTRAINT problem_to_play_check, ADD CONSTRAINT problem_to_play_check CHECK (to_play IN ('B', 'W')), "
         "DROP CONSTRAINT problem_quality_status_check, ADD CONSTRAINT problem_quality_status_check "
         "CHECK (quality_status IN ('unreviewed', 'verified', 'rejected')), "
         "DROP CONSTRAINT problem_normalization_policy_check, ADD CONSTRAINT problem_normalization_policy_check "
         "CHECK (normalization_policy IN ('black_to_play_bottom_left_v2', 'preserve_color_bottom_left_v2', "
         "'black_to_play_bottom_left_v3', 'preserve_color_bottom_left_v3')), "
         "DROP CONSTRAINT problem_region_normalization_policy_check, "
         "ADD CONSTRAINT problem_region_normalization_policy_check CHECK ((region_kind = 'full_board' AND "
         "normalization_policy IN ('preserve_color_bottom_left_v2', 'preserve_color_bottom_left_v3')) OR "
         "(region_kind <> 'full_board' AND normalization_policy IN ('black_to_play_bottom_left_v2', "
         "'black_to_play_bottom_left_v3'))), "
         "DROP CONSTRAINT problem_rating_check, ADD CONSTRAINT problem_rating_check CHECK (rating BETWEEN 0 AND 3900), "
         "DROP CONSTRAINT problem_difficulty_group_check, ADD CONSTRAINT problem_difficulty_group_check "
         "CHECK (difficulty_group IN ('Unknown', 'Beginner', 'Elementary', 'Intermediate', 'Upper Intermediate', "
         "'Advanced', 'Expert', 'Professional'))");
    exec(*repo, "ALTER TABLE {staging}.source_item DROP CONSTRAINT source_item_ingest_status_check, "
                "ADD CONSTRAINT source_item_ingest_status_check CHECK (ingest_status IN ('normalized', 'rejected'))");
    ASSERT_NE(structure(*repo), checks_of_a_new_base);

    repo->ensure_support_tables();
    EXPECT_EQ(structure(*repo), checks_of_a_new_base);
    // A constraint that is built again gets a new oid, so equal lists before and after show that
    // the second opening rebuilt none of these checks.
    const QString checks = "SELECT c.conname || ':' || c.oid FROM pg_constraint c WHERE c.contype = 'c' AND "
                           "c.conrelid IN ('{problems}.problem'::regclass, '{staging}.source_item'::regclass) "
                           "ORDER BY 1";
    const QStringList built = column(*repo, checks);
    repo->ensure_support_tables();
    EXPECT_EQ(column(*repo, checks), built);

    // Each row holds one value its check refuses; the first is refused by none.
    const auto problem = [](const char *region, const char *player, const char *quality, const char *policy, int rating,
                            const char *group) {
        // The random tree hash keeps the rows from meeting the unique key, so a refusal comes from
        // a check. A NULL quality passes, since a check is violated only when its condition is
        // false.
        return QStringLiteral("INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, "
                              "canonical_sgf, position_sha256, tree_sha256, transform_name, normalization_policy, "
                              "quality_status, rating, difficulty_group) VALUES ('%1', 19, 19, '%2', '(;)', 'p', "
                              "md5(random()::text), 'identity', '%4', %3, %5, '%6')")
            .arg(QLatin1String(region), QLatin1String(player),
                 quality ? QStringLiteral("'%1'").arg(QLatin1String(quality)) : QStringLiteral("NULL"),
                 QLatin1String(policy), QString::number(rating), QLatin1String(group));
    };
    // Takes its source_id from the row inserted above; the status is the one value that changes
    // between uses.
    const QString item = "INSERT INTO {staging}.source_item (source_id, external_id, raw_sgf, payload_sha256, "
                         "ingest_status) SELECT source_id, md5(random()::text), '(;)', repeat('a', 64), '%1' "
                         "FROM {problems}.source";
    // A null name means that the row must be accepted. The row with policy v1 breaks two checks,
    // the general one and the one tied to the region. PostgreSQL tries checks in the order of
    // their names, so problem_normalization_policy_check is the one reported.
    const std::pair<QString, const char *> cases[] = {
        {problem("full_board", "W", nullptr, "preserve_color_bottom_left_v3", 2500, "Upper Intermediate"), nullptr},
        {item.arg(u"rejected"), nullptr},
        {problem("edge", "B", nullptr, "black_to_play_bottom_left_v3", 0, "Unknown"), "problem_region_kind_check"},
        {problem("corner", "b", nullptr, "black_to_play_bottom_left_v3", 0, "Unknown"), "problem_to_play_check"},
        {problem("corner", "B", "checked", "black_to_play_bottom_left_v3", 0, "Unknown"),
         "problem_quality_status_check"},
        {problem("corner", "B", "verified", "black_to_play_bottom_left_v1", 0, "Unknown"),
         "problem_normalization_policy_check"},
        {problem("full_board", "B", nullptr, "black_to_play_bottom_left_v3", 0, "Unknown"),
         "problem_region_normalization_policy_check"},
        {problem("side", "B", nullptr, "preserve_color_bottom_left_v2", 0, "Unknown"),
         "problem_region_normalization_policy_check"},
        {problem("corner", "B", nullptr, "black_to_play_bottom_left_v3", 3901, "Professional"), "problem_rating_check"},
        {problem("corner", "B", nullptr, "black_to_play_bottom_left_v3", 0, "upper intermediate"),
         "problem_difficulty_group_check"},
        {item.arg(u"pending"), "source_item_ingest_status_check"},
    };
    for (const auto &[statement, refused_by] : cases) {
        QString error;
        try {
            exec(*repo, statement);
        } catch (const eklo::core::DatabaseError &e) {
            error = e.message();
            // Clears the aborted transaction, so that the next row is judged by its own check and
            // not refused for this failure.
            repo->conn().rollback();
        }
        // A row that gets in although it should be refused leaves error empty, and the search for
        // the name of the check then fails.
        if (refused_by)
            EXPECT_TRUE(error.contains(QStringLiteral("violates check constraint \"%1\"").arg(refused_by)))
                << statement.toStdString() << ": " << error.toStdString();
        else EXPECT_TRUE(error.isEmpty()) << statement.toStdString() << ": " << error.toStdString();
    }
}

TEST_F(UnifiedSchema, GroupsFollowTheRatings) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // Ratings at the edges of the ranges: 1000 is the last Beginner and 1001 the first Elementary,
    // so a bound that is off by one shows up.
    const std::pair<int, const char *> cases[] = {{0, "Unknown"},       {1000, "Beginner"},
                                                  {1001, "Elementary"}, {2700, "Upper Intermediate"},
                                                  {3100, "Advanced"},   {3900, "Professional"}};
    for (const auto &[rating, group] : cases) {
        // Stored as Unknown whatever the rating, so the right groups can come only from the next
        // run. The rating also serves as the tree hash, which keeps the rows distinct.
        exec(*repo,
             "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
             "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) VALUES "
             "('corner', 19, 19, 'B', '(;)', 'p', ?, 'identity', 'black_to_play_bottom_left_v3', ?, 'Unknown')",
             {QString::number(rating), rating});
    }
    repo->ensure_support_tables();
    QStringList expected;
    for (const auto &[rating, group] : cases) expected << QString::number(rating) + '|' + group;
    const QString groups = "SELECT rating, difficulty_group FROM {problems}.problem ORDER BY rating";
    EXPECT_EQ(column(*repo, groups), expected);

    // A difficulty renamed to another group's name takes its problems along, and back again, though
    // no difficulty is named as they were.
    exec(*repo, "UPDATE {problems}.difficulty_classifier SET name = 'Elementary' WHERE code = 'beginner'");
    repo->ensure_support_tables();
    QStringList renamed = expected;
    // Only the row rated 1000 changes, as 1001 is Elementary already. The assertion that follows
    // makes sure something was replaced.
    renamed.replaceInStrings("|Beginner", "|Elementary");
    ASSERT_NE(renamed, expected);
    EXPECT_EQ(column(*repo, groups), renamed);
    // Ratings 1000 and 1001 now carry the same group name, so the way back has to go by rating:
    // 1000 returns to Beginner and 1001 stays Elementary.
    exec(*repo, "UPDATE {problems}.difficulty_classifier SET name = 'Beginner' WHERE code = 'beginner'");
    repo->ensure_support_tables();
    EXPECT_EQ(column(*repo, groups), expected);
}

// A base whose ratings and groups were written before they were required gets each filled once.
TEST_F(UnifiedSchema, OlderBasesGetTheirRatingsAndGroupsFilled) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    const QStringList new_base = structure(*repo);
    // Lets the three columns be empty, so that the rows below can be stored at all.
    exec(*repo, "ALTER TABLE {problems}.problem ALTER COLUMN rating DROP NOT NULL, "
                "ALTER COLUMN difficulty_group DROP NOT NULL, ALTER COLUMN rating_uncertain DROP NOT NULL");
    // rating, group and uncertainty as an older program stored them, and as the opening leaves them
    const std::pair<const char *, const char *> cases[] = {
        {"NULL, NULL, NULL", "2050|Intermediate|true"},
        {"500, NULL, false", "500|Beginner|false"},
        {"3000, 'Unknown', NULL", "3000|Advanced|true"},
        {"0, NULL, true", "0|Unknown|true"},
    };
    QStringList expected;
    // The group follows the final rating: a missing one becomes 2050 and so Intermediate, 500 is
    // Beginner, 3000 replaces the stored Unknown by Advanced, and 0 is Unknown. An uncertainty of
    // false is kept; only NULL becomes true.
    for (const auto &[stored, opened] : cases) {
        exec(*repo, QStringLiteral(
                        "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, "
                        "canonical_sgf, position_sha256, tree_sha256, transform_name, normalization_policy, rating, "
                        "difficulty_group, rating_uncertain) VALUES ('corner', 19, 19, 'B', '(;)', 'p', "
                        "md5(random()::text), 'identity', 'black_to_play_bottom_left_v3', %1)")
                        .arg(QLatin1String(stored)));
        expected << QLatin1String(opened);
    }
    repo->ensure_support_tables();
    EXPECT_EQ(column(*repo, "SELECT rating, difficulty_group, rating_uncertain FROM {problems}.problem "
                            "ORDER BY problem_id"),
              expected);
    // The three columns must be required again, as in a new base, which is possible only once no
    // NULL is left in them.
    EXPECT_EQ(structure(*repo), new_base);
}

// Opening a base that is up to date reads none of its problems: every catch-up finds, by the
// catalogue or an index, that it has nothing to do.
TEST_F(UnifiedSchema, AnUpToDateBaseIsOpenedWithoutReadingItsProblems) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // i % 3901 runs through the ratings 0 to 3900, and among 4000 rows only i = 3901 gives 0. All
    // rows start as Unknown, so the next opening has groups to correct.
    exec(*repo, "INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
                "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group) "
                "SELECT 'corner', 19, 19, 'B', '(;)', md5(i::text), md5(i::text) || md5(i::text), 'identity', "
                "'black_to_play_bottom_left_v3', i % 3901, 'Unknown' FROM generate_series(1, 4000) AS i");
    // This run does the catching up and is free to read the table; the measured run comes after
    // it.
    repo->ensure_support_tables();
    // Only the row rated 0 stays Unknown, which shows that the groups are settled before the
    // measurement starts.
    EXPECT_EQ(column(*repo, "SELECT count(*) FROM {problems}.problem WHERE difficulty_group = 'Unknown'"),
              QStringList{"1"});

    const QStringList before = problem_reads(*repo);
    repo->ensure_support_tables();
    const QStringList after = problem_reads(*repo);
    // Without a row for the table the split below would have no first element to work on, so the
    // test has to stop here.
    ASSERT_EQ(before.size(), 1);
    ASSERT_EQ(after.size(), 1);
    // The cells come in the order in which problem_reads selects them: scans, rows scanned, rows
    // fetched by index, rows updated.
    const QStringList was = before.first().split(u'|'), is = after.first().split(u'|');
    EXPECT_EQ(is[0], was[0]) << "sequential scans";
    EXPECT_EQ(is[1], was[1]) << "rows read by them";
    // A few rows looked up by index are allowed, but the bound is far below the 4000 stored, so
    // walking the whole table through an index would fail as well.
    EXPECT_LT(is[2].toLongLong() - was[2].toLongLong(), 100) << "rows fetched by index";
    EXPECT_EQ(is[3], was[3]) << "rows updated";
}

TEST_F(UnifiedSchema, CatalogueTitlesAreNormalisedWhenTheCatalogueExists) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    repo->initialize_schema();
    repo->ensure_support_tables();
    // The opening above found no library_books; it must neither fail over this nor create the
    // table.
    EXPECT_EQ(column(*repo, "SELECT to_regclass(?) IS NULL", {schemas.books + ".library_books"}), QStringList{"true"});

    // The catalogue as it stands without the two columns read below, which the next opening adds
    // and fills.
    exec(*repo, "CREATE TABLE {books}.library_books (library_book_id SERIAL PRIMARY KEY, title TEXT, "
                "updated_at TIMESTAMPTZ)");
    // The titles cover full-width letters, outer and doubled spaces, a dash, a full stop, the
    // letter ß and a missing title.
    exec(*repo, "INSERT INTO {books}.library_books (title) VALUES (?), (?), (NULL)",
         {QStringLiteral("  Ｇｏ  Problems — Vol. 1 "), QStringLiteral("Große Straße")});
    repo->ensure_support_tables();
    // The missing title gives an empty string and not NULL, for which column would print null. The
    // alternate titles start as an empty JSON list.
    EXPECT_EQ(column(*repo, "SELECT normalized_title, alternate_titles::text FROM {books}.library_books "
                            "ORDER BY library_book_id"),
              (QStringList{"go problems vol 1|[]", "grosse strasse|[]", "|[]"}));
}

TEST(CatalogTitle, NormalForm) {
    // A dash or colon separates words and runs of spaces shrink to one, but the underscore stays.
    // A title made of punctuation alone ends up empty.
    const std::pair<const char *, const char *> cases[] = {
        {"Go Problems", "go problems"},
        {"  ＡＢＣ—def_1 ", "abc def_1"},
        {"Straße", "strasse"},
        {"Задачи: Том 2", "задачи том 2"},
        {"...", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(normalize_catalog_title(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Goes through three failures: a missing schema file, an error at the end of that file, and a
// stored value that the migration cannot accept.
TEST_F(UnifiedSchema, FailuresLeaveTheDatabaseAsItWas) {
    ASSERT_TRUE(pg.ok());
    auto repo = open();
    QTemporaryDir folder;
    // The folder is still empty, so there is no schema.sql to be found in it.
    repo->set_sql_folder(folder.path());
    EXPECT_THROW(repo->initialize_schema(), eklo::core::FileNotFoundError);

    // The real schema gets a faulty statement at its end. Those before it succeed, so the test
    // shows that finished work is undone too.
    QFile::copy(UnifiedProblemsRepository::default_sql_folder() + "/schema.sql", folder.filePath("schema.sql"));
    {
        // The enclosing block closes the file at its end, so the added statement is written out
        // before the schema is read.
        QFile f(folder.filePath("schema.sql"));
        // QFile::copy carries the permissions over, and a read-only original would make the append
        // fail.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\nCREATE TABLE {problems}.broken (x no_such_type);\n");
    }
    EXPECT_THROW(repo->initialize_schema(), eklo::core::DatabaseError);
    // CREATE SCHEMA is undone with its transaction. That this query runs at all shows that the
    // failed call rolled back, since an aborted transaction would refuse it.
    EXPECT_EQ(
        column(*repo, "SELECT count(*) FROM pg_namespace WHERE nspname IN (?, ?)", {schemas.problems, schemas.staging}),
        QStringList{"0"});

    repo->set_sql_folder(UnifiedProblemsRepository::default_sql_folder());
    repo->initialize_schema();
    insert_early_problem(*repo, "(;B[aa])");
    // The rating column is put in ahead of the migration and holds 5000, above the 3900 that the
    // rating check allows, so ensure_support_tables has to fail on this row.
    exec(*repo, "ALTER TABLE {problems}.problem ADD COLUMN rating SMALLINT");
    exec(*repo, "UPDATE {problems}.problem SET rating = 5000");
    // Taken after the column was added by hand, so that the comparison covers only what the
    // failing run does.
    const QStringList before = structure(*repo);
    EXPECT_THROW(repo->ensure_support_tables(), eklo::core::DatabaseError);
    // Whatever the run had added before it failed is gone as well, and the base can be opened
    // again once the value is corrected.
    EXPECT_EQ(structure(*repo), before);
}

// Three threads create the same schemas at once, each through its own repository. None may fail
// because another was faster, and the result has to look like that of a single opening.
TEST_F(UnifiedSchema, TwoOpeningsAtOnce) {
    ASSERT_TRUE(pg.ok());
    std::vector<std::thread> threads;
    // Several threads may add to it at the same moment, so it is atomic.
    std::atomic<int> failures = 0;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            try {
                auto repo = open();
                repo->initialize_schema();
                repo->ensure_support_tables();
                repo->close();
            } catch (...) {
                // An exception that leaves the function of a thread would end the whole test
                // program, so it is counted here instead.
                ++failures;
            }
        });
    }
    // The threads refer to locals of this test, so they have to finish before failures is read and
    // before the locals go away.
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures, 0);
    auto repo = open();
    EXPECT_TRUE(repo->schema_ready());
    // The same 29 goals as after one opening, so the seeds were not inserted more than once.
    EXPECT_EQ(column(*repo, "SELECT count(*) FROM {problems}.problem_goal_classifier"), QStringList{"29"});
}
