// The newest-added listing of the local games file (the study window's game list) and one
// game's add with its duplicate test, on a file of 10^5 games.
#include "eklo_book/db/transaction.h"
#include "eklo_games_db/data/games_database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using eklo::games::GamesDatabase;

QString random_game(std::mt19937 &rng, int moves) {
    std::uniform_int_distribution<int> letter(0, 18);
    QString sgf =
        QStringLiteral("(;GM[1]SZ[19]PB[Black %1]PW[White %2]RE[B+R]DT[2020-01-01]").arg(letter(rng)).arg(letter(rng));
    // Colours alternate from Black, and the points are drawn without regard to stones already
    // placed, so the text is valid SGF but not a legal game.
    for (int i = 0; i < moves; ++i)
        sgf += QStringLiteral(";%1[%2%3]")
                   .arg(i % 2 ? "W" : "B")
                   .arg(QChar(u'a' + letter(rng)))
                   .arg(QChar(u'a' + letter(rng)));
    return sgf + QLatin1Char(')');
}

// One file for every benchmark: 10^5 games inserted in one transaction, many within one second.
struct GamesFile {
    // Declared before db so that it is destroyed after it: the database is closed before its
    // folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<GamesDatabase> db;
    // The fixed seed gives the same games on every run, which keeps timings comparable.
    std::mt19937 rng{113};

    GamesFile() {
        db = std::make_unique<GamesDatabase>(dir.filePath("games.db"));
        // With a commit per row, filling the file would take far longer than the benchmarks
        // themselves.
        eklo::book::Transaction transaction(*db->conn);
        for (int i = 0; i < 100000; ++i) {
            const QString sgf = random_game(rng, 120);
            const QString line = GamesDatabase::extract_main_line(sgf);
            db->conn->run(QStringLiteral("INSERT INTO Games (SGF, Game_Record, Hash, Num_plays, Black_Player, "
                                         "White_Player, Result, Game_Date, Date_Added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                         "datetime('2025-01-01', '+' || ? || ' seconds'))"),
                          {sgf, line, GamesDatabase::generate_move_hash(line), 120, "B", "W", "B+R", "2020", i / 10});
        }
        transaction.commit();
    }
};

GamesFile &games_file() {
    // Built on the first call and then shared. Each benchmark fetches it before its timing loop,
    // so the filling is not measured.
    static GamesFile file;
    return file;
}

void BM_GetAllGames700(benchmark::State &state) {
    auto &file = games_file();
    for (auto _ : state) benchmark::DoNotOptimize(file.db->get_all_games(700));
}
BENCHMARK(BM_GetAllGames700)->Unit(benchmark::kMillisecond);

void BM_AddGameWithDuplicateTest(benchmark::State &state) {
    auto &file = games_file();
    // Each pass makes a new random game of 200 moves, and building that text is part of the
    // measured time.
    for (auto _ : state) benchmark::DoNotOptimize(file.db->add_game(random_game(file.rng, 200)));
}
// The fixed count limits the growth to 200 games on top of 100000, so the file is practically the
// same size throughout.
BENCHMARK(BM_AddGameWithDuplicateTest)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
