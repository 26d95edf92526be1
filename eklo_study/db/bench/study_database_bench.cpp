// The study database on a file of 10^5 games, 10^5 sessions and 10^6 guess clicks: opening it,
// the queries of the continue choice, the history and the overall figures, and one click's write.
#include "eklo_book/db/transaction.h"
#include "eklo_study/db/study_database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using eklo::study::StudyDatabase;

// The filled database shared by all benchmarks here. The directory comes first so that it outlives
// the database that lies in it.
struct StudyFile {
    QTemporaryDir dir;
    std::unique_ptr<StudyDatabase> db;

    StudyFile() {
        db = std::make_unique<StudyDatabase>(dir.filePath("games.db"));
        std::mt19937 rng(104);
        std::uniform_int_distribution<int> moves(50, 300);
        auto &c = *db->conn;
        eklo::book::Transaction transaction(c);
        // The remainders give 97 black and 89 white names, so players recur over many games.
        for (int i = 0; i < 100000; ++i)
            c.run(QStringLiteral(
                      "INSERT INTO Games (SGF, Black_Player, White_Player, Num_plays) VALUES ('(;)', ?, ?, ?)"),
                  {QStringLiteral("B%1").arg(i % 97), QStringLiteral("W%1").arg(i % 89), moves(rng)});
        // One session for each game: the ids 1 to 100000 rely on a new file numbering its games
        // from 1.
        for (int i = 0; i < 100000; ++i) {
            const int total = moves(rng);
            // Every third session stays unfinished, with a null completion time, so the continue
            // query has open sessions to choose from.
            const bool done = i % 3 != 0;
            c.run(QStringLiteral("INSERT INTO Study_Sessions (Game_ID, Started_At, Completed_At, Total_Moves, "
                                 "Moves_Attempted, Moves_Guessed, Current_Move_Index, Duration_Seconds, "
                                 "Completion_Percent) VALUES (?, ?, ?, ?, ?, ?, ?, 60.0, 50.0)"),
                  {1 + i % 100000, QStringLiteral("2025-01-01T00:00:%1").arg(i, 6, 10, QLatin1Char('0')),
                   done ? QVariant(QStringLiteral("2025-02-01T00:00:%1").arg(i, 6, 10, QLatin1Char('0'))) : QVariant(),
                   total, total / 2, total / 3, done ? total : total / 2});
        }
        // Ten clicks for each session, numbered as moves 1 to 10, where attempt 3 is the correct
        // one. For i = 25 that is session 3, move 6, attempt 2, not correct.
        for (int i = 0; i < 1000000; ++i)
            c.run(QStringLiteral("INSERT INTO Guess_Attempts (Session_ID, Move_Number, Attempt_Number, Is_Correct) "
                                 "VALUES (?, ?, ?, ?)"),
                  {1 + i / 10, 1 + i % 10, 1 + i % 3, i % 3 == 2 ? 1 : 0});
        transaction.commit();
    }
};

// Built on the first call, before that benchmark's timed loop, and kept until the program ends.
StudyFile &study_file() {
    static StudyFile file;
    return file;
}

void BM_OpenStudyDatabase(benchmark::State &state) {
    auto &file = study_file();
    // Opens a second connection to the same file while the shared one stays open, so this times
    // opening a filled database, not creating one.
    for (auto _ : state) benchmark::DoNotOptimize(StudyDatabase(file.db->db_path).db_path);
}
BENCHMARK(BM_OpenStudyDatabase)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LatestSessionToContinue(benchmark::State &state) {
    auto &file = study_file();
    for (auto _ : state) benchmark::DoNotOptimize(file.db->get_latest_session_to_continue());
}
BENCHMARK(BM_LatestSessionToContinue)->Unit(benchmark::kMillisecond);

void BM_SessionHistory300(benchmark::State &state) {
    auto &file = study_file();
    for (auto _ : state) benchmark::DoNotOptimize(file.db->get_session_history_details(300));
}
BENCHMARK(BM_SessionHistory300)->Unit(benchmark::kMillisecond);

void BM_OverallStats(benchmark::State &state) {
    auto &file = study_file();
    for (auto _ : state) benchmark::DoNotOptimize(file.db->get_overall_stats());
}
BENCHMARK(BM_OverallStats)->Unit(benchmark::kMillisecond);

void BM_RecordGuessAttempt(benchmark::State &state) {
    auto &file = study_file();
    int move = 0;
    // The move number rises with each click, so that the loop does not write the same guess again.
    for (auto _ : state) file.db->record_guess_attempt(5, ++move, 1, true);
}
// The fixed count limits how many guesses are added to the shared file.
BENCHMARK(BM_RecordGuessAttempt)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
