// The statistics windows' speed goals over a study file of 100,000 sessions and 1,000,000 guess
// attempts: opening the session statistics window and one sort in it, the spaced-repetition
// statistics of 200 series sessions, the study statistics window, and the configuration dialog's
// preview over 700 games.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/event_guard.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/session_statistics_window.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace eklo::study;

// Builds the study file once, on disk, for the benchmarks below to share. Members are destroyed in
// reverse order, so db is released before dir removes the directory that holds its file; keep dir
// declared first.
struct StudyFile {
    QTemporaryDir dir;
    std::unique_ptr<StudyDatabase> db;

    StudyFile() {
        // Points the study home into the temporary directory before the database is constructed.
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        db = std::make_unique<StudyDatabase>(dir.filePath(".eklo/games.db"));
        auto &c = *db->conn;
        // One transaction covers all 1,100,200 inserts, so they are committed once instead of row
        // by row.
        eklo::book::Transaction transaction(c);
        const char *modes[] = {"full_study", "guess_next_move", "sequential_memorization", "spaced_repetition"};
        for (int s = 1; s <= 100000; ++s) {
            // Sessions start five minutes apart: session 1 at 00:05 on 1 January 2025, session 288
            // at the following midnight, and the last in mid-December.
            const QString started = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(s * 300).toString(Qt::ISODate);
            // Game ids run from 1 to 700: session 699 gets game 700 and session 700 gets game 1.
            // Because 700 is a multiple of 4, a game meets the same mode in all its sessions; game
            // 1, for example, has only full_study. The move counts and percentages are constants,
            // not sums over the attempts inserted below.
            c.run(QStringLiteral(
                      "INSERT INTO Study_Sessions (Session_ID, Game_ID, Game_Mode, Started_At, Completed_At, "
                      "Duration_Seconds, Total_Moves, Moves_Attempted, Moves_Guessed, Completion_Percent, "
                      "First_Try_Success, Avg_Attempts_Per_Move) VALUES (?, ?, ?, ?, ?, ?, 200, 8, 6, 3.0, 4, 1.4)"),
                  {s, s % 700 + 1, QString::fromLatin1(modes[s % 4]), started, started, double(s % 900)});
            // Ten attempts make five moves with two tries each, the first wrong and the second
            // right: a = 4 gives move 3, try 1, incorrect, and a = 5 gives move 3, try 2, correct.
            for (int a = 0; a < 10; ++a)
                c.run(QStringLiteral("INSERT INTO Guess_Attempts (Session_ID, Move_Number, Attempt_Number, Is_Correct) "
                                     "VALUES (?, ?, ?, ?)"),
                      {s, a / 2 + 1, a % 2 + 1, a % 2});
        }
        for (int n = 1; n <= 200; ++n) {
            c.run(QStringLiteral("INSERT INTO SR_Sessions (Session_Number, Games_Per_Session, Repetitions_Per_Game, "
                                 "Started_At, Completed_At, Is_Completed) VALUES (?, 5, 5, ?, ?, 1)"),
                  {n, QStringLiteral("2025-03-01T10:00:00"), QStringLiteral("2025-03-01T11:00:00")});
        }
        // The session rows are committed before sr_create_slots is called for them.
        transaction.commit();
        // Relies on the 200 rows above having received ids 1 to 200. The five entries match
        // Games_Per_Session, and the middle values of neighbouring sessions overlap: session 1 has
        // 1 to 5, session 2 has 2 to 6.
        for (qint64 id = 1; id <= 200; ++id)
            db->sr_create_slots(id, {{0, id, 1}, {1, id + 1, 2}, {2, id + 2, 3}, {3, id + 3, 4}, {4, id + 4, 5}});
    }
    ~StudyFile() { qunsetenv(STUDY_HOME_ENV); }
};

// Built at the first call, which each benchmark makes before its timed loop, so filling the file
// is not measured. It lives until static destruction, after the application object in main is
// gone.
StudyFile &study_file() {
    static StudyFile file;
    return file;
}

void BM_SessionStatisticsWindowOpen(benchmark::State &state) {
    auto &db = *study_file().db;
    for (auto _ : state) {
        // Only the constructor is timed; whatever the window loads there is the cost of opening
        // it.
        auto *window = new SessionStatisticsWindow(nullptr, db);
        state.PauseTiming();
        window->destroy_window();
        // Events left by the teardown are handled while the clock is stopped, so they don't count
        // towards the next opening.
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionStatisticsWindowOpen)->Unit(benchmark::kMillisecond);

void BM_SessionStatisticsSort(benchmark::State &state) {
    auto *window = new SessionStatisticsWindow(nullptr, *study_file().db);
    // The window is built and its rows are taken before the loop, which leaves the sort as the
    // measured work.
    QList<QVariantMap> rows = window->sessions;
    for (auto _ : state) {
        window->sort_column = QStringLiteral("completion");
        // Flipping the direction before each pass makes the passes alternate between the two sort
        // orders.
        window->sort_reverse = !window->sort_reverse;
        SessionStatisticsWindowTestPeer(*window).sort_session_rows(rows);
    }
    window->destroy_window();
}
BENCHMARK(BM_SessionStatisticsSort)->Unit(benchmark::kMillisecond);

void BM_SrStatistics200Sessions(benchmark::State &state) {
    auto &db = *study_file().db;
    // One manager serves all passes, so its construction stays outside the measurement.
    SpacedRepetitionManager manager(db);
    for (auto _ : state) {
        auto *dialog = new SRStatisticsDialog(nullptr, db, manager);
        state.PauseTiming();
        dialog->destroy_window();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SrStatistics200Sessions)->Unit(benchmark::kMillisecond);

void BM_StudyStatisticsWindowOpen(benchmark::State &state) {
    auto &db = *study_file().db;
    for (auto _ : state) {
        auto *window = new StatisticsWindow(nullptr, db);
        state.PauseTiming();
        window->destroy_window();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StudyStatisticsWindowOpen)->Unit(benchmark::kMillisecond);

void BM_ConfigurationPreview700Games(benchmark::State &state) {
    auto &file = study_file();
    // The library may call this function several times while it settles on an iteration count. The
    // flag keeps the shared file at 700 added games instead of 700 more per call.
    static bool games_added = false;
    if (!games_added) {
        // The three computed letters make each record different. For g = 400 they are b (400 % 19
        // = 1), c (21 % 19 = 2) and b (400 / 361 = 1), giving B[bc] and W[bs]; g = 39 has the same
        // black move but W[as].
        for (int g = 0; g < 700; ++g)
            file.db->games_db->add_game(QStringLiteral("(;GM[1]SZ[19];B[%1%2];W[%3%4])")
                                            .arg(QChar(u'a' + g % 19))
                                            .arg(QChar(u'a' + g / 19 % 19))
                                            .arg(QChar(u'a' + (g / 361) % 19))
                                            .arg(QChar(u's')));
        games_added = true;
    }
    auto *dialog = new SpacedRepetitionConfigDialog(nullptr, *file.db->games_db, {}, file.db.get());
    // The dialog stays open across the passes, so only the recomputed preview is timed, not the
    // building of the dialog.
    for (auto _ : state) SpacedRepetitionConfigDialogTestPeer(*dialog).update_preview();
    dialog->destroy_window();
}
BENCHMARK(BM_ConfigurationPreview700Games)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when the application is constructed, so the default has to be
    // set first. A value already in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before RunSpecifiedBenchmarks, since the benchmarks create widgets.
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
