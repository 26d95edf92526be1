// Figures of the local games window over a file of 10^5 games (120 moves each; 10^6 as the
// window's large case): its opening with the first page, the list of the 1,000 newest, a player
// filter, the list sorted by Black, one selection's details; then the imports the window runs: a
// folder of 10^4 SGF files and a ZIP of 10^4 entries, committed in groups as the window does.
//   games_window_bench [games=100000] [files=10000]
#include "eklo_book/db/transaction.h"
#include "eklo_core/event_guard.h"
#include "eklo_games_db/data/games_commit_groups.h"
#include "eklo_games_db/ui/games_db_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using eklo::games::GamesDatabase;
using eklo::games::GamesDBWindow;

namespace {

// Gives a syntactically valid SGF whose moves are random points, so stones may land on taken
// points. The header fields come from `serial` alone: serial 37 gives Player 37 against Player 259
// (37 * 7), the year 2017 (10 + 37 % 15) and Cup 37.
QString random_game(std::mt19937 &rng, int moves, int serial) {
    std::uniform_int_distribution<int> letter(0, 18);
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[Player %1]PW[Player %2]RE[B+R]DT[20%3-01-01]EV[Cup %4]")
                      .arg(serial % 500)
                      .arg((serial * 7) % 500)
                      .arg(10 + serial % 15)
                      .arg(serial % 40);
    for (int i = 0; i < moves; ++i)
        sgf += QStringLiteral(";%1[%2%3]")
                   .arg(i % 2 ? "W" : "B")
                   .arg(QChar(u'a' + letter(rng)))
                   .arg(QChar(u'a' + letter(rng)));
    return sgf + QLatin1Char(')');
}

// Takes the fastest of `runs` calls in milliseconds, which drops runs slowed by other work or by
// cold caches. `best` starts above any real time, so the first run replaces it.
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
    // Qt picks its platform plugin while the application object is constructed, so this must be
    // set before it; the window then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    const int games = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int files = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    QTemporaryDir dir;
    // A fixed seed repeats the same moves on each run. The generator is shared by all three data
    // sets, so another number of games also changes the moves in the folder and the ZIP.
    std::mt19937 rng(115);
    {
        // The block ends the transaction and then closes this connection before the window opens
        // the same file.
        GamesDatabase db(dir.filePath("games.db"));
        // One transaction spans all the inserts; otherwise each would be committed by itself and
        // filling the file would take far longer.
        eklo::book::Transaction tx(*db.conn);
        for (int i = 0; i < games; ++i) {
            const QString sgf = random_game(rng, 120, i);
            const QVariantMap meta = GamesDatabase::extract_sgf_metadata(sgf);
            const QString line = GamesDatabase::extract_main_line(sgf);
            // The rows are inserted directly, with Num_plays fixed at 120, which must stay equal
            // to the move count given to random_game above. `i / 10` is an integer division, so
            // ten games share each second: games 20 to 29 are all dated two seconds after the
            // start.
            db.conn->run(QStringLiteral("INSERT INTO Games (SGF, Game_Record, Hash, Num_plays, Black_Player, "
                                        "White_Player, Result, Game_Date, Event, Date_Added) VALUES (?, ?, ?, 120, ?, "
                                        "?, ?, ?, ?, datetime('2025-01-01', '+' || ? || ' seconds'))"),
                         {sgf, line, GamesDatabase::generate_move_hash(line), meta.value("Black_Player"),
                          meta.value("White_Player"), meta.value("Result"), meta.value("Game_Date"),
                          meta.value("Event"), i / 10});
        }
        tx.commit();
    }
    std::printf("%-44s %10.1f MB (%d games)\n", "games file", QFileInfo(dir.filePath("games.db")).size() / 1048576.0,
                games);

    // Opening: the window made and shown with its first page of games, as a user waits for it.
    QElapsedTimer opening;
    // Started before the constructor, so the time covers building the window, showing it and the
    // events handled by processEvents.
    opening.start();
    auto *w = new GamesDBWindow(dir.filePath("games.db"));
    w->show();
    QApplication::processEvents();
    std::printf("%-44s %10.2f ms (%lld listed)\n", "opening with the first page", opening.nsecsElapsed() / 1e6,
                static_cast<long long>(w->games_tree->children().size()));
    std::printf("%-44s %10.2f ms\n", "the 1,000 newest", best_ms(5, [&] { w->refresh_games_list(); }));
    // The text is set outside the timed call, so only apply_filters is measured.
    w->filter_any_player->setText("Player 42");
    std::printf("%-44s %10.2f ms\n", "a player filter", best_ms(5, [&] { w->apply_filters(); }));
    // Emptied so that the sort is timed without the player filter.
    w->filter_any_player->clear();
    w->sort_by->setCurrentText("Black_Player");
    std::printf("%-44s %10.2f ms\n", "sorted by Black", best_ms(5, [&] { w->apply_filters(); }));
    w->sort_by->setCurrentIndex(0);
    w->refresh_games_list();
    // The list is copied once; `n` then moves to another row on each run, so that no run merely
    // selects the row already selected. With 1,000 rows the 20 runs take rows 0 to 19.
    const QStringList ids = w->games_tree->children();
    int n = 0;
    std::printf("%-44s %10.3f ms\n", "a selection's details",
                best_ms(20, [&] { w->games_tree->selection_set({ids.value(n++ % ids.size())}); }));
    delete w;

    // The imports: what the window's folder and ZIP imports call, file by file.
    GamesDatabase target(dir.filePath("imports.db"));
    QDir().mkpath(dir.filePath("folder"));
    QStringList paths;
    // The files are written before the timer starts, so making them is not part of the import's
    // figure. Each QFile closes at the end of its pass, which flushes it for the reader.
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QStringLiteral("folder/g%1.sgf").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(random_game(rng, 150, i).toUtf8());
        paths << path;
    }
    QElapsedTimer folder;
    folder.start();
    int imported = 0;
    {
        eklo::games::GamesCommitGroups groups(target);
        for (const QString &path : paths) {
            // Each file is bracketed by begin_game and end_game. The catch lies between them, so
            // end_game also runs after a failed import, which is merely left out of `imported`.
            groups.begin_game();
            try {
                target.import_sgf_file(path);
                ++imported;
            } catch (const std::exception &) {
            }
            groups.end_game();
        }
        groups.commit();
    }
    std::printf("%-44s %10.2f s (%d imported)\n", "a folder of SGF files", folder.nsecsElapsed() / 1e9, imported);

    const QString zip = dir.filePath("games.zip");
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(zip).constData());
    for (int i = 0; i < files; ++i) {
        const QByteArray bytes = random_game(rng, 150, i).toUtf8();
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, QStringLiteral("z%1.sgf").arg(i).toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size must be known before the header is written; libarchive stores no data beyond
        // it.
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(a, entry);
        archive_write_data(a, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory, so it has to come before the import reads the
    // file.
    archive_write_close(a);
    archive_write_free(a);
    QElapsedTimer zipped;
    zipped.start();
    // Imports into the same database as the folder, which by now holds those games.
    const auto stats = target.import_zip_file(zip);
    std::printf("%-44s %10.2f s (%d imported)\n", "a ZIP archive", zipped.nsecsElapsed() / 1e9, stats.imported);
    return 0;
}
