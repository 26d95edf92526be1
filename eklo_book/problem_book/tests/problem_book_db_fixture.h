/*
 * Gives each test a PostgreSQL set-up of its own together with in-memory input that matches it.
 * SetUp creates the bookshelf tables, then the problem tables, and commits the problem rows so
 * that other connections can read them. A test passes snapshots and options to the code it
 * exercises and reads the stored result back through seen, on a separate connection. TearDown runs
 * even after a failed SetUp, so it checks what exists before it cleans up.
 */
#pragma once
// A bookshelf schema and a unified problem database of three problems (101, 102, 103) on the test
// server, for the tests of stored problem books.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::problem_book::testing {

using eklo::problems::UnifiedProblemsRepository;
using eklo::problems::UnifiedProblemsSchemas;

// Two variations follow the setup stones, one of two moves and one of a single move, which matches
// fixed_solutions = 2 in options().
inline const QString SGF = QStringLiteral("(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp]C[Correct];W[bo])(;B[ar]))");

class ProblemBookDbTest : public ::testing::Test {
protected:
    eklo::book::testing::PgTestSchema pg;
    // Must stay below pg, because members are initialised in declaration order and this one reads
    // pg.schema(). The third name is the test schema itself, shared with the bookshelf tables.
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};
    std::unique_ptr<UnifiedProblemsRepository> repo;
    QTemporaryDir out;

    eklo::book::PostgresParams params() const {
        const auto c = pg.config();
        return {c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5};
    }
    void SetUp() override {
        // A fatal failure here leaves repo null, which TearDown allows for.
        ASSERT_TRUE(pg.ok());
        eklo::book::BookshelfSchemaOptions o;
        o.schema = pg.schema();
        o.library_catalogue = false;
        eklo::book::create_bookshelf_schema(pg.connect(), o);
        repo = std::make_unique<UnifiedProblemsRepository>(params(), schemas);
        repo->initialize_schema();
        repo->ensure_support_tables();
        for (int id : {101, 102, 103}) {
            // Pads the id to the 64 characters of a SHA-256 in hex: 101 becomes 61 zeros and then
            // 101. snapshots() builds tree_sha256 the same way, so a snapshot and the row of the
            // same id agree.
            const QString hash = QString::number(id).rightJustified(64, u'0');
            repo->conn().run(repo->sql("INSERT INTO {problems}.problem (problem_id, region_kind, board_width, "
                                       "board_height, to_play, canonical_sgf, position_sha256, tree_sha256, "
                                       "transform_name, normalization_policy, rating, difficulty_group) VALUES (?, "
                                       "'corner', 19, 19, 'B', ?, ?, "
                                       "?, 'identity', 'black_to_play_bottom_left_v3', 2050, 'Intermediate')"),
                             {id, SGF, hash, hash});
        }
        repo->conn().commit();
    }
    void TearDown() override {
        // Closed before the drops, which need exclusive locks and would wait for a transaction
        // still open on this connection.
        if (repo) repo->close();
        if (!pg.ok()) return;
        auto c = pg.connect();
        // Keeps the notices of IF EXISTS and CASCADE out of the test output.
        c->run("SET client_min_messages = warning");
        c->run("DROP TABLE IF EXISTS " + pg.schema() + ".book_problem_links");
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
    }
    // What a second connection sees: committed rows only.
    QStringList seen(const QString &statement, const QVariantList &p = {}) {
        auto c = pg.connect();
        QStringList rows;
        // {b} in the statement stands for the bookshelf schema. A row comes back as its cells
        // joined by a bar, so 101 and a NULL read as "101|null".
        for (const QVariantList &row : c->run(QString(statement).replace("{b}", pg.schema()), p).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            rows << cells.join(u'|');
        }
        c->rollback();
        return rows;
    }
    std::vector<ProblemSnapshot> snapshots(QList<qint64> ids) {
        // This local hides the fixture's temporary directory of the same name.
        std::vector<ProblemSnapshot> out;
        for (const qint64 id : ids) {
            ProblemSnapshot s;
            s.problem_id = id;
            s.canonical_sgf = SGF;
            s.tree_sha256 = QString::number(id).rightJustified(64, u'0');
            s.title = QStringLiteral("Problem title %1").arg(id);
            s.question = QStringLiteral("Black to play.");
            s.explanation = QStringLiteral("The hane works.");
            out.push_back(s);
        }
        return out;
    }
    ProblemBookOptions options(const QString &title = QStringLiteral("Ko & Life")) {
        ProblemBookOptions o;
        o.title = title;
        // Blank but not empty, so a test can tell whether the author gets trimmed.
        o.author = "  ";
        o.language = "uk";
        o.secondary_language = "en";
        o.page_format = "A5";
        o.solution_policy = "fixed";
        o.fixed_solutions = 2;
        o.start_number = 7;
        o.output_dir = out.path();
        return o;
    }
};

} // namespace eklo::book::problem_book::testing
