// Figures of the corner problems window's reads and batch import on a file of 10^5 problems: the
// 50 newest (unfiltered and by source), "Stats", and a batch of 2,000 files.
//   corner_window_bench [problems=100000] [files=2000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/corner_db/corner_batch_import.h"
#include "eklo_problems/corner_db/corner_problem_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace eklo::problems::corner;

namespace {

// Returns the shortest of the runs in milliseconds. The minimum is the run least disturbed by
// other load on the machine; with no runs the start value 1e300 comes back.
double best_ms(int runs, const std::function<void()> &fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    // An argument that is not a number becomes 0 here, since toInt gives 0 when it fails.
    const int problems = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int files = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    QTemporaryDir dir;
    CornerProblemDB db(dir.filePath("corner.sqlite"));
    // The codes run from S00 to S19, the same form that printf('S%02d', i % 20) produces in the
    // insert below.
    for (int s = 0; s < 20; ++s) db.add_source(QStringLiteral("S%1").arg(s, 2, 10, QChar(u'0')), "Source");
    auto &c = db.conn();
    c.run("BEGIN");
    // SQLite generates the rows itself, which avoids one call per problem. The row number goes
    // into the codes, the hash and N_Prob, so no two rows clash in a unique index.
    c.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
          "INSERT INTO Corner_Prob (Cod_B, Cod_W, Question, SGF, CodSource, Difficulty, SGF_Hash, Level, N_Prob) "
          "SELECT 'b' || i, 'w' || i, 'Black to live', '(;AB[as];B[bs])', printf('S%02d', i % 20), i % 30, "
          "'h' || i, '5 kyu', i FROM n",
          {problems});
    c.commit();
    std::printf("%-44s %10d problems\n", "corner file", static_cast<int>(count_corner_problems(db)));
    std::printf("%-44s %10.3f ms\n", "the 50 newest", best_ms(20, [&] { db.list_recent(50); }));
    // Source S07 needs i % 20 = 7, and of the difficulties then possible (7, 17, 27) only 7 lies
    // in 5..10. One row in 60 matches, 1,667 of 100,000.
    std::printf("%-44s %10.3f ms\n", "the 50 newest of one source and difficulty",
                best_ms(20, [&] { db.list_recent(50, "S07", 5, 10); }));
    std::printf("%-44s %10.3f ms\n", "Stats (the count)", best_ms(20, [&] { count_corner_problems(db); }));

    QDir().mkpath(dir.filePath("batch"));
    std::mt19937 rng(119);
    std::uniform_int_distribution<int> letter(0, 8);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        QString sgf = "(;SZ[19]AB";
        // Six black stones with columns a..i and rows j..r, the lower left part of the board. A
        // point may be drawn twice.
        for (int s = 0; s < 6; ++s) sgf += u'[' + QString(QChar(u'a' + letter(rng))) + QChar(u'j' + letter(rng)) + u']';
        // The file number in the comment makes each text different, so the batch is not made of
        // identical files.
        sgf += QStringLiteral("AW[%1s]C[file %2];B[ss])").arg(QChar(u'a' + i % 19)).arg(i);
        const QString path = dir.filePath(QStringLiteral("batch/p%1.sgf").arg(i, 5, 10, QChar(u'0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(sgf.toUtf8());
        paths << path;
    }
    BatchOptions options;
    // Each problem gets its own question, such as p00007. No question callback and no log are
    // asked for, so the figure covers reading, duplicate lookups and inserts only.
    options.question_from_file_name = true;
    QElapsedTimer t;
    t.start();
    const BatchCounters n = run_batch_import(db, paths, options, dir.filePath("batch"));
    // Both kinds of duplicates are added up, because random stones can repeat a position.
    std::printf("%-44s %10.2f s (%d added, %d duplicates)\n", "a batch of files", t.nsecsElapsed() / 1e9, n.added,
                n.position_duplicates + n.sgf_duplicates);
    return 0;
}
