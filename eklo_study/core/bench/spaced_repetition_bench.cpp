// The spaced-repetition series at 10^5 games: completing the order and generating a session, the
// overall figures over 10^5 completed slots, and slot completions per second on disk.
#include "eklo_book/db/transaction.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/core/tests/spaced_repetition_test_peer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::study;

// The ids run downwards from 100000 to 1.
QList<qint64> many_games() {
    QList<qint64> ids;
    for (qint64 i = 100000; i > 0; --i) ids.append(i);
    return ids;
}

void BM_PrepareOrderAndGenerateSession(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    const QList<qint64> available = many_games();
    SpacedRepetitionManager manager(db);
    manager.initialize_schedule(5, 5, QStringLiteral("random"));
    SpacedRepetitionManagerTestPeer::prepare_game_order(manager, available); // the stored order of a running series
    for (auto _ : state) {
        // The call before the loop has already built the order for these ids, so the timed calls
        // measure a repeat on a prepared order, not the first build.
        SpacedRepetitionManagerTestPeer::prepare_game_order(manager, available);
        benchmark::DoNotOptimize(manager.schedule->generate_session(50000, manager.game_order));
    }
}
BENCHMARK(BM_PrepareOrderAndGenerateSession)->Unit(benchmark::kMillisecond);

void BM_OverallStatsOf100000Slots(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    {
        // One transaction spans the whole set-up of 20000 sessions with 5 slots each, which makes
        // the 100000 slots. Without it each write would commit on its own and the untimed set-up
        // would take far longer.
        eklo::book::Transaction transaction(*db.conn);
        for (int s = 1; s <= 20000; ++s) {
            const qint64 id = db.sr_create_session(s, 5, 5);
            for (int k = 0; k < 5; ++k) {
                // s + k gives 1 to 5 in the first session, 2 to 6 in the second and at most 20004
                // in the last, so neighbouring sessions share four values.
                db.sr_create_slot(id, k, s + k, k + 1);
                db.sr_complete_slot(id, k, 10, 8, 12);
            }
            db.sr_complete_session(id);
        }
        transaction.commit();
    }
    const QList<qint64> available = many_games();
    for (auto _ : state) benchmark::DoNotOptimize(db.sr_get_overall_stats(available));
}
BENCHMARK(BM_OverallStatsOf100000Slots)->Unit(benchmark::kMillisecond);

// Each completion commits on its own, as the games window makes them.
void BM_SlotCompletionsOnDisk(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    const qint64 id = db.sr_create_session(1, 5, 5);
    for (int k = 0; k < 5; ++k) db.sr_create_slot(id, k, k + 1, 1);
    int k = 0;
    // The index cycles through slots 0 to 4, so from the sixth iteration on the call repeats on
    // slots completed before.
    for (auto _ : state) db.sr_complete_slot(id, k++ % 5, 10, 8, 12);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlotCompletionsOnDisk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
