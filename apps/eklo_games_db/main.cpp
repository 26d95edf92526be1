// The local games window over one games file: `eklo_games_db [games file]`.
#include "eklo_core/data_dirs.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_games_db/ui/game_viewer.h"
#include "eklo_games_db/ui/games_db_window.h"

#include <QApplication>
#include <QDir>

#include <optional>

int main(int argc, char **argv) {
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("eklo_games_db"));
    // The log goes to the per-user folder: a program started from a menu may have "/" or a
    // read-only folder as its working directory.
    eklo::core::LogConfig config;
    config.level = eklo::core::LogLevel::Debug;
    config.file_path = QDir(eklo::core::user_data_dir(QStringLiteral("eklo_games_db"))).filePath("eklo_games_db.log");
    eklo::core::configure_logging(config);
    const auto log = eklo::core::get_logger(QStringLiteral("eklo_games_db.ui.main_window"));
    if (eklo::games::GAME_VIEWER_AVAILABLE) log.info(QStringLiteral("GameViewerWindow imported successfully"));
    const QStringList args = QApplication::arguments();
    std::optional<QString> path;
    if (args.size() > 1) path = args.at(1);
    // The window deletes itself once closed (closing the store with it). A file that is not a
    // games database is named in a box, and another may be chosen.
    auto *window = eklo::games::GamesDBWindow::open(path);
    if (!window) return 1;
    return window->run();
}
