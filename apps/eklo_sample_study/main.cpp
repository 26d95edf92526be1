// Makes the sample files of the study:
//   eklo_sample_study SOURCE_DIR GAMES_DB                      the games file
//   eklo_sample_study --joseki SOURCE_DIR JOSEKI_DB LESSONS_DB  the joseki tree and lessons file
#include "apps/eklo_sample_study/sample_joseki.h"
#include "apps/eklo_sample_study/sample_study.h"
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QTextStream>

// Picks one of two generators from the arguments. Returns 0 on success, 1 when the generator
// raises one of the suite's errors and 2 for wrong usage, so a build step can tell them apart.
int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    // The count includes the program name: five means the flag and three paths, three means the
    // two paths of the games form.
    const bool joseki = args.size() == 5 && args[1] == QLatin1String("--joseki");
    if (args.size() != 3 && !joseki) {
        err << "usage: eklo_sample_study SOURCE_DIR GAMES_DB\n"
               "       eklo_sample_study --joseki SOURCE_DIR JOSEKI_DB LESSONS_DB\n";
        return 2;
    }
    try {
        if (joseki) {
            const auto stats = eklo::sample::write_sample_joseki(args[2], args[3], args[4]);
            QTextStream(stdout) << "Sample joseki: " << stats.tree.moves_added << " moves (" << stats.tree.tenuki_added
                                << " tenuki, " << stats.tree.transpositions << " transpositions), " << stats.lessons
                                << " lessons\n";
            return 0;
        }
        const auto stats = eklo::sample::write_sample_study(args[1], args[2]);
        // Printed after the generator has returned, so a summary on stdout means the file is
        // already in place.
        QTextStream(stdout) << "Sample study: " << stats.games << " games, session " << stats.session_id << " of game "
                            << stats.session_game_id << " at move " << stats.session_move_index << "\n";
    } catch (const eklo::core::Error &e) {
        // The message goes to stderr. Exceptions outside the suite's error type are not handled
        // here.
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
