// Makes the sample games file of the study:
//   eklo_sample_study SOURCE_DIR GAMES_DB
#include "apps/eklo_sample_study/sample_study.h"
#include "eklo_core/errors.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: eklo_sample_study SOURCE_DIR GAMES_DB\n";
        return 2;
    }
    try {
        const auto stats = eklo::sample::write_sample_study(args[1], args[2]);
        QTextStream(stdout) << "Sample study: " << stats.games << " games, session " << stats.session_id << " of game "
                            << stats.session_game_id << " at move " << stats.session_move_index << "\n";
    } catch (const eklo::core::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
