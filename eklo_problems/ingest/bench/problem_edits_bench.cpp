// Figures of the hand edits and the trash at scale, on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): a bulk update, a trash and a purge of 10,000 problems, and the
// orphan clean-up of 100,000 orphans, on generated problems (one text and one tag each) in
// schemas of their own that are dropped at the end.
//   problem_edits_bench [orphans=100000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace eklo::problems;

namespace {

// The callable returns how many problems it handled, and that count is printed beside the wall
// time, so a run that touched fewer rows than expected shows up in the figures.
void timed(const char *what, const std::function<int()> &run) {
    QElapsedTimer t;
    t.start();
    const int count = run();
    std::printf("%-44s %10.2f s (%d problems)\n", what, t.nsecsElapsed() / 1e9, count);
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int orphans = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    // Without a server the bench still ends with 0, so a script that runs it does not take the
    // missing server for a failure.
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: the figures are left out)\n");
        return 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    UnifiedProblemsSchemas schemas{QStringLiteral("bench_e_problems"), QStringLiteral("bench_e_staging"),
                                   QStringLiteral("bench_e_books")};
    UnifiedProblemsRepository repo(params, schemas);
    auto &c = repo.conn();
    // Statements go through repo.sql, which puts the schema names in place of {problems} and
    // {staging}; the values of p are bound to the question marks in order.
    const auto run = [&](const char *statement, const QVariantList &p = {}) {
        c.run(repo.sql(QString::fromUtf8(statement)), p);
    };
    const auto drop = [&] {
        // Keeps the notices of IF EXISTS and CASCADE out of the printed figures. The setting is
        // made for the session, so it also holds for the statements after the commit.
        run("SET client_min_messages = warning");
        run("DROP SCHEMA IF EXISTS {problems} CASCADE");
        run("DROP SCHEMA IF EXISTS {staging} CASCADE");
        c.commit();
    };
    // The schema names are fixed, so an interrupted run may have left its tables behind; they must
    // go before the schema is set up again. For the same reason two runs must not share a database
    // at the same time.
    drop();
    repo.initialize_schema();
    repo.ensure_support_tables();
    // All rows hold the same SGF, so the two hash columns are filled from the row number to keep
    // them distinct: g = 255 gives 62 zeros and then ff. They are not hashes of the record. No
    // source is written for these problems.
    run("INSERT INTO {problems}.problem (problem_id, region_kind, board_width, board_height, to_play, canonical_sgf, "
        "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, stone_count, "
        "rating, difficulty_group) SELECT g, 'corner', 19, 19, 'B', '(;SZ[19]AB[aa];B[bb])', lpad(to_hex(g), 64, "
        "'0'), lpad(to_hex(g), 64, '0'), 'identity', false, 'black_to_play_bottom_left_v3', 1, 2050, "
        "'Intermediate' FROM generate_series(1, ?) g",
        {orphans});
    // The ids above were given explicitly, which does not advance the sequence. With 100,000 rows
    // the next generated id is then 100001 instead of one already taken.
    run("SELECT setval(pg_get_serial_sequence('{problems}.problem', 'problem_id'), ?)", {orphans});
    run("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question) SELECT g, 'en', "
        "'Problem ' || g, 'Black to live' FROM generate_series(1, ?) g",
        {orphans});
    // Every problem gets the tag with the lowest id, so the tag table must already have rows here,
    // before anything in this bench adds a tag.
    run("INSERT INTO {problems}.problem_tag (problem_id, tag_id) SELECT g, (SELECT min(tag_id) FROM {problems}.tag) "
        "FROM generate_series(1, ?) g",
        {orphans});
    // Ends the seeding transaction before the first clock starts, so that its commit is not part
    // of a figure.
    c.commit();

    QList<qint64> first;
    // The ids run from 1 without gaps, as generate_series made them. With fewer than 10,000
    // orphans the list stops at the last one: 3000 orphans give the ids 1 to 3000.
    for (qint64 id = 1; id <= 10000 && id <= orphans; ++id) first << id;
    timed("bulk_update_problems, rating, status, tags", [&] {
        BulkProblemUpdate u;
        u.update_rating = true;
        u.rating = 1550;
        u.update_status = true;
        u.quality_status = QStringLiteral("verified");
        u.tag_mode = QStringLiteral("add");
        u.tag_codes = {QStringLiteral("ko"), QStringLiteral("seki")};
        return repo.bulk_update_problems(first, u);
    });
    // The order matters: the purge is given the ids that were trashed just before, and the
    // clean-up comes last because it works on whatever is left and could take the rows that the
    // earlier steps need.
    timed("trash_problems", [&] { return repo.trash_problems(first).second; });
    timed("purge_trashed_problems", [&] { return repo.purge_trashed_problems(first); });
    timed("cleanup_orphan_problems", [&] { return repo.cleanup_orphan_problems(); });
    drop();
    return 0;
}
