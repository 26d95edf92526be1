// The study application: the start window with its mode selector. "--games" starts the games
// study window alone (closing it ends the program), "--joseki" the joseki mode's own test window.
// "--joseki-admin" the teacher's joseki editing host, "--fuseki" the fuseki viewer on the games
// base's connection settings, "--fuseki-frame" and "--problems-frame" the placeholder fuseki and
// problems frames in their own windows, "--single-game" the single-game study window on an empty
// sample game. The files live in the study folder (~/.eklo,
// or EKLO_STUDY_HOME).
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_joseki_admin/ui/joseki_admin_editor.h"
#include "eklo_joseki_admin/ui/lessons_editor.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/modes/fuseki_viewer_window.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/placeholder_mode_windows.h"
#include "eklo_study/ui/game_study_window.h"
#include "eklo_study/ui/main_window.h"
#include "eklo_study/ui/study_games_window.h"

#include <QApplication>

int main(int argc, char **argv) {
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("eklo_study"));
    eklo::core::configure_logging({});
    // The joseki mode's "Lessons Editor (Teacher)" window holds the teacher's lessons editor.
    eklo::joseki_admin::install_lessons_editor_opener();
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--games"))) {
        eklo::study::AuthManager auth;
        auto *window = new eklo::study::StudyGamesMainWindow(nullptr, &auth);
        QObject::connect(window, &eklo::toolkit::TopWindow::closed, &app, &QApplication::quit);
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        window->show();
        return QApplication::exec();
    }
    if (args.contains(QStringLiteral("--joseki-admin"))) {
        auto *window = new eklo::joseki_admin::JosekiAdminEditor();
        QObject::connect(window, &eklo::toolkit::TopWindow::closed, &app, &QApplication::quit);
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        window->show();
        return QApplication::exec();
    }
    if (args.contains(QStringLiteral("--single-game"))) return eklo::study::game_study_window_main();
    if (args.contains(QStringLiteral("--fuseki-frame")) || args.contains(QStringLiteral("--problems-frame"))) {
        eklo::toolkit::TopWindow *window = nullptr;
        if (args.contains(QStringLiteral("--fuseki-frame"))) window = new eklo::study::FusekiModeTestWindow();
        else window = new eklo::study::ProblemsModeTestWindow();
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        window->show();
        return QApplication::exec();
    }
    if (args.contains(QStringLiteral("--fuseki"))) {
        auto *window = new eklo::study::FusekiViewerWindow();
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        window->show();
        return QApplication::exec();
    }
    if (args.contains(QStringLiteral("--joseki"))) {
        auto *window = new eklo::study::JosekiTestWindow();
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        window->show();
        return QApplication::exec();
    }
    return eklo::study::main_window_main();
}
