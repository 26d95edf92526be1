// Games added one by one to a new local games file, each with its duplicate test and its own
// commit, as the game windows and single-file imports add them: the cost of a commit on the disk.
// The same games and steps in Python with its sqlite3 module: games_file_adds_baseline.py.
//   games_file_adds_bench [games=10000] [folder=a temporary folder]   (the folder decides the disk)
#include "eklo_games_db/data/games_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The moves of game `index` from a linear congruential generator; the Python baseline writes the
// same text.
QString generated_game(int index) {
    quint32 state = static_cast<quint32>(index) + 1;
    const auto next = [&state] {
        state = (state * 1103515245u + 12345u) & 0x7fffffffu;
        return (state >> 16) % 19;
    };
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]PB[Black %1]PW[White %2]RE[B+R]DT[2020-01-01]KM[6.5]")
                      .arg(index % 97)
                      .arg(index % 89);
    for (int i = 0; i < 120; ++i) {
        const char16_t x = static_cast<char16_t>(u'a' + next());
        const char16_t y = static_cast<char16_t>(u'a' + next());
        sgf += QStringLiteral(";%1[%2%3]").arg(i % 2 ? u'W' : u'B').arg(QChar(x)).arg(QChar(y));
    }
    return sgf + QLatin1Char(')');
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int games = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir scratch(argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("adds-XXXXXX"))
                                   : QDir::tempPath() + QStringLiteral("/adds-XXXXXX"));
    if (games <= 0 || !scratch.isValid()) return 2;
    QList<QString> texts;
    for (int i = 0; i < games; ++i) texts.append(generated_game(i));
    QElapsedTimer timer;
    timer.start();
    auto db = std::make_unique<eklo::games::GamesDatabase>(scratch.filePath(QStringLiteral("games.db")));
    for (const QString &sgf : texts) db->add_game(sgf);
    db.reset();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("%d games added in %.3f s: %.0f games/s\n", games, seconds, games / seconds);
    return 0;
}
