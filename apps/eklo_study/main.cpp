// The games study window on its own: the games file and the small settings files live in the
// study folder (~/.eklo, or EKLO_STUDY_HOME); closing the window ends the program.
#include "eklo_core/logging.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/ui/study_games_window.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("eklo_study"));
    eklo::core::configure_logging({});
    eklo::study::AuthManager auth;
    QWidget root; // the hidden root window the study window stands over
    auto *window = new eklo::study::StudyGamesMainWindow(nullptr, &auth);
    QObject::connect(window, &eklo::toolkit::TopWindow::closed, &app, &QApplication::quit);
    QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
    window->show();
    return QApplication::exec();
}
