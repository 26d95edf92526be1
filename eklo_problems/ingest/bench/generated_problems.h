// Benchmark helpers: the server that EKLO_TEST_PG_* name (scripts/pg-cluster.sh start DIR) and a
// problem base generated on it by the server itself (INSERT ... SELECT over generate_series).
#pragma once

#include "eklo_problems/ingest/unified_problems_repository.h"

#include <optional>

namespace eklo::problems::bench {

// An unset or empty host means there is no server to use, and the caller gets nullopt. The other
// variables are not checked: an unset port becomes 0 and unset texts are empty.
inline std::optional<book::PostgresParams> server_from_environment() {
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) return std::nullopt;
    return book::PostgresParams{QString::fromLocal8Bit(host),
                                qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                {},
                                5};
}

inline void run_statement(UnifiedProblemsRepository &repo, const char *statement, const QVariantList &params = {}) {
    repo.conn().run(repo.sql(QString::fromUtf8(statement)), params);
}

// Fresh schemas with 20 sources, `problems` problems and 1.1 origins each on average (source items
// with them); the transaction is left open for the caller's own rows.
inline void generate_problems(UnifiedProblemsRepository &repo, int problems) {
    const auto run = [&](const char *statement, const QVariantList &p = {}) { run_statement(repo, statement, p); };
    run("SET client_min_messages = warning");
    run("DROP SCHEMA IF EXISTS {problems} CASCADE");
    run("DROP SCHEMA IF EXISTS {staging} CASCADE");
    // Makes the drops permanent, so a later rollback does not bring the old schemas back.
    repo.conn().commit();
    repo.initialize_schema();
    repo.ensure_support_tables();
    run("INSERT INTO {problems}.source (code, name, source_kind) SELECT 'src' || g, 'Source ' || g, "
        "CASE WHEN g % 3 = 0 THEN 'book' ELSE 'website' END FROM generate_series(1, 20) g");
    // Every column is computed from g, so each run gives the same rows. The padded hex number
    // keeps the hashes distinct: 255 becomes 62 zeros and "ff". SQL arrays start at 1, hence the
    // "+ 1": g = 3 takes the fourth type, NULL, and g = 2 the third goal, also NULL. Ratings lie
    // between 1 and 3900.
    run("INSERT INTO {problems}.problem (problem_id, region_kind, board_width, board_height, to_play, canonical_sgf, "
        "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, stone_count, "
        "solution_variations_count, rating, difficulty_group, rating_uncertain, problem_type, problem_goal) "
        "SELECT g, CASE WHEN g % 4 = 0 THEN 'side' ELSE 'corner' END, 19, 19, CASE WHEN g % 5 = 0 THEN 'W' ELSE 'B' "
        "END, '(;SZ[19]AB[aa];B[bb])', lpad(to_hex(g), 64, '0'), lpad(to_hex(g), 64, '0'), 'identity', false, "
        "'black_to_play_bottom_left_v3', g % 40, g % 3, (g * 37) % 3900 + 1, 'Intermediate', g % 2 = 0, "
        "(ARRAY['life_and_death', 'tesuji', 'endgame', NULL])[g % 4 + 1], (ARRAY['kill', 'live', NULL])[g % 3 + 1] "
        "FROM generate_series(1, ?) g",
        {problems});
    // The ids above were given explicitly, which does not advance the sequence. After this the
    // next generated id is `problems` + 1; setval refuses 0, so `problems` has to be at least 1.
    run("SELECT setval(pg_get_serial_sequence('{problems}.problem', 'problem_id'), ?)", {problems});
    // The count is integer arithmetic: 1000 problems give 1100 items, 15 give 16. The source ids
    // are taken to be 1 to 20.
    run("INSERT INTO {staging}.source_item (source_item_id, source_id, external_id, raw_sgf, payload_sha256, "
        "ingest_status) SELECT g, g % 20 + 1, 'ext-' || g, '(;)', lpad(to_hex(g), 64, '0'), 'normalized' "
        "FROM generate_series(1, ? * 11 / 10) g",
        {problems});
    // The first `problems` items go one to each problem and the rest are scattered as second
    // origins: with 1000 problems, item 1001 goes to 7926919 % 1000 + 1 = 920. The bigint cast
    // keeps the product from overflowing once g passes 271181.
    run("INSERT INTO {problems}.problem_origin (problem_id, source_item_id) SELECT CASE WHEN g <= ? THEN g ELSE "
        "(g::bigint * 7919) % ? + 1 END, g FROM generate_series(1, ? * 11 / 10) g",
        {problems, problems, problems});
}

} // namespace eklo::problems::bench
