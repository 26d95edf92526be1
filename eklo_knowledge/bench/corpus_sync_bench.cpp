// Corpus sync throughput on one worker: 2,000 games of 60 moves (four positions each: moves 10, 20,
// 40 and the final one) and 3,000 problems (two positions each), synced batch after batch, each
// batch one transaction as the worker runs it.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/corpus_sync.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

// Syncs a generated corpus from start to end and reports rows per second. The problems live in the
// corpus database itself, while the games sit in a second database that the synchronizer reaches
// through a function that opens a connection. run_corpus builds both databases for either
// benchmark, then calls sync_batch in a loop, handing the last id of one batch to the next as its
// cursor.
QString record_of(int moves, int seed) {
    static const QString digits = QStringLiteral("123456789ABCDEFGHIJ");
    QString out;
    for (int i = 0; i < moves; ++i) {
        // Each move is two characters, the remainder and then the quotient by 19. Seed 1 starts
        // with points 1, 8 and 15, written 21, 91 and G1. The step of 7 shares no factor with 361,
        // so the 60 points of a game are all different. Seeds 361 apart give the same record.
        const int point = (i * 7 + seed) % 361;
        out += QString(digits[point % 19]) + digits[point / 19];
    }
    return out;
}

void run_corpus(benchmark::State &state, const QString &key, int rows) {
    const auto corpus_db = cluster().create_database();
    const auto games_db = cluster().create_database();
    auto corpus = eklo::book::open_postgresql(corpus_db);
    GoKnowledgeRepository repo(corpus);
    {
        eklo::book::Transaction t(*corpus);
        repo.ensure_schema();
        corpus->execute(
            "CREATE SCHEMA problems; CREATE TABLE problems.problem (problem_id bigint PRIMARY KEY, canonical_sgf text, "
            "position_sha256 text, tree_sha256 text, region_kind text, board_width int, board_height int, to_play "
            "text, problem_type text, problem_goal text, difficulty_group text, rating numeric, rating_uncertain "
            "boolean, quality_status text, solution_variations_count int, deleted_at timestamptz); CREATE TABLE "
            "problems.problem_text (problem_id bigint, language_code text, title text, question text, hint text, "
            "explanation text); CREATE TABLE problems.tag (tag_id int, code text, name jsonb); CREATE TABLE "
            "problems.problem_tag (problem_id bigint, tag_id int);");
        // Only the third black stone varies, over 19 columns: problem 1 has it on bc and problem
        // 19 on ac. The 3,000 problems thus share 19 different SGFs.
        corpus->execute("INSERT INTO problems.problem (problem_id, canonical_sgf, problem_type, problem_goal) SELECT "
                        "g, '(;SZ[19]AB[pd][dp][' || chr(97 + g % 19) || 'c]AW[dd];B[qq];W[cc])', 'tesuji', 'kill' "
                        "FROM generate_series(1, 3000) g");
        ensure_corpus_sync(repo);
    }
    {
        auto games = eklo::book::open_postgresql(games_db);
        eklo::book::Transaction t(*games);
        games->execute("CREATE TABLE public.players (player_id int PRIMARY KEY, player_name text); CREATE TABLE "
                       "public.gogames (game_id bigint PRIMARY KEY, game_record text, board_size int, komi real, "
                       "result text, game_date date, num_moves int, rules text, handicap int, black_rank text, "
                       "white_rank text, black_player_id int, white_player_id int, black_rating int, white_rating "
                       "int)");
        for (int g = 1; g <= 2000; ++g)
            games->execute("INSERT INTO public.gogames VALUES (?, ?, 19, 6.5, 'B+R', '2001-01-01', 60, 'japanese', "
                           "0, '1d', '2d', NULL, NULL, NULL, NULL)",
                           {g, record_of(60, g)});
        // Committed before the close, since t would otherwise end only after its connection was
        // closed. The synchronizer reads these rows through other connections.
        t.commit();
        games->close();
    }
    for (auto _ : state) {
        CorpusSynchronizer sync(repo, [&] { return eklo::book::open_postgresql(games_db); });
        const int size = corpus_spec(key).batch_size;
        // The ids start at 1, so a cursor of 0 lies before the first row.
        qint64 cursor = 0;
        int done = 0;
        while (true) {
            eklo::book::Transaction t(*corpus);
            const CorpusBatchResult result = sync.sync_batch(key, cursor, size);
            done += result.processed;
            cursor = result.last_external_id;
            // A batch that comes back short marks the end. When the row count is a multiple of the
            // batch size, one more empty batch is needed: 2,000 rows in batches of 500 would take
            // four full ones and a fifth of 0 rows.
            if (result.processed < size) break;
        }
        // A sync that stopped early would look fast, so a wrong count is reported as an error and
        // not as a result.
        if (done != rows) state.SkipWithError("not every row was synced");
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    corpus->close();
}

void BM_SyncGames(benchmark::State &state) { run_corpus(state, "games", 2000); }
void BM_SyncProblems(benchmark::State &state) { run_corpus(state, "problems", 3000); }
BENCHMARK(BM_SyncGames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SyncProblems)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
